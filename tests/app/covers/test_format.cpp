// Numbers and the format language of cover templates, under both decimal marks.

#include "app/covers/coverformat.h"
#include "platform/core/error.h"
#include "tests/app/covers/coverstest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace coverstest;
using namespace CoverFormat;

// Marks are swapped one by one with no grasp of grouping: in English "1.234,5" ends up with two
// points, and plain text such as "a.b,c" is changed as well.
TEST(CoverNumbers, NormalizeDecimalTurnsEitherMarkIntoTheUsersOne)
{
    {
        LocaleScope l(english());
        EXPECT_EQ(decimalMark(), QLatin1Char('.'));
        EXPECT_EQ(NormalizeDecimal(QStringLiteral("12,5")), QStringLiteral("12.5"));
        EXPECT_EQ(NormalizeDecimal(QStringLiteral("1.234,5")), QStringLiteral("1.234.5"));
    }
    {
        LocaleScope l(german());
        EXPECT_EQ(decimalMark(), QLatin1Char(','));
        EXPECT_EQ(NormalizeDecimal(QStringLiteral("12.5")), QStringLiteral("12,5"));
        EXPECT_EQ(NormalizeDecimal(QStringLiteral("a.b,c")), QStringLiteral("a,b,c"));
    }
}

// The whole text must make a number, so "5mm" and "1e" come back empty rather than as 5 or 1. A
// grouping mark needs three digits after it: "1,234,567" is read, "1,2345" is not, and "12.5"
// fails in German for the same reason.
TEST(CoverNumbers, ReadNumberFollowsTheUsersFormat)
{
    const struct {
        bool german;
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {false, "12.5", 12.5},   {false, "  -3 ", -3.0},  {false, "1,234.5", 1234.5}, {false, "1e3", 1000.0},
        {false, "+.5", 0.5},     {false, "12,5", std::nullopt}, {false, "abc", std::nullopt}, {false, "", std::nullopt},
        {false, "1,234,567", 1234567.0}, {false, "1,2345", std::nullopt}, {false, "1e-999", 0.0},
        {false, "1.2.3", std::nullopt}, {false, "5mm", std::nullopt}, {false, "1e", std::nullopt},
        {true, "12,5", 12.5},    {true, "1.234,5", 1234.5}, {true, "12.5", std::nullopt}, {true, "-0,25", -0.25},
        {true, "04.03.2026", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LocaleScope l(c.german ? german() : english());
        const auto n = readNumber(QString::fromLatin1(c.text));
        // Has to end the test on a mismatch: if a number were read where none is expected, the
        // comparison below would dereference an empty optional.
        ASSERT_EQ(n.has_value(), c.expected.has_value());
        if (n) {
            EXPECT_DOUBLE_EQ(*n, *c.expected);
        }
    }
    LocaleScope l(english());
    // Too large an exponent gives infinity, not an empty result; too small a one, "1e-999" in the
    // table, gives 0.
    EXPECT_TRUE(std::isinf(*readNumber(QStringLiteral("1e999"))));
}

// There is no failure result here: reading stops where the number stops, and 0 stands for no
// number. Blanks are skipped even between digits, so " 1 2 " gives 12, while "1,5" stops at the
// comma with 1 although the German format is set.
TEST(CoverNumbers, LeadingNumberReadsLikeVal)
{
    LocaleScope l(german()); // "." is the point whatever the user's mark
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"03", 3}, {"4:05", 4}, {" 1 2 ", 12}, {"2.5x", 2.5}, {"", 0}, {"abc", 0}, {"-7", -7}, {"1,5", 1}, {"1e2", 100},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(leadingNumber(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(CoverNumbers, NumberTextIsPlainInTheUsersFormat)
{
    {
        LocaleScope l(english());
        EXPECT_EQ(numberText(3), QStringLiteral("3"));
        EXPECT_EQ(numberText(0), QStringLiteral("0"));
        EXPECT_EQ(numberText(0.5), QStringLiteral("0.5"));
        EXPECT_EQ(numberText(-1234567.25), QStringLiteral("-1234567.25"));
        // The sum is held as 0.30000000000000004, so the text must be rounded to fewer than 17
        // significant digits to read 0.3.
        EXPECT_EQ(numberText(0.1 + 0.2), QStringLiteral("0.3"));
        EXPECT_EQ(numberText(1e20), QStringLiteral("1E+20"));
    }
    LocaleScope l(german());
    EXPECT_EQ(numberText(2.5), QStringLiteral("2,5"));
}

TEST(CoverFormatLanguage, NumbersUnderBothMarks)
{
    // Values and results carry the user's marks, but the format keeps "." and "," in their English
    // roles, as the German rows show. Halves round away from zero, so -2.5 gives -3. Commas after
    // the last whole digit divide by 1000 apiece: "0,,.0" makes 1234567 into 1.234567, printed
    // 1.2. If rounding overflows the mantissa, the exponent moves: 99999 is 9.9999E+04 and prints
    // 1.0E+05.
    const struct {
        bool german;
        const char* value;
        const char* format;
        const char* expected;
    } cases[] = {
        {false, "4", "00", "04"},
        {false, "7", "0000", "0007"},
        {false, "12345", "00", "12345"},
        {false, "2.5", "0", "3"},
        {false, "3.5", "0", "4"},
        {false, "-2.5", "0", "-3"},
        {false, "1.5", "0.00", "1.50"},
        {false, "1234567.891", "#,##0.00", "1,234,567.89"},
        {false, "5", "#,##0", "5"},
        {false, "0.5", "#.##", ".5"},
        {false, "1", "#.##", "1."},
        {false, "1.5", "0.##", "1.5"},
        {false, "0.256", "0.0%", "25.6%"},
        {false, "1234567", "#,##0,", "1,235"},
        {false, "1234567", "0,,.0", "1.2"},
        {false, "12345", "0.00E+00", "1.23E+04"},
        {false, "0.00012", "0.0E-0", "1.2E-4"},
        {false, "99999", "0.0E+00", "1.0E+05"},
        {false, "-5", "0;(0)", "(5)"},
        {false, "0", "0;(0);\"zero\"", "zero"},
        {false, "5", "\"No. \"0", "No. 5"},
        {false, "5", "\\#0", "#5"},
        {false, "1234", "00-00", "12-34"},
        {false, "3", "General Number", "3"},
        {false, "1234.5", "Standard", "1,234.50"},
        {false, "0", "Yes/No", "No"},
        {false, "0.25", "Percent", "25.00%"},
        {true, "1,5", "0.00", "1,50"},
        {true, "1234567,891", "#,##0.00", "1.234.567,89"},
        {true, "2,5", "0", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " | " << c.format << (c.german ? " (de)" : ""));
        LocaleScope l(c.german ? german() : english());
        EXPECT_EQ(formatValue(QString::fromUtf8(c.value), QString::fromUtf8(c.format)), QString::fromUtf8(c.expected));
    }
}

TEST(CoverFormatLanguage, DatesAndTimes)
{
    LocaleScope l(english());
    // "m" is the month except after an hour, where it is the minute: "hh:mm" gives 23:05, not
    // 23:12. An AM/PM or A/P marker switches to the twelve-hour clock and sets the letter case.
    // "w" counts from Sunday as 1, so a Thursday is 5.
    const struct {
        const char* value;
        const char* format;
        const char* expected;
    } cases[] = {
        {"3/4/2026 10:20:30 AM", "dd.mm.yyyy", "04.03.2026"},
        {"3/4/2026 10:20:30 AM", "d/m/yy", "4/3/26"},
        {"3/4/2026", "dddd, mmmm d", "Wednesday, March 4"},
        {"3/4/2026", "ddd mmm", "Wed Mar"},
        {"2026-12-31 23:05:09", "yyyy-mm-dd hh:nn:ss", "2026-12-31 23:05:09"},
        {"2026-12-31 23:05:09", "hh:mm", "23:05"},
        {"2026-12-31 23:05:09", "h:nn AM/PM", "11:05 PM"},
        {"2026-12-31 08:05:09", "h:nn am/pm", "8:05 am"},
        {"2026-12-31 08:05:09", "h A/P", "8 A"},
        {"2026-12-31", "q", "4"},
        {"2026-12-31", "y", "365"},
        {"2026-01-01", "w ww", "5 1"}, // a Thursday in the week of 1 January
        {"2026-01-04", "w ww", "1 2"}, // the next Sunday starts week 2
        {"10:20:30 AM", "hh\\hnn", "10h20"},
        {"46085", "yyyy-mm-dd", "2026-03-04"}, // a number is a day count from 30 December 1899
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " | " << c.format);
        EXPECT_EQ(formatValue(QString::fromUtf8(c.value), QString::fromUtf8(c.format)), QString::fromUtf8(c.expected));
    }
    // As a day count this lies more than 270,000 years after 1899, and such a date throws instead
    // of giving a text.
    EXPECT_THROW(formatValue(QStringLiteral("99999999"), QStringLiteral("yyyy")), tarnell::Error);
}

TEST(CoverFormatLanguage, DatesInTheGermanForms)
{
    LocaleScope l(german());
    // The date is read day first; read month first, the same text would be 3 April.
    EXPECT_EQ(formatValue(QStringLiteral("04.03.2026"), QStringLiteral("yyyy-mm-dd")), QStringLiteral("2026-03-04"));
    EXPECT_EQ(formatValue(QStringLiteral("04.03.2026 10:20:30"), QStringLiteral("mmmm hh:nn")),
              QStringLiteral("März 10:20"));
}

TEST(CoverFormatLanguage, Texts)
{
    LocaleScope l(english());
    // "@" pads with blanks on the left, or on the right after a leading "!"; "&" pads nothing. Too
    // few placeholders cut nothing off, so "abcdef" passes "@@@" whole.
    const struct {
        const char* value;
        const char* format;
        const char* expected;
    } cases[] = {
        {"abc", ">", "ABC"},     {"ABC", "<", "abc"},        {"abc", "@@@@@", "  abc"}, {"abc", "!@@@@@", "abc  "},
        {"abc", "&&&&&", "abc"}, {"abcdef", "@@@", "abcdef"}, {"abc", "(@@@)", "(abc)"}, {"abc", "", "abc"},
        {"12", ">", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " | " << c.format);
        EXPECT_EQ(formatValue(QString::fromUtf8(c.value), QString::fromUtf8(c.format)), QString::fromUtf8(c.expected));
    }
}
