// How values read in every list: dates in the user's locale (the tests run in
// English, United States) and four-digit numbers.

#include "app/shared/displaytext.h"
#include "tests/support/localescope.h"
#include "tests/support/timezonescope.h"

#include <QList>

#include <gtest/gtest.h>

#include <vector>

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

TEST(DisplayText, WhatEveryLocaleShowsReadsBackTheSame)
{
    // Each locale's own digits, literals and direction marks; no time zone.
    // What the reader took before (digits 0-9, "/", "-", ".") it still takes.
    const struct {
        const char* locale;
        const char* shown; // 10 February 2026, 18:45:00
        const char* typed; // the same as a user may type it
        const char* withZone; // the long time as the locale writes it, zone and all
    } cases[] = {
        {"en_US", "2/10/2026 6:45:00 PM", "2/10/2026 18:45", "2/10/2026 6:45:00 PM UTC"},
        {"de_DE", "10.02.2026 18:45:00", "10.2.2026 18:45", "10.02.2026 18:45:00 UTC"},
        {"ar_EG", "١٠\u200F/٢\u200F/٢٠٢٦ ٦:٤٥:٠٠ م", "10/2/2026 18:45", "١٠\u200F/٢\u200F/٢٠٢٦ ٦:٤٥:٠٠ م UTC"},
        {"bg_BG", "10.02.2026 г. 18:45:00 ч.", "10.02.2026 18:45", "10.02.2026 г. 18:45:00 ч. UTC"},
        {"ja_JP", "2026/02/10 18時45分00秒", "2026/2/10 18:45", "2026/02/10 18時45分00秒 UTC"},
        {"zh_CN", "2026/2/10 18:45:00", "2026/2/10 18:45", "2026/2/10 UTC 18:45:00"},
        {"ko_KR", "2026. 2. 10. 오후 6시 45분 0초", "2026.2.10 18:45", "2026. 2. 10. 오후 6시 45분 0초 UTC"},
        {"fa_IR", "۲۰۲۶/۲/۱۰ ۱۸:۴۵:۰۰", "2026/2/10 18:45", "۲۰۲۶/۲/۱۰ ۱۸:۴۵:۰۰ (UTC)"},
        {"en_CA", "2026-02-10 6:45:00 p.m.", "2026-02-10 18:45", "2026-02-10 6:45:00 P.M. UTC"},
        {"zh_TW", "2026/2/10 下午6:45:00", "2026/2/10 18:45", "2026/2/10 下午6:45:00 [UTC]"},
    };
    const QDateTime values[] = {QDateTime(QDate(2026, 3, 14), QTime(0, 0), Qt::UTC),
                                QDateTime(QDate(2026, 2, 10), QTime(18, 45), Qt::UTC),
                                QDateTime(QDate(1999, 12, 1), QTime(9, 5, 7), Qt::UTC), QDateTime(QDate(2026, 7, 4), QTime(12, 0, 1), Qt::UTC),
                                QDateTime(QDate(1899, 12, 30), QTime(23, 59, 59), Qt::UTC)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        tarnell::test::LocaleScope scope{QLocale(QString::fromLatin1(c.locale))};
        const QDateTime evening(QDate(2026, 2, 10), QTime(18, 45), Qt::UTC);
        EXPECT_EQ(DisplayText::generalDate(evening.date(), evening.time()), QString::fromUtf8(c.shown));
        for (const QDateTime& v : values) {
            const QString texts[] = {DisplayText::generalDate(v.date(), v.time()), DisplayText::shortDate(v.date()),
                                     DisplayText::printedDate({v.date(), v.time()}),
                                     QLocale().toString(v.date(), QLocale::LongFormat)};
            const QDateTime expected[] = {v, QDateTime(v.date(), QTime(0, 0), Qt::UTC),
                                          QDateTime(v.date(), QTime(v.time().hour(), v.time().minute()), Qt::UTC),
                                          QDateTime(v.date(), QTime(0, 0), Qt::UTC)};
            for (size_t i = 0; i < std::size(texts); ++i) {
                if (v.date() == QDate(1899, 12, 30) && i != 0)
                    continue;
                const std::optional<QDateTime> back = DisplayText::readDate(texts[i]);
                ASSERT_TRUE(back.has_value()) << texts[i].toStdString();
                EXPECT_EQ(*back, expected[i]) << texts[i].toStdString();
            }
        }
        for (const char* text : {c.typed, c.withZone}) {
            const std::optional<QDateTime> back = DisplayText::readDate(QString::fromUtf8(text));
            ASSERT_TRUE(back.has_value()) << text;
            EXPECT_EQ(*back, evening) << text;
        }
        for (const char* text : {"10/2/2026 x", "tomorrow", "2026/2/10 18:45:00 Mars", "10/2/2026/3", "18:45 (UTC"})
            EXPECT_FALSE(DisplayText::readDate(QString::fromUtf8(text)).has_value()) << text;
        EXPECT_FALSE(DisplayText::readDate(QString::fromUtf8(c.shown) + QStringLiteral(" xyz")).has_value());
    }
}

TEST(DisplayText, EveryLocaleReadsBackWhatItShows)
{
    // Every locale Qt knows: a date with each of these times, the date alone,
    // and the time alone on day zero read back as the value shown. A 12-hour
    // clock after a year-first date, and a day period in the time format, must
    // not move the hour.
    const QTime times[] = {QTime(0, 0, 1), QTime(0, 30), QTime(12, 0, 1), QTime(12, 15), QTime(22, 5), QTime(23, 59, 59)};
    const QDate day(2026, 3, 14);
    const QDate dayZero(1899, 12, 30);
    const QList<QLocale> locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& locale : locales) {
        tarnell::test::LocaleScope scope{locale};
        std::vector<QDateTime> values{QDateTime(day, QTime(0, 0), Qt::UTC)};
        for (const QTime& t : times) {
            values.emplace_back(day, t, Qt::UTC);
            values.emplace_back(dayZero, t, Qt::UTC);
        }
        for (const QDateTime& v : values) {
            const QString shown = DisplayText::generalDate(v.date(), v.time());
            const std::optional<QDateTime> back = DisplayText::readDate(shown);
            EXPECT_EQ(back, std::optional<QDateTime>(v))
                << locale.name().toStdString() << " (" << locale.bcp47Name().toStdString() << "): \""
                << shown.toStdString() << "\"";
        }
        // The stored form is taken as it is, and only when nothing follows it.
        EXPECT_EQ(DisplayText::readDate(QStringLiteral("2026-03-14 22:05:00")),
                  std::optional<QDateTime>(QDateTime(day, QTime(22, 5), Qt::UTC)))
            << locale.name().toStdString();
        EXPECT_FALSE(DisplayText::readDate(QStringLiteral("2026-03-14 10:05:00xyz")).has_value()) << locale.name().toStdString();
        for (const char* text : {"2026-03-14 10:05:00 p.m.", "2026-03-14 10:05:00 Mars"})
            EXPECT_NE(DisplayText::readDate(QString::fromLatin1(text)),
                      std::optional<QDateTime>(QDateTime(day, QTime(10, 5), Qt::UTC)))
                << locale.name().toStdString() << ": " << text;
    }
}

// Where a time alone and a date with a short year are written alike (Danish
// and Finnish show 14:03:26 as "14.03.26"), what the windows show reads as the
// time and what is typed into a date box as the day; elsewhere both are the day.
TEST(DisplayText, ATextThatIsATimeOrADayReadsAsShownOrAsTyped)
{
    const QDateTime day(QDate(2026, 3, 14), QTime(0, 0), Qt::UTC);
    const QDateTime time(QDate(1899, 12, 30), QTime(14, 3, 26), Qt::UTC);
    const struct {
        const char* locale;
        const char* text;
        QDateTime shown, typed;
    } cases[] = {
        {"da_DK", "14.03.26", time, day}, {"fi_FI", "14.3.26", time, day}, {"da_GL", "14.03.26", time, day},
        {"smn_FI", "14.3.26", time, day}, {"de_DE", "14.03.26", day, day}, {"en_US", "3/14/26", day, day},
    };
    for (const auto& c : cases) {
        tarnell::test::LocaleScope scope{QLocale(QString::fromLatin1(c.locale))};
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(DisplayText::readDate(text), std::optional<QDateTime>(c.shown)) << c.locale;
        EXPECT_EQ(DisplayText::readDate(text, DisplayText::Prefer::Day), std::optional<QDateTime>(c.typed)) << c.locale;
        // A date with its four-digit year is a date either way.
        const QString written = DisplayText::generalDate(day.date(), QTime(9, 30));
        EXPECT_EQ(DisplayText::readDate(written, DisplayText::Prefer::Day), DisplayText::readDate(written)) << c.locale;
    }
}

// What is read is a wall-clock time: valid in every zone, also in the hour
// summer time skips there.
TEST(DisplayText, ATimeInTheSkippedHourReadsAsItIs)
{
    for (const char* zone : tarnell::test::kZones) {
        tarnell::test::TimeZoneScope scope(zone);
        for (const QString& text : {DisplayText::generalDate(QDate(2026, 3, 29), QTime(2, 30)),
                                    QStringLiteral("2026-03-29 02:30:00")}) {
            const std::optional<QDateTime> read = DisplayText::readDate(text);
            ASSERT_TRUE(read.has_value()) << zone;
            EXPECT_TRUE(read->isValid()) << zone;
            EXPECT_EQ(read->date(), QDate(2026, 3, 29)) << zone;
            EXPECT_EQ(read->time(), QTime(2, 30)) << zone;
        }
    }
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
