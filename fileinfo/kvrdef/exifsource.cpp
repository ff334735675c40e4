// The picture reader behind EXIF_DATA::ReadExifData: libexiv2 loads what
// ReadLibraryInput hands it (exifinput.cpp: a JPEG or TIFF of the picture's
// Exif data and size alone) and lists its Exif metadata; each datum whose tag has one of the 38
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
//   Exif.Photo.MakerNote ................... ExifMakerNote (also when libexiv2 decodes the maker's note
//                                            into tags of its own: it keeps the entry as stored)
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
// bytes (UTF-8, else the code page of ReadOptions), 16- and 32-bit values as
// stored (the builder reads them signed), unsigned rationals unsigned, signed
// ones signed. The width and height are the library's pixel size of the picture.

#include "fileinfo/kvrdef/checkedfile.h"
#include "fileinfo/kvrdef/exifdata.h"

#include "platform/core/textcodec.h"

#include <QByteArray>
#include <QFile>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <functional>
#include <mutex>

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

PropertyItem toItem(const Exiv2::Exifdatum& datum, const char* name, const QString& codePage)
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
        item.text = tarnell::text::decode(bytes, codePage);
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

// The XMP toolkit's namespace registry is shared by every reader: the library
// takes this lock around it, so pictures may be read on several threads at once.
void xmpLock(void* data, bool lock)
{
    auto* m = static_cast<std::mutex*>(data);
    if (lock)
        m->lock();
    else
        m->unlock();
}

// Done once, before the first picture is read on any thread.
void quietLibrary()
{
    static std::once_flag quiet;
    static std::mutex xmpRegistry;
    std::call_once(quiet, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(xmpLock, &xmpRegistry);
    });
}

ExifFields readFields(const std::function<Exiv2::Image::AutoPtr()>& open, const ReadOptions& options)
{
    ExifFields fields;
    Exiv2::Image::AutoPtr picture;
    try {
        picture = open();
        if (!picture.get())
            return fields;
        picture->readMetadata();
    } catch (...) {
        return fields;   // not loaded: nothing matched
    }
    try {
        for (const Exiv2::Exifdatum& datum : picture->exifData()) {
            if (const char* name = propertyName(datum.key()))
                ApplyItem(fields, toItem(datum, name, options.codePage));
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

} // namespace

ExifFields ReadExifData(const QString& path, const ReadOptions& options)
{
    const LibraryInput input = ReadLibraryInput(path, options);
    if (input.format == LibraryInput::Format::None)
        return {};
    quietLibrary();
    return readFields(
        [&input]() -> Exiv2::Image::AutoPtr {
            Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(input.bytes.constData()),
                                                        long(input.bytes.size())));
            if (input.format == LibraryInput::Format::Jpeg)
                return Exiv2::Image::AutoPtr(new Exiv2::JpegImage(io, false));
            return Exiv2::Image::AutoPtr(new Exiv2::TiffImage(io, false));
        },
        options);
}

ExifFields ReadExifDataThroughLibraryFiles(const QString& path, const ReadOptions& options)
{
    quietLibrary();
    const detail::CheckedFile file(path);
    if (!file.ok())
        return {};
    return readFields(
        [&file] { return Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new Exiv2::FileIo(file.name()))); },
        options);
}

} // namespace EXIF_DATA

#pragma GCC diagnostic pop
