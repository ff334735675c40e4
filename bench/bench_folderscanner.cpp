// The folder scanner's walk beside find(1) over the same tree.
//
//   bench_folderscanner [TREE]
//
// Builds a tree of 200,000 files in 5,000 folders (in TREE/tree when a folder is
// given, kept there for the next run; otherwise in a temporary folder), then
// reports, with a warm cache, the best of three walks of each:
//   - find TREE -printf '%s %T@ %p\n' > /dev/null
//   - FolderScanner::ScanFolder over the whole tree, every event counted;
// and the scanner's peak memory walking a tenth of the tree and all of it.

#include "bench/benchtree.h"
#include "folderscanner/folderscanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace benchtree;

void fill(const QString& folder, int seed)
{
    QDir().mkpath(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
        QFile f(folder + QStringLiteral("/file%1.dat").arg(i, 3, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(f.fileName()));
        f.write(QByteArray((seed + i) % 97, 'x'));
    }
}

struct Walk {
    double seconds = 0;
    qint64 folders = 0;
    qint64 files = 0;
    qint64 others = 0;
};

Walk scannerWalk(const QString& start)
{
    Walk w;
    QLXFolderScanner::FolderScanner scanner;
    using S = QLXFolderScanner::FolderScanner;
    QObject::connect(&scanner, &S::NewFolder, [&w] { ++w.folders; });
    QObject::connect(&scanner, &S::NewFile, [&w] { ++w.files; });
    QObject::connect(&scanner, &S::ScanningFolder, [&w] { ++w.others; });
    QObject::connect(&scanner, &S::ProcessYeld, [&w] { ++w.others; });
    QObject::connect(&scanner, &S::Error, [&w] { ++w.others; });
    QElapsedTimer t;
    t.start();
    if (!scanner.ScanFolder(start, true))
        qFatal("the walk failed");
    w.seconds = double(t.nsecsElapsed()) / 1e9;
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder;
    if (argc > 1) {
        folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    } else {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    const QString root = folder + QStringLiteral("/tree");
    buildTree(root, fill);
    BenchVolumes volumes(root);

    findSeconds(root); // warm the cache
    double find = 1e9;
    Walk best;
    best.seconds = 1e9;
    for (int i = 0; i < 3; ++i) {
        find = std::min(find, findSeconds(root));
        const Walk w = scannerWalk(QStringLiteral("B:\\"));
        if (w.seconds < best.seconds)
            best = w;
    }
    std::printf("tree: %lld folders, %lld files\n", best.folders, best.files);
    std::printf("find -printf:        %8.3f s\n", find);
    std::printf("FolderScanner walk:  %8.3f s  (%.2f x find; %lld other events)\n", best.seconds,
                best.seconds / find, best.others);

    // Peak resident memory (the whole process) while walking a small part of
    // the tree and all of it: a walk that kept anything per file would differ.
    resetPeak();
    const long idle = peakKb();
    resetPeak();
    const Walk part = scannerWalk(QStringLiteral("B:\\d00"));
    const long partPeak = peakKb();
    resetPeak();
    const Walk all = scannerWalk(QStringLiteral("B:\\"));
    const long allPeak = peakKb();
    std::printf("peak memory: %ld KB idle, %ld KB walking %lld files, %ld KB walking %lld files\n", idle, partPeak,
                part.files, allPeak, all.files);
    return 0;
}
