/*
 * Turns scroller text into the lines that get drawn, with no drawing of its own. Text measuring
 * comes in as a callback, so the wrapping rule depends on no font or widget. The functions share
 * no state, and each returns a new value.
 */
#include "app/about/scrollertext.h"

namespace ScrollerText {

QStringList lineList(const QString& text, qint32 scrollDirection)
{
    if (text.isEmpty())
        return {QString()};
    if (scrollDirection == 0 || scrollDirection == 1)
        return text.split(QLatin1Char('|'));
    if (scrollDirection == 2)
        return {QString(text).replace(QLatin1Char('|'), QStringLiteral("    "))};
    return {QString()};
}

QStringList wordWrap(const QStringList& lines, int limit, int shadowSize,
                     const std::function<int(const QString&)>& width, bool* overflowed)
{
    constexpr qsizetype kMaxPosition = 32767;
    QStringList result;
    for (const QString& line : lines) {
        if (width(line) + 2 * shadowSize <= limit) {
            result << line;
            continue;
        }
        // 1-based positions, as the rule is written.
        qsizetype start = 1;
        qsizetype lastSpace = 0;
        const qsizetype end = qMin(line.size(), kMaxPosition);
        for (qsizetype pos = 1; pos <= end; ++pos) {
            const QString piece = line.mid(start - 1, pos - start + 1);
            if (width(piece) + 2 * shadowSize > limit) {
                // After a break lastSpace equals start, so the space that opens a piece can't be
                // chosen again; it would yield an empty piece and no progress. With one unit per
                // character, no shadow and limit 4, "ab cd" overflows at pos 5 and gives "ab" and
                // " cd".
                if (lastSpace > start) {
                    result << line.mid(start - 1, lastSpace - start);
                    start = lastSpace;
                } else {
                    result << line.mid(start - 1, pos - start);
                    start = pos;
                }
            }
            if (line.at(pos - 1) == QLatin1Char(' '))
                lastSpace = pos;
        }
        if (line.size() > kMaxPosition && overflowed)
            *overflowed = true;
        const QString rest = line.mid(start - 1);
        if (!rest.isEmpty())
            result << rest;
    }
    return result;
}

QString joinFileLines(const QString& text)
{
    // CR LF must go first; otherwise the LF pass would leave a stray CR before each bar.
    return QString(text).replace(QLatin1String("\r\n"), QLatin1String("|")).replace(QLatin1Char('\n'), QLatin1Char('|'));
}

} // namespace ScrollerText
