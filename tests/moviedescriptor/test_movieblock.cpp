// The movie block: its exact bytes, the tag reader on hostile and long texts,
// and the escaping.

#include "moviedescriptor/descriptor.h"
#include "moviedescriptor/movieblock.h"
#include "platform/core/error.h"

#include <gtest/gtest.h>

using namespace QLXMovieDescriptor;

namespace {

StoredFields fields(std::initializer_list<std::pair<int, const char*>> values)
{
    StoredFields f;
    for (const auto& [i, v] : values)
        f[static_cast<size_t>(i)] = QString::fromUtf8(v);
    return f;
}

} // namespace

TEST(MovieBlock, WrittenByteForByteInBlockOrder)
{
    EXPECT_EQ(WriteBlock({}), QStringLiteral("<QLXMovieDescriptor>\r\n</QLXMovieDescriptor>"));
    EXPECT_EQ(WriteBlock(fields({{5, "1984"}, {0, "Brazil"}})),
              QStringLiteral("<QLXMovieDescriptor>\r\n<TITLE>Brazil</TITLE>\r\n<YEAR>1984</YEAR>\r\n</QLXMovieDescriptor>"));
    // Every field, description ninth, spaces kept, lines inside kept as they are.
    const StoredFields all = fields({{0, "T"}, {1, "L"}, {2, "90 min"}, {3, "A"}, {4, "D"}, {5, "Y"}, {6, "C"},
                                     {7, "DVD"}, {8, "one\r\ntwo"}, {9, "5.1"}, {10, "2"}, {11, "  "}});
    EXPECT_EQ(WriteBlock(all), QStringLiteral("<QLXMovieDescriptor>\r\n<TITLE>T</TITLE>\r\n<LANGUAGE>L</LANGUAGE>\r\n"
                                              "<LENGTH>90 min</LENGTH>\r\n<ACTOR>A</ACTOR>\r\n<DIRECTOR>D</DIRECTOR>\r\n"
                                              "<YEAR>Y</YEAR>\r\n<COLOR>C</COLOR>\r\n<MEDIA>DVD</MEDIA>\r\n"
                                              "<DESCRIPTION>one\r\ntwo</DESCRIPTION>\r\n<SOUNDTYPE>5.1</SOUNDTYPE>\r\n"
                                              "<REGION>2</REGION>\r\n<NOTE>  </NOTE>\r\n</QLXMovieDescriptor>"));
    EXPECT_EQ(ReadStoredFields(WriteBlock(all)), all);
}

TEST(MovieBlock, EscapingTurnsAngleBracketsIntoControlCharactersAndBack)
{
    const QString typed = QStringLiteral("<b>Tom & \"Jerry\"</b>\r\n");
    const QString stored = Escape(typed);
    EXPECT_EQ(stored, QStringLiteral("\x01" "b\x02Tom & \"Jerry\"\x01/b\x02\r\n"));
    EXPECT_EQ(UnEscape(stored), typed);
    // An escaped value cannot end its own element early.
    StoredFields f;
    f[0] = Escape(QStringLiteral("</TITLE><YEAR>1</YEAR>"));
    const QString block = WriteBlock(f);
    EXPECT_EQ(UnEscape(GetTagValue(block, QStringLiteral("TITLE"))), QStringLiteral("</TITLE><YEAR>1</YEAR>"));
    EXPECT_EQ(GetTagValue(block, QStringLiteral("YEAR")), QString());
}

TEST(MovieBlock, TagReaderCases)
{
    struct Case {
        const char* text;
        const char* tag;
        int max;
        const char* expected;
    } cases[] = {
        {"<title>Alien</TITLE>", "TITLE", 0, "Alien"},                   // case ignored on both tags
        {"<TITLE></TITLE>", "TITLE", 0, ""},                             // empty element
        {"<TITLE>open only", "TITLE", 0, ""},                            // no closing tag
        {"</TITLE><TITLE>x", "TITLE", 0, ""},                            // closing tag only before
        {"<TITLE>a</TITLE><TITLE>b</TITLE>", "TITLE", 0, "a"},           // the first one wins
        {"<TITLES>x</TITLE>", "TITLE", 0, ">x"},                         // start of a longer name: the value begins after its next character
        {"<TITLE x</TITLE>", "TITLE", 0, "x"},                           // the character after the name is not tested
        {"<TITLE", "TITLE", 0, ""},                                      // cut off after the name
        {"<TITLE>", "TITLE", 0, ""},
        {"<TITLE></TITLE", "TITLE", 0, ""},                              // unfinished closing tag
        {"<TITLE>abcdef</TITLE>", "TITLE", 3, "abc"},
        {"<TITLE>abcdef</TITLE>", "TITLE", -1, "abcdef"},
        {"<TITLE>\x01x\x02</TITLE>", "TITLE", 0, "\x01x\x02"},           // returned as stored
        {"<YEAR>1</YEAR>", "", 0, ""},                                   // no name
        {"", "TITLE", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetTagValue(QString::fromUtf8(c.text), QString::fromUtf8(c.tag), c.max), QString::fromUtf8(c.expected))
            << c.text << " / " << c.tag;
}

TEST(MovieBlock, TagsAreFoundAnywhereInALongDescription)
{
    // Far past the first 32,767 characters, and with a value of 300 characters.
    const QString value(300, QLatin1Char('v'));
    const QString text = QString(70000, QLatin1Char('.')) + QStringLiteral("<QLXMovieDescriptor>\r\n<ACTOR>") + value
                         + QStringLiteral("</ACTOR>\r\n</QLXMovieDescriptor>");
    EXPECT_TRUE(HasBlock(text));
    EXPECT_EQ(GetTagValue(text, QStringLiteral("ACTOR")), value);
    EXPECT_EQ(GetTagValue(text, QStringLiteral("ACTOR"), 250), value.left(250));
    EXPECT_TRUE(HasBlock(QStringLiteral("x <qlxmoviedescriptor>")));
    EXPECT_FALSE(HasBlock(QStringLiteral("<QLXMovieDescripto>")));
}

TEST(MovieBlock, HostileTextsNeverBreakTheReader)
{
    // Tag soup, NULs, unpaired surrogates and markers nested in values.
    const QString soup = QStringLiteral("<<<TITLE<TITLE>>></TITLE></TITLE>") + QChar(0) + QStringLiteral("<NOTE>")
                         + QChar(0xD800) + QStringLiteral("</NOTE><QLXMovieDescriptor><QLXMovieDescriptor>");
    const StoredFields f = ReadStoredFields(soup);
    EXPECT_EQ(f[0], QStringLiteral("TITLE>>>"));
    EXPECT_EQ(f[11], QString(QChar(0xD800)));
    // What was read goes back as it was: the block is a fixed point.
    const QString block = WriteBlock(f);
    EXPECT_EQ(WriteBlock(ReadStoredFields(block)), block);
}

TEST(MovieDescriptor, MembersAnswerAsTheContractSays)
{
    Descriptor d;
    EXPECT_EQ(d.ReportsCount(), 4);
    EXPECT_EQ(d.Version(), QStringLiteral("1.0.90"));
    EXPECT_EQ(d.Help(), QStringLiteral("No help available"));
    EXPECT_FALSE(d.About().isEmpty());
    EXPECT_EQ(d.ReportTitle(0), QStringLiteral("List of movies (Full) (Alphabetic)"));
    EXPECT_EQ(d.ReportTitle(3), QStringLiteral("List of movies (Compact) (Numeric)"));
    for (int bad : {-1, 4}) {
        try {
            d.ReportTitle(bad);
            ADD_FAILURE() << bad;
        } catch (const tarnell::Error& e) {
            EXPECT_EQ(e.description(), QStringLiteral("Index not found!"));
        }
    }
    const QString text = QStringLiteral("<TITLE>") + QString(300, QLatin1Char('t')) + QStringLiteral("</TITLE>");
    EXPECT_EQ(d.GetTag(text, QStringLiteral("title"), 250).toString().size(), 250);
    EXPECT_EQ(d.GetTag(text, QStringLiteral("title"), 0).toString().size(), 300);
    EXPECT_EQ(d.GetTag(text, QStringLiteral("NOTE"), 0).toString(), QString());
}
