/*
 * Checks the FolderScanner helpers that need no walk: cutting paths into parts, writing sizes,
 * looking for files and folders, reading drive facts and holding back a window's repainting. The
 * text tests send tables of inputs and expected results through one const scanner. The disk test
 * first builds the fake drive T: that its queries read. The default locale and a widget's update
 * flag are changed on the way and put back.
 */
#include "tests/folderscanner/scanfixture.h"

#include "platform/core/error.h"

#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace QLXFolderScanner;

TEST(Utilities, PathTexts)
{
    const FolderScanner s;
    struct Extension {
        const char* path;
        bool dot;
        const char* result;
    };
    // Only the last dot of the last path part counts, so b.tar.gz gives gz. The flag keeps that
    // dot in the result: "name." gives an empty text without it and a single dot with it.
    const Extension extensions[] = {
        {"E:\\dir.v1\\readme", false, ""}, // the dot lies in a folder name
        {"E:\\dir.v1\\", false, ""},
        {"E:\\a\\b.tar.gz", false, "gz"},
        {"E:\\a\\b.tar.gz", true, ".gz"},
        {"txt", false, "txt"}, // a bare text is an extension itself
        {"txt", true, ".txt"},
        {"name.", false, ""},
        {"name.", true, "."},
        {".profile", false, "profile"},
    };
    for (const Extension& e : extensions)
        EXPECT_EQ(s.GetFileExtention(QString::fromLatin1(e.path), e.dot), QLatin1String(e.result)) << e.path;

    // The result ends with the last backslash. A text that has none comes back whole, so b.txt
    // gives b.txt and not an empty path.
    const std::pair<const char*, const char*> paths[] = {
        {"E:\\a\\b.txt", "E:\\a\\"}, {"E:\\a\\", "E:\\a\\"}, {"b.txt", "b.txt"}, {"", ""}};
    for (const auto& [in, out] : paths)
        EXPECT_EQ(s.GetPath(QString::fromLatin1(in)), QLatin1String(out)) << in;

    const std::pair<const char*, const char*> corrected[] = {{"", "\\"}, {"E:", "E:\\"}, {"E:\\a\\", "E:\\a\\"}};
    for (const auto& [in, out] : corrected)
        EXPECT_EQ(s.CorrectPath(QString::fromLatin1(in)), QLatin1String(out)) << in;

    const std::pair<const char*, const char*> lastFolders[] = {
        {"E:\\", ""}, {"E:\\Photos\\2001\\", "2001"}, {"E:\\Photos\\2001", "2001"}, {"\\", ""}, {"", ""}};
    for (const auto& [in, out] : lastFolders)
        EXPECT_EQ(s.GetLastFolder(QString::fromLatin1(in)), QLatin1String(out)) << in;
}

TEST(Utilities, FormatSizeWritesThreeSignificantDigits)
{
    const FolderScanner s;
    // The amount is first rounded to a whole count, then divided. From 1000 of a unit on the next
    // larger one is used: 1024000 is exactly 1000 KB and becomes 1000 / 1024 = 0.976 MB, cut to
    // 0.97. Bytes differ and run on to 1023.
    const std::pair<double, const char*> sizes[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {10239, "9.99 KB"}, // cut, not rounded
        {10240, "10.0 KB"},
        {102400, "100 KB"},
        {1023999, "999 KB"},
        {1024000, "0.97 MB"},
        {1048576, "1.00 MB"},
        {2147483647, "1.99 GB"},
        {-1, "3.99 GB"}, // the system takes the count as unsigned
        {2.5, "2 bytes"},  // halves go to the even neighbour
        {3.5, "4 bytes"},
        {1023.5, "1.00 KB"},
        {-2147483648.5, "2.00 GB"},
    };
    for (const auto& [amount, text] : sizes)
        EXPECT_EQ(s.FormatSize(amount), QLatin1String(text)) << amount;

    // The rounded count must fit a signed 32-bit number. 2147483647.5 goes to the even neighbour
    // 2147483648, one too many, while -2147483648.5 in the table above becomes -2147483648 and
    // still fits.
    for (const double overflow : {2147483647.5, 2147483648.0, -2147483649.0, 1e300, std::nan("")}) {
        try {
            s.FormatSize(overflow);
            ADD_FAILURE() << overflow << " gave no error";
        } catch (const tarnell::Error& e) {
            EXPECT_EQ(e.number(), 6) << overflow;
        }
    }

    // The decimal sign follows the default locale at the time of the call, not of the scanner's
    // construction. The default holds for the whole process, so it must be restored for the tests
    // that expect a point.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(s.FormatSize(1536), QStringLiteral("1,50 KB"));
    QLocale::setDefault(before);
}

TEST(Utilities, ExistenceAndDiskInfo)
{
    scantest::TreeDrive drive;
    drive.exampleTree();
    const FolderScanner s;
    EXPECT_TRUE(s.FileExists(QStringLiteral("T:\\r1")));
    EXPECT_TRUE(s.FileExists(QStringLiteral("t:\\A\\A1\\x")));
    EXPECT_FALSE(s.FileExists(QStringLiteral("T:\\A"))) << "a folder is no file";
    EXPECT_FALSE(s.FileExists(QStringLiteral("T:\\none")));
    EXPECT_FALSE(s.FileExists(QString()));
    EXPECT_FALSE(s.FileExists(QStringLiteral("Q:\\r1")));
    EXPECT_TRUE(s.FolderExist(QStringLiteral("T:\\A")));
    EXPECT_TRUE(s.FolderExist(QStringLiteral("T:\\A\\A1\\")));
    EXPECT_TRUE(s.FolderExist(QStringLiteral("T:\\")));
    EXPECT_FALSE(s.FolderExist(QStringLiteral("T:\\r1")));
    EXPECT_TRUE(s.FolderExist(QStringLiteral("T:\\A\\..\\B")));
    EXPECT_FALSE(s.FileExists(QStringLiteral("T:\\..\\..\\..\\etc\\passwd"))) << "never above the drive's root";

    const volInfo info = s.GetDiskInfo(QStringLiteral("T:\\"));
    EXPECT_EQ(info.sVolumeName, QStringLiteral("TESTDISK"));
    EXPECT_EQ(info.sSerialNo, 0x1234ABCD);
    EXPECT_EQ(info.sMaxFileLen, 255);
    EXPECT_EQ(info.sFlags, tarnell::volumes::FlagCasePreservedNames | tarnell::volumes::FlagUnicodeOnDisk);
    EXPECT_EQ(info.sFileSysType, QStringLiteral("NTFS"));
    drive.volumes().addEmptyDrive(QLatin1Char('E'));
    for (const char* root : {"Q:\\", "E:\\"}) { // no such drive; a drive without a medium
        const volInfo none = s.GetDiskInfo(QString::fromLatin1(root));
        EXPECT_EQ(none.sVolumeName, QString()) << root;
        EXPECT_EQ(none.sSerialNo, -1) << root;
        EXPECT_EQ(none.sMaxFileLen, 0) << root;
        EXPECT_EQ(none.sFlags, 0) << root;
        EXPECT_EQ(none.sFileSysType, QString()) << root;
    }
}

TEST(Utilities, LockWndUpdateHoldsOneWindowAtATime)
{
    FolderScanner s;
    QWidget first;
    QWidget second;
    // The first lock stays until the call with a null pointer; the call for the second window
    // changes neither widget.
    s.LockWndUpdate(&first);
    EXPECT_FALSE(first.updatesEnabled());
    s.LockWndUpdate(&second);
    EXPECT_TRUE(second.updatesEnabled()) << "a second window is not locked while one is";
    s.LockWndUpdate(nullptr);
    EXPECT_TRUE(first.updatesEnabled());
}
