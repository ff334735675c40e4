#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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
// an "&" without a value on each side, a NUL character outside a text (in a
// comment or a name too: the engine would stop reading there). Reads a
// statement in time proportional to its length. Names and collations are the
// engine's to resolve: no column reference is rewritten, and a result column
// keeps the name the user gave it (or the engine's, from its text).
QString translate(const QString& jetSql);

// Asked for a table on the right of a LEFT JOIN whose condition sets some of
// its columns (`keys`, as written) equal to values of the tables before it:
// the name of a table that reads the same rows with the same columns, found
// through the real table's indexes row by row, or empty to leave it as it is.
using LeftJoinReader = std::function<QString(const QString& table, const QStringList& keys)>;
// SQLite 3.15 reads a view on the right of a LEFT JOIN into a temporary copy,
// whole, for every query; this names such tables, as the reader chooses,
// by the name it gives ("... LEFT JOIN reader AS Paths ON ..."), so that every
// reference to them reads as before. A table named after a common table
// (WITH), in a schema of its own or with NATURAL is left alone. sql: SQLite's
// dialect (what translate() gives).
QString readLeftJoinedTablesThrough(const QString& sql, const LeftJoinReader& reader);

// The column of a statement's row that the engine would call by this name:
// "Table.Column" names that table's column (also one listed through
// "Table.*"; Statement::origin), or a column given that very name; any other
// name a column of that name. The first of several wins. Throws
// tarnell::Error (kItemNotFound) when none.
int fieldIndex(const Statement& statement, const QString& name);

} // namespace tarnell::db::jetsql
