// The rules of a scan that need neither a catalogue nor a window.

#include "app/scanning/diskinfo.h"
#include "app/scanning/scanrules.h"
#include "platform/core/storedpath.h"
#include "platform/volumes/volumes.h"

#include <gtest/gtest.h>

using namespace tarnell::scanning;

// The answer is an entry's position in the list. Case does not count, one entry may name several
// extensions, and -1 stands for no match.
TEST(ScanRules, PluginEntriesMatchWholeExtensionsOnly)
{
    // An entry keeps its leading dot and joins further extensions with ";*.", so ".TIF;*.TIFF" at
    // index 4 has to answer for both tif and tiff.
    const QStringList kvrdef {".AVI", ".WAV", ".MP3", ".JPG;*.JPEG;*.JPE", ".TIF;*.TIFF"};
    const struct {
        const char* extension;
        int index;
    } cases[] = {
        {"mp3", 2}, {"MP3", 2}, {"Jpeg", 3}, {"jpe", 3}, {"jpg", 3}, {"tiff", 4}, {"tif", 4},
        {"jp", -1},  // the beginning of a listed extension is not it
        {"mp", -1},  {"", -1}, // a name without a dot asks no plug-in
        {"mp3.bak", -1}, {"avi;*", -1}, {"txt", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchingEntry(kvrdef, QString::fromLatin1(c.extension)), c.index) << c.extension;

    // The first entry naming the extension wins.
    EXPECT_EQ(matchingEntry(QStringList {".WAV", ".TXT;*.WAV"}, QStringLiteral("wav")), 0);
    // Splitting an entry drops the dots and stars but keeps its order and its capitals.
    EXPECT_EQ(entryExtensions(QStringLiteral(".JPG;*.JPEG;*.JPE")), QStringList({"JPG", "JPEG", "JPE"}));

    // The empty braces start the array with its switches off, so index 2, set below, is the one
    // inside it that may answer true.
    std::array<bool, 20> switches {};
    switches[2] = true;
    EXPECT_TRUE(switchOn(switches, 2));
    EXPECT_FALSE(switchOn(switches, 3));
    EXPECT_TRUE(switchOn(switches, 20)) << "an entry beyond the switches counts as on";
    EXPECT_TRUE(switchOn(switches, 31));
    // matchingEntry gives -1 when no entry matches. A file without a plug-in must therefore not
    // fall under the rule for indexes past the end.
    EXPECT_FALSE(switchOn(switches, -1));
}

// Bytes of a name that are not UTF-8 are stored as the character shown and an
// invisible tag; a path's length counts the character once, as its reader
// sees it, however long the name's stored form is.
TEST(ScanRules, PathLengthsCountNamesAsTheyAreSeen)
{
    // A run of 0xE9 bytes is not valid UTF-8, because that byte must be followed by continuation
    // bytes. A name made of 200 of them has 200 visible characters, but its QString is longer.
    const auto latin1 = [](qsizetype bytes) { return tarnell::storedpath::nameFromNative(QByteArray(bytes, '\xE9')); };
    // 3 characters for the drive, 180 letters and the closing backslash leave room for a name of
    // 71 before the total passes 255.
    const QString deep = QStringLiteral("E:\\") + QString(180, QLatin1Char('a')) + QLatin1Char('\\');  // 184 characters
    const struct {
        const char* what;
        QString folder;
        QString name;
        // The limit lies between 184 + 71 = 255, which is accepted, and 184 + 72 = 256, which is
        // not.
        bool tooDeep;
    } cases[] = {
        {"a long Latin-1 name in a short folder", QStringLiteral("E:\\Fotos\\"), latin1(200), false},
        {"up to 255 characters as seen", deep, latin1(71), false},
        {"256 characters as seen", deep, latin1(72), true},
        {"a name of 255 bytes, too deep anywhere", QStringLiteral("E:\\"), latin1(255), true},
        {"in a folder whose name is long Latin-1", QStringLiteral("E:\\") + latin1(200) + QLatin1Char('\\'),
         QStringLiteral("a.txt"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTooDeep(c.folder, c.name), c.tooDeep) << c.what;

    // Folders, whose stored path holds every name on the way.
    EXPECT_FALSE(isTooDeep(QStringLiteral("E:\\Fotos\\") + latin1(200) + QLatin1Char('\\')));
    // 3 + 251 + 1 = 255 is still accepted; one more byte in the name makes the 256 of the next
    // check.
    EXPECT_FALSE(isTooDeep(QStringLiteral("E:\\") + latin1(251) + QLatin1Char('\\'))) << "255 characters";
    EXPECT_TRUE(isTooDeep(QStringLiteral("E:\\") + latin1(252) + QLatin1Char('\\'))) << "256 characters";
}

// A stored path leaves out the drive and begins at the backslash behind the colon. nativeFilePath
// goes the other way: it puts the mount point where the drive was and turns the separators into
// slashes.
TEST(ScanRules, StoredPathsAndExtensions)
{
    EXPECT_EQ(folderRowPath(QStringLiteral("E:\\")), QStringLiteral("\\"));
    EXPECT_EQ(folderRowPath(QStringLiteral("E:\\Music\\Live\\")), QStringLiteral("\\Music\\Live\\"));
    EXPECT_EQ(fileRowPath(QStringLiteral("E:\\Music\\")), QStringLiteral("\\Music\\"));
    // A name without a dot is its own extension in the stored row, although the same name asks no
    // plug-in.
    EXPECT_EQ(fileRowExtension(QStringLiteral("README")), QStringLiteral("README"));
    EXPECT_EQ(fileRowExtension(QStringLiteral("a.tar.gz")), QStringLiteral("gz"));
    EXPECT_EQ(fileRowExtension(QStringLiteral(".profile")), QStringLiteral("profile"));

    EXPECT_FALSE(isTooDeep(QString(255, QLatin1Char('a'))));
    EXPECT_TRUE(isTooDeep(QString(256, QLatin1Char('a'))));
    // Folder and name count together: 250 + 5 = 255 fits, 251 + 5 = 256 does not.
    EXPECT_FALSE(isTooDeep(QString(250, QLatin1Char('a')), QStringLiteral("b.mp3")));
    EXPECT_TRUE(isTooDeep(QString(251, QLatin1Char('a')), QStringLiteral("b.mp3")));

    EXPECT_EQ(nativeFilePath(QStringLiteral("/media/cd/"), QStringLiteral("E:\\a b\\"), QStringLiteral("x.mp3")),
              QStringLiteral("/media/cd/a b/x.mp3"));
    // The mount point "/" already ends in the separator and must not get a second one, while "/m"
    // below has none and needs it.
    EXPECT_EQ(nativeFilePath(QStringLiteral("/"), QStringLiteral("C:\\"), QStringLiteral("x")), QStringLiteral("/x"));
    // A "\" in a name of this system is stored as its stand-in and found again.
    EXPECT_EQ(nativeFilePath(QStringLiteral("/m"), QStringLiteral("E:\\"), QStringLiteral("a") + QChar(0xF05C)
                                 + QStringLiteral("b")),
              QStringLiteral("/m/a\\b"));
    // Without a mount point the result is empty, not a path starting at the root.
    EXPECT_EQ(nativeFilePath(QString(), QStringLiteral("E:\\"), QStringLiteral("x")), QString());
}

TEST(ScanRules, DisplayAndLogTexts)
{
    // Counts are padded to three digits and grouped with commas from a thousand on.
    EXPECT_EQ(countText(0), QStringLiteral("000"));
    EXPECT_EQ(countText(5), QStringLiteral("005"));
    EXPECT_EQ(countText(999), QStringLiteral("999"));
    EXPECT_EQ(countText(1234567), QStringLiteral("1,234,567"));
    // The sign stands outside the four padded digits, and a longer number such as 123456 is not
    // cut.
    EXPECT_EQ(idText(-1), QStringLiteral("-0001"));
    EXPECT_EQ(idText(7), QStringLiteral("0007"));
    EXPECT_EQ(idText(123456), QStringLiteral("123456"));

    EXPECT_EQ(folderLogLine(0, -1, 16, QStringLiteral("E:\\")), QStringLiteral("FO:R:0000P:-0001 ATTRIB:16 - E:\\"));
    // A file line takes no second id, so dashes stand where a folder line has one.
    EXPECT_EQ(fileLogLine(3, 33, QStringLiteral("E:\\a\\"), QStringLiteral("b.txt")),
              QStringLiteral("FI:R:0003P:---- ATTRIB:33 - E:\\a\\b.txt"));
    EXPECT_EQ(errorText(QStringLiteral("E:\\x\\"), QStringLiteral("Path too deep!"), 9009),
              QStringLiteral("E:\\x\\ - Path too deep! (Code 9009)"));
    EXPECT_EQ(scannerCaption(QStringLiteral("E: [MOVIES]")), QStringLiteral("Adding \"E: [MOVIES]\" to database..."));

    const auto lines = progressLines(QStringLiteral("E:\\Music\\"), QStringLiteral("a.mp3"), 12, 1500, 2048);
    // Joining the two halves with a bar lets one comparison check the texts and also which half is
    // bold; a blank line becomes a lone bar.
    QStringList joined;
    for (const auto& l : lines)
        joined << l.bold + QLatin1Char('|') + l.normal;
    EXPECT_EQ(joined, QStringList({"Adding folder:|", "|E:\\Music\\", "|", "Adding file:|", "|a.mp3", "|",
                                   "Folders found: |012", "Files found: |1,500", "Bytes scanned: |2.00 KB"}));
}

TEST(ScanRules, AutoTrimKeepsTheEnd)
{
    // The text has 48 + 252 = 300 characters. A limit of 255 leaves 252 behind the three dots,
    // exactly the run of y, so a cut one place off would show.
    const QString text = QString(48, QLatin1Char('x')) + QString(252, QLatin1Char('y'));
    const QString trimmed = diskinfo::AutoTrim(text, 255);
    EXPECT_EQ(trimmed.size(), 255);
    EXPECT_EQ(trimmed, QStringLiteral("...") + QString(252, QLatin1Char('y')));
    // A text as long as the limit itself has to come back whole, without dots.
    const QString exact(255, QLatin1Char('z'));
    EXPECT_EQ(diskinfo::AutoTrim(exact, 255), exact);
    EXPECT_EQ(diskinfo::AutoTrim(QStringLiteral("short"), 255), QStringLiteral("short"));
}

TEST(ScanRules, PluginThreadsFollowTheMedium)
{
    using namespace tarnell::volumes;
    struct Case {
        int type;
        int reads;
        int threads;
    };
    // None of these cases expects more threads than reads: one read gives one thread, even on a
    // remote drive that otherwise goes up to eight.
    const Case cases[] = {
        {TypeCdRom, 1, 1},   // one file after the other
        {TypeFixed, 4, 2},   // the plug-ins parse: two are enough locally
        {TypeFixed, 2, 2},
        {TypeRemovable, 2, 2},
        {TypeRemote, 16, 8}, // round trips overlap
        {TypeRemote, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pluginThreads(c.type, c.reads), c.threads) << c.type << " " << c.reads;
}

TEST(ScanRules, TheWalksExtensionGivesTheSameExtAsTheName)
{
    // The walk announces the text after a name's last dot (nothing without
    // one); the row's EXT made from it is the one the name gives.
    const QString names[] = {
        QStringLiteral("a.mp3"),   QStringLiteral("a.tar.gz"), QStringLiteral(".profile"),
        QStringLiteral("README"),  QStringLiteral("ends."),    QStringLiteral("x.a\\b"),
        QStringLiteral("x.a/b"),   QStringLiteral("a\\b"),     QStringLiteral("..."),
        QString::fromUtf8("\xc3\xa9t\xc3\xa9.JPG"),
    };
    for (const QString& name : names) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // "README" and "ends." both give an empty text here, yet the form with two arguments has
        // to agree with the name alone, which for "README" gives "README".
        const QString walk = dot >= 0 ? name.mid(dot + 1) : QString();
        EXPECT_EQ(fileRowExtension(name, walk), fileRowExtension(name)) << name.toStdString();
    }
}
