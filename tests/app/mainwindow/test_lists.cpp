/*
 * Checks three helpers of the main window: wildcard patterns for titles, the list of recent files
 * kept in an ini file, and the texts and icons of disk types. A pattern is compiled first and
 * matched afterwards, and a malformed one yields no value. Adding to, reading and clearing the
 * recent list each take the ini path, so the tests check a change by reading the file back. Drive
 * types are looked up against fake drives set up by the test.
 */
#include "app/mainwindow/likepattern.h"
#include "app/mainwindow/recentfiles.h"
#include "app/toolkit/qltmodule.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LikePattern, TitleWildcards)
{
    // A ? or # takes exactly one character, so "*CD?*" matches CD1 but not CD, and "DISC #" needs
    // a digit. Inside brackets a wildcard stands for itself: "[#]" does not match 1, and "*[*]*"
    // finds the star in A*B.
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"*ABC*", "MY ABC DISK", true},   {"*ABC*", "AB C", false},       {"*CD?*", "CD1", true},
        {"*CD?*", "CDS", true},           {"*CD?*", "CD", false},         {"DISC #", "DISC 7", true},
        {"DISC #", "DISC X", false},      {"[A-C]*", "BACKUP", true},     {"[!A-C]*", "BACKUP", false},
        {"[!A-C]*", "DATA", true},        {"*[*]*", "A*B", true},         {"*", "", true},
        {"?", "", false},                 {"A*B*C", "AXXBYYC", true},     {"A*B*C", "AXXBYY", false},
        {"[?]", "?", true},               {"[#]", "1", false},
    };
    for (const Case& c : cases) {
        const auto p = LikePattern::compile(QString::fromLatin1(c.pattern));
        // Checked before the dereference below, since an empty optional has no pattern to match
        // with.
        ASSERT_TRUE(p.has_value()) << c.pattern;
        EXPECT_EQ(p->matches(QString::fromLatin1(c.text)), c.match) << c.pattern << " ~ " << c.text;
    }
    EXPECT_FALSE(LikePattern::compile(QStringLiteral("*[abc*")).has_value()) << "an unclosed bracket";
    EXPECT_FALSE(LikePattern::compile(QStringLiteral("[z-a]")).has_value());
    // Many stars never take exponential time.
    const auto stars = LikePattern::compile(QString(40, QLatin1Char('*')) + QStringLiteral("X"));
    // The text has no X, so the match must fail; a matcher that tried every split of 5000
    // characters among 40 stars would not finish in useful time.
    EXPECT_FALSE(stars->matches(QString(5000, QLatin1Char('A'))));
}

TEST(RecentFiles, MostRecentFirstAtMostTenWithoutDuplicates)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("RecentFiles.ini"));
    const QString s = QStringLiteral("RecentFiles");
    EXPECT_TRUE(RecentFiles::entries(ini, s).isEmpty());
    // Eleven adds, cat0 to cat10, against a limit of ten: cat10 ends in front, cat1 last, and cat0
    // falls off.
    for (int i = 0; i < 11; ++i)
        RecentFiles::AddRecentFile(ini, s, QStringLiteral("/c/cat%1.kvr").arg(i));
    QStringList list = RecentFiles::entries(ini, s);
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.front(), QStringLiteral("/c/cat10.kvr"));
    EXPECT_EQ(list.back(), QStringLiteral("/c/cat1.kvr")) << "the oldest dropped";

    RecentFiles::AddRecentFile(ini, s, QStringLiteral("/c/./cat6.kvr")); // rFile4, by another path
    list = RecentFiles::entries(ini, s);
    // Still ten: the entry /c/cat6.kvr was replaced, not joined, because both paths name the same
    // file once the dot is resolved. The new spelling is the one kept.
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.mid(0, 6), (QStringList{QStringLiteral("/c/./cat6.kvr"), QStringLiteral("/c/cat10.kvr"),
                                            QStringLiteral("/c/cat9.kvr"), QStringLiteral("/c/cat8.kvr"),
                                            QStringLiteral("/c/cat7.kvr"), QStringLiteral("/c/cat5.kvr")}));
    // A name in another case is another file.
    RecentFiles::AddRecentFile(ini, s, QStringLiteral("/C/CAT10.KVR"));
    EXPECT_EQ(RecentFiles::entries(ini, s).mid(0, 3), (QStringList{QStringLiteral("/C/CAT10.KVR"),
                                                                    QStringLiteral("/c/./cat6.kvr"),
                                                                    QStringLiteral("/c/cat10.kvr")}));
    list = RecentFiles::entries(ini, s);
    RecentFiles::AddRecentFile(ini, s, QString());
    EXPECT_EQ(RecentFiles::entries(ini, s), list) << "an empty path changes nothing";

    // Clearing removes the ini file itself, not just its entries.
    RecentFiles::ClearRecentFiles(ini);
    EXPECT_FALSE(QFile::exists(ini));
    RecentFiles::ClearRecentFiles(ini); // a missing file is no failure
}

#include "app/mainwindow/frmmain.h"
#include "app/shared/imagelist.h"
#include "tests/support/fakevolumes.h"

TEST(DiskTypes, TextsAndIcons)
{
    tarnell::test::FakeVolumes volumes;
    volumes.addDrive(QLatin1Char('E'), tarnell::volumes::TypeCdRom, QStringLiteral("CD"), 1);
    volumes.addDrive(QLatin1Char('F'), tarnell::volumes::TypeRemovable, QStringLiteral("STICK"), 2);
    volumes.addDrive(QLatin1Char('N'), tarnell::volumes::TypeRemote, QStringLiteral("SHARE"), 3);
    EXPECT_EQ(GetDiskTypeText(QStringLiteral("E:\\data")), QStringLiteral("CD-ROM"));
    // A lower-case letter without a colon is enough to find drive F.
    EXPECT_EQ(GetDiskTypeText(QStringLiteral("f")), QStringLiteral("FLOPPYDISK"));
    EXPECT_EQ(GetDiskTypeText(QStringLiteral("N:\\")), QStringLiteral("NETWORK"));
    EXPECT_EQ(GetDiskTypeText(QString()), QStringLiteral("CUSTOM"));
    EXPECT_EQ(GetDiskTypeText(QStringLiteral("Q:\\")), QStringLiteral("CUSTOM")) << "no such drive";
    // Type numbers and icon indexes are separate scales: type 3 gives icon 3, but type 6 gives
    // icon 5.
    for (int type : {3, 6})
        EXPECT_EQ(GetIconIndexFromText(diskTypeTextOf(type)), type == 3 ? 3 : 5);
    struct {
        const char* text;
        int icon;
    } icons[] = {{"cd-rom", 1}, {"CD-ROM", 1}, {"FloppyDisk", 2}, {"unknown", 6}, {"AUDIODISC", 22}, {"CUSTOM", 24}, {"", 24}};
    // Letter case does not matter, and an empty text gets the same icon as CUSTOM, 24.
    for (const auto& i : icons)
        EXPECT_EQ(GetIconIndexFromText(QString::fromLatin1(i.text)), i.icon) << i.text;
}

// Every path comes back exactly, also those the profile rules would change (a
// blank or a quote at either end, a line break in a name); a list written
// before, in plain values or quoted, reads as it did.
TEST(RecentFiles, PathsComeBackExactlyAndOlderFilesStillRead)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("RecentFiles.ini"));
    const QString s = QStringLiteral("RecentFiles");
    const QStringList paths = {
        QStringLiteral("/media/cat/lead.kvr "), QStringLiteral("/media/cat/tab.kvr\t"),
        QStringLiteral("/media/cat/two\nlines.kvr"), QStringLiteral("\"quoted.kvr\""),
        QStringLiteral("@\"marked\""), QStringLiteral(" relative.kvr"), QStringLiteral("/media/cat/plain.kvr"),
    };
    // Added from last to first, because each add goes to the front; the stored order then equals
    // paths.
    for (auto it = paths.crbegin(); it != paths.crend(); ++it)
        RecentFiles::AddRecentFile(ini, s, *it);
    const QStringList back = RecentFiles::entries(ini, s);
    ASSERT_EQ(back.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ(back[i].toStdString(), paths[i].toStdString());
    // Numbering starts at 0, so rFile6 is the seventh path, read here as an ordinary ini value
    // without going through entries().
    EXPECT_EQ(QLTModule::ReadIniString(ini, s, QStringLiteral("rFile6")), QStringLiteral("/media/cat/plain.kvr"))
        << "plain values stay plain";
    // Adding one again moves it to the front, still exact.
    RecentFiles::AddRecentFile(ini, s, paths[0]);
    EXPECT_EQ(RecentFiles::entries(ini, s), paths);
    // The third path moves to the front and the two before it shift down, which gives the order 2,
    // 0, 1.
    RecentFiles::AddRecentFile(ini, s, paths[2]);
    EXPECT_EQ(RecentFiles::entries(ini, s).mid(0, 3), (QStringList{paths[2], paths[0], paths[1]}));

    QFile older(ini);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly | QIODevice::Truncate));
    older.write("[RecentFiles]\r\nrFile0=/data/films.kvr\r\nrFile1=\"/data/in quotes.kvr\"\r\n"
                "rFile2=  /data/spaced.kvr  \r\n");
    // Closed before the read, so that the buffered text has reached the file.
    older.close();
    EXPECT_EQ(RecentFiles::entries(ini, s),
              (QStringList{QStringLiteral("/data/films.kvr"), QStringLiteral("/data/in quotes.kvr"),
                           QStringLiteral("/data/spaced.kvr")}));
}
