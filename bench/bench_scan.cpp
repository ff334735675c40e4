// The whole scan path headless beside find(1), gdu and fd: the scanning window
// (offscreen) walks a generated medium into a new catalogue with both
// file-information plug-ins switched on.
//
//   bench_scan [TREE [on|off|plain|rescan|slow|cancel|crafted]]
//
// Builds two trees of 200,000 files in 5,000 folders (in TREE/scan-tree and
// TREE/plain-tree when a folder is given, kept there for the next run;
// otherwise in a temporary folder). In every folder of the first, three of
// its forty files are small real MP3, WAVE and JPEG files, so the plug-ins are
// asked and answer as on a real medium; the second holds ordinary files only.
// Then reports, with a warm cache, the median of five interleaved runs of each
// (the machine may be shared: the ratios are what to read):
//   - find TREE -printf '%s %T@ %p\n' > /dev/null
//   - gdu's walk (gdu -npcsx TREE) and fd's listing (fdfind -u . TREE), when
//     those programs are installed;
//   - the scan: disk row, walk, rows, notes and keywords, totals;
//   - a re-scan of the same tree right after it, in the same catalogue (the
//     old rows go, the notes and keywords are carried over);
//   - the same scan with every plug-in switch off (the rows alone);
//   - the scan of the tree without media files, plug-ins switched on;
// how long the window went without processing its messages until it closed
// (the longest a click on Cancel or a repaint waits; the rows stored after the
// walk included), a scan of a fiftieth of the tree read as a network share
// (0.2 ms more for every folder read and every item's facts) by the walk that
// reads ahead and by the walk that reads each folder itself, one after the
// other, a scan of a fiftieth of the tree on a slow medium (0.5 ms more for
// every read the program makes of it: opening, facts, folder listings and the
// bytes the plug-ins read), alone and with one busy thread per processor
// beside it, how long Cancel takes to answer on that medium when it is
// clicked as the plug-ins begin a crafted TIFF of 9 MB (ten directories of
// 65,535 entries whose values lie all over it, in the first folder of the
// tree), the same as the plug-ins begin each of the crafted pictures and
// tags beside it (a camera raw file named .jpg whose heaps nest 131,069 deep,
// a PNG named .jpg whose text chunk declares 1.9 GB of a 2 GB sparse file, a
// 16 MB JPEG whose colour profile comes in 255 segments, a 9 MB TIFF whose
// directories hold 400 entries of 5 MB each, an MP3 whose version 2 tag ends
// inside its picture, one whose tag ends early in a 16 MB picture of words
// that pass for frame headers with no audio behind it) with the time and peak memory of one read of each by
// the plug-in, the same for each of three shapes crafted to cost a reader (in
// a tree of their own: an AVI of 4,096 stream lists of 4,094 empty chunks, an
// AVI of 2 GB whose index runs to its end, a chain of 10,000 folders), with
// how long a scan of each takes there and the peak memory meanwhile, and the
// peak memory of a scan of a fiftieth of the tree and of all of it.
//
// With a second argument it makes one scan of that kind only (a re-scan after
// a first scan with "rescan"; with "cancel", how long Cancel took, and the
// crafted files' and shapes' runs; with "crafted", the crafted pictures' and
// tags' runs alone) and prints its time, for a profiler (perf record ...
// bench_scan TREE on).

#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/scanning/frmdrivescanner.h"
#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "bench/benchtree.h"
#include "fileinfo/kvrdef/kvrdef.h"
#include "folderscanner/filesystem.h"
#include "folderscanner/folderscanner.h"
#include "platform/db/database.h"
#include "platform/dialogs/dialogs.h"
#include "tests/fileinfo/fixtures.h"
#include "tests/support/folderchain.h"
#include "tests/mp3tags/tagbytes.h"
#include "tests/support/slowmedium.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace benchtree;

// The delay a slow medium adds to every read, and a network share to every
// folder read and every item's facts.
constexpr int kSlowReadUs = 500;
constexpr int kShareReadUs = 200;
constexpr int kRounds = 5;

// A box during a benchmark is a fault: it is printed and answered Cancel.
class Boxes : public tarnell::dialogs::Service {
public:
    tarnell::dialogs::Answer message(const tarnell::dialogs::Message& m) override
    {
        if (!expected.isEmpty() && m.text.startsWith(expected))
            return tarnell::dialogs::Answer::OK;
        std::fprintf(stderr, "box: %s\n", qPrintable(m.text));
        ++shown;
        return tarnell::dialogs::Answer::Cancel;
    }
    std::optional<QString> input(const tarnell::dialogs::Input&) override { return std::nullopt; }
    tarnell::dialogs::FileResult file(const tarnell::dialogs::FileRequest&) override { return {}; }
    QString folder(const tarnell::dialogs::FolderRequest&) override { return {}; }
    bool print(QPrinter&, QWidget*) override { return false; }
    int shown = 0;
    QString expected; // the start of a message a run is expected to show
};

// Small real files of the kinds the plug-ins read: an MP3 of three silent
// frames with a version 1 tag, a WAVE of a few samples, a tiny JPEG.
struct Samples {
    QByteArray mp3, wav, jpg;
    Samples()
    {
        QByteArray frame(417, '\0'); // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, joint stereo
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(0x90);
        frame[3] = char(0x44);
        const auto field = [](const char* v, int n) { return QByteArray(v).leftJustified(n, '\0', true); };
        mp3 = frame + frame + frame + "TAG" + field("Title", 30) + field("Artist", 30) + field("Album", 30)
            + field("2001", 4) + field("Comment", 30) + char(17);
        const auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
        const auto le32 = [&](int v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); };
        const QByteArray pcm(200, '\0');
        wav = "RIFF" + le32(36 + int(pcm.size())) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) + le32(22050)
            + le32(44100) + le16(2) + le16(16) + "data" + le32(int(pcm.size())) + pcm;
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QBuffer buffer(&jpg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
    }
};

// samples: the media files of every folder; none for a tree of ordinary files.
void fill(const QString& folder, int seed, const Samples* samples)
{
    QDir().mkpath(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
        static const char* const kinds[] = {"mp3", "wav", "jpg"};
        const char* ext = i < 3 && samples ? kinds[i] : "dat";
        QFile f(folder + QStringLiteral("/file%1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(QLatin1String(ext)));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(f.fileName()));
        const QByteArray* sample = !samples ? nullptr
            : i == 0                       ? &samples->mp3
            : i == 1                       ? &samples->wav
            : i == 2                       ? &samples->jpg
                                           : nullptr;
        f.write(sample ? *sample : QByteArray(64 + (seed + i) % 97, char('a' + i % 26)));
    }
}

// The tree in folder/scan-tree with media files in every folder, or in
// folder/plain-tree with ordinary files only.
QString tree(const QString& folder, bool media)
{
    const QString root = folder + (media ? QStringLiteral("/scan-tree") : QStringLiteral("/plain-tree"));
    const Samples samples;
    buildTree(root, [&](const QString& at, int seed) { fill(at, seed, media ? &samples : nullptr); });
    return root;
}

struct Scan {
    double seconds = 0;      // from the start of the run to the window's close
    qint64 rows = 0;
    qint64 files = 0;
    qint64 notes = 0;
    qint64 keywords = 0;
    double longestGapMs = 0; // the longest time without processing window messages, until the window closed
    double cancelMs = -1;    // from Cancel to the window's close; -1 when not cancelled
};

// A network share as the walk meets it: every read of a folder and of an
// item's facts takes this much longer. Whether the walk may read ahead through
// it is its choice.
class SlowFileSystem : public QLXFolderScanner::FileSystem {
public:
    SlowFileSystem(std::chrono::microseconds delay, bool threadSafe) : delay_(delay), threadSafe_(threadSafe) {}
    bool threadSafe() const override { return threadSafe_; }
    int stat(int dirFd, const char* name, int flags, unsigned int mask, struct statx* out) override
    {
        std::this_thread::sleep_for(delay_);
        return FileSystem::stat(dirFd, name, flags, mask, out);
    }
    long readEntries(int fd, void* buffer, std::size_t size) override
    {
        std::this_thread::sleep_for(delay_);
        return FileSystem::readEntries(fd, buffer, size);
    }

private:
    std::chrono::microseconds delay_;
    bool threadSafe_;
};

// Every processor busy beside the scan while it lives.
class BusyMachine {
public:
    BusyMachine()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyMachine()
    {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::atomic<bool> stop_ = false;
    std::vector<std::thread> threads_;
};

struct Options {
    bool rescan = false; // scan the medium once, then measure its re-scan
    QLXFolderScanner::FileSystem* fileSystem = nullptr;
    std::function<bool()> cancelWhen; // asked every 5 ms: true clicks Cancel (as confirmed)
};

// One run of the scanning window on `start`, on the open catalogue.
Scan runWindow(const QString& start, const Options& o)
{
    Globals::ScanDrivePath = start;
    Globals::VirtualMediaMode = false;
    Globals::UseVirtualSerial = false;
    Globals::RescanDisk = o.rescan;
    Globals::RescanDiskID = o.rescan ? 1 : -1;

    Scan s;
    QElapsedTimer run;
    QElapsedTimer gap;
    QElapsedTimer cancelled;
    QTimer ticker;
    ticker.setInterval(5);
    frmDriveScanner* shown = nullptr;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        s.longestGapMs = std::max(s.longestGapMs, double(gap.nsecsElapsed()) / 1e6);
        gap.start();
        // A run that met errors waits for "Close".
        if (shown && shown->Command1->text() == QLatin1String("Close")) {
            shown->Command1->click();
            return;
        }
        if (o.cancelWhen && shown && !cancelled.isValid() && o.cancelWhen()) {
            cancelled.start();
            shown->cancelWalk();
        }
    });
    {
        frmDriveScanner window(QStringLiteral("B: [BENCH]"), nullptr);
        shown = &window;
        QObject::connect(&window, &frmDriveScanner::walkStarting, [&](QLXFolderScanner::FolderScanner* scanner) {
            if (o.fileSystem)
                scanner->setFileSystem(o.fileSystem);
        });
        window.show();
        ticker.start();
        gap.start();
        run.start();
        window.exec();
        // The last stretch: the rows stored after the walk, the totals, the close.
        s.longestGapMs = std::max(s.longestGapMs, double(gap.nsecsElapsed()) / 1e6);
        s.seconds = double(run.nsecsElapsed()) / 1e9 - 0.05; // less the window's 50 ms start
        if (cancelled.isValid())
            s.cancelMs = double(cancelled.nsecsElapsed()) / 1e6;
    }
    ticker.stop();
    auto count = [](const char* sql) {
        tarnell::db::Statement q = Globals::CatalogConnection->prepare(QString::fromLatin1(sql));
        q.step();
        return q.integer(0);
    };
    s.rows = count("SELECT COUNT(*) FROM PATHS");
    s.files = count("SELECT ItemsCount FROM CDS");
    s.notes = count("SELECT COUNT(*) FROM PATHS WHERE Note <> ''");
    s.keywords = count("SELECT COUNT(*) FROM PATHS WHERE Keywords <> ''");
    return s;
}

// One scan of `start` into a new catalogue; for a re-scan, after a first scan
// of the same tree, which `first` receives.
Scan scan(const QString& folder, const QString& start, const Options& o = {}, Scan* first = nullptr)
{
    const QString path = folder + QStringLiteral("/bench.kvr");
    QFile::remove(path);
    tarnell::catalogue::schema::writeTemplate(path);
    Globals::CurrentCatalogPath = path;
    Globals::CatalogConnection = tarnell::catalogue::ConnectCatalog(path, QString());
    if (o.rescan) {
        const Scan before = runWindow(start, {});
        if (first)
            *first = before;
    }
    const Scan s = runWindow(start, o);
    Globals::CatalogConnection.reset();
    QFile::remove(path);
    return s;
}

// The crafted TIFF in the first folder of the tree.
constexpr char kCrafted[] = "d00/crafted.tif";

// A scan of the crafted file's folder on the slow medium, Cancel clicked as
// the plug-ins begin the file (by its path in the tree): the run ends once
// the files in their hands are done.
Scan cancelAtCrafted(const QString& folder, const QString& root, const char* crafted = kCrafted)
{
    const tarnell::test::SlowMedium slow(root, std::chrono::microseconds(kSlowReadUs));
    Options o;
    o.cancelWhen = [&slow, crafted] { return slow.reads().value(crafted).bytes > 0; };
    const QString start = QStringLiteral("B:\\%1\\").arg(QString::fromLatin1(crafted).section(QLatin1Char('/'), 0, 0));
    const Scan c = scan(folder, start, o);
    if (c.cancelMs < 0)
        qFatal("the crafted picture was never read");
    return c;
}

// --- crafted AVIs and a deep folder chain ---------------------------------------

// Files and folders made to cost a reader as much as they can, each in a
// folder of its own under folder/crafted-tree (kept for the next run): an AVI
// of 134 MB whose 4,096 stream lists each hold 4,094 empty chunks before
// their header, an AVI of 2 GB (sparse) whose index runs to its end, and a
// chain of 10,000 folders.
struct CraftedShape {
    const char* what;
    const char* folder; // under the crafted tree
    const char* read;   // the path under it whose first read starts the shape
    bool byListing;     // read: a folder (listed) rather than a file
};

const CraftedShape kCraftedShapes[] = {
    {"AVI of 4,096 stream lists of 4,094 empty chunks (134 MB)", "avi-lists", "avi-lists/lists.avi", false},
    {"AVI of 2 GB whose index runs to its end (sparse)", "avi-index", "avi-index/index.avi", false},
    {"a chain of 10,000 folders", "deep", "deep/a", true},
};

QString craftedTree(const QString& folder)
{
    const QString root = folder + QStringLiteral("/crafted-tree");
    const auto write = [&](const QString& relative, const QByteArray& bytes, qint64 size) {
        QFile f(root + QLatin1Char('/') + relative);
        if (f.exists() && f.size() == size)
            return;
        QDir().mkpath(QFileInfo(f).absolutePath());
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) < 0 || !f.resize(size))
            qFatal("cannot write %s", qPrintable(f.fileName()));
    };
    const QByteArray lists = fixtures::aviOfManyStreamLists(4096, 4094);
    write(QStringLiteral("avi-lists/lists.avi"), lists, lists.size());
    constexpr qint64 kIndexed = qint64(2) << 30;
    write(QStringLiteral("avi-index/index.avi"), fixtures::aviWithIndexToTheEnd(kIndexed), kIndexed);
    QDir().mkpath(root + QStringLiteral("/deep"));
    if (!tarnell::test::makeFolderChain(root + QStringLiteral("/deep"), 10000))
        qFatal("cannot make the folder chain in %s", qPrintable(root));
    return root;
}

// Each crafted shape scanned alone on the slow medium: how long the scan
// took and the peak memory meanwhile, then how long Cancel takes to answer
// when it is clicked as the scan begins the shape.
void craftedShapesRun(const QString& folder, BenchVolumes& volumes, Boxes& boxes)
{
    const QString root = craftedTree(folder);
    volumes.setRoot(root);
    // The chain is past the path limit: its run ends with the errors' message.
    boxes.expected = QStringLiteral("Some files/folders could not be scanned.");
    for (const CraftedShape& shape : kCraftedShapes) {
        const QString start = QStringLiteral("B:\\") + QLatin1String(shape.folder) + QLatin1Char('\\');
        Scan whole;
        long peak = 0;
        {
            const tarnell::test::SlowMedium slow(root, std::chrono::microseconds(kSlowReadUs));
            resetPeak();
            whole = scan(folder, start);
            peak = peakKb();
        }
        const tarnell::test::SlowMedium slow(root, std::chrono::microseconds(kSlowReadUs));
        Options o;
        o.cancelWhen = [&slow, &shape] {
            const tarnell::test::SlowMedium::Reads r = slow.reads().value(shape.read);
            return (shape.byListing ? r.listings : r.bytes) > 0;
        };
        const Scan cancelled = scan(folder, start, o);
        // Cancel is looked at every 5 ms: a shape read in less may be done before it is clicked.
        const QByteArray answer = cancelled.cancelMs < 0
            ? QByteArrayLiteral("the scan ended before it was clicked")
            : QByteArray::number(cancelled.cancelMs, 'f', 1) + " ms later the window closed";
        std::printf("slow medium, crafted %s: scanned in %.3f s, peak memory %ld KB; Cancel as the scan begins it: "
                    "%s\n",
                    shape.what, whole.seconds, peak, answer.constData());
    }
    boxes.expected.clear();
}

// Pictures and tags crafted to cost a reader more than their size and kind
// justify, in the first folder of the tree (the largest in the second, so
// that it is not read beside the others), with the index of the default
// plug-in's list that reads them.
struct CraftedFile {
    const char* path;
    qint16 index;
    const char* what;
};
const CraftedFile kCraftedPictures[] = {
    {"d00/crafted-raw.jpg", 3, "a camera raw file (2 MB) named .jpg, heaps nested 131,069 deep"},
    {"d00/crafted-text.jpg", 3, "a PNG named .jpg, a text chunk of 1.9 GB declared in a sparse 2 GB"},
    {"d00/crafted-profile.jpg", 3, "a JPEG of 16 MB, its colour profile in 255 segments"},
    {"d00/crafted-entries.tif", 4, "a TIFF of 9 MB, 400 entries of 5 MB each in its directories"},
    {"d00/crafted-tag.mp3", 2, "an MP3 whose version 2 tag ends inside its picture"},
    {"d01/crafted-long-tag.mp3", 2, "an MP3 whose version 2 tag ends early in a 16 MB picture, no audio behind it"},
};

void writeCraftedPictures(const QString& root)
{
    using namespace tagbytes;
    const auto path = [&root](const char* name) { return root + QLatin1Char('/') + QLatin1String(name); };
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(path(name));
        if (!file.exists() && (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()))
            qFatal("cannot write %s", qPrintable(file.fileName()));
    };
    write(kCraftedPictures[0].path, fixtures::ciffOfNestedHeaps(131'069));
    if (!QFile::exists(path(kCraftedPictures[1].path))
        && !fixtures::writePngDeclaringText(path(kCraftedPictures[1].path), 1'900'000'000u, 2'000'000'000))
        qFatal("cannot write %s", kCraftedPictures[1].path);
    write(kCraftedPictures[2].path, fixtures::jpegWithProfileSegments(255, 65535));
    write(kCraftedPictures[3].path, fixtures::tiffOfLargeEntries(200, 5'000'000, 9'000'000));
    // The tag's size ends on a word inside its picture that passes for a
    // Layer I header; real Layer III audio follows the tag, within the
    // search's reach.
    QByteArray picture(6000, '\0');
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 7919) >> 3);
    picture.replace(500, 4, be(headerWord(3, 3, 4, 0)));
    QByteArray tagged = tag(3, frame23("TIT2", text(0, "Title")) + frame23("APIC", "\0image/png\0\3\0"_b + picture));
    tagged.replace(6, 4, synchsafe(quint32(tagged.indexOf(picture) + 500 - 10)));
    write(kCraftedPictures[4].path, tagged + audio(kMpeg1Layer3, 40) + v1("Title", "", "", "", "", 0));
    // The whole reach of the search behind a tag: a picture of words that
    // pass for Layer II headers, none followed by the next, runs 16 MB past
    // the tag's stated end, and no audio follows.
    QByteArray words(16 << 20, '\0');
    for (qsizetype i = 0; i + 4 <= words.size(); i += 4)
        words.replace(i, 4, be(headerWord(3, 2, 9, 0)));
    QByteArray longTag = tag(3, frame23("TIT2", text(0, "Title")) + frame23("APIC", "\0image/png\0\3\0"_b + words));
    longTag.replace(6, 4, synchsafe(quint32(longTag.indexOf(words) - 10)));
    write(kCraftedPictures[5].path, longTag + v1("Title", "", "", "", "", 0));
}

// One read of each crafted file by the default plug-in, as the scan reads it:
// its time and the peak memory of the program while it ran.
void reportCraftedReads(const QString& root)
{
    KVRDEF::FileINFO plugin;
    for (const CraftedFile& c : kCraftedPictures) {
        resetPeak();
        const long start = peakKb();
        QElapsedTimer timer;
        timer.start();
        const QString text = plugin.GetFileInfo(root + QLatin1Char('/') + QLatin1String(c.path), c.index);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const long peak = peakKb();
        std::printf("crafted, one read by the plug-in: %s: %.1f ms, peak memory %ld KB (%ld KB above the start), "
                    "text of %lld characters\n",
                    c.what, ms, peak, peak - start, qint64(text.size()));
    }
}

// Cancel clicked as the plug-ins begin each crafted file, on the slow medium.
void reportCraftedCancels(const QString& folder, const QString& root)
{
    for (const CraftedFile& c : kCraftedPictures) {
        resetPeak();
        const Scan s = cancelAtCrafted(folder, root, c.path);
        std::printf("slow medium, Cancel as the plug-ins begin %s: the window closed %.1f ms after it; longest "
                    "time without messages %.1f ms; peak memory %ld KB\n",
                    c.what, s.cancelMs, s.longestGapMs, peakKb());
    }
}

} // namespace

int main(int argc, char** argv)
{
    tarnell::db::configureForProgram(); // as the program does
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder;
    if (argc > 1) {
        folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    } else {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    // A temporary folder cannot remove the folder chain (its paths are too long): it goes first.
    struct ChainRemoval {
        QString chain;
        ~ChainRemoval()
        {
            if (!chain.isEmpty())
                tarnell::test::removeFolderChain(chain);
        }
    } chainRemoval {temporary ? folder + QStringLiteral("/crafted-tree/deep") : QString()};
    const QString root = tree(folder, true);
    const QString plainRoot = tree(folder, false);
    if (QFile crafted(root + QLatin1Char('/') + QLatin1String(kCrafted)); !crafted.exists()) {
        if (!crafted.open(QIODevice::WriteOnly) || crafted.write(fixtures::tiffOfManyDirectories(10, 65535, 9'000'000)) < 0)
            qFatal("cannot write %s", qPrintable(crafted.fileName()));
    }
    writeCraftedPictures(root);
    BenchVolumes volumes(root);
    Boxes boxes;
    tarnell::dialogs::install(&boxes);
    MainState::DebugMode = false;
    AppSettings& settings = appSettings();
    settings.ScanFiles = true;
    const auto switches = [&](bool on) {
        settings.FileInfoPlugin.fill(on);
        settings.AutoKeywordPlugin.fill(on);
    };

    if (argc > 2) {
        const QByteArray kind(argv[2]);
        switches(kind != "off");
        if (kind == "crafted") {
            reportCraftedCancels(folder, root);
            reportCraftedReads(root);
            return boxes.shown ? 1 : 0;
        }
        if (kind == "cancel") {
            const Scan c = cancelAtCrafted(folder, root);
            std::printf("one scan (cancel at the crafted picture): the window closed %.1f ms after Cancel\n", c.cancelMs);
            reportCraftedCancels(folder, root);
            reportCraftedReads(root);
            craftedShapesRun(folder, volumes, boxes);
            return boxes.shown ? 1 : 0;
        }
        volumes.setRoot(kind == "plain" ? plainRoot : root);
        std::optional<tarnell::test::SlowMedium> slow;
        if (kind == "slow")
            slow.emplace(root, std::chrono::microseconds(kSlowReadUs));
        const Scan s = scan(folder, kind == "slow" ? QStringLiteral("B:\\d00\\") : QStringLiteral("B:\\"),
                            {kind == "rescan", nullptr, {}});
        std::printf("one scan (%s): %.3f s, %lld rows; longest time without messages: %.1f ms\n", kind.constData(),
                    s.seconds, s.rows, s.longestGapMs);
        return boxes.shown ? 1 : 0;
    }

    findSeconds(root); // warm the cache
    findSeconds(plainRoot);
    switches(true);
    scan(folder, QStringLiteral("B:\\d00\\"));
    std::vector<double> find, findPlain, gdu, fd, on, again, off, plainOn;
    Scan best;
    Scan rescanned;
    Scan rowsOnly;
    Scan plain;
    double longestGap = 0;
    for (int i = 0; i < kRounds; ++i) {
        find.push_back(findSeconds(root));
        findPlain.push_back(findSeconds(plainRoot));
        if (const double g = gduSeconds(root); g >= 0)
            gdu.push_back(g);
        if (const double f = fdSeconds(root); f >= 0)
            fd.push_back(f);
        switches(true);
        rescanned = scan(folder, QStringLiteral("B:\\"), {true, nullptr, {}}, &best);
        on.push_back(best.seconds);
        again.push_back(rescanned.seconds);
        switches(false);
        rowsOnly = scan(folder, QStringLiteral("B:\\"));
        off.push_back(rowsOnly.seconds);
        switches(true);
        volumes.setRoot(plainRoot);
        plain = scan(folder, QStringLiteral("B:\\"));
        volumes.setRoot(root);
        plainOn.push_back(plain.seconds);
        longestGap = std::max(
            {longestGap, best.longestGapMs, rescanned.longestGapMs, rowsOnly.longestGapMs, plain.longestGapMs});
    }
    const double findS = median(find);
    std::printf("tree: %lld rows (%lld files; %lld notes and %lld keywords from the plug-ins)\n", best.rows,
                best.files, best.notes, best.keywords);
    std::printf("medians of %d interleaved runs (a shared machine: read the ratios)\n", kRounds);
    std::printf("find -printf:                 %8.3f s  (%.3f s on the tree without media)\n", findS,
                median(findPlain));
    if (!gdu.empty())
        std::printf("gdu's walk:                   %8.3f s  (%.2f x find)\n", median(gdu), median(gdu) / findS);
    else
        std::printf("gdu's walk:                   not installed\n");
    if (!fd.empty())
        std::printf("fd's listing:                 %8.3f s  (%.2f x find)\n", median(fd), median(fd) / findS);
    else
        std::printf("fd's listing:                 not installed\n");
    std::printf("scan, plug-ins switched on:   %8.3f s  (%.2f x find)\n", median(on), median(on) / findS);
    std::printf("re-scan right after it:       %8.3f s  (%.2f x find, %.2f x the first scan)\n", median(again),
                median(again) / findS, median(again) / median(on));
    std::printf("scan, plug-ins switched off:  %8.3f s  (%.2f x find)\n", median(off), median(off) / findS);
    std::printf("scan without media, plug-ins on: %5.3f s  (%.2f x find; %lld rows)\n", median(plainOn),
                median(plainOn) / median(findPlain), plain.rows);
    std::printf("longest time without processing window messages, until the window closed: %.1f ms\n", longestGap);

    // A network share: every folder read and every item's facts is a round
    // trip. The walk that reads ahead beside the one that reads each folder
    // itself when it gets there, interleaved.
    {
        volumes.setType(tarnell::volumes::TypeRemote);
        SlowFileSystem ahead{std::chrono::microseconds(kShareReadUs), true};
        SlowFileSystem oneByOne{std::chrono::microseconds(kShareReadUs), false};
        std::vector<double> parallel, sequential;
        Scan shared;
        for (int i = 0; i < 3; ++i) {
            shared = scan(folder, QStringLiteral("B:\\d00\\"), {false, &ahead, {}});
            parallel.push_back(shared.seconds);
            sequential.push_back(scan(folder, QStringLiteral("B:\\d00\\"), {false, &oneByOne, {}}).seconds);
        }
        volumes.setType(tarnell::volumes::TypeFixed);
        std::printf("network share (%.1f ms per folder read and per item's facts), plug-ins on, %lld files: "
                    "%.3f s reading ahead, %.3f s one folder after the other (%.1f x faster); longest time "
                    "without messages: %.1f ms\n",
                    kShareReadUs / 1000.0, shared.files, median(parallel), median(sequential),
                    median(sequential) / median(parallel), shared.longestGapMs);
    }

    // A slow medium, on a fiftieth of the tree: every read of it is slowed,
    // the plug-ins' too; interleaved alone and on a machine with every
    // processor busy.
    {
        std::vector<double> alone, busy;
        double gapAlone = 0;
        double gapBusy = 0;
        Scan slowed;
        for (int i = 0; i < 3; ++i) {
            const tarnell::test::SlowMedium slow(root, std::chrono::microseconds(kSlowReadUs));
            slowed = scan(folder, QStringLiteral("B:\\d00\\"));
            alone.push_back(slowed.seconds);
            gapAlone = std::max(gapAlone, slowed.longestGapMs);
            const BusyMachine machine;
            const Scan loaded = scan(folder, QStringLiteral("B:\\d00\\"));
            busy.push_back(loaded.seconds);
            gapBusy = std::max(gapBusy, loaded.longestGapMs);
        }
        std::printf("slow medium (%.1f ms per read, the plug-ins' reads too), plug-ins on, %lld files: %.3f s, "
                    "longest time without messages %.1f ms; with every processor busy beside it: %.3f s, %.1f ms\n",
                    kSlowReadUs / 1000.0, slowed.files, median(alone), gapAlone, median(busy), gapBusy);

        std::vector<double> answered;
        double gapCancel = 0;
        for (int i = 0; i < 3; ++i) {
            const Scan c = cancelAtCrafted(folder, root);
            answered.push_back(c.cancelMs);
            gapCancel = std::max(gapCancel, c.longestGapMs);
        }
        std::printf("slow medium, Cancel as the plug-ins begin a crafted TIFF of 9 MB (ten directories of 65,535 "
                    "entries): the window closed %.1f ms after it (median of 3); longest time without messages "
                    "%.1f ms\n",
                    median(answered), gapCancel);
        craftedShapesRun(folder, volumes, boxes);
        volumes.setRoot(root);
        reportCraftedCancels(folder, root);
        reportCraftedReads(root);
    }

    resetPeak();
    const Scan part = scan(folder, QStringLiteral("B:\\d00\\"));
    const long partPeak = peakKb();
    resetPeak();
    const Scan all = scan(folder, QStringLiteral("B:\\"));
    const long allPeak = peakKb();
    std::printf("peak memory: %ld KB scanning %lld files, %ld KB scanning %lld files\n", partPeak, part.files,
                allPeak, all.files);
    if (boxes.shown)
        std::printf("%d box(es) were shown: the runs are not valid\n", boxes.shown);
    return boxes.shown ? 1 : 0;
}
