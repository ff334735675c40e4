// The disk index window on a disk of 200,000 files in 2,042 folders: opening
// the window, and listing a folder of 20,000 files against a bare SELECT of the
// same rows and columns through the C API, in the same run; what sorting the
// names in the locale's order costs beside sorting them by their stored value;
// and exporting the whole disk (every folder with its files) from its root
// through the window's "Export...", as the detailed listing. Then the same
// export of a disk of 2,000,000 files beside one of 200,000 (laid out alike):
// time, peak memory (which should not grow with the disk: at most 1.2 x) and
// the longest time the window's thread went without its events, beside a bare
// SELECT of the rows written to a file.
//   bench_browser [files] [files in the listed folder] [files of the big disk (0: none)]

#include "app/browser/filelist.h"
#include "app/browser/frmtree.h"
#include "app/browser/treequeries.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/shared/shared.h"
#include "bench/benchmeasure.h"
#include "platform/db/database.h"
#include "platform/db/jetfunctions.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>

namespace {

constexpr qint32 kSerial = 123456;
constexpr qint32 kBigFolder = 1;
constexpr int kTopFolders = 40;
constexpr int kSubFolders = 50; // with the root and the big folder: 2,042 folders

// The export's questions: the file, the detailed listing, then OK.
class ExportAnswers : public tarnell::dialogs::Service {
public:
    // Installs itself as the dialog service for as long as it lives. The destructor sets the
    // service to null and does not bring back an earlier one, so keep one instance at a time, in a
    // block around the export it answers.
    explicit ExportAnswers(QString path) : path_(std::move(path)) { tarnell::dialogs::install(this); }
    ~ExportAnswers() override { tarnell::dialogs::install(nullptr); }
    QStringList messages;

    // Keeps the text of every message, because the callers tell success from failure by the last
    // one. A Yes/No/Cancel question is answered Yes, which picks the detailed listing; everything
    // else gets OK.
    tarnell::dialogs::Answer message(const tarnell::dialogs::Message& m) override
    {
        messages << m.text;
        return m.buttons == tarnell::dialogs::Buttons::YesNoCancel ? tarnell::dialogs::Answer::Yes
                                                                    : tarnell::dialogs::Answer::OK;
    }
    std::optional<QString> input(const tarnell::dialogs::Input&) override { return std::nullopt; }
    tarnell::dialogs::FileResult file(const tarnell::dialogs::FileRequest&) override { return {path_, 1}; }
    QString folder(const tarnell::dialogs::FolderRequest&) override { return {}; }
    bool print(QPrinter&, QWidget*) override { return false; }

private:
    QString path_;
};

// The listing's statement, or (storedOrder) the same sorted by the names' stored values.
double bareSelect(const QString& path, bool storedOrder = false)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    tarnell::db::jet::registerFunctions(db, tarnell::db::jet::Functions::Own); // the collations the statement names
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    QString text = tarnell::browser::filesSql(0, false, QStringLiteral("ISFolder"));
    // This depends on the exact text that filesSql writes: if the collation were spelled otherwise
    // there, nothing would be replaced and both timings would measure the same statement.
    if (storedOrder)
        text.replace(QStringLiteral(" COLLATE LOCALE"), QString());
    const QByteArray sql = text.toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    sqlite3_bind_int(st, 1, kSerial);
    sqlite3_bind_int(st, 2, kBigFolder);
    qint64 sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Asking for the size of each column makes SQLite produce the value, numbers being turned
        // into text on the way. The sum is used in the return value so that the reading is not
        // dead code.
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sink += sqlite3_column_bytes(st, c);
    }
    sqlite3_finalize(st);
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return sink >= 0 ? ms : 0;
}

// Writes one disk into a catalogue whose template already exists at path. It expects files to be
// at least bigFolder: with fewer, the counts for the sub-folders are zero or negative, their loops
// add nothing, and the disk holds bigFolder files. One transaction spans all the inserts, which
// spares a commit per row.
void fill(const QString& path, int files, int bigFolder)
{
    auto db = tarnell::catalogue::ConnectCatalog(path, QString());
    tarnell::db::Transaction t(*db);
    // The number, serial and title must agree with the MainState values that main sets before it
    // opens the window.
    db->prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID) VALUES (1, ?, 'Bench', 'CD-ROM', 1)"))
        .bind(1, kSerial)
        .run();
    // A folder's row carries its own id in RootID and its parent's id in ParentID. A file's row
    // has ParentID 0 and, in RootID, the id of the folder that holds it, which is how a folder's
    // files are found.
    auto folder = db->prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, "
                                             "HasChilds, SIZE, CreatedDate, ModifiedDate) VALUES (?, '', ?, -1, ?, ?, ?, 0, "
                                             "'2020-01-02 03:04:05', '2020-01-02 03:04:05')"));
    auto file = db->prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, SIZE, "
                                           "EXT, CreatedDate, ModifiedDate, FileVersion, Note) VALUES (?, ?, ?, 0, 0, ?, ?, ?, "
                                           "'2021-05-06 07:08:09', '2022-05-06 07:08:09', ?, ?)"));
    const auto addFolder = [&](qint32 id, qint32 parent, const QString& p, bool childs) {
        folder.bindAll(kSerial, p, parent, id, childs).run();
        // SQLite refuses new values on a statement that has been stepped until it is reset, so
        // each run is followed by a reset before the next bindAll.
        folder.reset();
    };
    // first continues the numbering from the folder before, so no file name occurs twice on the
    // disk. The number is padded to six digits; from 1,000,000 on it simply takes seven.
    const auto addFiles = [&](qint32 id, const QString& p, int count, int first) {
        for (int i = 0; i < count; ++i) {
            const int n = first + i;
            // Sizes run from 1,000 to 100,999 and follow from the number: n = 3000 gives 111,000 %
            // 100,000 + 1,000 = 12,000. The product stays within an int up to n = 58,040,098.
            // Every third file has a version and every tenth a note, so number 30 has both
            // ("1.0.30") and number 31 neither.
            file.bindAll(kSerial, QStringLiteral("file %1.mp3").arg(n, 6, 10, QLatin1Char('0')), p, id,
                         double(1000 + n * 37 % 100000), QStringLiteral("mp3"),
                         n % 3 == 0 ? QVariant(QStringLiteral("1.0.%1").arg(n % 50)) : QVariant(),
                         n % 10 == 0 ? QVariant(QStringLiteral("Artist - Title\r\nBitrate: 192 kbps")) : QVariant());
            file.run();
            file.reset();
        }
    };
    addFolder(0, -1, QStringLiteral("\\"), true);
    addFolder(kBigFolder, 0, QStringLiteral("\\Big\\"), false);
    addFiles(kBigFolder, QStringLiteral("\\Big\\"), bigFolder, 0);
    // The rest in the sub-folders of the top folders.
    constexpr int leaves = kTopFolders * kSubFolders;
    int made = bigFolder;
    // Ids 0 and 1 are taken by the root and the big folder.
    qint32 id = 2;
    for (int top = 0; top < kTopFolders; ++top) {
        const qint32 topId = id++;
        const QString topPath = QStringLiteral("\\Top %1\\").arg(top);
        addFolder(topId, 0, topPath, true);
        for (int sub = 0; sub < kSubFolders; ++sub) {
            const QString p = topPath + QStringLiteral("Sub %1\\").arg(sub);
            const bool last = top == kTopFolders - 1 && sub == kSubFolders - 1;
            // The files outside the big folder are shared evenly and the last sub-folder takes the
            // remainder. With 200,500 files and 20,000 in the big folder, 180,500 / 2,000 gives 90
            // each, and the last one gets 90 + 500 = 590.
            const int count = (files - bigFolder) / leaves + (last ? (files - bigFolder) % leaves : 0);
            addFolder(id, topId, p, false);
            // The id moves on only here, after the folder's row has used it, so the files get the
            // same id as their folder.
            addFiles(id++, p, count, made);
            made += count;
        }
    }
    t.commit();
}

// The export's rows read through the C API and written to a file, a line each.
double bareExport(const QString& path, const QString& out)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer t;
    t.start();
    FILE* f = std::fopen(out.toLocal8Bit().constData(), "wb");
    sqlite3_stmt* st = nullptr;
    // Without an ORDER BY there is no sorting in this figure. The condition is the serial alone,
    // so the folders' rows are written as well as the files'.
    sqlite3_prepare_v2(db,
                       "SELECT Filename, Path, FileVersion, TRACKINFO, SIZE, CreatedDate, ModifiedDate FROM PATHS "
                       "WHERE SerialNO = ?1",
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, kSerial);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char* text = sqlite3_column_text(st, c);
            // SQLite returns a null pointer for a NULL column, such as the version of most files,
            // and fputs must not be given one.
            std::fputs(text ? reinterpret_cast<const char*>(text) : "", f);
            std::fputs(" | ", f);
        }
        std::fputs("\r\n", f);
    }
    sqlite3_finalize(st);
    std::fclose(f);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return seconds;
}

// Exports of a disk of `files` files and of one of a tenth as many from their
// root, as the detailed listing, through the window's command.
void exportOfBigDisks(const QTemporaryDir& dir, int files, int big)
{
    // The bare fields belong to bareExport, the others to the window's export. Peak memory is in
    // units of 1,024 bytes, while megabytes counts the exported file in millions of bytes.
    struct Step {
        double seconds = 0, bareSeconds = 0, gapMs = 0, megabytes = 0, cpu = 0, bareCpu = 0;
        long peakKb = 0;
    };
    // User and system time of the whole process, all threads together, so it can exceed the
    // elapsed time when several threads work at once.
    const auto cpuSeconds = [] {
        rusage u {};
        ::getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    // Runs one full cycle for a disk of n files: build the catalogue, open the window on it,
    // export, do the bare export, then take everything down so the next size starts afresh. The
    // MainState values from main still fit, since fill writes the same disk row each time.
    const auto step = [&](int n) {
        const QString path = dir.filePath(QStringLiteral("export-%1.kvr").arg(n));
        tarnell::catalogue::schema::writeTemplate(path);
        // At most half of the files go into the big folder, so that a small disk still has files
        // in its sub-folders: with big at 20,000, a disk of 30,000 files gets 15,000 there.
        fill(path, n, std::min(big, n / 2));
        Globals::CatalogConnection.reset();
        Globals::CurrentCatalogPath = path;
        Globals::CatalogConnection = tarnell::catalogue::ConnectCatalog(path, QString());
        frmTree* w = frmTree::OpenForCurrentDisk(nullptr);
        w->TreeView1->setCurrentItem(w->nodes().first());
        QCoreApplication::processEvents();
        const QString exported = dir.filePath(QStringLiteral("export-%1.txt").arg(n));
        Step s;
        {
            ExportAnswers answers(exported);
            benchmeasure::GapMeter gaps;
            // Events left over from opening the window are handled before the gap and the peak are
            // reset, so that the set-up does not count towards the export's figures.
            QCoreApplication::processEvents();
            gaps.reset();
            benchmeasure::resetPeak();
            QElapsedTimer t;
            const double cpu = cpuSeconds();
            t.start();
            w->mnuSaveDirAs_Click();
            s.seconds = double(t.nsecsElapsed()) / 1e9;
            s.cpu = cpuSeconds() - cpu;
            // Read directly after the export, before the checks and the bare export can add to the
            // peak.
            s.peakKb = benchmeasure::peakKb();
            s.gapMs = gaps.longestMs();
            if (!answers.messages.last().startsWith(QStringLiteral("Directory successfully")))
                qFatal("the export failed: %s", qPrintable(answers.messages.join(QLatin1Char('|'))));
        }
        // The size has to be taken before the file is removed; bareExport then writes to the same
        // name.
        s.megabytes = double(QFileInfo(exported).size()) / 1e6;
        QFile::remove(exported);
        const double bareCpu = cpuSeconds();
        s.bareSeconds = bareExport(path, exported);
        s.bareCpu = cpuSeconds() - bareCpu;
        QFile::remove(exported);
        // The window is closed before the connection it was opened on is dropped, and the
        // catalogue file is deleted last, which also frees the room for the next disk.
        w->close();
        QCoreApplication::processEvents();
        Globals::CatalogConnection.reset();
        QFile::remove(path);
        return s;
    };
    const QLocale english(QLocale::English);
    // The smaller disk goes first and is the base of the memory ratio printed below. That ratio is
    // only reported: a value above the limit does not make the program fail.
    const Step small = step(files / 10);
    const Step whole = step(files);
    std::printf("export of a disk of %s files: %.2f s, peak %.0f MB (%.2f x the disk of %s), longest gap %.0f ms\n",
                qPrintable(english.toString(files)), whole.seconds, whole.peakKb / 1024.0,
                double(whole.peakKb) / double(small.peakKb), qPrintable(english.toString(files / 10)), whole.gapMs);
    std::printf("  %.1f MB written; bare SELECT written to a file %.2f s (%.2f x; processor %.2f s against %.2f s, %.2f x);"
                " the disk of %s: %.2f s, peak %.0f MB, longest gap %.0f ms, bare %.2f s (%.2f x; processor %.2f x)\n",
                whole.megabytes, whole.bareSeconds, whole.seconds / whole.bareSeconds, whole.cpu, whole.bareCpu,
                whole.cpu / whole.bareCpu, qPrintable(english.toString(files / 10)), small.seconds,
                small.peakKb / 1024.0, small.gapMs, small.bareSeconds, small.seconds / small.bareSeconds,
                small.cpu / small.bareCpu);
}

} // namespace

int main(int argc, char** argv)
{
    // The window saves its layout when it closes: into the run's own folder.
    QTemporaryDir dir;
    // Set before the QApplication is made, so that settings looked up during start-up come from
    // there too. The folder is declared first and therefore outlives the application.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int big = argc > 2 ? std::atoi(argv[2]) : 20000;
    // atoi gives 0 for text that is not a number, so such an argument skips the big disks just as
    // 0 does.
    const int bigDisk = argc > 3 ? std::atoi(argv[3]) : 2000000;
    const QString path = dir.filePath(QStringLiteral("bench.kvr"));
    tarnell::catalogue::schema::writeTemplate(path);
    fill(path, files, big);
    Globals::CurrentCatalogPath = path;
    Globals::CatalogConnection = tarnell::catalogue::ConnectCatalog(path, QString());

    MainState::TreeDiskSerial = kSerial;
    MainState::TreeDiskNumber = 1;
    MainState::TreeDiskTitle = QStringLiteral("Bench");
    QElapsedTimer open;
    open.start();
    frmTree* w = frmTree::OpenForCurrentDisk(nullptr);
    // Taken before the events are processed, so painting the window is not part of the figure.
    const double opened = open.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();

    QTreeWidgetItem* node = w->nodeByKey(QStringLiteral("ROOT%1").arg(kBigFolder));
    QElapsedTimer first;
    first.start();
    // The listing runs from the tree's change of current item, inside this call, which is why the
    // clock can be read straight after it.
    w->TreeView1->setCurrentItem(node);
    const double expand = first.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();

    // The best of five rounds counts for each figure. The three are measured in turn within a
    // round, so a slow spell of the machine does not fall on one of them alone.
    double bare = 1e300, listed = 1e300, stored = 1e300;
    for (int round = 0; round < 5; ++round) {
        bare = std::min(bare, bareSelect(path));
        stored = std::min(stored, bareSelect(path, true));
        QElapsedTimer t;
        t.start();
        // Called directly because selecting the item that is already current would signal no
        // change and list nothing.
        w->LoadFilesFromSelectedFolder(node, true);
        listed = std::min(listed, t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    std::printf("files on the disk: %d, in the listed folder: %d (listed %d)\n", files, big, w->listModel->rowCount());
    std::printf("opening the window:            %.1f ms\n", opened);
    std::printf("first listing of the folder:   %.1f ms\n", expand);
    std::printf("bare SELECT through the C API: %.1f ms (by stored value: %.1f ms)\n", bare, stored);
    std::printf("listing the folder:            %.1f ms (%.2fx the bare read)\n", listed, listed / bare);

    w->TreeView1->setCurrentItem(w->nodes().first());
    QCoreApplication::processEvents();
    const QString exported = dir.filePath(QStringLiteral("export.txt"));
    double exportMs = 0;
    {
        ExportAnswers answers(exported);
        QElapsedTimer t;
        t.start();
        w->mnuSaveDirAs_Click();
        exportMs = t.nsecsElapsed() / 1e6;
        // Two messages are expected, the question about the listing and the report of success. The
        // count is tested first, so last() is not reached with an empty list.
        if (answers.messages.size() != 2 || !answers.messages.last().startsWith(QStringLiteral("Directory successfully")))
            qFatal("the export failed: %s", qPrintable(answers.messages.join(QLatin1Char('|'))));
    }
    std::printf("export of the whole disk:      %.1f ms (%d folders, %.1f MB written)\n", exportMs,
                2 + kTopFolders * (1 + kSubFolders), QFileInfo(exported).size() / 1e6);
    w->close();
    QCoreApplication::processEvents();
    if (bigDisk > 0)
        exportOfBigDisks(dir, bigDisk, big);
    return 0;
}
