// GetFileInfo of the default and keywords plug-ins on one file of each kind, as
// a scan asks them file by file: an MP3 (lame, version 1 tag), a WAVE (sox), a
// JPEG with Exif data (exiftool), an AVI with a short index and one whose
// 100,000-entry index marks every frame a key frame (the longest read the AVI
// text makes), and a garbage file read as every kind.
//
//   bench_fileinfo [--benchmark_...]     (needs lame, sox and exiftool)

#include "fileinfo/kvrdef/kvrdef.h"
#include "fileinfo/lexipick/lexipick.h"
#include "tests/fileinfo/fixtures.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

struct Files {
    fixtures::Folder folder;
    QString mp3, wav, jpg, avi, longAvi, garbage;
    bool ok = true;

    Files()
    {
        const auto need = [&](const QString& error) {
            if (!error.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                ok = false;
            }
        };
        const QString raw = folder.write(QStringLiteral("a.raw"), QByteArray(44100 * 4 * 5, '\0'));
        mp3 = folder.path(QStringLiteral("a.mp3"));
        need(fixtures::run(QStringLiteral("lame"), {"--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed",
            "--little-endian", "-b", "128", "--tt", "Song", "--ta", "Band", "--tc", "live", "--id3v1-only", raw, mp3}));
        wav = folder.path(QStringLiteral("a.wav"));
        need(fixtures::run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"}));
        jpg = folder.path(QStringLiteral("a.jpg"));
        QImage(640, 480, QImage::Format_RGB32).save(jpg, "JPEG");
        need(fixtures::run(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Make=Cam", "-Model=X",
            "-ExposureTime=1/125", "-FNumber=2.8", "-ThumbnailImage<=" + jpg, jpg}));
        avi = folder.write(QStringLiteral("a.avi"), fixtures::Avi().bytes());
        fixtures::Avi all;
        all.streams[0].compression = 0;
        all.index.assign(100000, fixtures::IndexEntry {"00db"});
        longAvi = folder.write(QStringLiteral("long.avi"), all.bytes());
        QByteArray noise(1 << 20, '\0');
        quint32 seed = 1;
        for (char& c : noise)
            c = char((seed = seed * 1103515245u + 12345u) >> 16);
        garbage = folder.write(QStringLiteral("garbage.bin"), noise);
    }
};

Files& files()
{
    static Files f;
    return f;
}

template <class Plugin>
void run(benchmark::State& state, const QString& path, qint16 index)
{
    if (!files().ok) {
        state.SkipWithError("fixture tools missing");
        return;
    }
    Plugin plugin;
    qint64 chars = 0;
    for (auto _ : state)
        chars += plugin.GetFileInfo(path, index).size();
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations());
}

void BM_Mp3Note(benchmark::State& s) { run<KVRDEF::FileINFO>(s, files().mp3, 2); }
void BM_Mp3Keywords(benchmark::State& s) { run<Lexipick::FileINFO>(s, files().mp3, 0); }
void BM_WaveNote(benchmark::State& s) { run<KVRDEF::FileINFO>(s, files().wav, 1); }
void BM_JpegNote(benchmark::State& s) { run<KVRDEF::FileINFO>(s, files().jpg, 3); }
void BM_AviNote(benchmark::State& s) { run<KVRDEF::FileINFO>(s, files().avi, 0); }
void BM_AviNoteLongIndex(benchmark::State& s) { run<KVRDEF::FileINFO>(s, files().longAvi, 0); }
void BM_GarbageAsPicture(benchmark::State& s) { run<KVRDEF::FileINFO>(s, files().garbage, 3); }
void BM_GarbageAsAvi(benchmark::State& s) { run<KVRDEF::FileINFO>(s, files().garbage, 0); }

} // namespace

BENCHMARK(BM_Mp3Note);
BENCHMARK(BM_Mp3Keywords);
BENCHMARK(BM_WaveNote);
BENCHMARK(BM_JpegNote);
BENCHMARK(BM_AviNote);
BENCHMARK(BM_AviNoteLongIndex);
BENCHMARK(BM_GarbageAsPicture);
BENCHMARK(BM_GarbageAsAvi);

BENCHMARK_MAIN();
