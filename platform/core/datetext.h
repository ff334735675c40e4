#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <vector>

// Dates as the program shows them, in the user's locale (QLocale()): its
// digits, literals and marks. The one writer for every road: the windows
// (DisplayText), the query language's Format and so the automation library,
// so that a condition written with a date as a list shows it finds that date.
// Values are wall-clock times in no zone: nothing is converted and no zone is
// written. The formats are compiled once per locale and thread and made again
// when the default locale changes.
namespace tarnell::text {

// A locale's time format without the time zone some locales add, wherever it
// stands ("h:mm:ss AP t", "t HH:mm:ss", "H:mm:ss (t)", its brackets and blanks
// with it): a time of day as stored has no zone, so none is shown.
QString timeFormatWithoutZone(const QString& format);

// The formats the writers below use: the locale's short date with a four-digit
// year, its long time (with seconds) and its short time, without the zone.
QString shortDateFormat(const QLocale& locale);
QString longTimeFormat(const QLocale& locale);
QString shortTimeFormat(const QLocale& locale);

// The parts of a date or time format as QLocale takes it: runs of one ASCII
// pattern letter ("yyyy"; 'a' for the AM/PM marker) and the texts between
// them, quoted or not (other letters stand for themselves, as "時" does). The
// day period "B" of some time formats (Chinese in Taiwan: "Bh:mm:ss") is one
// QLocale does not know: it would print the letter and count "h" from 0 to 23,
// so the AM/PM marker takes its place.
struct FormatToken {
    char letter = 0; // 0: a literal
    qsizetype count = 0;
    QString literal;
};
struct FormatTokens {
    std::vector<FormatToken> list;
    bool amPm = false; // "h" then counts hours 1 to 12
};
FormatTokens formatTokens(const QString& format);

// The short date, always with a four-digit year.
QString shortDate(const QDate& date);
// The long time with seconds, without the time zone some locales add.
QString longTime(const QTime& time);
// The short time: hours and minutes, without the time zone some locales add.
QString shortTime(const QTime& time);
// The general date: the short date and the long time; the date alone at
// midnight, the time alone on day zero (30 December 1899); "" when invalid.
QString generalDate(const QDate& date, const QTime& time);
// As the printed reports show a date: the general date with the short time,
// so a time of day is printed only where one is stored and without seconds.
QString printedDate(const QDate& date, const QTime& time);

} // namespace tarnell::text
