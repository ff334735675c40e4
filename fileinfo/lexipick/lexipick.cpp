/*
 * Builds a keyword string for an MP3 file. fileInfo passes the path to KeywordText, which gets the
 * tag and the first frame header from fileinfo::readMp3 and appends their values to one string,
 * tag first.
 */
#include "fileinfo/lexipick/lexipick.h"

#include "fileinfo/mp3values.h"
#include "fileinfo/texts.h"

namespace Lexipick {

FileINFO::FileINFO()
    : FileInfoPlugin({QStringLiteral(".MP3")},
                     {LEXIPICK_VERSION_MAJOR, LEXIPICK_VERSION_MINOR, LEXIPICK_VERSION_REVISION},
                     QStringLiteral(LEXIPICK_TITLE " Plugin"))
{
}

QString FileINFO::fileInfo(const QString& path, qint16 index)
{
    return index == 0 ? KeywordText(path, codePage()) : QString();
}

QString KeywordText(const QString& path, const QString& codePage)
{
    const std::optional<fileinfo::Mp3Values> mp3 = fileinfo::readMp3(path, codePage);
    if (!mp3)
        return {};
    const Tagwell::cID3Tags& tags = *mp3->tags;
    QString text;
    // Each value brings its own comma, so an empty one leaves no gap: title "A" and year "1999"
    // alone give "A,1999,".
    for (const QString& value : {tags.Title(), tags.Artist(), tags.Genre(), tags.Year()}) {
        if (!value.isEmpty())
            text += value + QLatin1Char(',');
    }
    // Comments have a comma on both sides, so "live" after the values above gives "A,1999,,live,".
    if (const QString comments = tags.Comments(); !comments.isEmpty())
        text += QLatin1Char(',') + comments + QLatin1Char(',');
    // The leading space is added even when no tag value precedes it.
    if (const auto& header = mp3->header) {
        using fileinfo::boolText;
        text += QStringLiteral(" BITRATE:") + QString::number(header->Bitrate())
            + QStringLiteral(", DURATION:") + QString::number(header->Duration())
            + QStringLiteral(", FREQUENCY:") + QString::number(header->Frequency())
            + QStringLiteral(", LAYER:") + header->Layer()
            + QStringLiteral(", MODE:") + header->Mode()
            + QStringLiteral(", VBR:") + boolText(header->VBR())
            + QStringLiteral(", VERSION:") + header->Version()
            + QStringLiteral(", CRC:") + boolText(header->CRC())
            + QStringLiteral(", COPYRIGHT:") + boolText(header->Copyright());
    }
    return text;
}

} // namespace Lexipick
