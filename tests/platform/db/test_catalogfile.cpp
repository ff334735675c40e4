/*
 * Tests opening catalogue files and changing their passwords, with SQLite databases on disk. The
 * fixture makes a small plain catalogue for each test; the tests then encrypt it, decrypt it, lock
 * it, or kill a process that is writing to it. Afterwards they open it again and compare rows, raw
 * bytes, file mode and directory listing. Most checks come down to one rule: a change either takes
 * effect as a whole or leaves the catalogue as it was, with no stray files beside it.
 */
#include "platform/db/catalogfile.h"
#include "platform/settings/settingsstore.h"
#include "tests/support/stoppedwriter.h"
#include "tests/support/tempdir.h"
#include "tests/support/unreadablefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnell;
using namespace tarnell::db;

namespace {

// An unencrypted SQLite file starts with this 16-byte text. The length is passed explicitly
// because the closing zero byte is part of it and would be lost with a plain C string.
bool isPlain(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// Returns 0 when the catalogue opens and the error's number otherwise, so that both outcomes can
// be compared in one line. The connection closes on return and leaves no lock behind for the next
// step.
qint32 openError(const QString& path, const QString& password)
{
    Connection c;
    try {
        openCatalog(c, path, password, Access::ReadOnly);
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

struct Catalog : ::testing::Test {
    QTemporaryDir dir;
    // Declared after dir because its initial value needs the directory to exist already.
    QString path = dir.filePath(QStringLiteral("music.kvr"));
    void SetUp() override
    {
        Connection c;
        c.create(path);
        // AUTOINCREMENT matters to the tests: SQLite then does not give out the ID of a deleted
        // row again, and the counter is stored in the file. The two rows get the IDs 1 and 2.
        c.exec(QStringLiteral("CREATE TABLE CDS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT);"
                              "INSERT INTO CDS (Title) VALUES ('Blue Train'), ('Kind of Blue')"));
        ::chmod(QFile::encodeName(path).constData(), 0640);
    }
    // Proves that the password allows writing as well as reading: it adds a row, lists the rows
    // and deletes the added one. The counter still moves on, so the first call on a catalogue
    // shows "3 added" and the second "4 added".
    QStringList titlesWith(const QString& password)
    {
        Connection c;
        openCatalog(c, path, password, Access::ReadWrite);
        c.exec(QStringLiteral("INSERT INTO CDS (Title) VALUES ('added')"));
        QStringList out;
        Statement s = c.prepare(QStringLiteral("SELECT ID, Title FROM CDS ORDER BY ID"));
        while (s.step())
            out << QString::number(s.integer(0)) + QLatin1Char(' ') + s.text(1);
        c.exec(QStringLiteral("DELETE FROM CDS WHERE Title = 'added'"));
        return out;
    }
};

} // namespace

TEST(CatalogPassword, TheDefaultIsASettingWithItsBuiltInValue)
{
    SettingsStore& store = SettingsStore::forApp();
    // The settings are shared by the application and may hold a value already. Without this
    // removal the built-in password would not be what is measured below, and the removal at the
    // end keeps "other" from reaching later tests.
    store.remove(QString::fromLatin1(kDefaultPasswordSection), QString::fromLatin1(kDefaultPasswordKey));
    EXPECT_EQ(defaultCatalogPassword().size(), 5);
    EXPECT_EQ(defaultCatalogPassword(), defaultCatalogPassword().toLower());
    const QString builtIn = defaultCatalogPassword();
    // An empty password stands for the default one, and the comparison with the built-in value
    // respects case.
    EXPECT_TRUE(isDefaultPassword(QString()));
    EXPECT_TRUE(isDefaultPassword(builtIn));
    EXPECT_FALSE(isDefaultPassword(builtIn.toUpper()));

    // The section and key are written out here instead of taken from the constants, so the test
    // notices if the constants come to name another setting.
    store.setValue(QStringLiteral("general"), QStringLiteral("defaultcatalogpassword"), QStringLiteral("other"));
    EXPECT_EQ(defaultCatalogPassword(), QStringLiteral("other"));
    store.setValue(QString::fromLatin1(kDefaultPasswordSection), QString::fromLatin1(kDefaultPasswordKey), QString());
    EXPECT_EQ(defaultCatalogPassword(), builtIn) << "an empty setting never makes the empty text the default";
    store.remove(QString::fromLatin1(kDefaultPasswordSection), QString::fromLatin1(kDefaultPasswordKey));
}

TEST_F(Catalog, PasswordsChangeWithoutLosingTheCatalogue)
{
    const QString def = defaultCatalogPassword();
    EXPECT_EQ(openError(path, QString()), 0);
    EXPECT_EQ(openError(path, def), 0);
    // The file is plain at this point and could be read without a password, yet a password other
    // than the default is refused.
    EXPECT_EQ(openError(path, QStringLiteral("guess")), kWrongPassword);

    changeCatalogPassword(path, QString(), QStringLiteral("s3cret"));
    EXPECT_FALSE(isPlain(path));
    EXPECT_EQ(openError(path, QString()), kWrongPassword);
    EXPECT_EQ(openError(path, QStringLiteral("S3CRET")), kWrongPassword);
    EXPECT_EQ(titlesWith(QStringLiteral("s3cret")),
              (QStringList{QStringLiteral("1 Blue Train"), QStringLiteral("2 Kind of Blue"), QStringLiteral("3 added")}));

    changeCatalogPassword(path, QStringLiteral("s3cret"), QStringLiteral("n3w"));
    EXPECT_EQ(openError(path, QStringLiteral("s3cret")), kWrongPassword);
    // The call before used ID 3 and deleted its row. Seeing 4 here shows that the change of
    // password carried the counter over and not just the rows.
    EXPECT_EQ(titlesWith(QStringLiteral("n3w")).last(), QStringLiteral("4 added")) << "identities go on";

    // Back to the default: a plain file again.
    changeCatalogPassword(path, QStringLiteral("n3w"), QString());
    EXPECT_TRUE(isPlain(path));
    EXPECT_EQ(openError(path, def), 0);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its mode";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("music.kvr")})
        << "no copy is left behind";
}

TEST_F(Catalog, AFailedChangeLeavesTheFileAsItWas)
{
    changeCatalogPassword(path, QString(), QStringLiteral("s3cret"));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // The raw bytes are kept instead of the rows, since the failed attempts below must not rewrite
    // the file even with equal content.
    const QByteArray before = f.readAll();
    f.close();

    const auto numberOf = [&](const QString& oldPw, const QString& newPw) {
        try {
            changeCatalogPassword(path, oldPw, newPw);
        } catch (const Error& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(numberOf(QStringLiteral("wrong"), QStringLiteral("x")), kWrongPassword);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0440), 0);
    // The old password is right here, so the refusal is due to the file's mode and must not be
    // reported as a wrong password.
    EXPECT_EQ(numberOf(QStringLiteral("s3cret"), QString()), kEngineError) << "a write-protected file is refused";
    ::chmod(QFile::encodeName(path).constData(), 0640);
    // "x" was the new password of the first failed attempt. That it is refused shows the attempt
    // did not take effect in part.
    EXPECT_EQ(numberOf(QStringLiteral("x"), QString()), kWrongPassword);

    // Another connection that is writing keeps the file from changing under it.
    Connection busy;
    openCatalog(busy, path, QStringLiteral("s3cret"), Access::ReadWrite);
    // BEGIN IMMEDIATE takes SQLite's write lock at once. The password given next is right, so
    // kEngineError comes from the lock. The rollback and the close have to come before the bytes
    // are compared, or the pending row could still be in play.
    busy.exec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO CDS (Title) VALUES ('pending')"));
    EXPECT_EQ(numberOf(QStringLiteral("s3cret"), QStringLiteral("n3w")), kEngineError);
    busy.exec(QStringLiteral("ROLLBACK"));
    busy.close();

    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("music.kvr")});
}

TEST_F(Catalog, AChangeWhoseProgramIsKilledLeavesNothingOnceTheNextRuns)
{
    // Killed while it writes the copy under the new password: the catalogue is
    // as it was, and the next change leaves nothing beside it but the catalogue.
    {
        Connection c;
        openCatalog(c, path, QString(), Access::ReadWrite);
        // Random bytes make the catalogue about 3 MB, so that writing the copy takes long enough
        // for the process to be stopped part-way.
        c.exec(QStringLiteral("CREATE TABLE Filler (Bytes BLOB); INSERT INTO Filler VALUES (randomblob(3000000))"));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const auto beside = [&] { return tarnell::test::entriesOf(dir.path()); };
    QString failure;
    ASSERT_TRUE(tarnell::test::killWorkerHalfWay({QStringLiteral("password"), path, QStringLiteral("262144")}, &failure))
        << failure.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    // This change has two jobs: it must succeed after the killed one, and it must clear away what
    // that one left in the directory.
    changeCatalogPassword(path, QString(), QStringLiteral("s3cret"));
    EXPECT_EQ(titlesWith(QStringLiteral("s3cret")).size(), 3);
    EXPECT_EQ(beside(), QStringList{QStringLiteral("music.kvr")});
}

// Another program that commits holds the file to itself for a moment: an open
// meanwhile waits for it, from its first read on, rather than failing at once.
TEST_F(Catalog, OpeningWhileAnotherProgramCommitsWaitsForIt)
{
    for (const Access access : {Access::ReadOnly, Access::ReadWrite}) {
        SCOPED_TRACE(access == Access::ReadOnly ? "read-only" : "read-write");
        QProcess holder;
        QString why;
        ASSERT_TRUE(tarnell::test::holdLockFor(holder, path, 500, &why)) << why.toStdString();
        Connection c;
        // The exception is caught so that the wait for the holder below is reached even when the
        // open fails.
        try {
            openCatalog(c, path, QString(), access);
            // The count makes the connection really read from the file, so the test does not pass
            // on an open that puts off its first access.
            Statement s = c.prepare(QStringLiteral("SELECT count(*) FROM CDS"));
            ASSERT_TRUE(s.step());
            EXPECT_EQ(s.integer(0), 2);
        } catch (const Error& e) {
            ADD_FAILURE() << e.description().toStdString();
        }
        EXPECT_TRUE(holder.waitForFinished(30000));
        EXPECT_EQ(holder.exitCode(), 0);
    }
}

// A writer that dies in the middle of a transaction leaves part of its change
// in the file and the rest in its journal. Every open, also one for reading
// only, gets the catalogue back as it was before that transaction.
TEST_F(Catalog, AWriterKilledMidTransactionIsUndoneByTheNextOpen)
{
    // 3000 rows of 2000 characters each are about 6 MB, meant to outgrow SQLite's page cache so
    // that changed pages reach the file before any commit. The update of row 1 would show up as
    // "gone" if the undoing were incomplete.
    const QString fill = QStringLiteral(
        "INSERT INTO CDS (Title) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "SELECT hex(randomblob(1000)) FROM n; UPDATE CDS SET Title = 'gone' WHERE ID = 1");
    // Reads only, unlike titlesWith, whose added row would need write access and would move the ID
    // counter.
    const auto titles = [&](const QString& password) {
        Connection c;
        openCatalog(c, path, password, Access::ReadOnly);
        QStringList out;
        Statement s = c.prepare(QStringLiteral("SELECT ID, Title FROM CDS ORDER BY ID"));
        while (s.step())
            out << QString::number(s.integer(0)) + QLatin1Char(' ') + s.text(1);
        return out;
    };
    // The plain pass has to come first, because the second one encrypts the same file. That also
    // makes the change of password run on a catalogue that has just been recovered.
    for (const QString& password : {QString(), QStringLiteral("s3cret")}) {
        SCOPED_TRACE(password.isEmpty() ? "plain" : "encrypted");
        if (!password.isEmpty())
            changeCatalogPassword(path, QString(), password);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        QString why;
        ASSERT_TRUE(tarnell::test::killWriterMidTransaction(path, fill, password, &why)) << why.toStdString();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_NE(f.readAll(), bytes) << "the writer got part of its change into the file";
        f.close();

        // This has to be the first open after the kill, as it is the one that rolls back. The
        // checks that follow see its result: the journal is gone and the two original rows are
        // there.
        EXPECT_EQ(openError(path, password), 0) << "a read-only open rolls the journal back";
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
        EXPECT_EQ(titles(password), (QStringList{QStringLiteral("1 Blue Train"), QStringLiteral("2 Kind of Blue")}));
        Connection c;
        openCatalog(c, path, password, Access::ReadOnly);
        Statement check = c.prepare(QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.text(0), QStringLiteral("ok"));
    }
}

TEST_F(Catalog, AJournalThatCannotBeUndoneIsNamedAsSuch)
{
    QString why;
    ASSERT_TRUE(tarnell::test::killWriterMidTransaction(
        path, QStringLiteral("INSERT INTO CDS (Title) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < 3000) SELECT hex(randomblob(1000)) FROM n"),
        QString(), &why))
        << why.toStdString();
    // Rolling back means writing to the catalogue, so with the mode 0440 the journal cannot be
    // applied and the open has to fail.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0440), 0);
    // As a user, and as root, whom the mode does not stop but who keeps it all the same.
    for (const bool asUser : {true, false}) {
        std::optional<tarnell::test::PermissionsEnforced> enforced;
        if (asUser)
            enforced.emplace();
        Connection c;
        try {
            openCatalog(c, path, QString(), Access::ReadOnly);
            ADD_FAILURE() << "a write-protected catalogue with a journal opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), kEngineError);
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("A program stopped while it was writing to the catalogue.")))
                << e.description().toStdString();
        }
        // The journal holds the only copy of the overwritten pages. Deleting it after a failed
        // open would make the half-written change permanent.
        EXPECT_TRUE(QFile::exists(path + QStringLiteral("-journal"))) << "the journal is kept for a later open";
    }
    ::chmod(QFile::encodeName(path).constData(), 0640);
    EXPECT_EQ(openError(path, QString()), 0);
    // The added row gets ID 3 although the killed writer had inserted thousands: the rollback took
    // the counter back together with the rows.
    EXPECT_EQ(titlesWith(QString()),
              (QStringList{QStringLiteral("1 Blue Train"), QStringLiteral("2 Kind of Blue"), QStringLiteral("3 added")}));
}
