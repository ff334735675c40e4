// The whole scan path headless beside find(1): the scanning window (offscreen)
// walks a generated medium into a new catalogue with both file-information
// plug-ins switched on.
//
//   bench_scan [TREE [on|off|plain]]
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
// how long the window went without processing its messages during a walk
// (the longest a click on Cancel or a repaint waits), and the peak memory of
// a scan of a fiftieth of the tree and of all of it.
//
// With a second argument it makes one scan of that kind only and prints its
// time, for a profiler (perf record ... bench_scan TREE on).

#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/scanning/frmdrivescanner.h"
#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "bench/benchtree.h"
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
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace benchtree;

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
    double longestGapMs = 0; // the longest time without processing window messages during the walk
};

// One scan of `start` into a new catalogue.
Scan scan(const QString& folder, const QString& start)
{
    const QString path = folder + QStringLiteral("/bench.kvr");
    QFile::remove(path);
    tarnell::catalogue::schema::writeTemplate(path);
    Globals::CurrentCatalogPath = path;
    Globals::CatalogConnection = tarnell::catalogue::ConnectCatalog(path, QString());
    Globals::ScanDrivePath = start;
    Globals::VirtualMediaMode = false;
    Globals::UseVirtualSerial = false;
    Globals::RescanDisk = false;
    Globals::RescanDiskID = -1;

    Scan s;
    QElapsedTimer run;
    QElapsedTimer gap;
    bool walking = false;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (walking)
            s.longestGapMs = std::max(s.longestGapMs, double(gap.nsecsElapsed()) / 1e6);
        gap.start();
    });
    {
        frmDriveScanner window(QStringLiteral("B: [BENCH]"), nullptr);
        QObject::connect(&window, &frmDriveScanner::walkStarting, [&](QLXFolderScanner::FolderScanner* scanner) {
            gap.start();
            walking = true;
            QObject::connect(scanner, &QObject::destroyed, [&] { walking = false; });
        });
        window.show();
        ticker.start();
        run.start();
        window.exec();
        walking = false;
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
        const Scan s = scan(folder, QStringLiteral("B:\\"));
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
    std::printf("longest time without processing window messages during a walk: %.1f ms\n",
                std::max({best.longestGapMs, rowsOnly.longestGapMs, plain.longestGapMs}));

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
