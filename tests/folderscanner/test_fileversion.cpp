/*
 * Checks that GetFileVersion returns the four-part version stored in a Windows program file, and
 * an empty string for everything else. The tests build small program images with makePe, vary them
 * through PeSpec or by cutting and patching bytes, write them to a temporary folder and compare
 * the text that comes back. They also cover names that rule a file out, things that are not
 * regular files, and stored paths on a mapped drive.
 */
#include "tests/folderscanner/scanfixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using QLXFolderScanner::shFileVersion::GetFileVersion;
using scantest::makePe;
using scantest::PeSpec;

namespace {

// Returns the path so that a case can be written and read in one expression. The file is closed,
// and so flushed, when the function returns, before GetFileVersion opens it. A failed write aborts
// the run, since a partial image could pass for a malformed one.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

TEST(FileVersion, ReadsTheFixedFileVersionOfProgramsAndLibraries)
{
    QTemporaryDir dir;
    PeSpec pe64;
    pe64.pe64 = true;
    pe64.version = {10, 0, 19041, 1};
    PeSpec big;
    // 65535 is the largest value a 16-bit part can hold, so a part read as signed or mixed up with
    // its neighbour would show.
    big.version = {65535, 0, 65535, 1};
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* version;
    };
    // The same valid image is used under several names, so only the name explains an empty result;
    // upper-case extensions count too.
    const Case cases[] = {
        {"setup.exe", makePe({}), "1.2.3.4"},
        {"LIBRARY.DLL", makePe({}), "1.2.3.4"},
        {"wide.sys", makePe(pe64), "10.0.19041.1"},
        {"parts.ocx", makePe(big), "65535.0.65535.1"},
        {"panel.cpl", makePe({}), "1.2.3.4"},
        {"readme.txt", makePe({}), ""},          // not a program file: never read
        {"exe", makePe({}), ""},                 // the name is not an extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFileVersion(write(dir, QString::fromLatin1(c.name), c.bytes)), QLatin1String(c.version))
            << c.name;
}

TEST(FileVersion, MalformedFilesGiveNoVersion)
{
    QTemporaryDir dir;
    PeSpec noResource;
    noResource.resource = false;
    PeSpec otherResources;
    otherResources.versionResource = false;
    PeSpec looping;
    looping.looping = true;
    PeSpec badSignature;
    badSignature.signature = 0x12345678;
    const QByteArray whole = makePe({});
    QByteArray badOffset = whole;
    // The four bytes at 0x3C hold the PE header's offset, lowest byte first. Setting the first to
    // F0 and the last to 7F makes it at least 0x7F0000F0, far past the end yet still positive as a
    // signed 32-bit number.
    badOffset[0x3C] = char(0xF0); // the PE header lies beyond the end
    badOffset[0x3F] = char(0x7F);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"nores.exe", makePe(noResource)},
        {"icons.exe", makePe(otherResources)},
        {"loop.exe", makePe(looping)},
        {"sig.dll", makePe(badSignature)},
        {"cut.exe", whole.left(0x200 + 0x70)}, // cut inside the version data
        {"head.exe", whole.left(0x50)},
        {"far.exe", badOffset},
        {"empty.exe", QByteArray()},
        {"text.exe", QByteArray("MZ this is no program")},
        {"setup.msi", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFileVersion(write(dir, QString::fromLatin1(c.name), c.bytes)), QString()) << c.name;
}

TEST(FileVersion, OnlyRegularFilesAreOpened)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.exe"));
    // Opening a pipe for reading blocks until something opens it for writing, so a wrong open
    // would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(GetFileVersion(fifo), QString()) << "a pipe is never opened, so nothing waits for a writer";
    QDir(dir.path()).mkdir(QStringLiteral("folder.dll"));
    EXPECT_EQ(GetFileVersion(dir.filePath(QStringLiteral("folder.dll"))), QString());
    EXPECT_EQ(GetFileVersion(dir.filePath(QStringLiteral("missing.exe"))), QString());
}

TEST(FileVersion, TakesStoredPathsOnADrive)
{
    scantest::TreeDrive drive;
    drive.folder(QStringLiteral("bin"));
    drive.file(QStringLiteral("bin/tool.exe"), makePe({}));
    EXPECT_EQ(GetFileVersion(QStringLiteral("T:\\bin\\tool.exe")), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(GetFileVersion(QStringLiteral("Q:\\bin\\tool.exe")), QString()) << "no drive Q";
}
