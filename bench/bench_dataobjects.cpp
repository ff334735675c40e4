// The data objects a report plug-in receives: GetKVRDataObjects(True) over a
// catalogue of 10,000 disks (every fifth with a 16 KB picture attachment,
// every tenth lent) against a bare SELECT of the same rows and columns through
// the C API.
//   bench_dataobjects [disks]

#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/mainwindow/disklist.h"
#include "app/pluginhost/kvrdata.h"
#include "platform/db/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

// Reads the whole result once over a read-only connection of its own and returns milliseconds,
// without the time to open and close the connection. The inner join leaves out a disk whose
// category does not exist, so the count depends on main giving every disk a valid CatID.
double bareSelect(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT CDS.nID, CDS.SerialNO, CDS.Title, CDS.Added, CDS.TotalSize, CDS.ItemsCount, "
                       "CATEGORIES.CATEGORY, CDS.Description, CDS.FILENAME, CDS.DiskType, CDS.LOANERID, CDS.LOANDATE, "
                       "CDS.RETURNDATE, CDS.FILE FROM CATEGORIES INNER JOIN CDS ON CATEGORIES.CatID = CDS.CatID "
                       "ORDER BY CDS.nID, CDS.ID",
                       -1, &st, nullptr);
    qint64 sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The bound is the number of columns in the SELECT above and has to change with it.
        for (int c = 0; c < 14; ++c)
            sink += sqlite3_column_bytes(st, c);
    }
    sqlite3_finalize(st);
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return sink >= 0 ? ms : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int disks = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.kvr"));
    tarnell::catalogue::schema::writeTemplate(path);
    auto db = tarnell::catalogue::ConnectCatalog(path, QString());
    db->exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES ('Ann', 'Lee')"));
    db->exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES ('Bob', 'Ray')"));
    const QByteArray picture(16 * 1024, 'p');
    const QString description = QStringLiteral("<QLXMovieDescriptor>\r\n<TITLE>A film</TITLE>\r\n<YEAR>1999</YEAR>\r\n"
                                               "<DESCRIPTION>Some lines of plot.</DESCRIPTION>\r\n</QLXMovieDescriptor>");
    {
        tarnell::db::Transaction t(*db);
        auto st = db->prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID, TotalSize, ItemsCount, "
                                             "Added, Description, FILENAME, FILE, LOANERID, LOANDATE, RETURNDATE) "
                                             "VALUES (?,?,?,?,1,?,?,?,?,?,?,?,?,?)"));
        // Pictures go to multiples of 5 and loans to multiples of 10, so disk 5 has a picture only
        // and disk 10 has both. With 10,000 disks that is 2,000 pictures of 16,384 bytes, about 33
        // million bytes in all, and 1,000 lent disks.
        for (int i = 1; i <= disks; ++i) {
            const bool withPicture = i % 5 == 0;
            const bool lent = i % 10 == 0;
            // The dates repeat after 2,000 disks: disk 1 was added on 2 January 2020, disk 2,000
            // on 1 January again. A lent disk uses the same moment as its loan date and is due 14
            // days later.
            const QDateTime added(QDate(2020, 1, 1).addDays(i % 2000), QTime(12, 0));
            // The values follow the order of the question marks, not of the column list: CatID is
            // fixed at 1 in the statement and takes no value here.
            st.bindAll(i, 100000 + i, QStringLiteral("Disk number %1").arg(i), QStringLiteral("CD-ROM"),
                       650.0 * 1024 * 1024, i % 5000, added, description,
                       withPicture ? QVariant(QStringLiteral("cover.jpg")) : QVariant(),
                       withPicture ? QVariant(picture) : QVariant(), lent ? QVariant(1 + i % 2) : QVariant(),
                       lent ? QVariant(added) : QVariant(), lent ? QVariant(added.addDays(14)) : QVariant());
            st.run();
            st.reset();
        }
        t.commit();
    }

    DiskList::LoanerNames loaners; // the main window's cache, emptied per run as a reload of the list does
    double bare = 1e300, build = 1e300;
    qint32 count = 0;
    for (int round = 0; round < 5; ++round) {
        bare = std::min(bare, bareSelect(path));
        // Emptied before the clock starts, so each round has to look the names up again and the
        // clearing itself is not timed.
        loaners.clear();
        QElapsedTimer t;
        t.start();
        const auto objects = KvrData::GetKVRDataObjects(
            *db, true, [&](qint64 id) { return loaners.name(*db, id); }, path, QStringLiteral("Bench"));
        // The time is taken while the objects still exist; they are destroyed at the end of the
        // round, outside the figure.
        build = std::min(build, t.nsecsElapsed() / 1e6);
        // Printed beside the number of disks, so that a build that dropped some would show.
        count = objects->Count();
    }
    std::printf("disks: %d (objects %d)\n", disks, count);
    std::printf("bare SELECT through the C API:  %.1f ms\n", bare);
    std::printf("GetKVRDataObjects(True):        %.1f ms (%.2fx the bare read)\n", build, build / bare);
    return 0;
}
