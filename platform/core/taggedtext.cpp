/*
 * Cuts one tagged value out of a text with two case-blind searches, the second starting where the
 * value begins.
 */
#include "platform/core/taggedtext.h"

namespace tarnell::text {

QString GetTagValue(const QString& text, const QString& tag, qint32 maxLength)
{
    const qsizetype open = text.indexOf(QLatin1Char('<') + tag, 0, Qt::CaseInsensitive);
    if (open < 0)
        return {};
    // In "<TITLE>Brazil</TITLE>" open is 0 and the name has 5 characters, so begin is 7.
    const qsizetype begin = open + tag.size() + 2; // past "<", the name and the character after it
    if (begin > text.size())
        return {};
    const qsizetype close = text.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), begin, Qt::CaseInsensitive);
    if (close < 0)
        return {};
    QString value = text.mid(begin, close - begin);
    if (maxLength > 0 && value.size() > maxLength)
        value.truncate(maxLength);
    return value;
}

} // namespace tarnell::text
