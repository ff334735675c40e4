/*
 * Checks the database layer end to end: files, passwords, text comparison and LIKE, dates, SQL
 * functions, transactions and long values. Most tests use a fixture with two connections on one
 * temporary file: c writes with the engine's own rules, while u, opened on demand, runs SQL as
 * users type it. A statement can give different answers on the two, so the helper a test picks
 * decides which rules it checks. Expected results are written out or taken from an independent
 * reference, such as a bare SQLite connection, Qt's normalization or a regular expression.
 */
#include "platform/core/storedpath.h"
#include "platform/db/database.h"
#include "platform/db/jetfunctions.h"
#include "platform/db/jetsql.h"
#include "tests/support/localescope.h"
#include "tests/support/stockshell.h"
#include "tests/support/timezonescope.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnell;
using namespace tarnell::db;

namespace {

// Returning destroys f, which flushes and closes it, so the caller can open the finished file at
// once. An existing file of the same name is replaced.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The default of 16 is the length of the header of an unencrypted SQLite file: 15 characters and a
// zero byte. A shorter file gives just the bytes it has.
QByteArray head(const QString& path, int n = 16)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.read(n);
}

// Turns an expected exception into a number that can be compared. 0 stands for "nothing was
// thrown", so a call that succeeds unexpectedly fails the comparison. Just Error is caught;
// another exception type passes through to the test framework.
qint32 errorNumberOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

// Each test gets a fresh fixture and so a file of its own. The order of the members matters: path
// is built from dir, and the connections, declared after dir, are destroyed before it, so the file
// is closed by the time the directory is removed.
struct Db : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("t.kvr"));
    Connection c;
    void SetUp() override
    {
        c.create(path);
        // Name has the collation NOCASE, which c and the user connection treat differently for
        // letters beyond ASCII. Flag refuses Null, which one test uses to provoke an error at run
        // time.
        c.exec(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(255) COLLATE NOCASE, "
                              "N INTEGER, R REAL, Flag INTEGER NOT NULL DEFAULT 0, D DATETIME, B BLOB)"));
    }
    // Runs on c, so the SQL is not translated and LIKE and NOCASE are SQLite's own. Use
    // userColumn() where the user's dialect is meant.
    QStringList column(const QString& sql) { return column(c.prepare(sql)); }
    // The connection what users write runs on, beside the one that writes.
    Connection u;
    // Opened at first use, since a file must exist before it can be opened and SetUp() has created
    // it by then. The connection then stays open to the end of the test and sees what c has
    // committed.
    Connection& users()
    {
        if (!u.isOpen())
            u.open(path, Access::UserQueries);
        return u;
    }
    // The first column of a query as users type it.
    QStringList userColumn(const QString& sql) { return column(users().prepareUserQuery(sql)); }
    // Takes the statement over and steps it to its end, so nothing stays half read when it
    // returns. Null becomes "<null>" to keep it apart from an empty text; columns after the first
    // are ignored.
    static QStringList column(Statement s)
    {
        QStringList out;
        while (s.step())
            out << (s.isNull(0) ? QStringLiteral("<null>") : s.text(0));
        return out;
    }
};

} // namespace

TEST(DbFiles, OpeningNeverCreatesAndTellsFilesApart)
{
    QTemporaryDir dir;
    Connection c;
    const QString missing = dir.filePath(QStringLiteral("none.kvr"));
    // errorNumberOf() would lose the description, and here the message must also name the file, so
    // the exception is caught by hand. FAIL() leaves the test at once if nothing is thrown.
    try {
        c.open(missing, Access::ReadWrite);
        FAIL() << "a missing file opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kEngineError);
        EXPECT_TRUE(e.description().contains(QStringLiteral("none.kvr")));
    }
    EXPECT_FALSE(QFile::exists(missing)) << "opening must never create";
    EXPECT_FALSE(c.isOpen());

    // The signature replaces 15 bytes by 15 bytes at offset 4, so the array keeps its 4096 bytes.
    // The rest is zero: the signature alone must be enough to recognise the kind.
    QByteArray jet(4096, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    const struct {
        QString path;
        FileKind kind;
    } cases[] = {
        {writeFile(dir, QStringLiteral("jet.mdb"), jet), FileKind::Jet},
        {writeFile(dir, QStringLiteral("notes.kvr"), "just some text\n"), FileKind::Unknown},
        {writeFile(dir, QStringLiteral("empty.kvr"), QByteArray()), FileKind::Unknown},
        {dir.path(), FileKind::NotAFile},
    };
    // probe() tells the kinds apart, yet open() answers each of them with the same error number.
    // The one Connection is used for every attempt, so a failed open must leave it fit for the
    // next.
    for (const auto& k : cases) {
        EXPECT_EQ(probe(k.path), k.kind) << k.path.toStdString();
        EXPECT_EQ(errorNumberOf([&] { c.open(k.path, Access::ReadOnly); }), kEngineError) << k.path.toStdString();
    }
    // Probed after the failed open above, so this also fails if that attempt had left a file
    // behind.
    EXPECT_EQ(probe(missing), FileKind::Missing);
}

TEST(DbFiles, KeysEncryptAndMismatchesAreTheWrongPasswordError)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.kvr"));
    const QString secret = dir.filePath(QStringLiteral("secret.kvr"));
    {
        // The inner scope closes both connections before the files' raw bytes are looked at, so
        // what is read below is what they left on disk.
        Connection c;
        c.create(plain);
        c.exec(QStringLiteral("CREATE TABLE X(a); INSERT INTO X VALUES('visible text')"));
        Connection e;
        e.create(secret, QStringLiteral("pässwörd"));
        e.exec(QStringLiteral("CREATE TABLE X(a); INSERT INTO X VALUES('hidden text')"));
    }
    // The length is given because the header ends in a zero byte, at which a plain C string would
    // stop: 15 characters and the zero make the 16 bytes head() returns.
    EXPECT_EQ(head(plain), QByteArray("SQLite format 3\0", 16));
    EXPECT_NE(head(secret), QByteArray("SQLite format 3\0", 16));
    EXPECT_EQ(probe(plain), FileKind::Plain);
    EXPECT_EQ(probe(secret), FileKind::Encrypted);
    QFile f(secret);
    f.open(QIODevice::ReadOnly);
    EXPECT_FALSE(f.readAll().contains("hidden text"));

    Connection c;
    // Three mismatches share one error: a password for a plain file, none for an encrypted one,
    // and one that differs in the case of its first letter. Passwords are thus compared exactly,
    // unlike names and texts. The same connection then opens the file with the right password.
    EXPECT_EQ(errorNumberOf([&] { c.open(plain, Access::ReadOnly, QStringLiteral("x")); }), kWrongPassword);
    EXPECT_EQ(errorNumberOf([&] { c.open(secret, Access::ReadOnly); }), kWrongPassword);
    EXPECT_EQ(errorNumberOf([&] { c.open(secret, Access::ReadOnly, QStringLiteral("Pässwörd")); }), kWrongPassword);
    c.open(secret, Access::ReadOnly, QStringLiteral("pässwörd"));
    Statement s = c.prepare(QStringLiteral("SELECT a FROM X"));
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(0), QStringLiteral("hidden text"));

    // The header is read again after the refusal, as a create() that emptied the file first and
    // failed afterwards would also give an error.
    Connection again;
    EXPECT_NE(errorNumberOf([&] { again.create(plain); }), 0) << "an existing file is never taken over";
    EXPECT_EQ(head(plain), QByteArray("SQLite format 3\0", 16));
}

// The bytes of the engine's temporary files the process holds open: they are
// unlinked as soon as they are made, so they are read through its descriptors.
QList<QByteArray> openTemporaryFiles()
{
    QList<QByteArray> out;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Entries are the numbers of the open descriptors, each a link to what it refers to. The list
    // is a snapshot, so an entry may be gone by the time its link is read.
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        // readlink() adds no terminating zero, so the length it returns is what bounds the text. A
        // result of 0 or less, as for a descriptor closed since the listing, skips the entry.
        // "etilqs_" is the prefix SQLite gives its temporary files.
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        if (n <= 0 || !QByteArray(target, int(n)).contains("etilqs_"))
            continue;
        // Opening through the descriptor's entry reaches the file although its name is gone, and
        // gives a read position of its own, so the engine's position is not moved.
        QFile f(fds.filePath(fd));
        if (f.open(QIODevice::ReadOnly))
            out << f.readAll();
    }
    return out;
}

// A big sort, a temporary table and a savepoint's journal with the
// temporaries on disk, on a connection that stands at the sort's first row.
void spillTemporaries(sqlite3* db)
{
    // The temporary table is made after temp_store is set, so it goes to a file, and before BEGIN,
    // so a later rollback does not touch it. The update changes every second row, which makes the
    // savepoint keep the old pages. The transaction is left open on return: the caller must end it
    // or close the connection.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA temp_store = FILE; CREATE TEMP TABLE copy AS SELECT a FROM X; BEGIN; SAVEPOINT s; "
                           "UPDATE X SET a = upper(a) WHERE rowid % 2 = 0",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
}

// Whether any of the process's temporary files holds one of the rows' texts;
// the files must be there, holding more than a megabyte.
int temporaryFilesInTheClear()
{
    const QList<QByteArray> files = openTemporaryFiles();
    // Without this and the size check below, a result of 0 would prove nothing: it is also what
    // comes out when no temporary file was written.
    EXPECT_GE(files.size(), 2) << "the sort's and the temporary table's files at least";
    qsizetype bytes = 0;
    int clear = 0;
    for (const QByteArray& f : files) {
        bytes += f.size();
        // Each file adds 0 or 1, however many rows it shows. Both spellings are looked for because
        // the update turns half of the rows to capitals: the copy still has the small letters, the
        // sort has both.
        clear += f.contains("secret row ") || f.contains("SECRET ROW ");
    }
    EXPECT_GT(bytes, 1 << 20);
    return clear;
}

// What a statement sorts or keeps beyond the cache goes to temporary files once
// the connection keeps them on disk; a catalogue's are encrypted, be it
// encrypted or not (a plain connection of the engine's own shows the rows).
TEST(DbFiles, ACataloguesTemporaryFilesHoldNoTextInTheClear)
{
    QTemporaryDir dir;
    // The empty key makes a plain catalogue and the other an encrypted one; everything after the
    // comparison with the engine's own connection runs the same for both.
    for (const QString& key : {QString(), QStringLiteral("pässwörd")}) {
        SCOPED_TRACE(key.isEmpty() ? "plain" : "encrypted");
        const QString path = dir.filePath(key.isEmpty() ? QStringLiteral("plain.kvr") : QStringLiteral("secret.kvr"));
        {
            Connection w;
            // A row is "secret row " with 11 bytes, a number of up to 5 digits and 180 times "x",
            // so at most 196 bytes; 30000 of them make just under 6 MB. The scope closes the
            // connection before the file is opened again.
            w.create(path, key);
            // About 6 MB of rows, three times the cache.
            w.exec(QStringLiteral("CREATE TABLE X(a); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                  "WHERE i < 30000) INSERT INTO X SELECT 'secret row ' || i || printf('%.180c', 'x') "
                                  "FROM n"));
        }
        // The counter-check: on a connection without the program's settings the same steps must
        // leave readable rows, which shows that the search can find them. It needs the plain file,
        // as this connection is given no key.
        if (key.isEmpty()) {
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            spillTemporaries(raw);
            sqlite3_stmt* sorted = nullptr;
            sqlite3_prepare_v2(raw, "SELECT a FROM X ORDER BY a DESC", -1, &sorted, nullptr);
            // A sort must read every row before it can return the first one, so at this point its
            // data has been spilled. The statement is kept open while the files are looked at,
            // because they go away with it.
            ASSERT_EQ(sqlite3_step(sorted), SQLITE_ROW);
            EXPECT_GT(temporaryFilesInTheClear(), 0) << "the engine's own temporary files hold the rows as they are";
            // Finalized first, since sqlite3_close() refuses while a statement is left. Closing
            // then rolls back the open transaction, so the second half finds the rows unchanged.
            sqlite3_finalize(sorted);
            sqlite3_close(raw);
        }
        Connection c;
        c.open(path, Access::ReadWrite, key);
        // The program's connection goes through the very same statements by its raw handle, so the
        // two halves differ in nothing but how the connection was opened.
        spillTemporaries(c.handle());
        Statement sorted = c.prepare(QStringLiteral("SELECT a FROM X ORDER BY a DESC"));
        ASSERT_TRUE(sorted.step());
        EXPECT_EQ(temporaryFilesInTheClear(), 0) << "no temporary file holds a row in the clear";
        // Assigning an empty statement lets go of the sort, which still reads the table that the
        // rollback is about to change back.
        sorted = Statement();
        // ROLLBACK TO undoes the update but leaves the savepoint and the transaction open; COMMIT
        // ends both.
        c.exec(QStringLiteral("ROLLBACK TO s; COMMIT"));
        // Column a has no collation, so a = upper(a) holds just for rows in capitals. Had the
        // rollback restored nothing, the sum would be 15000, half of the 30000 rows.
        Statement check = c.prepare(QStringLiteral("SELECT count(*), sum(a = upper(a)) FROM X"));
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.integer(0), 30000);
        EXPECT_EQ(check.integer(1), 0) << "the savepoint's journal was read back whole";
        Statement copy = c.prepare(QStringLiteral("SELECT count(*) FROM temp.copy WHERE a LIKE 'secret row %'"));
        ASSERT_TRUE(copy.step());
        EXPECT_EQ(copy.integer(0), 30000) << "the temporary table reads back";
    }
}

// A file as a tool whose NOCASE folds ASCII only (the engine's own) made it.
void writeWithStockCollation(const QString& path, const QString& sql)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_free(message);
    sqlite3_close(raw);
}

// Two results that are equal show that nothing was written to the database file in between, which
// a look at its contents through SQL could not show.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A file as an earlier version left it: its own comparison under the name
// NOCASE, an index over NOCASE texts in that order, and bit 1 of the user
// version set.
void writeInEarlierOrder(const QString& path, const QString& sql)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              SQLITE_OK);
    // A file records the name of an index's collation, not its code. Replacing NOCASE on this
    // connection before the SQL runs therefore leaves entries in the other order under the
    // ordinary name. The replacement ends with the connection, and the next one to open the file
    // compares by its own NOCASE.
    sqlite3_create_collation_v2(
        raw, "NOCASE", SQLITE_UTF8, nullptr,
        [](void*, int na, const void* a, int nb, const void* b) {
            // SQLite passes lengths in bytes and does not promise a terminating zero, so both
            // lengths must be handed on.
            return jet::compareNoCaseUtf8(static_cast<const char*>(a), na, static_cast<const char*>(b), nb);
        },
        nullptr);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_free(message);
    sqlite3_close(raw);
}

// An index an earlier version put in its own order is rebuilt in SQLite's,
// once, with the mark cleared and the other bits kept, and so is one whose
// key is a number but whose WHERE clause compares a text; a rebuild that
// cannot be done now changes nothing and is tried again, and a file without
// the mark is not written to.
TEST(DbFiles, IndexesAnEarlierVersionOrderedItsOwnWayAreRebuiltOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("earlier.kvr"));
    // User version 5 is the mark, 1, and another bit, 4, that must survive. Rows 1 and 3 look
    // alike, but row 1 spells ë as e with a combining mark and row 3 as one character: equal in
    // the earlier order, different in SQLite's. Likewise rows 8 and 9 both enter T_Cafe here,
    // though SQLite's NOCASE keeps É and é apart.
    writeInEarlierOrder(path, QStringLiteral(u"CREATE TABLE T (Name TEXT COLLATE NOCASE, N INTEGER);"
                                             "CREATE INDEX T_Name ON T (Name); CREATE INDEX T_N ON T (N);"
                                             "CREATE INDEX T_Cafe ON T (N) WHERE Name = 'café.mp3';"
                                             "INSERT INTO T VALUES ('Zoë', 1), ('Zof', 2), ('Zoë', 3), ('Éa', 4), "
                                             "('zz', 5), ('éb', 6), ('Ec', 7), ('CAFÉ.MP3', 8), ('café.MP3', 9);"
                                             "PRAGMA user_version = 5;"));
    // The damage must be there to begin with; otherwise the "ok" after the rebuild would say
    // nothing.
    ASSERT_NE(test::stockshell::integrityCheck(path), QStringLiteral("ok"));
    const QByteArray before = bytesOf(path);
    const auto userVersion = [](Connection& c) {
        Statement s = c.prepare(QStringLiteral("PRAGMA user_version"));
        s.step();
        return s.integer(0);
    };
    {
        Connection c;
        c.open(path, Access::ReadWrite);
        EXPECT_EQ(bytesOf(path), before) << "an open writes nothing";
        // Another program writing meanwhile: nothing is done now.
        sqlite3* writer = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &writer, SQLITE_OPEN_READWRITE, nullptr);
        // BEGIN IMMEDIATE takes the write lock without changing anything, so restoreTextIndexes()
        // is kept out while the file's bytes can still be compared with the earlier ones.
        ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_NE(errorNumberOf([&] { restoreTextIndexes(c); }), 0);
        sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
        // The mark is part of these bytes, so equality also shows that it is still set and the
        // next call has something to do.
        EXPECT_EQ(bytesOf(path), before);

        // The same connection is used again, so the failed attempt must not have left it in a
        // transaction or otherwise stuck. Version 5 without bit 1 is 4.
        restoreTextIndexes(c);
        EXPECT_EQ(userVersion(c), 4);
    }
    EXPECT_EQ(test::stockshell::integrityCheck(path), QStringLiteral("ok"));
    QByteArray found;
    // INDEXED BY forces the index and NOT INDEXED a scan of the table, so each pair of queries
    // gives equal answers just when the index agrees with the table. An empty return value means
    // the shell reported no error; the output goes to found.
    EXPECT_EQ(test::stockshell::run(path,
                                    "SELECT count(*) FROM T INDEXED BY T_Name WHERE Name = 'ZOë';\n"
                                    "SELECT count(*) FROM T NOT INDEXED WHERE Name = 'ZOë';\n"
                                    "SELECT group_concat(N) FROM (SELECT N FROM T INDEXED BY T_Name ORDER BY Name);\n"
                                    "SELECT group_concat(N) FROM T INDEXED BY T_Cafe WHERE Name = 'café.mp3';\n"
                                    "SELECT group_concat(N) FROM T NOT INDEXED WHERE Name = 'café.mp3';\n",
                                    &found),
              QString());
    // The order traced: 8 and 9 (É has a lower byte than é), then 7, "Ec". Row 1 sorts before
    // "Zof" (2), as its third letter is a plain e, and row 3 after it, as its ë is a byte above
    // ASCII. "zz" (5) follows, then the names that begin with É (4) and é (6). 'ZOë' finds row 3
    // alone, and T_Cafe now holds row 9 alone.
    EXPECT_EQ(found, "1\n1\n8,9,7,1,2,3,5,4,6\n9\n9\n") << "SQLite's NOCASE: ASCII letters folded, other bytes as they are";

    // With the mark gone, another call has to leave the file identical to the byte; a second
    // rebuild might give the same index and still write.
    const QByteArray restored = bytesOf(path);
    Connection c;
    c.open(path, Access::ReadWrite);
    restoreTextIndexes(c);
    EXPECT_EQ(bytesOf(path), restored) << "once";

    // A file without the mark is not written to.
    const QString plain = dir.filePath(QStringLiteral("plain.kvr"));
    ASSERT_EQ(test::stockshell::run(plain, "CREATE TABLE P (Name TEXT COLLATE NOCASE); CREATE INDEX P_Name ON P (Name);"
                                           "INSERT INTO P VALUES ('b'), ('A');\n"),
              QString());
    const QByteArray plainBytes = bytesOf(plain);
    Connection p;
    p.open(plain, Access::ReadWrite);
    restoreTextIndexes(p);
    EXPECT_EQ(bytesOf(plain), plainBytes);
}

TEST_F(Db, ValuesRoundTripAndColumnsAreFoundByNameWithoutCase)
{
    // Made in local time on purpose: what is stored is the date and clock time as shown, and the
    // value read back has the same parts but is marked as UTC.
    const QDateTime when(QDate(2003, 7, 14), QTime(9, 5, 7));
    // Values go to the question marks in order. The row takes the edge cases: a null QString, the
    // lowest 32-bit integer, and bytes with a zero in front, which must not end the value.
    c.prepare(QStringLiteral("INSERT INTO T (Name, N, R, Flag, D, B) VALUES (?, ?, ?, ?, ?, ?)"))
        .bindAll(QString(), qint64(-2147483648LL), 1.5, true, when, QByteArray("\0\1\2", 3))
        .run();
    // R and D are not named and so become Null, N is bound as Null, and the empty array must come
    // back as a value of length zero.
    c.prepare(QStringLiteral("INSERT INTO T (Name, N, Flag, B) VALUES (?, ?, ?, ?)"))
        .bindAll(QStringLiteral("O'Brien"), nullptr, false, QByteArray())
        .run();
    EXPECT_EQ(c.lastInsertRowId(), 2);

    Statement s = c.prepare(QStringLiteral("SELECT * FROM T ORDER BY ID"));
    ASSERT_TRUE(s.step());
    EXPECT_FALSE(s.isNull(QStringLiteral("name"))) << "an empty text is stored as text, not Null";
    EXPECT_EQ(s.text(QStringLiteral("NAME")), QString());
    EXPECT_EQ(s.integer(QStringLiteral("n")), -2147483648LL);
    EXPECT_EQ(s.real(QStringLiteral("r")), 1.5);
    EXPECT_EQ(s.integer(QStringLiteral("FLAG")), -1) << "True is stored as -1";
    EXPECT_TRUE(s.boolean(QStringLiteral("flag")));
    EXPECT_EQ(s.text(QStringLiteral("d")), QStringLiteral("2003-07-14 09:05:07"));
    EXPECT_EQ(s.dateTime(QStringLiteral("D")), QDateTime(when.date(), when.time(), Qt::UTC)) << "the wall-clock time";
    EXPECT_EQ(s.blob(QStringLiteral("b")), QByteArray("\0\1\2", 3));
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(QStringLiteral("Name")), QStringLiteral("O'Brien"));
    EXPECT_TRUE(s.isNull(QStringLiteral("N")));
    // A Null reads as 0 through integer(), the same as a stored 0. Callers to whom the difference
    // matters must ask isNull() or take value(), which is invalid for Null.
    EXPECT_EQ(s.integer(QStringLiteral("N")), 0);
    EXPECT_FALSE(s.value(QStringLiteral("N")).isValid());
    EXPECT_EQ(s.integer(QStringLiteral("Flag")), 0);
    EXPECT_FALSE(s.isNull(QStringLiteral("B"))) << "an empty array is a zero-length value, not Null";
    EXPECT_TRUE(s.isNull(QStringLiteral("D")));
    EXPECT_FALSE(s.dateTime(QStringLiteral("D")).isValid());
    EXPECT_FALSE(s.step());

    // The statement has run past its last row here, and an unknown name still gives the error for
    // a missing item.
    EXPECT_EQ(errorNumberOf([&] { s.column(QStringLiteral("Nope")); }), kItemNotFound);
    // SQL that cannot be prepared and a statement that fails while running have different numbers:
    // the misspelt word is refused by prepare(), the Null for a NOT NULL column by run().
    EXPECT_EQ(errorNumberOf([&] { c.prepare(QStringLiteral("SELEKT 1")); }), kStatementError);
    EXPECT_EQ(errorNumberOf([&] { c.prepare(QStringLiteral("INSERT INTO T (Flag) VALUES (NULL)")).run(); }),
              kEngineError);
}

TEST_F(Db, TextComparesWithoutCaseForEveryLetter)
{
    const QStringList names = {QStringLiteral("Jazz"), QStringLiteral("ÄRGER"), QStringLiteral("école"),
                               QStringLiteral("ΣΟΦΙΑ"), QStringLiteral("100%_sure"), QStringLiteral("Blues")};
    for (const QString& n : names)
        c.prepare(QStringLiteral("INSERT INTO T (Name) VALUES (?)")).bind(1, n).run();

    // Some of the traces: '%!%!_%' with the escape "!" looks for the literal "%_" and finds it in
    // "100%_sure"; 'jazz_' wants one character more than "Jazz" has; a Null pattern matches no
    // row. LEN gives 5 for the five Greek letters, which take 10 bytes, and the Latin 'sofia'
    // matches nothing.
    const struct {
        const char* sql;
        QStringList rows;
    } cases[] = {
        {"SELECT Name FROM T WHERE Name = 'JAZZ'", {QStringLiteral("Jazz")}},
        {"SELECT Name FROM T WHERE Name = 'ärger'", {QStringLiteral("ÄRGER")}},
        {"SELECT Name FROM T WHERE Name = 'ÉCOLE'", {QStringLiteral("école")}},
        {"SELECT Name FROM T WHERE Name = 'σοφια'", {QStringLiteral("ΣΟΦΙΑ")}},
        {"SELECT Name FROM T WHERE Name LIKE '%RG%'", {QStringLiteral("ÄRGER")}},
        {"SELECT Name FROM T WHERE Name LIKE 'äR_ER'", {QStringLiteral("ÄRGER")}},
        {"SELECT Name FROM T WHERE Name LIKE '%É%'", {QStringLiteral("école")}},
        {"SELECT Name FROM T WHERE Name LIKE '%!%!_%' ESCAPE '!'", {QStringLiteral("100%_sure")}},
        {"SELECT Name FROM T WHERE Name LIKE 'b%s'", {QStringLiteral("Blues")}},
        {"SELECT Name FROM T WHERE Name LIKE 'jazz_'", {}},
        {"SELECT Name FROM T WHERE Name LIKE NULL", {}},
        {"SELECT Name FROM T ORDER BY Name",
         {QStringLiteral("100%_sure"), QStringLiteral("Blues"), QStringLiteral("Jazz"), QStringLiteral("ÄRGER"),
          QStringLiteral("école"), QStringLiteral("ΣΟΦΙΑ")}},
        {"SELECT LEN(Name) FROM T WHERE Name = 'sofia' OR Name = 'Σοφια'", {QStringLiteral("5")}},
        {"SELECT LEN(NULL)", {QStringLiteral("<null>")}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(userColumn(QString::fromUtf8(k.sql)), k.rows) << k.sql;

    // The byte-wise fast path and the full folding agree on mixed texts.
    EXPECT_EQ(jet::compareNoCase(QStringLiteral("abc"), QStringLiteral("ABD")), -1);
    // Here the first letters differ in case alone and the second decides: É comes after Z, so
    // "less than" gives 0. JET_NOCASE reaches the program's comparison by name on c, where NOCASE
    // stays SQLite's.
    EXPECT_EQ(column(QStringLiteral("SELECT 'aÉ' < 'AZ' COLLATE JET_NOCASE")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(column(QStringLiteral("SELECT 'Ab' < 'aC' COLLATE JET_NOCASE")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(column(QStringLiteral("SELECT 'straße' = 'STRASSE' COLLATE JET_NOCASE")), QStringList{QStringLiteral("0")})
        << "folding is one character for one";
    // The ways to share the letters out among the seven "%a" grow very steeply, and the second
    // text makes a matcher that tries them one by one go through them all before it can say no.
    EXPECT_TRUE(jet::like(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"), QStringLiteral("%a%a%a%a%a%a%a%b")));
    EXPECT_FALSE(jet::like(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), QStringLiteral("%a%a%a%a%a%a%a%b")));
}

// like() stays SQLite's where the program writes, so an index another tool
// made over what LIKE computes holds the same after the program's writes; the
// program's LIKE is jet_like() everywhere, and like() too where only SQL users
// write runs.
TEST_F(Db, TheProgramsLikeHasANameOfItsOwnWhereItWrites)
{
    // jet_like() takes the pattern first and the value second, with the escape as an optional
    // third argument, in the order of SQLite's like(). The operator is written the other way
    // round.
    const QString sql = QStringLiteral(u"SELECT 'Éclair' LIKE 'é%', jet_like('é%', 'Éclair'), 'x' LIKE 'X', "
                                       "jet_like('[a-c]x', 'Bx'), jet_like('a!%', 'a%', '!')");
    EXPECT_EQ(column(c.prepare(sql)), QStringList{QStringLiteral("0")}) << "SQLite's like() folds ASCII letters only";
    // Column 0 is left out, as it was checked above to be 0 here. Column 2 is 1 under either LIKE,
    // since SQLite folds ASCII letters too.
    Statement writing = c.prepare(sql);
    ASSERT_TRUE(writing.step());
    EXPECT_EQ((QList<qint64>{writing.integer(1), writing.integer(2), writing.integer(3), writing.integer(4)}),
              (QList<qint64>{1, 1, 1, 1}));
    // prepare() is used instead of prepareUserQuery(), so the SQL runs untranslated and column 0
    // turns to 1 because of the connection's own like().
    Statement reading = users().prepare(sql);
    ASSERT_TRUE(reading.step());
    EXPECT_EQ((QList<qint64>{reading.integer(0), reading.integer(1), reading.integer(3)}), (QList<qint64>{1, 1, 1}));
    // What users write runs only on a connection made for it.
    EXPECT_EQ(errorNumberOf([&] { c.prepareUserQuery(QStringLiteral("SELECT 1")); }), kEngineError);
    // Being read-only is not enough: a connection has to be opened with Access::UserQueries before
    // it takes a user's query.
    Connection reader;
    reader.open(path, Access::ReadOnly);
    EXPECT_EQ(errorNumberOf([&] { reader.prepareUserQuery(QStringLiteral("SELECT 1")); }), kEngineError);
}

// length() is the engine's own on every connection, as in any SQLite tool that
// reads the file: a name's byte kept with its tag (storedpath.h) is two
// characters to it, so the catalogue's rules hold alike everywhere.
TEST_F(Db, LengthIsTheEnginesOwn)
{
    sqlite3* stock = nullptr; // a connection with none of the program's functions
    ASSERT_EQ(sqlite3_open_v2(":memory:", &stock, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // A null bound text means that the SQL has no parameter. The type is asked before the text,
    // because reading a number as text converts it, and its type is not reliable afterwards.
    const auto stockLength = [&](const QByteArray& sql, const QString& bound) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(stock, sql.constData(), -1, &s, nullptr), SQLITE_OK) << sql.constData();
        const QByteArray text = bound.toUtf8();
        if (!bound.isNull())
            sqlite3_bind_text(s, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
        const QString out = sqlite3_column_type(s, 0) == SQLITE_NULL
            ? QStringLiteral("<null>")
            : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    };
    const QString kept = storedpath::nameFromNative(QByteArray(10, '\xE9') + "abc");
    // No expected numbers are written down: the bare connection supplies them. The cases reach
    // different ways of measuring: characters for a text, bytes for a blob, the written form for a
    // number, and for a text with a zero character the part before it.
    const struct {
        const char* sql;
        QString bound;
    } cases[] = {
        {"SELECT length(?)", kept},
        {"SELECT length(?)", storedpath::nameFromNative(QByteArray("\xEF\x81\x9C\\x", 5))},
        {"SELECT length('a😀é')", {}},
        {"SELECT length(x'00ff10')", {}},
        {"SELECT length(1234)", {}},
        {"SELECT length(2.5)", {}},
        {"SELECT length('a' || char(0) || 'b')", {}},
        {"SELECT length('')", {}},
        {"SELECT length(NULL)", {}},
    };
    for (const auto& k : cases) {
        Statement s = c.prepare(QString::fromUtf8(k.sql));
        if (!k.bound.isNull())
            s.bind(1, k.bound);
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.isNull(0) ? QStringLiteral("<null>") : s.text(0), stockLength(k.sql, k.bound))
            << k.sql << " " << k.bound.toStdString();
    }
    sqlite3_close(stock);
    Statement s = c.prepare(QStringLiteral("SELECT length(?)"));
    s.bind(1, kept);
    ASSERT_TRUE(s.step());
    // Ten kept bytes of two characters each and the three letters "abc" make 23.
    EXPECT_EQ(s.integer(0), 23) << "each kept byte is the character shown and its tag";
}

// The engine measures a long value by its header alone: its bytes are not read
// into memory to learn its length.
TEST_F(Db, ALongValueIsMeasuredWithoutReadingIt)
{
    // 24 << 20 is 25,165,824 bytes, far more than a query of this kind needs for itself.
    constexpr int kBytes = 24 << 20;
    c.prepare(QStringLiteral("INSERT INTO T (Name, B) VALUES ('big', zeroblob(?))")).bind(1, kBytes).run();
    // Closing and opening again drops the pages that the insert may have left in the cache, so
    // that a read of the value would have to allocate memory.
    c.close();
    c.open(path, Access::ReadOnly);
    // The argument 1 resets the peak to the present use. The peak less the use noted on the next
    // line is then what the query added at its highest point.
    sqlite3_memory_highwater(1);
    const sqlite3_int64 before = sqlite3_memory_used();
    Statement s = c.prepare(QStringLiteral("SELECT length(B), typeof(B) FROM T WHERE Name = 'big'"));
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.integer(0), kBytes);
    EXPECT_EQ(s.text(1), QStringLiteral("blob"));
    // The allowance is 1,572,864 bytes, a sixteenth of the value: room for opening pages and
    // preparing the statement, but not for the value itself.
    EXPECT_LT(sqlite3_memory_highwater(0) - before, kBytes / 16);
}

// Accents typed as one character or as a letter and a combining mark (as files
// from a Mac have them) are the same text to the program's comparison and LIKE;
// what is stored keeps its own form.
TEST_F(Db, CanonicallyEqualTextsAreEqual)
{
    // The two spellings look the same on screen, so the combining marks are written as escapes
    // where the form matters. An editor that normalizes the source would otherwise change what is
    // checked.
    const QString decomposed = QStringLiteral(u"Zoe\u0308 Stone");
    const QString composed = QStringLiteral(u"Zoë Stone");
    const QString hangul = QStringLiteral(u"\u1100\u1161"); // 가 as two letters
    const QStringList cafe = {QStringLiteral(u"Cafe\u0301"), QStringLiteral(u"CAFÉ")};
    for (const QString& n : {decomposed, QStringLiteral(u"Cafe\u0301"), QStringLiteral(u"CAFÉ"),
                             QStringLiteral(u"Ca\u0301fe"), hangul, QStringLiteral(u"caf")})
        c.prepare(QStringLiteral("INSERT INTO T (Name) VALUES (?)")).bind(1, n).run();

    // 'cafe%' finds nothing because the accent belongs to its letter: "Cafe" with a mark counts as
    // four characters ending in é, not as an e with something after it. '%e%' finds "Zoë Stone" by
    // the last letter of "Stone" and "Cáfe" by its plain e. The distinct count is 2: the two
    // spellings of "café" as one, and "caf".
    const struct {
        QString sql;
        QStringList rows;
    } cases[] = {
        {QStringLiteral(u"SELECT Name FROM T WHERE Name = 'ZOË STONE'"), {decomposed}},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name = 'café'"), cafe},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name = 'cáfe'"), {QStringLiteral(u"Ca\u0301fe")}},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name = '가'"), {hangul}},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name LIKE '%Ë S%'"), {decomposed}},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name LIKE 'zoë%'"), {decomposed}},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name LIKE 'caf_'"), cafe},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name LIKE 'caf[é]'"), cafe},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name LIKE 'cafe%'"), {}},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name LIKE 'Ca\u0301%'"), {QStringLiteral(u"Ca\u0301fe")}},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name LIKE '%\u1100\u1161%'"), {hangul}},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name LIKE '%가%'"), {hangul}},
        {QStringLiteral(u"SELECT Name FROM T WHERE Name LIKE '%e%'"), {decomposed, QStringLiteral(u"Ca\u0301fe")}},
        {QStringLiteral(u"SELECT count(DISTINCT Name) FROM T WHERE Name LIKE 'ca%'"), {QStringLiteral("2")}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(userColumn(k.sql), k.rows) << qPrintable(k.sql);

    // Outside SQL the same, also after a common ASCII start.
    EXPECT_EQ(jet::compareNoCase(composed, decomposed.toUpper()), 0);
    // The texts agree in an ASCII letter first, so a comparison that starts byte by byte has to
    // change over in the middle without cutting the e from its mark.
    const QByteArray a = QStringLiteral(u"xe\u0301").toUtf8();
    const QByteArray b = QStringLiteral(u"XÉ").toUtf8();
    EXPECT_EQ(jet::compareNoCaseUtf8(a.constData(), int(a.size()), b.constData(), int(b.size())), 0);
    // The texts share the letter e, but the mark belongs to that letter in the second one. What
    // has to be compared is therefore e with é, not x with the mark.
    const QByteArray x = QStringLiteral(u"ex").toUtf8();
    const QByteArray e = QStringLiteral(u"e\u0301").toUtf8();
    EXPECT_EQ(jet::compareNoCaseUtf8(x.constData(), int(x.size()), e.constData(), int(e.size())), -1)
        << "é sorts after every e-word, as its composed form does";
    EXPECT_TRUE(jet::like(decomposed, QStringLiteral(u"%ZOË%")));
}

TEST(Like, KnowsTheEngineWildcardsAndFoldsEveryLetter)
{
    // Bracket rules to read from the table: "%", "_" and "[" stand for themselves in a list, as
    // does a hyphen at its start; "!" in front negates; a "[" that is not closed is an ordinary
    // character; and an empty list matches the empty text, so "[]x" equals "x". ß and "SS" differ
    // because folding keeps the number of characters.
    const struct {
        const char* value;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"abc", "[a-c]bc", true},      {"dbc", "[a-c]bc", false},   {"dbc", "[!a-c]bc", true},
        {"Abc", "[A-C]BC", true},      {"bBc", "[!a]b_", true},     {"x-", "x[-z]", true},
        {"a[b", "a[b", true},          {"a%", "a[%]", true},        {"ab", "a[%]", false},
        {"a_", "a[_]", true},          {"x", "[]x", true},          {"[x]", "[[]x]", true},
        {"café", "CAF_", true},        {"CAFÉ", "%é", true},        {"Ærø", "æ%Ø", true},
        {"ÄRGER", "[ä]rger", true},    {"straße", "STRASSE", false}, {"", "", true},
        {"", "%", true},               {"a", "", false},            {"Holiday 2003.jpg", "%HOLIDAY%", true},
        {"holiday", "holiday%", true}, {"my holiday", "%day", true}, {"holidays", "holiday", false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(jet::like(QString::fromUtf8(k.value), QString::fromUtf8(k.pattern)), k.matches)
            << k.value << " LIKE " << k.pattern;
    // "!" makes the next "%" a plain character, so the pattern asks for exactly "1%". Without an
    // escape, "1%" would match "12" as well.
    EXPECT_TRUE(jet::like(QStringLiteral("1%"), QStringLiteral("1!%"), QLatin1Char('!')));
    EXPECT_FALSE(jet::like(QStringLiteral("12"), QStringLiteral("1!%"), QLatin1Char('!')));
}

// The shortcuts (ASCII bytes, text left as it is) against putting both sides in
// normalization form C every time: composed and decomposed letters, marks,
// Hangul letters and characters that form C replaces (Ångström, Ohm signs).
TEST(Like, ComparisonsAgreeWithNormalizingEveryText)
{
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator rng(20260102);
    const QStringList pieces = {QStringLiteral("e"), QStringLiteral("E"), QStringLiteral("x"), QStringLiteral(u"é"),
                                QStringLiteral(u"\u0301"), QStringLiteral(u"\u0308"), QStringLiteral(u"\u0327"),
                                QStringLiteral(u"A"), QStringLiteral(u"Å"), QStringLiteral(u"\u212B"),
                                QStringLiteral(u"\u2126"), QStringLiteral(u"ω"), QStringLiteral(u"가"),
                                QStringLiteral(u"\u1100"), QStringLiteral(u"\u1161"), QStringLiteral(u"\u11A8"),
                                QStringLiteral(u"音"), QStringLiteral(u"\U0001F600")};
    // Joins 0 to 4 pieces, as bounded(5) stays below 5, so empty texts occur too. Single marks and
    // Hangul parts may come first or follow any piece, which makes letters that compose only
    // across two pieces.
    const auto pick = [&] {
        QString out;
        const int n = int(rng.bounded(5));
        for (int i = 0; i < n; ++i)
            out += pieces.at(int(rng.bounded(int(pieces.size()))));
        return out;
    };
    // QString::compare() promises just the sign of its result, while the program's functions must
    // return exactly -1, 0 or 1, so the reference is reduced to those.
    const auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    for (int round = 0; round < 20000; ++round) {
        const QString a = pick();
        const QString b = pick();
        const int expected = sign(a.normalized(QString::NormalizationForm_C)
                                      .compare(b.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive));
        const QByteArray ua = a.toUtf8();
        const QByteArray ub = b.toUtf8();
        ASSERT_EQ(jet::compareNoCaseUtf8(ua.constData(), int(ua.size()), ub.constData(), int(ub.size())), expected)
            << qPrintable(a) << " / " << qPrintable(b);
        ASSERT_EQ(jet::compareNoCase(a, b), expected) << qPrintable(a) << " / " << qPrintable(b);
        // None of the pieces holds a wildcard, so matching b as a pattern must come to the same as
        // comparing the two texts for equality.
        ASSERT_EQ(jet::like(a, b), expected == 0) << qPrintable(a) << " LIKE " << qPrintable(b);
    }
}

// The byte-wise shapes, the general matcher and the Unicode path against a
// regular expression built from the same pattern, on many small ASCII texts.
TEST(Like, AgreesWithARegularExpressionOnRandomTexts)
{
    QRandomGenerator rng(20260101);
    // The alphabets are small so that matches come up often. Values hold wildcards as ordinary
    // characters, but neither "]" nor "!", so a pattern that needs one of these literally must
    // fail.
    const QString valueChars = QStringLiteral("abAB-[%_");
    const QString patternChars = QStringLiteral("abAB%_[]!-");
    const auto pick = [&](const QString& from, int maxLength) {
        QString out;
        const int n = int(rng.bounded(maxLength + 1));
        for (int i = 0; i < n; ++i)
            out += from.at(int(rng.bounded(int(from.size()))));
        return out;
    };
    // Translates a pattern character by character. The value is put in small letters before
    // matching, so every literal and range end is lowered here as well.
    const auto toRegex = [](const QString& p) {
        QString rx;
        for (qsizetype i = 0; i < p.size(); ++i) {
            const QChar c = p.at(i);
            // The first "]" after the bracket closes the list. Where there is none, close stays -1
            // and the "[" goes to the last branch as an ordinary character.
            const qsizetype close = c == QLatin1Char('[') ? p.indexOf(QLatin1Char(']'), i + 1) : -1;
            if (c == QLatin1Char('%')) {
                rx += QStringLiteral(".*");
            } else if (c == QLatin1Char('_')) {
                rx += QLatin1Char('.');
            } else if (close > i) {
                QString list = p.mid(i + 1, close - i - 1);
                // Set before the check for an empty list, so that the loop goes on after the "]"
                // in either case. "[]" then adds nothing to the expression.
                i = close;
                if (list.isEmpty())
                    continue;
                // "!" negates only if something follows it: "[!]" is a list of one exclamation
                // mark, "[!a]" is anything but a.
                bool negated = list.size() > 1 && list.at(0) == QLatin1Char('!');
                if (negated)
                    list.remove(0, 1);
                QString set;
                for (qsizetype k = 0; k < list.size();) {
                    QChar lo = list.at(k), hi = lo;
                    // A hyphen makes a range just where it has a character on both sides. "a-b" is
                    // one range and moves on by 3; in "-b" or "a-" the hyphen is taken as itself,
                    // one character at a time.
                    if (k + 2 < list.size() && list.at(k + 1) == QLatin1Char('-')) {
                        hi = list.at(k + 2);
                        k += 3;
                    } else {
                        ++k;
                    }
                    // Lowered before the ends are compared, so "B-a" becomes b to a and is then
                    // turned round to a to b.
                    lo = lo.toLower(), hi = hi.toLower();
                    if (lo > hi)
                        std::swap(lo, hi);
                    // Hexadecimal codes keep "-", "[" and "]" from having a meaning in the
                    // expression. A single character is written as a range from itself to itself,
                    // so "a" gives 61 to 61.
                    set += QStringLiteral("\\x{%1}-\\x{%2}").arg(lo.unicode(), 0, 16).arg(hi.unicode(), 0, 16);
                }
                rx += (negated ? QStringLiteral("[^") : QStringLiteral("[")) + set + QLatin1Char(']');
            } else {
                rx += QRegularExpression::escape(QString(c).toLower());
            }
        }
        // Anchored because LIKE has to cover the whole value, not find a part of it.
        return QRegularExpression(QRegularExpression::anchoredPattern(rx), QRegularExpression::DotMatchesEverythingOption);
    };
    for (int round = 0; round < 20000; ++round) {
        const QString pattern = pick(patternChars, 5);
        const QString value = pick(valueChars, 5);
        // The result also holds for the second check, which adds É to the value and é to the
        // pattern: no other character folds to é, so these two can only meet each other at the
        // end.
        const bool expected = toRegex(pattern).match(value.toLower()).hasMatch();
        ASSERT_EQ(jet::like(value, pattern), expected) << qPrintable(value) << " LIKE " << qPrintable(pattern);
        // The same through the Unicode path: a non-ASCII letter on both sides.
        ASSERT_EQ(jet::like(value + QStringLiteral("É"), pattern + QStringLiteral("é")), expected)
            << qPrintable(value) << " LIKE " << qPrintable(pattern) << " (Unicode)";
    }
}

TEST_F(Db, EngineOperatorsAndFieldsOfJoinedTables)
{
    // Three disks for three cases: 10 has a category and a file, 20 names a category that does not
    // exist, and 30 has no files. The file with serial 99 belongs to no disk.
    c.exec(QStringLiteral(
        "CREATE TABLE CDS (ID INTEGER PRIMARY KEY, SerialNO INTEGER, Title TEXT COLLATE NOCASE, CatID INTEGER, nID INTEGER);"
        "CREATE TABLE PATHS (SerialNO INTEGER, Filename TEXT COLLATE NOCASE, Path TEXT);"
        "CREATE TABLE CATEGORIES (CatID INTEGER PRIMARY KEY, CATEGORY TEXT);"
        "INSERT INTO CATEGORIES VALUES (1, 'Music');"
        "INSERT INTO CDS (SerialNO, Title, CatID, nID) VALUES (10, 'Jazz', 1, 1), (20, 'Lost', 9, 2), (30, 'Empty', 1, 3);"
        "INSERT INTO PATHS VALUES (10, 'a.mp3', '\\'), (20, 'b.txt', '\\'), (99, 'orphan', '\\');"));
    Statement s = users().prepareUserQuery(QStringLiteral(
        "SELECT CATEGORIES.CATEGORY, Paths.*, CDS.*, CDS.Title & ' #' & CDS.nID AS Label FROM (CATEGORIES RIGHT JOIN CDS "
        "ON CATEGORIES.CatID = CDS.CatID) LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO ORDER BY CDS.nID"));
    // The result has two columns called SerialNO. The table's name in front picks one, without
    // regard to case, and the test reads both to show that they differ.
    const int pathSerial = jetsql::fieldIndex(s, QStringLiteral("Paths.SerialNO"));
    const int diskSerial = jetsql::fieldIndex(s, QStringLiteral("cds.serialno"));
    const int name = jetsql::fieldIndex(s, QStringLiteral("Paths.FileName"));
    const int category = jetsql::fieldIndex(s, QStringLiteral("CATEGORY"));
    const int label = jetsql::fieldIndex(s, QStringLiteral("Label"));
    EXPECT_NE(pathSerial, diskSerial);
    // Filename is among the result's columns, but it comes from Paths. Asking for it under CDS
    // must fail instead of falling back to the bare name.
    EXPECT_EQ(errorNumberOf([&] { jetsql::fieldIndex(s, QStringLiteral("CDS.Filename")); }), kItemNotFound);
    QStringList rows;
    // Null reads as an empty text, so disk 30 gives "Music", nothing for the file and its serial,
    // then 30 and its label.
    while (s.step())
        rows << s.text(category) + QLatin1Char('|') + s.text(name) + QLatin1Char('|') + s.text(pathSerial)
                + QLatin1Char('|') + s.text(diskSerial) + QLatin1Char('|') + s.text(label);
    // Every disk, also the one whose category is missing and the one without
    // rows; never the row without a disk.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Music|a.mp3|10|10|Jazz #1"), QStringLiteral("|b.txt|20|20|Lost #2"),
                                 QStringLiteral("Music|||30|Empty #3")}));

    // "(Paths.Filename LIKE 'x') IS NULL" holds for the disk without rows:
    // it stays, the join is not made inner.
    Statement empty = users().prepareUserQuery(QStringLiteral(
        "SELECT CATEGORIES.CATEGORY, Paths.*, CDS.* FROM (CATEGORIES RIGHT JOIN CDS ON CATEGORIES.CatID = CDS.CatID) "
        "LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO WHERE Paths.Filename LIKE 'x' IS NULL"));
    // For disks 10 and 20 the LIKE gives 0, which is not Null. Disk 30 has a Null file name, the
    // LIKE is Null too, and it alone is kept.
    QStringList kept;
    while (empty.step())
        kept << empty.text(jetsql::fieldIndex(empty, QStringLiteral("CDS.Title")));
    EXPECT_EQ(kept, QStringList{QStringLiteral("Empty")});

    // Null counts as an empty text when the other side has a value, and the result is Null just
    // when both are. Numbers are joined as text: 1 and 2.5 make "12.5".
    EXPECT_EQ(column(QStringLiteral("SELECT jetconcat(NULL, 'x') || '/' || ifnull(jetconcat(NULL, NULL), '<null>') || '/' || jetconcat(1, 2.5)")),
              QStringList{QStringLiteral("x/<null>/12.5")});
    // LEN counts UTF-16 units, so the emoji counts twice: 1 + 2 + 1 is 4.
    EXPECT_EQ(column(QStringLiteral("SELECT LEN('a😀é') || '/' || LEN(123) || '/' || LEN('')")), QStringList{QStringLiteral("4/3/0")});
}

// A stored date is the date and time of day as written, in no zone: one that
// local time skips (spring in central Europe, a midnight in Brazil) or has
// twice (autumn) is written, read and written again unchanged in every zone.
TEST_F(Db, StoredDatesAreWallClockTimesInEveryZone)
{
    const char* const texts[] = {"2026-03-29 02:30:00", "2026-10-25 02:30:00", "2018-11-04 00:00:00",
                                 "2003-07-14 18:30:05", "1899-12-30 00:00:00"};
    for (const char* zone : {"UTC", "Europe/Berlin", "America/Sao_Paulo"}) {
        SCOPED_TRACE(zone);
        test::TimeZoneScope scope(zone);
        // These two checks make sure that the zone really skips the times used below. A machine
        // without zone data could pass the rest without meeting a gap.
        if (qstrcmp(zone, "Europe/Berlin") == 0) {
            ASSERT_TRUE(test::TimeZoneScope::skipsSpringHour()) << "the zone's data is installed (tzdata)";
        }
        if (qstrcmp(zone, "America/Sao_Paulo") == 0) {
            ASSERT_EQ(QDate(2018, 11, 4).startOfDay().time(), QTime(1, 0)) << "the zone's data is installed (tzdata)";
        }
        c.exec(QStringLiteral("DELETE FROM T"));
        // One prepared statement serves for all rows of a zone, so it has to be reset before each
        // new set of values.
        Statement insert = c.prepare(QStringLiteral("INSERT INTO T (Name, D) VALUES (?, ?)"));
        for (const char* t : texts) {
            const QString text = QString::fromLatin1(t);
            QDate date;
            QTime time;
            // The parts are read without building a local time, so they stay as written even where
            // the zone skips them, and can serve as the reference for parseDateTime().
            ASSERT_TRUE(parseDateParts(text, date, time)) << t;
            const QDateTime read = parseDateTime(text);
            EXPECT_TRUE(read.isValid()) << t;
            EXPECT_EQ(read.date(), date) << t;
            EXPECT_EQ(read.time(), time) << t;
            EXPECT_EQ(formatDateTime(read), text);
            // A local time made of the parts (invalid where the zone skips it),
            // the same in a QVariant, the value read, and the date alone.
            const QDateTime local(date, time);
            for (const QVariant& value : {QVariant(local), QVariant(read)}) {
                insert.reset();
                insert.bindAll(text, value).run();
            }
            insert.reset();
            // Binds the QDateTime directly, not through a QVariant as in the loop above: two ways
            // in that have to store the same text.
            insert.bind(1, text).bind(2, local).run();
            insert.reset();
            // A date alone is stored with midnight as its time. The prefix "day " tells the
            // reading loop below to expect that instead of the full text.
            insert.bindAll(QStringLiteral("day ") + text, QVariant(date)).run();
        }
        Statement rows = c.prepare(QStringLiteral("SELECT Name, D FROM T ORDER BY ID"));
        int n = 0;
        while (rows.step()) {
            ++n;
            const QString name = rows.text(0);
            const bool day = name.startsWith(QLatin1String("day "));
            // Four characters of prefix are skipped and the ten of the date kept: "day 2026-03-29
            // 02:30:00" is expected as "2026-03-29 00:00:00".
            const QString expected = day ? name.mid(4, 10) + QStringLiteral(" 00:00:00") : name;
            EXPECT_EQ(rows.text(1), expected) << qPrintable(name);
            EXPECT_TRUE(rows.dateTime(1).isValid()) << qPrintable(name);
            EXPECT_EQ(formatDateTime(rows.dateTime(1)), expected) << qPrintable(name);
        }
        // Four rows for each text: two from the loop over the variants, one bound directly and one
        // for the date alone, so 20 for the five texts. The count makes sure that the loop above
        // really saw them.
        EXPECT_EQ(n, 4 * int(std::size(texts)));
    }
    // Fractions of seconds that other tools write are read without them; no
    // date, and no value, stay none.
    EXPECT_EQ(formatDateTime(parseDateTime(QStringLiteral("2026-03-29 02:30:00.250"))), QStringLiteral("2026-03-29 02:30:00"));
    for (const char* t : {"", "soon", "2026-02-30 10:00:00", "2026-03-29 25:00:00"})
        EXPECT_FALSE(parseDateTime(QString::fromLatin1(t)).isValid()) << t;
    EXPECT_EQ(formatDateTime(QDateTime()), QString());
    c.exec(QStringLiteral("DELETE FROM T"));
    // An invalid date and time and an invalid date are both stored as Null, not as an empty text,
    // which ifnull() would have shown as it is.
    c.prepare(QStringLiteral("INSERT INTO T (D) VALUES (?)")).bind(1, QDateTime()).run();
    c.prepare(QStringLiteral("INSERT INTO T (D) VALUES (?)")).bind(1, QVariant(QDate())).run();
    EXPECT_EQ(column(QStringLiteral("SELECT ifnull(D, '<null>') FROM T")), (QStringList{QStringLiteral("<null>"), QStringLiteral("<null>")}));
}

// Format's named dates as a program shows them: no time zone after a time
// (the zone of a time alone says nothing, and a machine's winter name came
// after July dates too), the short date with four-digit years; the same texts
// in every zone and every locale.
TEST_F(Db, NamedDateFormatsCarryNoTimeZone)
{
    // Gives the four formats of one stored row as a single text. A row that is not found gives an
    // empty text, which fails the comparison with the table.
    const auto values = [&](const QString& stored) {
        Statement s = users().prepareUserQuery(QStringLiteral("SELECT Format(D, 'Long Time'), Format(D, 'General Date'), "
                                                        "Format(D, 'Short Date'), Format(D, 'c') FROM T WHERE Name = ?"));
        s.bind(1, stored);
        QStringList out;
        if (s.step()) {
            for (int i = 0; i < 4; ++i)
                out << s.text(i).replace(QChar(0x202F), QLatin1Char(' ')); // newer locale data: a narrow space before "PM"
        }
        return out.join(QStringLiteral(" | "));
    };
    const char* const stored[] = {"2026-07-14 18:30:05", "2026-01-14 18:30:05", "2026-07-14 00:00:00", "1899-12-30 06:05:00"};
    for (const char* t : stored)
        c.prepare(QStringLiteral("INSERT INTO T (Name, D) VALUES (?, ?)")).bindAll(QString::fromLatin1(t), QString::fromLatin1(t)).run();
    // Long Time | General Date | Short Date | c
    const struct {
        // Two special values: a time of midnight is left out of the general date, and 1899-12-30,
        // the day that date numbers count from, shows just its time there. The short date still
        // writes that day in full.
        const char* locale;
        const char* stored;
        const char* texts;
    } cases[] = {
        {"en_US", "2026-07-14 18:30:05", "6:30:05 PM | 7/14/2026 6:30:05 PM | 7/14/2026 | 7/14/2026 6:30:05 PM"},
        {"en_US", "2026-01-14 18:30:05", "6:30:05 PM | 1/14/2026 6:30:05 PM | 1/14/2026 | 1/14/2026 6:30:05 PM"},
        {"en_US", "2026-07-14 00:00:00", "12:00:00 AM | 7/14/2026 | 7/14/2026 | 7/14/2026"},
        {"en_US", "1899-12-30 06:05:00", "6:05:00 AM | 6:05:00 AM | 12/30/1899 | 6:05:00 AM"},
        {"de_DE", "2026-07-14 18:30:05", "18:30:05 | 14.07.2026 18:30:05 | 14.07.2026 | 14.07.2026 18:30:05"},
        {"de_DE", "2026-01-14 18:30:05", "18:30:05 | 14.01.2026 18:30:05 | 14.01.2026 | 14.01.2026 18:30:05"},
    };
    for (const char* zone : test::kZones) {
        SCOPED_TRACE(zone);
        test::TimeZoneScope scope(zone);
        for (const auto& k : cases) {
            test::LocaleScope locale{QLocale(QString::fromLatin1(k.locale))};
            EXPECT_EQ(values(QString::fromLatin1(k.stored)), QString::fromUtf8(k.texts)) << k.locale << " " << k.stored;
        }
    }
    // Every locale: what the machine's zone is changes nothing, and no zone's
    // name is written.
    const QList<QLocale> locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QStringList first;
    for (const char* zone : test::kZones) {
        test::TimeZoneScope scope(zone);
        for (qsizetype i = 0; i < locales.size(); ++i) {
            const QLocale& l = locales[i];
            test::LocaleScope locale(l);
            // A July and a January date together bring up both the summer and the winter name, if
            // a zone's name were written.
            const QString texts = values(QStringLiteral("2026-07-14 18:30:05")) + QStringLiteral(" | ")
                + values(QStringLiteral("2026-01-14 18:30:05"));
            for (const char* name : {"CET", "CEST", "UTC", "GMT", "MEZ", "MESZ"})
                EXPECT_FALSE(texts.contains(QLatin1String(name))) << qPrintable(l.name()) << " " << zone << " " << qPrintable(texts);
            // Holds just during the first zone, when the list grows in step with i. Later zones
            // find an entry for each locale and are compared with it.
            if (first.size() == i)
                first << texts;
            else
                EXPECT_EQ(texts, first[i]) << qPrintable(l.name());
        }
    }
}

// The dialect's common functions in SQL users type, against what the engine
// gives; the program's own SQL keeps SQLite's functions of the same names.
TEST_F(Db, UserQueriesKnowTheDialectsFunctions)
{
    // Prepares and steps in one call, so an error shows up here whether it arises in the
    // translation or while the row is computed.
    const auto value = [&](const QString& expression) {
        Statement s = users().prepareUserQuery(QStringLiteral("SELECT ") + expression + QStringLiteral(" AS v"));
        if (!s.step())
            return QStringLiteral("<no row>");
        return s.isNull(0) ? QStringLiteral("<null>") : s.text(0);
    };
    const QLocale locale;
    // Date numbers count days from 1899-12-30: 37816 is 2003-07-14, and .75 is 18:00 on that day.
    // Positions in Mid start at 1, so Mid('Tarnell', 2, 3) is "arn". IsNull gives -1 for true, and
    // a Null condition makes IIf take its last argument. Only 'Long Date' takes its expected text
    // from the locale.
    const struct {
        const char* jet;
        QString expected;
    } cases[] = {
        {"Left('Tarnell', 3)", QStringLiteral("Tar")},
        {"lEfT('ab', 5)", QStringLiteral("ab")},
        {"Left(NULL, 2)", QStringLiteral("<null>")},
        {"Right('Tarnell', 4)", QStringLiteral("nell")},
        {"Mid('Tarnell', 2, 3)", QStringLiteral("arn")},
        {"Mid('Tarnell', 5)", QStringLiteral("ell")},
        {"Mid('abc', 9) & '|'", QStringLiteral("|")},
        {"UCase('école')", QStringLiteral("ÉCOLE")},
        {"LCase('ÄRGER')", QStringLiteral("ärger")},
        {"'[' & Trim('  two  words  ') & ']'", QStringLiteral("[two  words]")},
        {"Len(Trim('  ab '))", QStringLiteral("2")},
        {"IIf(1 > 2, 'yes', 'no')", QStringLiteral("no")},
        {"IIf(TRUE, 'yes', 'no')", QStringLiteral("yes")},
        {"IIf(NULL, 'yes', 'no')", QStringLiteral("no")},
        {"Nz(NULL, 'none')", QStringLiteral("none")},
        {"Nz(NULL) & '|'", QStringLiteral("|")},
        {"Nz('x', 'none')", QStringLiteral("x")},
        {"IsNull(NULL) & '/' & IsNull('')", QStringLiteral("-1/0")},
        {"Year('2003-07-14 18:30:00')", QStringLiteral("2003")},
        {"Month(#7/14/2003#) & '/' & Day(#7/14/2003#)", QStringLiteral("7/14")},
        {"Year(37816) & '/' & Month(37816.75) & '/' & Day(37816.75)", QStringLiteral("2003/7/14")},
        {"Year(NULL)", QStringLiteral("<null>")},
        {"Format(#7/14/2003 6:30:05 PM#, 'yyyy-mm-dd hh:nn:ss')", QStringLiteral("2003-07-14 18:30:05")},
        {"Format(#7/14/2003#, 'dddd, mmmm d, yyyy')", QStringLiteral("Monday, July 14, 2003")},
        {"Format(#7/14/2003 6:05 PM#, 'h:mm AM/PM \"on\" ddd')", QStringLiteral("6:05 PM on Mon")},
        {"Format('2003-07-14 18:05:00', 'Short Date')", QStringLiteral("7/14/2003")},
        {"Format(#7/14/2003#, 'Long Date')", locale.toString(QDate(2003, 7, 14), QLocale::LongFormat)},
        {"Format(1234567.891, '#,##0.00')", QStringLiteral("1,234,567.89")},
        {"Format(0.5, '0%') & ' ' & Format(0.5, '#.##') & ' ' & Format(5, '000')", QStringLiteral("50% .5 005")},
        {"Format(-3, '0;(0)') & ' ' & Format(-3, '0.0') & ' ' & Format(0, '0;(0);\"zero\"')",
         QStringLiteral("(3) -3.0 zero")},
        {"Format(5551234, '###-####')", QStringLiteral("555-1234")},
        {"Format(1234.5, 'Standard') & ' ' & Format(1234.5, 'Fixed') & ' ' & Format(0.256, 'Percent')",
         QStringLiteral("1,234.50 1234.50 25.60%")},
        {"Format(1, 'Yes/No') & ' ' & Format(0, 'On/Off') & ' ' & Format(12345, 'Scientific')",
         QStringLiteral("Yes Off 1.23E+04")},
        {"Format(42) & ' ' & Format('text', '0.00') & ' ' & Format(2.5)", QStringLiteral("42 text 2.5")},
        {"Format(NULL, '0')", QStringLiteral("<null>")},
    };
    for (const auto& k : cases)
        EXPECT_EQ(value(QString::fromUtf8(k.jet)), k.expected) << k.jet;

    // Now() and Date() in the stored form, so they compare with stored dates.
    const QString before = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The day is noted before and after the two calls, as midnight may pass in between; either day
    // is accepted.
    const QString date = value(QStringLiteral("Date()"));
    const QString now = value(QStringLiteral("Now()"));
    const QString after = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(date == before + QStringLiteral(" 00:00:00") || date == after + QStringLiteral(" 00:00:00")) << qPrintable(date);
    EXPECT_TRUE(now.startsWith(before + QLatin1Char(' ')) || now.startsWith(after + QLatin1Char(' '))) << qPrintable(now);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(now).hasMatch());
    // One date far in the past and one far in the future: the comparison goes by text, which works
    // because Now() and Date() have the same form as the stored dates.
    c.exec(QStringLiteral("INSERT INTO T (Name, D) VALUES ('old', '2001-01-01 10:00:00'), ('new', '2999-01-01 10:00:00')"));
    Statement recent = users().prepareUserQuery(QStringLiteral("SELECT Name FROM T WHERE D > Now() AND D > Date()"));
    ASSERT_TRUE(recent.step());
    EXPECT_EQ(recent.text(0), QStringLiteral("new"));
    EXPECT_FALSE(recent.step());

    const struct {
        const char* jet;
        const char* message;
    } failures[] = {
        {"Left('x', -1)", "Invalid procedure call or argument"},
        {"Mid('x', 0)", "Invalid procedure call or argument"},
        {"Left('x', NULL)", "Invalid use of Null"},
        {"Year('soon')", "Data type mismatch in criteria expression."},
        {"IIf('maybe', 1, 2)", "Data type mismatch in criteria expression."},
        {"Left('x')", "wrong number of arguments to function Left()"},
        {"NoSuchFunction(1)", "no such function: NoSuchFunction"},
    };
    // The description starts out empty, so an expression that gives no error fails here too.
    for (const auto& f : failures) {
        QString description;
        try {
            value(QString::fromUtf8(f.jet));
        } catch (const Error& e) {
            description = e.description();
        }
        EXPECT_TRUE(description.contains(QString::fromUtf8(f.message))) << f.jet << ": " << qPrintable(description);
    }

    // The program's own statements: SQLite's trim() and date(), untouched.
    EXPECT_EQ(column(QStringLiteral("SELECT trim('xxaxx', 'x') || '/' || date('2020-02-03 04:05:06')")),
              QStringList{QStringLiteral("a/2020-02-03")});
}

TEST_F(Db, TransactionsRollBackUnlessCommitted)
{
    const auto count = [&] { return column(QStringLiteral("SELECT count(*) FROM T")).value(0).toInt(); };
    {
        // Leaves its scope without commit(), which has to undo the insert.
        Transaction t(c);
        c.exec(QStringLiteral("INSERT INTO T (Name) VALUES ('a')"));
    }
    EXPECT_EQ(count(), 0);
    {
        Transaction outer(c);
        c.exec(QStringLiteral("INSERT INTO T (Name) VALUES ('kept')"));
        {
            // A transaction inside another: dropping the inner one undoes its own row alone, and
            // the outer one stays open and can still be committed.
            Transaction inner(c);
            c.exec(QStringLiteral("INSERT INTO T (Name) VALUES ('dropped')"));
        }
        EXPECT_TRUE(c.inTransaction());
        outer.commit();
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(column(QStringLiteral("SELECT Name FROM T")), QStringList{QStringLiteral("kept")});
}

TEST_F(Db, ValuesOfAnotherConnectionsRowBindAsTheyAreStored)
{
    // Every storage class, and Null against the empty text and the empty blob.
    c.exec(QStringLiteral("INSERT INTO T (Name, N, R, B) VALUES ('', 7, 2.5, x''), (NULL, NULL, NULL, NULL), "
                          "('text', -9000000000, -0.0, x'00FF00')"));
    Connection other;
    other.create(dir.filePath(QStringLiteral("other.kvr")));
    // The columns have no type, so SQLite applies no conversion on insert. A value that arrived in
    // another storage class would stay visible as such.
    other.exec(QStringLiteral("CREATE TABLE U (Name, N, R, B)"));
    Statement from = c.prepare(QStringLiteral("SELECT Name, N, R, B FROM T ORDER BY ID"));
    Statement into = other.prepare(QStringLiteral("INSERT INTO U VALUES (?1, ?2, ?3, ?4)"));
    while (from.step()) {
        // Parameters are counted from 1 and columns from 0, hence i + 1 and i.
        for (int i = 0; i < 4; ++i)
            into.bindColumn(i + 1, from, i);
        into.run();
        // A statement that has run must be reset before the next row's values can be bound to it.
        into.reset();
    }
    const auto rows = [](Connection& db, const QString& table) {
        QStringList out;
        // quote() writes a value as SQL text, so Null, '' and an empty blob look different, which
        // a plain read as text could not show.
        Statement s = db.prepare(QStringLiteral("SELECT quote(Name), quote(N), quote(R), quote(B), typeof(Name) FROM ")
                                 + table + QStringLiteral(" ORDER BY rowid"));
        while (s.step())
            out << QStringList{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)}.join(QLatin1Char('|'));
        return out;
    };
    EXPECT_EQ(rows(other, QStringLiteral("U")), rows(c, QStringLiteral("T")));
    // Spelled out once, so that the comparison above cannot pass with two results that are wrong
    // in the same way.
    EXPECT_EQ(rows(other, QStringLiteral("U")).value(1), QStringLiteral("NULL|NULL|NULL|NULL|null"));
}

TEST_F(Db, LongValuesAreReadAndWrittenInChunks)
{
    QByteArray data(300000, Qt::Uninitialized);
    // A pattern that changes along the whole length, so a chunk at the wrong place shows up. The
    // product needs 64 bits: 299999 times 7919 is 2,375,692,081, more than an int holds.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((qint64(i) * 7919) >> 3);
    // The row gets its full length first, because writing in pieces can change a value's bytes but
    // not its size.
    c.prepare(QStringLiteral("INSERT INTO T (B) VALUES (zeroblob(?))")).bind(1, int(data.size())).run();
    const qint64 row = c.lastInsertRowId();
    {
        // Table and column are named in small letters here, so they must be found without regard
        // to case. The scope ends the writing before the value is opened for reading.
        Blob out(c, QStringLiteral("t"), QStringLiteral("b"), row, true);
        // Four chunks of 65536 bytes and a last one of 37856, as mid() stops at the end of the
        // data. Reading uses another chunk size, so the two need not line up.
        for (int off = 0; off < data.size(); off += 65536)
            out.write(off, data.mid(off, 65536));
    }
    Blob in(c, QStringLiteral("T"), QStringLiteral("B"), row, false);
    ASSERT_EQ(in.size(), data.size());
    QByteArray back;
    for (int off = 0; off < in.size(); off += 10000)
        back += in.read(off, 10000);
    EXPECT_EQ(back, data);
    EXPECT_EQ(in.read(in.size() - 3, 100).size(), 3) << "a read past the end is cut";
    EXPECT_NE(errorNumberOf([&] { Blob(c, QStringLiteral("T"), QStringLiteral("B"), row + 1, false); }), 0);
}

TEST_F(Db, ReadOnlyAccessRefusesWrites)
{
    c.exec(QStringLiteral("INSERT INTO T (Name) VALUES ('x')"));
    c.close();
    Connection r;
    r.open(path, Access::ReadOnly);
    EXPECT_TRUE(r.isReadOnly());
    EXPECT_EQ(errorNumberOf([&] { r.exec(QStringLiteral("DELETE FROM T")); }), kEngineError);
    r.close();

    // Takes the write permission from the file itself, a different case from asking for read-only
    // access above: here ReadWrite is asked for and must give way without an error.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    Connection w;
    w.open(path, Access::ReadWrite);
    // Root may write in spite of the file's mode, so nothing can be expected there.
    EXPECT_TRUE(w.isReadOnly() || ::geteuid() == 0) << "a write-protected file opens read-only";
}

TEST_F(Db, UserQueriesAreTranslatedAndOnlyRead)
{
    c.exec(QStringLiteral("INSERT INTO T (Name, Flag) VALUES ('a', -1), ('b', 0), ('c', -1)"));
    // Uses several features of the dialect at once: TOP, a table and column in one pair of
    // brackets, TRUE for the stored -1, and a semicolon at the end. Of "a" and "c", which have the
    // flag, the descending order puts "c" first.
    Statement s = users().prepareUserQuery(QStringLiteral("SELECT TOP 1 [T.Name] FROM T WHERE Flag = TRUE ORDER BY Name DESC;"));
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(QStringLiteral("Name")), QStringLiteral("c"));
    EXPECT_FALSE(s.step());
    EXPECT_EQ(column(QStringLiteral("SELECT 1")).size(), 1);

    // Covers changes to data, to the schema and to the key, other files, a second statement behind
    // a harmless one, a transaction and an empty text. run() follows prepareUserQuery(), so a
    // refusal at either step counts, but it must have this error number.
    const char* refused[] = {
        "DELETE FROM T",
        "UPDATE T SET Name = 'x'",
        "INSERT INTO T (Name) VALUES ('x')",
        "DROP TABLE T",
        "CREATE TABLE U (a)",
        "ATTACH DATABASE 'other.db' AS o",
        "PRAGMA key = 'x'",
        "PRAGMA rekey = 'x'",
        "SELECT sqlcipher_export('main')",
        "SELECT Name FROM T; DELETE FROM T",
        "BEGIN",
        "",
    };
    for (const char* sql : refused)
        EXPECT_EQ(errorNumberOf([&] { users().prepareUserQuery(QString::fromLatin1(sql)).run(); }), kStatementError) << sql;
    // The error number alone would not show that nothing happened; the three rows still being
    // there does.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM T")), QStringList{QStringLiteral("3")});
    // The guard is only for user queries: the program's own statements still write.
    c.exec(QStringLiteral("DELETE FROM T"));
}

// What users type compares the catalogue's texts as the program does, also
// where another tool made an index over them in SQLite's own order (which
// such a query must not use); a number column is still found through its
// index, and result columns keep their names.
TEST_F(Db, UserQueriesCompareTextsAsTheProgramDoes)
{
    // To the program rows 1 and 2 are one name and rows 4 and 5 another, which with "cafe" and
    // "Xavier" makes four. SQLite's NOCASE keeps them apart, and that is the order in which c
    // builds T_Name.
    c.exec(QStringLiteral(u"CREATE INDEX T_Name ON T (Name); CREATE INDEX T_N ON T (N);"
                          "INSERT INTO T (Name, N) VALUES ('Café', 1), ('CAFE\u0301', 2), ('cafe', 3), ('Zoë', 4), "
                          "('ZOE\u0308', 5), ('Xavier', 6)"));
    // The queries reach each place where texts are compared: =, IN, ranges, DISTINCT, GROUP BY,
    // UNION, max(), subqueries and ORDER BY. The last one traced: cafe (3), café (1, 2), Xavier
    // (6), Zoë (4, 5). In the IN over a subquery the condition does not depend on the row, so all
    // six come back.
    const struct {
        const char* sql;
        QStringList rows;
    } cases[] = {
        {"SELECT count(*) FROM T WHERE Name = 'café'", {QStringLiteral("2")}},
        {"SELECT count(*) FROM T WHERE Name IN ('CAFÉ', 'zoë')", {QStringLiteral("4")}},
        {"SELECT count(*) FROM T WHERE Name >= 'CAFÉ' AND Name < 'CAFÉZ'", {QStringLiteral("2")}},
        {"SELECT count(DISTINCT Name) FROM T", {QStringLiteral("4")}},
        {"SELECT count(*) FROM (SELECT DISTINCT Name FROM T)", {QStringLiteral("4")}},
        {"SELECT count(*) FROM (SELECT Name, count(*) FROM T GROUP BY Name)", {QStringLiteral("4")}},
        {"SELECT count(*) FROM (SELECT Name FROM T UNION SELECT 'ZOË' UNION SELECT 'xavier')", {QStringLiteral("4")}},
        {"SELECT N FROM T WHERE Name = (SELECT max(Name) FROM T WHERE N < 6) ORDER BY N",
         {QStringLiteral("4"), QStringLiteral("5")}},
        {"SELECT N FROM T WHERE 'ZOË' IN (SELECT Name FROM T WHERE N > 4)", {QStringLiteral("1"), QStringLiteral("2"),
         QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}},
        {"SELECT group_concat(N) FROM (SELECT N FROM T ORDER BY Name, N)", {QStringLiteral("3,1,2,6,4,5")}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(userColumn(QString::fromUtf8(k.sql)), k.rows) << k.sql;

    // SQLite's own NOCASE on every connection: the index stays as any tool has it.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM T WHERE Name = 'café'")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});

    // Column 3 of the plan is its description. Naming the index there shows that the handling of
    // texts does not cost number columns their index.
    Statement plan = users().prepareUserQuery(QStringLiteral("EXPLAIN QUERY PLAN SELECT Name FROM T WHERE N = 5"));
    ASSERT_TRUE(plan.step());
    EXPECT_TRUE(plan.text(3).contains(QStringLiteral("USING INDEX T_N"))) << qPrintable(plan.text(3));

    // The names must be those of the query as typed, whatever the translation adds around a text
    // column to compare it.
    Statement named = users().prepareUserQuery(QStringLiteral("SELECT max(Name), Name, Name AS Shown, N FROM T"));
    EXPECT_EQ((QStringList{named.columnName(0), named.columnName(1), named.columnName(2), named.columnName(3)}),
              (QStringList{QStringLiteral("max(Name)"), QStringLiteral("Name"), QStringLiteral("Shown"),
                           QStringLiteral("N")}));
    Statement distinct = users().prepareUserQuery(QStringLiteral("SELECT DISTINCT T.Name, T.N FROM T WHERE N = 5"));
    EXPECT_EQ(jetsql::fieldIndex(distinct, QStringLiteral("T.Name")), 0);
    EXPECT_EQ(jetsql::fieldIndex(distinct, QStringLiteral("T.N")), 1);
}

// An ESCAPE character stands for itself as typed, in whatever case: "X" is
// the escape, "x" a letter.
TEST_F(Db, TheEscapeCharacterIsNotFolded)
{
    // With the escape "X", the pattern 'xX%' is an x and a literal "%", so it finds "x%" and, as
    // letters still fold, "X%", but not "xy". In 'ax%' the small x is no escape, so the "%" stays
    // a wildcard and "axb" is found.
    c.exec(QStringLiteral("INSERT INTO T (Name) VALUES ('x%'), ('xy'), ('X%'), ('a%b'), ('axb')"));
    EXPECT_EQ(userColumn(QStringLiteral("SELECT Name FROM T WHERE Name LIKE 'xX%' ESCAPE 'X' ORDER BY ID")),
              (QStringList{QStringLiteral("x%"), QStringLiteral("X%")}));
    EXPECT_EQ(userColumn(QStringLiteral("SELECT Name FROM T WHERE Name LIKE 'aX%b' ESCAPE 'X' ORDER BY ID")),
              QStringList{QStringLiteral("a%b")});
    EXPECT_EQ(userColumn(QStringLiteral("SELECT Name FROM T WHERE Name LIKE 'ax%' ESCAPE 'X' ORDER BY ID")),
              (QStringList{QStringLiteral("axb")}));
    // One character in form C, however it is typed; anything longer is refused.
    EXPECT_EQ(userColumn(QStringLiteral(u"SELECT Name FROM T WHERE Name LIKE 'aé%b' ESCAPE 'e\u0301'")),
              QStringList{QStringLiteral("a%b")});
    // Two letters, an é with a second mark that cannot be joined to it, and a very long run of
    // marks: each is more than one character in form C.
    for (const QString& escape : {QStringLiteral("ab"), QStringLiteral(u"e\u0301\u0301"), QString(5000, QChar(0x301))})
        EXPECT_EQ(errorNumberOf([&] {
                      userColumn(QStringLiteral("SELECT Name FROM T WHERE Name LIKE 'a' ESCAPE '") + escape + QLatin1Char('\''));
                  }),
                  kStatementError)
            << escape.size();
    // The same rule when like() is called directly. In the last line the small x is a letter, so
    // "x%" is an x and anything after it, and "xy" matches.
    EXPECT_TRUE(jet::like(QStringLiteral("x%"), QStringLiteral("xX%"), QLatin1Char('X')));
    EXPECT_FALSE(jet::like(QStringLiteral("xy"), QStringLiteral("xX%"), QLatin1Char('X')));
    EXPECT_TRUE(jet::like(QStringLiteral("xy"), QStringLiteral("x%"), QLatin1Char('X')));
}
