/*
 * Wraps SQLite for catalogue files: connections hand out statements, and an engine failure is
 * normally thrown as an Error, with errorFor putting the code into words. Opening sorts files by
 * their first bytes, then sets the key, tries a read and registers functions before the connection
 * keeps the handle. Queries written by users go through translation, the shadows and an authorizer
 * before they become a Statement. Statements, blobs and transactions work on the connection's
 * handle, and dates pass through the text format at the end in both directions.
 */
#include "platform/db/database.h"

#include "platform/db/jetfunctions.h"
#include "platform/db/jetsql.h"
#include "platform/db/sealedtemp.h"
#include "platform/db/userqueries.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnell::db {

namespace {

constexpr int kBusyTimeoutMs = 2000;

QByteArray local(const QString& path) { return QFile::encodeName(path); }

QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }



// The denial list of user SQL: everything that is not reading.
int readOnlyAuthorizer(void*, int action, const char*, const char* arg2, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    // A function call brings its name in the second text. Nine letters are compared, so every
    // function whose name begins with sqlcipher is refused, sqlcipher_export among them.
    case SQLITE_FUNCTION:
        // The codec's export writes another database; extensions load code.
        if (arg2 && (sqlite3_strnicmp(arg2, "sqlcipher", 9) == 0 || sqlite3_stricmp(arg2, "load_extension") == 0))
            return SQLITE_DENY;
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// Opens the file for writing just long enough to read from it, which rolls back
// a journal left by a writer that stopped half-way, as every writing open does.
// When the file or its folder may not be written, the journal stays; so it does
// for a file without any write permission, which root could write all the same.
void rollBackHotJournal(const QString& absolutePath, const QString& key)
{
    struct stat st {};
    if (::stat(local(absolutePath).constData(), &st) != 0 || (st.st_mode & 0222) == 0)
        return;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(local(absolutePath).constData(), &db, SQLITE_OPEN_READWRITE, sealedtemp::vfsName());
    if (rc == SQLITE_OK && !key.isEmpty()) {
        const QByteArray k = key.toUtf8();
        rc = sqlite3_key(db, k.constData(), int(k.size()));
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Reading the schema makes the engine look for the journal and roll it back. The result is
    // dropped because openFile repeats the read on its own handle and reports what is still wrong.
    if (rc == SQLITE_OK)
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

} // namespace

// --- errors -----------------------------------------------------------------------

Error errorFor(sqlite3* db, int rc, const QString& context)
{
    // The handle holds only its latest error, so this must run before another call on db or its
    // closing. Without a handle rc is taken as the extended code and the text is the engine's
    // general one for it.
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    const QString engine = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    QString text;
    qint32 number = kEngineError;
    // The low byte is the primary code: SQLITE_CONSTRAINT_CHECK is 275, and 275 & 0xff is 19,
    // SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
    case SQLITE_ERROR:
        number = kStatementError;
        text = engine;
        break;
    case SQLITE_CONSTRAINT:
        if (extended == SQLITE_CONSTRAINT_CHECK)
            text = QStringLiteral("The value is too long for the field (") + engine + QLatin1Char(')');
        else if (extended == SQLITE_CONSTRAINT_NOTNULL)
            text = QStringLiteral("The field cannot hold a Null value (") + engine + QLatin1Char(')');
        else
            text = engine;
        break;
    case SQLITE_READONLY:
        if (extended == SQLITE_READONLY_ROLLBACK || rc == SQLITE_READONLY_ROLLBACK)
            text = QStringLiteral("A program stopped while it was writing to the catalogue. Its unfinished changes "
                                  "can be undone only where the catalogue file and its folder may be written.");
        else
            text = QStringLiteral("The catalogue is read-only and cannot be changed.");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("The catalogue is in use by another program. Try again later.");
        break;
    case SQLITE_FULL:
        text = QStringLiteral("Disk full");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        text = QStringLiteral("The catalogue file is damaged or is not a catalogue.");
        break;
    case SQLITE_CANTOPEN:
        text = QStringLiteral("The catalogue file cannot be opened.");
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("Disk or network error (") + engine + QLatin1Char(')');
        break;
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG:
        text = QStringLiteral("Not enough memory (") + engine + QLatin1Char(')');
        break;
    default:
        text = engine;
        break;
    }
    return Error(number, text, context);
}

// --- files ------------------------------------------------------------------------

FileKind probe(const QString& path)
{
    if (path.isEmpty())
        return FileKind::Missing;
    // Without O_NONBLOCK, opening a named pipe would wait until somebody writes to it.
    const int fd = ::open(local(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileKind::Missing;
        struct stat st {};
        if (::stat(local(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return FileKind::NotAFile;
        // Not readable: let the open report it.
        return FileKind::Plain;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileKind::NotAFile;
    }
    char head[32] = {};
    ssize_t got = 0;
    // A read may bring fewer bytes than asked for. The loop ends at 32 bytes, at the end of the
    // file or at an error, and got keeps the comparisons below off bytes that were never read.
    while (got < ssize_t(sizeof head)) {
        const ssize_t n = ::read(fd, head + got, sizeof head - size_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got >= 16 && std::memcmp(head, "SQLite format 3\0", 16) == 0)
        return FileKind::Plain;
    if (got >= 19 && (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 || std::memcmp(head + 4, "Standard ACE DB", 15) == 0))
        return FileKind::Jet;
    // An encrypted database is whole pages (at least 512 bytes each) of what
    // looks like noise; a text file or a truncated copy is not.
    if (st.st_size >= 1024 && st.st_size % 512 == 0)
        return FileKind::Encrypted;
    // Without a known header, a file of 1536 bytes is three blocks of 512 and counts as encrypted;
    // one of 1500 bytes, or an empty one, ends here.
    return FileKind::Unknown;
}

// --- connection -------------------------------------------------------------------

QString quotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

Connection::Connection() = default;

Connection::~Connection() { close(); }

void Connection::close()
{
    // The shadows were built on the handle, so they go while it is still open.
    shadows_.reset();
    if (db_) {
        // Statements still alive keep the handle until they are finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    path_.clear();
}

void Connection::open(const QString& path, Access access, const QString& key)
{
    // Closing first means that a failed open leaves the connection closed, not still on the file
    // it had before.
    close();
    const QString abs = absolute(path);
    // Key and kind must agree: a plain file takes no key and an encrypted one needs one. A
    // mismatch is a wrong password before the engine opens anything.
    switch (probe(abs)) {
    case FileKind::Missing:
        throw Error(kEngineError, QStringLiteral("Could not find file '") + path + QStringLiteral("'."), path);
    case FileKind::NotAFile:
    case FileKind::Jet:
    case FileKind::Unknown:
        throw Error(kEngineError, QStringLiteral("Unrecognized database format '") + path + QStringLiteral("'."), path);
    case FileKind::Plain:
        if (!key.isEmpty())
            throw Error(kWrongPassword, QStringLiteral("Not a valid password."), path);
        break;
    case FileKind::Encrypted:
        if (key.isEmpty())
            throw Error(kWrongPassword, QStringLiteral("Not a valid password."), path);
        break;
    }
    const int flags = access == Access::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    openFile(abs, flags, key, true, access == Access::UserQueries);
}

void Connection::create(const QString& path, const QString& key)
{
    close();
    const QString abs = absolute(path);
    // Claim the name first: an existing file is never taken over.
    const int fd = ::open(local(abs).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw Error::fromErrno(errno, path);
    ::close(fd);
    // From here the file is this call's own, so a failure may remove it. The open above has
    // already thrown for a name that was taken.
    try {
        openFile(abs, SQLITE_OPEN_READWRITE, key, false, false);
        // Write the header now, so the file is a database from the start.
        exec(QStringLiteral("PRAGMA user_version = 0"));
    } catch (...) {
        close();
        ::unlink(local(abs).constData());
        throw;
    }
}

void Connection::openFile(const QString& absolutePath, int flags, const QString& key, bool verify, bool userQueries)
{
    // The handle stays local until it is set up; each failure before it reaches db_ closes it
    // here. Where the Error's text comes from the handle, it is made before the close.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(local(absolutePath).constData(), &db, flags, sealedtemp::vfsName());
    if (rc != SQLITE_OK) {
        Error e = errorFor(db, rc, absolutePath);
        sqlite3_close_v2(db);
        throw e;
    }
    // From here rc can carry extended codes such as SQLITE_READONLY_ROLLBACK, so comparisons with
    // a primary code mask it with 0xff.
    sqlite3_extended_result_codes(db, 1);
    // Another program committing holds the file for a moment: every read,
    // the first one that checks the key included, waits for it.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (!key.isEmpty()) {
        // The key must be set before the first read. Setting it proves nothing about it, and its
        // length is counted in UTF-8 bytes, not characters.
        const QByteArray k = key.toUtf8();
        rc = sqlite3_key(db, k.constData(), int(k.size()));
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(db);
            throw Error(kEngineError, QStringLiteral("The catalogue file cannot be decrypted."), absolutePath);
        }
    }
    if (verify) {
        // The first read tells whether the key fits.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK && sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK) {
            // A writer stopped in the middle of a transaction and left its
            // journal: only a writing connection may roll it back, so one does
            // that first, as any writing open would, and the read is tried again.
            rollBackHotJournal(absolutePath, key);
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            // A wrong key turns the first page into noise, which the engine reports as not being a
            // database. With a key given, that means a wrong password.
            Error e = (rc & 0xff) == SQLITE_NOTADB
                ? (key.isEmpty() ? Error(kEngineError, QStringLiteral("Unrecognized database format '") + absolutePath + QStringLiteral("'."), absolutePath)
                                 : Error(kWrongPassword, QStringLiteral("Not a valid password."), absolutePath))
                : errorFor(db, rc, absolutePath);
            sqlite3_close_v2(db);
            throw e;
        }
    }
    rc = jet::registerFunctions(db, userQueries ? jet::Functions::WithLike : jet::Functions::Own);
    if (rc == SQLITE_OK && userQueries)
        rc = userqueries::registerModule(db);
    if (rc != SQLITE_OK) {
        Error e = errorFor(db, rc, absolutePath);
        sqlite3_close_v2(db);
        throw e;
    }
    // Set before the shadows are made, so that close() in the handler below has the handle to
    // release.
    db_ = db;
    path_ = absolutePath;
    if (userQueries) {
        try {
            shadows_ = std::make_unique<userqueries::Shadows>(db_);
            shadows_->update();
        } catch (...) {
            close();
            throw;
        }
    }
}

bool Connection::isReadOnly() const
{
    return !db_ || sqlite3_db_readonly(db_, "main") != 0;
}

void Connection::exec(const QString& sql)
{
    if (!db_)
        throw Error(kEngineError, QStringLiteral("The connection is not open."));
    char* message = nullptr;
    // Runs all statements in sql and stops at the first that fails; those before it stay done
    // unless a transaction undoes them. The message is freed unread, as errorFor takes the same
    // text from the handle.
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        throw errorFor(db_, rc, sql);
}

Statement Connection::prepare(const QString& sql)
{
    if (!db_)
        throw Error(kEngineError, QStringLiteral("The connection is not open."));
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw errorFor(db_, rc, sql);
    }
    if (!stmt)
        throw Error(kStatementError, QStringLiteral("The statement is empty."), sql);
    return Statement(db_, stmt);
}

Statement Connection::prepareUserQuery(const QString& jetSql)
{
    if (!db_)
        throw Error(kEngineError, QStringLiteral("The connection is not open."));
    if (!shadows_)
        throw Error(kEngineError, QStringLiteral("Queries users write run only on a connection opened for them."));
    const QString sql = jetsql::translate(jetSql);
    // The shadows are brought up to date before forRunning works on the query. sql keeps the
    // translated form, which describe needs below.
    shadows_->update();
    const QByteArray utf8 = shadows_->forRunning(sql).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    sqlite3_set_authorizer(db_, readOnlyAuthorizer, nullptr);
    int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, &tail);
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        if ((rc & 0xff) == SQLITE_AUTH)
            throw Error(kStatementError, QStringLiteral("Only queries that read the catalogue can run here."), jetSql);
        throw errorFor(db_, rc, jetSql);
    }
    // Owned from here on, so the throws below finalize the statement.
    Statement result(db_, stmt);
    if (!stmt)
        throw Error(kStatementError, QStringLiteral("The statement is empty."), jetSql);
    // One statement only: whatever follows must be blanks, comments or ";".
    if (tail && *tail) {
        // The rest is compiled just to see what it holds: in "SELECT 1; -- end" it gives no
        // statement and passes, while "SELECT 1; SELECT 2" gives one and is refused, as is a rest
        // that does not compile.
        sqlite3_stmt* next = nullptr;
        const char* rest = nullptr;
        sqlite3_set_authorizer(db_, readOnlyAuthorizer, nullptr);
        rc = sqlite3_prepare_v2(db_, tail, -1, &next, &rest);
        sqlite3_set_authorizer(db_, nullptr, nullptr);
        const bool more = rc != SQLITE_OK || next != nullptr;
        sqlite3_finalize(next);
        if (more)
            throw Error(kStatementError, QStringLiteral("Characters found after end of SQL statement."), jetSql);
    }
    if (!sqlite3_stmt_readonly(stmt))
        throw Error(kStatementError, QStringLiteral("Only queries that read the catalogue can run here."), jetSql);
    result.described_ = shadows_->describe(sql);
    return result;
}

void Connection::keepTemporariesOnDisk(bool onDisk)
{
    const auto store = [this] {
        Statement s = prepare(QStringLiteral("PRAGMA temp_store"));
        return s.step() ? s.integer(0) : -1;
    };
    // Read before the change: setting the store it already has drops nothing, and the shadows can
    // stay.
    const qint64 before = store();
    exec(onDisk ? QStringLiteral("PRAGMA temp_store = FILE") : QStringLiteral("PRAGMA temp_store = DEFAULT"));
    // A change of the store drops the temporary schema, the shadows of a
    // connection for user queries with it: they are made again in the new one.
    if (shadows_ && store() != before) {
        shadows_ = std::make_unique<userqueries::Shadows>(db_);
        shadows_->update();
    }
}

qint64 Connection::lastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int Connection::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

bool Connection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

namespace {

sqlite3_file* mainFile(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    if (!db)
        throw Error(kEngineError, QStringLiteral("The connection is not open."));
    const int rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc != SQLITE_OK || !file || !file->pMethods)
        throw Error(kEngineError, QStringLiteral("The catalogue file cannot be read."));
    return file;
}

} // namespace

qint64 Connection::fileSize() const
{
    sqlite3_file* file = mainFile(db_);
    sqlite3_int64 size = 0;
    const int rc = file->pMethods->xFileSize(file, &size);
    // The file's own methods leave no error on the connection, so errorFor gets no handle; with
    // one it would word some earlier result.
    if (rc != SQLITE_OK)
        throw errorFor(nullptr, rc, path_);
    return size;
}

QByteArray Connection::readFile(qint64 offset, int length) const
{
    const qint64 size = fileSize();
    if (offset < 0 || length < 0 || offset >= size)
        return {};
    // Cut to what the file holds, since the engine reports a short read as an error: offset 4000
    // with length 200 in a file of 4096 bytes reads 96.
    QByteArray bytes(int(std::min<qint64>(length, size - offset)), Qt::Uninitialized);
    sqlite3_file* file = mainFile(db_);
    const int rc = file->pMethods->xRead(file, bytes.data(), int(bytes.size()), offset);
    if (rc != SQLITE_OK)
        throw errorFor(nullptr, rc, path_);
    return bytes;
}

// --- statement --------------------------------------------------------------------

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      names_(std::move(other.names_)), described_(std::move(other.described_))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // Assigning ends the statement held before. changeCatalogPassword relies on it: it assigns
        // an empty Statement to finish the ATTACH before it goes on.
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        names_ = std::move(other.names_);
        described_ = std::move(other.described_);
    }
    return *this;
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw errorFor(db_, rc, stmt_ ? QString::fromUtf8(sqlite3_sql(stmt_)) : QString());
}

Statement& Statement::bind(int index, std::nullptr_t)
{
    // Parameters count from 1, columns from 0. After a step the statement must be reset before it
    // is bound again, or the engine refuses with SQLITE_MISUSE.
    check(sqlite3_bind_null(stmt_, index));
    return *this;
}

Statement& Statement::bind(int index, int value)
{
    check(sqlite3_bind_int(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, bool value)
{
    // True is stored as -1, as Jet does; boolean() takes any number but 0 as true.
    check(sqlite3_bind_int(stmt_, index, value ? -1 : 0));
    return *this;
}

Statement& Statement::bind(int index, const QString& value)
{
    // UTF-16 as it is; the engine converts once, into its own buffer.
    const void* p = value.isNull() ? static_cast<const void*>(u"") : static_cast<const void*>(value.utf16());
    // A null QString becomes empty text, not Null, which would need nullptr. The length is in
    // bytes: 3 UTF-16 units make 6.
    check(sqlite3_bind_text16(stmt_, index, p, int(value.size() * 2), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, const char* utf8)
{
    check(sqlite3_bind_text(stmt_, index, utf8 ? utf8 : "", -1, SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& bytes)
{
    // A zero-length blob, not Null, for an empty array.
    check(bytes.isEmpty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                          : sqlite3_bind_blob64(stmt_, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                                SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, const QDateTime& value)
{
    // By its date and time of day alone: a local time that summer time skips
    // is an invalid QDateTime, yet a date all the same.
    if (!value.date().isValid())
        return bind(index, nullptr);
    // The zone is dropped without converting: 14:05 is stored as 14:05 in any zone, and dateTime()
    // gives it back as UTC.
    return bind(index, formatDateTime(value));
}

Statement& Statement::bind(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return bind(index, nullptr);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return bind(index, value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return bind(index, value.toInt());
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return bind(index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    case QMetaType::QByteArray:
        return bind(index, value.toByteArray());
    case QMetaType::QDateTime:
        return bind(index, value.toDateTime());
    case QMetaType::QDate:
        return value.toDate().isValid() ? bind(index, formatDateParts(value.toDate(), QTime(0, 0))) : bind(index, nullptr);
    default:
        return bind(index, value.toString());
    }
}

Statement& Statement::bindColumn(int index, const Statement& source, int column)
{
    // Copies the value with its storage class, so an integer stays an integer. The source must
    // stand on a row.
    check(sqlite3_bind_value(stmt_, index, sqlite3_column_value(source.stmt_, column)));
    return *this;
}

bool Statement::step()
{
    // After false, another step would start the statement again from its beginning.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement's own error sits on the connection after a reset.
    const int code = sqlite3_reset(stmt_);
    throw errorFor(db_, code != SQLITE_OK ? code : rc, QString::fromUtf8(sqlite3_sql(stmt_)));
}

void Statement::run()
{
    // A write is complete only when step reaches the end, so rows it gives on the way are passed
    // over.
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

const ResultColumn* Statement::described(int column) const
{
    // SQLite prepares a statement again when the schema changed, perhaps
    // with other columns.
    if (!described_ || described_->size() != columnCount() || column < 0 || column >= described_->size())
        return nullptr;
    return &(*described_)[column];
}

QString Statement::columnName(int column) const
{
    if (const ResultColumn* d = described(column))
        return d->name;
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

Origin Statement::origin(int column) const
{
    if (const ResultColumn* d = described(column))
        return d->origin;
    // Both are null for an expression such as count(*), which gives an empty Origin; under an
    // alias the column's real name comes back.
    const char* table = sqlite3_column_table_name(stmt_, column);
    const char* name = sqlite3_column_origin_name(stmt_, column);
    return {table ? QString::fromUtf8(table) : QString(), name ? QString::fromUtf8(name) : QString()};
}

int Statement::column(const QString& name) const
{
    // Built at the first lookup and kept. Going backwards lets later inserts replace earlier ones:
    // with ID, Name, ID the entry for id is 2 first and 0 in the end.
    if (names_.isEmpty()) {
        const int n = columnCount();
        for (int i = n - 1; i >= 0; --i) // the first of equal names wins
            names_.insert(columnName(i).toCaseFolded(), i);
    }
    const auto it = names_.constFind(name.toCaseFolded());
    if (it == names_.constEnd())
        throw Error(kItemNotFound,
                    QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."),
                    name);
    return it.value();
}

bool Statement::hasColumn(const QString& name) const
{
    try {
        column(name);
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Ask before text() or another converting read, after which the engine no longer defines the type.
bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB:
        return QVariant(blob(column));
    default:
        return QVariant();
    }
}

QString Statement::text(int column) const
{
    // The pointer is fetched first, as that converts the value to UTF-16; only then is the byte
    // count right. Two bytes make one unit.
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, column));
    if (!p)
        return QString(); // Null
    return QString::fromUtf16(p, sqlite3_column_bytes16(stmt_, column) / 2);
}

qint64 Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

bool Statement::boolean(int column) const
{
    const int type = sqlite3_column_type(stmt_, column);
    if (type == SQLITE_NULL)
        return false;
    if (type == SQLITE_FLOAT)
        return sqlite3_column_double(stmt_, column) != 0.0;
    if (type == SQLITE_INTEGER)
        return sqlite3_column_int64(stmt_, column) != 0;
    // Text counts as true when it is "true" in any case or a number other than 0; "-1" is true,
    // "yes" and "0" are false.
    const QString t = text(column).trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || (t.toDouble() != 0.0);
}

QByteArray Statement::blob(int column) const
{
    // The engine gives a null pointer for a zero-length blob as well as for Null, so both become a
    // null array.
    const void* p = sqlite3_column_blob(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
}

QDateTime Statement::dateTime(int column) const
{
    if (isNull(column))
        return QDateTime();
    return parseDateTime(text(column));
}

// --- transaction ------------------------------------------------------------------

Transaction::Transaction(Connection& connection) : connection_(connection)
{
    static quint64 counter = 0;
    // BEGIN cannot nest, so an inner transaction is a savepoint. The counter gives nested ones
    // different names, tarnell_sp1 and tarnell_sp2, so each rollback finds its own.
    if (connection.inTransaction()) {
        savepoint_ = QStringLiteral("tarnell_sp") + QString::number(++counter);
        connection.exec(QStringLiteral("SAVEPOINT ") + savepoint_);
    } else {
        // IMMEDIATE takes the write lock now, so a busy catalogue fails here and not at a later
        // write after work has been done.
        connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
}

Transaction::~Transaction()
{
    if (done_ || !connection_.isOpen())
        return;
    // A failed rollback leaves the engine to roll back when it closes.
    if (savepoint_.isEmpty()) {
        // The engine is called directly because exec could throw, and a destructor must not.
        sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        // ROLLBACK TO undoes the changes but leaves the savepoint in place; RELEASE takes it away.
        // The outer transaction goes on.
        const QByteArray sp = savepoint_.toUtf8();
        sqlite3_exec(connection_.handle(), ("ROLLBACK TO " + sp + "; RELEASE " + sp).constData(), nullptr, nullptr,
                     nullptr);
    }
}

void Transaction::commit()
{
    connection_.exec(savepoint_.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + savepoint_);
    // Set only after success: a COMMIT that throws leaves it false and the destructor rolls back.
    // A released savepoint lasts only if the outer transaction commits.
    done_ = true;
}

// --- indexes over texts ------------------------------------------------------------

namespace {

// The bit of a catalogue's user version an earlier version set when it put the
// indexes over NOCASE texts in its own order. The catalogue's schema may use
// other bits.
constexpr qint64 kTextIndexesInOwnOrder = 1;

} // namespace

void restoreTextIndexes(Connection& c)
{
    qint64 marks = 0;
    {
        Statement version = c.prepare(QStringLiteral("PRAGMA user_version"));
        marks = version.step() ? version.integer(0) : 0;
    }
    if (!(marks & kTextIndexesInOwnOrder))
        return;
    // Every index: also one whose key is a number but whose WHERE clause
    // compares a text held in that order.
    Transaction all(c);
    c.exec(QStringLiteral("REINDEX"));
    // Clears the one bit: marks 5 becomes 4. It shares the transaction of the REINDEX, so a stop
    // half-way leaves the mark set and the work is done again next time.
    c.exec(QStringLiteral("PRAGMA user_version = ") + QString::number(marks & ~kTextIndexesInOwnOrder));
    all.commit();
}

// --- blob -------------------------------------------------------------------------

Blob::Blob(Connection& connection, const QString& table, const QString& column, qint64 rowid, bool writable)
    : db_(connection.handle())
{
    if (!db_)
        throw Error(kEngineError, QStringLiteral("The connection is not open."));
    // "main" is named so that a temporary table of the same name is not opened instead.
    const int rc = sqlite3_blob_open(db_, "main", table.toUtf8().constData(), column.toUtf8().constData(), rowid,
                                     writable ? 1 : 0, &blob_);
    if (rc != SQLITE_OK) {
        Error e = errorFor(db_, rc, table + QLatin1Char('.') + column);
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here.
        sqlite3_blob_close(blob_);
        blob_ = nullptr;
        throw e;
    }
}

Blob::~Blob() { sqlite3_blob_close(blob_); }

int Blob::size() const { return sqlite3_blob_bytes(blob_); }

QByteArray Blob::read(int offset, int length) const
{
    // Clipped to the blob: of 100 bytes, offset 90 and length 20 give 10, and offset 120 gives an
    // empty array.
    const int n = std::max(0, std::min(length, size() - offset));
    QByteArray out(n, Qt::Uninitialized);
    if (n > 0) {
        const int rc = sqlite3_blob_read(blob_, out.data(), n, offset);
        if (rc != SQLITE_OK)
            throw errorFor(db_, rc);
    }
    return out;
}

void Blob::write(int offset, const QByteArray& bytes)
{
    // Writing cannot lengthen a blob: a range past its end fails, so the value must have its full
    // size beforehand.
    const int rc = sqlite3_blob_write(blob_, bytes.constData(), int(bytes.size()), offset);
    if (rc != SQLITE_OK)
        throw errorFor(db_, rc);
}

// --- dates ------------------------------------------------------------------------

void configureForProgram()
{
    // The engine takes this setting only before it is initialized, so the call belongs before the
    // first connection. The static runs it once.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

QString formatDateParts(const QDate& date, const QTime& time)
{
    if (!date.isValid())
        return {};
    // An invalid time counts as midnight. With four-digit years the width is fixed, so sorting the
    // texts sorts the dates.
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
        + (time.isValid() ? time : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss"));
}

QString formatDateTime(const QDateTime& value) { return formatDateParts(value.date(), value.time()); }

bool parseDateParts(const QString& text, QDate& date, QTime& time)
{
    // "YYYY-MM-DD", optionally followed by " HH:MM" or " HH:MM:SS" (or "T").
    const QString t = text.trimmed();
    const auto num = [&](qsizetype at, int digits, int& out) {
        out = 0;
        for (int i = 0; i < digits; ++i) {
            if (at + i >= t.size())
                return false;
            const char16_t c = t[at + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (t.size() < 10 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-') || !num(0, 4, y) || !num(5, 2, mo)
        || !num(8, 2, d))
        return false;
    if (t.size() > 10) {
        // Past the date at least "T12:30" is needed, 16 characters in all, so lengths 11 to 15
        // fail; seconds left out stay 0.
        if ((t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T')) || t.size() < 16 || t[13] != QLatin1Char(':')
            || !num(11, 2, h) || !num(14, 2, mi))
            return false;
        if (t.size() > 16 && (t[16] != QLatin1Char(':') || !num(17, 2, s)))
            return false;
    }
    // Both are set even when the answer is false: 2023-02-30 has the right form but is no date.
    date = QDate(y, mo, d);
    time = QTime(h, mi, s);
    return date.isValid() && time.isValid();
}

QDateTime parseDateTime(const QString& text)
{
    // The result is UTC, which has no summer time, so 02:30 on a day when local clocks skip it
    // stays valid.
    QDate date;
    QTime time;
    const QString t = text.trimmed();
    // Fractions of seconds, written by other tools, are left out.
    if (parseDateParts(t, date, time)
        || (t.size() > 20 && t[19] == QLatin1Char('.') && parseDateParts(t.left(19), date, time)))
        return QDateTime(date, time, Qt::UTC);
    return {};
}

} // namespace tarnell::db
