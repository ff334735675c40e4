/*
 * Builds 128-byte version 1 records, places them in small files and checks how they are recognised
 * and how their fixed-width fields become text, track and genre. Where a read passes false as its
 * second argument, version 2 tags are not looked for. Values are checked on the version 1 tag
 * itself, where track and genre are numbers, and in the merged view, where both are text.
 */
#include "tests/mp3tags/tagbytes.h"

#include <gtest/gtest.h>

using namespace tagbytes;
using Tagwell::cID3V1Tag;

namespace {

// The other fields are constant, so a case that fails differs from the rest by its title only.
QByteArray titled(const QByteArray& title30)
{
    return v1(title30, "Artist", "Album", "1999", "Comment", 17);
}

} // namespace

TEST(ID3V1Tag, OnlyTheLast128BytesBeginningWithTag)
{
    Files files;
    const QByteArray record = titled("Song");
    // One byte is missing at the end, so the start still reads as a record but the length does not
    // suffice.
    EXPECT_FALSE(files.read(record.left(127), false)->HasID3Tag()) << "127 bytes";
    const auto whole = files.read(record, false);
    ASSERT_TRUE(whole->HasID3Tag()) << "a file of exactly the record";
    EXPECT_EQ(whole->ID3Tags()->Title(), QStringLiteral("Song"));

    EXPECT_FALSE(files.read(audio() + "tag" + record.mid(3), false)->HasID3Tag()) << "lower case";
    // The extra byte moves the window: the last 128 bytes now begin with AG and not with TAG.
    EXPECT_FALSE(files.read(audio() + record + "\n", false)->HasID3Tag()) << "not the last 128 bytes";
}

TEST(ID3V1Tag, FieldsAreCutAtTheFirstNulAndLoseTrailingBlanks)
{
    // The cut at the NUL comes first and the trailing blanks go after it: Song, two blanks and 24
    // zeros becomes Song with two blanks, then Song. Leading blanks stay. A title that fills all
    // 30 bytes has no NUL and must still end at its own field.
    struct Case { QByteArray title; QString expected; };
    const Case cases[] = {
        {"Song" + zeros(26), QStringLiteral("Song")},
        {"Song  " + zeros(24), QStringLiteral("Song")},
        {"  Song" + zeros(24), QStringLiteral("  Song")},
        {QByteArray("So\0ng", 5) + zeros(25), QStringLiteral("So")},
        {QByteArray(30, 'x'), QString(30, QLatin1Char('x'))},
        {"Caf\xE9 \x80 \x93" "x\x94", QString::fromUtf8("Café € “x”")},
    };
    Files files;
    for (const Case& c : cases) {
        const auto mp3 = files.read(audio() + titled(c.title), false);
        ASSERT_TRUE(mp3->HasID3Tag());
        EXPECT_EQ(mp3->ID3Tags()->ID3V1Tag()->Title(), c.expected) << c.title.toStdString();
    }
}

TEST(ID3V1Tag, TrackNumberOrTwoMoreCommentCharacters)
{
    Files files;
    // The comment field is 28 letters, a zero and a 7. The zero in the second last byte is what
    // makes the last byte a track number.
    const auto withTrack = files.read(audio() + v1("T", "A", "B", "2001", QByteArray(28, 'c') + '\0' + '\7', 8));
    const auto tag = withTrack->ID3Tags()->ID3V1Tag();
    EXPECT_EQ(tag->Track(), 7);
    EXPECT_EQ(tag->Comments(), QString(28, QLatin1Char('c')));
    EXPECT_EQ(tag->Year(), QStringLiteral("2001"));
    EXPECT_EQ(tag->Genre(), 8);
    EXPECT_EQ(withTrack->ID3Tags()->Track(), QStringLiteral("7"));
    EXPECT_EQ(withTrack->ID3Tags()->Genre(), QStringLiteral("Jazz"));

    // Here the second last byte is A, so both final bytes belong to the comment and there is no
    // track.
    const auto noTrack = files.read(audio() + v1("T", "A", "B", "2001", QByteArray(28, 'c') + "AB", 255));
    EXPECT_EQ(noTrack->ID3Tags()->ID3V1Tag()->Track(), 0);
    EXPECT_EQ(noTrack->ID3Tags()->Comments(), QString(28, QLatin1Char('c')) + QStringLiteral("AB"));
    EXPECT_EQ(noTrack->ID3Tags()->Track(), QStringLiteral("0"));
    // The genre byte is read as unsigned; a signed reading would give -1.
    EXPECT_EQ(noTrack->ID3Tags()->ID3V1Tag()->Genre(), 255);
    EXPECT_EQ(noTrack->ID3Tags()->Genre(), QStringLiteral("Unknown"));

    const auto zeroTrack = files.read(audio() + v1("T", "A", "B", "2001", "short", 0));
    EXPECT_EQ(zeroTrack->ID3Tags()->Comments(), QStringLiteral("short"));
    // A record without a track number gives the text 0 in the merged view, not an empty string.
    EXPECT_EQ(zeroTrack->ID3Tags()->Track(), QStringLiteral("0"));
}

TEST(ID3V1Tag, GenreNames)
{
    EXPECT_EQ(cID3V1Tag::GenreString(0), QStringLiteral("Blues"));
    EXPECT_EQ(cID3V1Tag::GenreString(17), QStringLiteral("Rock"));
    EXPECT_EQ(cID3V1Tag::GenreString(84), QStringLiteral("Fusion"));
    EXPECT_EQ(cID3V1Tag::GenreString(136), QStringLiteral("Christian Gangsta Rap"));
    // 147 is the last index with a name, and 148 the first without one.
    EXPECT_EQ(cID3V1Tag::GenreString(147), QStringLiteral("Synthpop"));
    EXPECT_EQ(cID3V1Tag::GenreString(148), QStringLiteral("Unknown"));
    EXPECT_EQ(cID3V1Tag::GenreString(-1), QStringLiteral("Unknown"));
    EXPECT_EQ(cID3V1Tag::GenreString(255), QStringLiteral("Unknown"));
}

TEST(ID3V1Tag, AnotherCodePageCanBeChosen)
{
    Files files;
    const QString path = files.write(audio() + titled("\xC0\xE1\xE2"));
    Tagwell::cMP3File mp3;
    ASSERT_TRUE(mp3.ReadFile(path));
    EXPECT_EQ(mp3.ID3Tags()->Title(), QString::fromUtf8("Àáâ")) << "Windows-1252 by default";
    // The same object reads the same file again, so the second result has to replace the first. C0
    // E1 E2 are letters in both code pages, which makes the two texts differ visibly.
    mp3.CodePage(QStringLiteral("windows-1251"));
    ASSERT_TRUE(mp3.ReadFile(path));
    EXPECT_EQ(mp3.ID3Tags()->Title(), QString::fromUtf8("Абв"));
}
