#pragma once

#include "platform/core/error.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <memory>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

// A thin layer over SQLCipher's C API: connections that never create a file by
// accident, statements with bound parameters, rows read by column name without
// regard to case, transactions and long values in chunks. Every failure is a
// tarnell::Error carrying the number the program's messages know.
namespace tarnell::db {

// The numbers failures carry (the data-access layer's historical HRESULTs).
inline constexpr qint32 kWrongPassword = -2147217843; // 0x80040E4D: the key does not open the file
inline constexpr qint32 kEngineError = -2147467259;   // 0x80004005: the file cannot be used
inline constexpr qint32 kStatementError = -2147217900; // 0x80040E14: the statement is wrong
inline constexpr qint32 kItemNotFound = -2146825023;   // 0x800A0CC1: no column of that name
inline constexpr qint32 kInvalidUseOfNull = 94;

// What a file is, told by its first bytes.
enum class FileKind {
    Missing,   // no such file
    NotAFile,  // a folder, device or pipe
    Plain,     // an unencrypted SQLite database
    Encrypted, // no known header, but shaped like an encrypted database
    Jet,       // a database of the Windows program's engine
    Unknown,   // anything else (also an empty file)
};
FileKind probe(const QString& path);

// UserQueries: read-only, and the one kind of connection SQL users write runs
// on (Connection::prepareUserQuery): there, and only there, the catalogue's
// text columns compare as the program compares texts whatever names them,
// and like() is the program's LIKE (userqueries.h). Nothing of it is stored
// in the file.
enum class Access { ReadOnly, ReadWrite, UserQueries };

// A name (of a table, column, index or collation) as SQL writes it: in double
// quotes, a double quote in it doubled, so no name changes what a statement does.
QString quotedName(const QString& name);

class Statement;

namespace userqueries {
class Shadows;
}

// Where a result column comes from: the table and column SQLite names for it
// on the catalogue's own tables; both empty for an expression.
struct Origin {
    QString table, column;
};
// A result column of a user query as SQLite names and traces it on the
// catalogue's own tables.
struct ResultColumn {
    QString name;
    Origin origin;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing database; never creates one. An empty key expects a
    // plain file, a key an encrypted one; a key that does not open the file is
    // kWrongPassword. The key only ever goes through the codec API.
    void open(const QString& path, Access access, const QString& key = {});
    // Creates a new, empty database file; an existing file is an error.
    void create(const QString& path, const QString& key = {});
    void close();

    bool isOpen() const { return db_ != nullptr; }
    // The absolute path of the open file.
    const QString& path() const { return path_; }
    // True when writes are refused (opened read-only, or the file is write-protected).
    bool isReadOnly() const;

    // Runs SQL without parameters (one or more statements).
    void exec(const QString& sql);
    Statement prepare(const QString& sql);
    // SQL in the Windows engine's dialect, as users type it or the program keeps
    // it in its saved searches: translated, one statement only, and read-only
    // (writes, ATTACH, PRAGMA and the codec functions are refused). Its texts
    // compare as the program compares them; its result columns are named and
    // traced to their tables as on the catalogue's own tables. Only on a
    // connection opened with Access::UserQueries (kEngineError elsewhere).
    Statement prepareUserQuery(const QString& jetSql);

    // Keeps what statements sort, build and journal beyond the cache in
    // temporary files rather than in memory (false: back in memory), so that
    // memory does not grow with the rows; a big sort is then done in steps that
    // the progress handler and an interrupt reach. An encrypted catalogue's
    // temporary files are encrypted (sealedtemp.h). Changing it drops the
    // connection's temporary tables (a connection for user queries makes its
    // views again).
    void keepTemporariesOnDisk(bool onDisk);

    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;

    // The main database file as it lies on the disk (an encrypted file's pages
    // stay encrypted), read through the connection's own file handle: opening
    // and closing a second descriptor of the file would drop the connection's
    // locks on it. A read past the end gives the bytes up to the end.
    qint64 fileSize() const;
    QByteArray readFile(qint64 offset, int length) const;

    sqlite3* handle() const { return db_; }

private:
    void openFile(const QString& absolutePath, int flags, const QString& key, bool verify, bool userQueries);

    sqlite3* db_ = nullptr;
    QString path_;
    std::unique_ptr<userqueries::Shadows> shadows_; // on a connection for user queries
};

// One prepared statement. Parameters are numbered from 1. Text binds as text
// (an empty or null QString is the empty text, never Null); Null is bound
// explicitly (nullptr or an invalid QVariant). Booleans are stored as the
// engine's -1/0, dates as "YYYY-MM-DD HH:MM:SS" text.
class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return stmt_ != nullptr; }

    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, int value);
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, double value);
    Statement& bind(int index, bool value);
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, const char* utf8);
    Statement& bind(int index, const QByteArray& bytes); // a long binary value
    Statement& bind(int index, const QDateTime& value);  // its date() and time(); Null without a date
    Statement& bind(int index, const QVariant& value);   // by its type; invalid or null: Null
    // The value of a column of another statement's current row, exactly as it is
    // stored (its type and bytes: Null stays Null, an empty text stays empty).
    // The other statement may belong to another connection.
    Statement& bindColumn(int index, const Statement& source, int column);
    template <typename... Args>
    Statement& bindAll(const Args&... args)
    {
        int i = 1;
        (bind(i++, args), ...);
        return *this;
    }

    // Moves to the next row: true when there is one, false when done.
    bool step();
    // Runs to the end (statements that return no rows).
    void run();
    // Back to the start; the bindings stay.
    void reset();

    // The current row. Columns are found by name without regard to case; an
    // unknown name is kItemNotFound.
    int columnCount() const;
    QString columnName(int column) const;
    // The table and column a result column reads (SQLite's
    // sqlite3_column_table_name and _origin_name; for a user query, as on the
    // catalogue's own tables).
    Origin origin(int column) const;
    int column(const QString& name) const;
    bool hasColumn(const QString& name) const;

    bool isNull(int column) const;
    QVariant value(int column) const; // Null: an invalid QVariant
    QString text(int column) const;   // Null: the empty text
    qint64 integer(int column) const; // Null: 0
    double real(int column) const;    // Null: 0
    bool boolean(int column) const;   // any value but 0 and Null is True
    QByteArray blob(int column) const;
    QDateTime dateTime(int column) const; // parseDateTime: Null or not a date: invalid

    bool isNull(const QString& name) const { return isNull(column(name)); }
    QVariant value(const QString& name) const { return value(column(name)); }
    QString text(const QString& name) const { return text(column(name)); }
    qint64 integer(const QString& name) const { return integer(column(name)); }
    double real(const QString& name) const { return real(column(name)); }
    bool boolean(const QString& name) const { return boolean(column(name)); }
    QByteArray blob(const QString& name) const { return blob(column(name)); }
    QDateTime dateTime(const QString& name) const { return dateTime(column(name)); }

    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    void check(int rc) const;
    // The described column, when the description fits the statement as it is.
    const ResultColumn* described(int column) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    mutable QHash<QString, int> names_;
    std::shared_ptr<const QList<ResultColumn>> described_; // a user query's columns
};

// Begins a transaction (a savepoint inside an open one); rolls back unless
// commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& connection_;
    QString savepoint_; // empty: an outer transaction
    bool done_ = false;
};

// Earlier versions registered their own text comparison under SQLite's name
// NOCASE, and one that met an index over NOCASE texts (another tool made it)
// put it in that order and set bit 1 of the file's user version; they wrote
// rows into such indexes in that order too, and into every index whose key or
// WHERE clause compares such a text. On a file with that bit this rebuilds
// every index of the file (SQLite's REINDEX), in the transaction that clears
// the bit; a file without it is not written to. When the work cannot be done
// now (another program writing, a full disk) this throws tarnell::Error and
// changes nothing; the next call tries again.
void restoreTextIndexes(Connection& connection);

// A long value read or written in chunks, without holding all of it in memory.
// The row is named by its rowid (the identity column of CDS). Writing never
// changes the value's length: make room first (zeroblob) and write into it.
class Blob {
public:
    Blob(Connection& connection, const QString& table, const QString& column, qint64 rowid, bool writable);
    ~Blob();
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    int size() const;
    QByteArray read(int offset, int length) const;
    void write(int offset, const QByteArray& bytes);

private:
    sqlite3* db_;
    sqlite3_blob* blob_ = nullptr;
};

// Engine settings for the whole process, for a program (not a library loaded
// into another one) to call once before it opens any catalogue; later calls
// change nothing. The engine then keeps no memory statistics, which nothing
// here reads, and so takes no global lock around every allocation of every
// connection: a scan's writer allocates for each row it stores.
void configureForProgram();

// Stored dates are wall-clock times: the date and the time of day as they were
// written, in no time zone, so every one of them exists (local time skips an
// hour when summer time begins) and reads back the same in any zone.
//
// The stored form of a date and a time of day (midnight when the time is
// invalid); "" without a date.
QString formatDateParts(const QDate& date, const QTime& time);
// The stored form of a QDateTime's date() and time() as they are, in whatever
// zone it has (also a local time that summer time skips); "" without a date.
QString formatDateTime(const QDateTime& value);
// The date of a stored text as a QDateTime in UTC holding the stored date and
// time of day (never moved to local time); invalid when the text is no date.
// Compare it with other stored dates, or by its date() and time().
QDateTime parseDateTime(const QString& text);
// The date and time of day of a stored date text without building a QDateTime
// (whose local-time rules cost a time-zone lookup per value): the fast way for
// lists of many rows. False when the text is no date.
bool parseDateParts(const QString& text, QDate& date, QTime& time);

// The error for a failed call on a connection.
Error errorFor(sqlite3* db, int rc, const QString& context = {});

} // namespace tarnell::db
