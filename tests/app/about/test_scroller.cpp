/*
 * Tests a text scroller mostly by calling its tick slots directly, so passes, pauses and positions
 * can be counted without waiting for timers. Setting a text renders it into an off-screen picture;
 * each tick then moves that picture by one pixel and copies it onto the surface, until a pass ends
 * and the text is rendered anew. Expected sizes are worked out from the control's own font, so
 * they do not depend on the fonts of the machine. Where a message box is expected, a script
 * answers and records it.
 */
#include "app/about/qlxscroller.h"
#include "platform/core/error.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/unreadablefile.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using tarnell::controls::PropertyBag;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

namespace {

// Measured against the picture as the paint device, because the pixel size of a font given in
// points depends on the device's resolution.
int lineHeight(const QLXScroller& s) { return QFontMetrics(s.Font(), &s.picText()).height(); }
int textWidth(const QLXScroller& s, const QString& t) { return QFontMetrics(s.Font(), &s.picText()).horizontalAdvance(t); }

// Ticks until the pass ends (ScrollFinished) or `limit` ticks; the number of ticks.
int ticksToFinish(QLXScroller& s, int limit)
{
    int finished = 0;
    const auto c = QObject::connect(&s, &QLXScroller::ScrollFinished, [&] { ++finished; });
    int ticks = 0;
    while (finished == 0 && ticks < limit) {
        s.Timer1_Timer();
        ++ticks;
    }
    // The handler refers to the local counter and the scroller outlives this function, so the
    // connection must be cut before returning.
    QObject::disconnect(c);
    // -1 and not the limit, so that a pass that never ended cannot be taken for one that ended on
    // the last tick allowed.
    return finished ? ticks : -1;
}

// Stops at the first match; an image without pixels gives false.
bool hasPixel(const QImage& image, const std::function<bool(QColor)>& wanted)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (wanted(image.pixelColor(x, y)))
                return true;
    return false;
}

// Wide limits and not exact colours, because smoothed letter edges blend the text with its
// background.
bool reddish(QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }
bool greenish(QColor c) { return c.green() > 180 && c.red() < 80 && c.blue() < 80; }

} // namespace

TEST(ScrollerTest, ANewInstanceDeceleratesFromNothingAndStops)
{
    QLXScroller s;
    // ScrollSpeed answers 20 although the two intervals after it are still 0, which is why a new
    // instance slows down from 0 in the first case below.
    EXPECT_EQ(s.ScrollSpeed(), 20);
    EXPECT_EQ(s.CurrentInterval(), 0);
    EXPECT_EQ(s.StoredInterval(), 0);
    EXPECT_EQ(s.Text().count(QLatin1Char('|')), 2) << "a placeholder of three lines";
    EXPECT_EQ(s.BorderStyle(), 0);
    EXPECT_EQ(s.picText().size(), QSize(81, 33)) << "nothing rendered yet";

    // Each pause tick adds 15 until the interval is 60 or more; the next tick then stops the
    // scroll and leaves the interval alone. From 30 that is 45, 60 and a stopping tick. From 10
    // the steps miss 60 and end at 70.
    const struct {
        int speed; // 0: a new instance, never loaded
        std::vector<int> intervals;
    } cases[] = {{0, {15, 30, 45, 60, 60}}, {30, {45, 60, 60}}, {10, {25, 40, 55, 70, 70}}};
    for (const auto& c : cases) {
        QLXScroller t;
        if (c.speed) {
            // The speed is loaded from a bag because loading also sets the interval a pause starts
            // from; setScrollSpeed alone leaves that one at 0, as the next test shows.
            PropertyBag bag;
            bag.write(QStringLiteral("ScrollSpeed"), c.speed, QVariant());
            t.readProperties(bag);
        }
        t.StartScroll();
        t.pause();
        std::vector<int> seen;
        // The bound of ten makes a pause that never ends fail the comparison instead of looping
        // for ever.
        while (t.pauseTimer().isActive() && seen.size() < 10) {
            t.Tmr_Timer();
            seen.push_back(t.ScrollSpeed());
        }
        EXPECT_EQ(seen, c.intervals) << "from " << c.speed;
        EXPECT_FALSE(t.IsScrolling());
        EXPECT_TRUE(t.Paused());
    }
}

TEST(ScrollerTest, PausingTwiceWithinTheDecelerationNeverStops)
{
    QLXScroller s;
    s.setScrollSpeed(30);
    s.StartScroll();
    s.pause();
    s.Tmr_Timer();
    EXPECT_EQ(s.ScrollSpeed(), 15) << "a pause starts from the interval in force, 0 until loaded";
    // This call comes before the deceleration has run out, so it reverses the pause that is under
    // way and does not begin a new one.
    s.pause();
    EXPECT_TRUE(s.IsScrolling()) << "resuming starts the scroll at once";
    s.Tmr_Timer();
    EXPECT_EQ(s.ScrollSpeed(), 30) << "the next pause tick restores the normal interval";
    EXPECT_FALSE(s.pauseTimer().isActive());
    EXPECT_TRUE(s.IsScrolling());
}

TEST(ScrollerTest, EveryIntervalOfTheScrollTimerIsAtLeastOneMillisecond)
{
    // A 0 ms timer would tick without pause and hold the whole program.
    QLXScroller fresh; // its normal interval is 0 until it is loaded
    fresh.StartScroll();
    fresh.pause();
    // Ends because the tick that stops the scroll also stops the pause timer: 15, 30, 45, 60, then
    // the stopping tick.
    while (fresh.pauseTimer().isActive())
        fresh.Tmr_Timer();
    ASSERT_FALSE(fresh.IsScrolling());
    fresh.pause(); // resumes at once; the next pause tick restores the normal interval
    EXPECT_TRUE(fresh.IsScrolling());
    fresh.Tmr_Timer();
    EXPECT_FALSE(fresh.pauseTimer().isActive());
    EXPECT_GE(fresh.scrollTimer().interval(), 1) << "resumed from a pause";

    QLXScroller set;
    set.setScrollSpeed(0);
    EXPECT_GE(set.scrollTimer().interval(), 1) << "ScrollSpeed 0";

    QLXScroller loaded;
    PropertyBag bag;
    bag.write(QStringLiteral("ScrollSpeed"), 0, QVariant());
    loaded.readProperties(bag);
    EXPECT_GE(loaded.scrollTimer().interval(), 1) << "a stored ScrollSpeed of 0";

    QLXScroller held; // the normal interval is 0: releasing the right button restores it
    held.show();
    QTest::mousePress(&held, Qt::RightButton);
    QTest::mouseRelease(&held, Qt::RightButton);
    EXPECT_GE(held.scrollTimer().interval(), 1) << "after the right button";
}

TEST(ScrollerTest, UpwardPictureEndsWithABandAsTallAsTheControl)
{
    QLXScroller s;
    s.resize(200, 174);
    s.setText(QStringLiteral("one|two|three"));
    const int h = lineHeight(s);
    EXPECT_EQ(s.Lines().size(), 3);
    // Three lines make only two steps of h + 1. Below them come a band as tall as the control,
    // 174, and 20 more pixels.
    EXPECT_EQ(s.picText().height(), (h + 1) * 2 + 174 + 20);
    const int widest = std::max({textWidth(s, QStringLiteral("one")), textWidth(s, QStringLiteral("two")),
                                 textWidth(s, QStringLiteral("three"))});
    // The widest line counts with 22 pixels added, but the picture does not shrink below the 81
    // pixels of a new instance.
    EXPECT_EQ(s.picText().width(), std::max(81, widest + 2 + 20));
    EXPECT_EQ(s.PosY(), 174.0f);
    EXPECT_EQ(s.PosX(), 200.0f);
    // Half the control's width less half the picture's, moved right by 8. A picture 81 wide would
    // give 100 - 40.5 + 8 = 67.5.
    EXPECT_DOUBLE_EQ(s.picLeft(), 100 - s.picText().width() / 2.0 + 8);

    // A long line widens the picture; a short text after it keeps that width, centred.
    const QString wide(60, QLatin1Char('W'));
    s.setText(wide);
    const int wideWidth = s.picText().width();
    EXPECT_EQ(wideWidth, textWidth(s, wide) + 22);
    s.setText(QStringLiteral("a"));
    EXPECT_EQ(s.picText().width(), wideWidth);
    EXPECT_DOUBLE_EQ(s.picLeft(), 100 - wideWidth / 2.0 + 8);

    // Two bars in a row make an empty line that still takes a line's height.
    s.setText(QStringLiteral("one||two"));
    EXPECT_EQ(s.Lines(), (QStringList{QStringLiteral("one"), QString(), QStringLiteral("two")}));
    EXPECT_EQ(s.picText().height(), (h + 1) * 2 + 174 + 20);

    // Alignment moves the picture as a whole: 0 puts its left edge at 1, and 2 puts its right edge
    // on the control's right edge.
    s.setTextAlign(0);
    EXPECT_DOUBLE_EQ(s.picLeft(), 1);
    s.setTextAlign(2);
    EXPECT_DOUBLE_EQ(s.picLeft(), 200 - s.picText().width());
}

TEST(ScrollerTest, APassEndsOnceThePictureHasRisenAboveTheBottomEdge)
{
    QLXScroller s;
    s.resize(120, 30);
    s.setText(QStringLiteral("Hi"));
    s.StartScroll();
    const int pictureHeight = s.picText().height();
    // A single line adds no step of h + 1, so only the control's 30 and the fixed 20 remain.
    EXPECT_EQ(pictureHeight, 30 + 20);
    // The top starts at 30 and rises by 1 a tick. After 50 ticks the picture's bottom is exactly
    // on the control's lower edge, 30 - 50 + 50 = 30, and one tick more ends the pass.
    EXPECT_EQ(ticksToFinish(s, 1000), pictureHeight + 1);
    EXPECT_EQ(s.PosY(), 30.0f) << "the pass re-rendered and starts again from the edge";
    EXPECT_TRUE(s.IsScrolling());
}

TEST(ScrollerTest, RepeatCountStopsAfterItsPasses)
{
    // Zero and negative counts repeat without end. A fraction costs a whole further pass: 1.5 is
    // not reached after the first pass, but it is after the second.
    const struct {
        float repeat;
        int stopsAfter; // 0: never within four passes
    } cases[] = {{0, 0}, {-3, 0}, {1, 1}, {1.5f, 2}, {2, 2}};
    for (const auto& c : cases) {
        QLXScroller s;
        s.resize(60, 10);
        s.setText(QStringLiteral("x"));
        s.setScrollRepeatCount(c.repeat);
        int finished = 0;
        // Starts as true so that the check below also fails when the handler never ran.
        bool scrollingInHandler = true;
        QObject::connect(&s, &QLXScroller::ScrollFinished, [&] {
            ++finished;
            scrollingInHandler = s.IsScrolling();
        });
        s.StartScroll();
        // Enough for four passes of picture height + 1 ticks each. The height is asked again each
        // round because a finished pass renders the picture anew.
        for (int tick = 0; tick < 4 * (s.picText().height() + 1) && s.IsScrolling(); ++tick)
            s.Timer1_Timer();
        if (c.stopsAfter == 0) {
            EXPECT_EQ(finished, 4) << c.repeat;
            EXPECT_TRUE(s.IsScrolling()) << c.repeat;
        } else {
            EXPECT_EQ(finished, c.stopsAfter) << c.repeat;
            EXPECT_FALSE(s.IsScrolling()) << c.repeat;
            EXPECT_FALSE(scrollingInHandler) << "the timer is off when the last ScrollFinished comes";
            EXPECT_EQ(s.PassCount(), 0.0f);
        }
    }
}

TEST(ScrollerTest, TicksCopyThePictureOntoTheSurface)
{
    QLXScroller s;
    s.resize(200, 80);
    // On a black background the search for red pixels can match only the text.
    s.setBackColor(0);
    s.setText(QStringLiteral("WWWW|WWWW"));
    s.StartScroll();
    EXPECT_FALSE(hasPixel(s.surface(), reddish));
    // Sixty ticks lift the picture from 80 to 20, so its upper 60 pixels are in view.
    for (int i = 0; i < 60; ++i)
        s.Timer1_Timer();
    EXPECT_TRUE(hasPixel(s.surface(), reddish)) << "the red text has risen into view";
    EXPECT_EQ(s.PosY(), 20.0f);

    // Setting the text while scrolling restarts the pass and keeps the timer on.
    s.setText(QStringLiteral("other"));
    EXPECT_EQ(s.PosY(), 80.0f);
    EXPECT_TRUE(s.IsScrolling());
    // An empty text changes nothing.
    s.Timer1_Timer();
    s.setText(QString());
    EXPECT_EQ(s.PosY(), 79.0f);
    EXPECT_TRUE(s.IsScrolling());

    // StopScroll, then StartScroll: from the edge again.
    s.StopScroll();
    EXPECT_FALSE(s.IsScrolling());
    s.setText(QStringLiteral("again"));
    s.StartScroll();
    EXPECT_EQ(s.PosY(), 80.0f);
}

TEST(ScrollerTest, ShadowsLieBehindTheText)
{
    // Size 0 is the counter-check: no green may appear with it, so green found at size 3 has to
    // come from the shadow.
    for (int size : {0, 3}) {
        QLXScroller s;
        s.resize(200, 40);
        s.setBackColor(0);
        s.setShadowColor(0x00FF00);
        s.setShadowDirection(1);
        s.setShadowSize(size);
        s.setText(QStringLiteral("WWWW"));
        EXPECT_TRUE(hasPixel(s.picText(), reddish));
        EXPECT_EQ(hasPixel(s.picText(), greenish), size > 0) << "shadow size " << size;
    }
}

TEST(ScrollerTest, LeftwardIsOneLineAcrossTheMiddle)
{
    QLXScroller s;
    s.resize(100, 60);
    s.setScrollDirection(2);
    s.setText(QStringLiteral("ab|cd"));
    // In this direction the text is not split into lines; each bar becomes four spaces.
    const QString line = QStringLiteral("ab    cd");
    EXPECT_EQ(s.Lines(), QStringList{line});
    const int h = lineHeight(s);
    EXPECT_EQ(s.picText().height(), h + 1 + 1);
    // The text's width plus 1, then the control's width of 100 and 20 more pixels: the empty band
    // lies to the right here, as it lies below the text in the upward direction.
    EXPECT_EQ(s.picText().width(), textWidth(s, line) + 1 + 100 + 20);
    EXPECT_DOUBLE_EQ(s.picTop(), 30 - s.picText().height() / 2.0);
    s.StartScroll();
    // The same count as upward, with the width in place of the height; 5000 is only a ceiling
    // against an endless loop.
    EXPECT_EQ(ticksToFinish(s, 5000), s.picText().width() + 1);

    // Any other direction: the timer runs, nothing moves, no pass ends.
    QLXScroller other;
    other.setScrollDirection(3);
    other.StartScroll();
    other.Ref();
    // QImage shares its pixels until one side changes, so this copy keeps the surface as it was
    // before the ticks.
    const QImage before = other.surface();
    EXPECT_TRUE(other.IsScrolling());
    EXPECT_EQ(ticksToFinish(other, 200), -1);
    EXPECT_EQ(other.surface(), before);
    EXPECT_EQ(other.Lines(), QStringList{QString()});
}

TEST(ScrollerTest, MouseButtonsChangeTheSpeed)
{
    QLXScroller s;
    s.setScrollSpeed(30);
    s.show();
    int clicks = 0;
    QObject::connect(&s, &QLXScroller::Click, [&] { ++clicks; });
    QTest::mousePress(&s, Qt::RightButton);
    EXPECT_EQ(s.ScrollSpeed(), 5);
    QTest::mouseRelease(&s, Qt::RightButton);
    EXPECT_EQ(s.ScrollSpeed(), 30);
    QTest::mousePress(&s, Qt::MiddleButton);
    QTest::mouseRelease(&s, Qt::MiddleButton);
    EXPECT_EQ(s.ScrollSpeed(), 5) << "only the right button's release restores the speed";
    // The middle button left the speed at 5, so it is set back by hand; the paused part below
    // compares with 30.
    s.setScrollSpeed(30);
    // Presses and releases of the right and middle buttons do not count as clicks; only the left
    // click below raises the counter.
    EXPECT_EQ(clicks, 0);

    s.pause();
    s.pauseTimer().stop(); // paused, with the deceleration held still
    QTest::mousePress(&s, Qt::RightButton);
    EXPECT_EQ(s.ScrollSpeed(), 30) << "no speed change while paused";
    QTest::mouseRelease(&s, Qt::RightButton);
    QTest::mouseClick(&s, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(ScrollerTest, LoadFromFileTakesReadableFilesOnly)
{
    QTemporaryDir dir;
    // Gives back the full path. The file is flushed and closed as f is destroyed, before the
    // caller loads it.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QLXScroller s;
    s.setText(QStringLiteral("old"));
    // A missing name, a folder and a name with a leading dot are all refused, and the old text is
    // checked once after the three.
    EXPECT_FALSE(s.LoadFromFile(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(s.LoadFromFile(dir.path()));
    EXPECT_FALSE(s.LoadFromFile(write(QStringLiteral(".hidden"), "x")));
    EXPECT_EQ(s.Text(), QStringLiteral("old"));

    EXPECT_TRUE(s.LoadFromFile(write(QStringLiteral("two.txt"), "first\r\nsecond")));
    EXPECT_EQ(s.Text(), QStringLiteral("first|second"));
    // The line break at the end of the file becomes a bar like the one before it, so the text
    // itself ends in a bar.
    EXPECT_TRUE(s.LoadFromFile(write(QStringLiteral("final.txt"), "first\r\nsecond\r\n")));
    EXPECT_EQ(s.Text(), QStringLiteral("first|second|"));

    // A file that exists but cannot be read: told once, False, the text kept.
    const QString locked = write(QStringLiteral("locked.txt"), "secret");
    tarnell::test::UnreadableFile unreadable(locked);
    // Without a file that really cannot be read the load would succeed and the checks below would
    // mean nothing, so the test ends here in that case.
    ASSERT_TRUE(unreadable.active());
    ScriptedDialogs script;
    // The answer is queued beforehand because the box comes up inside LoadFromFile.
    script.answer(Answer::OK);
    EXPECT_FALSE(s.LoadFromFile(locked));
    EXPECT_EQ(s.Text(), QStringLiteral("first|second|"));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith(QStringLiteral("Error 70 in (User Control) zltTextScroll::Function LoadFromFile")))
        << script.messages()[0].toStdString();
}

TEST(ScrollerTest, AFailingTickStopsTheTimerAndIsToldOnce)
{
    QLXScroller s;
    // With this hook every tick throws, so a timer left running would bring up another box at each
    // interval.
    s.setTickHook([] { throw tarnell::Error(5, QStringLiteral("Invalid procedure call or argument")); });
    s.StartScroll();
    ScriptedDialogs script;
    script.answer(Answer::OK);
    // Here the real timer has to run: 150 ms span about seven intervals, so a single box shows
    // that the first failure stopped it.
    QTest::qWait(150); // several intervals of 20 ms
    EXPECT_FALSE(s.IsScrolling());
    ASSERT_EQ(script.shown().size(), 1);
    const auto& box = script.shown()[0];
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_EQ(box.icon, tarnell::dialogs::Icon::Critical);
    const QStringList lines = box.text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Error 5 in (User Control) zltTextScroll::Sub Timer1_Timer"));
    EXPECT_EQ(lines[1], QStringLiteral("while running test_about.exe v1.00 (Build 0)"));
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(lines[3], QStringLiteral("Error = '5'"));
}

TEST(ScrollerTest, AValueOutOfRangeIsToldWithItsProperty)
{
    QLXScroller s;
    ScriptedDialogs script;
    script.answer(Answer::OK);
    s.setShadowSize(40000);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith(QStringLiteral("Error 6 in (User Control) zltTextScroll::Property Let ShadowSize")));
    // The refused value leaves the size at its former 1; the setter reports the error in a box and
    // does not pass it on to the caller.
    EXPECT_EQ(s.ShadowSize(), 1);
}

TEST(ScrollerTest, SettingsUseTheirStoredNamesAndDefaults)
{
    QLXScroller loaded;
    // An empty bag makes each setting take its stored default, which is not always the value of a
    // new instance: the speed is 10 and not 20, the border 1 and not 0.
    loaded.readProperties(PropertyBag());
    EXPECT_EQ(loaded.ScrollSpeed(), 10);
    EXPECT_EQ(loaded.CurrentInterval(), 10);
    EXPECT_EQ(loaded.StoredInterval(), 10);
    EXPECT_EQ(loaded.BorderStyle(), 1) << "a missing border is a fixed single one";
    EXPECT_EQ(loaded.Text(), QLXScroller::placeholderText());
    EXPECT_EQ(loaded.ShadowDirection(), 4);
    EXPECT_FALSE(loaded.IsScrolling()) << "loading starts nothing";

    QLXScroller s;
    s.setText(QStringLiteral("a|b"));
    s.setFontColor(0x123456);
    s.setShadowSize(2);
    s.setScrollDirection(2);
    s.setScrollRepeatCount(1.5f);
    s.setWordWrap(true);
    s.setScrollSpeed(25);
    PropertyBag bag;
    s.writeProperties(bag);
    // Settings left untouched above, such as TextAlign, are in the bag as well, so a value equal
    // to its default is not skipped.
    EXPECT_EQ(bag.size(), 15) << "every name is written";
    for (const char* name : {"BackColor", "Enabled", "Font", "BackStyle", "BorderStyle", "Text", "FontColor",
                             "ShadowColor", "ShadowSize", "ShadowDirection", "ScrollDirection", "ScrollSpeed",
                             "ScrollRepeatCount", "TextAlign", "WordWrap"})
        EXPECT_TRUE(bag.contains(QLatin1String(name))) << name;
    QLXScroller copy;
    copy.readProperties(bag);
    EXPECT_EQ(copy.Text(), QStringLiteral("a|b"));
    EXPECT_EQ(copy.FontColor(), 0x123456u);
    EXPECT_EQ(copy.ShadowSize(), 2);
    EXPECT_EQ(copy.ScrollDirection(), 2);
    // 1.5 has an exact binary form, so the value can be compared exactly after the round trip.
    EXPECT_EQ(copy.ScrollRepeatCount(), 1.5f);
    EXPECT_TRUE(copy.WordWrap());
    EXPECT_EQ(copy.ScrollSpeed(), 25);
    EXPECT_EQ(copy.StoredInterval(), 25);
    // The bag holds the 0 that s wrote, so the default of 1 for a missing border does not apply.
    EXPECT_EQ(copy.BorderStyle(), 0);
}
