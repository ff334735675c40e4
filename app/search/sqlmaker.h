#pragma once

#include <QString>
#include <QStringList>

// The free-text query language: a line of words becomes the condition of an
// SQL statement over a list of catalogue columns. Every word is compared with
// every column through LIKE; a leading "+" makes a word required, a leading "-"
// excludes it, and double quotes keep blanks inside one word. Only text is
// built here; nothing touches the catalogue.
namespace SQLMaker {

enum class CompareMode { Binary, Text }; // exact, or without regard to case

// Every occurrence of find replaced, scanning from the first character; an
// empty find changes nothing.
QString ReplaceText(const QString& text, const QString& find, const QString& replacement, CompareMode mode);
// Every "'" doubled, so the text stays inside an SQL text literal.
QString EscapeQuotes(const QString& text);

// The statement (or, with whereOnly, the WHERE clause and ORDER BY part) for
// the search text. fields must hold at least one column; the wildcard is put
// on both sides of every word; extraCondition is appended inside the WHERE
// clause as it is (empty, or starting with " AND "); orFlag joins the fields
// and the optional words with OR instead of AND.
QString BuildSearchSQL(const QString& searchText, const QString& table, const QStringList& fields,
                       const QString& sortExpression, const QString& wildcard, const QString& extraCondition,
                       bool whereOnly, bool orFlag);

} // namespace SQLMaker
