/*
 * Checks the toolkit's file functions on real files: existence tests, listing, renaming, moving,
 * temporary names, text files and INI entries. Each test works in its own QTemporaryDir, whose
 * destructor removes the folder and its content, so the tests share no fixed paths. put() and
 * bytesOf() go through QFile alone, so the bytes on disk are judged without help from the
 * toolkit's own readers and writers. Within a test the order counts, because later steps start
 * from files that earlier ones left behind.
 */
#include "app/toolkit/qltmodule.h"

#include "platform/core/error.h"
#include "tests/support/unreadablefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace QLTModule;

namespace {

// ASSERT_TRUE returns from put() only: a failed open is recorded as a failure, but the calling
// test runs on. WriteOnly truncates, so a second put() to the same path replaces its content, and
// the QFile destructor closes the file before the caller looks at it.
void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives a marker text instead of an empty array, so it is not
// mistaken for an empty file.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(Files, ExistenceTestsNeverChangeTheCurrentDirectory)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    put(file, "x");
    // Taken before the calls and compared at the end: the current directory belongs to the whole
    // process, and a change would redirect relative paths elsewhere.
    const QString before = QDir::currentPath();

    EXPECT_TRUE(FolderExists(dir.path()));
    EXPECT_FALSE(FileExists(dir.path())) << "a folder is no file";
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FolderExists(file));
    // A null path must give false from both functions and not stand for the current directory.
    EXPECT_FALSE(FileExists(QString()));
    EXPECT_FALSE(FolderExists(QString()));
    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST(Files, ListFilesMatchesLikeWindowsAndSkipsHiddenFiles)
{
    QTemporaryDir dir;
    // Only b.ini and A.INI fit "*.ini": the match ignores case, the leading dot hides .hidden.ini,
    // and c.ini.bak goes on after ".ini". The folder sub.ini made below fits the pattern too, but
    // is no file.
    for (const char* n : {"b.ini", "A.INI", "readme", ".hidden.ini", "c.ini.bak"})
        put(dir.filePath(QString::fromLatin1(n)), "x");
    QDir(dir.path()).mkdir(QStringLiteral("sub.ini"));

    // A named variable, because ListFiles changes its argument and the check after the call looks
    // at that change.
    QString folder = dir.path();
    EXPECT_EQ(ListFiles(folder, QStringLiteral("*.ini")), (QStringList{QStringLiteral("A.INI"), QStringLiteral("b.ini")}));
    EXPECT_EQ(folder, dir.path() + QLatin1Char('/')) << "the separator is added to the caller's folder";
    // The four are A.INI, b.ini, c.ini.bak and readme.
    EXPECT_EQ(ListFiles(dir.path(), QString()).size(), 4) << "empty pattern: every visible file, no folders";
    EXPECT_EQ(ListFiles(dir.path(), QStringLiteral("*.*")).size(), 4) << "names without a dot too";
    // The question mark takes one character, so A.INI and b.ini fit.
    EXPECT_EQ(ListFiles(dir.path(), QStringLiteral("?.ini")).size(), 2);
    EXPECT_TRUE(ListFiles(dir.filePath(QStringLiteral("missing")), QString()).isEmpty());

    // Names in order without regard to case (a plug-in or template list as users expect it).
    QTemporaryDir mixed;
    // Mixed capitals tell the two orders apart: by character code, Alpha, Delta and ZULU would all
    // come before beta and gamma.
    for (const char* n : {"beta.ctp", "Alpha.ctp", "gamma.ctp", "Delta.ctp", "ZULU.ctp"})
        put(mixed.filePath(QString::fromLatin1(n)), "x");
    EXPECT_EQ(ListFiles(mixed.path(), QStringLiteral("*.ctp")),
              (QStringList{QStringLiteral("Alpha.ctp"), QStringLiteral("beta.ctp"), QStringLiteral("Delta.ctp"),
                           QStringLiteral("gamma.ctp"), QStringLiteral("ZULU.ctp")}));
}

TEST(Files, RenameStaysInsideItsFolder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("other"));
    const QString tmp = dir.filePath(QStringLiteral("copy.tmp"));
    put(tmp, "data");
    // The folder "other" exists, so the refusal is due to the change of folder and not to a
    // missing target folder.
    EXPECT_FALSE(RenameFile(tmp, dir.filePath(QStringLiteral("other/final.bin"))));
    EXPECT_TRUE(QFile::exists(tmp)) << "never moved to another folder";
    put(dir.filePath(QStringLiteral("taken.bin")), "old");
    // An existing target is not overwritten. The source survives both refusals, which the
    // successful rename below depends on.
    EXPECT_FALSE(RenameFile(tmp, dir.filePath(QStringLiteral("taken.bin"))));
    EXPECT_TRUE(RenameFile(tmp, dir.filePath(QStringLiteral("final.bin"))));
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("final.bin"))), QByteArray("data"));
}

TEST(Files, MoveFile)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src.bin"));
    const QString dst = dir.filePath(QStringLiteral("dst.bin"));
    // The result is a number, not a bool: 0 when nothing was moved, something else after a move,
    // and -1 for the empty source further down.
    EXPECT_EQ(MoveFile(src, dst), 0) << "no source";

    put(src, "content");
    EXPECT_NE(MoveFile(src, dst), 0);
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_EQ(bytesOf(dst), QByteArray("content"));

    // A zero-length source: an empty target replaces what was there, the source goes.
    put(src, "");
    // The target still holds "content" from the move above, so a size of 0 shows that it was
    // really replaced. The read-only source shows that missing write permission does not keep it
    // from being removed.
    QFile::setPermissions(src, QFileDevice::ReadOwner);
    EXPECT_EQ(MoveFile(src, dst), -1);
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_TRUE(QFile::exists(dst));
    EXPECT_EQ(QFileInfo(dst).size(), 0);
}

TEST(Files, CreateTempFile)
{
    QTemporaryDir dir;
    QString a, b;
    // The fourth character of the prefix is one the random part never holds.
    ASSERT_TRUE(CreateTempFile(dir.path(), QStringLiteral("kvr-temp"), 0, a));
    // The same folder, prefix and number 0 again must give a different name, since the first file
    // already exists.
    ASSERT_TRUE(CreateTempFile(dir.path(), QStringLiteral("kvr-temp"), 0, b));
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QLatin1String("kvr")));
    EXPECT_FALSE(QFileInfo(a).fileName().startsWith(QLatin1String("kvr-"))) << "three characters of the prefix";
    EXPECT_TRUE(QFileInfo::exists(a));

    QString named;
    // A number other than 0 goes into the name as upper-case hexadecimal digits right after the
    // prefix: "ab", "1A2B", ".tmp".
    ASSERT_TRUE(CreateTempFile(dir.path(), QStringLiteral("ab"), 0x1A2B, named));
    EXPECT_EQ(named, dir.path() + QStringLiteral("/ab1A2B.tmp"));
    EXPECT_FALSE(QFileInfo::exists(named)) << "with a number only the name is made";

    QString untouched = QStringLiteral("keep");
    // On failure the caller's variable keeps its old value.
    EXPECT_FALSE(CreateTempFile(dir.filePath(QStringLiteral("missing")), QStringLiteral("x"), 0, untouched));
    EXPECT_EQ(untouched, QStringLiteral("keep"));
    QString inTemp;
    // An empty folder stands for the temporary folder. That file lies outside dir, so the test has
    // to remove it itself.
    ASSERT_TRUE(CreateTempFile(QString(), QStringLiteral("kv"), 0, inTemp));
    EXPECT_TRUE(inTemp.startsWith(GetTempFolder()));
    QFile::remove(inTemp);
}

TEST(Files, TextFilesRoundTripAndDropOneFinalLineEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    // Bytes that are valid UTF-8 are read as such, others as Windows-1252: E9 at the end of the
    // data is an incomplete UTF-8 sequence, while C3 A9 is a whole one, and both give the same
    // letter.
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"a\r\nb\r\n\r\n", QStringLiteral("a\r\nb\r\n")}, // one of two final CR LF pairs stays
        {"line\r\n", QStringLiteral("line")},
        {"line\n", QStringLiteral("line")},                 // LF alone, as written on this system
        {"", QString()},
        {"caf\xE9", QString::fromUtf8("café")},             // not UTF-8: Windows-1252
        {"caf\xC3\xA9\r\n", QString::fromUtf8("café")},
    };
    for (const Case& c : cases) {
        put(path, c.bytes);
        EXPECT_EQ(ReadTextFile(path), c.text) << c.bytes.toStdString();
    }

    const QString text = QString::fromUtf8("Tarnell € 1\r\nzwei");
    // The euro sign lies outside Latin-1 and the CR LF lies inside the text, so both the encoding
    // and the inner line end must survive the round trip.
    WriteBinaryFile(path, text);
    EXPECT_EQ(ReadTextFile(path), text);
    // Without write permission, simply opening the file for writing fails for an ordinary user.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    WriteBinaryFile(path, QStringLiteral("replaced")); // a read-only file is still replaced
    EXPECT_EQ(ReadTextFile(path), QStringLiteral("replaced"));

    // EXPECT_THROW could check the type only, and here the error number counts too. FAIL() ends
    // the test if nothing is thrown.
    try {
        ReadTextFile(dir.filePath(QStringLiteral("missing.txt")));
        FAIL() << "a missing file goes to the caller";
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.number(), 53);
    }
    EXPECT_THROW(WriteBinaryFile(dir.filePath(QStringLiteral("no/such/dir.txt")), QStringLiteral("x")), tarnell::Error);
}

TEST(Files, WriteTextFileAppendsOrReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    // Appending creates the file when there is none, and CR LF is added after each text. With
    // false, as further down, both earlier lines are gone.
    EXPECT_TRUE(WriteTextFile(QStringLiteral("first"), path, true));
    EXPECT_TRUE(WriteTextFile(QStringLiteral("second"), path, true));
    EXPECT_EQ(bytesOf(path), QByteArray("first\r\nsecond\r\n"));
    EXPECT_TRUE(WriteTextFile(QStringLiteral("only"), path, false));
    EXPECT_EQ(bytesOf(path), QByteArray("only\r\n"));
    // Failure is told by the return value here, while WriteBinaryFile throws for a missing folder.
    EXPECT_FALSE(WriteTextFile(QStringLiteral("x"), dir.filePath(QStringLiteral("no/dir/log.txt")), false));
    EXPECT_FALSE(WriteTextFile(QStringLiteral("x"), dir.path(), true)) << "a folder is no file";
}

TEST(Files, IniProcedures)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("favorites.ini"));
    EXPECT_EQ(ReadIniString(ini, QStringLiteral("Title"), QStringLiteral("R00")), QString()) << "no file";

    // With nullptr as the last argument the entry goes into the file at the given path; the case
    // with an open device follows below.
    EXPECT_TRUE(WriteIniString(ini, QStringLiteral("Title"), QStringLiteral("R00"), QStringLiteral("Music"), nullptr));
    EXPECT_TRUE(WriteIniString(ini, QStringLiteral("Path"), QStringLiteral("R00"), QStringLiteral("/m.kvr"), nullptr));
    // Section and key in another case reach the same entry, so "Music" gives way to "Films".
    EXPECT_TRUE(WriteIniString(ini, QStringLiteral("title"), QStringLiteral("r00"), QStringLiteral("Films"), nullptr));
    EXPECT_EQ(ReadIniString(ini, QStringLiteral("TITLE"), QStringLiteral("R00")), QStringLiteral("Films"));
    EXPECT_EQ(ReadIniString(ini, QStringLiteral("Path"), QStringLiteral("R00")), QStringLiteral("/m.kvr"));
    EXPECT_EQ(ReadIniString(ini, QStringLiteral("Path"), QStringLiteral("R01")), QString());

    // A read returns at most 2047 characters: of the 3000 written here, the first 2047 come back.
    const QString longValue(3000, QLatin1Char('v'));
    WriteIniString(ini, QStringLiteral("Long"), QStringLiteral("k"), longValue, nullptr);
    EXPECT_EQ(ReadIniString(ini, QStringLiteral("Long"), QStringLiteral("k")), longValue.left(2047));

    QByteArray out;
    QBuffer open(&out);
    open.open(QIODevice::WriteOnly);
    // Given an open device, the function writes just the key line to it, without a section header,
    // and returns false although the line was written.
    EXPECT_FALSE(WriteIniString(ini, QStringLiteral("ignored"), QStringLiteral("Key"), QStringLiteral("v"), &open));
    EXPECT_EQ(out, QByteArray("Key=v\r\n"));
    EXPECT_FALSE(WriteIniString(dir.filePath(QStringLiteral("no/dir.ini")), QStringLiteral("S"), QStringLiteral("k"),
                                QStringLiteral("v"), nullptr));

    // A file that cannot be read is not an empty one: the write fails and the
    // file keeps every key.
    const QByteArray before = bytesOf(ini);
    {
        // active() is asserted because the two checks below would prove nothing on a file that can
        // still be read. The block ends the lock before bytesOf() reads the file again.
        tarnell::test::UnreadableFile locked(ini);
        ASSERT_TRUE(locked.active());
        EXPECT_EQ(ReadIniString(ini, QStringLiteral("Path"), QStringLiteral("R00")), QString());
        EXPECT_FALSE(WriteIniString(ini, QStringLiteral("Title"), QStringLiteral("R01"), QStringLiteral("New"), nullptr));
    }
    EXPECT_EQ(bytesOf(ini), before);
}
