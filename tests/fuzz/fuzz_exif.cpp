// Picture metadata: the text builder must take any item list the picture
// reader can hand it (first part of the input, decoded into items), and the
// reader itself (EXIF_DATA::ReadExifData) any bytes as a picture (the whole
// input, as a file): only a JPEG or a TIFF reaches libexiv2, as a JPEG of one
// segment or a TIFF no larger than the budget. A TIFF is also read as the
// start of a picture larger than what may be read (the rest zeros), where its
// directories are followed.

#include "fileinfo/kvrdef/exifdata.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Names the builder knows, a near miss and a stranger.
const char* const kNames[] = {"EquipMake", "equipmodel", "DATETIME", "SoftwareUsed", "ExifVer", "ExifFlash",
                              "ThumbnailData", "LuminanceTable", "XResolution", "ExifMakerNote", "ExifFlas",
                              "Unknown"};

class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ >= end_; }
    uint8_t byte() { return empty() ? 0 : *p_++; }
    quint32 word() { return quint32(byte()) | quint32(byte()) << 8 | quint32(byte()) << 16 | quint32(byte()) << 24; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

void checkBuilder(const uint8_t* data, size_t size)
{
    Input in(data, size);
    EXIF_DATA::ExifFields fields;
    for (int items = 0; !in.empty() && items < 64; ++items) {
        EXIF_DATA::PropertyItem item;
        item.type = in.byte() % 12;
        item.length = qint32(in.word());
        item.name = QString::fromLatin1(kNames[in.byte() % std::size(kNames)]);
        const int count = in.byte() % 8;
        for (int i = 0; i < count; ++i) {
            const quint32 n = in.word();
            item.numbers.push_back(n);
            item.rationals.emplace_back(qint64(qint32(n)), qint64(in.word()));
            item.text += QChar(char16_t(n & 0xFFFF));
        }
        if (EXIF_DATA::ValueText(item).contains(QChar(0)))
            std::abort();
        EXIF_DATA::ApplyItem(fields, item);
    }
    const QString text = EXIF_DATA::PictureText(fields);
    if (text.isEmpty() == fields.Found)
        std::abort();
    if (fields.Found && text.split(QStringLiteral("\r\n")).size() < 41)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkBuilder(data, size);

    static const int fd = ::memfd_create("fuzz.jpg", MFD_CLOEXEC);
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        std::abort();
    const EXIF_DATA::ExifFields fields = EXIF_DATA::ReadExifData(path);
    const QString text = EXIF_DATA::PictureText(fields);
    if (text.isEmpty() == fields.Found)
        std::abort();
    const EXIF_DATA::LibraryInput input = EXIF_DATA::ReadLibraryInput(path);
    const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    const bool tiff = size >= 8 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0);
    using Format = EXIF_DATA::LibraryInput::Format;
    if ((input.format == Format::Jpeg && (!jpeg || input.bytes.size() > 2 + 65537 + 10 + 2))
        || (input.format == Format::Tiff && (!tiff || input.bytes.size() > EXIF_DATA::kReadLimit + (1 << 20)))
        || (input.format == Format::None && fields.Found))
        std::abort();

    if (size >= 2 && data[0] == data[1] && (data[0] == 'I' || data[0] == 'M')) {
        const qint64 large = std::max<qint64>(qint64(size), EXIF_DATA::kReadLimit + 1);
        if (::ftruncate(fd, off_t(large)) != 0)
            std::abort();
        const EXIF_DATA::ExifFields largeFields = EXIF_DATA::ReadExifData(path);
        if (EXIF_DATA::PictureText(largeFields).isEmpty() == largeFields.Found)
            std::abort();
    }
    return 0;
}
