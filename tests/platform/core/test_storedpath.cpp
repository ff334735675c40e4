#include "platform/core/storedpath.h"

#include <gtest/gtest.h>

using namespace tarnell;

namespace {
const QString kStandIn(QChar(storedpath::kBackslashStandIn));
}

TEST(StoredPath, NamesFromTheFileSystem)
{
    EXPECT_EQ(storedpath::nameFromNative("plain.txt"), QStringLiteral("plain.txt"));
    EXPECT_EQ(storedpath::nameFromNative("caf\xC3\xA9.txt"), QStringLiteral("café.txt"));
    EXPECT_EQ(storedpath::nameFromNative("caf\xE9 \x80.txt"), QString::fromUtf8("café €.txt"))
        << "bytes that are no UTF-8 read as Windows-1252";
    EXPECT_EQ(storedpath::nameFromNative("a\\b\\"), QStringLiteral("a") + kStandIn + QStringLiteral("b") + kStandIn);
    EXPECT_EQ(storedpath::nameFromNative("\xE9\\"), QString::fromUtf8("é") + kStandIn);
}

TEST(StoredPath, PathsRoundTripWithBackslashesInsideNames)
{
    struct Case { QString native; QString stored; };
    const Case cases[] = {
        {QStringLiteral("/"), QStringLiteral("\\")},
        {QStringLiteral("/Photos/2001/"), QStringLiteral("\\Photos\\2001\\")},
        {QStringLiteral("/a\\b/c\\"), QStringLiteral("\\a") + kStandIn + QStringLiteral("b\\c") + kStandIn},
        {QStringLiteral("x.txt"), QStringLiteral("x.txt")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storedpath::toStored(c.native), c.stored) << c.native.toStdString();
        EXPECT_EQ(storedpath::toNative(c.stored), c.native) << c.native.toStdString();
    }
}

TEST(StoredPath, StoredPathsNeverLeadAboveTheirStart)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\\a\\..\\..\\etc\\passwd", "/etc/passwd"},
        {"\\..\\", "/"},
        {"..\\x", "x"},
        {"\\.\\a\\.\\b\\", "/a/b/"},
        {"\\a\\b\\..\\", "/a/"},
        {"\\a..b\\...\\", "/a..b/.../"}, // names made of dots are names
    };
    for (const auto& [stored, native] : cases)
        EXPECT_EQ(storedpath::toNative(QString::fromLatin1(stored)), QLatin1String(native)) << stored;
}
