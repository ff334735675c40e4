/*
 * Checks a line control as a shown widget: how it corrects the size it is given, which pixels it
 * paints, and what it stores and reports. Each test makes its own line3d, shows and resizes it,
 * then reads back the size, a grabbed image, a property bag or a signal. The size test derives its
 * expected pixels from twips, so it follows the screen's resolution.
 */
#include "app/controls/line3d.h"

#include "app/controls/twips.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarnell::controls;

namespace {

// Rounds each side on its own: at 15 twips per pixel, 7125 by 100 twips gives 475 by 7 pixels (100
// / 15 = 6.67).
QSize pixels(double twipsW, double twipsH)
{
    return QSize(int(nearest(twipsW / twipsPerPixelX())), int(nearest(twipsH / twipsPerPixelY())));
}

} // namespace

TEST(line3d, KeepsItselfThirtyTwipsThick)
{
    const int thick = int(nearest(30 / twipsPerPixelY()));
    struct Case {
        QSize placed;
        bool horizontal;
        QSize expected;
    } cases[] = {
        {pixels(7125, 100), true, QSize(pixels(7125, 100).width(), thick)},
        {pixels(30, 1410), false, QSize(thick, pixels(30, 1410).height())},
        {pixels(810, 810), false, QSize(thick, pixels(810, 810).height())}, // square: vertical
    };
    for (const Case& c : cases) {
        line3d line;
        line.show();
        // The longer side decides the direction and keeps its length; the other side snaps to the
        // thickness, whatever was asked for.
        line.resize(c.placed);
        EXPECT_EQ(line.isHorizontal(), c.horizontal) << c.placed.width() << "x" << c.placed.height();
        EXPECT_EQ(line.size(), c.expected) << c.placed.width() << "x" << c.placed.height();
    }
}

TEST(line3d, DrawsTwoLinesInTheirColours)
{
    line3d line;
    line.show();
    line.resize(200, 40);
    // Colours hold red in the lowest byte, so 0x0000FF is red.
    line.setColor1(0x0000FF); // red
    line.setColor2(0x00FF00); // green
    const QImage img = line.grab().toImage();
    // Stops the test on any other height, because the reads of row 1 below need a second row.
    ASSERT_EQ(img.height(), 2);
    EXPECT_EQ(img.pixelColor(100, 0), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(100, 1), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(199, 1), QColor(0, 255, 0)) << "across the full width";

    line.setColor1(0x808080);
    const QImage again = line.grab().toImage();
    EXPECT_EQ(again.pixelColor(100, 0), QColor(128, 128, 128));
    EXPECT_EQ(again.pixelColor(100, 1), QColor(0, 255, 0)) << "Color1 recolours line 0 only";
}

TEST(line3d, PropertiesAndMouseEvents)
{
    line3d line;
    line.show();
    line.resize(200, 40);
    PropertyBag bag;
    line.writeProperties(bag);
    EXPECT_EQ(bag.size(), 0) << "a new instance holds the defaults";
    line.setEnabledProperty(true);
    line.setColor2(0x123456);
    line.writeProperties(bag);
    line3d copy;
    copy.readProperties(bag);
    EXPECT_TRUE(copy.Enabled());
    EXPECT_EQ(copy.Color2(), 0x123456u);
    // Color1 was still at its default when the bag was written, so it has no entry there and the
    // copy falls back to that default.
    EXPECT_EQ(copy.Color1(), 0x808080u);

    QSignalSpy down(&line, &line3d::MouseDown);
    QTest::mousePress(&line, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 1));
    ASSERT_EQ(down.size(), 1);
    EXPECT_EQ(down[0][0].toInt(), 1);
    EXPECT_EQ(down[0][1].toInt(), 1);
    EXPECT_DOUBLE_EQ(down[0][2].toDouble(), 10 * twipsPerPixelX()) << "X in twips";
    QTest::mouseRelease(&line, Qt::LeftButton, {}, QPoint(10, 1));
}
