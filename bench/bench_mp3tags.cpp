// Reads 10,000 tagged MP3 files through cMP3File, as a scan of a music disk
// does, and reports files per second and the bytes and read calls the library
// spends on each file (from /proc/self/io). Every file carries a version 2.3
// tag with a 20 KB picture, about a second of audio and a version 1 tag, so a
// reader that read whole files would show it at once.
//
//   bench_mp3tags [--benchmark_...]     (files are made in $TMPDIR and removed)

#include "mp3tags/tagwell.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 10000;

QByteArray be(quint32 v)
{
    return QByteArray() + char(v >> 24) + char(v >> 16) + char(v >> 8) + char(v);
}

QByteArray frame23(const QByteArray& id, const QByteArray& payload)
{
    return id + be(quint32(payload.size())) + QByteArray(2, '\0') + payload;
}

QByteArray text(const QByteArray& s)
{
    return QByteArray(1, '\0') + s;  // encoding 0
}

QByteArray synchsafe(quint32 v)
{
    return QByteArray() + char((v >> 21) & 0x7F) + char((v >> 14) & 0x7F) + char((v >> 7) & 0x7F) + char(v & 0x7F);
}

// About one second of audio: lame's output for a tone when lame is there,
// otherwise a run of 128 kbit/s frame headers with silent frames.
QByteArray makeAudio(const QString& folder)
{
    if (!QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty()) {
        QByteArray pcm;
        for (int i = 0; i < 44100; ++i) {
            const qint16 s = qint16(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
            pcm += char(s & 0xFF);
            pcm += char((s >> 8) & 0xFF);
        }
        const QString raw = folder + QStringLiteral("/tone.raw");
        const QString mp3 = folder + QStringLiteral("/tone.mp3");
        QFile f(raw);
        if (f.open(QIODevice::WriteOnly) && f.write(pcm) == pcm.size()) {
            f.close();
            QProcess lame;
            lame.start(QStringLiteral("lame"), {QStringLiteral("--silent"), QStringLiteral("-r"), QStringLiteral("-s"),
                                               QStringLiteral("44.1"), QStringLiteral("-m"), QStringLiteral("m"),
                                               QStringLiteral("-b"), QStringLiteral("128"), raw, mp3});
            if (lame.waitForFinished(60000) && lame.exitCode() == 0) {
                QFile out(mp3);
                if (out.open(QIODevice::ReadOnly))
                    return out.readAll();
            }
        }
    }
    QByteArray frames;
    for (int i = 0; i < 38; ++i)
        frames += be(0xFFFB9064) + QByteArray(413, '\0');
    return frames;
}

struct Library {
    QTemporaryDir dir;
    std::vector<QString> paths;
    qint64 bytes = 0;
};

Library& library()
{
    static std::unique_ptr<Library> lib = [] {
        auto l = std::make_unique<Library>();
        const QByteArray audio = makeAudio(l->dir.path());
        const QByteArray picture = QByteArray("\x89PNG") + QByteArray(20000, '\x5A');
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray body = frame23("TIT2", text("Song " + n)) + frame23("TPE1", text("Band " + n))
                + frame23("TALB", text("Album")) + frame23("TYER", text("2001")) + frame23("TRCK", text(n))
                + frame23("TCON", text("(17)")) + frame23("APIC", QByteArray("\0image/png\0\3\0", 14) + picture)
                + QByteArray(512, '\0');
            QByteArray v1 = "TAG" + ("Song " + n).leftJustified(30, '\0') + QByteArray("Band").leftJustified(30, '\0')
                + QByteArray("Album").leftJustified(30, '\0') + "2001" + QByteArray(28, '\0') + '\0' + char(i % 256)
                + char(17);
            const QByteArray file = QByteArray("ID3\3\0\0", 6) + synchsafe(quint32(body.size())) + body + audio + v1;
            const QString path = l->dir.filePath(QStringLiteral("%1.mp3").arg(i, 5, 10, QLatin1Char('0')));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
                std::abort();
            l->paths.push_back(path);
            l->bytes += file.size();
        }
        return l;
    }();
    return *lib;
}

// rchar and syscr of /proc/self/io: bytes read and read calls made by this process.
std::pair<qint64, qint64> readCounters()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    qint64 value = 0, bytes = 0, calls = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            bytes = value;
        else if (key == "syscr:")
            calls = value;
    }
    return {bytes, calls};
}

void readAll(benchmark::State& state)
{
    const bool readV2 = state.range(0) != 0;
    Library& lib = library();
    qint64 files = 0, found = 0;
    const auto before = readCounters();
    for (auto _ : state) {
        for (const QString& path : lib.paths) {
            Tagwell::cMP3File mp3;
            mp3.ReadID3V2(readV2);
            if (mp3.ReadFile(path) && mp3.HasMPEG() && mp3.HasID3Tag() && !mp3.ID3Tags()->Title().isEmpty())
                ++found;
            ++files;
        }
    }
    const auto after = readCounters();
    if (found != files)
        state.SkipWithError("a file was not read whole");
    state.counters["files/s"] = benchmark::Counter(double(files), benchmark::Counter::kIsRate);
    state.counters["bytes read/file"] = double(after.first - before.first) / double(files);
    state.counters["reads/file"] = double(after.second - before.second) / double(files);
    state.counters["file size"] = double(lib.bytes) / kFiles;
}

} // namespace

BENCHMARK(readAll)->Name("ReadFile/10000 files/version 1 only")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(readAll)->Name("ReadFile/10000 files/version 2 as well")->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
