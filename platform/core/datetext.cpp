/*
 * Writes dates and times as text in the default locale. The locale's own formats are first
 * adjusted (time zone dropped, two-digit years widened), then split by formatTokens and turned by
 * CompiledFormat into a list of parts, with month and day names, am/pm texts and the zero digit
 * fetched beforehand. Each thread keeps its own set of these writers and replaces it when the
 * default locale has changed. shortDate, longTime and shortTime each use one writer; generalDate
 * and printedDate combine them and differ only in the time format.
 */
#include "platform/core/datetext.h"

#include <array>
#include <cstdio>
#include <optional>

namespace tarnell::text {

// Copies the format to out but leaves out each run of t outside quotes, with the spaces before it:
// "HH:mm:ss (t)" becomes "HH:mm:ss", and "t HH:mm" becomes "HH:mm". CompiledFormat does not know
// t, so a zone left in would send every value through QLocale.
QString timeFormatWithoutZone(const QString& format)
{
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            // Quoted text keeps its quotes, so a t inside it stays and formatTokens still sees a
            // literal. Without a closing quote, the rest of the format counts as quoted.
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
        // Only looks past the spaces after the zone. They are dropped when a closing bracket
        // follows or the zone came first; in "HH:mm t 'x'" the space before the quote stays as
        // separator.
        qsizetype next = i + 1;
        while (next < format.size() && format.at(next).isSpace())
            ++next;
        // A zone in brackets goes with them.
        if (!out.isEmpty() && next < format.size()
            && ((out.back() == QLatin1Char('(') && format.at(next) == QLatin1Char(')'))
                || (out.back() == QLatin1Char('[') && format.at(next) == QLatin1Char(']')))) {
            out.chop(1);
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
            // The loop's ++i then steps over the closing bracket. The branch below stops one short
            // instead, so the character at next is still read.
            i = next;
        } else if (out.isEmpty()) {
            i = next - 1;
        }
    }
    return out.trimmed();
}

QString shortDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Tested first because replace would also match both halves of an existing yyyy and make eight
    // letters of it. "dd/MM/yy" becomes "dd/MM/yyyy".
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QString longTimeFormat(const QLocale& locale) { return timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)); }

QString shortTimeFormat(const QLocale& locale) { return timeFormatWithoutZone(locale.timeFormat(QLocale::ShortFormat)); }

// Splits a format into runs of one letter with their count, and literals, which carry letter 0.
// "d. MMMM" gives d×1, the literal ". " and M×4.
FormatTokens formatTokens(const QString& format)
{
    FormatTokens out;
    const auto literal = [&](const QString& text) {
        // Neighbouring literals are joined, so quoted text and the punctuation beside it become
        // one token.
        if (!out.list.empty() && out.list.back().letter == 0)
            out.list.back().literal += text;
        else
            out.list.push_back({0, 0, text});
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            // An empty pair of quotes stands for one quote character. An unclosed quote takes
            // everything up to the end.
            literal(end == i + 1 ? QStringLiteral("'") : format.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        qsizetype n = 1;
        while (i + n < format.size() && format.at(i + n) == c)
            ++n;
        // Only ASCII letters can be format letters, so toLatin1 below loses nothing.
        if (c.unicode() >= 128 || !c.isLetter()) {
            literal(format.mid(i, n));
        } else if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
            // Here n is no longer the run length but what the marker takes up: 2 for "ap" or "AP",
            // 1 for a lone a. The step at the end of the loop relies on it.
            n = (i + 1 < format.size() && (format.at(i + 1) == QLatin1Char('p') || format.at(i + 1) == QLatin1Char('P'))) ? 2 : 1;
            out.list.push_back({'a', n, {}});
            out.amPm = true;
        } else if (c == QLatin1Char('B')) {
            // The whole run of B becomes a single am/pm marker, since n still holds the run's
            // length.
            out.list.push_back({'a', 2, {}});
            out.amPm = true;
        } else {
            out.list.push_back({c.toLatin1(), n, {}});
        }
        i += n;
    }
    return out;
}

namespace {

// A date or time format of the locale read once, so that a list of many rows
// does not parse it again for every value (nor goes through time zones).
// Numbers are written in the locale's digits. Formats with parts not known
// here are left to QLocale.
class CompiledFormat {
public:
    enum class Of { Date, Time };

    // Fetches all names once, then maps each token to a part. The format is tokenised completely
    // before the mapping, because a marker at the end ("h:mm ap") already decides how the h at its
    // start is written.
    CompiledFormat(const QString& format, Of of, const QLocale& locale) : format_(format), of_(of), locale_(locale)
    {
        const QString zero = locale.zeroDigit();
        // The zero digit may lie outside the 16-bit range and then arrives as a surrogate pair.
        zero_ = zero.size() == 2 ? QChar::surrogateToUcs4(zero.at(0), zero.at(1)) : zero.isEmpty() ? U'0' : zero.at(0).unicode();
        am_ = locale.amText();
        pm_ = locale.pmText();
        for (int m = 1; m <= 12; ++m) {
            monthShort_[size_t(m - 1)] = locale.monthName(m, QLocale::ShortFormat);
            monthLong_[size_t(m - 1)] = locale.monthName(m, QLocale::LongFormat);
        }
        for (int d = 1; d <= 7; ++d) {
            dayShort_[size_t(d - 1)] = locale.dayName(d, QLocale::ShortFormat);
            dayLong_[size_t(d - 1)] = locale.dayName(d, QLocale::LongFormat);
        }
        const FormatTokens parts = formatTokens(format);
        for (const FormatToken& t : parts.list) {
            const char l = t.letter;
            const qsizetype n = t.count;
            Part::Kind k = Part::Literal;
            if (l == 0) {
                literal(t.literal);
                continue;
            }
            if (l == 'a') {
                k = Part::AmPm;
            } else if (l == 'd' && n <= 4) {
                k = n == 1 ? Part::Day : n == 2 ? Part::Day2 : n == 3 ? Part::DayShort : Part::DayLong;
            } else if (l == 'M' && n <= 4) {
                k = n == 1 ? Part::Month : n == 2 ? Part::Month2 : n == 3 ? Part::MonthShort : Part::MonthLong;
            } else if (l == 'y' && (n == 2 || n == 4)) {
                k = n == 2 ? Part::Year2 : Part::Year4;
            } else if ((l == 'h' || l == 'H') && n <= 2) {
                // A small h means the 12-hour clock only when the format has an am/pm marker; H
                // stays on 24 hours.
                k = (l == 'h' && parts.amPm) ? (n == 1 ? Part::Hour12 : Part::Hour12_2) : (n == 1 ? Part::Hour : Part::Hour2);
            } else if (l == 'm' && n <= 2) {
                k = n == 1 ? Part::Minute : Part::Minute2;
            } else if (l == 's' && n <= 2) {
                k = n == 1 ? Part::Second : Part::Second2;
            } else {
                // One unknown letter or count, such as "yyy", gives up the whole format: text()
                // then ignores the parts and asks QLocale.
                valid_ = false;
            }
            parts_.push_back({k, {}});
        }
    }

    QString text(const QDate& date, const QTime& time) const
    {
        if (!valid_)
            return of_ == Of::Date ? locale_.toString(date, format_) : locale_.toString(time, format_);
        QString out;
        out.reserve(24);
        const auto digits = [&](int v, int width) {
            // Room for the longest int: ten digits, a sign and the closing zero.
            char buffer[12];
            const int n = std::snprintf(buffer, sizeof buffer, "%0*d", width, v);
            for (int i = 0; i < n; ++i) {
                // Relies on a script's ten digits following each other in Unicode: with zero at
                // U+0660, a 7 becomes U+0667.
                const char32_t d = zero_ + char32_t(buffer[i] - '0');
                if (QChar::requiresSurrogates(d)) {
                    out += QChar(QChar::highSurrogate(d));
                    out += QChar(QChar::lowSurrogate(d));
                } else {
                    out += QChar(char16_t(d));
                }
            }
        };
        for (const Part& p : parts_) {
            switch (p.kind) {
            case Part::Literal: out += p.text; break;
            case Part::Day: digits(date.day(), 1); break;
            case Part::Day2: digits(date.day(), 2); break;
            case Part::DayShort: out += dayShort_[size_t(date.dayOfWeek() - 1)]; break;
            case Part::DayLong: out += dayLong_[size_t(date.dayOfWeek() - 1)]; break;
            case Part::Month: digits(date.month(), 1); break;
            case Part::Month2: digits(date.month(), 2); break;
            case Part::MonthShort: out += monthShort_[size_t(date.month() - 1)]; break;
            case Part::MonthLong: out += monthLong_[size_t(date.month() - 1)]; break;
            case Part::Year2: digits(date.year() % 100, 2); break;
            case Part::Year4: digits(date.year(), 4); break;
            case Part::Hour: digits(time.hour(), 1); break;
            case Part::Hour2: digits(time.hour(), 2); break;
            // Hours 0 and 12 are both written as 12, and 13 as 1.
            case Part::Hour12: digits(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 1); break;
            case Part::Hour12_2: digits(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2); break;
            case Part::Minute: digits(time.minute(), 1); break;
            case Part::Minute2: digits(time.minute(), 2); break;
            case Part::Second: digits(time.second(), 1); break;
            case Part::Second2: digits(time.second(), 2); break;
            case Part::AmPm: out += time.hour() < 12 ? am_ : pm_; break;
            }
        }
        return out;
    }

private:
    struct Part {
        enum Kind {
            Literal, Day, Day2, DayShort, DayLong, Month, Month2, MonthShort, MonthLong, Year2, Year4, Hour, Hour2,
            Hour12, Hour12_2, Minute, Minute2, Second, Second2, AmPm
        } kind;
        QString text;
    };
    void literal(const QString& t) { parts_.push_back({Part::Literal, t}); }

    std::vector<Part> parts_;
    // The format, its kind and the locale are kept for the QLocale fallback in text().
    QString format_;
    Of of_;
    QLocale locale_;
    char32_t zero_ = U'0';
    QString am_, pm_;
    std::array<QString, 12> monthShort_, monthLong_;
    std::array<QString, 7> dayShort_, dayLong_;
    bool valid_ = true;
};

// The writers of the default locale, made again when it changes.
struct Writers {
    explicit Writers(const QLocale& l)
        : locale(l),
          shortDate(shortDateFormat(l), CompiledFormat::Of::Date, l),
          longTime(longTimeFormat(l), CompiledFormat::Of::Time, l),
          shortTime(shortTimeFormat(l), CompiledFormat::Of::Time, l)
    {
    }
    QLocale locale;
    CompiledFormat shortDate, longTime, shortTime;
};

const Writers& writers()
{
    // One set per thread needs no lock. The reference returned lasts until a later call on the
    // same thread finds another default locale, so use it at once and do not keep it.
    thread_local std::optional<Writers> cached;
    const QLocale locale;
    if (!cached || cached->locale != locale)
        cached.emplace(locale);
    return *cached;
}

// A value on this date counts as a time without a date. longTime and shortTime pass it merely to
// fill the date argument.
const QDate kDayZero(1899, 12, 30);

// The date and its time, the date alone at midnight, the time alone on day zero.
QString dateAndTime(const QDate& date, const QTime& time, QString (*timeText)(const QTime&))
{
    if (!date.isValid())
        return {};
    const QTime t = time.isValid() ? time : QTime(0, 0);
    // Must come before the midnight test: day zero at 00:00 is written as a time, while any other
    // date at 00:00 is written without one.
    if (date == kDayZero)
        return timeText(t);
    if (t == QTime(0, 0))
        return shortDate(date);
    return shortDate(date) + QLatin1Char(' ') + timeText(t);
}

} // namespace

QString shortDate(const QDate& date) { return writers().shortDate.text(date, QTime(0, 0)); }

QString longTime(const QTime& time) { return writers().longTime.text(kDayZero, time); }

QString shortTime(const QTime& time) { return writers().shortTime.text(kDayZero, time); }

QString generalDate(const QDate& date, const QTime& time) { return dateAndTime(date, time, &longTime); }

QString printedDate(const QDate& date, const QTime& time) { return dateAndTime(date, time, &shortTime); }

} // namespace tarnell::text
