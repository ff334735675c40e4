#pragma once

#include <QDate>
#include <QString>
#include <QTime>

struct sqlite3;

// The common functions of the Windows engine's dialect, for SQL that users
// type or keep (the SQL editor, the search builder, saved filters).
// jetsql::translate renames a call of one of them to its registered "jet_"
// name, so the program's own SQL keeps SQLite's functions of the same names
// (trim(), date() ...) and names that are keywords here (LEFT, RIGHT, ISNULL)
// can still be called. Names match without regard to case.
//
//   Left(text, n), Right(text, n)   the first or last n characters
//   Mid(text, start [, length])     from character start (1 is the first)
//   UCase(text), LCase(text)        upper or lower case
//   Trim(text)                      without blanks at either end
//   Len(text)                       the number of characters (every connection has it)
//   IIf(condition, a, b)            a when the condition is a number other than 0
//                                   (True is -1), else b (also for Null)
//   Nz(value [, ifNull])            the value, or ifNull (the empty text) for Null
//   IsNull(value)                   -1 (True) for Null, else 0
//   Year(d), Month(d), Day(d)       of a stored date ("yyyy-mm-dd[ hh:mm[:ss]]") or
//                                   of a date serial number (days since 30 Dec 1899)
//   Now(), Date()                   the local date and time, today at midnight, both
//                                   in the stored form, so they compare with stored dates
//   Format(value [, format])        a date or a number as text (below)
//
// Characters are counted as the engine counts them (UTF-16 units). Text
// functions give Null for Null. A negative count or length, or a start below
// 1, is "Invalid procedure call or argument"; Null where a number is needed,
// "Invalid use of Null"; a date function on text that is no date, "Data type
// mismatch in criteria expression.".
//
// Format: the named date formats "General Date", "Long Date", "Medium Date",
// "Short Date", "Long Time", "Medium Time", "Short Time" (in the user's
// locale; "Short Date", "Long Time", "General Date" and the pattern c as the
// program's windows show dates, platform/core/datetext.h, so that a condition
// written with a shown date finds it; never with a time zone); date patterns
// of d, dd, ddd, dddd, m, mm, mmm, mmmm (minutes right after h or hh), q, yy,
// yyyy, h, hh, n, nn, s, ss, AM/PM, am/pm, A/P, a/p; the named number formats
// "General Number", "Currency", "Fixed", "Standard", "Percent", "Scientific",
// "Yes/No", "True/False", "On/Off"; number patterns of 0, #, "." and ","
// (grouping) and %, with up to three sections (positive; negative; zero). In both kinds of pattern "text" and \c stand for
// themselves, and so does every other character. A value the format does not
// fit (text that is neither a number nor a date) comes back unchanged; without
// a format a number comes back as text and text as it is.
namespace tarnell::db::jet {

// The registered name for a call of a dialect function ("Left" -> "jet_left"),
// or an empty text when the name is none of them.
QString dialectFunction(const QString& name);

// Registers the functions above under their "jet_" names. Returns an SQLite
// result code.
int registerDialectFunctions(sqlite3* db);

} // namespace tarnell::db::jet
