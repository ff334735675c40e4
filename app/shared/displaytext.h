#pragma once

#include "platform/core/datetext.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

// A stored date as the windows show it: the day and the time of day.
struct DateValue {
    QDate date;
    QTime time;
    bool isValid() const { return date.isValid(); }
    bool operator==(const DateValue&) const = default;
};

// Values as every list and window of the program shows them. Dates follow the
// user's locale (QLocale()), in its digits, literals and marks, written by the
// program's one writer of dates (platform/core/datetext.h), which the query
// language's Format uses too.
namespace DisplayText {

// A date from the catalogue's stored text; invalid when the text is empty or no date.
DateValue dateFromStored(const QString& stored);

// The short date, the long and the short time, the general date and the
// printed date, as datetext.h writes them.
using tarnell::text::generalDate;
using tarnell::text::longTime;
using tarnell::text::shortDate;
using tarnell::text::shortTime;
inline QString generalDate(const DateValue& value) { return generalDate(value.date, value.time); }
inline QString printedDate(const DateValue& value) { return tarnell::text::printedDate(value.date, value.time); }

// The one reader of dates for the whole program: a date, a time, or a date
// and a time, in every form the windows write in the locale (the short and the
// long date, the long and the short time with or without the zone some locales
// add; their digits, literals, direction marks, month and day names and AM/PM
// markers), and as users type them: the day, month and year in the short
// date's order with any of "/", "-", "." or a blank between them, a time of
// hours and minutes (seconds when wanted) with ":", AM/PM where the locale has
// it. A year of one or two digits counts from 1930 to 2029; a time alone lies
// on day zero (30 December 1899). The stored form ("2003-07-14 18:30:05") is
// read too. Nothing for any other text, so what is checked is what is stored.
// The value is a wall-clock date and time (kept as UTC: no zone applies, and
// every time of day exists, the hour summer time skips included).
//
// Where a text reads both as a time alone and as a date with a short year
// (Danish and Finnish show 22:05 as "22.05.00", and "14.03.26" is typed for a
// day), Prefer::Shown takes what the windows show, the time; a box where a
// date is typed prefers the day.
enum class Prefer { Shown, Day };
std::optional<QDateTime> readDate(const QString& text, Prefer prefer = Prefer::Shown);

// A number with at least four digits, the sign before them: 7 -> "0007",
// -7 -> "-0007", 12345 stays (disk and folder numbers).
QString fourDigits(qint64 number);

} // namespace DisplayText
