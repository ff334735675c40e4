/*
 * Turns a value held as text into display text under a format string, and converts between
 * numbers, text and date serials. formatValue tries the text as a number, then as a date, then
 * formats it as plain text; the number path can still hand over to formatDate or formatText when
 * the chosen section calls for it. A format is split by sections, classified on its unquoted part
 * by bareSection, then walked character by character. Number output draws its digits from
 * digitsOf, so values are cut to 15 significant digits before rounding. Marks and names follow the
 * default QLocale at the time of the call.
 */
#include "app/covers/coverformat.h"

#include "app/shared/displaytext.h"
#include "platform/core/error.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace CoverFormat {

namespace {

// The day of serial 0, from which fromSerial and toSerial both count; serial 1 is 31 December
// 1899.
const QDate kDayZero(1899, 12, 30);
// Dates run from 1 January 100 to 31 December 9999, as date serials always have.
constexpr double kFirstSerial = -657434.0;
// The fraction is 86399/86400, the last whole second of the day, so rounding to seconds in
// fromSerial cannot carry past the final date.
constexpr double kLastSerial = 2958465.999988426;

tarnell::Error overflow() { return tarnell::Error(6, QStringLiteral("Overflow")); }

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
// Accepts ASCII digits only, because the number readers narrow each accepted character to a char.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The decimal digits of a finite value >= 0 with 15 significant digits:
// value = 0.D × 10^point, i.e. the first `point` digits are the whole part.
struct Digits {
    QString d; // no sign, may hold leading zeros only for 0
    int point = 1;
};

// 1234.5 prints as 1.23450000000000e+03, which gives the digits 123450000000000 and point 4. The
// caller passes the absolute value, since a minus sign would shift every position used here.
Digits digitsOf(double value)
{
    Digits r;
    if (value == 0) {
        r.d = QStringLiteral("0");
        return r;
    }
    const QString e = QString::number(value, 'e', 14); // d.dddddddddddddde±x
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    r.d = e.left(1) + e.mid(2, ePos - 2);
    // The printed exponent counts from after the first digit, while point counts from before it,
    // hence the extra 1.
    r.point = e.mid(ePos + 1).toInt() + 1;
    return r;
}

// Rounds half away from zero to `decimals` places; gives the whole digits
// (no leading zeros, "" for 0) and exactly `decimals` fraction digits.
void rounded(double value, int decimals, QString& whole, QString& fraction)
{
    Digits v = digitsOf(value);
    QString d = v.d;
    int point = v.point;
    // Number of leading digits that survive. It is negative when even the first digit lies more
    // than one place beyond the last kept one, as for 0.05 with no decimals, and then the result
    // is zero.
    const int keep = point + decimals;
    if (keep < 0) {
        d.clear();
    } else if (keep < d.size()) {
        // Works on the 15 decimal digits and not on the binary value, so 1.005 to two places sees
        // a 5 at index 3 and gives 1.01, though the stored double is slightly below 1.005.
        const bool up = d.at(keep) >= QLatin1Char('5');
        d.truncate(keep);
        if (up) {
            int i = int(d.size()) - 1;
            while (i >= 0 && d.at(i) == QLatin1Char('9')) {
                d[i] = QLatin1Char('0');
                --i;
            }
            if (i >= 0) {
                d[i] = QChar(d.at(i).unicode() + 1);
            } else {
                // Every kept digit was a 9, or none was kept, so the number gains a place. 9.96 to
                // one decimal keeps 99, turns it into 00 and then 100 with point 2: whole 10,
                // fraction 0.
                d.prepend(QLatin1Char('1'));
                ++point;
            }
        }
    }
    // Positions outside the digits read as 0. This supplies the zeros after the point in 0.05,
    // where point is negative, as well as the padding behind the last digit.
    const auto digitAt = [&](int i) { return i >= 0 && i < d.size() ? d.at(i) : QLatin1Char('0'); };
    whole.clear();
    for (int i = 0; i < point; ++i)
        whole += digitAt(i);
    // Leaves an empty string for values below 1, so that the placeholders decide whether a leading
    // 0 appears.
    while (whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    fraction.clear();
    for (int i = point; i < point + decimals; ++i)
        fraction += digitAt(i);
}

QString groupSeparator() { return QLocale().groupSeparator(); }

// The first mark of the short date that is neither a letter nor invisible
// (Arabic puts a right-to-left mark before each "/").
QString dateSeparator()
{
    const QString f = QLocale().dateFormat(QLocale::ShortFormat);
    // The apostrophe is skipped because it encloses literal text in Qt date formats. A short date
    // of dd.MM.yyyy gives a full stop.
    for (const QChar c : f)
        if (!c.isLetter() && c != QLatin1Char('\'') && c.category() != QChar::Other_Format && !c.isSpace())
            return QString(c);
    return QStringLiteral("/");
}

// --- format sections -----------------------------------------------------------

QStringList sections(const QString& format)
{
    // Quotes and backslashes stay in the pieces, because the formatting functions parse a piece
    // again and must still tell literals from placeholders. 0;"a;b" gives two sections, not three.
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype end = format.indexOf(QLatin1Char('"'), i + 1);
            // A quote that is never closed runs to the end of the format, so semicolons after it
            // do not split.
            const qsizetype stop = end < 0 ? format.size() - 1 : end;
            cur += format.mid(i, stop - i + 1);
            i = stop;
        } else if (c == QLatin1Char('\\') && i + 1 < format.size()) {
            cur += format.mid(i, 2);
            ++i;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece is added even when empty, so the list has at least one entry and formatNumber
    // can take the first without a check.
    out << cur;
    return out;
}

// The characters of a section outside quotes and escapes, for classifying it.
QString bareSection(const QString& sec)
{
    // Without this step a quoted word such as "kg each" would count as date letters and turn a
    // number format into a date format.
    QString out;
    for (qsizetype i = 0; i < sec.size(); ++i) {
        const QChar c = sec.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype end = sec.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? sec.size() : end;
        } else if (c == QLatin1Char('\\')) {
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

bool hasDigitPlaceholders(const QString& bare)
{
    return bare.contains(QLatin1Char('0')) || bare.contains(QLatin1Char('#'));
}

bool isDateSection(const QString& bare)
{
    // A digit placeholder outranks date letters: 0 d is a number section in which d is printed as
    // it stands.
    if (hasDigitPlaceholders(bare))
        return false;
    static const QRegularExpression date(QStringLiteral("[dmyhnswqc]|a/p|am/pm|ttttt"),
                                         QRegularExpression::CaseInsensitiveOption);
    return date.match(bare).hasMatch();
}

bool isTextSection(const QString& bare)
{
    if (hasDigitPlaceholders(bare))
        return false;
    for (const QChar c : bare)
        if (c == QLatin1Char('@') || c == QLatin1Char('&') || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char('!'))
            return true;
    return false;
}

// --- text ----------------------------------------------------------------------

QString formatText(const QString& value, const QString& format)
{
    const QString sec = sections(format).value(0);
    if (sec.isEmpty())
        return value;
    struct Item {
        bool placeholder;
        QChar c; // '@' or '&' for placeholders, else the literal text
        QString literal;
    };
    std::vector<Item> items;
    bool lower = false, upper = false, leftToRight = false;
    int placeholders = 0;
    // The whole section is parsed before any output, because the place of each character depends
    // on the total number of placeholders.
    for (qsizetype i = 0; i < sec.size(); ++i) {
        const QChar c = sec.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype end = sec.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype stop = end < 0 ? sec.size() : end;
            items.push_back({false, {}, sec.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < sec.size())
                items.push_back({false, {}, QString(sec.at(++i))});
        } else if (c == QLatin1Char('@') || c == QLatin1Char('&')) {
            items.push_back({true, c, {}});
            ++placeholders;
        } else if (c == QLatin1Char('<')) {
            lower = true;
        } else if (c == QLatin1Char('>')) {
            upper = true;
        } else if (c == QLatin1Char('!')) {
            leftToRight = true;
        } else {
            items.push_back({false, {}, QString(c)});
        }
    }
    QString v = value;
    // Upper case wins when a section holds both marks.
    if (upper)
        v = v.toUpper();
    else if (lower)
        v = v.toLower();
    if (placeholders == 0)
        return v;
    QString out;
    // Placeholders take the characters from the right (from the left with "!");
    // characters beyond them stay together at the open end.
    const qsizetype extra = v.size() > placeholders ? v.size() - placeholders : 0;
    qsizetype index = 0; // of the placeholder, from the left
    for (const Item& it : items) {
        if (!it.placeholder) {
            out += it.literal;
            continue;
        }
        // Right-aligned by default: abc in @@@@@ gives the first two placeholders the positions -2
        // and -1, which lie outside the value, so @ prints two spaces and then abc. An & in the
        // same place prints nothing.
        const qsizetype at = leftToRight ? index : v.size() - (placeholders - index);
        // abcdef in @@-@@ has two characters too many; they go in front of the first placeholder
        // and give abcd-ef. With ! they follow the last one instead and give ab-cdef.
        if (!leftToRight && index == 0 && extra > 0)
            out += v.left(extra);
        if (at >= 0 && at < v.size())
            out += v.at(at);
        else if (it.c == QLatin1Char('@'))
            out += QLatin1Char(' ');
        if (leftToRight && index == placeholders - 1 && extra > 0)
            out += v.mid(placeholders);
        ++index;
    }
    return out;
}

// --- dates ----------------------------------------------------------------------

QString generalDateText(const QDateTime& when) { return DisplayText::generalDate(when.date(), when.time()); }

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString namedDate(const QDateTime& when, const QString& name)
{
    const QLocale loc;
    // Names match in any case. An empty result means the format is no known name, and both
    // formatDate and formatNumber rely on that answer.
    const QString n = name.toLower();
    const QDate d = when.date();
    const QTime t = when.time();
    if (n == QLatin1String("general date"))
        return generalDateText(when);
    if (n == QLatin1String("long date"))
        return loc.toString(d, QLocale::LongFormat);
    if (n == QLatin1String("medium date"))
        return twoDigits(d.day()) + QLatin1Char('-') + loc.monthName(d.month(), QLocale::ShortFormat) + QLatin1Char('-')
            + twoDigits(d.year() % 100);
    if (n == QLatin1String("short date"))
        return DisplayText::shortDate(d);
    if (n == QLatin1String("long time"))
        return DisplayText::longTime(t);
    if (n == QLatin1String("medium time")) {
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
        return twoDigits(h) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(' ')
            + (t.hour() < 12 ? loc.amText() : loc.pmText());
    }
    if (n == QLatin1String("short time"))
        return twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute());
    return {};
}

} // namespace

QString formatDate(const QDateTime& when, const QString& format)
{
    const QDate d = when.date();
    // An invalid QDate reports year 0, so it is turned away here as well.
    if (d.year() < 100 || d.year() > 9999)
        throw overflow();
    if (format.isEmpty())
        return generalDateText(when);
    // Names are tried before the tokens, otherwise the letters of "short date" would be replaced
    // one by one.
    const QString named = namedDate(when, format);
    if (!named.isEmpty())
        return named;
    const QString sec = sections(format).value(0);
    const QLocale loc;
    const QTime t = when.time();
    static const QRegularExpression ampmToken(QStringLiteral("am/pm|a/p|ampm"), QRegularExpression::CaseInsensitiveOption);
    // Found in advance, because an hour usually stands before the AM/PM token that switches it to
    // twelve hours. The bare section is searched so that quoted text has no such effect.
    const bool twelveHours = ampmToken.match(bareSection(sec)).hasMatch();
    QString out;
    char previous = 0; // the last date token's letter, for "m" after "h"
    for (qsizetype i = 0; i < sec.size();) {
        const QChar c = sec.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype end = sec.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype stop = end < 0 ? sec.size() : end;
            out += sec.mid(i + 1, stop - i - 1);
            // For an unclosed quote this lands beyond the end, which the loop condition accepts.
            i = stop + 1;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 < sec.size())
                out += sec.at(i + 1);
            i += 2;
            continue;
        }
        // These tokens are tested before single letters; otherwise the m in am/pm would be
        // replaced by the month.
        const auto startsWithToken = [&](const char* token) {
            return sec.mid(i, qsizetype(qstrlen(token))).compare(QLatin1String(token), Qt::CaseInsensitive) == 0;
        };
        if (startsWithToken("am/pm")) {
            // The case of the first letter alone decides the case of the output.
            const bool lowerCase = c == QLatin1Char('a');
            const QString s = t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            out += lowerCase ? s.toLower() : s;
            i += 5;
            continue;
        }
        if (startsWithToken("a/p")) {
            const bool lowerCase = c == QLatin1Char('a');
            const QString s = t.hour() < 12 ? QStringLiteral("A") : QStringLiteral("P");
            out += lowerCase ? s.toLower() : s;
            i += 3;
            continue;
        }
        if (startsWithToken("ampm")) {
            out += t.hour() < 12 ? loc.amText() : loc.pmText();
            i += 4;
            continue;
        }
        const char l = c.unicode() < 128 ? char(QChar(c).toLower().unicode()) : 0;
        // Length of the run of the same letter in any case, so Mm counts as mm. The run length
        // picks the form of the output.
        qsizetype n = 1;
        while (i + n < sec.size() && sec.at(i + n).toLower() == c.toLower())
            ++n;
        switch (l) {
        case 'c':
            out += generalDateText(when);
            break;
        case 'd':
            if (n == 1)
                out += QString::number(d.day());
            else if (n == 2)
                out += twoDigits(d.day());
            else if (n == 3)
                out += loc.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else if (n == 4)
                out += loc.dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (n == 5)
                out += DisplayText::shortDate(d);
            else
                out += loc.toString(d, QLocale::LongFormat);
            break;
        case 'w':
            if (n == 1) {
                // Qt numbers Monday 1 to Sunday 7; this turns it into Sunday 1 to Saturday 7.
                out += QString::number(d.dayOfWeek() % 7 + 1);
            } else {
                // Weeks start on Sunday; the first week holds 1 January.
                const int jan1 = QDate(d.year(), 1, 1).dayOfWeek() % 7; // 0 = Sunday
                // If 1 January is a Wednesday, jan1 is 3: Saturday the 4th gives (3 + 3) / 7 + 1 =
                // 1 and Sunday the 5th gives (4 + 3) / 7 + 1 = 2.
                out += QString::number((d.dayOfYear() - 1 + jan1) / 7 + 1);
            }
            break;
        case 'm':
            // In hh:mm the second token is minutes, since the colon leaves previous at h. In hh:nn
            // mm the last token is the month, because n came between. Three or more letters name a
            // month even after an hour.
            if (n <= 2 && previous == 'h')
                out += n == 1 ? QString::number(t.minute()) : twoDigits(t.minute());
            else if (n == 1)
                out += QString::number(d.month());
            else if (n == 2)
                out += twoDigits(d.month());
            else if (n == 3)
                out += loc.monthName(d.month(), QLocale::ShortFormat);
            else
                out += loc.monthName(d.month(), QLocale::LongFormat);
            break;
        case 'q':
            // May gives (5 - 1) / 3 + 1 = 2.
            out += QString::number((d.month() - 1) / 3 + 1);
            break;
        case 'y':
            if (n == 1)
                out += QString::number(d.dayOfYear());
            else if (n == 2)
                out += twoDigits(d.year() % 100);
            else
                out += QString::number(d.year());
            break;
        case 'h': {
            const int h = twelveHours ? (t.hour() % 12 == 0 ? 12 : t.hour() % 12) : t.hour();
            out += n == 1 ? QString::number(h) : twoDigits(h);
            break;
        }
        case 'n':
            out += n == 1 ? QString::number(t.minute()) : twoDigits(t.minute());
            break;
        case 's':
            out += n == 1 ? QString::number(t.second()) : twoDigits(t.second());
            break;
        case 't':
            // Only a run of five or more is a time token; a shorter run is copied as text.
            if (n >= 5)
                out += DisplayText::longTime(t);
            else
                out += sec.mid(i, n);
            break;
        default:
            if (c == QLatin1Char('/'))
                out += dateSeparator().repeated(n);
            else
                out += sec.mid(i, n);
            // Leaves before previous is set, so separators between an hour and its minutes do not
            // break the link.
            i += n;
            continue;
        }
        previous = l;
        i += n;
    }
    return out;
}

namespace {

// --- numbers ------------------------------------------------------------------------

void fillWhole(const QString& digits, const std::vector<QChar>& placeholders, bool grouping,
               std::vector<QString>& perPlaceholder)
{
    // Placeholder j takes the digit placeholders.size() - j from the right; the
    // first also takes every digit beyond them.
    const qsizetype k = qsizetype(placeholders.size());
    // One string for each placeholder, because literals may stand between them in the section and
    // must keep their place among the digits.
    perPlaceholder.assign(size_t(k), QString());
    for (qsizetype j = 0; j < k; ++j) {
        const qsizetype fromRight = k - 1 - j;
        const qsizetype at = digits.size() - 1 - fromRight;
        QString s;
        // 1234 in ## puts 123 in the first placeholder and 4 in the second, so a number wider than
        // its format loses no digits.
        if (j == 0 && digits.size() > k)
            s = digits.left(digits.size() - k);
        if (at >= 0)
            s += digits.at(at);
        else if (placeholders[size_t(j)] == QLatin1Char('0'))
            s += QLatin1Char('0');
        perPlaceholder[size_t(j)] = s;
    }
    if (!grouping)
        return;
    // Group separators between the shown digits, every three from the right.
    qsizetype total = 0;
    // Counts the zeros forced by 0 placeholders too, so 5 in 0,000 becomes 0,005.
    for (const QString& s : perPlaceholder)
        total += s.size();
    const QString sep = groupSeparator();
    qsizetype emitted = 0;
    for (QString& s : perPlaceholder) {
        QString grouped;
        for (const QChar ch : s) {
            grouped += ch;
            ++emitted;
            // 1234567 has 6 digits left after the 1 and 3 left after the 4, giving 1,234,567. The
            // test for more than zero keeps a separator from trailing the last digit.
            const qsizetype remaining = total - emitted;
            if (remaining > 0 && remaining % 3 == 0)
                grouped += sep;
        }
        s = grouped;
    }
}

QString formatNumberSection(double value, const QString& sec)
{
    // Value must not be negative: the caller passes the absolute value and adds the sign itself.
    // Items record the order of the section, and the digits are filled in later, once the number
    // of placeholders on each side of the point is known.
    struct Item {
        enum Kind { Literal, Whole, Fraction, Point, Exponent } kind;
        QString text; // literal text; the placeholder character; "E+" etc.
    };
    std::vector<Item> items;
    std::vector<QChar> wholeMarks, fracMarks, expMarks;
    struct Comma {
        // How many whole placeholders stood before the comma; comparing it with the final count
        // tells whether more followed.
        qsizetype wholeBefore;
    };
    std::vector<Comma> commas;
    bool seenPoint = false, seenExp = false;
    int percent = 0;
    for (qsizetype i = 0; i < sec.size(); ++i) {
        const QChar c = sec.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype end = sec.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype stop = end < 0 ? sec.size() : end;
            items.push_back({Item::Literal, sec.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < sec.size())
                items.push_back({Item::Literal, QString(sec.at(++i))});
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            // Once the exponent mark has been seen, every further placeholder belongs to the
            // exponent.
            if (seenExp) {
                expMarks.push_back(c);
                items.push_back({Item::Exponent, QString(c)});
            } else if (seenPoint) {
                fracMarks.push_back(c);
                items.push_back({Item::Fraction, QString(c)});
            } else {
                wholeMarks.push_back(c);
                items.push_back({Item::Whole, QString(c)});
            }
        } else if (c == QLatin1Char('.') && !seenPoint && !seenExp) {
            seenPoint = true;
            items.push_back({Item::Point, {}});
        } else if (c == QLatin1Char(',') && !seenPoint && !seenExp) {
            commas.push_back({qsizetype(wholeMarks.size())});
        } else if (c == QLatin1Char('%')) {
            ++percent;
            items.push_back({Item::Literal, QStringLiteral("%")});
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && !seenExp && i + 2 < sec.size()
                   && (sec.at(i + 1) == QLatin1Char('+') || sec.at(i + 1) == QLatin1Char('-'))
                   && (sec.at(i + 2) == QLatin1Char('0') || sec.at(i + 2) == QLatin1Char('#'))) {
            seenExp = true;
            items.push_back({Item::Exponent, sec.mid(i, 2)});
            ++i;
        } else {
            items.push_back({Item::Literal, QString(c)});
        }
    }
    // A comma followed by a digit placeholder of the whole part groups; one
    // that ends the whole part divides by 1000.
    bool grouping = false;
    int scale = 0;
    for (const Comma& cm : commas) {
        // In #,##0, the first comma has one of four placeholders before it and groups, while the
        // last has all four and scales: 1234567 becomes 1234.567 and prints as 1,235.
        if (cm.wholeBefore < qsizetype(wholeMarks.size()))
            grouping = true;
        else
            ++scale;
    }
    // Each percent sign multiplies by 100, so 0.125 in 0.0% gives 12.5%. The product can leave the
    // range of a double even when the value did not, hence the check after it.
    double v = value * std::pow(100.0, percent) / std::pow(1000.0, scale);
    if (!std::isfinite(v))
        throw overflow();

    const int decimals = int(fracMarks.size());
    int exponent = 0;
    // Zero is left out because it has no logarithm; it keeps exponent 0.
    if (seenExp && v != 0) {
        const int wholeCount = int(wholeMarks.size());
        const int magnitude = int(std::floor(std::log10(v)));
        // The mantissa gets as many whole digits as there are whole placeholders. 12345 in 00.0E+0
        // has magnitude 4, so the exponent is 3 and the mantissa 12.345. With no whole placeholder
        // the mantissa lies below 1.
        exponent = magnitude - (wholeCount > 0 ? wholeCount - 1 : -1);
        double mantissa = v / std::pow(10.0, exponent);
        QString w, f;
        rounded(mantissa, decimals, w, f);
        // Rounding can add a digit: 9.996 in 0.00E+00 rounds to 10.00, so the exponent goes up by
        // one and the mantissa 0.9996 rounds to 1.00, giving 1.00E+01.
        if (w.size() > wholeCount) {
            ++exponent;
            mantissa = v / std::pow(10.0, exponent);
        }
        v = mantissa;
    }
    QString whole, fraction;
    rounded(v, decimals, whole, fraction);

    std::vector<QString> wholeParts;
    fillWhole(whole, wholeMarks, grouping, wholeParts);
    std::vector<QString> expParts;
    fillWhole(QString::number(std::abs(exponent)), expMarks, false, expParts);
    // Marks where # fraction placeholders stop showing digits. 1.5 in 0.0# has the fraction 50, so
    // the last 0 is dropped, while 1.05 in 0.## keeps its inner 0.
    qsizetype lastNonZero = -1;
    for (qsizetype i = 0; i < fraction.size(); ++i)
        if (fraction.at(i) != QLatin1Char('0'))
            lastNonZero = i;

    const QString mark = decimalMark();
    QString out;
    size_t wholeIndex = 0, fracIndex = 0, expIndex = 0;
    for (const Item& it : items) {
        switch (it.kind) {
        case Item::Literal:
            out += it.text;
            break;
        case Item::Whole:
            out += wholeParts[wholeIndex++];
            break;
        case Item::Point:
            // Without whole placeholders the whole digits still show, before the point.
            if (wholeMarks.empty() && !whole.isEmpty())
                out += whole;
            // The mark is written even when no fraction digit follows, so 2 in 0.## gives 2 and a
            // bare mark.
            out += mark;
            break;
        case Item::Fraction: {
            const qsizetype i = qsizetype(fracIndex++);
            if (it.text == QLatin1String("0") || i <= lastNonZero)
                out += fraction.at(i);
            break;
        }
        case Item::Exponent:
            // Two characters mean the exponent mark with its sign, one means a placeholder. A
            // minus shows for both signs, a plus only for E+.
            if (it.text.size() == 2) { // "E+", "E-", "e+", "e-"
                out += it.text.at(0);
                if (exponent < 0)
                    out += QLatin1Char('-');
                else if (it.text.at(1) == QLatin1Char('+'))
                    out += QLatin1Char('+');
            } else {
                out += expParts[expIndex++];
            }
            break;
        }
    }
    return out;
}

bool anyNonZeroDigit(const QString& s)
{
    for (const QChar c : s)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    return false;
}

QString formatNumber(double v, const QString& text, const QString& format)
{
    if (format.isEmpty())
        return numberText(v);
    const QString name = format.toLower();
    if (name == QLatin1String("general number"))
        return numberText(v);
    if (name == QLatin1String("currency"))
        return QLocale().toCurrencyString(v, QLocale().currencySymbol(), 2);
    // The names from here to scientific stand for picture formats and run through this function
    // again, so they share its rounding and sign rules.
    if (name == QLatin1String("fixed"))
        return formatNumber(v, text, QStringLiteral("0.00"));
    if (name == QLatin1String("standard"))
        return formatNumber(v, text, QStringLiteral("#,##0.00"));
    if (name == QLatin1String("percent"))
        return formatNumber(v, text, QStringLiteral("0.00%"));
    if (name == QLatin1String("scientific"))
        return formatNumber(v, text, QStringLiteral("0.00E+00"));
    if (name == QLatin1String("yes/no"))
        return v != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
    if (name == QLatin1String("true/false"))
        return v != 0 ? QStringLiteral("True") : QStringLiteral("False");
    if (name == QLatin1String("on/off"))
        return v != 0 ? QStringLiteral("On") : QStringLiteral("Off");
    // Only the name is tested here, with day zero as a stand-by date; the value itself is
    // converted once the name is known to be a date format.
    if (!namedDate(QDateTime(kDayZero, QTime(0, 0)), format).isEmpty())
        return formatDate(fromSerial(v), format);

    const QStringList secs = sections(format);
    QString sec = secs.at(0);
    bool sign = false;
    // An empty second or third section falls back to the first. A negative section states its own
    // sign, so -5 in 0;(0) gives (5), while in plain 0 it gets a minus.
    if (v < 0 && secs.size() >= 2 && !secs.at(1).isEmpty())
        sec = secs.at(1);
    else if (v == 0 && secs.size() >= 3 && !secs.at(2).isEmpty())
        sec = secs.at(2);
    else
        sign = v < 0;
    const QString bare = bareSection(sec);
    // Reached when the first section is empty, as in ;0 with a positive value.
    if (sec.isEmpty())
        return numberText(v);
    if (isDateSection(bare))
        return formatDate(fromSerial(v), sec);
    // Takes the text as it was entered, not the parsed number, so 007 in @@@@@ keeps its zeros.
    if (isTextSection(bare))
        return formatText(text, sec);
    const QString r = formatNumberSection(std::abs(v), sec);
    // No minus on a result that rounded to zero: -0.001 in 0.00 gives 0.00.
    return sign && anyNonZeroDigit(r) ? QLatin1Char('-') + r : r;
}

} // namespace

QString decimalMark()
{
    // Whole, as the locale gives it: a character of the text form of 1.5 may be
    // half of a digit outside the Basic Multilingual Plane (Chakma, Adlam).
    return QLocale().decimalPoint();
}

QString NormalizeDecimal(const QString& text)
{
    // Comma and full stop both become the mark, so text with a separator and a mark ends up with
    // two marks, which readNumber then rejects.
    const QString mark = decimalMark();
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            out += mark;
        else
            out += c;
    }
    return out;
}

QString numberWithUsersMark(const QString& value)
{
    const QString normalized = NormalizeDecimal(value);
    // Tests whether a number was read, not its value, so 0 counts as a number. Text that does not
    // parse is returned untouched.
    return readNumber(normalized) ? normalized : value;
}

std::optional<double> readNumber(const QString& text)
{
    // Strict reader: the whole text apart from outer blanks must be a number in the user's locale,
    // otherwise the result is empty. The number is rebuilt with a full stop and no separators, the
    // form std::from_chars reads.
    const QString mark = decimalMark();
    const QString group = groupSeparator();
    qsizetype i = 0;
    qsizetype end = text.size();
    while (i < end && isBlank(text.at(i)))
        ++i;
    while (end > i && isBlank(text.at(end - 1)))
        --end;
    std::string c; // the number in the C form
    if (i < end && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        c += char(text.at(i++).unicode());
    int digits = 0;
    int groupDigits = -1; // digits since the last group separator; -1 before the first
    while (i < end) {
        const QChar ch = text.at(i);
        if (isDigit(ch)) {
            c += char(ch.unicode());
            ++digits;
            if (groupDigits >= 0)
                ++groupDigits;
            ++i;
        } else if (digits > 0 && !group.isEmpty() && group != mark && text.mid(i, group.size()) == group
                   && (groupDigits < 0 || groupDigits == 3)) {
            // The first group may have any length, but later ones need exactly three digits: 1,234
            // passes, while 12,34 leaves the count at 2 and is rejected after the loop.
            groupDigits = 0;
            i += group.size();
        } else {
            break;
        }
    }
    // Group separators stand between groups of three digits.
    if (groupDigits >= 0 && groupDigits != 3)
        return std::nullopt;
    if (i < end && text.mid(i, mark.size()) == mark) {
        c += '.';
        i += mark.size();
        while (i < end && isDigit(text.at(i))) {
            c += char(text.at(i++).unicode());
            ++digits;
        }
    }
    // Counts digits on both sides of the mark, so .5 and 5. pass but a lone mark does not.
    if (digits == 0)
        return std::nullopt;
    if (i < end && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        std::string e = "e";
        if (j < end && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            e += char(text.at(j++).unicode());
        int expDigits = 0;
        while (j < end && isDigit(text.at(j))) {
            e += char(text.at(j++).unicode());
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
        c += e;
        i = j;
    }
    // Anything left over, such as a unit, means the text is not a number; formatValue then tries
    // it as a date.
    if (i != end)
        return std::nullopt;
    const char* first = c.data();
    // std::from_chars takes a leading minus but not a plus.
    if (*first == '+')
        ++first;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(first, c.data() + c.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Too large is infinite (the caller calls it an overflow); too small is 0.
        const bool negative = c.front() == '-';
        // The sign of the exponent tells the two cases apart: 1e400 is too large, 1e-400 too
        // small. An e in the string is always followed by at least one digit, so the next
        // character exists.
        const auto ePos = c.find('e');
        const bool large = ePos == std::string::npos || c[ePos + 1] != '-';
        return large ? (negative ? -HUGE_VAL : HUGE_VAL) : 0.0;
    }
    if (ec != std::errc() || ptr != c.data() + c.size())
        return std::nullopt;
    return v;
}

double leadingNumber(const QString& text)
{
    // Lenient counterpart of readNumber: it reads as far as the text makes a number and ignores
    // the rest. The point is a full stop in every locale, so 12abc gives 12 and 1,234 gives 1.
    QByteArray c;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size()
               && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t') || text.at(i) == QLatin1Char('\n')))
            ++i;
    };
    skipBlanks();
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        c += char(text.at(i++).unicode());
    bool point = false;
    int digits = 0;
    // Blanks are skipped between digits too, so 1 2 3 reads as 123.
    for (skipBlanks(); i < text.size(); skipBlanks()) {
        const QChar ch = text.at(i);
        if (isDigit(ch)) {
            c += char(ch.unicode());
            ++digits;
        } else if (ch == QLatin1Char('.') && !point) {
            c += '.';
            point = true;
        } else {
            break;
        }
        ++i;
    }
    if (digits == 0)
        return 0;
    if (i < text.size()
        && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E') || text.at(i) == QLatin1Char('d')
            || text.at(i) == QLatin1Char('D'))) {
        QByteArray e = "e";
        qsizetype j = i + 1;
        skipBlanks();
        while (j < text.size() && (text.at(j) == QLatin1Char(' ') || text.at(j) == QLatin1Char('\t')))
            ++j;
        if (j < text.size() && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            e += char(text.at(j++).unicode());
        int expDigits = 0;
        for (; j < text.size(); ++j) {
            const QChar ch = text.at(j);
            if (ch == QLatin1Char(' ') || ch == QLatin1Char('\t'))
                continue;
            // Stops after six exponent digits, which is already far beyond the range of a double.
            if (!isDigit(ch) || expDigits >= 6)
                break;
            e += char(ch.unicode());
            ++expDigits;
        }
        // An exponent mark without digits is dropped, so 5e gives 5.
        if (expDigits > 0)
            c += e;
    }
    const double v = c.toDouble();
    return std::isfinite(v) ? v : 0;
}

QString numberText(double value)
{
    // Must come before digitsOf, which takes only finite values.
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    const bool negative = value < 0;
    const Digits d = digitsOf(std::abs(value));
    QString digits = d.d;
    // Cutting to 15 digits and then dropping zeros hides binary residue: 0.1 + 0.2 shows as 0.3.
    // One digit always remains.
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    const int exp10 = d.point - 1;
    const QString mark = decimalMark();
    QString out;
    // 15 digits before the mark still print in full; 1E+15 is the first power of ten in exponent
    // form. At the small end 0.00001 prints in full and a tenth of it becomes 1E-06.
    if (exp10 >= 15 || exp10 < -5) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += mark + digits.mid(1);
        out += QLatin1Char('E') + QString(exp10 < 0 ? QLatin1Char('-') : QLatin1Char('+'))
            + QStringLiteral("%1").arg(std::abs(exp10), 2, 10, QLatin1Char('0'));
    } else if (d.point <= 0) {
        // 0.00001 has point -4, so four zeros stand between the mark and the 1.
        out = QLatin1Char('0') + mark + QString(-d.point, QLatin1Char('0')) + digits;
    } else if (d.point >= digits.size()) {
        // Puts back the zeros that were stripped: 1200 is held as 12 with point 4.
        out = digits + QString(d.point - digits.size(), QLatin1Char('0'));
    } else {
        out = digits.left(d.point) + mark + digits.mid(d.point);
    }
    return negative ? QLatin1Char('-') + out : out;
}

QDateTime fromSerial(double serial)
{
    if (!std::isfinite(serial) || serial < kFirstSerial || serial > kLastSerial)
        throw overflow();
    // The whole part picks the day and the size of the fraction picks the time, also for negative
    // serials: -1.25 is 29 December 1899 at 06:00, not 18:00 the day before.
    const double days = std::trunc(serial);
    const double fraction = std::abs(serial - days);
    qint64 seconds = qint64(std::llround(fraction * 86400.0));
    QDate d = kDayZero.addDays(qint64(days));
    // Rounding can reach a full day, as with 1.999999, whose 86399.9 seconds become 86400. QTime
    // wraps at midnight without touching the date, so the day has to be moved here: the result is
    // 1 January 1900 at 00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        d = d.addDays(serial < 0 ? -1 : 1);
    }
    return QDateTime(d, QTime(0, 0).addSecs(int(seconds)));
}

double toSerial(const QDateTime& when)
{
    const double days = double(kDayZero.daysTo(when.date()));
    const double fraction = when.time().msecsSinceStartOfDay() / 86400000.0;
    // Mirrors fromSerial: before day zero the time is subtracted, so 29 December 1899 at 06:00
    // gives -1.25 and not -0.75.
    return days < 0 ? days - fraction : days + fraction;
}

QString formatValue(const QString& value, const QString& format)
{
    // Numbers are tried first, so text that could be read both ways is a number. The original text
    // goes along for sections with text placeholders.
    if (const auto n = readNumber(value))
        return formatNumber(*n, value, format);
    if (const auto d = DisplayText::readDate(value))
        return formatDate(*d, format);
    return formatText(value, format);
}

} // namespace CoverFormat
