// How long listing the drives and reading their volume information takes:
// the drive bar does both for every drive on each refresh, and drive names
// are resolved through the list on every call.

#include "platform/volumes/serial.h"
#include "platform/volumes/volumes.h"

#include <benchmark/benchmark.h>

using namespace tarnell::volumes;

static void BM_ListDrives(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(provider().drives());
}
BENCHMARK(BM_ListDrives);

static void BM_VolumeInfoOfEveryDrive(benchmark::State& state)
{
    for (auto _ : state)
        for (const Drive& d : provider().drives())
            benchmark::DoNotOptimize(provider().volumeInfo(d));
}
BENCHMARK(BM_VolumeInfoOfEveryDrive);

static void BM_IsoSerialOfJolietDisc(benchmark::State& state)
{
    QByteArray image(0x8000, '\0');
    for (const char type : {'\x01', '\x02', '\xFF'}) {
        QByteArray d(2048, '\x5A');
        d[0] = type;
        d.replace(1, 5, "CD001");
        d[6] = 1;
        d.replace(88, 3, "%/E"); // Joliet's escape sequence
        image += d;
    }
    serial::MemorySource src(image);
    for (auto _ : state)
        benchmark::DoNotOptimize(serial::isoSerial(src));
}
BENCHMARK(BM_IsoSerialOfJolietDisc);
