/*
 * Drives a scroll bar through its setters, step methods, mouse, wheel and painting, and compares
 * Value, thumb geometry, pixels and the recorded Change and Scroll signals. The geometry test
 * fixes the layout of two arrow buttons, a track and a thumb sized from LargeChange; the mouse
 * tests pick their click positions from that layout. Signals are recorded with QSignalSpy and
 * compared as whole lists, so an extra or missing event fails as surely as a wrong value. Events
 * can come from the value setter, from a step or from a mouse release, and several tests switch
 * off the setter's own events or clear the spy to tell these apart.
 */
#include "app/controls/scrollbar.h"

#include "platform/core/error.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tarnell::controls::PropertyBag;

namespace {

// Collects the first argument of each recorded signal in order, so one comparison covers the
// number of events, their order and their values.
QList<qint32> values(const QSignalSpy& spy)
{
    QList<qint32> out;
    for (const auto& args : spy)
        out << args.at(0).toInt();
    return out;
}

// A shown bar of the given size; paint checks read its image.
struct Bar {
    explicit Bar(int w, int h, qint32 orientation = 0)
    {
        // The orientation goes first, so that the size is then judged by the rules of that
        // direction, such as the 34 x 16 minimum of a horizontal bar.
        bar.setOrientation(orientation);
        bar.resize(w, h);
        bar.show();
    }
    QColor at(int x, int y) const { return bar.image().pixelColor(x, y); }
    ScrollBar bar;
};

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255);
// The same three colours as numbers with red in the lowest byte, which is why blue is 0xFF0000
// here.
constexpr quint32 kOleRed = 0x0000FF, kOleGreen = 0x00FF00, kOleBlue = 0xFF0000;

} // namespace

TEST(ScrollBar, NewControlAndItsStoredProperties)
{
    ScrollBar bar;
    EXPECT_EQ(bar.Value(), 0);
    EXPECT_EQ(bar.Max(), 32767);
    EXPECT_EQ(bar.LargeChange(), 1);
    EXPECT_EQ(bar.SmallChange(), 1);
    EXPECT_EQ(bar.RepeatDelay(), 250);
    EXPECT_EQ(bar.RepeatSpeedDelay(), 50);
    EXPECT_EQ(bar.BackColor(), 0xFFFFFFu);
    EXPECT_EQ(bar.BarColor(), 0x80000010u);

    PropertyBag bag;
    bar.writeProperties(bag);
    // A new bar has BackColor 0xFFFFFF, but a missing name reads back as 0x8000000F. The colour
    // must therefore be written even on an untouched bar, or loading would change it.
    EXPECT_EQ(bag.size(), 2) << "only the two colours differ from their stored defaults";
    EXPECT_TRUE(bag.contains(QStringLiteral("backcolor")));

    // The main window's drive-bar instance.
    PropertyBag stored;
    // The third argument is the default to compare with. All six values written here differ from
    // theirs, so the bag ends up with six entries.
    stored.write(QStringLiteral("Max"), 50, 32767);
    stored.write(QStringLiteral("LargeChange"), 1170, 1);
    stored.write(QStringLiteral("SmallChange"), 15, 1);
    stored.write(QStringLiteral("WheelScroll"), true, false);
    stored.write(QStringLiteral("Orientation"), 1, 0);
    stored.write(QStringLiteral("BarDownColor"), 0x80000016u, 0xC0C0C0u);
    ScrollBar drive;
    drive.readProperties(stored);
    EXPECT_EQ(drive.Max(), 50);
    EXPECT_EQ(drive.LargeChange(), 1170);
    EXPECT_EQ(drive.Orientation(), 1);
    EXPECT_EQ(drive.BackColor(), 0x8000000Fu) << "missing names read as their stored defaults";
    EXPECT_EQ(drive.BarDownColor(), 0x80000016u);
    PropertyBag again;
    drive.writeProperties(again);
    // The write must use the same defaults as the read: a property that was filled in from one
    // default and compared with another would add an entry here.
    EXPECT_EQ(again.size(), stored.size());
}

TEST(ScrollBar, ValueAndMaxRefuseWhatLiesOutside)
{
    ScrollBar bar;
    QSignalSpy change(&bar, &ScrollBar::Change);
    bar.setMax(50);
    // With Max at 50, these are the nearest values outside the range at either end.
    for (qint32 bad : {-1, 51}) {
        try {
            bar.setValue(bad);
            ADD_FAILURE() << bad;
        } catch (const tarnell::Error& e) {
            EXPECT_EQ(e.number(), 800);
            EXPECT_EQ(e.description(), QStringLiteral("Invalid value!"));
        }
    }
    // Max has to stay above zero. The refused calls must leave Value alone and raise no Change,
    // which the next two checks confirm.
    EXPECT_THROW(bar.setMax(0), tarnell::Error);
    EXPECT_EQ(bar.Value(), 0);
    EXPECT_TRUE(change.isEmpty());

    bar.setValue(50);
    bar.setValue(50); // the same value raises Change again
    // Value is 50 and no longer fits under 40, so it becomes 40 and raises the third Change.
    bar.setMax(40);   // pulls Value down through its setter
    EXPECT_EQ(values(change), (QList<qint32>{50, 50, 40}));
    bar.setSetValueCauseEvent(false);
    bar.setValue(10);
    EXPECT_EQ(change.size(), 3);
    EXPECT_THROW(bar.setFillStyle(40000), tarnell::Error);
}

TEST(ScrollBar, StepsStopAtTheEnds)
{
    ScrollBar bar;
    QSignalSpy change(&bar, &ScrollBar::Change);
    // Silences the setter only. The steps below still raise Change, so the spy holds nothing but
    // their events.
    bar.setSetValueCauseEvent(false);
    bar.setMax(50);
    bar.setSmallChange(15);
    bar.setValue(40);
    // 40 + 15 would be 55, so the step is cut to Max.
    bar.PushSmallChange(true);
    EXPECT_EQ(bar.Value(), 50);
    bar.PushSmallChange(true); // at Max: nothing, no event
    bar.setLargeChange(1170);
    // A page of 1170 is far larger than the range, so each page runs from one end to the other: 50
    // to 0, then 0 to 50.
    bar.PushLargeChange(false);
    EXPECT_EQ(bar.Value(), 0);
    bar.PushLargeChange(true);
    EXPECT_EQ(values(change), (QList<qint32>{50, 0, 50}));
}

TEST(ScrollBar, Geometry)
{
    Bar v(17, 200);
    v.bar.setMax(100);
    v.bar.setLargeChange(10);
    // Two buttons of 17 leave 200 - 34 = 166 pixels of track. The thumb takes LargeChange / (Max +
    // LargeChange) of it, 166 * 10 / 110 = 15.09, so 15, and 151 pixels remain for it to travel.
    EXPECT_EQ(v.bar.GetButtonHeight(), 17);
    EXPECT_EQ(v.bar.GetRawValueHeight(), 166);
    EXPECT_EQ(v.bar.GetBarHeight(), 15);
    EXPECT_EQ(v.bar.GetValueHeight(), 151);
    // The top is the button plus the share of the free track: for 30, 17 + 151 * 30 / 100 = 62.3,
    // which gives 62.
    for (auto [value, top] : {std::pair{0, 17}, {30, 62}, {100, 168}}) {
        v.bar.setValue(value);
        EXPECT_EQ(v.bar.GetBarTop(), top) << value;
    }
    EXPECT_EQ(v.bar.GetBarTop() + v.bar.GetBarHeight(), 200 - 17) << "at Max the thumb ends where button 2 begins";

    Bar h(409, 16, 1);
    h.bar.setMax(50);
    h.bar.setLargeChange(1170);
    // 409 - 34 = 375 pixels of track, and 375 * 1170 / 1220 = 359.6 gives a thumb of 360, which
    // leaves 15 to travel.
    EXPECT_EQ(h.bar.GetBarWidth(), 360);
    EXPECT_EQ(h.bar.GetValueWidth(), 15);
    // The sum is rounded, not the offset: at 25 the left edge is 17 + 7.5 = 24.5, which goes to
    // 24. Rounding 7.5 first would give 8 and so 25.
    for (auto [value, left] : {std::pair{0, 17}, {25, 24}, {50, 32}}) {
        h.bar.setValue(value);
        EXPECT_EQ(h.bar.GetBarLeft(), left) << value << " (halves go to the even neighbour)";
    }
    h.bar.setLargeChange(0);
    // With no page size the proportion is zero, and the thumb keeps a smallest length of 8.
    EXPECT_EQ(h.bar.GetBarWidth(), 8);

    Bar tiny(20, 10, 1);
    EXPECT_EQ(tiny.bar.size(), QSize(34, 16)) << "a horizontal bar is kept at least 34 x 16";
    // At the minimum width the two buttons use up all 34 pixels, yet the thumb still reports its
    // smallest length of 8.
    EXPECT_EQ(tiny.bar.GetRawValueWidth(), 0);
    EXPECT_EQ(tiny.bar.GetBarWidth(), 8);
}

TEST(ScrollBar, ClickingAnArrowStepsAndReportsAtRelease)
{
    Bar b(17, 200);
    b.bar.setMax(100);
    QSignalSpy change(&b.bar, &ScrollBar::Change);
    // Y 195 lies in the second button, which covers 183 to 199 and steps upwards.
    QTest::mouseClick(&b.bar, Qt::LeftButton, {}, QPoint(8, 195));
    EXPECT_EQ(values(change), (QList<qint32>{1, 1})) << "the step, then the release (1 differs from 0)";

    change.clear();
    // The press steps from 1 back to 0. The release compares Value with the stored drag-start
    // value, which is still 0 because pressing an arrow does not renew it; compared with the 1
    // held before this press, it would report.
    QTest::mouseClick(&b.bar, Qt::RightButton, {}, QPoint(8, 5));
    EXPECT_EQ(b.bar.Value(), 0) << "any button steps";
    EXPECT_EQ(values(change), (QList<qint32>{0})) << "no release event: 0 equals the drag-start value";

    QTest::mouseClick(&b.bar, Qt::LeftButton, {}, QPoint(8, 195));
    // The click before took Value to 1, so the double-click event has to step like a press to
    // reach 2.
    QTest::mouseDClick(&b.bar, Qt::LeftButton, {}, QPoint(8, 195));
    EXPECT_EQ(b.bar.Value(), 2) << "a double-click steps twice";
}

TEST(ScrollBar, DraggingTheThumb)
{
    Bar b(17, 200);
    b.bar.setMax(100);
    b.bar.setLargeChange(10); // thumb 17..31, free track 151
    QSignalSpy scroll(&b.bar, &ScrollBar::Scroll);
    QSignalSpy change(&b.bar, &ScrollBar::Change);

    // The thumb's first pixel is 17, and a drag begins only behind it, at 18.
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, QPoint(8, 17));
    EXPECT_FALSE(b.bar.isDragging()) << "a press exactly on the thumb's start does nothing";
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(8, 17));
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, QPoint(8, 18));
    EXPECT_TRUE(b.bar.isDragging());
    QTest::mouseMove(&b.bar, QPoint(8, 48)); // 100 / 151 * 30 = 19.87
    EXPECT_EQ(b.bar.Value(), 20);
    QTest::mouseMove(&b.bar, QPoint(8, 48));
    // The pointer is now far below the bar, and the value is held at Max instead of growing with
    // the distance.
    QTest::mouseMove(&b.bar, QPoint(8, 500));
    EXPECT_EQ(b.bar.Value(), 100);
    EXPECT_EQ(values(scroll), (QList<qint32>{20, 20, 100})) << "every move scrolls, also when the value stays";
    EXPECT_TRUE(change.isEmpty());
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(8, 500));
    EXPECT_EQ(values(change), (QList<qint32>{100}));

    change.clear();
    // At Max the thumb covers 168 to 182, so this press takes hold of it. Moving up 75 pixels
    // lowers the value by about 50 before the way back restores it.
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, QPoint(8, 175));
    QTest::mouseMove(&b.bar, QPoint(8, 100));
    QTest::mouseMove(&b.bar, QPoint(8, 175));
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(8, 175));
    EXPECT_TRUE(change.isEmpty()) << "a drag back to its start value raises no Change";
}

TEST(ScrollBar, HoldingTheTrackPagesUntilTheThumbReachesThePointer)
{
    Bar b(17, 400);
    b.bar.setMax(100);
    b.bar.setLargeChange(10);
    b.bar.setRepeatDelay(1);
    b.bar.setRepeatSpeedDelay(1);
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(8, 5)); // the timers take the delays at a release
    // Puts Value at a known start, so that the first page below must give exactly 10.
    b.bar.setValue(0);
    // The track is 366 high, the thumb 33 and the free part 333. Paging by 10, the thumb's end
    // first reaches 250 at Value 60: 17 + 199.8 rounds to 217, and 217 + 33 = 250.
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, QPoint(8, 250));
    EXPECT_EQ(b.bar.Value(), 10) << "the press itself pages once";
    // Pages while the thumb's end lies before the pointer, then stops.
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.bar.GetBarTop() + b.bar.GetBarHeight() >= 250; }, 10000));
    const qint32 reached = b.bar.Value();
    // With a repeat of 1 ms, this wait is long enough for many more pages if the paging had not
    // stopped.
    QTest::qWait(50);
    EXPECT_EQ(b.bar.Value(), reached);
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(8, 250));
}

TEST(ScrollBar, WheelTakesOneStepPerMessage)
{
    ScrollBar bar;
    bar.setMax(100);
    bar.setLargeChange(10);
    // The turn sits in the upper 16 bits as a signed number: 0xFF88 is -120, the same turn as the
    // Qt event further down.
    bar.wheelMessage(522, qint32(0xFF880000));
    EXPECT_EQ(bar.Value(), 0) << "WheelScroll is off";
    bar.setWheelScroll(true);
    bar.wheelMessage(522, qint32(0xFF880000)); // turned towards the user
    EXPECT_EQ(bar.Value(), 10);
    // Message 512 carries the same turn but must be ignored; only 522 steps.
    bar.wheelMessage(512, qint32(0xFF880000));
    EXPECT_EQ(bar.Value(), 10);
    bar.setWheelSmallChange(true);
    // The upper half 0x0078 is +120, a turn the other way. With WheelSmallChange on, the step is
    // SmallChange, so 10 becomes 9.
    bar.wheelMessage(522, 0x00780000);
    EXPECT_EQ(bar.Value(), 9);

    QWheelEvent towardsUser(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                            Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&bar, &towardsUser);
    EXPECT_EQ(bar.Value(), 10);

    // Touchpads send events that turned nothing (the start and end of a
    // scroll): they take no step either way.
    for (const Qt::ScrollPhase phase : {Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollEnd, Qt::NoScrollPhase}) {
        QWheelEvent nothing(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(&bar, &nothing);
        EXPECT_EQ(bar.Value(), 10) << phase;
    }
    // A touchpad that gives pixels only still steps.
    QWheelEvent pixels(QPointF(5, 5), QPointF(5, 5), QPoint(0, 3), QPoint(), Qt::NoButton, Qt::NoModifier,
                       Qt::ScrollUpdate, false);
    // The angle is empty, so the direction comes from the pixel distance: +3 steps down by one,
    // like a positive angle.
    QCoreApplication::sendEvent(&bar, &pixels);
    EXPECT_EQ(bar.Value(), 9);

    // The same through the parent's wheel.
    QWidget parent;
    ScrollBar child(&parent);
    child.setMax(100);
    child.setLargeChange(10);
    child.setValue(50);
    child.setWheelScroll(true);
    // From here on, wheel events sent to the parent move the child. This bar has WheelSmallChange
    // off, so a turn pages by 10, from 50 to 60.
    child.SetMouseWheelHWNDtoParent();
    QWheelEvent none(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::ScrollEnd, false);
    QCoreApplication::sendEvent(&parent, &none);
    EXPECT_EQ(child.Value(), 50);
    QCoreApplication::sendEvent(&parent, &towardsUser);
    EXPECT_EQ(child.Value(), 60);
}

TEST(ScrollBar, Painting)
{
    Bar b(17, 200);
    b.bar.setMax(100);
    b.bar.setLargeChange(10);
    b.bar.setValue(50); // thumb 93..107
    // Three distinct pure colours, so that each pixel read shows which property painted it.
    b.bar.setFillColor(kOleGreen);
    b.bar.setBarColor(kOleRed);
    b.bar.setBackColor(kOleBlue);
    EXPECT_EQ(b.at(8, 50), kGreen) << "the track takes FillColor inside the border";
    EXPECT_EQ(b.at(8, 100), kRed) << "the thumb takes BarColor";

    b.bar.setStyle(1);
    EXPECT_EQ(b.at(8, 100), kGreen) << "a flat thumb is a box filled with FillColor";
    b.bar.setFillStyle(1);
    EXPECT_EQ(b.at(8, 100), kRed) << "transparent fill shows BarColor";
    EXPECT_EQ(b.at(8, 50), kBlue) << "and the track the cleared BackColor";
    // Fill and style go back to their first values, so the checks below see the raised thumb and
    // the filled track again.
    b.bar.setFillStyle(0);
    b.bar.setStyle(0);

    b.bar.setBorder(false);
    EXPECT_EQ(b.at(0, 50), kBlue) << "without the border the outline goes";
    b.bar.setBorder(true);

    b.bar.setEnabledProperty(false);
    // Green is the track's FillColor, seen where the thumb would otherwise be.
    EXPECT_EQ(b.at(8, 100), kGreen) << "a disabled bar draws no thumb";
    b.bar.setEnabledProperty(true);

    b.bar.setBarDownColor(kOleBlue);
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, QPoint(8, 100));
    EXPECT_EQ(b.at(8, 100), kBlue) << "while dragged the thumb takes BarDownColor";
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(8, 100));
    EXPECT_EQ(b.at(8, 100), kRed);
}
