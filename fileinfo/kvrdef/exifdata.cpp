/*
 * Turns metadata properties into texts, files them by name and lays them out as the picture text.
 * The reader calls ApplyItem for its items; this formats each through ValueText and stores the
 * result in the field that the name table points to. PictureText then prints the collected fields
 * in a fixed order, provided that Found was set. Nothing here opens a file, and the only state is
 * the ExifFields the caller passes along.
 */
#include "fileinfo/kvrdef/exifdata.h"

#include "fileinfo/texts.h"

#include <QStringList>

#include <array>

namespace EXIF_DATA {

namespace {

// Ties a property name to the field that receives it, so ApplyItem needs no branch per name. A new
// property needs a row in the table as well as its member, and a line in PictureText if it is to
// be shown.
struct Field {
    const char* name;
    QString ExifFields::*member;
};

// The 38 property names and their fields.
const std::array<Field, 38> kFields {{
    {"EquipMake", &ExifFields::EquipMake},
    {"EquipModel", &ExifFields::EquipModel},
    {"DateTime", &ExifFields::DateTime},
    {"SoftwareUsed", &ExifFields::SoftwareUsed},
    {"Orientation", &ExifFields::Orientation},
    {"XResolution", &ExifFields::XResolution},
    {"YResolution", &ExifFields::YResolution},
    {"ResolutionUnit", &ExifFields::ResolutionUnit},
    {"YCbCrPositioning", &ExifFields::YCbCrPositioning},
    {"ExifExposureTime", &ExifFields::ExifExposureTime},
    {"ExifFNumber", &ExifFields::ExifFNumber},
    {"ExifExposureProg", &ExifFields::ExifExposureProg},
    {"ExifVer", &ExifFields::ExifVer},
    {"ExifDTOrig", &ExifFields::ExifDTOrig},
    {"ExifDTDigitized", &ExifFields::ExifDTDigitized},
    {"ExifCompConfig", &ExifFields::ExifCompConfig},
    {"ExifCompBPP", &ExifFields::ExifCompBPP},
    {"ExifExposureBias", &ExifFields::ExifExposureBias},
    {"ExifMaxAperture", &ExifFields::ExifMaxAperture},
    {"ExifMeteringMode", &ExifFields::ExifMeteringMode},
    {"ExifLightSource", &ExifFields::ExifLightSource},
    {"ExifFlash", &ExifFields::ExifFlash},
    {"ExifFocalLength", &ExifFields::ExifFocalLength},
    {"ExifMakerNote", &ExifFields::ExifMakerNote},
    {"ExifFPXVer", &ExifFields::ExifFPXVer},
    {"ExifColorSpace", &ExifFields::ExifColorSpace},
    {"ExifPixXDim", &ExifFields::ExifPixXDim},
    {"ExifPixYDim", &ExifFields::ExifPixYDim},
    {"ExifFileSource", &ExifFields::ExifFileSource},
    {"ThumbnailCompression", &ExifFields::ThumbnailCompression},
    {"ThumbnailResolutionX", &ExifFields::ThumbnailResolutionX},
    {"ThumbnailResolutionY", &ExifFields::ThumbnailResolutionY},
    {"ThumbnailResolutionUnit", &ExifFields::ThumbnailResolutionUnit},
    {"JPEGInterFormat", &ExifFields::JPEGInterFormat},
    {"JPEGInterLength", &ExifFields::JPEGInterLength},
    {"ThumbnailData", &ExifFields::ThumbnailData},
    {"LuminanceTable", &ExifFields::LuminanceTable},
    {"ChrominanceTable", &ExifFields::ChrominanceTable},
}};

} // namespace

// Works in a fixed order: build the text by type, cut it at a NUL, then apply the length limit, so
// that only characters that survive the NUL cut count towards the limit.
QString ValueText(const PropertyItem& item)
{
    QString value;
    // A list is joined only as far as the text may go.
    const auto join = [&value](const auto& values, const auto& textOf) {
        for (const auto& v : values) {
            // Tested before each value is added, so the text can pass the limit by the last value;
            // the cut at the end trims it. This keeps a list of a million numbers from being
            // formatted in full.
            if (value.size() > kValueTextLimit)
                break;
            if (!value.isEmpty())
                value += QStringLiteral(", ");
            value += textOf(v);
        }
    };
    switch (item.type) {
    case 2:
        value = item.text;
        break;
    case 3:
        // The low 16 bits are taken as signed: 65535 becomes "-1".
        join(item.numbers, [](quint32 n) { return QString::number(qint16(quint16(n))); });
        break;
    case 4:
        // Signed as well, so 4294967295 becomes "-1".
        join(item.numbers, [](quint32 n) { return QString::number(qint32(n)); });
        break;
    case 5:
    case 10:
        // The pairs are 64 bits wide, so an unsigned numerator above 2147483647 prints unchanged.
        // Fractions are not reduced: 10/1250 stays "10/1250".
        join(item.rationals, [](const std::pair<qint64, qint64>& r) { return QStringLiteral("%1/%2").arg(r.first).arg(r.second); });
        break;
    default:
        value = QStringLiteral("%1 %2").arg(item.type).arg(item.length);
        break;
    }
    if (const qsizetype nul = value.indexOf(QChar(0)); nul >= 0) {
        // Blanks are trimmed only after a NUL cut: "ABC", two blanks and a NUL give "ABC", while
        // the same text without the NUL keeps its blanks.
        value.truncate(nul);
        while (value.endsWith(QLatin1Char(' ')))
            value.chop(1);
    }
    // Index 255 exists because the size is larger than that. If it holds the second half of a
    // surrogate pair, the cut moves to 254 so that the first half does not stay behind alone.
    if (value.size() > kValueTextLimit)
        value.truncate(value.at(kValueTextLimit).isLowSurrogate() ? kValueTextLimit - 1 : kValueTextLimit);
    return value;
}

// The last item of a name wins, as it overwrites the earlier text. Found is set by the name alone,
// even when the value is empty.
void ApplyItem(ExifFields& fields, const PropertyItem& item)
{
    const QString value = ValueText(item);
    for (const Field& field : kFields) {
        if (item.name.compare(QLatin1String(field.name), Qt::CaseInsensitive) == 0) {
            fields.*field.member = value;
            fields.Found = true;
            return;
        }
    }
}

QString PictureText(const ExifFields& f)
{
    // Width and Height are not in the name table and never set Found, so a picture of which only
    // the size is known gives no text. ThumbnailData and the two table fields do set it, though no
    // line below shows them.
    if (!f.Found)
        return {};
    const auto line = [](const char* name, const QString& value) { return QLatin1String(name) + QLatin1Char(':') + value; };
    // Put together in two steps, the second after line 24.
    QString text = fileinfo::joinLines({
        QStringLiteral("JPG/TIF/PSD EXIF INFORMATION"),
        QStringLiteral("------------------HEADER---------------"),
        QStringLiteral("EQUIPMENT TYPE:") + f.EquipMake,
        QStringLiteral("EQUIPMENT MODEL:") + f.EquipModel,
        QStringLiteral("SOFTWARE USED:") + f.SoftwareUsed,
        QStringLiteral("DATE CREATED:") + f.DateTime,
        QStringLiteral("WIDTH:") + f.Width,
        QStringLiteral("HEIGHT:") + f.Height,
        QStringLiteral("-----------------EXIF-DATA-------------"),
        line("ExifColorSpace", f.ExifColorSpace),
        line("ExifCompBPP", f.ExifCompBPP),
        line("ExifCompConfig", f.ExifCompConfig),
        line("ExifDTDigitized", f.ExifDTDigitized),
        line("ExifDTOrig", f.ExifDTOrig),
        line("ExifExposureBias", f.ExifExposureBias),
        line("ExifExposureProg", f.ExifExposureProg),
        line("ExifExposureTime", f.ExifExposureTime),
        line("ExifFileSource", f.ExifFileSource),
        line("ExifFlash", f.ExifFlash),
        line("ExifFNumber", f.ExifFNumber),
        line("ExifFocalLength", f.ExifFocalLength),
        line("ExifFPXVer", f.ExifFPXVer),
        line("ExifLightSource", f.ExifLightSource),
        line("ExifMakerNote", f.ExifMakerNote),
    });
    // Each joinLines call sees only its own lines, so the break between the maker note and the
    // aperture is added by hand. Fields that were never filled still print their name and colon,
    // which keeps the number of listed lines the same for every picture.
    text += QStringLiteral("\r\n") + fileinfo::joinLines({
        line("ExifMaxAperture", f.ExifMaxAperture),
        line("ExifMeteringMode", f.ExifMeteringMode),
        line("ExifPixXDim", f.ExifPixXDim),
        line("ExifPixYDim", f.ExifPixYDim),
        line("ExifVer", f.ExifVer),
        line("JPEGInterFormat", f.JPEGInterFormat),
        line("JPEGInterLength", f.JPEGInterLength),
        line("Orientation", f.Orientation),
        line("ResolutionUnit", f.ResolutionUnit),
        line("SoftwareUsed", f.SoftwareUsed),
        line("ThumbnailCompression", f.ThumbnailCompression),
        line("ThumbnailResolutionUnit", f.ThumbnailResolutionUnit),
        line("ThumbnailResolutionX", f.ThumbnailResolutionX),
        line("ThumbnailResolutionY", f.ThumbnailResolutionY),
        line("YCbCrPositioning", f.YCbCrPositioning),
        line("XResolution", f.XResolution),
        line("YResolution", f.YResolution),
    });
    return text;
}

} // namespace EXIF_DATA
