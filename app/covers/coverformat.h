#pragma once

// Numbers, dates and the format language of cover templates: how template
// numbers are read under either decimal mark, and how "$(value,format)" shapes
// a value (digit placeholders, thousands, percent, exponent, dates and times,
// text case), in the user's number and date formats (QLocale()).

#include <QDateTime>
#include <QString>

#include <optional>

namespace CoverFormat {

// The user's decimal mark, as the text form of 1.5 shows it, whole (it may
// take more than one UTF-16 unit).
QString decimalMark();

// Every "," and "." of the text becomes the user's decimal mark ("." or ","
// for most, "٫" in Arabic and Persian), so that numbers written with either
// read in the user's format. Nothing else changes.
QString NormalizeDecimal(const QString& text);

// A value about to be formatted: NormalizeDecimal of it when that reads as a
// number, otherwise the value as written, so that a date written with dots or
// a text with commas keeps its punctuation.
QString numberWithUsersMark(const QString& value);

// A number text in the user's number format: blanks around it, a sign, group
// separators in the whole part, the decimal mark, an exponent. nullopt when the
// text is no number.
std::optional<double> readNumber(const QString& text);

// The leading number of a text: blanks anywhere are skipped, "." is the decimal
// point whatever the user's mark, reading stops at the first other character;
// 0 when there is none.
double leadingNumber(const QString& text);

// A number as plain text in the user's format: no group separators, up to 15
// significant digits, no leading zeros ("3", "0.5", "1E+20").
QString numberText(double value);

// Day zero of date serial numbers: a number read as a date counts days from it.
QDateTime fromSerial(double serial);
double toSerial(const QDateTime& when);

// The value formatted: a value that reads as a number as a number, else one
// that reads as a date (DisplayText::readDate, the program's one reader) as a
// date, else as a text. Throws tarnell::Error when the value cannot be
// formatted (a number too large for a date ...).
QString formatValue(const QString& value, const QString& format);
// A date and time formatted as such ("yyyy-mm-dd", "Long Date" ...); throws
// tarnell::Error for a year outside 100 to 9999.
QString formatDate(const QDateTime& when, const QString& format);

} // namespace CoverFormat
