/*
 * Reads and writes the movie block, a list of tagged fields between two markers. Reading and
 * writing both walk kFields, so its order is the order in the block. Values pass through here
 * still escaped; callers unescape them for display and escape changed ones before writing.
 */
#include "moviedescriptor/movieblock.h"

#include "platform/core/taggedtext.h"

namespace QLXMovieDescriptor {

QString GetTagValue(const QString& text, const QString& tag, int maxLength)
{
    return tarnell::text::GetTagValue(text, tag, maxLength);
}

// Keeps angle brackets in a value from looking like tags; the length does not change.
QString Escape(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('<'), QChar(0x0001));
    out.replace(QLatin1Char('>'), QChar(0x0002));
    return out;
}

QString UnEscape(const QString& text)
{
    QString out = text;
    out.replace(QChar(0x0001), QLatin1Char('<'));
    out.replace(QChar(0x0002), QLatin1Char('>'));
    return out;
}

bool HasBlock(const QString& description)
{
    return description.contains(QLatin1String(kOpeningMarker), Qt::CaseInsensitive);
}

StoredFields ReadStoredFields(const QString& description)
{
    StoredFields stored;
    for (int i = 0; i < kFieldCount; ++i)
        stored[i] = GetTagValue(description, QLatin1String(kFields[i].tag));
    return stored;
}

QString WriteBlock(const StoredFields& stored)
{
    const QLatin1String crlf("\r\n");
    QString block = QLatin1String(kOpeningMarker) + crlf;
    for (int i = 0; i < kFieldCount; ++i) {
        // An empty field gets no line, so a block without values is just the two markers with CR
        // LF between them.
        if (stored[i].isEmpty())
            continue;
        const QLatin1String tag(kFields[i].tag);
        block += QLatin1Char('<') + tag + QLatin1Char('>') + stored[i] + QStringLiteral("</") + tag + QLatin1Char('>')
                 + crlf;
    }
    return block + QLatin1String(kClosingMarker);
}

} // namespace QLXMovieDescriptor
