#pragma once

// Picture metadata details of the default plug-in: the metadata properties of a
// picture, 38 of them kept by name as texts, and the picture text built from
// them. The properties come from libexiv2 (exifsource.cpp, where the mapping of
// its tags to these names is); formatting and matching are here, apart from
// the library, so that tests and the fuzzer drive them with any item list.

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace EXIF_DATA {

// One metadata property as the picture reader reports it. type is the TIFF
// field type (2 text, 3 16-bit, 4 32-bit, 5 rational, 10 signed rational, 1
// byte, 7 undefined ...); length its size in bytes.
struct PropertyItem {
    qint32 type = 0;
    qint32 length = 0;
    QString name;
    QString text;                                  // type 2: the whole text, NULs included
    std::vector<quint32> numbers;                  // types 3 and 4: the stored values
    std::vector<std::pair<qint64, qint64>> rationals;   // types 5 and 10: numerator, denominator
};

struct ExifFields {
    QString EquipMake, EquipModel, DateTime, SoftwareUsed;
    QString Width, Height;
    QString Orientation, XResolution, YResolution, ResolutionUnit, YCbCrPositioning;
    QString ExifExposureTime, ExifFNumber, ExifExposureProg, ExifVer, ExifDTOrig, ExifDTDigitized,
        ExifCompConfig, ExifCompBPP, ExifExposureBias, ExifMaxAperture, ExifMeteringMode, ExifLightSource,
        ExifFlash, ExifFocalLength, ExifMakerNote, ExifFPXVer, ExifColorSpace, ExifPixXDim, ExifPixYDim,
        ExifFileSource;
    QString ThumbnailCompression, ThumbnailResolutionX, ThumbnailResolutionY, ThumbnailResolutionUnit,
        JPEGInterFormat, JPEGInterLength, ThumbnailData, LuminanceTable, ChrominanceTable;
    bool Found = false;
};

// What one field's text holds at most: a camera's make or model, a date, a
// few numbers; a crafted picture's longer value is cut there, so that a note
// costs what its fields justify.
constexpr qsizetype kValueTextLimit = 255;

// The value text of an item: text as it stands; 16-bit and 32-bit values as
// signed decimals and rationals as "n/d", each list joined by ", "; any other
// type as its type code, a blank and its length ("7 4"). A text holding a NUL
// is cut there, and then loses its trailing blanks. At most kValueTextLimit
// characters (a character of two units is not split).
QString ValueText(const PropertyItem& item);

// Stores the item's value text in the field of its name (matched without
// regard to case) and sets Found; an item of any other name is passed over.
void ApplyItem(ExifFields& fields, const PropertyItem& item);

// What ReadExifData takes beside the path.
struct ReadOptions {
    // The code page of texts that are not UTF-8 (a name such as "windows-1251";
    // empty means Windows-1252).
    QString codePage;
    // Called with the file's descriptor once it was opened and checked, before
    // any of its bytes are read: where tests change the file under the read.
    std::function<void(int)> beforeRead;
};

// What one picture may cost: at most kReadLimit bytes are read of its file,
// and what the library is handed holds no value of more than kValueLimit
// bytes and, of a TIFF, at most kReadLimit bytes in all.
constexpr qint64 kReadLimit = qint64(8) << 20;
constexpr qint64 kValueLimit = qint64(1) << 20;

// What the library is handed for a picture: never the file, whose bytes would
// choose the library's reader (any format it knows, under any name), but a
// JPEG or TIFF made of the parts the fields come from. Of a JPEG: a start of
// image, its first Exif segment, a frame header with its size, an end of
// image (no profile, no other segment). Of either, the Exif data holds only
// the directories the library meets before the thumbnail's, with the entries
// of the 38 names and the picture's size (a maker's note as its size in zeros:
// the text shows no more of it) and every value they take read whole, none of
// more than the limits above. Format None: neither a JPEG nor a TIFF, a file that
// cannot be read, or one the library fails on (no text).
struct LibraryInput {
    enum class Format { None, Jpeg, Tiff };
    Format format = Format::None;
    QByteArray bytes;
};
LibraryInput ReadLibraryInput(const QString& path, const ReadOptions& options = {});

// Reads the picture's properties and its size ("1600 Pixels") from what
// ReadLibraryInput hands the library. A picture that cannot be loaded (also
// one that shrinks or fails while it is read) gives empty fields; an error
// while items are read keeps what was matched so far and leaves Width and
// Height empty.
ExifFields ReadExifData(const QString& path, const ReadOptions& options = {});
// The same through the library's own access to the whole file (by name, the
// reader chosen by the bytes): what ReadExifData agrees with for JPEG and TIFF
// pictures (tests compare the two). Never for files from outside the tests:
// it costs what the file declares.
ExifFields ReadExifDataThroughLibraryFiles(const QString& path, const ReadOptions& options = {});

// The picture text for indexes 3 and 4; empty when no property matched.
QString PictureText(const ExifFields& fields);

} // namespace EXIF_DATA
