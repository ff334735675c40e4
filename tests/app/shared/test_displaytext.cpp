// How values read in every list: dates in the user's locale (the tests run in
// English, United States) and four-digit numbers.

#include "app/shared/displaytext.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayText, GeneralDate)
{
    const struct {
        QDate date;
        QTime time;
        QString text;
        const char* why;
    } cases[] = {
        {QDate(2003, 7, 14), QTime(18, 30, 5), QStringLiteral("7/14/2003 6:30:05 PM"), "date and long time"},
        {QDate(2003, 7, 14), QTime(0, 0), QStringLiteral("7/14/2003"), "midnight: the date alone"},
        {QDate(2003, 7, 14), QTime(), QStringLiteral("7/14/2003"), "no time: the date alone"},
        {QDate(1899, 12, 30), QTime(9, 5, 7), QStringLiteral("9:05:07 AM"), "day zero: the time alone"},
        {QDate(1899, 12, 30), QTime(0, 0), QStringLiteral("12:00:00 AM"), "day zero at midnight"},
        {QDate(1999, 1, 2), QTime(0, 0, 1), QStringLiteral("1/2/1999 12:00:01 AM"), "four-digit year"},
        {QDate(), QTime(10, 0), QString(), "no date: nothing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayText::generalDate(c.date, c.time), c.text) << c.why;
}

TEST(DisplayText, PrintedDate)
{
    // As the general date, with the short time: no seconds.
    const struct {
        QDate date;
        QTime time;
        QString text;
    } cases[] = {
        {QDate(2026, 7, 27), QTime(14, 30, 5), QStringLiteral("7/27/2026 2:30 PM")},
        {QDate(2026, 7, 27), QTime(0, 0), QStringLiteral("7/27/2026")},
        {QDate(1899, 12, 30), QTime(9, 5, 7), QStringLiteral("9:05 AM")},
        {QDate(), QTime(10, 0), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayText::printedDate({c.date, c.time}), c.text) << c.text.toStdString();
    EXPECT_EQ(DisplayText::shortTime(QTime(0, 5, 59)), QStringLiteral("12:05 AM"));
}

TEST(DisplayText, StoredDates)
{
    const DateValue v = DisplayText::dateFromStored(QStringLiteral("2003-07-14 18:30:05"));
    EXPECT_EQ(v.date, QDate(2003, 7, 14));
    EXPECT_EQ(v.time, QTime(18, 30, 5));
    EXPECT_FALSE(DisplayText::dateFromStored(QString()).isValid());
    EXPECT_FALSE(DisplayText::dateFromStored(QStringLiteral("yesterday")).isValid());
}

TEST(DisplayText, FourDigits)
{
    EXPECT_EQ(DisplayText::fourDigits(7), QStringLiteral("0007"));
    EXPECT_EQ(DisplayText::fourDigits(0), QStringLiteral("0000"));
    EXPECT_EQ(DisplayText::fourDigits(12345), QStringLiteral("12345"));
    EXPECT_EQ(DisplayText::fourDigits(-7), QStringLiteral("-0007"));
    EXPECT_EQ(DisplayText::fourDigits(-2147483648LL), QStringLiteral("-2147483648"));
}

} // namespace
