#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// A stored date as the windows show it: the day and the time of day.
struct DateValue {
    QDate date;
    QTime time;
    bool isValid() const { return date.isValid(); }
};

// Values as every list and window of the program shows them. Dates follow the
// user's locale; its formats are read once, so that a list of many rows stays fast.
namespace DisplayText {

// A date from the catalogue's stored text; invalid when the text is empty or no date.
DateValue dateFromStored(const QString& stored);

// The short date, always with a four-digit year.
QString shortDate(const QDate& date);
// The long time with seconds, without the time zone some locales add.
QString longTime(const QTime& time);
// The general date: the short date and the long time; the date alone at
// midnight, the time alone on day zero (30 December 1899); "" when invalid.
QString generalDate(const QDate& date, const QTime& time);
inline QString generalDate(const DateValue& value) { return generalDate(value.date, value.time); }

// A number with at least four digits, the sign before them: 7 -> "0007",
// -7 -> "-0007", 12345 stays (disk and folder numbers).
QString fourDigits(qint64 number);

} // namespace DisplayText
