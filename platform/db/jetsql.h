#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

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

// The columns of a catalogue's tables, and which of them are its texts: those
// declared COLLATE NOCASE, which compare as the program compares text
// (jetfunctions.h, kNoCase). Names are found without regard to case.
class TextColumns {
public:
    void add(const QString& table, const QString& column, bool text);
    bool isEmpty() const { return tables_.isEmpty(); }
    bool isTable(const QString& name) const;
    bool hasColumn(const QString& table, const QString& column) const;
    // The declared name of the text column a reference names, or empty when it
    // names none. qualifier: the table or alias before the column, or empty;
    // named: the tables a column without its table's name (or with an alias)
    // is looked for in, empty for all. A name that is a text column in some of
    // them and not in others is no text.
    QString textColumn(const QString& qualifier, const QString& column, const QStringList& named) const;

private:
    struct Column {
        QString name;
        bool text = false;
    };
    QHash<QString, QHash<QString, Column>> tables_; // by table and column, in lower case
};

// Throws tarnell::Error (kStatementError) for text it cannot read: an open
// literal, name or date, TOP without a number, a RIGHT JOIN without its ON,
// an "&" without a value on each side, a NUL character outside a text.
//
// With the catalogue's columns given, a query (SELECT, WITH or VALUES) then
// compares, groups, sorts and de-duplicates their texts as the program does:
// every reference to a text column in an expression gets "COLLATE JET_NOCASE"
// (unless a COLLATE follows it already), and so does a text column that is a
// result column by itself where its collation decides something: in a
// subquery, a DISTINCT or a compound SELECT, where it is named as before
// ("Title COLLATE JET_NOCASE AS `Title`"). A result column that is an expression
// keeps the name it had ("max(Title COLLATE JET_NOCASE) AS `max(Title)`").
// Number columns are left alone, so the engine still finds them through their
// indexes.
QString translate(const QString& jetSql, const TextColumns& columns = {});

// The column of a statement's row that the engine would call by this name:
// "Table.Column" names that table's column (also one listed through
// "Table.*", which the engine qualifies when two tables share a column name),
// or a column given that very name, or the one column of that column's name
// whose table the engine cannot tell (one translate() named after itself);
// any other name a column of that name. The first of several wins. Throws
// tarnell::Error (kItemNotFound) when none.
int fieldIndex(const Statement& statement, const QString& name);

} // namespace tarnell::db::jetsql
