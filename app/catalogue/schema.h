#pragma once

#include <QString>
#include <QStringList>

namespace tarnell::db {
class Connection;
}

// The catalogue's tables at the current schema version. Jet's types are stored
// as: identity -> INTEGER PRIMARY KEY AUTOINCREMENT, INTEGER -> INTEGER,
// DOUBLE -> REAL, DATETIME -> DATETIME ("YYYY-MM-DD HH:MM:SS" text),
// VARCHAR(n) -> VARCHAR(n) COLLATE NOCASE with its length checked (as the
// engine counts characters; a column that holds names allows twice its length,
// for names kept with bytes that are not UTF-8, see schema.cpp),
// MEMO -> TEXT COLLATE NOCASE, OLEOBJECT -> BLOB, YESNO -> INTEGER NOT NULL
// DEFAULT 0 holding -1 or 0.
namespace tarnell::catalogue::schema {

inline constexpr int kVersion = 13;

// The kind of value a column holds (see above for how each is stored).
enum class Kind { Identity, Integer, Double, DateTime, Text, Memo, Binary, YesNo };

struct ColumnDef {
    QString name; // as the catalogue spells it
    Kind kind;
    int size;     // Text: the most characters it holds
};

// The columns of a table at the current version, in the template's order;
// empty for an unknown table (matched without case).
QList<ColumnDef> columnsOf(const QString& table);

// The tables in the template's order.
QStringList tableNames();
// CREATE TABLE for one table at the current version (also what a rebuilt
// table is made from); empty for an unknown name (matched without case).
QString createTableSql(const QString& table);
// One column's definition as CREATE TABLE and ALTER TABLE ADD COLUMN take it
// ("EXT VARCHAR(255) COLLATE NOCASE ..."); empty for an unknown table or column.
QString columnSql(const QString& table, const QString& column);
// Earlier versions held the columns that keep names (PATHS: Filename, Path,
// EXT) to the length of any other text, which a name kept with bytes that are
// not UTF-8 exceeds in every SQLite tool but the program of those versions.
// The table's definition (as sqlite_master holds it) with those rules widened
// to this version's, all else as it was; empty when it has none of them.
QString widenedNameRules(const QString& table, const QString& definition);
// The indexes the frequent look-ups use (CDS by serial and disk number; PATHS
// by serial, folder number and kind, and by serial, kind and parent folder).
// They change no result. IF NOT EXISTS, so they can be added to any catalogue;
// a catalogue opened writable gets those it lacks (an older one's index by
// serial and folder number alone is replaced).
QStringList indexSql();
void createIndexes(db::Connection& connection);
// The name of the index on PATHS (SerialNO, RootID, ISFolder): a folder's files
// or its own row. A catalogue that could only be read since before it came
// lacks it.
QString folderKindIndex();

// The default category: every new disk's, never deleted, and the one a disk
// is written with when the category it comes with is not in the catalogue.
inline constexpr qint32 kDefaultCategory = 1;
// Its name in a new catalogue.
QString defaultCategoryName();
// Makes sure the catalogue has the default category, adding it when it is
// missing (a catalogue of the Windows version without it, or another program
// deleted it) under its usual name, or, when another category has that name,
// under that name and its number. Call it inside the transaction that writes
// a disk with it. Gives the name it was added under; empty when it was there.
// Throws tarnell::Error.
QString ensureDefaultCategory(db::Connection& connection);

// Writes the empty-catalogue template: every table, the indexes and category 1;
// no DBINFO row (the properties window adds it to each new catalogue) and no
// password. The file is built beside the path and renamed onto it.
void writeTemplate(const QString& path);

} // namespace tarnell::catalogue::schema
