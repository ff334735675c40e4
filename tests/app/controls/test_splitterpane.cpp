/*
 * Tests a two-pane splitter by resizing it, setting its properties and dragging its bar with
 * synthetic mouse events. The results are read as bar positions in pixels, as the stored
 * percentage DefLeftProc, and as SizeChanged signals whose numbers are in twips. Property setters
 * that refuse a value show a message, so that test queues its answers before calling them.
 */
#include "app/controls/splitterpane.h"

#include "app/controls/twips.h"
#include "tests/support/scripteddialogs.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarnell::controls;
using tarnell::dialogs::Answer;

namespace {

// The signals carry 16-bit twips, so expected values pass through the same type; at 15 twips per
// pixel, 198 pixels are 2970.
qint16 tw(double px) { return qint16(nearest(px * twipsPerPixelX())); }

// Presses on the bar, moves by dx and releases, as a user drags.
void drag(SplitterPane& s, int dx, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* bar = s.bar();
    QTest::mousePress(bar, button, {}, QPoint(2, 10));
    // Built by hand so that the move carries the held button in buttons(), while button() is
    // NoButton, as Qt has it for moves.
    QMouseEvent move(QEvent::MouseMove, QPointF(2 + dx, 10), bar->mapToGlobal(QPointF(2 + dx, 10)), Qt::NoButton,
                     button == Qt::LeftButton ? Qt::LeftButton : Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, button, {}, QPoint(2 + dx, 10));
}

} // namespace

TEST(SplitterPane, NewInstanceSplitsInTheMiddle)
{
    SplitterPane s;
    QSignalSpy size(&s, &SplitterPane::SizeChanged);
    s.show();
    s.resize(400, 300);
    ASSERT_GE(size.size(), 1);
    // Showing and resizing may each raise the signal; only the last one describes the final 400 x
    // 300.
    const auto last = size.last();
    EXPECT_EQ(last[0].toInt(), 0);
    // The bar is 4 wide and centred at 200, so the left pane ends at 198, the right one starts at
    // 202, and each is 198 wide.
    EXPECT_EQ(last[1].toInt(), tw(198));
    EXPECT_EQ(last[2].toInt(), tw(202));
    EXPECT_EQ(last[3].toInt(), tw(198));
    EXPECT_EQ(last[4].toInt(), 0);
    EXPECT_EQ(last[5].toInt(), qint16(nearest(300 * twipsPerPixelY())));
    EXPECT_EQ(s.bar()->width(), 4);
    EXPECT_EQ(s.LeftWidth(), tw(198));
    EXPECT_EQ(s.GetScaleWidth(), tw(396));
}

TEST(SplitterPane, PropertyLimits)
{
    SplitterPane s;
    s.show();
    s.resize(400, 300);
    s.setDefLeftProc(3);
    EXPECT_EQ(s.DefLeftProc(), 5) << "clamped to MinSize silently";
    s.setDefLeftProc(120);
    EXPECT_EQ(s.DefLeftProc(), 99);

    tarnell::test::ScriptedDialogs script;
    // One answer for each of the four messages below, queued before the first setter can ask.
    script.answer(Answer::OK).answer(Answer::OK).answer(Answer::OK).answer(Answer::OK);
    s.setSplitterWidth(0);
    EXPECT_EQ(s.SplitterWidth(), 1);
    s.setSplitterWidth(101);
    EXPECT_EQ(s.SplitterWidth(), 100);
    s.setMinSize(0);
    EXPECT_EQ(s.MinSize(), 1);
    s.setMinSize(51);
    EXPECT_EQ(s.MinSize(), 50);
    EXPECT_EQ(script.messages(), (QStringList{QStringLiteral("Splitter width cannot be set smaller than 1 pixel !"),
                                              QStringLiteral("Splitter width cannot be set bigger than 100 Pixel !"),
                                              QStringLiteral("Minsize cannot be set below 1% !"),
                                              QStringLiteral("Minsize cannot be set above 50%")}));
    EXPECT_EQ(script.shown()[0].icon, tarnell::dialogs::Icon::Exclamation);

    // The argument is in twips. MinSize is 50 by now, yet the bar goes to 100 of 400, a quarter of
    // the width, so this call passes over the limits that a drag keeps.
    s.SetLeftWidthPx(qint16(nearest(100 * twipsPerPixelX())));
    EXPECT_EQ(s.barLeft(), 100) << "without limits";
}

TEST(SplitterPane, DraggingStopsAtTheLimitsAndRemembersThePercentage)
{
    SplitterPane s;
    s.show();
    s.resize(400, 300);
    drag(s, -1000);
    // The centre stops at 20 pixels, 5 percent of 400, and the left edge lies half a bar before
    // it, at 18.
    EXPECT_EQ(s.barLeft(), 400 / 100.0 * 5 - 2) << "the centre stops at MinSize percent";
    EXPECT_EQ(s.DefLeftProc(), 5);
    drag(s, 1000);
    EXPECT_EQ(s.DefLeftProc(), 94) << "the left edge 378 of 400 is 94.5 percent, which rounds to even";
    EXPECT_FALSE(s.isDragging());

    s.setFlySize(false);
    QSignalSpy size(&s, &SplitterPane::SizeChanged);
    drag(s, -100);
    // The drag includes a move, but only its release may report.
    EXPECT_EQ(size.size(), 1) << "without FlySize the size event comes once, at release";
    s.setFlySize(true);
    size.clear();
    drag(s, 30);
    EXPECT_EQ(size.size(), 2) << "with FlySize on the move too";
}

TEST(SplitterPane, OtherButtonsOnlyReport)
{
    SplitterPane s;
    s.show();
    s.resize(400, 300);
    QSignalSpy down(&s, &SplitterPane::BarMouseDown);
    QSignalSpy up(&s, &SplitterPane::BarMouseUp);
    QSignalSpy size(&s, &SplitterPane::SizeChanged);
    const double before = s.barLeft();
    drag(s, -100, Qt::RightButton);
    ASSERT_EQ(down.size(), 1);
    // The right button arrives as 2, and the bar neither moves nor raises a size event.
    EXPECT_EQ(down[0][0].toInt(), 2);
    EXPECT_EQ(up.size(), 1);
    EXPECT_EQ(size.size(), 0);
    EXPECT_EQ(s.barLeft(), before);
}
