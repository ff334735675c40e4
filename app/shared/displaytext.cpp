#include "app/shared/displaytext.h"

#include "platform/db/database.h"

#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <vector>

namespace DisplayText {

namespace {

// A date or time format of the locale read once, so that a list of many rows
// does not parse it again for every value (nor goes through time zones).
// Formats with parts not known here are left to QLocale.
class CompiledFormat {
public:
    enum class Of { Date, Time };

    CompiledFormat(const QString& format, Of of) : format_(format), of_(of)
    {
        const QLocale locale;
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
        bool hasAmPm = false;
        for (qsizetype i = 0; i < format.size(); ++i) {
            const QChar c = format.at(i);
            if (c == QLatin1Char('\'')) {
                const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
                i = end < 0 ? format.size() : end;
            } else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
                hasAmPm = true;
            }
        }
        for (qsizetype i = 0; i < format.size();) {
            const QChar c = format.at(i);
            if (c == QLatin1Char('\'')) {
                const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
                const qsizetype stop = end < 0 ? format.size() : end;
                literal(end == i + 1 ? QStringLiteral("'") : format.mid(i + 1, stop - i - 1));
                i = stop + 1;
                continue;
            }
            qsizetype n = 1;
            while (i + n < format.size() && format.at(i + n) == c)
                ++n;
            const char l = c.unicode() < 128 ? char(c.unicode()) : 0;
            Part::Kind k = Part::Literal;
            if (!c.isLetter()) {
                literal(format.mid(i, n));
                i += n;
                continue;
            }
            if (l == 'A' || l == 'a') {
                k = Part::AmPm;
                n = (i + 1 < format.size() && (format.at(i + 1) == QLatin1Char('P') || format.at(i + 1) == QLatin1Char('p'))) ? 2 : 1;
            } else if (l == 'd' && n <= 4) {
                k = n == 1 ? Part::Day : n == 2 ? Part::Day2 : n == 3 ? Part::DayShort : Part::DayLong;
            } else if (l == 'M' && n <= 4) {
                k = n == 1 ? Part::Month : n == 2 ? Part::Month2 : n == 3 ? Part::MonthShort : Part::MonthLong;
            } else if (l == 'y' && (n == 2 || n == 4)) {
                k = n == 2 ? Part::Year2 : Part::Year4;
            } else if ((l == 'h' || l == 'H') && n <= 2) {
                k = (l == 'h' && hasAmPm) ? (n == 1 ? Part::Hour12 : Part::Hour12_2) : (n == 1 ? Part::Hour : Part::Hour2);
            } else if (l == 'm' && n <= 2) {
                k = n == 1 ? Part::Minute : Part::Minute2;
            } else if (l == 's' && n <= 2) {
                k = n == 1 ? Part::Second : Part::Second2;
            } else {
                valid_ = false;
            }
            parts_.push_back({k, {}});
            i += n;
        }
    }

    QString text(const QDate& date, const QTime& time) const
    {
        if (!valid_)
            return of_ == Of::Date ? QLocale().toString(date, format_) : QLocale().toString(time, format_);
        QString out;
        out.reserve(24);
        const auto number = [&](int v, int width) {
            if (width == 2 && v < 10)
                out += QLatin1Char('0');
            out += QString::number(v);
        };
        for (const Part& p : parts_) {
            switch (p.kind) {
            case Part::Literal: out += p.text; break;
            case Part::Day: number(date.day(), 1); break;
            case Part::Day2: number(date.day(), 2); break;
            case Part::DayShort: out += dayShort_[size_t(date.dayOfWeek() - 1)]; break;
            case Part::DayLong: out += dayLong_[size_t(date.dayOfWeek() - 1)]; break;
            case Part::Month: number(date.month(), 1); break;
            case Part::Month2: number(date.month(), 2); break;
            case Part::MonthShort: out += monthShort_[size_t(date.month() - 1)]; break;
            case Part::MonthLong: out += monthLong_[size_t(date.month() - 1)]; break;
            case Part::Year2: number(date.year() % 100, 2); break;
            case Part::Year4: out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')); break;
            case Part::Hour: number(time.hour(), 1); break;
            case Part::Hour2: number(time.hour(), 2); break;
            case Part::Hour12: number(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 1); break;
            case Part::Hour12_2: number(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2); break;
            case Part::Minute: number(time.minute(), 1); break;
            case Part::Minute2: number(time.minute(), 2); break;
            case Part::Second: number(time.second(), 1); break;
            case Part::Second2: number(time.second(), 2); break;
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
    QString format_;
    Of of_;
    QString am_, pm_;
    std::array<QString, 12> monthShort_, monthLong_;
    std::array<QString, 7> dayShort_, dayLong_;
    bool valid_ = true;
};

const QString& shortDatePattern()
{
    static const QString pattern = [] {
        QString date = QLocale().dateFormat(QLocale::ShortFormat);
        if (!date.contains(QStringLiteral("yyyy")))
            date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
        return date;
    }();
    return pattern;
}

// A time format of the locale without the time zone some locales add.
QString withoutZone(QString format)
{
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));
    return format.trimmed();
}

const QString& longTimePattern()
{
    // With seconds.
    static const QString pattern = withoutZone(QLocale().timeFormat(QLocale::LongFormat));
    return pattern;
}

const CompiledFormat& shortDateFormat()
{
    static const CompiledFormat f(shortDatePattern(), CompiledFormat::Of::Date);
    return f;
}

const CompiledFormat& longTimeFormat()
{
    static const CompiledFormat f(longTimePattern(), CompiledFormat::Of::Time);
    return f;
}

const CompiledFormat& shortTimeFormat()
{
    static const CompiledFormat f(withoutZone(QLocale().timeFormat(QLocale::ShortFormat)), CompiledFormat::Of::Time);
    return f;
}

// The date and its time, the date alone at midnight, the time alone on day zero.
QString dateAndTime(const QDate& date, const QTime& time, QString (*timeText)(const QTime&))
{
    if (!date.isValid())
        return {};
    const QTime t = time.isValid() ? time : QTime(0, 0);
    if (date == QDate(1899, 12, 30))
        return timeText(t);
    if (t == QTime(0, 0))
        return shortDate(date);
    return shortDate(date) + QLatin1Char(' ') + timeText(t);
}

} // namespace

DateValue dateFromStored(const QString& stored)
{
    DateValue v;
    if (!stored.isEmpty() && !tarnell::db::parseDateParts(stored, v.date, v.time))
        v = {};
    return v;
}

QString shortDate(const QDate& date) { return shortDateFormat().text(date, QTime(0, 0)); }

QString longTime(const QTime& time) { return longTimeFormat().text(QDate(1899, 12, 30), time); }

QString shortTime(const QTime& time) { return shortTimeFormat().text(QDate(1899, 12, 30), time); }

QString generalDate(const QDate& date, const QTime& time) { return dateAndTime(date, time, &longTime); }

QString printedDate(const DateValue& value) { return dateAndTime(value.date, value.time, &shortTime); }

QString fourDigits(qint64 number)
{
    const QString digits = QStringLiteral("%1").arg(number < 0 ? -number : number, 4, 10, QLatin1Char('0'));
    return number < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace DisplayText

namespace DisplayText {

namespace {

// Day, month and year as the short date orders them, and whether the month
// may be a name.
struct DateOrder {
    int day = 0, month = 1, year = 2; // positions 0..2
    bool monthNames = false;
    bool known = false;
};

DateOrder dateOrder()
{
    const QString& p = shortDatePattern();
    DateOrder o;
    const qsizetype d = p.indexOf(QLatin1Char('d'));
    const qsizetype m = p.indexOf(QLatin1Char('M'));
    const qsizetype y = p.indexOf(QLatin1Char('y'));
    if (d < 0 || m < 0 || y < 0)
        return o;
    const auto rank = [&](qsizetype at) { return int(at > d) + int(at > m) + int(at > y); };
    o.day = rank(d);
    o.month = rank(m);
    o.year = rank(y);
    o.monthNames = p.contains(QStringLiteral("MMM"));
    o.known = true;
    return o;
}

// The locale's separator between hours and minutes (":" for most).
QChar timeSeparator()
{
    const QString& p = longTimePattern();
    for (qsizetype i = 0; i + 1 < p.size(); ++i) {
        if ((p[i] == QLatin1Char('h') || p[i] == QLatin1Char('H')) && !p[i + 1].isLetter())
            return p[i + 1];
    }
    return QLatin1Char(':');
}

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

std::optional<QDate> readDay(const QString& text)
{
    const DateOrder order = dateOrder();
    if (!order.known) {
        const QDate d = QLocale().toDate(text.trimmed(), shortDatePattern());
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    QStringList parts;
    if (!tokens(text, parts, QChar()) || parts.size() != 3)
        return std::nullopt;
    const QString& monthText = parts[order.month];
    std::optional<int> month = number(monthText, 2);
    if (!month && order.monthNames) {
        const QLocale locale;
        for (int m = 1; m <= 12 && !month; ++m) {
            for (const QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
                QString name = locale.monthName(m, f);
                if (name.endsWith(QLatin1Char('.')))
                    name.chop(1);
                if (name.compare(monthText, Qt::CaseInsensitive) == 0)
                    month = m;
            }
        }
    }
    const std::optional<int> day = number(parts[order.day], 2);
    const QString& yearText = parts[order.year];
    std::optional<int> year = number(yearText, 4);
    if (!day || !month || !year)
        return std::nullopt;
    if (yearText.size() <= 2)
        *year += *year < 30 ? 2000 : 1900;
    else if (*year < 100)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QTime> readTime(const QString& text, std::optional<bool> pm)
{
    QStringList parts;
    const QChar separator = timeSeparator();
    // Only the separators of a time: ":" and the locale's own.
    for (const QChar c : text) {
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char(':') && c != separator)
            return std::nullopt;
    }
    if (!tokens(text, parts, separator) || parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    std::optional<int> h = number(parts[0], 2);
    const std::optional<int> m = number(parts[1], 2);
    const std::optional<int> s = parts.size() == 3 ? number(parts[2], 2) : std::optional<int>(0);
    if (!h || !m || !s || *m > 59 || *s > 59)
        return std::nullopt;
    if (pm) {
        if (*h < 1 || *h > 12)
            return std::nullopt;
        *h = *h % 12 + (*pm ? 12 : 0);
    } else if (*h > 23) {
        return std::nullopt;
    }
    return QTime(*h, *m, *s);
}

// Takes an AM/PM marker off either end of the text: true for PM.
std::optional<bool> takeMarker(QString& text)
{
    const QLocale locale;
    const QString markers[][2] = {{locale.amText(), locale.pmText()},
                                  {QStringLiteral("AM"), QStringLiteral("PM")}};
    for (const auto& pair : markers) {
        for (int i = 0; i < 2; ++i) {
            const QString& marker = pair[i];
            if (marker.isEmpty())
                continue;
            if (text.endsWith(marker, Qt::CaseInsensitive)) {
                text.chop(marker.size());
                text = text.trimmed();
                return i == 1;
            }
            if (text.startsWith(marker, Qt::CaseInsensitive)) {
                text.remove(0, marker.size());
                text = text.trimmed();
                return i == 1;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> readDate(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QDate storedDay;
    QTime storedTime;
    if (tarnell::db::parseDateParts(t, storedDay, storedTime))
        return QDateTime(storedDay, storedTime.isValid() ? storedTime : QTime(0, 0));
    const std::optional<bool> pm = takeMarker(t);
    const QDate dayZero(1899, 12, 30);
    if (!pm) {
        if (const std::optional<QDate> day = readDay(t))
            return QDateTime(*day, QTime(0, 0));
    }
    if (const std::optional<QTime> time = readTime(t, pm))
        return QDateTime(dayZero, *time);
    // A date, blanks, and a time.
    qsizetype split = t.size();
    while (split > 0 && !t[split - 1].isSpace())
        --split;
    if (split == 0)
        return std::nullopt;
    const std::optional<QDate> day = readDay(t.left(split).trimmed());
    const std::optional<QTime> time = readTime(t.mid(split), pm);
    if (!day || !time)
        return std::nullopt;
    return QDateTime(*day, *time);
}

} // namespace DisplayText
