/*
 * Checks a parser for Windows-style profile texts, first on strings in memory and then on files on
 * disk. One sample text feeds both the reading and the editing test, so what is looked up in the
 * first is what must survive the changes in the second. The file test separates a path where
 * nothing exists, which gives an empty document, from a path that exists but cannot be read, which
 * throws.
 */
#include "platform/settings/inifile.h"

#include "platform/core/error.h"
#include "tests/support/unreadablefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using tarnell::ini::IniDocument;

namespace {

const char* kSample =
    "; a comment\r\n"
    "[General]\r\n"
    "  Title = My catalogue  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "title=second of the same name\r\n"
    "Empty=\r\n"
    "\r\n"
    "[ Other ]\r\n"
    "Key=other\r\n"
    "[general]\r\n"
    "Late=never seen\r\n";

} // namespace

TEST(IniDocument, ReadsByTheWindowsProfileRules)
{
    const IniDocument doc(QString::fromLatin1(kSample));
    struct Case {
        const char* section;
        const char* key;
        // An empty optional means the key is not there, while an optional holding an empty string
        // means the key is there without a value, as with "Empty=".
        std::optional<QString> expected;
    } cases[] = {
        {"General", "Title", QStringLiteral("My catalogue")}, // trimmed, first of two
        {"GENERAL", "TITLE", QStringLiteral("My catalogue")}, // names without case
        {"General", "Quoted", QStringLiteral("  spaced  ")},  // one pair of quotes taken off
        {"General", "Single", QStringLiteral("x")},
        {"General", "Empty", QString()},
        {"other", "key", QStringLiteral("other")}, // "[ Other ]" trimmed
        {"General", "Late", std::nullopt},         // only the first [General] counts
        {"General", "; a comment", std::nullopt},
        {"Missing", "Title", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto v = doc.value(QString::fromLatin1(c.section), QString::fromLatin1(c.key));
        EXPECT_EQ(v.has_value(), c.expected.has_value()) << c.section << "/" << c.key;
        // Texts are compared only when both sides have one, since dereferencing an empty optional
        // is undefined.
        if (v && c.expected) {
            EXPECT_EQ(*v, *c.expected) << c.section << "/" << c.key;
        }
    }
    // Both spellings of the repeated name are listed in file order, although a lookup reaches only
    // the first; "Late" stays out because it belongs to the second [general].
    EXPECT_EQ(doc.keys(QStringLiteral("general")),
              (QStringList{QStringLiteral("Title"), QStringLiteral("Quoted"), QStringLiteral("Single"),
                           QStringLiteral("title"), QStringLiteral("Empty")}));
}

TEST(IniDocument, WritesKeepEveryOtherLine)
{
    IniDocument doc(QString::fromLatin1(kSample));
    // The first matching line is rewritten whole with the caller's spelling, so "  Title = My
    // catalogue  " becomes "TITLE=New", and the later "title" line stays.
    doc.setValue(QStringLiteral("general"), QStringLiteral("TITLE"), QStringLiteral("New"));
    doc.setValue(QStringLiteral("General"), QStringLiteral("Added"), QStringLiteral("1"));
    doc.setValue(QStringLiteral("Fresh"), QStringLiteral("A"), QStringLiteral("line1\nline2"));
    EXPECT_TRUE(doc.removeKey(QStringLiteral("OTHER"), QStringLiteral("key")));
    // The first removal took the only match, so the second reports false; the emptied "[ Other ]"
    // header stays in the text.
    EXPECT_FALSE(doc.removeKey(QStringLiteral("Other"), QStringLiteral("key")));

    EXPECT_EQ(doc.toText(), QStringLiteral("; a comment\r\n"
                                           "[General]\r\n"
                                           "TITLE=New\r\n"
                                           "Quoted=\"  spaced  \"\r\n"
                                           "Single='x'\r\n"
                                           "title=second of the same name\r\n"
                                           "Empty=\r\n"
                                           "Added=1\r\n"
                                           "\r\n"
                                           "[ Other ]\r\n"
                                           "[general]\r\n"
                                           "Late=never seen\r\n"
                                           "\r\n"
                                           "[Fresh]\r\n"
                                           "A=line1 line2\r\n"))
        << "line ends kept; a key is added before the section's blank lines; a value stays on one line";
}

TEST(IniDocument, NewDocumentUsesLineFeeds)
{
    IniDocument doc;
    doc.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(doc.toText(), QStringLiteral("[S]\nk=v\n"));
}

// Only a file that is not there reads as an empty profile; every other read
// failure throws, so a load-change-save cannot replace a file it did not read.
TEST(IniFile, OnlyAMissingFileReadsAsEmpty)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kept.ini"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[S]\nk=v\n");
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    const QString fifo = dir.filePath(QStringLiteral("pipe.ini"));
    // Opening a pipe that has no writer normally blocks, so a load that simply opened it would
    // hang here instead of throwing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    EXPECT_EQ(tarnell::ini::load(dir.filePath(QStringLiteral("none.ini"))).toText(), QString());
    // A folder that does not exist counts as a missing file too, unlike "kept.ini/under.ini"
    // below, whose parent exists but is a regular file.
    EXPECT_EQ(tarnell::ini::load(dir.filePath(QStringLiteral("no/dir.ini"))).toText(), QString());
    EXPECT_EQ(tarnell::ini::load(file).value(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("v"));

    tarnell::test::UnreadableFile locked(file);
    // If the file could still be read, the loop below would prove nothing about it, so the test
    // stops here.
    ASSERT_TRUE(locked.active());
    for (const QString& path : {file, dir.filePath(QStringLiteral("folder.ini")), fifo,
                                dir.filePath(QStringLiteral("kept.ini/under.ini"))}) {
        EXPECT_THROW(tarnell::ini::load(path), tarnell::Error) << path.toStdString();
        EXPECT_EQ(tarnell::ini::loadOrEmpty(path).toText(), QString()) << path.toStdString();
    }
}
