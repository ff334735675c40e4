/*
 * Holds the catalogue's table layout as data and produces from it the SQL, the column lists and
 * the template file. The array of tables is the single source: tableSql joins the text columnSql
 * makes for each column, and the lookups by name read the same entries, so a change there reaches
 * all of them. writeTemplate brings the parts together: tables first, then the indexes on them,
 * then the default category, and finally the rename that puts the finished file in place.
 */
#include "app/catalogue/schema.h"

#include "platform/core/error.h"
#include "platform/db/database.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

namespace tarnell::catalogue::schema {

namespace {

// The entries below fill these fields by position, so a new field belongs at the end, with a
// default value.
struct Column {
    const char* name;
    Kind kind;
    int size = 0;            // Text: the most characters it holds
    bool notNull = false;
    // SQL text placed unquoted after DEFAULT; a text value would have to bring its own quotes.
    const char* defaultValue = nullptr;
    bool names = false;      // Text: holds names from a medium (see nameRuleLimit)
};

struct Table {
    const char* name;
    const char* keyConstraint; // the name the identity's key constraint had, or nullptr
    std::initializer_list<Column> columns;
};

// Order and names as the catalogue has always had them; ItemsCount is the
// column once named NumberOfItems, SIZE is the double it became.
const Table tables[] = {
    {"CDS",
     nullptr,
     {{"ID", Kind::Identity},
      {"SerialNO", Kind::Integer},
      {"Title", Kind::Text, 255},
      {"Description", Kind::Memo},
      {"DiskType", Kind::Text, 255},
      {"CatID", Kind::Integer},
      {"TotalSize", Kind::Double},
      {"ItemsCount", Kind::Integer},
      {"Added", Kind::DateTime},
      {"LOANERID", Kind::Integer},
      {"LOANDATE", Kind::DateTime},
      {"RETURNDATE", Kind::DateTime},
      {"FILE", Kind::Binary},
      {"FILENAME", Kind::Text, 255},
      {"ISAUDIODISC", Kind::Integer},
      {"nID", Kind::Integer},
      {"LOANERNOTE", Kind::Memo}}},
    {"PATHS",
     nullptr,
     {{"SerialNO", Kind::Integer},
      {"Filename", Kind::Text, 255, false, nullptr, true},
      {"Path", Kind::Text, 255, false, nullptr, true},
      {"ISFolder", Kind::YesNo},
      {"ParentID", Kind::Integer, 0, false, "0"},
      {"RootID", Kind::Integer, 0, false, "0"},
      {"HasChilds", Kind::YesNo},
      {"Note", Kind::Memo},
      {"CreatedDate", Kind::DateTime},
      {"ModifiedDate", Kind::DateTime},
      {"FileVersion", Kind::Text, 255},
      {"SIZE", Kind::Double},
      {"TRACKINFO", Kind::Text, 255},
      {"Keywords", Kind::Text, 255},
      {"EXT", Kind::Text, 255, false, nullptr, true}}},
    {"CATEGORIES", nullptr, {{"CatID", Kind::Identity}, {"CATEGORY", Kind::Text, 255}}},
    {"DBINFO",
     nullptr,
     {{"NAME", Kind::Text, 255}, {"Created", Kind::DateTime}, {"Description", Kind::Memo}, {"VERSION", Kind::Integer}}},
    {"ADDRESSES",
     "PKey",
     {{"LOANERID", Kind::Identity},
      {"FIRSTNAME", Kind::Text, 50, true},
      {"LASTNAME", Kind::Text, 50},
      {"PHONE", Kind::Text, 50},
      {"MOBILEPHONE", Kind::Text, 50},
      {"ADDRESS1", Kind::Text, 50},
      {"ADDRESS2", Kind::Text, 50},
      {"ZIP", Kind::Text, 50},
      {"CITY", Kind::Text, 50},
      {"COUNTRY", Kind::Text, 50},
      {"EMAIL", Kind::Text, 50},
      {"WEBSITE", Kind::Text, 50}}},
    {"CustomProperties",
     nullptr,
     {{"SerialNO", Kind::Integer}, {"PropName", Kind::Text, 50}, {"eValue", Kind::Text, 255}}},
    {"LoanerHistory",
     "PKey",
     {{"ID", Kind::Identity},
      {"LOANERNAME", Kind::Text, 255},
      {"LOANEDDATE", Kind::DateTime},
      {"RETURNDATE", Kind::DateTime},
      {"COMMENTS", Kind::Memo},
      {"SERIALNO", Kind::Integer},
      {"ACTUALRETURNDATE", Kind::DateTime},
      {"LOANERID", Kind::Integer}}},
};

// The rule that keeps a text column's values within `limit` characters, as
// every SQLite tool counts them; its name carries the column's into the error
// message.
QString lengthRule(const QString& column, int limit)
{
    // SQLite does not enforce the number in VARCHAR(255), so this CHECK does the limiting. A null
    // passes, because a CHECK fails only on a false result. widenedNameRules searches stored
    // definitions for this exact text: with a changed wording or spacing it would no longer find
    // the rules in existing catalogues.
    return QStringLiteral("CONSTRAINT \"%1\" CHECK (length(\"%1\") <= %2)").arg(column).arg(limit);
}

// A name's byte that is not UTF-8 is kept as the character shown and its tag
// (storedpath.h): two characters to the engine's length(), one to the reader.
// The columns that hold names allow that, so that the longest name the file
// system holds fits; the scan measures names as they are seen itself.
int nameRuleLimit(int size) { return 2 * size; }

// For PATHS.Filename, with size 255 and names set, the result is: Filename VARCHAR(255) COLLATE
// NOCASE CONSTRAINT "Filename" CHECK (length("Filename") <= 510). PATHS.ParentID gives: ParentID
// INTEGER DEFAULT 0.
QString columnSql(const Table& table, const Column& c)
{
    const QString name = QString::fromLatin1(c.name);
    QString sql = name + QLatin1Char(' ');
    switch (c.kind) {
    case Kind::Identity:
        // INTEGER PRIMARY KEY makes the column the table's rowid, and AUTOINCREMENT keeps numbers
        // of deleted rows from being given out again. The constraint's name changes neither.
        if (table.keyConstraint)
            sql += QStringLiteral("INTEGER CONSTRAINT ") + QString::fromLatin1(table.keyConstraint)
                + QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
        else
            sql += QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        break;
    case Kind::Integer:
        sql += QStringLiteral("INTEGER");
        break;
    case Kind::Double:
        sql += QStringLiteral("REAL");
        break;
    case Kind::DateTime:
        sql += QStringLiteral("DATETIME");
        break;
    case Kind::Text:
        sql += QStringLiteral("VARCHAR(%1) COLLATE NOCASE ").arg(c.size)
            + lengthRule(name, c.names ? nameRuleLimit(c.size) : c.size);
        break;
    case Kind::Memo:
        sql += QStringLiteral("TEXT COLLATE NOCASE");
        break;
    case Kind::Binary:
        sql += QStringLiteral("BLOB");
        break;
    case Kind::YesNo:
        // This kind brings its own NOT NULL and default, so its entries leave both fields unset;
        // setting them would write the clauses twice.
        sql += QStringLiteral("INTEGER NOT NULL DEFAULT 0");
        break;
    }
    if (c.notNull)
        sql += QStringLiteral(" NOT NULL");
    if (c.defaultValue)
        sql += QStringLiteral(" DEFAULT ") + QString::fromLatin1(c.defaultValue);
    return sql;
}

QString tableSql(const Table& t)
{
    QStringList cols;
    for (const Column& c : t.columns)
        cols << columnSql(t, c);
    return QStringLiteral("CREATE TABLE ") + QString::fromLatin1(t.name) + QStringLiteral(" (")
        + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

QStringList tableNames()
{
    QStringList out;
    for (const Table& t : tables)
        out << QString::fromLatin1(t.name);
    return out;
}

// Finds the table in any letter case, as SQLite itself treats names; an unknown one gives an empty
// string, not an error.
QString createTableSql(const QString& table)
{
    for (const Table& t : tables) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return tableSql(t);
    }
    return {};
}

// Gives the same text that the CREATE TABLE statement holds for this column, or an empty string
// when the table or the column is unknown.
QString columnSql(const QString& table, const QString& column)
{
    for (const Table& t : tables) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0)
            continue;
        for (const Column& c : t.columns) {
            if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                return columnSql(t, c);
        }
    }
    return {};
}

QList<ColumnDef> columnsOf(const QString& table)
{
    QList<ColumnDef> out;
    for (const Table& t : tables) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0)
            continue;
        for (const Column& c : t.columns)
            out.append({QString::fromLatin1(c.name), c.kind, c.size});
    }
    return out;
}

// Takes a table's stored definition and doubles the limit in the rules of its name columns. In
// PATHS these are Filename, Path and EXT, each going from "<= 255)" to "<= 510)"; the other
// columns keep theirs.
QString widenedNameRules(const QString& table, const QString& definition)
{
    QString widened = definition;
    for (const Table& t : tables) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0)
            continue;
        for (const Column& c : t.columns) {
            if (c.names)
                widened.replace(lengthRule(QString::fromLatin1(c.name), c.size),
                                lengthRule(QString::fromLatin1(c.name), nameRuleLimit(c.size)));
        }
    }
    // An empty result means nothing to change: the table is unknown, has no name columns, or holds
    // the wider rules already, in which the old text is not found.
    return widened == definition ? QString() : widened;
}

QString folderKindIndex() { return QStringLiteral("PATHS_FolderKind"); }

// IF NOT EXISTS lets these run again on a catalogue that has some or all of the indexes. It
// compares names only, so an index with changed columns needs a new name to take effect.
QStringList indexSql()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS CDS_SerialNO ON CDS (SerialNO)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS CDS_nID ON CDS (nID)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ") + folderKindIndex()
            + QStringLiteral(" ON PATHS (SerialNO, RootID, ISFolder)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS PATHS_Parent ON PATHS (SerialNO, ISFolder, ParentID)"),
    };
}

void createIndexes(db::Connection& connection)
{
    for (const QString& sql : indexSql())
        connection.exec(sql);
    // The index by serial and folder number alone, which the one by serial,
    // folder number and kind replaces: it only cost every write.
    connection.exec(QStringLiteral("DROP INDEX IF EXISTS PATHS_Folder"));
}

QString defaultCategoryName() { return QStringLiteral("Default"); }

// Returns the name the category was added under, or an empty string when it was there already.
// Check and insert are separate statements, so the caller's transaction is what holds them
// together.
QString ensureDefaultCategory(db::Connection& c)
{
    // Looked up by number, not by name, so a default category the user has renamed still counts.
    db::Statement there = c.prepare(QStringLiteral("SELECT 1 FROM CATEGORIES WHERE CatID = ?"));
    there.bind(1, kDefaultCategory);
    if (there.step())
        return {};
    // No two categories have names equal but for letter case.
    db::Statement taken = c.prepare(QStringLiteral("SELECT 1 FROM CATEGORIES WHERE CATEGORY = ? COLLATE JET_NOCASE"));
    QString name = defaultCategoryName();
    // When "Default" is taken, the names tried next are "Default (n)", with n counting up from
    // kDefaultCategory until one is free.
    for (int n = kDefaultCategory;; ++n) {
        taken.bind(1, name);
        const bool inUse = taken.step();
        // SQLite accepts a new bound value only after the statement is reset, and this one is
        // bound again on the next round.
        taken.reset();
        if (!inUse)
            break;
        name = defaultCategoryName() + QStringLiteral(" (%1)").arg(n);
    }
    c.prepare(QStringLiteral("INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (?, ?)"))
        .bindAll(kDefaultCategory, name)
        .run();
    return name;
}

// Builds the catalogue under a temporary name beside the target, so an error on the way leaves
// whatever stood at the path untouched.
void writeTemplate(const QString& path)
{
    const QString building = path + QStringLiteral(".building");
    QFile::remove(building);
    // A journal left by an interrupted run must go as well: SQLite could take it for the new
    // file's own and roll its old pages back into it.
    QFile::remove(building + QStringLiteral("-journal"));
    {
        // The block closes the connection before the file is renamed.
        db::Connection c;
        c.create(building);
        db::Transaction t(c);
        for (const Table& table : tables)
            c.exec(tableSql(table));
        createIndexes(c);
        ensureDefaultCategory(c);
        t.commit();
        // VACUUM cannot run inside a transaction, so it has to follow the commit.
        c.exec(QStringLiteral("VACUUM"));
    }
    // Both names lie in the same folder, so the rename stays within one file system, and on POSIX
    // it replaces an existing file in one step.
    if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(path).constData()) != 0) {
        // Saved first, because removing the file may overwrite errno.
        const int err = errno;
        QFile::remove(building);
        throw Error::fromErrno(err, path);
    }
}

} // namespace tarnell::catalogue::schema
