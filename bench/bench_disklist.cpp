// The main window's disk list over a catalogue of 10,000 disks: filling the
// list against a bare SELECT of the same rows through the C API, and the time
// from start-up to the window's first paint.
//   bench_disklist [disks]

#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/mainwindow/frmmain.h"
#include "platform/db/database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include "app/mainwindow/disklistmodel.h"

#include <sqlite3.h>

#include <cstdio>

namespace {

// The baseline for LoadListOfDisks: one pass over the rows on a separate read-only connection,
// timed from preparing to finalizing. The loop's 11 is the number of columns selected and must
// follow the SELECT.
double bareSelect(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT CDS.nID, CDS.SerialNO, CDS.Title, CDS.Added, CDS.TotalSize, CDS.ItemsCount, CDS.DiskType, "
                       "CDS.LOANERID, CDS.LOANDATE, CDS.RETURNDATE, CATEGORIES.CATEGORY FROM CATEGORIES INNER JOIN CDS "
                       "ON CATEGORIES.CatID = CDS.CatID ORDER BY CDS.nID",
                       -1, &st, nullptr);
    qint64 sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 11; ++c)
            sink += sqlite3_column_bytes(st, c);
    }
    sqlite3_finalize(st);
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return sink >= 0 ? ms : 0;
}

// Notes the first paint event sent to the window it is installed on; events of child widgets do
// not pass through it. A filter runs before the window handles the event, and returning false lets
// the event go on, so the window still paints itself.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int disks = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.kvr"));
    tarnell::catalogue::schema::writeTemplate(path);
    {
        // The block ends the statement, the transaction and this connection before the window's
        // own connection is opened below.
        auto db = tarnell::catalogue::ConnectCatalog(path, QString());
        db->exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Bench', '2026-01-01 00:00:00', '', 13)"));
        db->exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES ('Ann', 'Lee')"));
        tarnell::db::Transaction t(*db);
        auto st = db->prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID, TotalSize, "
                                             "ItemsCount, Added, LOANERID) VALUES (?,?,?,?,1,?,?,?,?)"));
        for (int i = 1; i <= disks; ++i) {
            // Every tenth disk is lent to the one address added above; the loan and return dates
            // are not set.
            st.bindAll(i, 100000 + i, QStringLiteral("Disk number %1").arg(i), QStringLiteral("CD-ROM"), 650.0 * 1024 * 1024,
                       i % 5000, QDateTime(QDate(2020, 1, 1).addDays(i % 2000), QTime(12, 0)),
                       i % 10 == 0 ? QVariant(1) : QVariant());
            st.run();
            st.reset();
        }
        t.commit();
    }

    Globals::CurrentCatalogPath = path;
    // Opened before the clock starts, so this call is not part of the start-up time.
    Globals::CatalogConnection = tarnell::catalogue::ConnectCatalog(path, QString());

    QElapsedTimer start;
    // Started before the window is constructed: the figure covers the constructor, Form_Load and
    // the event loop up to the paint, but not the creation of the QApplication.
    start.start();
    frmMain w;
    PaintWatch watch;
    // Installed ahead of Form_Load, so that a paint during loading is not missed.
    w.installEventFilter(&watch);
    w.Form_Load(QString());
    // Gives up after ten seconds. If no paint has come by then, the program goes on and prints a
    // first paint of about 10,000 ms or more.
    while (!watch.painted && start.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double firstPaint = start.nsecsElapsed() / 1e6;

    double bare = 1e300, fill = 1e300;
    // The window is already up here, so these rounds time refilling the list. The shortest of five
    // is kept for both figures.
    for (int round = 0; round < 5; ++round) {
        bare = std::min(bare, bareSelect(path));
        QElapsedTimer t;
        t.start();
        w.LoadListOfDisks();
        fill = std::min(fill, t.nsecsElapsed() / 1e6);
    }
    std::printf("disks: %d (listed %d)\n", disks, w.diskModel()->rowCount());
    std::printf("bare SELECT through the C API: %.1f ms\n", bare);
    std::printf("LoadListOfDisks:               %.1f ms (%.2fx the bare read)\n", fill, fill / bare);
    std::printf("start-up to first paint:       %.1f ms\n", firstPaint);
    w.close();
    return 0;
}
