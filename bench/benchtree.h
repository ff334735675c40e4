#pragma once

// What the walk benchmarks share: a generated tree of 200,000 files in 5,000
// folders served as drive B, find(1) over it for comparison, and the
// process's peak memory.

#include "bench/benchmeasure.h"
#include "platform/volumes/volumes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace benchtree {

constexpr int kTopFolders = 50;
constexpr int kSubFolders = 99;     // 50 + 50 * 99 = 5,000 folders
constexpr int kFilesPerFolder = 40; // 200,000 files
constexpr QChar kDrive = QLatin1Char('B');

// The tree as drive B.
class BenchVolumes : public tarnell::volumes::Provider {
public:
    explicit BenchVolumes(QString root) : root_(std::move(root)) { tarnell::volumes::install(this); }
    ~BenchVolumes() override { tarnell::volumes::install(nullptr); }

    void setRoot(const QString& root) { root_ = root; }
    void setType(int type) { type_ = type; }

    QList<tarnell::volumes::Drive> drives() override
    {
        tarnell::volumes::Drive d;
        d.letter = kDrive;
        d.type = type_;
        d.mountPoint = root_;
        d.fsType = QStringLiteral("ext4");
        return {d};
    }
    tarnell::volumes::VolumeInfo volumeInfo(const tarnell::volumes::Drive&) override
    {
        tarnell::volumes::VolumeInfo v;
        v.label = QStringLiteral("BENCH");
        v.serial = 42;
        return v;
    }
    qint64 freeBytes(const tarnell::volumes::Drive&) override { return 0; }
    int eject(const tarnell::volumes::Drive&) override { return -1; }

private:
    QString root_;
    int type_ = tarnell::volumes::TypeFixed;
};

// The tree at root, marked complete beside it (root + ".complete") and kept for
// the next run: fill(folder, seed) writes the files of each folder.
inline void buildTree(const QString& root, const std::function<void(const QString&, int)>& fill)
{
    const QString done = root + QStringLiteral(".complete");
    if (QFile::exists(done))
        return;
    std::printf("building the tree in %s ...\n", qPrintable(root));
    std::fflush(stdout);
    for (int t = 0; t < kTopFolders; ++t) {
        const QString top = root + QStringLiteral("/d%1").arg(t, 2, 10, QLatin1Char('0'));
        fill(top, t);
        for (int s = 0; s < kSubFolders; ++s)
            fill(top + QStringLiteral("/s%1").arg(s, 2, 10, QLatin1Char('0')), t * 100 + s);
    }
    QFile(done).open(QIODevice::WriteOnly);
}

// The seconds another program takes (its output thrown away); -1 when it is
// not installed.
inline double programSeconds(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    if (!p.waitForStarted(-1))
        return -1;
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
    return double(t.nsecsElapsed()) / 1e9;
}

inline double findSeconds(const QString& root)
{
    const double s = programSeconds(QStringLiteral("find"), {root, QStringLiteral("-printf"), QStringLiteral("%s %T@ %p\\n")});
    if (s < 0)
        qFatal("find failed");
    return s;
}

// The parallel walkers people use beside find, when installed: gdu's
// disk-usage walk (every item's facts, summed) and fd's listing of every name.
inline double gduSeconds(const QString& root)
{
    return programSeconds(QStringLiteral("gdu"), {QStringLiteral("-npcsx"), root});
}

inline double fdSeconds(const QString& root)
{
    return programSeconds(QStringLiteral("fdfind"), {QStringLiteral("-u"), QStringLiteral("."), root});
}

// The middle value of a few runs.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

using benchmeasure::peakKb;
using benchmeasure::resetPeak;

} // namespace benchtree
