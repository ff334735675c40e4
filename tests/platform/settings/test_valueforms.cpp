/*
 * Checks the conversions between setting texts and booleans, switches and numbers. Each group
 * feeds texts to a converter and compares either the value or the number of the error thrown,
 * which errorOf turns into a plain integer.
 */
#include "platform/settings/valueforms.h"

#include "platform/core/error.h"

#include <QLocale>

#include <functional>

#include <gtest/gtest.h>

using namespace tarnell::settings;

namespace {

// Gives 0 when nothing is thrown; an exception of another type passes through and fails the test.
int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const tarnell::Error& e) {
        return e.number();
    }
    return 0;
}

} // namespace

TEST(ValueForms, Boolean)
{
    struct Case {
        const char* text;
        bool value;
    } good[] = {{"-1", true}, {"0", false}, {"true", true}, {"FALSE", false}, {"2", true}, {"True", true}, {" 0 ", false}};
    for (const Case& c : good)
        EXPECT_EQ(toBoolean(QString::fromLatin1(c.text)), c.value) << c.text;
    // Empty text is an error here and does not count as false.
    for (const char* bad : {"", "abc", "yes", "1x"})
        EXPECT_EQ(errorOf([&] { toBoolean(QString::fromLatin1(bad)); }), 13) << bad;
    EXPECT_EQ(fromBoolean(true), QStringLiteral("-1"));
    EXPECT_EQ(fromTrueFalse(false), QStringLiteral("False"));
}

TEST(ValueForms, SwitchIsOnOnlyForOne)
{
    EXPECT_TRUE(toSwitch(QStringLiteral("1")));
    // The text itself is compared, not its number: "01" and " 1" are off, and so is the "-1" that
    // fromBoolean writes for true.
    for (const char* off : {"-1", "yes", "", "01", " 1"})
        EXPECT_FALSE(toSwitch(QString::fromLatin1(off))) << off;
}

TEST(ValueForms, NumbersAreWrittenInOneFormAndReadInEither)
{
    EXPECT_EQ(fromNumber(10350), QStringLiteral("10350"));
    EXPECT_EQ(fromNumber(8.25), QStringLiteral("8.25"));
    EXPECT_EQ(fromNumber(1.0 / 3), QStringLiteral("0.3333"));
    EXPECT_DOUBLE_EQ(toNumber(QStringLiteral("8.25")), 8.25);
    // The default locale holds for the whole process, so it is set again below before other tests
    // run. In German the point groups digits, yet "8.25" must not read as 825.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(toNumber(QStringLiteral("8,25")), 8.25) << "an older store wrote the locale's form";
    EXPECT_DOUBLE_EQ(toNumber(QStringLiteral("8.25")), 8.25);
    EXPECT_EQ(fromNumber(8.25), QStringLiteral("8.25"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(errorOf([] { toNumber(QStringLiteral("wide")); }), 13);
}

TEST(ValueForms, LeadingNumber)
{
    struct Case {
        const char* text;
        qint16 value;
    } cases[] = {{"3", 3}, {"abc", 0}, {"", 0}, {"12abc", 12}, {" 1 2", 12}, {"2.5", 2}, {"3.5", 4},
                 {"-7.5", -8}, {"1e2", 100}, {"&H10", 16}, {".5x", 0}};
    // Halves go to the even neighbour (2.5 gives 2, 3.5 gives 4), blanks between digits are
    // skipped, and reading stops at the first character that does not fit.
    for (const Case& c : cases)
        EXPECT_EQ(toLeadingNumber(QString::fromLatin1(c.text)), c.value) << c.text;
    // 40000 is above 32767, the largest qint16, and must raise an error instead of wrapping round.
    EXPECT_EQ(errorOf([] { toLeadingNumber(QStringLiteral("40000")); }), 6);
}
