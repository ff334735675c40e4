// The printed list of disks by title over a catalogue of 10,000 disks: the
// query and its rows, then every page painted into a PDF file (A4, 1200 dpi),
// as printing from the preview does.
//   bench_reports [disks]

#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/reports/diskreports.h"
#include "platform/db/database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnell"));
    // An argument that is not a number becomes 0. The filling loop then never runs, so its
    // remainder by disks is not evaluated, and the report is made over no disks.
    const int disks = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.kvr"));
    tarnell::catalogue::schema::writeTemplate(path);
    // The report call further down is given only a sort field, so the catalogue is set in the
    // globals first.
    Globals::CurrentCatalogPath = path;
    Globals::CatalogConnection = tarnell::catalogue::ConnectCatalog(path, QString());
    tarnell::db::Connection& db = *Globals::CatalogConnection;
    db.exec(QStringLiteral("INSERT INTO DBINFO (NAME, VERSION) VALUES ('Benchmark', 13)"));
    db.exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('Films'), ('Music'), ('Backups')"));
    {
        // One transaction spans all the inserts; otherwise SQLite would commit each row
        // separately. The scope also ends the statement and the transaction before the timing
        // starts.
        tarnell::db::Transaction t(db);
        auto st = db.prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID, ItemsCount, Description) "
                                            "VALUES (?,?,?,?,?,?,?)"));
        const QString description(2000, QLatin1Char('d'));
        for (int i = 1; i <= disks; ++i) {
            // Titles in no particular order, some longer than their column.
            const QString title = i % 7 == 0 ? QStringLiteral("A rather long title of disk number %1 that does not fit its column at all").arg(i)
                                             : QStringLiteral("Disk %1").arg((i * 7919) % disks);
            // With 10,000 disks, i = 1, 2, 3 give the titles Disk 7919, Disk 5838 and Disk 3757,
            // so sorting has real work to do. CatID runs from 1 to 4, though only three categories
            // were inserted.
            st.bindAll(i, 100000 + i, title, QStringLiteral("CD-ROM"), 1 + i % 4, i % 5000, description);
            st.run();
            // SQLite takes new values only once a statement that has run is reset.
            st.reset();
        }
        t.commit();
    }

    QElapsedTimer t;
    t.start();
    const tarnell::report::Report report = Reports::rep_disks_list(Reports::SortField::Title);
    const double queryMs = t.nsecsElapsed() / 1e6;

    const QString pdf = dir.filePath(QStringLiteral("disks.pdf"));
    t.restart();
    int pages = 0;
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 1200 dpi an A4 page measures about 9921 by 14031 dots before margins.
        writer.setResolution(1200);
        tarnell::report::applyMargins(writer, report.layout());
        // The callback keeps the last total it was told; pages stays 0 if it is never called,
        // which the per-page figure below allows for.
        tarnell::report::print(report, writer, [&](int, int total) { pages = total; });
    }
    // By now the writer is destroyed, so the time includes finishing the PDF and its size can be
    // read.
    const double printMs = t.nsecsElapsed() / 1e6;

    std::printf("disks: %d\nrows printed: %lld\npages: %d\nquery and rows: %.1f ms\npainting into the PDF: %.1f ms "
                "(%.2f ms a page)\ntotal: %.1f ms\nPDF size: %.1f MB\n",
                disks, static_cast<long long>(report.rows().rowCount()), pages, queryMs, printMs,
                pages ? printMs / pages : 0.0, queryMs + printMs, QFileInfo(pdf).size() / 1048576.0);
    // Closes the catalogue while its temporary folder still exists; a global connection would
    // otherwise outlast both the folder and the application object.
    Globals::CatalogConnection.reset();
    return 0;
}
