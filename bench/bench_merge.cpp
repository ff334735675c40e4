// Merging a big catalogue: a source of 1,000 disks and 1,000,000 file rows
// merged into a catalogue of 1,000 disks, through the whole merge (progress
// window offscreen, log written), beside a bare INSERT ... SELECT of the same
// rows through ATTACH. Once with the source's indexes and once without them
// (a source without indexes must not cost disks x files). The merge should take
// at most twice the bare copy. Each is run three times, alternately, and the
// fastest run counts (the machine is shared); processor time is shown too.
// Then a source of one disk of 2,000,000 files merged into an empty catalogue,
// beside one disk of 200,000 files: time and the process's peak memory, which
// should not grow with the size of the disk (no more than 1.2 x).
//
//   bench_merge [DISKS] [FILES_PER_DISK] [RUNS] [BIG_DISK_FILES]   (0 skips a part)

#include "app/catalogue/globals.h"
#include "app/catalogue/merge.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "platform/db/catalogfile.h"
#include "platform/db/database.h"
#include "bench/benchmeasure.h"
#include "bench/silentdialogs.h"
#include "platform/dialogs/dialogs.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

using tarnell::db::Connection;
using tarnell::db::Statement;

// Opens nothing.
class NoLauncher : public tarnell::shell::Launcher {
public:
    bool openUrl(const QUrl&) override { return true; }
    bool startDetached(const QString&, const QStringList&, const QString&, qint64*) override { return true; }
};

// A catalogue of disks with their folders and files, the way scans leave them:
// disk by disk, a root and ten folders each and the files spread over them.
void fill(const QString& path, int disks, int filesPerDisk, qint64 firstSerial, int firstNumber)
{
    Connection c;
    c.open(path, tarnell::db::Access::ReadWrite);
    tarnell::db::Transaction t(c);
    c.exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Bench', "
                          "'2020-01-01 00:00:00', '', 13)"));
    c.exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('Music'), ('Films'), ('Backups')"));
    c.exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES ('Ann', 'Lee'), ('Bob', 'Ray')"));
    Statement disk = c.prepare(QStringLiteral(
        "INSERT INTO CDS (SerialNO, Title, Description, DiskType, CatID, TotalSize, ItemsCount, Added, LOANERID, nID) "
        "VALUES (?, ?, 'A disk', 'CD-ROM', ?, ?, ?, '2021-02-03 04:05:06', ?, ?)"));
    Statement row = c.prepare(QStringLiteral(
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, Note, CreatedDate, "
        "ModifiedDate, SIZE, Keywords, EXT) VALUES (?, ?, ?, ?, ?, ?, 0, ?, '2003-04-05 06:07:08', "
        "'2003-04-05 06:07:09', ?, ?, ?)"));
    for (int d = 0; d < disks; ++d) {
        const qint64 serial = firstSerial + d;
        disk.bindAll(serial, QStringLiteral("Disk %1").arg(d), 1 + d % 3, 1024.0 * filesPerDisk, filesPerDisk,
                     d % 7 == 0 ? QVariant(1 + d % 2) : QVariant(), firstNumber + d);
        disk.run();
        disk.reset();
        for (int f = 0; f <= 10; ++f) {
            row.bindAll(serial, QString(), f == 0 ? QStringLiteral("\\") : QStringLiteral("\\Folder %1\\").arg(f), true,
                        f == 0 ? -1 : 0, f, QVariant(), 0.0, QVariant(), QVariant());
            row.run();
            row.reset();
        }
        for (int f = 0; f < filesPerDisk - 11; ++f) {
            const int folder = 1 + f % 10;
            row.bindAll(serial, QStringLiteral("%1 - Track %2.mp3").arg(f % 17).arg(f, 4, 10, QLatin1Char('0')),
                        QStringLiteral("\\Folder %1\\").arg(folder), false, 0, folder,
                        f % 5 == 0 ? QVariant(QStringLiteral("MP3 128 kbit/s, 44100 Hz")) : QVariant(),
                        double(f) * 1024.5, f % 3 == 0 ? QVariant(QStringLiteral("music")) : QVariant(),
                        QStringLiteral("mp3"));
            row.run();
            row.reset();
        }
    }
    t.commit();
}

QString freshTarget(const QTemporaryDir& dir, const QString& filled)
{
    const QString path = dir.filePath(QStringLiteral("target.kvr"));
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::copy(filled, path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// Wall and processor seconds of one run.
struct Cost {
    double wall = 0, cpu = 0;
};

double cpuSeconds()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <typename F>
Cost measure(F&& run)
{
    QElapsedTimer t;
    const double cpu = cpuSeconds();
    t.start();
    run();
    return {double(t.nsecsElapsed()) / 1e9, cpuSeconds() - cpu};
}

void bare(const QString& target, const QString& source)
{
    Connection c;
    c.open(target, tarnell::db::Access::ReadWrite);
    Statement attach = c.prepare(QStringLiteral("ATTACH DATABASE ?1 AS src"));
    attach.bind(1, source).run();
    c.exec(QStringLiteral(
        "BEGIN;"
        "INSERT INTO main.CDS (SerialNO, Title, Description, DiskType, CatID, TotalSize, ItemsCount, Added, LOANERID, "
        "  LOANDATE, RETURNDATE, FILE, FILENAME, ISAUDIODISC, nID, LOANERNOTE) "
        "  SELECT SerialNO + 1, Title, Description, DiskType, CatID, TotalSize, ItemsCount, Added, LOANERID, "
        "  LOANDATE, RETURNDATE, FILE, FILENAME, ISAUDIODISC, nID + 1000, LOANERNOTE FROM src.CDS;"
        "INSERT INTO main.PATHS SELECT * FROM src.PATHS;"
        "COMMIT;"));
}

qint64 merge(const QString& target, const QString& source)
{
    Globals::CurrentCatalogPath = target;
    Globals::PasswordOption.clear();
    Globals::CatalogConnection = tarnell::catalogue::ConnectCatalog(target, QString());
    tarnell::catalogue::MergeOptions o;
    o.programVersion = QStringLiteral("1.0.0");
    tarnell::catalogue::MergeDatabase(source, nullptr, o);
    const qint64 rows = [&] {
        Statement s = Globals::CatalogConnection->prepare(QStringLiteral("SELECT count(*) FROM PATHS"));
        s.step();
        return s.integer(0);
    }();
    Globals::CatalogConnection.reset();
    return rows;
}

// A source of one disk of `files` files, and of one of a tenth as many, each
// merged into an empty catalogue: the time, the peak memory (the high-water
// mark reset before each merge) and a bare INSERT ... SELECT of the same rows.
void oneBigDisk(const QTemporaryDir& dir, int files)
{
    struct Step {
        double seconds = 0, bareSeconds = 0;
        long peakKb = 0;
    };
    const QString empty = dir.filePath(QStringLiteral("empty.kvr"));
    tarnell::catalogue::schema::writeTemplate(empty);
    const auto step = [&](int n) {
        const QString source = dir.filePath(QStringLiteral("one-disk-%1.kvr").arg(n));
        tarnell::catalogue::schema::writeTemplate(source);
        fill(source, 1, n, 700000, 1);
        Step s;
        const QString t1 = freshTarget(dir, empty);
        s.bareSeconds = measure([&] { bare(t1, source); }).wall;
        const QString t2 = freshTarget(dir, empty);
        benchmeasure::resetPeak();
        qint64 rows = 0;
        s.seconds = measure([&] { rows = merge(t2, source); }).wall;
        s.peakKb = benchmeasure::peakKb();
        if (rows != n)
            std::printf("  (the merge left %lld rows of %d)\n", static_cast<long long>(rows), n);
        QFile::remove(source);
        return s;
    };
    const Step small = step(files / 10);
    const Step big = step(files);
    std::printf("merge of one disk of %s files: %.2f s, peak %.0f MB (%.2f x the disk of %s)\n",
                qPrintable(QLocale(QLocale::English).toString(files)), big.seconds, big.peakKb / 1024.0,
                double(big.peakKb) / double(small.peakKb), qPrintable(QLocale(QLocale::English).toString(files / 10)));
    std::printf("  the disk of %s: %.2f s, peak %.0f MB; bare INSERT ... SELECT: %.2f s (%.2f x) and %.2f s (%.2f x)\n",
                qPrintable(QLocale(QLocale::English).toString(files / 10)), small.seconds, small.peakKb / 1024.0,
                big.bareSeconds, big.seconds / big.bareSeconds, small.bareSeconds, small.seconds / small.bareSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir dir;
    // The log goes to a data folder of the run's own.
    ::setenv("XDG_DATA_HOME", QFile::encodeName(dir.path()).constData(), 1);
    QApplication app(argc, argv);
    const int disks = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const int bigDisk = argc > 4 ? std::atoi(argv[4]) : 2000000;
    benchdialogs::Silent silent;
    tarnell::dialogs::install(&silent);
    NoLauncher launcher;
    tarnell::shell::install(&launcher);

    const QString source = dir.filePath(QStringLiteral("source.kvr"));
    const QString filledTarget = dir.filePath(QStringLiteral("filled.kvr"));
    if (disks > 0) {
        tarnell::catalogue::schema::writeTemplate(source);
        tarnell::catalogue::schema::writeTemplate(filledTarget);
        std::printf("making a source of %d disks x %d rows and a target of %d disks...\n", disks, files, disks);
        fill(source, disks, files, 500000, 1);
        fill(filledTarget, disks, files, 100000, 1);
    }

    for (const bool indexes : {true, false}) {
        if (disks <= 0)
            break;
        if (!indexes) {
            Connection c;
            c.open(source, tarnell::db::Access::ReadWrite);
            c.exec(QStringLiteral("DROP INDEX CDS_SerialNO; DROP INDEX CDS_nID; DROP INDEX PATHS_FolderKind; "
                                  "DROP INDEX PATHS_Parent"));
        }
        std::printf("source %s indexes:\n", indexes ? "with" : "without");
        Cost b{1e9, 1e9}, m{1e9, 1e9};
        qint64 rows = 0;
        for (int run = 0; run < runs; ++run) {
            const QString t1 = freshTarget(dir, filledTarget);
            const Cost cb = measure([&] { bare(t1, source); });
            const QString t2 = freshTarget(dir, filledTarget);
            const Cost cm = measure([&] { rows = merge(t2, source); });
            b = {std::min(b.wall, cb.wall), std::min(b.cpu, cb.cpu)};
            m = {std::min(m.wall, cm.wall), std::min(m.cpu, cm.cpu)};
        }
        std::printf("  bare INSERT ... SELECT through ATTACH: %.2f s (processor %.2f s)\n", b.wall, b.cpu);
        std::printf("  merge: %.2f s (processor %.2f s) = %.2f x the bare copy (processor %.2f x; target <= 2 x), "
                    "%lld rows in the target\n",
                    m.wall, m.cpu, m.wall / b.wall, m.cpu / b.cpu, static_cast<long long>(rows));
    }
    if (bigDisk > 0) {
        QFile::remove(source);
        QFile::remove(filledTarget);
        oneBigDisk(dir, bigDisk);
    }
    tarnell::dialogs::install(nullptr);
    tarnell::shell::install(nullptr);
    return 0;
}
