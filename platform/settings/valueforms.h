#pragma once

#include <QString>

// The forms in which the program keeps values in its settings store, and their
// conversions. Conversions that fail throw tarnell::Error (13 "Type mismatch",
// 6 "Overflow") as the program has always reported them.
namespace tarnell::settings {

// Boolean: written "-1"/"0"; read as "True"/"False" in any case or a number
// (0 false, anything else true). Any other text, the empty one too, is a type mismatch.
bool toBoolean(const QString& text);
QString fromBoolean(bool value);

// Switch: written "1"/"0"; on exactly when the text is "1"; never fails.
inline bool toSwitch(const QString& text) { return text == QLatin1String("1"); }
inline QString fromSwitch(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// True/False: written "True"/"False"; read as a Boolean.
inline QString fromTrueFalse(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// Number: written in one fixed form ("1234.5", no grouping); read in that form
// or in the user's locale (older stores wrote "1234,5"). Anything else is a type mismatch.
double toNumber(const QString& text);
QString fromNumber(double value, int maxDecimals = 4);

// Leading number: the number at the start of the text ("." as decimal point,
// blanks skipped, 0 when the text starts with none), rounded to a whole number
// with halves to even; beyond -32768..32767 it is an overflow.
qint16 toLeadingNumber(const QString& text);
// The number at the start of a text, unrounded.
double leadingValue(const QString& text);

} // namespace tarnell::settings
