#include "platform/db/userqueries.h"

#include "platform/db/jetfunctions.h"
#include "platform/db/jetsql.h"

#include <sqlite3.h>

#include <algorithm>

namespace tarnell::db::userqueries {

namespace {

constexpr char kModule[] = "jet_lookup";
// The most rows a table on the right of a LEFT JOIN is copied with: at most a
// few milliseconds for a query, whatever rows it reads.
constexpr qint64 kSmallTable = 10000;

// A statement on a bare handle, finalized however the scope ends.
class Query {
public:
    Query(sqlite3* db, const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        rc_ = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt_, nullptr);
    }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    bool ok() const { return rc_ == SQLITE_OK && stmt_; }
    bool step() { return ok() && sqlite3_step(stmt_) == SQLITE_ROW; }
    QString text(int column) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column)) : QString();
    }
    qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    sqlite3_stmt* handle() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

void run(sqlite3* db, const QString& sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    const QString text = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        throw errorFor(db, rc, sql + QStringLiteral(": ") + text);
}

// SQLite's rule for the affinity of a declared type: only numbers compare
// the same in every collation and against every kind of value.
bool numericAffinity(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return true;
    if (t.isEmpty() || t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("BLOB")))
        return false;
    return true; // REAL, FLOAT, DOUBLE, NUMERIC, DATETIME ...
}

struct ColumnInfo {
    QString name, type, collation; // collation empty for BINARY
    bool text = false;             // declared NOCASE: the program's comparison
    bool key = false;              // rows are found by it through an index
    bool rowid = false;            // the integer primary key: the rowid itself
    bool primaryKey = false;       // one of the primary key's columns
};

struct TableInfo {
    QString name;
    QList<ColumnInfo> columns;
    bool anyText = false;
    bool rowid = true; // false for a table WITHOUT ROWID
};

// A table of the file as SQLite declares it.
TableInfo describeTable(sqlite3* db, const QString& name)
{
    TableInfo t;
    t.name = name;
    int primaryKeys = 0;
    qsizetype integerKey = -1;
    {
        Query info(db, QStringLiteral("PRAGMA main.table_info(") + quotedName(name) + QLatin1Char(')'));
        while (info.step()) {
            ColumnInfo c;
            c.name = info.text(1);
            c.type = info.text(2);
            const char* collation = nullptr;
            if (sqlite3_table_column_metadata(db, "main", name.toUtf8().constData(), c.name.toUtf8().constData(), nullptr,
                                              &collation, nullptr, nullptr, nullptr)
                    == SQLITE_OK
                && collation && sqlite3_stricmp(collation, "BINARY") != 0)
                c.collation = QString::fromUtf8(collation);
            c.text = c.collation.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0;
            t.anyText = t.anyText || c.text;
            if (info.integer(5) > 0) {
                c.primaryKey = true;
                ++primaryKeys;
                if (c.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    integerKey = t.columns.size();
            }
            t.columns.append(c);
        }
    }
    {
        Query sql(db, QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?1"));
        if (sql.ok()) {
            const QByteArray n = name.toUtf8();
            sqlite3_bind_text(sql.handle(), 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        }
        t.rowid = sql.step() && !sql.text(0).simplified().contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
    }
    // The integer primary key is the rowid; every index finds rows by its first column.
    if (t.rowid && primaryKeys == 1 && integerKey >= 0)
        t.columns[integerKey].key = t.columns[integerKey].rowid = true;
    QStringList indexes;
    {
        // seq, name, unique, origin, partial
        Query list(db, QStringLiteral("PRAGMA main.index_list(") + quotedName(name) + QLatin1Char(')'));
        while (list.step()) {
            if (list.integer(4) == 0)
                indexes << list.text(1);
        }
    }
    for (const QString& index : indexes) {
        // seqno, cid, name, desc, coll, key
        Query first(db, QStringLiteral("PRAGMA main.index_xinfo(") + quotedName(index) + QLatin1Char(')'));
        if (!first.step() || first.integer(5) == 0)
            continue;
        const qint64 cid = first.integer(1);
        if (cid < 0 || cid >= t.columns.size())
            continue;
        ColumnInfo& c = t.columns[cid];
        const QString collation = first.text(4);
        if (collation.compare(c.collation.isEmpty() ? QStringLiteral("BINARY") : c.collation, Qt::CaseInsensitive) == 0)
            c.key = true;
    }
    // A text column compares in another collation than its indexes'.
    for (ColumnInfo& c : t.columns)
        c.key = c.key && !c.text && numericAffinity(c.type);
    return t;
}

QString lookupName(const QString& table) { return QStringLiteral("jet_lookup_") + table; }

// SQLite's own tables (sqlite_sequence, sqlite_stat1 ...).
bool isInternal(const QString& name) { return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive); }

// --- the virtual table ------------------------------------------------------------------
//
// It reads its table through a statement of its own on the same connection:
// the columns the query uses, and the rows the constraints on number columns
// let through, which the real table's indexes find. Constraints on text
// columns are left to SQLite (they compare in the program's collation, no
// index of the file's does), and SQLite checks every constraint again.

struct LookupTable {
    sqlite3_vtab base{};
    sqlite3* db = nullptr;
    TableInfo table;
};

struct LookupCursor {
    sqlite3_vtab_cursor base{};
    sqlite3_stmt* stmt = nullptr;
    QByteArray sql; // what stmt was made from
    bool eof = true;
};

int fail(sqlite3_vtab* vtab, sqlite3* db, int rc)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(db));
    return rc;
}

int lookupConnect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** error)
{
    if (argc < 4) {
        *error = sqlite3_mprintf("%s needs the name of a table", kModule);
        return SQLITE_ERROR;
    }
    QString name = QString::fromUtf8(argv[3]).trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    auto* vtab = new LookupTable;
    vtab->db = db;
    vtab->table = describeTable(db, name);
    QStringList columns;
    for (const ColumnInfo& c : vtab->table.columns) {
        QString d = quotedName(c.name);
        if (!c.type.isEmpty())
            d += QLatin1Char(' ') + c.type;
        if (c.text)
            d += QStringLiteral(" COLLATE ") + QLatin1String(jet::kNoCase);
        else if (!c.collation.isEmpty())
            d += QStringLiteral(" COLLATE ") + quotedName(c.collation);
        columns << d;
    }
    const QByteArray declaration = (QStringLiteral("CREATE TABLE x(") + columns.join(QStringLiteral(", ")) + QLatin1Char(')')).toUtf8();
    const int rc = vtab->table.columns.isEmpty() ? SQLITE_ERROR : sqlite3_declare_vtab(db, declaration.constData());
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s: no table %s to read", kModule, argv[3]);
        delete vtab;
        return SQLITE_ERROR;
    }
    *out = &vtab->base;
    return SQLITE_OK;
}

int lookupDisconnect(sqlite3_vtab* vtab)
{
    delete reinterpret_cast<LookupTable*>(vtab);
    return SQLITE_OK;
}

int lookupBestIndex(sqlite3_vtab* base, sqlite3_index_info* info)
{
    const auto* vtab = reinterpret_cast<LookupTable*>(base);
    const QList<ColumnInfo>& columns = vtab->table.columns;
    QStringList where;
    bool found = false, unique = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const sqlite3_index_info::sqlite3_index_constraint& c = info->aConstraint[i];
        if (!c.usable)
            continue;
        const bool rowid = c.iColumn < 0;
        if (!rowid && (c.iColumn >= columns.size() || columns[c.iColumn].text || !numericAffinity(columns[c.iColumn].type)))
            continue;
        const char* op = nullptr;
        switch (c.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ: op = "="; break;
        case SQLITE_INDEX_CONSTRAINT_GT: op = ">"; break;
        case SQLITE_INDEX_CONSTRAINT_GE: op = ">="; break;
        case SQLITE_INDEX_CONSTRAINT_LT: op = "<"; break;
        case SQLITE_INDEX_CONSTRAINT_LE: op = "<="; break;
        default: break;
        }
        if (!op)
            continue;
        info->aConstraintUsage[i].argvIndex = int(where.size()) + 1;
        where << (rowid ? QStringLiteral("rowid") : quotedName(columns[c.iColumn].name)) + QLatin1Char(' ')
                + QLatin1String(op) + QStringLiteral(" ?") + QString::number(where.size() + 1);
        if (c.op == SQLITE_INDEX_CONSTRAINT_EQ && (rowid || columns[c.iColumn].key)) {
            found = true;
            unique = unique || rowid || columns[c.iColumn].rowid;
        }
    }
    // Every column keeps its place; those the query does not read are Null.
    QStringList select;
    for (qsizetype k = 0; k < columns.size(); ++k) {
        const bool used = k >= 63 ? (info->colUsed & (sqlite3_uint64(1) << 63)) != 0
                                  : (info->colUsed & (sqlite3_uint64(1) << k)) != 0;
        select << (used ? quotedName(columns[k].name) : QStringLiteral("NULL"));
    }
    const QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(", rowid FROM main.")
        + quotedName(vtab->table.name) + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    info->idxStr = sqlite3_mprintf("%s", sql.toUtf8().constData());
    info->needToFreeIdxStr = 1;
    // Rows found by a key cost next to nothing; any other way reads the table.
    info->estimatedRows = found ? (unique ? 1 : 10) : (where.isEmpty() ? 1000000 : 100000);
    info->estimatedCost = found ? (unique ? 1.0 : 10.0) : double(info->estimatedRows);
    if (found && unique)
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    return SQLITE_OK;
}

int lookupOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    auto* cursor = new LookupCursor;
    *out = &cursor->base;
    return SQLITE_OK;
}

int lookupClose(sqlite3_vtab_cursor* base)
{
    auto* cursor = reinterpret_cast<LookupCursor*>(base);
    sqlite3_finalize(cursor->stmt);
    delete cursor;
    return SQLITE_OK;
}

int lookupStep(LookupCursor* cursor)
{
    const int rc = sqlite3_step(cursor->stmt);
    cursor->eof = rc != SQLITE_ROW;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return SQLITE_OK;
    auto* vtab = reinterpret_cast<LookupTable*>(cursor->base.pVtab);
    return fail(&vtab->base, vtab->db, rc);
}

int lookupFilter(sqlite3_vtab_cursor* base, int, const char* idxStr, int argc, sqlite3_value** argv)
{
    auto* cursor = reinterpret_cast<LookupCursor*>(base);
    auto* vtab = reinterpret_cast<LookupTable*>(base->pVtab);
    if (!cursor->stmt || cursor->sql != idxStr) {
        sqlite3_finalize(cursor->stmt);
        cursor->stmt = nullptr;
        cursor->sql = idxStr;
        const int rc = sqlite3_prepare_v2(vtab->db, idxStr, -1, &cursor->stmt, nullptr);
        if (rc != SQLITE_OK)
            return fail(&vtab->base, vtab->db, rc);
    } else {
        sqlite3_reset(cursor->stmt);
    }
    for (int i = 0; i < argc; ++i) {
        const int rc = sqlite3_bind_value(cursor->stmt, i + 1, argv[i]);
        if (rc != SQLITE_OK)
            return fail(&vtab->base, vtab->db, rc);
    }
    return lookupStep(cursor);
}

int lookupNext(sqlite3_vtab_cursor* base) { return lookupStep(reinterpret_cast<LookupCursor*>(base)); }

int lookupEof(sqlite3_vtab_cursor* base) { return reinterpret_cast<LookupCursor*>(base)->eof ? 1 : 0; }

int lookupColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    sqlite3_result_value(context, sqlite3_column_value(reinterpret_cast<LookupCursor*>(base)->stmt, column));
    return SQLITE_OK;
}

int lookupRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid)
{
    sqlite3_stmt* stmt = reinterpret_cast<LookupCursor*>(base)->stmt;
    *rowid = sqlite3_column_int64(stmt, sqlite3_column_count(stmt) - 1);
    return SQLITE_OK;
}

const sqlite3_module kLookupModule = {
    1,                 // iVersion
    lookupConnect,     // xCreate
    lookupConnect,     // xConnect
    lookupBestIndex,   // xBestIndex
    lookupDisconnect,  // xDisconnect
    lookupDisconnect,  // xDestroy
    lookupOpen,        // xOpen
    lookupClose,       // xClose
    lookupFilter,      // xFilter
    lookupNext,        // xNext
    lookupEof,         // xEof
    lookupColumn,      // xColumn
    lookupRowid,       // xRowid
    nullptr,           // xUpdate: it only reads
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// A table as the copy of the schema has it: its columns' names and declared
// types, and its primary key where it makes the rowid or there is no rowid
// (what SQLite names and traces a result column by). Made from what SQLite
// reports, never from the file's own text, so nothing of the file runs.
QString definitionOf(const TableInfo& t)
{
    QStringList columns, keys;
    for (const ColumnInfo& c : t.columns) {
        QString d = quotedName(c.name);
        if (!c.type.isEmpty())
            d += QLatin1Char(' ') + c.type;
        if (c.rowid)
            d += QStringLiteral(" PRIMARY KEY");
        columns << d;
        if (c.primaryKey)
            keys << quotedName(c.name);
    }
    if (!t.rowid && !keys.isEmpty())
        columns << QStringLiteral("PRIMARY KEY (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    return QStringLiteral("CREATE TABLE ") + quotedName(t.name) + QLatin1Char('(') + columns.join(QStringLiteral(", "))
        + QLatin1Char(')') + (t.rowid || keys.isEmpty() ? QString() : QStringLiteral(" WITHOUT ROWID"));
}

// The copy of the file's schema in memory, never run: the tables, then the
// views over them as their makers wrote them (a view is only read when it is
// made); what cannot be made there is described as SQLite describes it on the
// file. Null when memory is short.
sqlite3* copySchema(sqlite3* db, const QList<TableInfo>& tables)
{
    sqlite3* copy = nullptr;
    if (sqlite3_open_v2(":memory:", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK
        || jet::registerFunctions(copy, jet::Functions::WithLike) != SQLITE_OK) {
        sqlite3_close_v2(copy);
        return nullptr;
    }
    for (const TableInfo& t : tables)
        sqlite3_exec(copy, definitionOf(t).toUtf8().constData(), nullptr, nullptr, nullptr);
    Query list(db, QStringLiteral("SELECT sql, name FROM main.sqlite_master WHERE type = 'view' AND sql IS NOT NULL "
                                  "ORDER BY rowid"));
    while (list.step()) {
        const QString sql = list.text(0);
        if (isInternal(list.text(1)) || !sql.simplified().startsWith(QLatin1String("CREATE VIEW"), Qt::CaseInsensitive))
            continue;
        Query make(copy, sql); // its first statement alone
        if (make.ok())
            sqlite3_step(make.handle());
    }
    return copy;
}

} // namespace

int registerModule(sqlite3* db) { return sqlite3_create_module_v2(db, kModule, &kLookupModule, nullptr, nullptr); }

// --- the shadows ------------------------------------------------------------------------

Shadows::Shadows(sqlite3* db) : db_(db) {}

Shadows::~Shadows() { sqlite3_close_v2(schema_); }

void Shadows::drop()
{
    while (!made_.isEmpty()) {
        const QString what = made_.takeLast();
        const qsizetype blank = what.indexOf(QLatin1Char(' '));
        run(db_, QStringLiteral("DROP ") + what.left(blank) + QStringLiteral(" IF EXISTS temp.") + what.mid(blank + 1));
    }
    tables_.clear();
}

void Shadows::update()
{
    qint64 version = -1;
    {
        Query v(db_, QStringLiteral("PRAGMA main.schema_version"));
        if (!v.step())
            throw errorFor(db_, sqlite3_errcode(db_), QStringLiteral("PRAGMA main.schema_version"));
        version = v.integer(0);
    }
    if (version == version_)
        return;
    version_ = -1;
    drop();
    QStringList names;
    {
        Query list(db_, QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'table' ORDER BY rowid"));
        while (list.step()) {
            if (!isInternal(list.text(0)) && !list.text(1).startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
                names << list.text(0);
        }
    }
    QList<TableInfo> infos;
    for (const QString& name : names)
        infos.append(describeTable(db_, name));
    for (const TableInfo& t : infos) {
        const QString& name = t.name;
        if (!t.anyText)
            continue;
        QStringList columns;
        QStringList keys;
        for (const ColumnInfo& c : t.columns) {
            columns << (c.text ? quotedName(c.name) + QStringLiteral(" COLLATE ") + QLatin1String(jet::kNoCase)
                                     + QStringLiteral(" AS ") + quotedName(c.name)
                               : quotedName(c.name));
            if (c.key)
                keys << c.name.toLower();
        }
        run(db_, QStringLiteral("CREATE TEMP VIEW ") + quotedName(name) + QStringLiteral(" AS SELECT ")
                     + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM main.") + quotedName(name));
        made_ << QStringLiteral("VIEW ") + quotedName(name);
        Table& shadow = tables_[name.toLower()];
        if (t.rowid && !keys.isEmpty()) {
            run(db_, QStringLiteral("CREATE VIRTUAL TABLE temp.") + quotedName(lookupName(name)) + QStringLiteral(" USING ")
                         + QLatin1String(kModule) + QLatin1Char('(') + quotedName(name) + QLatin1Char(')'));
            made_ << QStringLiteral("TABLE ") + quotedName(lookupName(name));
            shadow.lookup = quotedName(lookupName(name));
            shadow.keys = keys;
            shadow.keys << QStringLiteral("rowid") << QStringLiteral("oid") << QStringLiteral("_rowid_");
        }
    }
    sqlite3_close_v2(schema_);
    schema_ = copySchema(db_, infos);
    version_ = version;
}

QString Shadows::forRunning(const QString& sql) const
{
    if (tables_.isEmpty())
        return sql;
    return jetsql::readLeftJoinedTablesThrough(sql, [this](const QString& table, const QStringList& keys) {
        const auto it = tables_.constFind(table.toLower());
        if (it == tables_.cend() || it->lookup.isEmpty())
            return QString();
        if (std::none_of(keys.begin(), keys.end(), [&](const QString& k) { return it->keys.contains(k.toLower()); }))
            return QString();
        // A small table is read whole once, as a view on the right of a LEFT
        // JOIN is, and then found through an index made for the query faster
        // than row by row through a statement: the category names beside
        // every file a search finds. Its highest rowid tells its size.
        Query size(db_, QStringLiteral("SELECT max(rowid) FROM main.") + quotedName(table));
        return size.step() && size.integer(0) <= kSmallTable ? QString() : it->lookup;
    });
}

std::shared_ptr<const QList<ResultColumn>> Shadows::describe(const QString& sql) const
{
    if (!schema_)
        return nullptr;
    Query s(schema_, sql);
    if (!s.ok())
        return nullptr;
    auto out = std::make_shared<QList<ResultColumn>>();
    const int n = sqlite3_column_count(s.handle());
    for (int i = 0; i < n; ++i) {
        const char* table = sqlite3_column_table_name(s.handle(), i);
        const char* column = sqlite3_column_origin_name(s.handle(), i);
        out->append({QString::fromUtf8(sqlite3_column_name(s.handle(), i)),
                     {table ? QString::fromUtf8(table) : QString(), column ? QString::fromUtf8(column) : QString()}});
    }
    return out;
}

} // namespace tarnell::db::userqueries
