#pragma once

#include <QString>

// SQL that users see, edit or hand in is kept in the Windows engine's dialect
// and translated here just before it runs:
//   TRUE / FALSE               -> -1 / 0
//   SELECT [DISTINCT] TOP n    -> LIMIT n at the end of that SELECT
//   [Table.Column]             -> [Table].[Column]
//   "text"                     -> 'text' (a text literal in that dialect)
//   #m/d/yyyy [h:mm[:ss]]#     -> 'yyyy-mm-dd hh:mm:ss'
//   A RIGHT [OUTER] JOIN B ON c -> B LEFT JOIN A ON c (A in parentheses when it
//                                 is itself a chain of joins)
//   a & b                      -> jetconcat(a, b): texts joined, Null as empty
//   Left(...), Date() ...      -> jet_left(...), jet_date(): the dialect's functions
//                                 (jetdialect.h), never SQLite's of the same name
// and, for speed only, a last LEFT JOIN whose table the WHERE clause never lets
// be all Null becomes an inner join that goes first (the same rows; SQLite 3.15
// would otherwise read that table through an index, row by row).
// LEN, the functions of jetdialect.h and the LIKE wildcards are those of every
// connection (jetfunctions.h). Text literals,
// names and comments are never rewritten.
namespace tarnell::db {
class Statement;
}

namespace tarnell::db::jetsql {

// Throws tarnell::Error (kStatementError) for text it cannot read: an open
// literal, name or date, TOP without a number, a RIGHT JOIN without its ON,
// an "&" without a value on each side, a NUL character outside a text.
QString translate(const QString& jetSql);

// The column of a statement's row that the engine would call by this name:
// "Table.Column" names that table's column (also one listed through
// "Table.*", which the engine qualifies when two tables share a column name),
// or a column given that very name; any other name a column of that name.
// The first of several wins. Throws tarnell::Error (kItemNotFound) when none.
int fieldIndex(const Statement& statement, const QString& name);

} // namespace tarnell::db::jetsql
