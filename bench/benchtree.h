#pragma once

// What the walk benchmarks share: a generated tree of 200,000 files in 5,000
// folders served as drive B, find(1) over it for comparison, and the
// process's peak memory.

#include "platform/volumes/volumes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <utility>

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

    QList<tarnell::volumes::Drive> drives() override
    {
        tarnell::volumes::Drive d;
        d.letter = kDrive;
        d.type = tarnell::volumes::TypeFixed;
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

inline double findSeconds(const QString& root)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    find.start(QStringLiteral("find"), {root, QStringLiteral("-printf"), QStringLiteral("%s %T@ %p\\n")});
    if (!find.waitForFinished(-1) || find.exitCode() != 0)
        qFatal("find failed");
    return double(t.nsecsElapsed()) / 1e9;
}

// The peak resident memory since the last reset, in KB.
inline long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace benchtree
