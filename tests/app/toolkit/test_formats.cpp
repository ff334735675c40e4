/*
 * Checks the texts made from byte counts, durations and HTML colors, mainly with tables of inputs
 * and expected texts run through a loop. The separators of FormatBytes follow Qt's default locale,
 * which is state of the whole process. FormatDuration and HtmlColorToRGB also change a variable of
 * the caller, so their tests end with a look at that variable.
 */
#include "app/toolkit/qltmodule.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace QLTModule;

TEST(Formats, FormatBytes)
{
    // The next unit starts above 1024, not at it: 1048576 / 1024 is exactly 1024 and stays in KB,
    // while one byte more moves on to MB.
    struct Case {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 Bytes"},
        {1024, "1,024.00 Bytes"}, // 1024 itself stays in bytes
        {1025, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048576, "1,024.00 KB"},
        {1048577, "1.00 MB"},
        {5.5 * 1024 * 1024 * 1024, "5.50 GB"}, // above 2 GB keeps its value
        {3.0 * 1024 * 1024 * 1024 * 1024, "3,072.00 GB"}, // no unit above GB
        {-5, "-5.00 Bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatBytes(c.bytes), QString::fromLatin1(c.text)) << c.bytes;

    // The German locale swaps point and comma. The setting outlives this test, hence the change to
    // US English at the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatBytes(1536), QStringLiteral("1,50 KB"));
    EXPECT_EQ(FormatBytes(1000), QStringLiteral("1.000,00 Bytes"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST(Formats, FormatDuration)
{
    // 3725.5 is 3600 + 2 * 60 + 5.5, so 01:02 and 5.5 seconds; without a fraction the half second
    // is cut off, not rounded up to 06.
    struct Case {
        double seconds;
        bool fraction;
        int decimals;
        const char* text;
    } cases[] = {
        {120, false, 2, "00:02:00"},
        {90, false, 2, "00:01:30"},
        {3600, false, 2, "01:00:00"},
        {3725.5, false, 2, "01:02:05"},
        {3725.5, true, 2, "01:02:05.50"},
        {0.005, true, 3, "00:00:00,000"}, // the zero text always uses a comma
        {0.005, false, 3, "00:00:00"},
        {-7, true, 1, "00:00:00,0"},
        {1, true, 0, "00:00:01.0"},   // decimals clamped to 1..6
        {1, true, 9, "00:00:01.000000"},
        {360000, false, 1, "100:00:00"}, // hours take the digits they need
        {59.999, true, 2, "00:00:60.00"}, // the formatter rounds the seconds
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds, c.fraction, c.decimals), QString::fromLatin1(c.text)) << c.seconds;

    int decimals = 9;
    FormatDuration(5, true, decimals);
    EXPECT_EQ(decimals, 6) << "the caller's variable is clamped";
}

TEST(Formats, HtmlColorToRGB)
{
    // As a number, red is the lowest byte and blue the highest, the reverse of the order in the
    // text: FF0000 gives 255.
    struct Case {
        const char* color;
        bool asNumber;
        const char* text;
    } cases[] = {
        {"#0000FF", true, "16711680"}, // 255 * 65536
        {"FF0000", true, "255"},
        {"#102030", false, "16,32,48"},
        {"#1G2030", false, "1,32,48"},  // a pair stops at its first non-digit
        {"#G12030", false, "0,32,48"},  // no leading digit: 0
        {"abcdef", false, "171,205,239"},
        {"#12345", true, "0"},          // not six characters
        {"", false, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlColorToRGB(QString::fromLatin1(c.color), c.asNumber), QString::fromLatin1(c.text)) << c.color;

    QString mine = QStringLiteral("#00FF00");
    HtmlColorToRGB(mine, true);
    EXPECT_EQ(mine, QStringLiteral("00FF00")) << "the '#' leaves the caller's text too";
}
