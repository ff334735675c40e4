#include "app/catalogue/jetconvert.h"

#include "app/catalogue/schema.h"
#include "platform/core/error.h"
#include "platform/db/database.h"
#include "platform/jet/jetreader.h"

#include <QElapsedTimer>
#include <QHash>

#include <cmath>
#include <limits>
#include <optional>

namespace tarnell::catalogue::jetconvert {

namespace {

using schema::Kind;

[[noreturn]] void refuse(const QString& why)
{
    throw Error(db::kEngineError, QStringLiteral("The file is not a catalogue: ") + why);
}

// The version that brought each table and column of the catalogue; what the
// upgrade adds to an older catalogue may be missing, nothing else.
int tableSince(const QString& table)
{
    static const QHash<QString, int> since = {{QStringLiteral("addresses"), 1},
                                              {QStringLiteral("customproperties"), 5},
                                              {QStringLiteral("loanerhistory"), 9}};
    return since.value(table.toLower(), 0);
}

int columnSince(const QString& table, const QString& column)
{
    static const QHash<QString, int> since = {
        {QStringLiteral("cds.loanerid"), 1},   {QStringLiteral("cds.loandate"), 1},
        {QStringLiteral("cds.returndate"), 1}, {QStringLiteral("cds.file"), 2},
        {QStringLiteral("cds.filename"), 2},   {QStringLiteral("cds.isaudiodisc"), 3},
        {QStringLiteral("cds.nid"), 4},        {QStringLiteral("cds.loanernote"), 6},
        {QStringLiteral("cds.itemscount"), 8}, {QStringLiteral("paths.trackinfo"), 3},
        {QStringLiteral("paths.keywords"), 8}, {QStringLiteral("paths.ext"), 12},
        // The upgrade adds the version itself to a catalogue without it.
        {QStringLiteral("dbinfo.version"), std::numeric_limits<int>::max()},
    };
    return std::max(tableSince(table), since.value(table.toLower() + QLatin1Char('.') + column.toLower(), 0));
}

const jet::Column* findColumn(const jet::Table& table, const QString& name)
{
    for (const jet::Column& c : table.columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// True when the table is among those named, or none are.
bool wanted(const QStringList& tables, const QString& name)
{
    return tables.isEmpty() || tables.contains(name, Qt::CaseInsensitive);
}

bool isKnownTable(const QString& name)
{
    return schema::tableNames().contains(name, Qt::CaseInsensitive);
}

// A table the catalogue knows is spelled as the catalogue spells it.
QString canonicalTable(const QString& name)
{
    for (const QString& t : schema::tableNames()) {
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    return name;
}

// The file's spelling of a table, or empty.
QString fileTable(const jet::Reader& reader, const QString& name)
{
    for (const QString& t : reader.tables()) {
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    return {};
}

// Version and name from the first DBINFO row.
void readInfo(jet::Reader& reader, Inspection& out)
{
    const jet::Table info = reader.open(fileTable(reader, QStringLiteral("DBINFO")));
    if (!reader.next())
        return;
    for (int i = 0; i < info.columns.size(); ++i) {
        const QVariant& v = reader.value(i);
        if (info.columns[i].name.compare(QLatin1String("VERSION"), Qt::CaseInsensitive) == 0 && v.isValid()) {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            out.version = ok && n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max()
                ? qint32(n)
                : 0;
        } else if (info.columns[i].name.compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0 && v.isValid()) {
            out.name = v.toString();
        }
    }
}

// A column the catalogue does not know, as close to its own type as can be.
QString columnSqlFor(const jet::Column& c, bool identity)
{
    QString type;
    switch (c.type) {
    case jet::Type::Boolean: type = QStringLiteral("INTEGER NOT NULL DEFAULT 0"); break;
    case jet::Type::Byte:
    case jet::Type::Integer:
    case jet::Type::Long:
        type = identity ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT") : QStringLiteral("INTEGER");
        break;
    case jet::Type::Currency:
    case jet::Type::Single:
    case jet::Type::Double:
    case jet::Type::Numeric: type = QStringLiteral("REAL"); break;
    case jet::Type::DateTime: type = QStringLiteral("DATETIME"); break;
    case jet::Type::Text: type = QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(qMax(1, c.size)); break;
    case jet::Type::Memo: type = QStringLiteral("TEXT COLLATE NOCASE"); break;
    case jet::Type::GUID: type = QStringLiteral("TEXT"); break;
    case jet::Type::OLE:
    case jet::Type::Binary:
    case jet::Type::Unknown: type = QStringLiteral("BLOB"); break;
    }
    return db::quotedName(c.name) + QLatin1Char(' ') + type;
}

// One column of the new table: its definition and what its values become.
struct Target {
    QString sql;
    std::optional<Kind> kind; // the catalogue's kind; none for a column it does not know
    bool identity = false;
};

// A date of the file in the stored form. The engine keeps the years 100 to
// 9999; a day count outside them (only a damaged or foreign file holds one)
// is moved to the nearest day this version keeps, and a value that is no
// number is left empty, each told.
QVariant dateValue(double days, const Adjusted& tell)
{
    const QString text = jet::dateText(days);
    if (!text.isEmpty())
        return QVariant(text);
    if (std::isnan(days)) {
        tell(QStringLiteral("the stored value is no date; left empty."));
        return {};
    }
    const bool after = days > 0;
    const QString kept = after ? QStringLiteral("9999-12-31 23:59:59") : QStringLiteral("0100-01-01 00:00:00");
    tell(QStringLiteral("the day %1 lies %2; kept as %3.")
             .arg(QString::number(days, 'g', 17),
                  after ? QStringLiteral("after the year 9999") : QStringLiteral("before the year 100"), kept));
    return QVariant(kept);
}

QVariant converted(const jet::Column& source, const Target& target, const QVariant& value, const Adjusted& tell)
{
    QVariant v = value;
    if (v.isValid()) {
        if (source.type == jet::Type::Boolean)
            v = QVariant(qint64(v.toBool() ? -1 : 0));
        else if (source.type == jet::Type::DateTime)
            v = dateValue(v.toDouble(), tell);
    }
    if (target.kind == Kind::YesNo) {
        // Yes/No is never Null; anything but zero is Yes.
        if (!v.isValid())
            return QVariant(qint64(0));
        bool number = false;
        const double d = v.toDouble(&number);
        if (number)
            return QVariant(qint64(d != 0 ? -1 : 0));
    }
    return v;
}

QList<Target> targetsOf(const jet::Table& table)
{
    const QList<schema::ColumnDef> known = schema::columnsOf(table.name);
    int autonumbers = 0;
    for (const jet::Column& c : table.columns)
        autonumbers += c.autonumber && c.type == jet::Type::Long;
    QList<Target> out;
    for (const jet::Column& c : table.columns) {
        Target t;
        for (const schema::ColumnDef& k : known) {
            if (k.name.compare(c.name, Qt::CaseInsensitive) == 0) {
                t.sql = schema::columnSql(table.name, k.name);
                t.kind = k.kind;
                t.identity = k.kind == Kind::Identity;
            }
        }
        if (!t.kind) {
            // Only a table's one identity keeps counting as one.
            t.identity = known.isEmpty() && autonumbers == 1 && c.autonumber && c.type == jet::Type::Long;
            t.sql = columnSqlFor(c, t.identity);
        }
        out << t;
    }
    return out;
}

// The next row of the table; a row that cannot be read is named by its place
// (unless the reader names the rows itself).
bool nextRow(jet::Reader& reader, const QString& table, qint64 row)
{
    try {
        return reader.next();
    } catch (const jet::RowsError&) {
        throw;
    } catch (const Error& e) {
        throw Error(e.number(), QStringLiteral("Row %1 of table %2 cannot be read: %3").arg(row).arg(table, e.description()));
    }
}

void copyTable(db::Connection& out, jet::Reader& reader, const QString& name, const Progress& progress,
               const Adjusted& adjusted)
{
    const jet::Table table = reader.open(name);
    const QString target = canonicalTable(table.name);
    const QList<Target> targets = targetsOf(table);
    QStringList definitions, marks;
    bool hasIdentity = false;
    for (const Target& t : targets) {
        definitions << t.sql;
        marks << QStringLiteral("?");
        hasIdentity = hasIdentity || t.identity;
    }
    if (definitions.isEmpty())
        refuse(QStringLiteral("table ") + table.name + QStringLiteral(" has no columns."));
    out.exec(QStringLiteral("CREATE TABLE ") + db::quotedName(target) + QStringLiteral(" (")
             + definitions.join(QStringLiteral(", ")) + QLatin1Char(')'));
    db::Statement insert = out.prepare(QStringLiteral("INSERT INTO ") + db::quotedName(target) + QStringLiteral(" VALUES (")
                                       + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    // A damaged page map must not make the copy run on and on.
    const qint64 most = table.rows * 2 + 100000;
    qint64 done = 0;
    QElapsedTimer lastReport;
    lastReport.start();
    if (progress)
        progress(table.name, 0, table.rows);
    while (nextRow(reader, table.name, done + 1)) {
        if (++done > most)
            throw Error(db::kEngineError, QStringLiteral("Table ") + table.name
                                               + QStringLiteral(" has more rows than it counts: the file is damaged."));
        for (int i = 0; i < targets.size(); ++i) {
            const auto tell = [&](const QString& what) {
                if (adjusted)
                    adjusted(QStringLiteral("Row %1 of table %2, column %3: %4")
                                 .arg(done)
                                 .arg(table.name, table.columns[i].name, what));
            };
            insert.bind(i + 1, converted(table.columns[i], targets[i], reader.value(i), tell));
        }
        try {
            insert.run();
        } catch (const Error& e) {
            throw Error(e.number(), QStringLiteral("Row %1 of table %2 cannot be taken over: %3")
                                        .arg(done)
                                        .arg(table.name, e.description()));
        }
        insert.reset();
        if (progress && lastReport.elapsed() >= 100) {
            progress(table.name, done, table.rows);
            lastReport.restart();
        }
    }
    if (progress)
        progress(table.name, done, table.rows);
    // Rows on pages that could not be read are missing without a word from
    // libmdb: the count in the table's definition tells.
    if (done < table.rows)
        throw Error(db::kEngineError, QStringLiteral("Table %1 has %2 rows, but only %3 of them can be read: the file "
                                                     "is damaged.")
                                          .arg(table.name)
                                          .arg(table.rows)
                                          .arg(done));
    if (hasIdentity && table.lastAutonumber > 0) {
        // Numbers the engine gave to rows deleted since are not given again.
        out.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"))
            .bindAll(table.lastAutonumber, target)
            .run();
        if (out.changes() == 0)
            out.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"))
                .bindAll(target, table.lastAutonumber)
                .run();
    }
}

} // namespace

Inspection inspect(jet::Reader& reader, const QStringList& tables)
{
    if (reader.format() == jet::Format::Jet3)
        throw Error(db::kEngineError, QStringLiteral("The catalogue is in the Jet 3 format of the first Windows "
                                                     "versions, which this version cannot read."));
    if (reader.format() != jet::Format::Jet4)
        throw Error(db::kEngineError, QStringLiteral("The file is in a format of the Windows database engine that "
                                                     "this version cannot read (only Jet 4 files can be converted)."));
    for (const QString& t : {QStringLiteral("CDS"), QStringLiteral("PATHS"), QStringLiteral("CATEGORIES"),
                             QStringLiteral("DBINFO")}) {
        if (fileTable(reader, t).isEmpty())
            refuse(QStringLiteral("it has no table ") + t + QLatin1Char('.'));
    }
    Inspection out;
    readInfo(reader, out);

    for (const QString& name : schema::tableNames()) {
        const QString inFile = fileTable(reader, name);
        if (inFile.isEmpty()) {
            if (out.version >= tableSince(name))
                refuse(QStringLiteral("it has no table ") + name + QLatin1Char('.'));
            continue;
        }
        const jet::Table table = reader.open(inFile);
        for (const schema::ColumnDef& c : schema::columnsOf(name)) {
            if (findColumn(table, c.name))
                continue;
            // ItemsCount was NumberOfItems before version 8; the upgrade renames it.
            if (c.name == QLatin1String("ItemsCount") && out.version < 8) {
                if (!findColumn(table, QStringLiteral("NumberOfItems")))
                    refuse(QStringLiteral("table CDS has no column NumberOfItems."));
                continue;
            }
            if (out.version >= columnSince(name, c.name))
                refuse(QStringLiteral("table ") + name + QStringLiteral(" has no column ") + c.name + QLatin1Char('.'));
        }
    }
    for (const QString& t : reader.tables()) {
        // SQLite keeps its own tables under this prefix.
        if (t.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            throw Error(db::kEngineError, QStringLiteral("The table ") + t
                                              + QStringLiteral(" cannot be taken over: its name is reserved."));
        if (wanted(tables, t))
            out.rows += reader.open(t).rows;
    }
    return out;
}

Inspection convert(jet::Reader& reader, const QString& newFile, const QString& key, const Progress& progress,
                   const Adjusted& adjusted, const QStringList& tables)
{
    const Inspection found = inspect(reader, tables);
    db::Connection out;
    out.create(newFile, key);
    // A file nobody knows of yet: a failure throws it away, so no journal is
    // needed, and the caller flushes it when it is complete.
    out.exec(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -32768;"));
    db::Transaction transaction(out);
    QStringList order;
    for (const QString& name : schema::tableNames()) {
        const QString inFile = fileTable(reader, name);
        if (!inFile.isEmpty())
            order << inFile;
    }
    for (const QString& t : reader.tables()) {
        if (!isKnownTable(t))
            order << t;
    }
    for (const QString& t : order) {
        if (wanted(tables, t))
            copyTable(out, reader, t, progress, adjusted);
    }
    // An older catalogue gets them from the upgrade, with the columns they need.
    if (found.version >= schema::kVersion && tables.isEmpty())
        schema::createIndexes(out);
    transaction.commit();
    out.close();
    return found;
}

} // namespace tarnell::catalogue::jetconvert
