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

const CompiledFormat& shortDateFormat()
{
    static const CompiledFormat f([] {
        QString date = QLocale().dateFormat(QLocale::ShortFormat);
        if (!date.contains(QStringLiteral("yyyy")))
            date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
        return date;
    }(), CompiledFormat::Of::Date);
    return f;
}

const CompiledFormat& longTimeFormat()
{
    static const CompiledFormat f([] {
        // With seconds, without the time zone some locales add.
        QString t = QLocale().timeFormat(QLocale::LongFormat);
        t.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));
        return t.trimmed();
    }(), CompiledFormat::Of::Time);
    return f;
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

QString generalDate(const QDate& date, const QTime& time)
{
    if (!date.isValid())
        return {};
    const QTime t = time.isValid() ? time : QTime(0, 0);
    if (date == QDate(1899, 12, 30))
        return longTime(t);
    if (t == QTime(0, 0))
        return shortDate(date);
    return shortDate(date) + QLatin1Char(' ') + longTime(t);
}

QString fourDigits(qint64 number)
{
    const QString digits = QStringLiteral("%1").arg(number < 0 ? -number : number, 4, 10, QLatin1Char('0'));
    return number < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace DisplayText
