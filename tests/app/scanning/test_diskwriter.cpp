// The catalogue side of a scan on a real catalogue: the disk's number and
// serial, the disk row, re-scans, batched rows and totals.

#include "app/scanning/diskwriter.h"
#include "tests/app/scanning/scantest.h"

#include <QStorageInfo>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

using namespace tarnell;
using namespace tarnell::scanning;

namespace {

class DiskWriterTest : public scantest::CatalogueTest {
protected:
    DiskRequest medium(qint32 serial, qint32 n = -1, bool rescan = false, bool virtualSerial = false)
    {
        DiskRequest r;
        r.mediumSerial = serial;
        r.title = QStringLiteral("LABEL");
        r.diskType = QStringLiteral("CD-ROM");
        r.rescanDiskID = n;
        r.rescanDisk = rescan;
        r.virtualSerial = virtualSerial;
        return r;
    }
    PathRow file(const QString& name, double size)
    {
        return fileRow(QStringLiteral("E:\\"), name, size, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)),
                       QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)), 0, QString());
    }
    PathRow root() { return folderRow(QStringLiteral("E:\\"), {}, {}, -1, 0, true); }
    // The failures the calls throw, in turn.
    static QStringList failuresOf(std::initializer_list<std::function<void()>> calls)
    {
        QStringList failures;
        for (const auto& call : calls) {
            try {
                call();
            } catch (const Error& e) {
                failures << e.description();
            }
        }
        return failures;
    }
    // The catalogue refuses to store the file named "f<n>" (none for -1).
    void refuseFile(int n)
    {
        db().exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
        db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PATHS WHEN NEW.Filename = 'f%1' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                      .arg(n));
    }
};

} // namespace

TEST_F(DiskWriterTest, SerialAndNumberDecisions)
{
    addDisk(1, 500, QStringLiteral("One"));
    addDisk(2, 2, QStringLiteral("Stored under its number"));
    addDisk(4, 700, QStringLiteral("Four"));

    const struct {
        const char* what;
        DiskRequest r;
        qint32 serial, nID;
    } cases[] = {
        {"new medium", medium(900), 900, 5},
        {"new medium, virtual serial", medium(500, -1, false, true), 5, 5},
        {"virtual medium", medium(-1, -1, false, true), 5, 5},
        {"reused place, serial free", medium(900, 3), 900, 3},
        {"reused place, serial taken", medium(700, 3), 3, 3},
        {"reused place, virtual", medium(900, 3, false, true), 3, 3},
        {"re-scan", medium(500, 1, true), 500, 1},
        {"re-scan of a disk stored under its number", medium(123, 2, true), 2, 2},
    };
    for (const auto& c : cases) {
        const DiskPlace p = decidePlace(db(), c.r);
        EXPECT_EQ(p.serial, c.serial) << c.what;
        EXPECT_EQ(p.nID, c.nID) << c.what;
    }

    try {
        decidePlace(db(), medium(500, 3, true));
        ADD_FAILURE() << "a re-scan of a missing disk";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 3021);
    }
    // An empty catalogue starts at 1.
    db().exec(QStringLiteral("DELETE FROM CDS"));
    EXPECT_EQ(decidePlace(db(), medium(-1, -1, false, true)).serial, 1);
}

// Where the number serves as serial, it is a serial no disk has: the number,
// else the next free serial above it; a number chosen for reuse that another
// disk has taken gives way to the next one.
TEST_F(DiskWriterTest, ANumberServingAsSerialIsASerialNoDiskHas)
{
    addDisk(1, 8, QStringLiteral("A"));
    addDisk(2, 9, QStringLiteral("B"));
    addDisk(4, 700, QStringLiteral("D"));
    addDisk(6, 2, QStringLiteral("F"));
    addDisk(7, 1, QStringLiteral("G"));
    const struct {
        const char* what;
        DiskRequest r;
        qint32 serial, nID;
    } cases[] = {
        {"virtual medium, its number a real serial, and the next", medium(-1, -1, false, true), 10, 8},
        {"the medium's serial taken", medium(700), 10, 8},
        {"reused place, virtual", medium(900, 3, false, true), 3, 3},
        {"reused place, the medium's serial taken", medium(700, 5), 5, 5},
        {"reused place taken meanwhile", medium(900, 2), 900, 8},
        {"re-scan with another medium, the number a serial", medium(123, 2, true), 3, 2},
        {"re-scan of a disk stored under its number", medium(123, 6, true), 6, 6},
        {"re-scan with its own medium", medium(8, 1, true), 8, 1},
    };
    for (const auto& c : cases) {
        const DiskPlace p = decidePlace(db(), c.r);
        EXPECT_EQ(p.serial, c.serial) << c.what;
        EXPECT_EQ(p.nID, c.nID) << c.what;
    }
    addDisk(9, std::numeric_limits<qint32>::max(), QStringLiteral("Last"));
    EXPECT_EQ(Globals::FreeVirtualSerial(db(), std::numeric_limits<qint32>::max() - 1),
              std::numeric_limits<qint32>::max() - 1);
    try {
        Globals::FreeVirtualSerial(db(), std::numeric_limits<qint32>::max());
        ADD_FAILURE() << "no serial above the last";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

TEST_F(DiskWriterTest, NewDiskRowAndTotalsOfStoredRowsOnly)
{
    // An older disk with the medium's serial: the new disk takes its number
    // as serial (two disks of one serial would show each other's rows), and
    // the older one keeps its totals.
    addDisk(1, 77, QStringLiteral("Older"));
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PATHS WHEN NEW.Filename = 'bad.txt' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    DiskRequest r = medium(77);
    r.title.clear();
    {
        DiskWriter w(db());
        w.writeDisk(r);
        EXPECT_EQ(w.nID(), 2);
        w.add(root());
        w.add(file(QStringLiteral("a.txt"), 100));
        w.add(file(QStringLiteral("bad.txt"), 1000));
        // Stored behind the walk: the failure comes with the next call, once.
        try {
            w.sync();
            ADD_FAILURE() << "the refused row was not reported";
        } catch (const Error& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("refused"))) << qPrintable(e.description());
        }
        w.add(file(QStringLiteral("b.txt"), 20));
        w.finish();
        EXPECT_EQ(w.fileCount(), 2);
        EXPECT_EQ(w.folderCount(), 1);
    }
    const auto disks = rows(QStringLiteral("SELECT nID, SerialNO, Title, DiskType, CatID, ItemsCount, TotalSize, "
                                           "Description, FILENAME, LOANERID FROM CDS ORDER BY nID"));
    ASSERT_EQ(disks.size(), 2);
    EXPECT_EQ(disks[0][5], QVariant()) << "the older disk keeps its totals";
    EXPECT_EQ(disks[1], (QVariantList {2, 2, "NoName", "CD-ROM", 1, 2, 120.0, QVariant(), QVariant(), QVariant()}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE SerialNO = 2")), 3);

    // Two disks of one serial, as an older catalogue may hold them: the one
    // scanned again gets the totals, the other keeps its own.
    addDisk(3, 88, QStringLiteral("Twin A"));
    addDisk(4, 88, QStringLiteral("Twin B"));
    {
        DiskWriter w(db());
        EXPECT_EQ(w.writeDisk(medium(88, 3, true)).serial, 88);
        w.add(root());
        w.add(file(QStringLiteral("c.txt"), 5));
        w.finish();
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT nID, ItemsCount, TotalSize FROM CDS WHERE SerialNO = 88 ORDER BY nID")),
              (QList<QVariantList> {{3, 1, 5.0}, {4, QVariant(), QVariant()}}));
}

// A new disk takes the default category 1; a catalogue that lacks it (another
// program deleted it, or it never had it) gets it again in the disk's
// transaction, under its usual name or, when another category has that name,
// under that name and its number. So the disk is listed.
TEST_F(DiskWriterTest, ANewDiskHasItsDefaultCategoryEvenWhereTheCatalogueLacksIt)
{
    const struct {
        const char* what;
        const char* before;
        const char* added;
    } cases[] = {
        {"lacks it", "DELETE FROM CATEGORIES WHERE CatID = 1", "Default"},
        {"another has its name", "DELETE FROM CATEGORIES WHERE CatID = 1; INSERT INTO CATEGORIES VALUES (2, 'DEFAULT')",
         "Default (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec(QStringLiteral("DELETE FROM CDS; DELETE FROM CATEGORIES; INSERT INTO CATEGORIES VALUES (1, 'Default');")
                  + QString::fromLatin1(c.before));
        const DiskRequest r = medium(4242);
        {
            DiskWriter w(db());
            w.writeDisk(r);
            w.add(root());
            w.finish();
        }
        EXPECT_EQ(rows(QStringLiteral("SELECT CDS.nID, CATEGORIES.CatID, CATEGORY FROM CDS JOIN CATEGORIES USING (CatID)")),
                  (QList<QVariantList>{{1, 1, QString::fromLatin1(c.added)}}));
    }
}

TEST_F(DiskWriterTest, RescanKeepsWhatTheUserGaveTheDisk)
{
    addDisk(1, 500, QStringLiteral("My title"));
    db().exec(QStringLiteral("UPDATE CDS SET Description = 'Notes', CatID = 3, FILENAME = 'cover.jpg', "
                             "FILE = x'FFD8FF', LOANERID = 4, LOANDATE = '2022-01-01 00:00:00', "
                             "ISAUDIODISC = 0, ItemsCount = 9, TotalSize = 999"));
    db().exec(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, "
                             "Keywords) VALUES (500, '', '\\', -1, -1, 0, -1, 'jazz, live')"));
    db().exec(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ParentID, RootID) "
                             "VALUES (500, 'old.txt', '\\', 0, 0)"));

    const DiskRequest r = medium(500, 1, true);
    {
        DiskWriter w(db());
        w.writeDisk(r);
        w.add(root());
        w.add(file(QStringLiteral("new.txt"), 5));
        w.finish();
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT nID, SerialNO, Title, Description, CatID, FILENAME, hex(FILE), LOANERID, "
                                  "LOANDATE, Added, DiskType, ItemsCount, TotalSize FROM CDS")),
              (QList<QVariantList> {{1, 500, "My title", "Notes", 3, "cover.jpg", "FFD8FF", 4, "2022-01-01 00:00:00",
                                     "2001-02-03 04:05:06", "HARDDISK", 1, 5.0}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Filename, Keywords FROM PATHS ORDER BY rowid")),
              (QList<QVariantList> {{"", "jazz, live"}, {"new.txt", QVariant()}}));

    // A re-scan without a walk (files not scanned) still keeps the keywords.
    {
        DiskWriter w(db());
        w.writeDisk(r);
        w.finish();
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT Path, RootID, ParentID, Keywords FROM PATHS")),
              (QList<QVariantList> {{"\\", 0, -1, "jazz, live"}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Title, ItemsCount, TotalSize FROM CDS")),
              (QList<QVariantList> {{"My title", 0, 0.0}}));
}

TEST_F(DiskWriterTest, BatchesReachTheFileAsTheyEnd)
{
    // What another connection sees is what a crash would leave.
    const auto committed = [&](const QString& sql) {
        db::Connection other;
        other.open(path_, db::Access::ReadOnly);
        db::Statement s = other.prepare(sql);
        s.step();
        return s.integer(0);
    };
    constexpr int kBatch = 10;
    const DiskRequest r = medium(42);
    auto w = std::make_unique<DiskWriter>(db(), kBatch, std::numeric_limits<qint64>::max());
    w->writeDisk(r);
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM CDS")), 1) << "the disk row stands on its own";
    w->add(root());
    for (int i = 1; i < kBatch; ++i)
        w->add(file(QStringLiteral("f%1").arg(i), 1));
    w->sync();
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM PATHS")), kBatch);
    EXPECT_EQ(committed(QStringLiteral("SELECT ItemsCount FROM CDS")), kBatch - 1)
        << "the totals go with their batch";
    w->add(file(QStringLiteral("last"), 1));
    w->sync();
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM PATHS")), kBatch);
    // A run that ends through a failure keeps what it wrote.
    w.reset();
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM PATHS")), kBatch + 1);
}

TEST_F(DiskWriterTest, DatesAreStoredAsTheLayerWritesThem)
{
    const QDateTime dates[] = {
        QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime), // the zero date of a drive root
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, 3600),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::OffsetFromUTC, -5 * 3600),
        QDateTime(QDate(1601, 1, 1), QTime(0, 0, 1), Qt::UTC),
        QDateTime(QDate(2000, 3, 1), QTime(12, 0), Qt::LocalTime),
        QDateTime::fromMSecsSinceEpoch(-1, Qt::OffsetFromUTC, 0),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),
    };
    const DiskRequest r = medium(8);
    DiskWriter w(db());
    w.writeDisk(r);
    for (const QDateTime& d : dates)
        w.add(fileRow(QStringLiteral("E:\\"), QStringLiteral("f"), 1, d, d, 0, QString()));
    w.add(fileRow(QStringLiteral("E:\\"), QStringLiteral("f"), 1, QDateTime(), QDateTime(), 0, QString()));
    w.finish();

    const auto stored = rows(QStringLiteral("SELECT CreatedDate, ModifiedDate FROM PATHS ORDER BY rowid"));
    ASSERT_EQ(stored.size(), int(std::size(dates)) + 1);
    for (int i = 0; i < int(std::size(dates)); ++i) {
        EXPECT_EQ(stored[i][0], db::formatDateTime(dates[i])) << i;
        EXPECT_EQ(stored[i][1], db::formatDateTime(dates[i])) << i;
    }
    EXPECT_EQ(stored.last(), (QVariantList {QVariant(), QVariant()})) << "no date is Null";
}

TEST_F(DiskWriterTest, EveryTextIsStoredAsGivenWhereverTheRowIsPacked)
{
    // Rows are packed for storing on the preparation threads, or by the writer
    // itself without a step; a folder's path stays bound for its files. Texts
    // beyond ASCII, a name kept from bytes that are not UTF-8 (private-use
    // markers), empty and null values, and a path that comes back after
    // another, all arrive as given.
    const QString odd = QStringLiteral("caf\u00e9 \U0001F600 ") + QChar(0xF780) + QChar(0xF7FF);
    const QString a = QStringLiteral("E:\\\u00c4rger\\");
    const QString b = QStringLiteral("E:\\b\\");
    for (const bool step : {false, true}) {
        SCOPED_TRACE(step);
        db().exec(QStringLiteral("DELETE FROM PATHS"));
        const DiskRequest r = medium(step ? 71 : 70);
        DiskWriter w(db());
        w.writeDisk(r);
        if (step)
            w.setPrepare([](PathRow&) {}, 3);
        PathRow first = fileRow(a, odd, 1, {}, {}, 1, QStringLiteral("1.0 \u00df"));
        first.note = QString();
        first.keywords = QStringLiteral("k\u00fcr");
        w.add(folderRow(a, {}, {}, 0, 1, false));
        w.add(std::move(first));
        w.add(fileRow(b, QStringLiteral("x"), 2, {}, {}, 2, QString()));
        w.add(fileRow(a, QStringLiteral("y.TXT"), 3, {}, {}, 1, QString()));
        w.add(fileRow(a, QStringLiteral("z"), 4, {}, {}, 1, QString()));
        w.finish();
        EXPECT_EQ(rows(QStringLiteral("SELECT Path, Filename, Note, Keywords, FileVersion, EXT FROM PATHS ORDER BY rowid")),
                  (QList<QVariantList> {
                      {"\\\u00c4rger\\", "", QVariant(), QVariant(), QVariant(), QVariant()},
                      {"\\\u00c4rger\\", odd, "", "k\u00fcr", "1.0 \u00df", odd},
                      {"\\b\\", "x", QVariant(), QVariant(), QVariant(), "x"},
                      {"\\\u00c4rger\\", "y.TXT", QVariant(), QVariant(), QVariant(), "TXT"},
                      {"\\\u00c4rger\\", "z", QVariant(), QVariant(), QVariant(), "z"},
                  }));
    }
}

TEST_F(DiskWriterTest, AFailureBehindTheWalkStopsItOnceWithTheRowsBeforeIt)
{
    // Far more rows than the writer queues, the refused one early: the caller
    // learns of it from add() or at the latest from sync(), exactly once, and
    // nothing after it is stored, nor counted.
    constexpr int kRows = int(DiskWriter::kQueueRows) * 3;
    constexpr int kRefused = 300;
    refuseFile(kRefused);
    const DiskRequest r = medium(9);
    DiskWriter w(db());
    w.writeDisk(r);
    QStringList failures;
    int handedOver = 0;
    try {
        w.add(root());
        for (; handedOver < kRows; ++handedOver)
            w.add(file(QStringLiteral("f%1").arg(handedOver), 2));
    } catch (const Error& e) {
        failures << e.description();
    }
    try {
        w.sync();
    } catch (const Error& e) {
        failures << e.description();
    }
    ASSERT_EQ(failures.size(), 1) << qPrintable(failures.join(QLatin1Char('|')));
    EXPECT_TRUE(failures[0].contains(QStringLiteral("refused")));
    EXPECT_GT(handedOver, kRefused);
    w.finish();
    EXPECT_EQ(w.fileCount(), kRefused);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE ISFolder = 0")), kRefused);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE Filename = 'f299'")), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS")),
              (QList<QVariantList> {{kRefused, 2.0 * kRefused}}));
}

TEST_F(DiskWriterTest, EveryRowHandedOverIsStoredWhenTheWriterGoes)
{
    // Cancel or a closed window ends the walk without finish(): the rows still
    // queued are stored and committed with their totals all the same.
    constexpr int kRows = int(DiskWriter::kQueueRows) * 2 + 7;
    const DiskRequest r = medium(10);
    {
        DiskWriter w(db(), 1000, std::numeric_limits<qint64>::max());
        w.writeDisk(r);
        w.add(root());
        for (int i = 0; i < kRows; ++i)
            w.add(file(QStringLiteral("f%1").arg(i), 3));
    }
    db::Connection other;
    other.open(path_, db::Access::ReadOnly);
    db::Statement s = other.prepare(QStringLiteral("SELECT (SELECT COUNT(*) FROM PATHS), ItemsCount, TotalSize FROM CDS"));
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.integer(0), kRows + 1);
    EXPECT_EQ(s.integer(1), kRows);
    EXPECT_EQ(s.real(2), 3.0 * kRows);
}

TEST_F(DiskWriterTest, ThePreparationStepRunsOnEveryRowInOrderAndFailsItsRow)
{
    // The step (the plug-ins' texts in a scan) runs ahead of the writer on
    // rows far beyond the queues; a failure of the step or of an insert before
    // it reaches the caller once, and the disk keeps exactly the rows before
    // the first failing one, each with its own note.
    constexpr int kRows = int(DiskWriter::kQueueRows) * 3;
    struct Case {
        int stepFails;  // the file whose step throws; -1 none
        int refused;    // the file whose insert fails; -1 none
        int kept;
        const char* failure;
    };
    const Case cases[] = {
        {-1, -1, kRows, nullptr},
        {5000, -1, 5000, "step failed"},
        {5000, 300, 300, "refused"},
        {100, 3000, 100, "step failed"},
    };
    qint32 serial = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepFails * 100000 + c.refused);
        refuseFile(c.refused);
        const DiskRequest r = medium(++serial);
        DiskWriter w(db());
        w.writeDisk(r);
        int prepared = 0;
        w.setPrepare([&prepared, &c](PathRow& row) {
            if (row.isFolder)
                return;
            if (row.filename == QStringLiteral("f%1").arg(c.stepFails))
                throw Error(5, QStringLiteral("step failed"));
            row.note = QStringLiteral("n%1").arg(prepared++);
        });
        QStringList failures;
        try {
            w.add(root());
            for (int i = 0; i < kRows; ++i)
                w.add(file(QStringLiteral("f%1").arg(i), 1));
        } catch (const Error& e) {
            failures << e.description();
        }
        try {
            w.sync();
        } catch (const Error& e) {
            failures << e.description();
        }
        if (c.failure) {
            ASSERT_EQ(failures.size(), 1) << qPrintable(failures.join(QLatin1Char('|')));
            EXPECT_TRUE(failures[0].contains(QLatin1String(c.failure))) << qPrintable(failures[0]);
        } else {
            EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join(QLatin1Char('|')));
        }
        w.finish();
        EXPECT_EQ(w.fileCount(), c.kept);
        const QString filter = QStringLiteral(" FROM PATHS WHERE ISFolder = 0 AND SerialNO = %1").arg(serial);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*)") + filter), c.kept);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*)") + filter
                         + QStringLiteral(" AND Note = 'n' || substr(Filename, 2)")),
                  c.kept);
        EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(rowid) - MIN(rowid) + 1") + filter), c.kept);
    }
}

TEST_F(DiskWriterTest, SeveralThreadsPrepareRowsThatAreStoredInTheOrderHandedOver)
{
    // Files are independent: the step runs on several threads at once, each
    // with its own copy (its own state), yet rows reach the catalogue in the
    // walk's order, and a failure keeps exactly the rows before it.
    constexpr int kRows = int(DiskWriter::kQueueRows) * 3;
    struct Case {
        int stepFails; // -1 none
        int refused;   // -1 none
        int kept;
    };
    const Case cases[] = {{-1, -1, kRows}, {7000, -1, 7000}, {9000, 2000, 2000}, {50, -1, 50}};
    qint32 serial = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepFails * 100000 + c.refused);
        refuseFile(c.refused);
        const DiskRequest r = medium(++serial);
        DiskWriter w(db());
        w.writeDisk(r);
        std::mutex m;
        std::set<std::thread::id> threads;
        int copies = 0;
        struct Step {
            const Case* c;
            std::mutex* m;
            std::set<std::thread::id>* threads;
            int* copies;
            int seen = 0; // this copy's own state
            void operator()(PathRow& row)
            {
                if (seen++ == 0) {
                    std::lock_guard lock(*m);
                    threads->insert(std::this_thread::get_id());
                    ++*copies;
                }
                if (row.isFolder)
                    return;
                if (row.filename == QStringLiteral("f%1").arg(c->stepFails))
                    throw Error(5, QStringLiteral("step failed"));
                if (row.size == 3)
                    std::this_thread::sleep_for(std::chrono::microseconds(200)); // a slower file
                row.note = QStringLiteral("n") + row.filename.mid(1);
            }
        };
        w.setPrepare(Step{&c, &m, &threads, &copies}, 4);
        int failures = 0;
        try {
            w.add(root());
            for (int i = 0; i < kRows; ++i)
                w.add(file(QStringLiteral("f%1").arg(i), i % 50 == 0 ? 3 : 1));
        } catch (const Error&) {
            ++failures;
        }
        try {
            w.sync();
        } catch (const Error&) {
            ++failures;
        }
        w.finish();
        EXPECT_EQ(failures, c.kept == kRows ? 0 : 1);
        if (c.kept == kRows) {
            EXPECT_GT(threads.size(), 1u) << "the rows were prepared on several threads";
        }
        EXPECT_EQ(copies, int(threads.size())) << "each thread has its own copy of the step";
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
        EXPECT_EQ(w.fileCount(), c.kept);
        const QString filter = QStringLiteral(" FROM PATHS WHERE ISFolder = 0 AND SerialNO = %1").arg(serial);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*)") + filter), c.kept);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*)") + filter
                         + QStringLiteral(" AND Note = 'n' || substr(Filename, 2)")),
                  c.kept);
        // In the order handed over: row i is the file fi, and the files are f0 ... f(kept - 1).
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*)") + filter
                         + QStringLiteral(" AND CAST(substr(Filename, 2) AS INTEGER) = rowid - (SELECT MIN(rowid)")
                         + filter + QStringLiteral(")")),
                  c.kept);
    }
}

namespace {

// A gate a thread of the writer waits at until the test's caller has pumped:
// if the caller were held waiting without pumping, the gate would open only
// when its time runs out, and that is recorded.
struct PumpGate {
    std::mutex m;
    std::condition_variable cv;
    int pumps = 0;
    bool heldCaller = false;
    std::set<std::thread::id> threads;

    void pump()
    {
        std::lock_guard lock(m);
        ++pumps;
        cv.notify_all();
    }
    // Waits until the caller pumps again.
    void pass()
    {
        std::unique_lock lock(m);
        threads.insert(std::this_thread::get_id());
        const int seen = pumps;
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return pumps > seen; }))
            heldCaller = true;
    }
};

} // namespace

TEST_F(DiskWriterTest, TheCallerPumpsWhileASlowPreparationStepHoldsTheRows)
{
    // Every 300th row is only prepared once the caller has pumped since the
    // step reached it: the walk runs far ahead (three queues' worth), so add()
    // and sync() must wait pumping, never held, for the step to go on.
    constexpr int kRows = int(DiskWriter::kQueueRows) * 3;
    PumpGate gate;
    const DiskRequest r = medium(31);
    DiskWriter w(db());
    w.setPump([&gate] { gate.pump(); });
    w.writeDisk(r);
    w.setPrepare([&gate](PathRow& row) {
        if (!row.isFolder && row.size == 300)
            gate.pass();
        row.note = QStringLiteral("n");
    });
    w.add(root());
    for (int i = 0; i < kRows; ++i)
        w.add(file(QStringLiteral("f%1").arg(i), i % 300 == 0 ? 300 : 1));
    w.sync();
    w.finish();
    EXPECT_FALSE(gate.heldCaller) << "the caller waited without pumping";
    EXPECT_EQ(gate.threads.count(std::this_thread::get_id()), 0u) << "the step ran on the caller's thread";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE ISFolder = 0 AND Note = 'n'")), kRows);
}

TEST_F(DiskWriterTest, StoppingThePreparationStepKeepsEveryRowAndEndsItAtOnce)
{
    // The caller stops the step from its pump (Cancel during the walk) while
    // thousands of rows wait for it: the row in hand is finished, every later
    // row is stored without it, none is lost.
    constexpr int kRows = int(DiskWriter::kQueueRows) * 2;
    std::atomic<bool> stopped = false;
    std::atomic<int> stepsAfterStop = 0;
    std::atomic<int> prepared = 0;
    PumpGate gate;
    const DiskRequest r = medium(32);
    DiskWriter w(db());
    w.setPump([&] {
        gate.pump();
        if (prepared >= 20 && !stopped) {
            stopped = true;
            w.stopPreparing();
        }
    });
    w.writeDisk(r);
    w.setPrepare([&](PathRow& row) {
        if (stopped)
            ++stepsAfterStop;
        if (row.isFolder)
            return;
        gate.pass(); // a slow medium: one row per pump of the caller
        row.note = QStringLiteral("n");
        ++prepared;
    });
    w.add(root());
    for (int i = 0; i < kRows; ++i)
        w.add(file(QStringLiteral("f%1").arg(i), 2));
    w.sync();
    w.finish();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(gate.heldCaller);
    EXPECT_LE(stepsAfterStop.load(), 1);
    EXPECT_EQ(w.fileCount(), kRows);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE ISFolder = 0")), kRows);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE Note = 'n'")), prepared.load());
    EXPECT_LT(prepared.load(), kRows / 2);
    EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS")),
              (QList<QVariantList> {{kRows, 2.0 * kRows}}));
}

TEST_F(DiskWriterTest, TheReplacementOfARescannedDiskRunsOffTheCallersThread)
{
    // Removing a large disk's rows takes its time: it runs on the writer's
    // thread while the caller pumps. The catalogue's own function stands in
    // for a slow delete.
    addDisk(1, 600, QStringLiteral("Big"));
    for (int i = 0; i < 50; ++i)
        db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (600, ?, '\\')"))
            .bindAll(QStringLiteral("old%1").arg(i))
            .run();
    PumpGate gate;
    ASSERT_EQ(sqlite3_create_function(
                  db().handle(), "slow_delete", 0, SQLITE_UTF8, &gate,
                  [](sqlite3_context* ctx, int, sqlite3_value**) {
                      static_cast<PumpGate*>(sqlite3_user_data(ctx))->pass();
                      sqlite3_result_null(ctx);
                  },
                  nullptr, nullptr),
              SQLITE_OK);
    db().exec(QStringLiteral("CREATE TEMP TRIGGER slow BEFORE DELETE ON main.PATHS WHEN OLD.Filename = 'old7' "
                             "BEGIN SELECT slow_delete(); END"));
    const DiskRequest r = medium(600, 1, true);
    {
        DiskWriter w(db());
        w.setPump([&gate] { gate.pump(); });
        w.writeDisk(r);
        w.add(root());
        w.finish();
    }
    db().exec(QStringLiteral("DROP TRIGGER temp.slow"));
    EXPECT_FALSE(gate.heldCaller) << "the caller waited without pumping";
    ASSERT_EQ(gate.threads.size(), 1u);
    EXPECT_EQ(gate.threads.count(std::this_thread::get_id()), 0u) << "the delete ran on the caller's thread";
    EXPECT_EQ(rows(QStringLiteral("SELECT Filename FROM PATHS")), (QList<QVariantList> {{""}}));
}

TEST_F(DiskWriterTest, TheDisksKeywordsAreInTheCatalogueAtEveryMomentOfARescan)
{
    // What another connection sees is what a crash would leave: the keywords
    // are never only in memory, and in the end exactly one root row holds them.
    addDisk(1, 500, QStringLiteral("Mine"));
    db().exec(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, "
                             "Keywords) VALUES (500, '', '\\', -1, -1, 0, -1, 'jazz, live')"));
    for (int i = 0; i < 30; ++i)
        db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ParentID, RootID) "
                                    "VALUES (500, ?, '\\', 0, 0)"))
            .bindAll(QStringLiteral("old%1").arg(i))
            .run();
    const auto committed = [&] {
        db::Connection other;
        other.open(path_, db::Access::ReadOnly);
        db::Statement s = other.prepare(QStringLiteral(
            "SELECT group_concat(Keywords, '|') FROM PATHS WHERE SerialNO = 500 AND RootID = 0 AND ParentID = -1"));
        s.step();
        return s.text(0);
    };
    const DiskRequest r = medium(500, 1, true);
    DiskWriter w(db(), 5, std::numeric_limits<qint64>::max());
    w.writeDisk(r);
    EXPECT_EQ(committed(), QStringLiteral("jazz, live")) << "after the old rows went";
    w.add(folderRow(QStringLiteral("E:\\"), {}, {}, -1, 0, true));
    for (int i = 0; i < 12; ++i)
        w.add(file(QStringLiteral("f%1").arg(i), 1));
    w.sync();
    EXPECT_EQ(committed(), QStringLiteral("jazz, live")) << "with the walk's root row in a committed batch";
    w.finish();
    EXPECT_EQ(committed(), QStringLiteral("jazz, live"));
    EXPECT_EQ(rows(QStringLiteral("SELECT Path, HasChilds, CreatedDate, Keywords FROM PATHS WHERE ISFolder <> 0")),
              (QList<QVariantList> {{"\\", -1, QVariant(), "jazz, live"}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS")), 13);
}

TEST_F(DiskWriterTest, ARescanCarriesNotesAndKeywordsOverToTheSameItems)
{
    // The old rows: the user's notes and keywords on folders and documents
    // (two names that differ only in case, each its own), a plug-in's note on
    // a picture, and an item that is gone from the medium.
    addDisk(1, 700, QStringLiteral("Photos"));
    const auto old = [&](const char* path, const char* name, bool folder, const QVariant& note,
                         const QVariant& keywords) {
        db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Path, Filename, ISFolder, Note, Keywords) "
                                    "VALUES (700, ?, ?, ?, ?, ?)"))
            .bindAll(QString::fromUtf8(path), QString::fromUtf8(name), folder, note, keywords)
            .run();
    };
    db().exec(QStringLiteral("INSERT INTO PATHS (SerialNO, Path, Filename, ISFolder, ParentID, RootID, Keywords) "
                             "VALUES (700, '\\', '', -1, -1, 0, 'disk words')"));
    old("\\Trips\\", "", true, "Summer 2003", QVariant());
    old("\\", "README", false, "upper note", "upper words");
    old("\\", "readme", false, "lower note", QVariant());
    old("\\Trips\\", "beach.jpg", false, "old camera text", "sea");
    old("\\Trips\\", "Beach.jpg", false, "other beach", QVariant());
    old("\\", "gone.txt", false, "lost with the file", QVariant());
    old("\\", "plain.txt", false, "", "");

    const DiskRequest r = medium(700, 1, true);
    {
        DiskWriter w(db());
        w.writeDisk(r);
        // The plug-ins give pictures a fresh note, and nothing else.
        w.setPrepare([](PathRow& row) {
            if (row.filename.endsWith(QLatin1String(".jpg")))
                row.note = QStringLiteral("fresh camera text");
        });
        w.add(folderRow(QStringLiteral("E:\\"), {}, {}, -1, 0, true));
        w.add(fileRow(QStringLiteral("E:\\"), QStringLiteral("README"), 1, {}, {}, 0, {}));
        w.add(fileRow(QStringLiteral("E:\\"), QStringLiteral("readme"), 1, {}, {}, 0, {}));
        w.add(fileRow(QStringLiteral("E:\\"), QStringLiteral("Readme"), 1, {}, {}, 0, {}));
        w.add(fileRow(QStringLiteral("E:\\"), QStringLiteral("plain.txt"), 1, {}, {}, 0, {}));
        w.add(folderRow(QStringLiteral("E:\\Trips\\"), {}, {}, 0, 1, false));
        w.add(fileRow(QStringLiteral("E:\\Trips\\"), QStringLiteral("beach.jpg"), 1, {}, {}, 1, {}));
        w.add(folderRow(QStringLiteral("E:\\TRIPS\\"), {}, {}, 0, 2, false));
        w.finish();
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT Path, Filename, Note, Keywords FROM PATHS ORDER BY rowid")),
              (QList<QVariantList> {
                  {"\\", "", QVariant(), "disk words"},
                  {"\\", "README", "upper note", "upper words"},
                  {"\\", "readme", "lower note", QVariant()},
                  {"\\", "Readme", QVariant(), QVariant()},
                  {"\\", "plain.txt", QVariant(), QVariant()},
                  {"\\Trips\\", "", "Summer 2003", QVariant()},
                  {"\\Trips\\", "beach.jpg", "fresh camera text", "sea"},
                  {"\\TRIPS\\", "", QVariant(), QVariant()},
              }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'rescan_kept'")), 0)
        << "nothing is left behind";

    // A new disk under a serial that rows of another medium used carries nothing over.
    db().exec(QStringLiteral("INSERT INTO PATHS (SerialNO, Path, Filename, Note) VALUES (800, '\\', 'a.txt', 'x')"));
    const DiskRequest other = medium(800);
    DiskWriter w(db());
    w.writeDisk(other);
    w.add(fileRow(QStringLiteral("E:\\"), QStringLiteral("a.txt"), 1, {}, {}, 0, {}));
    w.finish();
    EXPECT_EQ(rows(QStringLiteral("SELECT Filename, Note FROM PATHS WHERE SerialNO = 800")),
              (QList<QVariantList> {{"a.txt", QVariant()}}));
}

TEST_F(DiskWriterTest, AFullFileSystemKeepsExactlyTheRowsCommitted)
{
    // A new disk and a re-scan: batches are committed until the file system
    // is full, and the engine rolls the open one back itself. The failure is
    // told once, naming the file system; no COMMIT of nothing follows; the
    // disk keeps exactly the rows committed (a re-scanned item with its kept
    // note), its totals count them, and so do the counts.
    addDisk(1, 600, QStringLiteral("Old"));
    {
        db::Transaction t(db());
        for (int i = 0; i < 300; ++i)
            db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Path, Filename, Note) VALUES (600, '\\', ?, ?)"))
                .bindAll(QStringLiteral("f%1").arg(i), i == 3 ? QVariant(QStringLiteral("kept note")) : QVariant())
                .run();
        t.commit();
    }
    const auto space = nearlyFull(qint64(1) << 30);
    const QString full = QStringLiteral("Disk full: no room is left on the file system at \"%1\" for the catalogue \"%2\".")
                             .arg(QStorageInfo(dir_.path()).rootPath(), db().path());
    for (const DiskRequest& r : {medium(500), medium(600, 1, true)}) {
        SCOPED_TRACE(r.mediumSerial);
        space->setFree(qint64(1) << 30);
        const int refusedBefore = space->refusals();
        DiskWriter w(db(), 50, std::numeric_limits<qint64>::max());
        w.writeDisk(r);
        w.add(root());
        for (int i = 0; i < 99; ++i)
            w.add(file(QStringLiteral("f%1").arg(i), 2));
        w.sync(); // two batches committed
        space->setFree(0);
        const auto more = [&] {
            for (int i = 99; i < 3000; ++i)
                w.add(file(QStringLiteral("f%1").arg(i), 2));
        };
        const QStringList failures = failuresOf({more, [&] { w.sync(); }, [&] { w.finish(); }});
        EXPECT_EQ(failures, QStringList {full}) << qPrintable(failures.join(QLatin1Char('|')));
        EXPECT_GT(space->refusals(), refusedBefore);
        EXPECT_FALSE(w.diskRemoved());
        EXPECT_EQ(w.folderCount(), 1);
        EXPECT_EQ(w.fileCount(), 99);
        EXPECT_EQ(w.byteTotal(), 198.0);
        const QString serial = QString::number(r.mediumSerial);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*), SUM(ISFolder = 0), SUM(SIZE) FROM PATHS WHERE SerialNO = ") + serial),
                  (QList<QVariantList> {{100, 99, 198.0}}));
        EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS WHERE SerialNO = ") + serial),
                  (QList<QVariantList> {{99, 198.0}}));
        const QList<QVariantList> noted = r.rescanDisk ? QList<QVariantList> {{"f3"}} : QList<QVariantList> {};
        EXPECT_EQ(rows(QStringLiteral("SELECT Filename FROM PATHS WHERE Note <> '' AND SerialNO = ") + serial), noted);
    }
}

TEST_F(DiskWriterTest, ADiskTheRunAddedGoesWhenAFailureLeftItNoRow)
{
    // The file system is full before the first batch is committed: a new disk
    // is removed (the room its rolled-back batch took is free again), a
    // re-scanned one stays with all the user gave it, empty and with totals of 0.
    addDisk(1, 600, QStringLiteral("Mine"));
    db().exec(QStringLiteral("UPDATE CDS SET Description = 'kept' WHERE nID = 1"));
    const auto space = nearlyFull(qint64(1) << 30);
    for (const DiskRequest& r : {medium(500), medium(600, 1, true)}) {
        SCOPED_TRACE(r.mediumSerial);
        space->setFree(qint64(1) << 30);
        DiskWriter w(db(), 100000, std::numeric_limits<qint64>::max());
        w.writeDisk(r);
        // Room for the journal of a small change, not for the rows.
        space->setFree(32 * 1024);
        const QStringList failures = failuresOf({[&] {
            w.add(root());
            for (int i = 0; i < 2000; ++i)
                w.add(file(QStringLiteral("a file with a rather long name, number %1").arg(i), 3));
            w.sync();
            w.finish();
        }});
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Disk full: "))) << qPrintable(failures[0]);
        EXPECT_EQ(w.fileCount(), 0);
        EXPECT_EQ(w.diskRemoved(), !r.rescanDisk);
        const QString serial = QString::number(r.mediumSerial);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE SerialNO = ") + serial), 0);
        const QList<QVariantList> disk = r.rescanDisk ? QList<QVariantList> {{"Mine", "kept", 0, 0.0}}
                                                      : QList<QVariantList> {};
        EXPECT_EQ(rows(QStringLiteral("SELECT Title, Description, ItemsCount, TotalSize FROM CDS WHERE SerialNO = ")
                       + serial),
                  disk);
    }
}

// Another program deletes the disk between two batches (its row alone): the
// next commit finds it gone (its totals change no row), rolls that batch back
// and fails with the disk index's message once; no row is stored after it,
// and the end of the run removes the rows committed before. Rows of the
// serial that a disk has by then are that disk's and stay.
TEST_F(DiskWriterTest, ADiskDeletedBetweenTwoBatchesKeepsNoRow)
{
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "another disk has the serial by then" : "no disk has the serial");
        db().exec(QStringLiteral("DELETE FROM CDS; DELETE FROM PATHS"));
        DiskWriter w(db(), 100000, std::numeric_limits<qint64>::max());
        w.writeDisk(medium(500));
        w.add(root());
        w.add(file(QStringLiteral("f1"), 3));
        w.commit();
        {
            db::Connection other;
            other.open(path_, db::Access::ReadWrite);
            other.exec(QStringLiteral("DELETE FROM CDS WHERE SerialNO = 500"));
            if (taken)
                other.exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (9, 500, 'Theirs', 1)"));
        }
        const QStringList failures = failuresOf({[&] {
                                                     w.add(file(QStringLiteral("f2"), 3));
                                                     w.commit();
                                                 },
                                                 [&] {
                                                     w.add(file(QStringLiteral("f3"), 3));
                                                     w.sync();
                                                     w.commit();
                                                     w.finish();
                                                 }});
        EXPECT_EQ(failures, QStringList{Globals::DiskNotInCatalogue().description()});
        EXPECT_TRUE(w.diskRemoved());
        EXPECT_EQ(rows(QStringLiteral("SELECT Filename FROM PATHS WHERE SerialNO = 500 ORDER BY rowid")),
                  taken ? (QList<QVariantList> {{""}, {"f1"}}) : QList<QVariantList> {});
        EXPECT_EQ(rows(QStringLiteral("SELECT Title FROM CDS")),
                  taken ? (QList<QVariantList> {{"Theirs"}}) : QList<QVariantList> {});
    }
}

TEST_F(DiskWriterTest, ARescanKeepsItsRowsAndTheirTextsWithoutALookUpForEachRow)
{
    // Two thousand files re-scanned in batches of 500, with the user's notes
    // and keywords and a fresh note of the plug-ins on one file. Walked again
    // as they were stored, the rows stay what they are (the same rows) and
    // only the changed one is written; walked after a new first item, they are
    // replaced and take their kept texts by one statement per batch. Either
    // way every file keeps what it had, whichever batch it falls in.
    constexpr int kFiles = 2000;
    constexpr int kBatch = 500;
    struct Counter {
        std::atomic<int> keptStatements = 0;
        std::atomic<int> rowUpdates = 0;
    };
    const auto count = [](unsigned, void* counter, void*, void* sql) {
        auto* c = static_cast<Counter*>(counter);
        const char* text = static_cast<const char*>(sql);
        if (std::strstr(text, "rescan_kept"))
            ++c->keptStatements;
        if (std::strstr(text, "UPDATE PATHS SET HasChilds"))
            ++c->rowUpdates;
        return 0;
    };
    qint32 serial = 700;
    for (const bool sameStart : {true, false}) {
        SCOPED_TRACE(sameStart);
        ++serial;
        db().exec(QStringLiteral("DELETE FROM CDS; DELETE FROM PATHS"));
        addDisk(1, serial, QStringLiteral("Many"));
        {
            // The disk as a scan stored it, then annotated by the user.
            DiskWriter w(db());
            w.writeDisk(medium(serial, 1, true));
            if (sameStart)
                w.add(root());
            for (int i = 0; i < kFiles; ++i)
                w.add(file(QStringLiteral("f%1").arg(i), 1));
            w.finish();
        }
        db().exec(QStringLiteral("UPDATE PATHS SET Note = 'note ' || substr(Filename, 2) "
                                 "WHERE CAST(substr(Filename, 2) AS INTEGER) % 10 = 0 AND Filename <> ''; "
                                 "UPDATE PATHS SET Keywords = 'words ' || substr(Filename, 2) "
                                 "WHERE CAST(substr(Filename, 2) AS INTEGER) % 7 = 0 AND Filename <> ''"));
        const auto before = rows(QStringLiteral("SELECT rowid, Filename FROM PATHS WHERE ISFolder = 0 ORDER BY rowid"));

        Counter counter;
        const DiskRequest r = medium(serial, 1, true);
        {
            DiskWriter w(db(), kBatch, std::numeric_limits<qint64>::max());
            w.writeDisk(r);
            sqlite3_trace_v2(db().handle(), SQLITE_TRACE_STMT, count, &counter);
            w.setPrepare([](PathRow& row) {
                if (row.filename == QLatin1String("f1000"))
                    row.note = QStringLiteral("fresh");
            });
            w.add(root());
            for (int i = 0; i < kFiles; ++i)
                w.add(file(QStringLiteral("f%1").arg(i), 1));
            w.finish();
            sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
        }
        const int batches = (kFiles + 1 + kBatch - 1) / kBatch;
        if (sameStart) {
            EXPECT_EQ(rows(QStringLiteral("SELECT rowid, Filename FROM PATHS WHERE ISFolder = 0 ORDER BY rowid")),
                      before)
                << "the same rows";
            EXPECT_EQ(counter.rowUpdates, 1) << "only the row that changed is written";
            EXPECT_LE(counter.keptStatements, 1) << "no look-up: the kept table is only removed";
        } else {
            EXPECT_LE(counter.keptStatements, batches + 2)
                << "kept aside once, carried over once per batch, removed";
        }
        int checked = 0;
        for (const QVariantList& row : rows(QStringLiteral("SELECT Filename, Note, Keywords FROM PATHS "
                                                           "WHERE ISFolder = 0 ORDER BY rowid"))) {
            const int i = row[0].toString().mid(1).toInt();
            const QVariant note = i == 1000 ? QVariant(QStringLiteral("fresh"))
                : i % 10 == 0              ? QVariant(QStringLiteral("note %1").arg(i))
                                           : QVariant();
            const QVariant words = i % 7 == 0 ? QVariant(QStringLiteral("words %1").arg(i)) : QVariant();
            EXPECT_EQ(row, (QVariantList {QStringLiteral("f%1").arg(i), note, words}));
            ++checked;
        }
        EXPECT_EQ(checked, kFiles);
        EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS")),
                  (QList<QVariantList> {{kFiles, double(kFiles)}}));
    }
}

TEST_F(DiskWriterTest, ARescanEndsWithTheRowsItMetAndTotalsCountedFromTheRows)
{
    // The disk as a scan stored it: its root and ten files of one byte.
    addDisk(1, 900, QStringLiteral("Ten"));
    const DiskRequest r = medium(900, 1, true);
    const auto scanAgain = [&](int files, const std::function<void()>& between = {}) {
        DiskWriter w(db(), 4, std::numeric_limits<qint64>::max());
        w.writeDisk(r);
        w.add(root());
        for (int i = 0; i < files; ++i) {
            w.add(file(QStringLiteral("f%1").arg(i), i == 2 && !between ? 5 : 1));
            if (i == 5 && between) {
                w.sync();
                between();
            }
        }
        w.finish();
    };
    scanAgain(10, [] {});
    const auto before = rows(QStringLiteral("SELECT rowid, Filename FROM PATHS ORDER BY rowid"));
    ASSERT_EQ(before.size(), 11);

    // Stopped after five files, one of which grew: the rows met stay where
    // they are, the others go, and the totals count what is left.
    scanAgain(5);
    EXPECT_EQ(rows(QStringLiteral("SELECT rowid, Filename FROM PATHS ORDER BY rowid")), before.mid(0, 6));
    EXPECT_EQ(rows(QStringLiteral("SELECT SIZE FROM PATHS WHERE Filename = 'f2'")), (QList<QVariantList> {{5.0}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS")), (QList<QVariantList> {{5, 9.0}}));

    // The file system fills up half-way through a re-scan whose files all
    // grew: the engine rolls back the batch it could not commit, and the disk
    // keeps the rows as committed, the ones not met yet included, with totals
    // counted from them.
    scanAgain(10);
    const auto grown = rows(QStringLiteral("SELECT rowid, Filename, SIZE FROM PATHS ORDER BY rowid"));
    const auto space = nearlyFull(qint64(1) << 30);
    QStringList failures;
    {
        DiskWriter w(db(), 4, std::numeric_limits<qint64>::max());
        w.writeDisk(r);
        const auto walk = [&] {
            w.add(root());
            for (int i = 0; i < 10; ++i) {
                w.add(file(QStringLiteral("f%1").arg(i), 7));
                if (i == 2) {
                    w.sync(); // the root and three files are committed
                    space->setFree(0);
                }
            }
            w.sync();
        };
        failures = failuresOf({walk, [&] { w.finish(); }});
    }
    ASSERT_EQ(failures.size(), 1) << qPrintable(failures.join(QLatin1Char('|')));
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Disk full: "))) << qPrintable(failures[0]);
    QList<QVariantList> expected = grown;
    for (int i = 1; i <= 3; ++i)
        expected[i][2] = 7.0;
    EXPECT_EQ(rows(QStringLiteral("SELECT rowid, Filename, SIZE FROM PATHS ORDER BY rowid")), expected);
    EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS")),
              (QList<QVariantList> {{10, scalar(QStringLiteral("SELECT SUM(SIZE) FROM PATHS WHERE ISFolder = 0"))}}));
}
