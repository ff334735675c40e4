#include "app/catalogue/upgrade.h"

#include "app/catalogue/dbinfo.h"
#include "app/catalogue/frmprogress.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/inputblock.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/fileio.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"
#include "platform/volumes/volumes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <sqlite3.h>

#include <cerrno>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnell::catalogue {

namespace {

using db::Connection;
using db::Statement;

// A step that failed, with the message to show.
struct StepFailed {
    QString message;
};

template <typename F>
void step(const QString& prefix, F&& work)
{
    try {
        work();
    } catch (const Error& e) {
        throw StepFailed{prefix + e.description()};
    }
}

void warn(const QString& text, QWidget* owner)
{
    dialogs::msgBox(text, dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), owner);
}

QByteArray local(const QString& path) { return QFile::encodeName(path); }

// What the user's Cancel looks like to work that may be cancelled (only an
// upgrade of a freshly converted catalogue may).
std::function<bool()> cancelCheck;

struct Cancelled {};

void stopIfCancelled()
{
    if (cancelCheck && cancelCheck())
        throw Cancelled{};
}

// --- the file's tables and columns -------------------------------------------------

// The table's name as the file spells it; empty when there is no such table.
QString tableName(Connection& c, const QString& table)
{
    Statement s = c.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    s.bind(1, table);
    return s.step() ? s.text(0) : QString();
}

struct ColumnInfo {
    QString name;
    QString type;
    bool key = false;
};

QList<ColumnInfo> columnsOf(Connection& c, const QString& table)
{
    Statement s = c.prepare(QStringLiteral("PRAGMA table_info(") + db::quotedName(table) + QLatin1Char(')'));
    QList<ColumnInfo> out;
    while (s.step())
        out.append({s.text(QStringLiteral("name")), s.text(QStringLiteral("type")), s.integer(QStringLiteral("pk")) > 0});
    return out;
}

std::optional<ColumnInfo> findColumn(Connection& c, const QString& table, const QString& column)
{
    for (const ColumnInfo& info : columnsOf(c, table)) {
        if (info.name.compare(column, Qt::CaseInsensitive) == 0)
            return info;
    }
    return std::nullopt;
}

bool hasColumn(Connection& c, const QString& table, const QString& column)
{
    return findColumn(c, table, column).has_value();
}

void createTable(Connection& c, const QString& table)
{
    if (tableName(c, table).isEmpty())
        c.exec(schema::createTableSql(table));
}

void addColumn(Connection& c, const QString& table, const QString& column)
{
    const QString name = tableName(c, table);
    if (name.isEmpty())
        throw Error(db::kStatementError, QStringLiteral("no such table: ") + table);
    if (!hasColumn(c, name, column))
        c.exec(QStringLiteral("ALTER TABLE ") + db::quotedName(name) + QStringLiteral(" ADD COLUMN ")
               + schema::columnSql(table, column));
}

// True when the declared type gives the column floating-point affinity.
bool isFloatType(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")) || t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")))
        return false;
    return t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB"));
}

// --- rebuilding a table (no RENAME or DROP COLUMN in this engine) --------------------

// One part of a CREATE TABLE's list: a column with its definition, or a table
// constraint.
struct Part {
    QString name; // the column's name; empty for a table constraint
    QString text;
    QString source; // what fills the column from the old table; "NULL" for nothing
};

// The column's name at the start of a definition, unquoted; where it ends.
QString leadingName(const QString& part, qsizetype* end)
{
    if (part.isEmpty())
        return {};
    const QChar first = part.at(0);
    const QChar close = first == QLatin1Char('[') ? QLatin1Char(']')
        : (first == QLatin1Char('"') || first == QLatin1Char('`')) ? first
                                                                   : QChar();
    if (close.isNull()) {
        qsizetype i = 0;
        while (i < part.size() && !part.at(i).isSpace())
            ++i;
        *end = i;
        return part.left(i);
    }
    QString name;
    for (qsizetype i = 1; i < part.size(); ++i) {
        if (part.at(i) == close) {
            if (close != QLatin1Char(']') && i + 1 < part.size() && part.at(i + 1) == close) {
                name += close;
                ++i;
                continue;
            }
            *end = i + 1;
            return name;
        }
        name += part.at(i);
    }
    *end = part.size();
    return name;
}

QList<Part> definitionsOf(Connection& c, const QString& table)
{
    Statement s = c.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
    s.bind(1, table);
    if (!s.step())
        throw Error(db::kStatementError, QStringLiteral("no such table: ") + table);
    const QString sql = s.text(0);
    const qsizetype open = sql.indexOf(QLatin1Char('('));
    const qsizetype close = sql.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        throw Error(db::kEngineError, QStringLiteral("The definition of table ") + table + QStringLiteral(" cannot be read."));

    // Split at the commas outside brackets and quotes.
    QStringList texts;
    QString current;
    int depth = 0;
    QChar quote;
    for (qsizetype i = open + 1; i < close; ++i) {
        const QChar ch = sql.at(i);
        if (!quote.isNull()) {
            current += ch;
            if (ch == quote) {
                if (quote != QLatin1Char(']') && i + 1 < close && sql.at(i + 1) == quote)
                    current += sql.at(++i);
                else
                    quote = QChar();
            }
            continue;
        }
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'') || ch == QLatin1Char('`'))
            quote = ch;
        else if (ch == QLatin1Char('['))
            quote = QLatin1Char(']');
        else if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        else if (ch == QLatin1Char(',') && depth == 0) {
            texts << current.trimmed();
            current.clear();
            continue;
        }
        current += ch;
    }
    texts << current.trimmed();

    static const QStringList constraintWords = {QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"),
                                                QStringLiteral("UNIQUE"), QStringLiteral("CHECK"),
                                                QStringLiteral("FOREIGN")};
    QList<Part> parts;
    for (const QString& text : texts) {
        qsizetype end = 0;
        const QString name = leadingName(text, &end);
        const bool constraint = !text.startsWith(QLatin1Char('"')) && !text.startsWith(QLatin1Char('['))
            && !text.startsWith(QLatin1Char('`')) && constraintWords.contains(name, Qt::CaseInsensitive);
        if (constraint)
            parts.append({QString(), text, QString()});
        else
            parts.append({name, text, db::quotedName(name)});
    }
    return parts;
}

// The progress window, loaded when it is not, with the upgrade's explanation.
frmProgress* progressWindow(QWidget* owner, const QString& shownPath, const QString& file)
{
    frmProgress* window = frmProgress::ProgressShown() ? frmProgress::loaded() : frmProgress::load(owner);
    window->LB1->setText(QStringLiteral("Updating database \"") + shownPath
                         + QStringLiteral("\". This could take several minutes depending on the amount of files in the "
                                          "database. Please wait until the process has finished."));
    window->LB2->setText(file);
    window->setWindowTitle(QStringLiteral("Tarnell - Updating database, please wait..."));
    window->show();
    return window;
}

// Runs the copy statement (bound with the last rowid done and the last one of
// the batch) over the table's rows in batches, showing how far it got.
void copyRows(Connection& c, const QString& table, const QString& copySql)
{
    constexpr int kBatch = 20000;
    qint64 total = 0;
    {
        Statement count = c.prepare(QStringLiteral("SELECT count(*) FROM ") + db::quotedName(table));
        count.step();
        total = count.integer(0);
    }
    Statement batch = c.prepare(QStringLiteral("SELECT max(rowid), count(*) FROM (SELECT rowid FROM ") + db::quotedName(table)
                                + QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT ") + QString::number(kBatch)
                                + QLatin1Char(')'));
    Statement copy = c.prepare(copySql);
    frmProgress* window = frmProgress::loaded();
    qint64 done = 0;
    qint64 after = std::numeric_limits<qint64>::min();
    QElapsedTimer lastRefresh;
    for (;;) {
        if (window && (!lastRefresh.isValid() || lastRefresh.elapsed() > 100)) {
            stopIfCancelled();
            window->LB2->setText(QStringLiteral("Rebuilding table ") + table);
            window->ShowProgress(total > 0 ? float(100.0 * double(done) / double(total)) : 0.0f,
                                 rebuildProgressText(done, total));
            lastRefresh.start();
        }
        batch.bind(1, after);
        batch.step();
        const qint64 rows = batch.integer(1);
        const qint64 upTo = batch.integer(0);
        batch.reset();
        if (rows == 0)
            break;
        copy.bindAll(after, upTo).run();
        copy.reset();
        done += rows;
        after = upTo;
    }
}

// Makes the table anew from the parts, filling each column from its source,
// and keeps its rows' order, its indexes, its triggers and its identity counter.
void rebuildTable(Connection& c, const QString& table, const QList<Part>& parts)
{
    const QString building = QStringLiteral("tarnell_rebuild");
    QStringList extras; // indexes and triggers
    {
        Statement s = c.prepare(QStringLiteral(
            "SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = ? AND sql IS NOT NULL"));
        s.bind(1, table);
        while (s.step())
            extras << s.text(0);
    }
    std::optional<qint64> counter;
    if (!tableName(c, QStringLiteral("sqlite_sequence")).isEmpty()) {
        Statement s = c.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
        s.bind(1, table);
        if (s.step())
            counter = s.integer(0);
    }
    bool hasKey = false;
    for (const ColumnInfo& info : columnsOf(c, table))
        hasKey = hasKey || info.key;

    QStringList definitions, names, sources;
    if (!hasKey) {
        // Rows without a key of their own keep their row numbers, and so their order.
        names << QStringLiteral("rowid");
        sources << QStringLiteral("rowid");
    }
    for (const Part& p : parts) {
        definitions << p.text;
        if (!p.name.isEmpty()) {
            names << db::quotedName(p.name);
            sources << p.source;
        }
    }
    c.exec(QStringLiteral("DROP TABLE IF EXISTS ") + building);
    c.exec(QStringLiteral("CREATE TABLE ") + building + QStringLiteral(" (") + definitions.join(QStringLiteral(", "))
           + QLatin1Char(')'));
    copyRows(c, table,
             QStringLiteral("INSERT INTO ") + building + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                 + QStringLiteral(") SELECT ") + sources.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                 + db::quotedName(table) + QStringLiteral(" WHERE rowid > ? AND rowid <= ? ORDER BY rowid"));
    c.exec(QStringLiteral("DROP TABLE ") + db::quotedName(table));
    c.exec(QStringLiteral("ALTER TABLE ") + building + QStringLiteral(" RENAME TO ") + db::quotedName(table));
    for (const QString& sql : extras)
        c.exec(sql);
    if (counter) {
        // Identities are never given twice, also not those of deleted rows.
        c.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?")).bindAll(*counter, table).run();
        if (c.changes() == 0)
            c.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)")).bindAll(table, *counter).run();
    }
}

// NumberOfItems becomes ItemsCount, in its place.
void renameItemsCount(Connection& c)
{
    const QString cds = tableName(c, QStringLiteral("CDS"));
    if (cds.isEmpty())
        throw Error(db::kStatementError, QStringLiteral("no such table: CDS"));
    if (hasColumn(c, cds, QStringLiteral("ItemsCount")))
        return;
    if (!hasColumn(c, cds, QStringLiteral("NumberOfItems")))
        throw Error(db::kItemNotFound, QStringLiteral("Item not found in this collection (NumberOfItems)."));
    QList<Part> parts = definitionsOf(c, cds);
    for (Part& p : parts) {
        if (p.name.compare(QLatin1String("NumberOfItems"), Qt::CaseInsensitive) == 0) {
            qsizetype end = 0;
            leadingName(p.text, &end);
            p.text = QStringLiteral("ItemsCount") + p.text.mid(end);
            p.name = QStringLiteral("ItemsCount");
        }
    }
    rebuildTable(c, cds, parts);
}

// PATHS.SIZE becomes a floating-point column, after the others (where the
// column added for it always ended up). A half-done widening (an nSize column
// left behind) is finished.
void widenSize(Connection& c)
{
    const QString paths = tableName(c, QStringLiteral("PATHS"));
    if (paths.isEmpty())
        throw Error(db::kStatementError, QStringLiteral("no such table: PATHS"));
    const std::optional<ColumnInfo> size = findColumn(c, paths, QStringLiteral("SIZE"));
    const bool leftOver = hasColumn(c, paths, QStringLiteral("nSize"));
    if (size && isFloatType(size->type) && !leftOver)
        return;
    QList<Part> parts;
    qsizetype firstConstraint = -1;
    for (const Part& p : definitionsOf(c, paths)) {
        if (p.name.compare(QLatin1String("SIZE"), Qt::CaseInsensitive) == 0
            || p.name.compare(QLatin1String("nSize"), Qt::CaseInsensitive) == 0)
            continue;
        if (p.name.isEmpty() && firstConstraint < 0)
            firstConstraint = parts.size();
        parts << p;
    }
    const Part widened{QStringLiteral("SIZE"), schema::columnSql(QStringLiteral("PATHS"), QStringLiteral("SIZE")),
                       size ? db::quotedName(size->name) : leftOver ? QStringLiteral("nSize") : QStringLiteral("NULL")};
    parts.insert(firstConstraint < 0 ? parts.size() : firstConstraint, widened);
    rebuildTable(c, paths, parts);
}

// --- filling the file extensions -------------------------------------------------------

struct FillPrefixes {
    QString row;       // a row cannot be saved
    QString afterLast; // the rows cannot be read
};

void fillExtensions(Connection& c, const FillPrefixes& prefixes, QElapsedTimer& lastRefresh, QWidget* owner,
                    const QString& shownPath)
{
    progressWindow(owner, shownPath, QStringLiteral("Opening data..."));
    QCoreApplication::processEvents();

    qint64 total = 0;
    step(prefixes.afterLast, [&] {
        Statement count = c.prepare(
            QStringLiteral("SELECT count(*) FROM PATHS WHERE length(Filename) > 0 AND EXT IS NULL"));
        count.step();
        total = count.integer(0);
    });
    Statement next;
    Statement save;
    step(prefixes.afterLast, [&] {
        next = c.prepare(QStringLiteral("SELECT rowid, Filename FROM PATHS WHERE rowid > ? AND length(Filename) > 0 "
                                        "AND EXT IS NULL ORDER BY rowid LIMIT 2000"));
    });
    step(prefixes.row, [&] { save = c.prepare(QStringLiteral("UPDATE PATHS SET EXT = ? WHERE rowid = ?")); });

    qint64 row = 0;
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        // A batch at a time: the rows are changed while none is being read.
        std::vector<std::pair<qint64, QString>> batch;
        step(prefixes.afterLast, [&] {
            next.bind(1, after);
            while (next.step())
                batch.emplace_back(next.integer(0), next.text(1));
            next.reset();
        });
        if (batch.empty())
            break;
        for (const auto& item : batch) {
            const qint64 rowid = item.first;
            const QString& filename = item.second;
            ++row;
            if (!lastRefresh.isValid() || lastRefresh.elapsed() > 100) {
                stopIfCancelled();
                if (frmProgress* w = frmProgress::loaded()) {
                    w->LB2->setText(filename);
                    w->ShowProgress(total > 0 ? float(100.0f / float(total) * float(row)) : 0.0f,
                                    fillProgressText(row, total));
                }
                lastRefresh.start();
            }
            step(prefixes.row, [&] {
                save.bindAll(QLTModule::GetExtension(filename, false).left(255), rowid).run();
                save.reset();
            });
            after = rowid;
        }
    }
    frmProgress::unload();
}

// --- the steps -----------------------------------------------------------------------

class Upgrade {
public:
    Upgrade(Connection& connection, QString path, QWidget* owner)
        : connection_(connection), path_(std::move(path)), owner_(owner)
    {
    }

    // Runs every step the version asks for in one transaction and commits. True
    // when PATHS had its EXT column already (nothing was filled).
    bool run(qint32 v)
    {
        step(QStringLiteral("Updating ADDRESSES: "), [&] { transaction_.emplace(connection_); });
        const QString cds = QStringLiteral("CDS");
        const QString paths = QStringLiteral("PATHS");
        const QString updatingCds = QStringLiteral("Updating CDS: ");
        if (v < 1) {
            step(QStringLiteral("Updating ADDRESSES: "), [&] { createTable(db(), QStringLiteral("ADDRESSES")); });
            step(updatingCds, [&] {
                for (const char* col : {"LOANERID", "LOANDATE", "RETURNDATE"})
                    addColumn(db(), cds, QString::fromLatin1(col));
            });
        }
        if (v < 2) {
            step(updatingCds, [&] {
                addColumn(db(), cds, QStringLiteral("FILE"));
                addColumn(db(), cds, QStringLiteral("FILENAME"));
            });
        }
        if (v < 3) {
            step(updatingCds, [&] { addColumn(db(), cds, QStringLiteral("ISAUDIODISC")); });
            step(QStringLiteral("Updating PATHS: "), [&] { addColumn(db(), paths, QStringLiteral("TRACKINFO")); });
        }
        if (v < 4) {
            step(updatingCds, [&] { addColumn(db(), cds, QStringLiteral("nID")); });
            // Every disk keeps the number it was shown with; a number already
            // given is never replaced.
            step(QStringLiteral("Updating CDS (nID) : "),
                 [&] { db().exec(QStringLiteral("UPDATE CDS SET nID = ID WHERE nID IS NULL")); });
        }
        if (v < 5) {
            step(QStringLiteral("Creating table CustomProperties(): "),
                 [&] { createTable(db(), QStringLiteral("CustomProperties")); });
        }
        if (v < 6)
            step(updatingCds, [&] { addColumn(db(), cds, QStringLiteral("LOANERNOTE")); });
        if (v < 7) {
            // No column came with version 7; the step only makes sure of the
            // one before it.
            step(updatingCds, [&] { addColumn(db(), cds, QStringLiteral("LOANERNOTE")); });
        }
        if (v < 8) {
            step(updatingCds, [&] {
                addColumn(db(), paths, QStringLiteral("Keywords"));
                progressWindow(owner_, path_, QString());
                renameItemsCount(db());
            });
        }
        if (v < 9) {
            step(QStringLiteral("Creating table LoanerHistory(): "),
                 [&] { createTable(db(), QStringLiteral("LoanerHistory")); });
        }
        if (v < 10) {
            try {
                progressWindow(owner_, path_, QString());
                widenSize(db());
            } catch (const Error& e) {
                throw StepFailed{QStringLiteral("Modifying Column (SIZE) from LONG to DOUBLE(): ") + e.description()
                                 + QStringLiteral(" Code ") + QString::number(e.number())};
            }
        }
        QElapsedTimer lastRefresh; // not started: the first row refreshes
        bool extAlready = false;
        if (v < 12) {
            const FillPrefixes prefixes{QStringLiteral("Updating CDS (STEP 11/2 (File error)) : "),
                                        QStringLiteral("Updating CDS (STEP 11/2) : ")};
            step(prefixes.row, [&] {
                extAlready = hasColumn(db(), tableName(db(), paths), QStringLiteral("EXT"));
                if (!extAlready)
                    addColumn(db(), paths, QStringLiteral("EXT"));
            });
            if (!extAlready)
                fillExtensions(db(), prefixes, lastRefresh, owner_, path_);
        }
        if (v < 13 && !extAlready) {
            const FillPrefixes prefixes{QStringLiteral("Updating CDS (STEP 13/2 (File error)) : "),
                                        QStringLiteral("Updating CDS (STEP 13/?) : ")};
            step(prefixes.row, [&] { addColumn(db(), paths, QStringLiteral("EXT")); });
            fillExtensions(db(), prefixes, lastRefresh, owner_, path_);
        }
        step(QStringLiteral("Creating indexes: "), [&] { schema::createIndexes(db()); });
        step(QStringLiteral("Updating DBInfo: "), [&] {
            createTable(db(), QStringLiteral("DBINFO"));
            addColumn(db(), QStringLiteral("DBINFO"), QStringLiteral("VERSION"));
            // A catalogue without its row gets one, so the version can be kept.
            if (!dbinfo::AddRowIfMissing(db(), path_)) {
                db().prepare(QStringLiteral("UPDATE DBINFO SET VERSION = ? WHERE rowid = (SELECT rowid FROM DBINFO LIMIT 1)"))
                    .bind(1, schema::kVersion)
                    .run();
            }
            transaction_->commit();
        });
        return extAlready;
    }

private:
    Connection& db() { return connection_; }

    Connection& connection_;
    QString path_;
    QWidget* owner_;
    std::optional<db::Transaction> transaction_; // rolled back unless committed
};

// --- holding the file ------------------------------------------------------------------------

// Keeps the window painting while a long statement runs on the upgrade's
// connection (the input stays blocked).
class Painting {
public:
    explicit Painting(Connection& c) : handle_(c.handle())
    {
        last_.start();
        sqlite3_progress_handler(handle_, 10000, &Painting::tick, this);
    }
    ~Painting() { sqlite3_progress_handler(handle_, 0, nullptr, nullptr); }
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;

private:
    static int tick(void* self)
    {
        auto* p = static_cast<Painting*>(self);
        if (p->last_.elapsed() >= 100) {
            QCoreApplication::processEvents();
            p->last_.restart();
            // A cancelled statement stops at once.
            if (cancelCheck && cancelCheck())
                return 1;
        }
        return 0;
    }

    sqlite3* handle_;
    QElapsedTimer last_;
};

// Opens the catalogue for writing and takes it for this connection alone until
// the connection closes: no other connection, of this program or another, can
// read or write it meanwhile.
void holdFile(Connection& c, const QString& path)
{
    db::openCatalog(c, path, Globals::PasswordOption, db::Access::ReadWrite);
    if (c.isReadOnly() || db::isWriteProtected(c.path()))
        throw Error(db::kEngineError, QStringLiteral("The catalogue file is write-protected."), path);
    c.exec(QStringLiteral("PRAGMA main.locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"));
}

// A catalogue without a DBINFO table or VERSION column has version 0; one that
// cannot be read (another program holds it, a damaged file) has none: that
// failure is thrown, never taken for an old catalogue to upgrade.
qint32 versionOf(Connection& c)
{
    try {
        Statement s = c.prepare(QStringLiteral("SELECT VERSION FROM DBINFO"));
        if (!s.step())
            return 0;
        const qint64 v = s.integer(0);
        return v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max() ? 0 : qint32(v);
    } catch (const Error& e) {
        if (e.number() == db::kStatementError)
            return 0;
        throw;
    }
}

// --- the copy made before the upgrade ------------------------------------------------------

// Writes the held file's bytes to the descriptor, showing the progress.
void writeCopy(Connection& c, int out, const QString& name, QWidget* owner)
{
    frmProgress* window = progressWindow(owner, Globals::CurrentCatalogPath, QStringLiteral("Making a copy: ") + name);
    const qint64 total = c.fileSize();
    constexpr int kChunk = 1 << 20;
    QElapsedTimer lastRefresh;
    for (qint64 done = 0;;) {
        if (!lastRefresh.isValid() || lastRefresh.elapsed() > 100) {
            window->ShowProgress(total > 0 ? float(100.0 * double(done) / double(total)) : 0.0f,
                                 copyProgressText(done, total));
            lastRefresh.start();
        }
        const QByteArray bytes = c.readFile(done, kChunk);
        if (bytes.isEmpty())
            return;
        for (qsizetype put = 0; put < bytes.size();) {
            const ssize_t n = ::write(out, bytes.constData() + put, size_t(bytes.size() - put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw Error::fromErrno(errno, name);
            put += n;
        }
        done += bytes.size();
    }
}

// Copies the held file to "<file>.bak" (or "<file>.<n>.bak") beside it, with its
// mode, flushed to the disk. The bytes are read through the holding
// connection, so its hold is never dropped. The copy is made as a work file
// and gets its name only when whole, so that name never holds a part of it.
QString makeBackup(Connection& c, const QString& target, QWidget* owner)
{
    struct stat st {};
    if (::stat(local(target).constData(), &st) != 0)
        throw Error::fromErrno(errno, target);
    // The name it will most likely get, for the progress window.
    int first = 1;
    while (first < 1000 && QFileInfo::exists(BackupName(target, first)))
        ++first;
    fileio::WorkFile copy(QFileInfo(target).absolutePath());
    try {
        writeCopy(c, copy.fd(), BackupName(target, first), owner);
    } catch (...) {
        frmProgress::unload();
        throw;
    }
    frmProgress::unload();
    if (::fchmod(copy.fd(), st.st_mode & 07777) != 0)
        throw Error::fromErrno(errno, BackupName(target, first));
    if (::fchown(copy.fd(), st.st_uid, st.st_gid) != 0) {
        // Only the owner or root may hand a file over; the copy stays ours.
    }
    for (int n = first; n < 1000; ++n) {
        const QString name = BackupName(target, n);
        if (copy.linkAs(name))
            return name;
    }
    throw Error::fromErrno(EEXIST, target + QStringLiteral(".bak"));
}

// Puts the copy back over the file while the file is still held, so nobody can
// have written to it since. The journal of the undone upgrade goes with it: it
// belongs to the file the copy replaces. False when that failed.
bool restoreBackup(const QString& backup, const QString& target)
{
    if (::rename(local(backup).constData(), local(target).constData()) != 0)
        return false;
    ::unlink(local(target + QStringLiteral("-journal")).constData());
    fileio::syncFolderOf(target);
    return true;
}

// The drive the catalogue lies on, as the user knows it.
QString driveOf(const QString& path)
{
    const QChar letter = volumes::letterOf(path);
    return letter.isNull() ? QLTModule::GetFolderPartSafe(path) : QString(letter) + QLatin1Char(':');
}

} // namespace

qint32 GetDBVersion(QWidget* owner)
{
    Connection c;
    try {
        db::openCatalog(c, Globals::CurrentCatalogPath, Globals::PasswordOption, db::Access::ReadOnly);
        return versionOf(c);
    } catch (const Error& e) {
        dialogs::errorBox(e.description(), QString(), owner);
        return -1;
    }
}

bool UpdateDB(const QString&, QWidget* owner)
{
    const QString path = Globals::CurrentCatalogPath;
    const QFileInfo info(path);
    const QString target = info.exists() ? info.canonicalFilePath() : path;
    const QString unchanged = QStringLiteral("\n\nThe database was left as it was before the update.");

    // No other command of the program runs until the upgrade is over, and the
    // file is held from before the copy to the end: nothing written by anyone
    // else can be lost when the copy is put back, and nobody can open the
    // catalogue half-upgraded.
    const InputBlock blocked;
    Connection c;
    try {
        holdFile(c, path);
    } catch (const Error& e) {
        // Busy, write-protected, a wrong key: the compaction cannot even start,
        // and nothing has been done to the file.
        ShowCompactError(e, owner);
        warn(QStringLiteral("Error compacting database, unable to continue database-update.") + unchanged, owner);
        return false;
    }
    std::optional<Painting> painting(std::in_place, c);

    QString backup;
    try {
        backup = makeBackup(c, target, owner);
    } catch (const Error& e) {
        warn(QStringLiteral("Error copying the database before the update, unable to continue database-update.\n")
                 + e.description(),
             owner);
        return false;
    }
    if (!CompactHeld(c, owner)) {
        // A compaction that fails leaves the file as it was.
        ::unlink(local(backup).constData());
        warn(QStringLiteral("Error compacting database, unable to continue database-update.") + unchanged, owner);
        return false;
    }

    bool extAlready = false;
    QString failure;
    try {
        Upgrade upgrade(c, path, owner);
        extAlready = upgrade.run(versionOf(c));
    } catch (const StepFailed& f) {
        failure = f.message;
    } catch (const Error& e) {
        failure = e.boxText();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!failure.isEmpty()) {
        // The compaction changed the file: only the copy gives it back byte for byte.
        frmProgress::unload();
        if (restoreBackup(backup, target))
            warn(failure + unchanged, owner);
        else
            warn(failure + QStringLiteral("\n\nThe database could not be put back as it was. Its copy from before the "
                                          "update is:\n")
                     + backup,
                 owner);
        return false;
    }
    frmProgress::unload();

    if (!extAlready && !CompactHeld(c, owner)) {
        warn(QStringLiteral("Error compacting database. There might not be enough free space on the drive ")
                 + driveOf(path) + QStringLiteral(". Please compact it manually."),
             owner);
    }
    painting.reset();
    c.close(); // the file is let go before the box waits for its answer
    dialogs::msgBox(QStringLiteral("The database was successfully updated to the new version (")
                        + QString::number(schema::kVersion) + QStringLiteral(")\n\nThe database as it was before the "
                                                                             "update was kept as:\n")
                        + backup,
                    dialogs::Icon::Information, dialogs::Buttons::OK, QString(), owner);
    return true;
}

QString BackupName(const QString& target, int n)
{
    return target + (n == 1 ? QString() : QLatin1Char('.') + QString::number(n)) + QStringLiteral(".bak");
}

void UpgradeConverted(const QString& path, const QString& password, qint32 version, const QString& shownPath,
                      const std::function<bool()>& cancelled, QWidget* owner)
{
    Connection c;
    db::openCatalog(c, path, password, db::Access::ReadWrite);
    struct Check {
        explicit Check(const std::function<bool()>& f) { cancelCheck = f; }
        ~Check()
        {
            cancelCheck = nullptr;
            frmProgress::unload();
        }
    } check(cancelled);
    Painting painting(c);
    try {
        Upgrade upgrade(c, shownPath, owner);
        upgrade.run(version);
    } catch (const Cancelled&) {
        throw Error(kUpgradeCancelled, QStringLiteral("The upgrade was cancelled."));
    } catch (const StepFailed& f) {
        if (cancelled && cancelled())
            throw Error(kUpgradeCancelled, QStringLiteral("The upgrade was cancelled."));
        throw Error(db::kEngineError, f.message);
    } catch (const Error& e) {
        if (cancelled && cancelled())
            throw Error(kUpgradeCancelled, QStringLiteral("The upgrade was cancelled."));
        throw;
    }
}

// --- once per file, at the first open for writing -------------------------------------

namespace {

// Gives the rules of the columns that hold names their width of this version.
// Every row meets the wider rule, so the definitions are changed where they
// are kept (SQLite's own way to change a CHECK rule) and no row is copied.
void widenNameRules(Connection& c)
{
    QList<std::pair<QString, QString>> widened; // table, definition
    {
        Statement tables = c.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table'"));
        while (tables.step()) {
            const QString definition = schema::widenedNameRules(tables.text(0), tables.text(1));
            if (!definition.isEmpty())
                widened.append({tables.text(0), definition});
        }
    }
    if (widened.isEmpty())
        return;
    db::Transaction t(c);
    qint64 version = 0;
    {
        Statement s = c.prepare(QStringLiteral("PRAGMA schema_version"));
        s.step();
        version = s.integer(0);
    }
    c.exec(QStringLiteral("PRAGMA writable_schema = ON"));
    struct SchemaReadOnlyAgain {
        Connection& c;
        ~SchemaReadOnlyAgain() { sqlite3_exec(c.handle(), "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr); }
    } readOnlyAgain{c};
    Statement update = c.prepare(QStringLiteral("UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND name = ?"));
    for (const auto& [table, definition] : widened) {
        update.bindAll(definition, table).run();
        update.reset();
    }
    // Every connection, this one's included, reads the definitions again.
    c.exec(QStringLiteral("PRAGMA schema_version = ") + QString::number(version + 1));
    t.commit();
}

} // namespace

void UpdateOnOpen(const QString& path, const QString& password)
{
    // What work of the program cut off there left (a conversion, a password
    // change, a copy) goes.
    fileio::sweep(QFileInfo(path).absolutePath());
    Connection c;
    try {
        db::openCatalog(c, path, password, db::Access::ReadWrite);
        if (c.isReadOnly())
            return;
    } catch (const Error&) {
        return; // the open that follows tells
    }
    // Each is left for the next open when it cannot be done now.
    try {
        widenNameRules(c);
    } catch (const Error&) {
    }
    try {
        db::restoreTextIndexes(c);
    } catch (const Error&) {
    }
}

} // namespace tarnell::catalogue
