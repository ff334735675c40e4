#include "app/shared/displaytext.h"

#include "platform/db/database.h"

#include <QLocale>

#include <algorithm>
#include <vector>

namespace DisplayText {

namespace {

// A date and time of day read from a text: no zone applies, so it is kept as
// UTC, where every time of day exists (in local time the hour summer time
// skips would make it invalid).
QDateTime wallClock(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

// --- reading ----------------------------------------------------------------------------

// A text as the reader compares it: every decimal digit as 0-9, direction and
// other invisible marks dropped, every blank a space, case folded.
QString plain(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Format) {
        } else if (category == QChar::Number_DecimalDigit && QChar::digitValue(c) >= 0) {
            out += QChar(u'0' + QChar::digitValue(c));
        } else if (QChar::isSpace(c)) {
            out += QLatin1Char(' ');
        } else if (pair) {
            out += text.mid(i, 2);
        } else {
            out += QChar(char16_t(c));
        }
        if (pair)
            ++i;
    }
    return out.toCaseFolded();
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// What one part of a date or time format expects.
struct Expect {
    enum Kind { Literal, Day, Month, MonthName, DayName, Year, Hour, Hour12, Minute, Second, AmPm, Zone } kind;
    QString text; // a literal, plain and without blanks
};
using Expected = std::vector<Expect>;

// The parts of a format as the reader takes them; nothing for a format with
// parts it does not know.
std::optional<Expected> expected(const QString& format)
{
    Expected out;
    const auto literal = [&](const QString& text) {
        QString t = plain(text);
        t.remove(QLatin1Char(' '));
        if (!t.isEmpty())
            out.push_back({Expect::Literal, t});
    };
    const tarnell::text::FormatTokens parts = tarnell::text::formatTokens(format);
    for (const tarnell::text::FormatToken& t : parts.list) {
        switch (t.letter) {
        case 0: literal(t.literal); break;
        case 'd': out.push_back({t.count <= 2 ? Expect::Day : Expect::DayName, {}}); break;
        case 'M': out.push_back({t.count <= 2 ? Expect::Month : Expect::MonthName, {}}); break;
        case 'y': out.push_back({Expect::Year, {}}); break;
        case 'h': out.push_back({parts.amPm ? Expect::Hour12 : Expect::Hour, {}}); break;
        case 'H': out.push_back({Expect::Hour, {}}); break;
        case 'm': out.push_back({Expect::Minute, {}}); break;
        case 's': out.push_back({Expect::Second, {}}); break;
        case 't': out.push_back({Expect::Zone, {}}); break;
        case 'a': out.push_back({Expect::AmPm, {}}); break;
        default: return std::nullopt;
        }
    }
    return out;
}

// A word the reader knows and what it stands for.
struct Word {
    QString text; // plain
    int value;
};

// Day, month and year as the short date orders them, and whether the month
// may be a name.
struct DateOrder {
    int day = 0, month = 1, year = 2; // positions 0..2
    bool monthNames = false;
    bool known = false;
};

// Everything of one locale that the texts are read with.
struct Forms {
    explicit Forms(const QLocale& l)
        : locale(l), shortDatePattern(tarnell::text::shortDateFormat(l)), longTimePattern(tarnell::text::longTimeFormat(l))
    {
        const auto add = [](std::vector<Expected>& to, const QString& format) {
            if (const std::optional<Expected> e = expected(format))
                to.push_back(*e);
        };
        add(dates, shortDatePattern);
        add(dates, l.dateFormat(QLocale::LongFormat));
        for (const QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat}) {
            add(times, tarnell::text::timeFormatWithoutZone(l.timeFormat(f)));
            if (l.timeFormat(f) != tarnell::text::timeFormatWithoutZone(l.timeFormat(f)))
                add(times, l.timeFormat(f));
        }
        const auto word = [](std::vector<Word>& to, const QString& text, int value) {
            QString t = plain(text).trimmed();
            if (t.isEmpty())
                return;
            to.push_back({t, value});
            if (t.endsWith(QLatin1Char('.')) && t.size() > 1)
                to.push_back({t.chopped(1), value});
        };
        for (int m = 1; m <= 12; ++m) {
            for (const QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat}) {
                word(months, l.monthName(m, f), m);
                word(months, l.standaloneMonthName(m, f), m);
            }
        }
        for (int d = 1; d <= 7; ++d) {
            for (const QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat}) {
                word(days, l.dayName(d, f), d);
                word(days, l.standaloneDayName(d, f), d);
            }
        }
        word(markers, l.amText(), 0);
        word(markers, l.pmText(), 1);
        word(markers, QStringLiteral("AM"), 0);
        word(markers, QStringLiteral("PM"), 1);
        // The zone words a time may carry: this system's, in winter and in
        // summer, and the universal ones.
        const int year = QDate::currentDate().year();
        word(zones, l.toString(QTime(12, 0), QStringLiteral("t")), 0);
        for (const int month : {1, 7})
            word(zones, QDateTime(QDate(year, month, 1), QTime(12, 0)).timeZoneAbbreviation(), 0);
        word(zones, QStringLiteral("UTC"), 0);
        word(zones, QStringLiteral("GMT"), 0);
        for (std::vector<Word>* list : {&months, &days, &markers, &zones})
            std::stable_sort(list->begin(), list->end(), [](const Word& a, const Word& b) { return a.text.size() > b.text.size(); });

        const QString& p = shortDatePattern;
        const qsizetype d = p.indexOf(QLatin1Char('d'));
        const qsizetype m = p.indexOf(QLatin1Char('M'));
        const qsizetype y = p.indexOf(QLatin1Char('y'));
        if (d >= 0 && m >= 0 && y >= 0) {
            const auto rank = [&](qsizetype at) { return int(at > d) + int(at > m) + int(at > y); };
            order = {rank(d), rank(m), rank(y), p.contains(QStringLiteral("MMM")), true};
        }
        for (qsizetype i = 0; i + 1 < longTimePattern.size(); ++i) {
            const QChar c = longTimePattern[i];
            if ((c == QLatin1Char('h') || c == QLatin1Char('H')) && !longTimePattern[i + 1].isLetter()) {
                const QString separator = plain(QString(longTimePattern[i + 1]));
                if (!separator.isEmpty())
                    timeSeparator = separator.at(0);
                break;
            }
        }
    }

    QLocale locale;
    QString shortDatePattern;
    QString longTimePattern; // with seconds
    // The forms the program writes (platform/core/datetext.h): the short and
    // the long date; the long and the short time, without and with the zone.
    std::vector<Expected> dates, times;
    std::vector<Word> months, days, markers, zones; // markers: 0 AM, 1 PM
    DateOrder order;
    QChar timeSeparator = QLatin1Char(':');
};

// The forms of the default locale, made again when it changes.
const Forms& forms()
{
    thread_local std::optional<Forms> cached;
    const QLocale locale;
    if (!cached || cached->locale != locale)
        cached.emplace(locale);
    return *cached;
}

} // namespace

DateValue dateFromStored(const QString& stored)
{
    DateValue v;
    if (!stored.isEmpty() && !tarnell::db::parseDateParts(stored, v.date, v.time))
        v = {};
    return v;
}

QString fourDigits(qint64 number)
{
    const QString digits = QStringLiteral("%1").arg(number < 0 ? -number : number, 4, 10, QLatin1Char('0'));
    return number < 0 ? QLatin1Char('-') + digits : digits;
}

namespace {

// --- the forms the program writes -------------------------------------------------------

// What a text gave for the parts of a date and a time.
struct Read {
    int day = -1, month = -1, year = -1, yearDigits = 0;
    int hour = -1, minute = -1, second = 0;
    bool twelveHours = false;
    std::optional<bool> pm;
};

void skipBlanks(const QString& s, qsizetype& at)
{
    while (at < s.size() && s[at] == QLatin1Char(' '))
        ++at;
}

// The longest word of the list at the position.
const Word* wordAt(const std::vector<Word>& words, const QString& s, qsizetype at)
{
    for (const Word& w : words) {
        if (QStringView(s).mid(at).startsWith(w.text))
            return &w;
    }
    return nullptr;
}

// A zone as times show it: a zone word, an offset ("+03:00") or both ("gmt+3").
qsizetype zoneLength(const Forms& f, const QString& s, qsizetype at)
{
    qsizetype i = at;
    if (const Word* w = wordAt(f.zones, s, at))
        i += w->text.size();
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        qsizetype j = i + 1;
        while (j < s.size() && j - i <= 5 && (isDigit(s[j]) || (s[j] == QLatin1Char(':') && j > i + 1)))
            ++j;
        if (j > i + 1)
            i = j;
    }
    return i - at;
}

// Matches the parts from the position on; the position after them. With
// fourDigitYears a year is taken only as the windows write it.
bool match(const Expected& parts, const Forms& f, const QString& s, qsizetype& at, Read& r, bool fourDigitYears = false)
{
    for (const Expect& e : parts) {
        skipBlanks(s, at);
        switch (e.kind) {
        case Expect::Literal:
            for (const QChar c : e.text) {
                skipBlanks(s, at);
                if (at >= s.size() || s[at] != c)
                    return false;
                ++at;
            }
            break;
        case Expect::MonthName:
        case Expect::DayName:
        case Expect::AmPm: {
            const Word* w = wordAt(e.kind == Expect::MonthName ? f.months : e.kind == Expect::DayName ? f.days : f.markers, s, at);
            if (!w)
                return false;
            if (e.kind == Expect::MonthName)
                r.month = w->value;
            else if (e.kind == Expect::AmPm)
                r.pm = w->value == 1;
            at += w->text.size();
            break;
        }
        case Expect::Zone: {
            const qsizetype n = zoneLength(f, s, at);
            if (n == 0)
                return false;
            at += n;
            break;
        }
        default: {
            qsizetype end = at;
            while (end < s.size() && isDigit(s[end]))
                ++end;
            const qsizetype n = end - at;
            if (n == 0 || n > (e.kind == Expect::Year ? 4 : 2) || (e.kind == Expect::Year && fourDigitYears && n != 4))
                return false;
            const int v = QStringView(s).mid(at, n).toInt();
            switch (e.kind) {
            case Expect::Day: r.day = v; break;
            case Expect::Month: r.month = v; break;
            case Expect::Year:
                r.year = v;
                r.yearDigits = int(n);
                break;
            case Expect::Hour12: r.twelveHours = true; [[fallthrough]];
            case Expect::Hour: r.hour = v; break;
            case Expect::Minute: r.minute = v; break;
            default: r.second = v; break;
            }
            at = end;
        }
        }
    }
    return true;
}

// A year of one or two digits counts from 1930 to 2029; one of three or four
// digits below 100 is none.
std::optional<int> fullYear(int year, int digits)
{
    if (digits <= 2)
        return year + (year < 30 ? 2000 : 1900);
    if (year < 100)
        return std::nullopt;
    return year;
}

std::optional<QDate> dateOf(const Read& r)
{
    if (r.day < 0 || r.month < 0 || r.year < 0)
        return std::nullopt;
    const std::optional<int> year = fullYear(r.year, r.yearDigits);
    const QDate date = year ? QDate(*year, r.month, r.day) : QDate();
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// A time of day; hours 1 to 12 where an AM/PM marker was read (true: PM).
std::optional<QTime> clockTime(int hour, int minute, int second, std::optional<bool> pm)
{
    if (hour < 0 || minute < 0 || minute > 59 || second > 59)
        return std::nullopt;
    if (pm) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (*pm ? 12 : 0);
    } else if (hour > 23) {
        return std::nullopt;
    }
    return QTime(hour, minute, second);
}

std::optional<QTime> timeOf(const Read& r)
{
    return clockTime(r.hour, r.minute, r.second, r.twelveHours ? r.pm : std::nullopt);
}

// A date the program writes, alone or followed by a time. The windows write
// four-digit years; fourDigitYears takes only those.
std::optional<QDateTime> readWrittenDate(const Forms& f, const QString& s, bool fourDigitYears)
{
    const auto end = [&](qsizetype at) {
        skipBlanks(s, at);
        return at == s.size();
    };
    for (const Expected& date : f.dates) {
        qsizetype at = 0;
        Read r;
        if (!match(date, f, s, at, r, fourDigitYears))
            continue;
        const std::optional<QDate> day = dateOf(r);
        if (!day)
            continue;
        if (end(at))
            return wallClock(*day, QTime(0, 0));
        for (const Expected& time : f.times) {
            qsizetype timeAt = at;
            Read t;
            if (match(time, f, s, timeAt, t) && end(timeAt)) {
                if (const std::optional<QTime> clock = timeOf(t))
                    return wallClock(*day, *clock);
            }
        }
    }
    return std::nullopt;
}

// A time alone as the program writes it, on day zero.
std::optional<QDateTime> readWrittenTime(const Forms& f, const QString& s)
{
    for (const Expected& time : f.times) {
        qsizetype at = 0;
        Read t;
        if (!match(time, f, s, at, t))
            continue;
        skipBlanks(s, at);
        if (at != s.size())
            continue;
        if (const std::optional<QTime> clock = timeOf(t))
            return wallClock(QDate(1899, 12, 30), *clock);
    }
    return std::nullopt;
}

// --- what users type ---------------------------------------------------------------------

// The runs of digits and of letters of a text; false when anything but
// blanks, "/", "-", "." and the time separator stands between them.
bool tokens(const QString& text, QStringList& out, QChar extraSeparator)
{
    out.clear();
    QString current;
    bool digits = false;
    for (const QChar c : text) {
        const bool isDigit = c.isDigit() && c.unicode() < 128;
        if (isDigit || c.isLetter()) {
            if (!current.isEmpty() && digits != isDigit) {
                out << current;
                current.clear();
            }
            digits = isDigit;
            current += c;
            continue;
        }
        if (!c.isSpace() && c != QLatin1Char('/') && c != QLatin1Char('-') && c != QLatin1Char('.')
            && c != extraSeparator)
            return false;
        if (!current.isEmpty())
            out << current;
        current.clear();
    }
    if (!current.isEmpty())
        out << current;
    return true;
}

std::optional<int> number(const QString& digits, int maxDigits)
{
    if (digits.isEmpty() || digits.size() > maxDigits)
        return std::nullopt;
    for (const QChar c : digits) {
        if (!c.isDigit() || c.unicode() >= 128)
            return std::nullopt;
    }
    return digits.toInt();
}

std::optional<QDate> readDay(const Forms& f, const QString& text)
{
    const DateOrder& order = f.order;
    if (!order.known) {
        const QDate d = f.locale.toDate(text.trimmed(), f.shortDatePattern);
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    QStringList parts;
    if (!tokens(text, parts, QChar()) || parts.size() != 3)
        return std::nullopt;
    const QString& monthText = parts[order.month];
    std::optional<int> month = number(monthText, 2);
    if (!month && order.monthNames) {
        for (const Word& w : f.months) {
            if (w.text == monthText) {
                month = w.value;
                break;
            }
        }
    }
    const std::optional<int> day = number(parts[order.day], 2);
    const QString& yearText = parts[order.year];
    const std::optional<int> year = number(yearText, 4);
    if (!day || !month || !year)
        return std::nullopt;
    const std::optional<int> full = fullYear(*year, int(yearText.size()));
    const QDate date = full ? QDate(*full, *month, *day) : QDate();
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QTime> readTime(const Forms& f, const QString& text, std::optional<bool> pm)
{
    QStringList parts;
    const QChar separator = f.timeSeparator;
    // Only the separators of a time: ":" and the locale's own.
    for (const QChar c : text) {
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char(':') && c != separator)
            return std::nullopt;
    }
    if (!tokens(text, parts, separator) || parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    const std::optional<int> h = number(parts[0], 2);
    const std::optional<int> m = number(parts[1], 2);
    const std::optional<int> s = parts.size() == 3 ? number(parts[2], 2) : std::optional<int>(0);
    if (!h || !m || !s)
        return std::nullopt;
    return clockTime(*h, *m, *s, pm);
}

// Takes an AM/PM marker off either end of the text: true for PM.
std::optional<bool> takeMarker(const Forms& f, QString& text)
{
    for (const Word& marker : f.markers) {
        if (text.endsWith(marker.text)) {
            text.chop(marker.text.size());
            text = text.trimmed();
            return marker.value == 1;
        }
        if (text.startsWith(marker.text)) {
            text.remove(0, marker.text.size());
            text = text.trimmed();
            return marker.value == 1;
        }
    }
    return std::nullopt;
}

// The day, month and year in the locale's order with any of "/", "-", "." or
// a blank between them, a time of hours and minutes with ":", AM/PM at
// either end.
std::optional<QDateTime> readTyped(const Forms& f, QString t)
{
    const std::optional<bool> pm = takeMarker(f, t);
    const QDate dayZero(1899, 12, 30);
    if (!pm) {
        if (const std::optional<QDate> day = readDay(f, t))
            return wallClock(*day, QTime(0, 0));
    }
    if (const std::optional<QTime> time = readTime(f, t, pm))
        return wallClock(dayZero, *time);
    // A date, blanks, and a time.
    qsizetype split = t.size();
    while (split > 0 && !t[split - 1].isSpace())
        --split;
    if (split == 0)
        return std::nullopt;
    const std::optional<QDate> day = readDay(f, t.left(split).trimmed());
    const std::optional<QTime> time = readTime(f, t.mid(split), pm);
    if (!day || !time)
        return std::nullopt;
    return wallClock(*day, *time);
}

} // namespace

std::optional<QDateTime> readDate(const QString& text, Prefer prefer)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The stored form ("2003-07-14", with " 18:30" or " 18:30:05") only with
    // nothing after it: "2026-03-14 10:05:00 p.m." is what a year-first locale
    // with a 12-hour clock shows, and is read as such.
    QDate storedDay;
    QTime storedTime;
    if ((t.size() == 10 || t.size() == 16 || t.size() == 19) && tarnell::db::parseDateParts(t, storedDay, storedTime))
        return wallClock(storedDay, storedTime.isValid() ? storedTime : QTime(0, 0));
    const Forms& f = forms();
    const QString s = plain(t).trimmed();
    // Dates with four-digit years first: only then can a time alone read as a
    // date, where both use the same separator (Danish and Finnish show 22:05
    // as "22.05.00", and "14.03.26" is typed for a day).
    if (std::optional<QDateTime> written = readWrittenDate(f, s, true))
        return written;
    const auto shortYears = [&] { return readWrittenDate(f, s, false); };
    if (prefer == Prefer::Day) {
        if (std::optional<QDateTime> written = shortYears())
            return written;
    }
    if (std::optional<QDateTime> written = readWrittenTime(f, s))
        return written;
    if (prefer == Prefer::Shown) {
        if (std::optional<QDateTime> written = shortYears())
            return written;
    }
    return readTyped(f, s);
}

} // namespace DisplayText
