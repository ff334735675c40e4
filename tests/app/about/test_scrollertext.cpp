#include "app/about/scrollertext.h"

#include <gtest/gtest.h>

using namespace ScrollerText;

namespace {

// Every character ten pixels wide.
int tenEach(const QString& s) { return int(s.size()) * 10; }

} // namespace

TEST(ScrollerTextTest, LinesFollowTheDirection)
{
    const struct {
        QString text;
        int direction;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("one||two"), 1, {QStringLiteral("one"), QString(), QStringLiteral("two")}},
        {QStringLiteral("one|two|"), 0, {QStringLiteral("one"), QStringLiteral("two"), QString()}},
        {QStringLiteral("one|two"), 2, {QStringLiteral("one    two")}},
        {QStringLiteral("one|two"), 3, {QString()}},
        {QString(), 1, {QString()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lineList(c.text, c.direction), c.lines) << c.text.toStdString() << " / " << c.direction;
}

TEST(ScrollerTextTest, WrapBreaksBeforeTheLastSpaceThatFits)
{
    // Six characters fit: the break comes before the space, which starts the next piece.
    EXPECT_EQ(wordWrap({QStringLiteral("hello world foo")}, 60, 0, tenEach),
              (QStringList{QStringLiteral("hello"), QStringLiteral(" world"), QStringLiteral(" foo")}));
    // Lines that fit stay as they are, empty ones too.
    EXPECT_EQ(wordWrap({QStringLiteral("short"), QString()}, 60, 0, tenEach),
              (QStringList{QStringLiteral("short"), QString()}));
    // The shadow counts twice: "abcd" is 40 wide, 50 with a shadow of 5, beyond 40.
    EXPECT_EQ(wordWrap({QStringLiteral("abcd")}, 40, 5, tenEach),
              (QStringList{QStringLiteral("abc"), QStringLiteral("d")}));
}

TEST(ScrollerTextTest, WrapWithoutSpacesBreaksBeforeTheOverflowingCharacter)
{
    EXPECT_EQ(wordWrap({QStringLiteral("abcdefgh")}, 30, 0, tenEach),
              (QStringList{QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("gh")}));
    // A character wider than the control gives an empty piece before it.
    EXPECT_EQ(wordWrap({QStringLiteral("ab")}, 5, 0, tenEach),
              (QStringList{QString(), QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(ScrollerTextTest, PositionsBeyondSixteenBitsAreNotWrapped)
{
    const QString longLine(40000, QLatin1Char('x'));
    bool overflowed = false;
    const QStringList lines = wordWrap({longLine}, 1000, 0, tenEach, &overflowed);
    EXPECT_TRUE(overflowed);
    EXPECT_EQ(lines.join(QString()), longLine) << "nothing is lost";
    EXPECT_EQ(lines.front().size(), 100);
    EXPECT_GT(lines.back().size(), 100) << "the rest past 32,767 characters stays one piece";
}

TEST(ScrollerTextTest, FileLinesJoinWithBars)
{
    EXPECT_EQ(joinFileLines(QStringLiteral("a\r\nb")), QStringLiteral("a|b"));
    EXPECT_EQ(joinFileLines(QStringLiteral("a\r\nb\r\n")), QStringLiteral("a|b|"));
    EXPECT_EQ(joinFileLines(QStringLiteral("a\nb\n")), QStringLiteral("a|b|"));
}
