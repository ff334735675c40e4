/*
 * Copies a time format character by character, leaving out each run of t outside quotes together
 * with the blanks before it.
 */
#include "platform/core/timeformat.h"

namespace tarnell::text {

QString timeFormatWithoutZone(const QString& format)
{
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted text is copied whole, so a t inside it stays; an unclosed quote runs to the
            // end.
            const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? format.size() - 1 : end;
            out += format.mid(i, stop - i + 1);
            i = stop;
            continue;
        }
        if (c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
            ++i;
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        qsizetype next = i + 1;
        while (next < format.size() && format.at(next).isSpace())
            ++next;
        // A zone in brackets goes with them.
        if (!out.isEmpty() && next < format.size()
            && ((out.back() == QLatin1Char('(') && format.at(next) == QLatin1Char(')'))
                || (out.back() == QLatin1Char('[') && format.at(next) == QLatin1Char(']')))) {
            // In "H:mm:ss (t)" the "(" and the blank before it go, and i moves onto the ")", which
            // is skipped.
            out.chop(1);
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
            i = next;
        } else if (out.isEmpty()) {
            // A leading zone takes its following blanks along.
            i = next - 1;
        }
    }
    return out.trimmed();
}

} // namespace tarnell::text
