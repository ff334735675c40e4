#pragma once

#include <QString>

struct sqlite3;

// The comparison rules of the Windows engine, given to every connection: text
// compares without regard to case for every letter (not only ASCII), LIKE folds
// case the same way, and the engine's functions the program's SQL calls exist.
namespace tarnell::db::jet {

// Replaces NOCASE with a Unicode case-folding collation and like() with a
// case-folding LIKE ("%" any run, "_" one character, optional ESCAPE), and adds
// LEN(). Returns an SQLite result code.
int registerFunctions(sqlite3* db);

// The comparisons themselves, for tests and for code that compares outside SQL.
int compareNoCase(const QString& a, const QString& b);
bool like(const QString& value, const QString& pattern, QChar escape = QChar());

} // namespace tarnell::db::jet
