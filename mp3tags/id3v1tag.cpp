#include "mp3tags/tagwell.h"

#include "mp3tags/globals.h"
#include "mp3tags/helperfunctions.h"
#include "platform/core/inputfile.h"

namespace Tagwell {

namespace {

// Cut before the first NUL, then drop trailing blanks; leading blanks stay.
QString cleaned(const QByteArray& field, const QString& codePage)
{
    // Cut the bytes, not the text, so a multi-byte code page never sees the tail.
    const qsizetype nul = field.indexOf('\0');
    QString text = HelperFunctions::DecodeAnsi(nul < 0 ? field : field.left(nul), codePage);
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

} // namespace

QString cID3V1Tag::GenreString(qint32 GenreCode)
{
    if (GenreCode < 0 || GenreCode >= qint32(Globals::GenreNames.size()))
        return QStringLiteral("Unknown");
    return QString::fromLatin1(Globals::GenreNames[size_t(GenreCode)]);
}

bool cID3V1Tag::IsValidTag(const QByteArray& record)
{
    return record.startsWith("TAG");
}

bool cID3V1Tag::ReadTag(detail::InputFile& file, const QString& codePage)
{
    try {
        const qint64 length = file.length();
        if (length < 128)
            return false;
        const QByteArray record = file.read(length - 127, 128);
        if (!IsValidTag(record))
            return false;
        title_ = cleaned(record.mid(3, 30), codePage);
        artist_ = cleaned(record.mid(33, 30), codePage);
        album_ = cleaned(record.mid(63, 30), codePage);
        year_ = cleaned(record.mid(93, 4), codePage);
        if (record[125] == '\0') {
            comments_ = cleaned(record.mid(97, 28), codePage);
            track_ = quint8(record[126]);
        } else {
            // No track number: the two bytes belong to the comment.
            comments_ = cleaned(record.mid(97, 30), codePage);
            track_ = 0;
        }
        genre_ = quint8(record[127]);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace Tagwell
