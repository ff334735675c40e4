#pragma once

// Picture metadata details of the default plug-in: the metadata properties of a
// picture, 38 of them kept by name as texts, and the picture text built from
// them. The properties come from libexiv2 (exifsource.cpp, where the mapping of
// its tags to these names is); formatting and matching are here, apart from
// the library, so that tests and the fuzzer drive them with any item list.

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

// The value text of an item: text as it stands; 16-bit and 32-bit values as
// signed decimals and rationals as "n/d", each list joined by ", "; any other
// type as its type code, a blank and its length ("7 4"). A text holding a NUL
// is cut there, and then loses its trailing blanks.
QString ValueText(const PropertyItem& item);

// Stores the item's value text in the field of its name (matched without
// regard to case) and sets Found; an item of any other name is passed over.
void ApplyItem(ExifFields& fields, const PropertyItem& item);

// What ReadExifData takes beside the path.
struct ReadOptions {
    // The code page of texts that are not UTF-8 (a name such as "windows-1251";
    // empty means Windows-1252).
    QString codePage;
    // Called with the file's descriptor just before the picture is read in one
    // piece, as the library reads TIFF-structured pictures: where tests change
    // the file under the read.
    std::function<void(int)> beforeWholeRead;
};

// Reads the picture's properties and its size ("1600 Pixels"). A picture that
// cannot be loaded (also one that shrinks or fails while it is read) gives
// empty fields; an error while items are read keeps what was matched so far
// and leaves Width and Height empty. Every byte comes from ordinary reads into
// memory of its own, never from a map of the file.
ExifFields ReadExifData(const QString& path, const ReadOptions& options = {});
// The same through the library's own access to files (by name, a stream per
// open, TIFF through a map of the file): slower, and what ReadExifData must
// always agree with (tests compare the two) for pictures of up to
// kWholeReadLimit bytes.
ExifFields ReadExifDataThroughLibraryFiles(const QString& path, const ReadOptions& options = {});

// A picture the library takes in one piece is read whole up to this size;
// beyond it at most this much is read and the rest reads as zeros: of a TIFF
// its directories and the start of their values where they lie, in a few
// large reads; of any other picture its first and last kWholeReadLimit / 2
// bytes.
constexpr qint64 kWholeReadLimit = qint64(8) << 20;

// The picture text for indexes 3 and 4; empty when no property matched.
QString PictureText(const ExifFields& fields);

} // namespace EXIF_DATA
