#include "app/catalogue/upgrade.h"

#include "app/catalogue/dbinfo.h"
#include "app/catalogue/frmprogress.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/toolkit/qltmodule.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"
#include "platform/volumes/volumes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <cerrno>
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

// --- the file's tables and columns -------------------------------------------------

QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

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
    Statement s = c.prepare(QStringLiteral("PRAGMA table_info(") + quoted(table) + QLatin1Char(')'));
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
        c.exec(QStringLiteral("ALTER TABLE ") + quoted(name) + QStringLiteral(" ADD COLUMN ")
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
            parts.append({name, text, quoted(name)});
    }
    return parts;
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
            names << quoted(p.name);
            sources << p.source;
        }
    }
    c.exec(QStringLiteral("DROP TABLE IF EXISTS ") + building);
    c.exec(QStringLiteral("CREATE TABLE ") + building + QStringLiteral(" (") + definitions.join(QStringLiteral(", "))
           + QLatin1Char(')'));
    c.exec(QStringLiteral("INSERT INTO ") + building + QStringLiteral(" (") + names.join(QStringLiteral(", "))
           + QStringLiteral(") SELECT ") + sources.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + quoted(table));
    c.exec(QStringLiteral("DROP TABLE ") + quoted(table));
    c.exec(QStringLiteral("ALTER TABLE ") + building + QStringLiteral(" RENAME TO ") + quoted(table));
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
                       size ? quoted(size->name) : leftOver ? QStringLiteral("nSize") : QStringLiteral("NULL")};
    parts.insert(firstConstraint < 0 ? parts.size() : firstConstraint, widened);
    rebuildTable(c, paths, parts);
}

// --- filling the file extensions -------------------------------------------------------

struct FillPrefixes {
    QString row;       // a row cannot be saved
    QString afterLast; // the rows cannot be read
};

void fillExtensions(Connection& c, const FillPrefixes& prefixes, QElapsedTimer& lastRefresh, QWidget* owner)
{
    frmProgress* window = frmProgress::ProgressShown() ? frmProgress::loaded() : frmProgress::load(owner);
    window->LB1->setText(QStringLiteral("Updating database \"") + Globals::CurrentCatalogPath
                         + QStringLiteral("\". This could take several minutes depending on the amount of files in the "
                                          "database. Please wait until the process has finished."));
    window->LB2->setText(QStringLiteral("Opening data..."));
    window->setWindowTitle(QStringLiteral("Tarnell - Updating database, please wait..."));
    window->show();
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
    Upgrade(QString path, QWidget* owner) : path_(std::move(path)), owner_(owner) {}

    // Runs every step the version asks for and commits. True when PATHS had
    // its EXT column already (nothing was filled).
    bool run(qint32 v)
    {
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
                renameItemsCount(db());
            });
        }
        if (v < 9) {
            step(QStringLiteral("Creating table LoanerHistory(): "),
                 [&] { createTable(db(), QStringLiteral("LoanerHistory")); });
        }
        if (v < 10) {
            try {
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
                fillExtensions(db(), prefixes, lastRefresh, owner_);
        }
        if (v < 13 && !extAlready) {
            const FillPrefixes prefixes{QStringLiteral("Updating CDS (STEP 13/2 (File error)) : "),
                                        QStringLiteral("Updating CDS (STEP 13/?) : ")};
            step(prefixes.row, [&] { addColumn(db(), paths, QStringLiteral("EXT")); });
            fillExtensions(db(), prefixes, lastRefresh, owner_);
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
    // Opened when the first step needs it, so a file that cannot be opened
    // fails with that step's message.
    Connection& db()
    {
        if (!connection_.isOpen()) {
            db::openCatalog(connection_, path_, Globals::PasswordOption, db::Access::ReadWrite);
            transaction_.emplace(connection_);
        }
        return connection_;
    }

    QString path_;
    QWidget* owner_;
    Connection connection_;
    std::optional<db::Transaction> transaction_; // after the connection: rolled back before it closes
};

// --- the copy made before the upgrade ------------------------------------------------------

// Copies the file to "<file>.bak" (or "<file>.<n>.bak") beside it, with its mode,
// flushed to the disk.
QString makeBackup(const QString& target)
{
    const int in = ::open(local(target).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw Error::fromErrno(errno, target);
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        const int err = errno;
        ::close(in);
        throw Error::fromErrno(err, target);
    }
    for (int n = 1; n < 1000; ++n) {
        const QString name = target + (n == 1 ? QString() : QLatin1Char('.') + QString::number(n)) + QStringLiteral(".bak");
        const int out = ::open(local(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            if (errno == EEXIST)
                continue;
            const int err = errno;
            ::close(in);
            throw Error::fromErrno(err, name);
        }
        int err = 0;
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                err = errno;
                break;
            }
            if (got == 0)
                break;
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put < 0) {
                    err = errno;
                    break;
                }
                done += put;
            }
            if (err)
                break;
        }
        if (!err && ::fchmod(out, st.st_mode & 07777) != 0)
            err = errno;
        if (!err) {
            if (::fchown(out, st.st_uid, st.st_gid) != 0) {
                // Only the owner or root may hand a file over; the copy stays ours.
            }
            if (::fsync(out) != 0)
                err = errno;
        }
        if (::close(out) != 0 && !err)
            err = errno;
        ::close(in);
        if (err) {
            ::unlink(local(name).constData());
            throw Error::fromErrno(err, name);
        }
        return name;
    }
    ::close(in);
    throw Error::fromErrno(EEXIST, target + QStringLiteral(".bak"));
}

// Puts the copy back over the file; false when that failed.
bool restoreBackup(const QString& backup, const QString& target)
{
    if (::rename(local(backup).constData(), local(target).constData()) != 0)
        return false;
    const int fd = ::open(local(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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
    } catch (const Error& e) {
        dialogs::errorBox(e.description(), QString(), owner);
        return -1;
    }
    try {
        Statement s = c.prepare(QStringLiteral("SELECT VERSION FROM DBINFO"));
        if (!s.step())
            return 0;
        const qint64 v = s.integer(0);
        return v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max() ? 0 : qint32(v);
    } catch (const Error&) {
        return 0;
    }
}

bool UpdateDB(const QString&, QWidget* owner)
{
    const QString path = Globals::CurrentCatalogPath;
    const QFileInfo info(path);
    const QString target = info.exists() ? info.canonicalFilePath() : path;

    QString backup;
    try {
        backup = makeBackup(target);
    } catch (const Error& e) {
        warn(QStringLiteral("Error copying the database before the update, unable to continue database-update.\n")
                 + e.description(),
             owner);
        return false;
    }
    const auto fail = [&](const QString& message) {
        frmProgress::unload();
        if (restoreBackup(backup, target))
            warn(message + QStringLiteral("\n\nThe database was left as it was before the update."), owner);
        else
            warn(message + QStringLiteral("\n\nThe database could not be put back as it was. Its copy from before the "
                                          "update is:\n")
                     + backup,
                 owner);
        return false;
    };

    if (!CompactNow(QString(), owner))
        return fail(QStringLiteral("Error compacting database, unable to continue database-update."));

    bool extAlready = false;
    try {
        const qint32 v = GetDBVersion(owner);
        Upgrade upgrade(path, owner);
        extAlready = upgrade.run(v);
    } catch (const StepFailed& f) {
        return fail(f.message);
    } catch (const Error& e) {
        return fail(e.boxText());
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    frmProgress::unload();

    if (!extAlready && !CompactNow(QString(), owner)) {
        warn(QStringLiteral("Error compacting database. There might not be enough free space on the drive ")
                 + driveOf(path) + QStringLiteral(". Please compact it manually."),
             owner);
    }
    dialogs::msgBox(QStringLiteral("The database was successfully updated to the new version (")
                        + QString::number(schema::kVersion) + QStringLiteral(")\n\nThe database as it was before the "
                                                                             "update was kept as:\n")
                        + backup,
                    dialogs::Icon::Information, dialogs::Buttons::OK, QString(), owner);
    return true;
}

} // namespace tarnell::catalogue
