// The whole scan path headless beside find(1): the scanning window (offscreen)
// walks a generated medium into a new catalogue with both file-information
// plug-ins switched on.
//
//   bench_scan [TREE [on|off|plain|rescan]]
//
// Builds two trees of 200,000 files in 5,000 folders (in TREE/scan-tree and
// TREE/plain-tree when a folder is given, kept there for the next run;
// otherwise in a temporary folder). In every folder of the first, three of
// its forty files are small real MP3, WAVE and JPEG files, so the plug-ins are
// asked and answer as on a real medium; the second holds ordinary files only.
// Then reports, with a warm cache, the best of three runs of each:
//   - find TREE -printf '%s %T@ %p\n' > /dev/null
//   - the scan: disk row, walk, rows, notes and keywords, totals;
//   - the same scan with every plug-in switch off (the rows alone);
//   - the scan of the tree without media files, plug-ins switched on;
// how long the window went without processing its messages until it closed
// (the longest a click on Cancel or a repaint waits; the rows stored after the
// walk included), a re-scan of the whole tree, a scan of a fiftieth of the
// tree read through a slowed file system (0.5 ms more for every read, as on
// a slow disc), and the peak memory of a scan of a fiftieth of the tree and
// of all of it.
//
// With a second argument it makes one scan of that kind only (a re-scan after
// a first scan with "rescan") and prints its time, for a profiler
// (perf record ... bench_scan TREE on).

#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/scanning/frmdrivescanner.h"
#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "bench/benchtree.h"
#include "folderscanner/filesystem.h"
#include "folderscanner/folderscanner.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using namespace benchtree;

// The delay a slow medium adds to every read.
constexpr int kSlowReadUs = 500;

// A box during a benchmark is a fault: it is printed and answered Cancel.
class Boxes : public tarnell::dialogs::Service {
public:
    tarnell::dialogs::Answer message(const tarnell::dialogs::Message& m) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(m.text));
        ++shown;
        return tarnell::dialogs::Answer::Cancel;
    }
    std::optional<QString> input(const tarnell::dialogs::Input&) override { return std::nullopt; }
    tarnell::dialogs::FileResult file(const tarnell::dialogs::FileRequest&) override { return {}; }
    QString folder(const tarnell::dialogs::FolderRequest&) override { return {}; }
    bool print(QPrinter&, QWidget*) override { return false; }
    int shown = 0;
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
};

// A medium that answers slowly: every read of a folder, of an item's facts or
// of a file's bytes takes this much longer.
class SlowFileSystem : public QLXFolderScanner::FileSystem {
public:
    explicit SlowFileSystem(std::chrono::microseconds delay) : delay_(delay) {}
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
    long readAt(int fd, void* buffer, std::size_t size, off_t offset) override
    {
        std::this_thread::sleep_for(delay_);
        return FileSystem::readAt(fd, buffer, size, offset);
    }

private:
    std::chrono::microseconds delay_;
};

struct Options {
    bool rescan = false; // scan the medium once, then measure its re-scan
    QLXFolderScanner::FileSystem* fileSystem = nullptr;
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
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        s.longestGapMs = std::max(s.longestGapMs, double(gap.nsecsElapsed()) / 1e6);
        gap.start();
    });
    {
        frmDriveScanner window(QStringLiteral("B: [BENCH]"), nullptr);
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

// One scan of `start` into a new catalogue (after a first scan for a re-scan).
Scan scan(const QString& folder, const QString& start, const Options& o = {})
{
    const QString path = folder + QStringLiteral("/bench.kvr");
    QFile::remove(path);
    tarnell::catalogue::schema::writeTemplate(path);
    Globals::CurrentCatalogPath = path;
    Globals::CatalogConnection = tarnell::catalogue::ConnectCatalog(path, QString());
    if (o.rescan)
        runWindow(start, {});
    const Scan s = runWindow(start, o);
    Globals::CatalogConnection.reset();
    QFile::remove(path);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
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
    const QString root = tree(folder, true);
    const QString plainRoot = tree(folder, false);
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
        volumes.setRoot(kind == "plain" ? plainRoot : root);
        const Scan s = scan(folder, QStringLiteral("B:\\"), {kind == "rescan", nullptr});
        std::printf("one scan (%s): %.3f s, %lld rows\n", kind.constData(), s.seconds, s.rows);
        return boxes.shown ? 1 : 0;
    }

    findSeconds(root); // warm the cache
    switches(true);
    scan(folder, QStringLiteral("B:\\d00\\"));
    double find = 1e9;
    double findPlain = 1e9;
    Scan best;
    Scan rowsOnly;
    Scan plain;
    best.seconds = rowsOnly.seconds = plain.seconds = 1e9;
    findSeconds(plainRoot);
    for (int i = 0; i < 3; ++i) {
        find = std::min(find, findSeconds(root));
        findPlain = std::min(findPlain, findSeconds(plainRoot));
        switches(true);
        const Scan s = scan(folder, QStringLiteral("B:\\"));
        if (s.seconds < best.seconds)
            best = s;
        switches(false);
        const Scan r = scan(folder, QStringLiteral("B:\\"));
        if (r.seconds < rowsOnly.seconds)
            rowsOnly = r;
        switches(true);
        volumes.setRoot(plainRoot);
        const Scan p = scan(folder, QStringLiteral("B:\\"));
        volumes.setRoot(root);
        if (p.seconds < plain.seconds)
            plain = p;
    }
    std::printf("tree: %lld rows (%lld files; %lld notes and %lld keywords from the plug-ins)\n", best.rows,
                best.files, best.notes, best.keywords);
    std::printf("find -printf:                 %8.3f s  (%.3f s on the tree without media)\n", find, findPlain);
    std::printf("scan, plug-ins switched on:   %8.3f s  (%.2f x find)\n", best.seconds, best.seconds / find);
    std::printf("scan, plug-ins switched off:  %8.3f s  (%.2f x find)\n", rowsOnly.seconds, rowsOnly.seconds / find);
    std::printf("scan without media, plug-ins on: %5.3f s  (%.2f x find; %lld rows)\n", plain.seconds,
                plain.seconds / findPlain, plain.rows);
    std::printf("longest time without processing window messages, until the window closed: %.1f ms\n",
                std::max({best.longestGapMs, rowsOnly.longestGapMs, plain.longestGapMs}));

    // A re-scan: the old rows go (off the window's thread) and their notes
    // are carried over.
    switches(true);
    const Scan again = scan(folder, QStringLiteral("B:\\"), {true, nullptr});
    std::printf("re-scan, plug-ins switched on: %6.3f s  (%.2f x find); longest time without messages: %.1f ms\n",
                again.seconds, again.seconds / find, again.longestGapMs);

    // A slow medium, on a fiftieth of the tree.
    SlowFileSystem slow{std::chrono::microseconds(kSlowReadUs)};
    const Scan slowed = scan(folder, QStringLiteral("B:\\d00\\"), {false, &slow});
    std::printf("slow medium (%.1f ms per read), plug-ins on: %.3f s for %lld files; longest time without "
                "messages: %.1f ms\n",
                kSlowReadUs / 1000.0, slowed.seconds, slowed.files, slowed.longestGapMs);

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
