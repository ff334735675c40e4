// The picture reader behind EXIF_DATA::ReadExifData: libexiv2 loads the
// picture and lists its Exif metadata; each datum whose tag has one of the 38
// property names becomes an item of that name (others are passed over):
//
//   Exif.Image.Make ........................ EquipMake
//   Exif.Image.Model ....................... EquipModel
//   Exif.Image.DateTime .................... DateTime
//   Exif.Image.Software .................... SoftwareUsed
//   Exif.Image.Orientation ................. Orientation
//   Exif.Image.XResolution / YResolution ... XResolution / YResolution
//   Exif.Image.ResolutionUnit .............. ResolutionUnit
//   Exif.Image.YCbCrPositioning ............ YCbCrPositioning
//   Exif.Photo.ExposureTime ................ ExifExposureTime
//   Exif.Photo.FNumber ..................... ExifFNumber
//   Exif.Photo.ExposureProgram ............. ExifExposureProg
//   Exif.Photo.ExifVersion ................. ExifVer
//   Exif.Photo.DateTimeOriginal ............ ExifDTOrig
//   Exif.Photo.DateTimeDigitized ........... ExifDTDigitized
//   Exif.Photo.ComponentsConfiguration ..... ExifCompConfig
//   Exif.Photo.CompressedBitsPerPixel ...... ExifCompBPP
//   Exif.Photo.ExposureBiasValue ........... ExifExposureBias
//   Exif.Photo.MaxApertureValue ............ ExifMaxAperture
//   Exif.Photo.MeteringMode ................ ExifMeteringMode
//   Exif.Photo.LightSource ................. ExifLightSource
//   Exif.Photo.Flash ....................... ExifFlash
//   Exif.Photo.FocalLength ................. ExifFocalLength
//   Exif.Photo.MakerNote ................... ExifMakerNote (present when libexiv2 does not decode the maker's note)
//   Exif.Photo.FlashpixVersion ............. ExifFPXVer
//   Exif.Photo.ColorSpace .................. ExifColorSpace
//   Exif.Photo.PixelXDimension / Y ......... ExifPixXDim / ExifPixYDim
//   Exif.Photo.FileSource .................. ExifFileSource
//   Exif.Thumbnail.Compression ............. ThumbnailCompression
//   Exif.Thumbnail.XResolution / Y ......... ThumbnailResolutionX / ThumbnailResolutionY
//   Exif.Thumbnail.ResolutionUnit .......... ThumbnailResolutionUnit
//   Exif.Thumbnail.JPEGInterchangeFormat ... JPEGInterFormat
//   Exif.Thumbnail.JPEGInterchangeFormatLength JPEGInterLength
//
// ThumbnailData, LuminanceTable and ChrominanceTable have no Exif tag and are
// never reported, so a JPEG whose only metadata is its quantisation tables has
// no properties. Items come in the library's order (IFD order). Values: the
// TIFF type code of the datum, its size in bytes as the length, text as its
// bytes (UTF-8, else Windows-1252), 16- and 32-bit values as stored (the
// builder reads them signed), unsigned rationals unsigned, signed ones signed.
// The width and height are the library's pixel size of the picture.

#include "fileinfo/kvrdef/exifdata.h"

#include "platform/core/textcodec.h"

#include <QByteArray>
#include <QFile>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace EXIF_DATA {

namespace {

struct TagName {
    const char* key;
    const char* name;
};

constexpr TagName kTagNames[] = {
    {"Exif.Image.Make", "EquipMake"},
    {"Exif.Image.Model", "EquipModel"},
    {"Exif.Image.DateTime", "DateTime"},
    {"Exif.Image.Software", "SoftwareUsed"},
    {"Exif.Image.Orientation", "Orientation"},
    {"Exif.Image.XResolution", "XResolution"},
    {"Exif.Image.YResolution", "YResolution"},
    {"Exif.Image.ResolutionUnit", "ResolutionUnit"},
    {"Exif.Image.YCbCrPositioning", "YCbCrPositioning"},
    {"Exif.Photo.ExposureTime", "ExifExposureTime"},
    {"Exif.Photo.FNumber", "ExifFNumber"},
    {"Exif.Photo.ExposureProgram", "ExifExposureProg"},
    {"Exif.Photo.ExifVersion", "ExifVer"},
    {"Exif.Photo.DateTimeOriginal", "ExifDTOrig"},
    {"Exif.Photo.DateTimeDigitized", "ExifDTDigitized"},
    {"Exif.Photo.ComponentsConfiguration", "ExifCompConfig"},
    {"Exif.Photo.CompressedBitsPerPixel", "ExifCompBPP"},
    {"Exif.Photo.ExposureBiasValue", "ExifExposureBias"},
    {"Exif.Photo.MaxApertureValue", "ExifMaxAperture"},
    {"Exif.Photo.MeteringMode", "ExifMeteringMode"},
    {"Exif.Photo.LightSource", "ExifLightSource"},
    {"Exif.Photo.Flash", "ExifFlash"},
    {"Exif.Photo.FocalLength", "ExifFocalLength"},
    {"Exif.Photo.MakerNote", "ExifMakerNote"},
    {"Exif.Photo.FlashpixVersion", "ExifFPXVer"},
    {"Exif.Photo.ColorSpace", "ExifColorSpace"},
    {"Exif.Photo.PixelXDimension", "ExifPixXDim"},
    {"Exif.Photo.PixelYDimension", "ExifPixYDim"},
    {"Exif.Photo.FileSource", "ExifFileSource"},
    {"Exif.Thumbnail.Compression", "ThumbnailCompression"},
    {"Exif.Thumbnail.XResolution", "ThumbnailResolutionX"},
    {"Exif.Thumbnail.YResolution", "ThumbnailResolutionY"},
    {"Exif.Thumbnail.ResolutionUnit", "ThumbnailResolutionUnit"},
    {"Exif.Thumbnail.JPEGInterchangeFormat", "JPEGInterFormat"},
    {"Exif.Thumbnail.JPEGInterchangeFormatLength", "JPEGInterLength"},
};

const char* propertyName(const std::string& key)
{
    for (const TagName& tag : kTagNames) {
        if (key == tag.key)
            return tag.name;
    }
    return nullptr;
}

template <class T>
const Exiv2::ValueType<T>* valuesOf(const Exiv2::Exifdatum& datum)
{
    return dynamic_cast<const Exiv2::ValueType<T>*>(&datum.value());
}

PropertyItem toItem(const Exiv2::Exifdatum& datum, const char* name)
{
    PropertyItem item;
    item.name = QString::fromLatin1(name);
    item.type = qint32(datum.typeId());
    item.length = qint32(datum.size());
    switch (item.type) {
    case Exiv2::asciiString: {
        QByteArray bytes(qsizetype(datum.size()), '\0');
        if (!bytes.isEmpty())
            datum.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
        item.text = tarnell::text::decode(bytes);
        break;
    }
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
        for (long i = 0; i < datum.count(); ++i)
            item.numbers.push_back(quint32(datum.toLong(i)));
        break;
    case Exiv2::unsignedRational:
        if (const auto* values = valuesOf<Exiv2::URational>(datum)) {
            for (const auto& [n, d] : values->value_)
                item.rationals.emplace_back(n, d);
        }
        break;
    case Exiv2::signedRational:
        if (const auto* values = valuesOf<Exiv2::Rational>(datum)) {
            for (const auto& [n, d] : values->value_)
                item.rationals.emplace_back(n, d);
        }
        break;
    default:
        break;
    }
    return item;
}

// Opens only a regular file, without blocking on anything else, and names it
// through the descriptor so that the library reads the very file checked.
class CheckedFile {
public:
    explicit CheckedFile(const QString& path)
    {
        const QByteArray local = QFile::encodeName(path);
        struct stat st {};
        if (path.isEmpty() || ::stat(local.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        fd_ = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~CheckedFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::string name() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
};

} // namespace

ExifFields ReadExifData(const QString& path)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });

    ExifFields fields;
    const CheckedFile file(path);
    if (!file.ok())
        return fields;
    Exiv2::Image::AutoPtr picture;
    try {
        picture = Exiv2::ImageFactory::open(file.name(), false);
        if (!picture.get())
            return fields;
        picture->readMetadata();
    } catch (...) {
        return fields;   // not loaded: nothing matched
    }
    try {
        for (const Exiv2::Exifdatum& datum : picture->exifData()) {
            if (const char* name = propertyName(datum.key()))
                ApplyItem(fields, toItem(datum, name));
        }
        const int width = picture->pixelWidth();
        const int height = picture->pixelHeight();
        fields.Width = QStringLiteral("%1 Pixels").arg(width);
        fields.Height = QStringLiteral("%1 Pixels").arg(height);
    } catch (...) {
        // What matched so far stands; the size stays empty.
    }
    return fields;
}

} // namespace EXIF_DATA

#pragma GCC diagnostic pop
