#pragma once

#include <QString>

// SQL that users see, edit or hand in is kept in the Windows engine's dialect
// and translated here just before it runs:
//   TRUE / FALSE               -> -1 / 0
//   SELECT [DISTINCT] TOP n    -> LIMIT n at the end of that SELECT
//   [Table.Column]             -> [Table].[Column]
//   "text"                     -> 'text' (a text literal in that dialect)
//   #m/d/yyyy [h:mm[:ss]]#     -> 'yyyy-mm-dd hh:mm:ss'
// Functions of that dialect (LEN ...) are functions of every connection
// (jetfunctions.h), so calls pass through unchanged. Text literals, names and
// comments are never rewritten.
namespace tarnell::db::jetsql {

// Throws tarnell::Error (kStatementError) for text it cannot read: an open
// literal, name or date, or TOP without a number.
QString translate(const QString& jetSql);

} // namespace tarnell::db::jetsql
