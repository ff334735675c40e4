// AVI and WAVE files come from media nobody controls: the RIFF reader must
// neither crash, hang nor read without bound, and the texts keep their shape.

#include "fileinfo/kvrdef/aviinfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file in memory, rewritten for every input.
    static const int fd = ::memfd_create("fuzz.avi", MFD_CLOEXEC);
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        std::abort();

    const QString avi = AviInfo::AviText(path);
    if (!avi.isEmpty() && avi.split(QStringLiteral("\r\n")).size() != 16)
        std::abort();

    const QString wave = AviInfo::WaveText(path);
    if (AviInfo::IsWaveFile(path) != !wave.isEmpty())
        std::abort();
    if (!wave.isEmpty() && wave.split(QStringLiteral("\r\n")).size() != 6)
        std::abort();

    AviInfo::WaveFormat format;
    if (AviInfo::GetWaveFormat(path, format) && AviInfo::GetWaveChannels(path) != format.channels)
        std::abort();
    return 0;
}
