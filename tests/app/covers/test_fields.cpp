// Placeholders and format expressions: every placeholder, the track count,
// times, tags, and values that look like template syntax (which print as
// written, never read again).

#include "app/catalogue/globals.h"
#include "app/covers/coverfields.h"
#include "app/pluginhost/kvrdata.h"
#include "app/shared/displaytext.h"
#include "platform/core/error.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/app/covers/coverstest.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace coverstest;
using namespace modCover;

namespace {

// A disk with every loan, file and description field filled. The film block stands before the
// audio block, and this order matters: both hold a YEAR tag, and a lookup takes the first, 1979.
std::shared_ptr<TarnellDataObjects::kvrDataObject> fullDisk()
{
    auto o = disk();
    o->setSLoanedDate(QStringLiteral("5/6/2026"));
    o->setSLoanedTo(QStringLiteral("Ann O'Brien"));
    o->setSReturnDate(QStringLiteral("6/7/2026 6:30:05 PM"));
    o->setSFileName(QStringLiteral("cover.jpg"));
    o->setSDescription(QStringLiteral("Notes\r\n") + movieBlock() + QStringLiteral("\r\n") + audioBlock(12));
    return o;
}

} // namespace

TEST(CoverFields, EveryPlaceholder)
{
    LocaleScope l(english());
    DiskScope scope(fullDisk());
    Globals::CurrentCatalogPath = QStringLiteral("/home/u/discs.kvr");
    // Names match in any case, and unknown ones stay as written. In "%%id%%" only the inner "%id%"
    // is replaced, so the outer percent signs remain around the 7. Track 13 lies above the count
    // of 12 and is therefore no placeholder at all, while a known film field without a value
    // prints as nothing.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%category%", "Photos"},
        {"%date%", "3/4/2026 10:20:30 AM"},
        {"%disktype%", "CD-ROM"},
        {"%files% files", "12 files"},
        {"#%id%", "#7"},
        {"%loaneddate%|%loanedto%|%returndate%", "5/6/2026|Ann O'Brien|6/7/2026 6:30:05 PM"},
        {"%serialnumber% %size%", "1001 1.50 KB"},
        {"[%title%]", "[Holiday 2003]"},
        {"%TITLE% %Title%", "Holiday 2003 Holiday 2003"},
        {"%attact_filename%", "cover.jpg"},
        {"%p_title% (%p_year%) %p_director%", "Alien (1979) Ridley Scott"},
        {"%p_note%", "a \x01note\x02"}, // stored escapes are not turned back
        {"%p_language%%p_length%%p_actor%%p_color%%p_media%%p_description%%p_soundtype%%p_region%", ""},
        {"%a_ARTIST% - %a_ALBUM% (%a_YEAR%, %a_GENRE%)", "Miles - Kind of Blue (1979, Jazz)"}, // the first YEAR wins
        {"%a_NAME01%|%a_TIME01%|%a_NAME12%", "Song 01|4:05|Song 12"},
        {"%a_NAME13%", "%a_NAME13%"}, // above the track count
        {"%a_TIME_HOUR03%:%a_TIME_MINUTE03%:%a_TIME_SECOND03%", "0:4:5"},
        {"%c_kvr_file%", "/home/u/discs.kvr"},
        {"%unknown% 100%", "%unknown% 100%"},
        {"%%id%%", "%7%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceFields(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    EXPECT_TRUE(ReplaceFields(QStringLiteral("%a_TRACK_STACK%")).startsWith(QStringLiteral("01) Song 01 - 4:05\r\n02)")));
    EXPECT_EQ(ReplaceFields(QStringLiteral("%description%")), fullDisk()->sDescription());
    // Gives the empty-path case and also takes the global back, so that later tests do not see
    // this path.
    Globals::CurrentCatalogPath.clear();
    EXPECT_EQ(ReplaceFields(QStringLiteral("[%c_kvr_file%]")), QStringLiteral("[]"));
}

TEST(CoverFields, ClockPlaceholders)
{
    DiskScope scope(disk());
    // Taken before and after the calls, because midnight may fall between them; either day is
    // accepted.
    const QDateTime before = QDateTime::currentDateTime();
    const QString date = ReplaceFields(QStringLiteral("%c_date%"));
    const QString time = ReplaceFields(QStringLiteral("%c_time%"));
    const QString now = ReplaceFields(QStringLiteral("%c_now%"));
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(date == DisplayText::shortDate(before.date()) || date == DisplayText::shortDate(after.date()));
    EXPECT_FALSE(time.isEmpty());
    EXPECT_TRUE(now.startsWith(DisplayText::shortDate(before.date())) || now.startsWith(DisplayText::shortDate(after.date())));
    EXPECT_FALSE(time.contains(QLatin1Char('%')));
}

// Inserted values are final text. A second pass over the result would turn a title such as
// "%date%" into a date, or run a title's "$(" as an expression.
TEST(CoverFields, ValuesAreNeverReadAgain)
{
    LocaleScope l(english());
    // In "%title%id%" the two names share a percent sign. "%id%" claims it first, so "%title" is
    // left without its end and prints as text before the 7. "%ti" put before "tle%" spells a
    // placeholder only in the result, which is not searched again. The ")" inside "a;b)c" does not
    // end the expression, since it comes from the value.
    const struct {
        const char* title;
        const char* text;
        const char* expected;
    } cases[] = {
        {"Best of $(1,000)", "%title%", "Best of $(1,000)"},
        {"%date% and %id%", "%title% / %id%", "%date% and %id% / 7"},
        {"a;b)c", "$(%title%,>)", "A;B)C"},
        {"$(", "[%title%] $(%id%,0000)", "[$(] 0007"},
        // Placeholders claim their characters in their fixed order: "%id%" before "%title%".
        {"50%", "%title%id%", "%title7"},
        {"50%", "%title% %id%", "50% 7"},
        {"%ti", "%title%tle%", "%title%"},
        {"$ERROR$", "$(%title%,&&&&&&&&)", "$ERROR$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Built anew for each title and released at the end of each round, before the next disk
        // takes its place.
        DiskScope scope(disk(7, QString::fromUtf8(c.title)));
        EXPECT_EQ(ReplaceFields(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
    // A description holding placeholder names and expressions prints them.
    auto o = disk();
    // The text names the very field it is stored in, so reading it again would insert the
    // description into itself.
    o->setSDescription(QStringLiteral("<TITLE>%description% $(%id%,00)</TITLE>"));
    DiskScope scope(o);
    EXPECT_EQ(ReplaceFields(QStringLiteral("%p_title%")), QStringLiteral("%description% $(%id%,00)"));
    // The flag tells whether a placeholder or expression took part, which separates a fixed name
    // such as "logo.jpg" from one that depends on the disk.
    bool contributed = false;
    EXPECT_EQ(ReplaceFields(QStringLiteral("logo.jpg"), &contributed), QStringLiteral("logo.jpg"));
    EXPECT_FALSE(contributed);
    ReplaceFields(QStringLiteral("%title%.jpg"), &contributed);
    EXPECT_TRUE(contributed);
    ReplaceFields(QStringLiteral("$(%id%,0).jpg"), &contributed);
    EXPECT_TRUE(contributed);
}

TEST(CoverFields, SizeOnlyAndMissingDisk)
{
    modCover::CoverDataObject.reset();
    // In this mode even plain text gives an empty string, and no disk is needed.
    SizeOnlyMode = true;
    EXPECT_EQ(ReplaceFields(QStringLiteral("plain text")), QString());
    EXPECT_EQ(ReplaceFields(QStringLiteral("%title%")), QString());
    // Set back before the next check, since the missing disk is an error only outside size-only
    // mode; it also leaves the global off for later tests.
    SizeOnlyMode = false;
    try {
        ReplaceFields(QStringLiteral("plain text"));
        FAIL() << "no error without a disk";
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.number(), 91);
    }
}

TEST(CoverFields, FormatExpressions)
{
    // An expression is "$(value,format)", split at the first comma. "$(1,5,0.00)" therefore
    // formats 1 with "5,0.00", where the 5 prints as itself, giving 51.00. A failure ends the
    // output: it drops the text since the last good expression and all that follows, so "A $(1,0)
    // B $(2 C" keeps "A 1" and loses " B ". In "$(x)y,0)" the value runs to the comma and prints
    // as "x)y", but reading goes on behind the first ")", which adds "y,0)".
    const struct {
        bool german;
        const char* text;
        const char* expected;
    } cases[] = {
        {false, "Disc $(4,00) of 10", "Disc 04 of 10"},
        {false, "(see) $(4,00)", "(see) 04"},
        {false, "a $(4,00", "$ERROR$"},
        {false, "a $(4) b", "$ERROR$"},
        {false, "$(1,0) and $(2,00)", "1 and 02"},
        {false, "A $(1,0) B $(2 C", "A 1$ERROR$"},
        {false, "$(1.5,0.00)", "1.50"},
        {false, "$(1,5,0.00)", "51.00"}, // the value ends at the first ","
        {true, "$(1.5,0.00)", "1,50"},
        {true, "$(1,5,0.00)", "51,00"},
        {false, "$(abc,>)$(x)", "ABC$ERROR$"},
        {false, "$(x)y,0)", "x)yy,0)"}, // the text after an expression starts behind its first ")"
        {false, "$(99999999,yyyy) after", "$ERROR$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << (c.german ? " (de)" : ""));
        // The locale must be in place before the call, because it decides the decimal mark: 1.5
        // prints as 1,50 in German.
        LocaleScope l(c.german ? german() : english());
        EXPECT_EQ(EvalFormatExpressions(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
    LocaleScope l(english());
    // The placeholder is filled in first and the format applied to its value, so 12 becomes 0012.
    DiskScope scope(disk(12));
    EXPECT_EQ(ReplaceFields(QStringLiteral("No. $(%id%,0000) - %title%")), QStringLiteral("No. 0012 - Holiday 2003"));
}

TEST(CoverFields, OnlyANumberTakesTheUsersDecimalMarkBeforeItIsFormatted)
{
    // Disk values as the user's locale writes them: a date with dots stays a
    // date, a text keeps its punctuation, a number is read with either mark.
    const struct {
        bool german;
        const char* date;
        const char* title;
        const char* text;
        const char* expected;
    } cases[] = {
        {true, "04.03.2026", "x", "$(%date%,yyyy-mm-dd)", "2026-03-04"},
        {false, "3/4/2026", "x", "$(%date%,yyyy-mm-dd)", "2026-03-04"},
        {true, "04.03.2026 10:20:30", "x", "$(%date%,d mmmm yyyy hh:nn)", "4 März 2026 10:20"},
        {true, "x", "Hello, World", "$(%title%,>)", "HELLO, WORLD"},
        {false, "x", "Hello, World", "$(%title%,>)", "HELLO, WORLD"},
        {true, "x", "Version 2.0", "$(%title%,<)", "version 2.0"},
        {false, "x", "Version 2,0", "$(%title%,<)", "version 2,0"},
        {true, "x", "1.5", "$(%title%,0.00)", "1,50"},
        {false, "x", "1,5", "$(%title%,0.00)", "1.50"},
        {true, "x", "1,5", "$(%title%,0.00)", "1,50"},
        {false, "x", "1.5", "$(%title%,0.00)", "1.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " of " << c.date << " / " << c.title << (c.german ? " (de)" : " (en)"));
        LocaleScope l(c.german ? german() : english());
        auto o = disk(7, QString::fromUtf8(c.title));
        o->setSDate(QString::fromUtf8(c.date));
        DiskScope scope(o);
        EXPECT_EQ(ReplaceFields(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

TEST(CoverFields, FormatsInEveryLocale)
{
    // A template's numbers are written with "."; the disk's date is the text the
    // program gives the cover maker; the clock is formatted from its value.
    const QDateTime added(QDate(2026, 3, 14), QTime(14, 30, 5));
    // The value ends at the first comma, so "#,##0.00" reaches the formatter whole. A slash in a
    // date format prints as the locale's own date separator, which is a dot in German.
    const struct {
        const char* locale;
        const char* number; // $(1234.5,#,##0.00)
        const char* slashes; // $(%date%,dd/mm/yyyy)
    } locales[] = {
        {"en_US", "1,234.50", "14/03/2026"}, {"de_DE", "1.234,50", "14.03.2026"}, {"ar_EG", "1٬234٫50", "14/03/2026"},
        {"fa_IR", "1٬234٫50", "14/03/2026"}, {"zh_CN", "1,234.50", "14/03/2026"},
    };
    for (const auto& c : locales) {
        SCOPED_TRACE(c.locale);
        LocaleScope l{QLocale(QString::fromLatin1(c.locale))};
        auto o = disk();
        // Written inside the LocaleScope, so the expression has to read the date back from the
        // text form of the locale under test.
        o->setSDate(DisplayText::generalDate(added.date(), added.time()));
        DiskScope scope(o);
        EXPECT_EQ(ReplaceFields(QStringLiteral("$(1234.5,#,##0.00)")), QString::fromUtf8(c.number));
        EXPECT_EQ(ReplaceFields(QStringLiteral("$(%date%,yyyy-mm-dd hh:nn:ss)")), QStringLiteral("2026-03-14 14:30:05"));
        EXPECT_EQ(ReplaceFields(QStringLiteral("$(%date%,dd/mm/yyyy)")), QString::fromUtf8(c.slashes));
        // The minute may change between the calls, so the result may match the clock before or
        // after them.
        const QDateTime before = QDateTime::currentDateTime();
        const QString now = ReplaceFields(QStringLiteral("$(%c_now%,yyyy-mm-dd hh:nn)|$(%c_date%,yyyy-mm-dd)|$(%c_time%,hh:nn)"));
        const QDateTime after = QDateTime::currentDateTime();
        // Qt's patterns differ from the template's: month is MM and minutes are mm here, where the
        // template has mm and nn.
        const auto clock = [](const QDateTime& t) {
            return t.toString(QStringLiteral("yyyy-MM-dd HH:mm|yyyy-MM-dd|HH:mm"));
        };
        EXPECT_TRUE(now == clock(before) || now == clock(after)) << now.toStdString();
    }
}

TEST(CoverFields, DiskDatesAndNumbersInEveryLocale)
{
    // Every locale Qt knows, over a real catalogue: the disk's dates reach the
    // cover as the program shows them and format back to the stored time; a
    // template's number takes the locale's marks whole, also where its digits
    // lie outside the Basic Multilingual Plane (Chakma, Adlam).
    QTemporaryDir dir;
    // Declared after the temporary directory and so destroyed before it, which lets go of the
    // connection before the directory is removed.
    const auto db = tarnell::catalogue::ConnectCatalog(catalogtest::newCatalogue(dir), QString());
    // Disk 2 holds the edge values: a time of exactly midnight, and 1899-12-30, day zero of OLE
    // dates, with only a time of interest. Both parts must still come back complete.
    db->exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID, Added, LOANERID, LOANDATE, RETURNDATE) VALUES "
                            "(1, 1001, 'Evening', 1, '2026-03-14 22:05:00', 5, '2026-03-15 00:30:00', "
                            "'2026-04-01 12:00:01'), "
                            "(2, 1002, 'Midnight', 1, '2026-03-14 00:00:00', 5, '2026-03-14 12:15:00', "
                            "'1899-12-30 23:59:59')"));
    const QString text = QStringLiteral("$(%date%,yyyy-mm-dd hh:nn:ss)|$(%loaneddate%,yyyy-mm-dd hh:nn:ss)|"
                                        "$(%returndate%,yyyy-mm-dd hh:nn:ss)");
    // Indexed by id - 1, so the order follows the ids 1 and 2 inserted above.
    const QString expected[] = {QStringLiteral("2026-03-14 22:05:00|2026-03-15 00:30:00|2026-04-01 12:00:01"),
                                QStringLiteral("2026-03-14 00:00:00|2026-03-14 12:15:00|1899-12-30 23:59:59")};
    const QList<QLocale> locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // An empty or very short list would let the loop pass without testing much.
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& locale : locales) {
        SCOPED_TRACE(locale.name().toStdString() + " (" + locale.bcp47Name().toStdString() + ")");
        LocaleScope l{locale};
        for (const qint32 id : {1, 2}) {
            // Loaded anew under each locale, since the object holds its dates as text in that
            // locale's form.
            DiskScope scope(KvrData::GetKVRDataObject(*db, id, false, {}));
            EXPECT_EQ(ReplaceFields(text), expected[id - 1]) << modCover::CoverDataObject->sDate().toStdString();
        }
        // The scopes of the inner loop have ended by now; one still alive would clear this disk
        // when it ended.
        DiskScope scope(disk());
        // Only the two marks come from the locale, and they are joined as strings because one may
        // take more than one UTF-16 unit. The digits stay ASCII in every locale.
        EXPECT_EQ(ReplaceFields(QStringLiteral("$(1234.5,#,##0.00)")),
                  QLatin1Char('1') + locale.groupSeparator() + QStringLiteral("234") + locale.decimalPoint()
                      + QStringLiteral("50"));
    }
}

TEST(CoverFields, TagsAnywhereInALongDescription)
{
    // Longer than 32767 characters, the largest signed 16-bit number, so the tag lies beyond what
    // such a position could reach.
    const QString filler(40000, QLatin1Char('x'));
    // The search looks for "<TITLE" in any case and skips one character, whichever it is. With
    // "<TITLES>" that is the S, so the value starts at ">x" and runs to the first "</TITLE>".
    // Without an end tag the result is empty. A max of 3 cuts "Alien" to "Ali", while 0 means no
    // limit.
    const struct {
        QString text;
        const char* tag;
        int max;
        const char* expected;
    } cases[] = {
        {QStringLiteral("<TITLE>Alien</TITLE>"), "title", 0, "Alien"},
        {QStringLiteral("<title>Alien</TITLE>"), "TITLE", 0, "Alien"},
        {QStringLiteral("<TITLE>Alien</TITLE><TITLE>Other</TITLE>"), "title", 0, "Alien"},
        {QStringLiteral("<TITLE>Alien</TITLE>"), "title", 3, "Ali"},
        {QStringLiteral("<TITLE>Alien"), "title", 0, ""},
        {QStringLiteral("no tags"), "title", 0, ""},
        {QStringLiteral("<TITLES>x</TITLES><TITLE>Alien</TITLE>"), "title", 0, ">x</TITLES><TITLE>Alien"},
        {QStringLiteral("<TITLE "), "title", 0, ""},
        {filler + QStringLiteral("<TITLE>Far away</TITLE>"), "title", 0, "Far away"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTagValue(c.text, QString::fromLatin1(c.tag), c.max), QString::fromUtf8(c.expected)) << c.tag;

    auto o = disk();
    o->setSDescription(filler + audioBlock(3));
    DiskScope scope(o);
    EXPECT_EQ(ReplaceFields(QStringLiteral("%a_ALBUM%: %a_NAME03%")), QStringLiteral("Kind of Blue: Song 03"));
}

// The count is the highest two-digit number whose name is not empty, whether or not lower tracks
// exist. Track 09 has an empty name, so 07 gives the count, and track 00 counts as none.
TEST(CoverFields, TrackCountIsTheHighestNamedTrack)
{
    EXPECT_EQ(TrackCount(audioBlock(12)), 12);
    EXPECT_EQ(TrackCount(QString()), 0);
    EXPECT_EQ(TrackCount(QStringLiteral("<TRACK00_NAME>Zero</TRACK00_NAME>")), 0);
    EXPECT_EQ(TrackCount(QStringLiteral("<TRACK07_NAME>x</TRACK07_NAME><TRACK09_NAME></TRACK09_NAME>")), 7);
    EXPECT_EQ(TrackCount(QStringLiteral("<TRACK99_NAME>x</TRACK99_NAME>")), 99);
}

TEST(CoverFields, SplitTime)
{
    // Two parts are minutes and seconds, three start with hours, and a fourth is ignored. Nothing
    // carries over, so "75" stays 75 seconds. Blanks are dropped before reading, which turns " 1
    // 0:0 5" into 10 minutes and 5 seconds, and a part that is no number becomes 0. Leading zeros
    // go, while a fraction of a second stays and prints with the locale's decimal mark.
    const struct {
        bool german;
        const char* time;
        const char* h;
        const char* m;
        const char* s;
    } cases[] = {
        {false, "4:05", "0", "4", "5"},   {false, "1:02:03", "1", "2", "3"}, {false, "75", "0", "0", "75"},
        {false, "", "0", "0", "0"},       {false, "1:2:3:4", "1", "2", "3"}, {false, "x:y", "0", "0", "0"},
        {false, "3:07.5", "0", "3", "7.5"}, {true, "3:07.5", "0", "3", "7,5"}, {false, " 1 0:0 5", "0", "10", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        LocaleScope l(c.german ? german() : english());
        // Filled by SplitTime through references, new for each case, so no result can carry over
        // from the one before.
        QString h, m, s;
        SplitTime(QString::fromLatin1(c.time), h, m, s);
        EXPECT_EQ(h, QString::fromLatin1(c.h));
        EXPECT_EQ(m, QString::fromLatin1(c.m));
        EXPECT_EQ(s, QString::fromLatin1(c.s));
    }
}
