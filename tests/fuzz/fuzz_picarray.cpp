// A disk's attachment comes from any file and any catalogue: its bytes, read
// as a picture (bitmap, JPEG, GIF, icon or Windows metafile through libwmf),
// must give a picture within the pixel limit or none, never a crash or a hang.
// The program draws metafiles in a child process; here they are drawn in this
// one, where a fault of ours around libwmf is found.

#include "app/toolkit/metafile.h"
#include "app/toolkit/picarray.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr qint64 kMaxPixels = 4'000'000;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage picture = metafile::isWindowsMetafile(bytes) ? metafile::render(bytes, kMaxPixels)
                                                             : PicArray().Array2Picture(bytes, kMaxPixels);
    if (!picture.isNull() && qint64(picture.width()) * picture.height() > kMaxPixels)
        std::abort();
    return 0;
}
