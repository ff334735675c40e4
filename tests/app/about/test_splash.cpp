/*
 * Drives one window class in its two roles: the splash at start-up, and the About box it becomes
 * when MainState::AboutMode is set before it is constructed. The tests steer it through the global
 * flags of MainState and Globals and read the outcome from those globals and from the window's
 * accessors. Header and credits are mostly moved by calling the timer methods directly, one step a
 * call, so little real time passes. Sound and opened links end up in recording objects, which are
 * declared before the window and therefore outlive it.
 */
#include "app/about/frmsplash.h"
#include "app/about/mplay.h"
#include "app/about/qlxscroller.h"
#include "app/about/scrollertext.h"
#include "app/catalogue/globals.h"
#include "app/shared/shared.h"
#include "app/toolkit/qltmodule.h"
#include "platform/settings/settingsstore.h"
#include "tests/support/recordingaudio.h"
#include "tests/support/recorders.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using tarnell::test::peak;
using tarnell::test::RecordingAudio;

namespace {

class SplashTest : public ::testing::Test {
protected:
    // The flags are globals that outlive a test, and a value left behind would change how the next
    // window starts. Tests switch on what they need after this.
    void SetUp() override
    {
        MainState::AboutMode = false;
        MainState::AboutShowing = false;
        MainState::MainLoading = false;
        MainState::DebugMode = false;
        MainState::SplashFade = false;
        // The tests compare this count with fixed numbers such as 0 and 1, so it has to start from
        // zero.
        Globals::OpenDialogCount = 0;
    }
    void TearDown() override
    {
        // Takes back the answer forced by the fade test; its last row would otherwise leave later
        // windows with false.
        Animater::setOpacitySupportedForTests(std::nullopt);
        MainState::AboutMode = false;
    }
};

// The home page the About box links to (setting "HomePageURL"), while it lives.
class HomePage {
public:
    // An empty address removes the key instead of storing an empty text, so "no home page" is
    // tested as a setting that is absent.
    explicit HomePage(const QString& address)
    {
        if (address.isEmpty())
            store().remove(QStringLiteral("General"), QStringLiteral("HomePageURL"));
        else
            store().setValue(QStringLiteral("General"), QStringLiteral("HomePageURL"), address);
    }
    // Removes the key without restoring an earlier value, so of two objects alive at once the
    // first to go would take the setting from the other.
    ~HomePage() { store().remove(QStringLiteral("General"), QStringLiteral("HomePageURL")); }

private:
    static tarnell::SettingsStore& store() { return tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")); }
};

// Ticks the header until the music starts; the number of ticks taken.
int tickUntilMusic(frmSplash& about)
{
    int ticks = 0;
    // The tick that starts the music also stops the timer, which ends the loop. The cap of 1000
    // keeps a header that never arrives from hanging the test; an 86 pixel header needs 87 ticks.
    while (about.hiResTimer().isActive() && ticks < 1000) {
        about.HiResTimer1_Timer();
        ++ticks;
    }
    return ticks;
}

} // namespace

TEST_F(SplashTest, TheSplashIgnoresClicksWhileTheMainWindowLoads)
{
    MainState::MainLoading = true;
    // Created with new because closing the splash deletes it; the QPointer turns null once that
    // deferred deletion has run.
    QPointer<frmSplash> splash = new frmSplash;
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(splash->isAboutBox());
    EXPECT_TRUE(MainState::AboutShowing);
    EXPECT_EQ(Globals::OpenDialogCount, 0) << "the splash is no dialog";
    EXPECT_FALSE(splash->scroller()->isVisible());
    EXPECT_FALSE(splash->closeButton()->isVisible());

    QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(splash, Qt::Key_Escape);
    // Runs pending deletions now, so a splash wrongly closed by the click or by Esc would already
    // be gone at the assertion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(splash) << "ignored while loading";
    EXPECT_TRUE(splash->isVisible());

    MainState::MainLoading = false;
    QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(20, 20));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(splash) << "a click removes it once loading is over";
    EXPECT_FALSE(MainState::AboutShowing);
}

TEST_F(SplashTest, TheSplashFadesOnlyWhereItMayAndNeverInDebugMode)
{
    // The first row meets the three conditions for a fade, and each row after it breaks just one
    // of them.
    const struct {
        bool platform;
        bool splashFade;
        bool debug;
        bool fades;
    } cases[] = {{true, true, false, true}, {true, true, true, false}, {true, false, false, false},
                 {false, true, false, false}};
    for (const auto& c : cases) {
        Animater::setOpacitySupportedForTests(c.platform);
        MainState::SplashFade = c.splashFade;
        MainState::DebugMode = c.debug;
        QPointer<frmSplash> splash = new frmSplash;
        EXPECT_TRUE(splash->isVisible()) << "shown at once, faded or not";
        // A splash that does not fade may have no animater, hence the null check first.
        const bool fading = splash->animater() && splash->animater()->isRunning();
        EXPECT_EQ(fading, c.fades) << c.platform << c.splashFade << c.debug;
        if (c.fades) {
            EXPECT_LT(splash->windowOpacity(), 0.5) << "it starts transparent and does not wait for the fade";
            // The wait also runs the event loop, without which the fade could not advance. It has
            // to last longer than the whole fade for the opacity to end at exactly 1.
            QTest::qWait(1100);
            EXPECT_DOUBLE_EQ(splash->windowOpacity(), 1.0);
        }
        splash->Rm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(splash);
    }
}

TEST_F(SplashTest, TheAboutBoxRaisesItsHeaderThenPlaysAndScrolls)
{
    RecordingAudio audio;
    // Must come before the constructor, which chooses the role by it and already counts the About
    // box as an open dialog.
    MainState::AboutMode = true;
    frmSplash about;
    EXPECT_TRUE(about.isAboutBox());
    EXPECT_EQ(Globals::OpenDialogCount, 1);
    EXPECT_TRUE(MainState::AboutShowing);
    EXPECT_EQ(about.versionLabel()->text(), QStringLiteral("Version 1.0 Build 0"));
    EXPECT_EQ(frmSplash::versionText(8, 0, 99), QStringLiteral("Version 8.0 Build 99"));

    // The credits are "about.txt", its lines joined by "|".
    const QString credits = ScrollerText::joinFileLines(QLTModule::ReadTextFile(QLTModule::AppPath() + QStringLiteral("about.txt")));
    EXPECT_EQ(about.scroller()->Text(), credits);
    EXPECT_GT(credits.count(QLatin1Char('|')), 10);

    const int headerHeight = about.header()->height();
    EXPECT_EQ(headerHeight, 86);
    EXPECT_EQ(about.slidingPanel()->y(), headerHeight) << "just below the visible area";
    EXPECT_TRUE(about.hiResTimer().isActive());
    EXPECT_EQ(about.hiResTimer().interval(), 10);

    // The panel starts at y = 86 and rises one pixel a call, so the 86th call brings it to 0.
    for (int i = 0; i < headerHeight; ++i)
        about.HiResTimer1_Timer();
    EXPECT_EQ(about.slidingPanel()->y(), 0) << "in place after one tick per pixel";
    EXPECT_TRUE(about.slidingPanel()->isVisibleTo(&about));
    EXPECT_TRUE(about.hiResTimer().isActive());
    EXPECT_EQ(audio.last(), nullptr) << "no music before the tick after the header arrived";
    EXPECT_FALSE(about.scroller()->IsScrolling());

    // Tick 87 finds the panel in place: it stops the timer, starts the music and sets the credits
    // scrolling.
    about.HiResTimer1_Timer();
    EXPECT_FALSE(about.hiResTimer().isActive());
    ASSERT_NE(audio.last(), nullptr);
    EXPECT_TRUE(audio.last()->playing());
    // A stream can count as playing and still be silent, so the pulled data is checked for its
    // loudest value too.
    EXPECT_GT(peak(audio.last()->pull(22050)), 2000) << "the About music is heard";
    EXPECT_TRUE(about.scroller()->IsScrolling());
    EXPECT_EQ(about.scroller()->ScrollSpeed(), 30);
}

TEST_F(SplashTest, EveryWayOfClosingStopsTheMusic)
{
    // Esc goes to the scroller as well, because a focused child gets the key first and has to let
    // it through to the window. The click lands 5 pixels inside the bottom right corner, clear of
    // the panels, whose clicks do not close.
    const struct {
        const char* how;
        std::function<void(frmSplash&)> close;
    } ways[] = {
        {"the Close button", [](frmSplash& w) { QTest::mouseClick(w.closeButton(), Qt::LeftButton); }},
        {"Esc", [](frmSplash& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"Esc on the scroller", [](frmSplash& w) { QTest::keyClick(w.scroller(), Qt::Key_Escape); }},
        {"a click on the window", [](frmSplash& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(w.width() - 5, w.height() - 5)); }},
        {"Rm", [](frmSplash& w) { w.Rm(); }},
        {"unloading all windows", [](frmSplash& w) { w.close(); }},
        {"the dialog's reject", [](frmSplash& w) { w.reject(); }},
    };
    for (const auto& way : ways) {
        // A new recorder each round, so last() cannot return the music of the window before.
        RecordingAudio audio;
        MainState::AboutMode = true;
        {
            frmSplash about;
            about.show();
            tickUntilMusic(about);
            ASSERT_TRUE(audio.last() && audio.last()->playing()) << way.how;
            way.close(about);
            // The window still exists here, so the stop must come from the closing and not from
            // the destructor.
            EXPECT_FALSE(audio.last()->playing()) << way.how;
            EXPECT_GE(audio.last()->stops, 1) << way.how << ": stopped, not only dropped";
            EXPECT_FALSE(about.isVisible()) << way.how;
            EXPECT_EQ(Globals::OpenDialogCount, 0) << way.how;
            EXPECT_FALSE(MainState::AboutShowing) << way.how;
        }
        // The destructor has run by now, after the closing had already lowered the count; lowering
        // it twice would give -1.
        EXPECT_EQ(Globals::OpenDialogCount, 0) << way.how << ": given back once";
    }

    // Destroying the window without closing it gives everything back too.
    RecordingAudio audio;
    {
        // AboutMode is still true from the last round, so this is an About box again.
        frmSplash about;
        tickUntilMusic(about);
        ASSERT_TRUE(audio.last()->playing());
    }
    EXPECT_FALSE(audio.last()->playing());
    EXPECT_EQ(Globals::OpenDialogCount, 0);
}

TEST_F(SplashTest, ClicksOnThePanelsAndTheScrollerDoNotClose)
{
    RecordingAudio audio;
    tarnell::test::RecordingLauncher launcher;
    const HomePage home(QStringLiteral("https://www.example.org/tarnell/"));
    MainState::AboutMode = true;
    frmSplash about;
    about.show();
    tickUntilMusic(about);
    QTest::mouseClick(about.scroller(), Qt::LeftButton);
    QTest::mouseClick(about.header(), Qt::LeftButton);
    QTest::mouseClick(about.band(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(about.isVisible());
    EXPECT_TRUE(audio.last()->playing());

    // The link opens the maker's address and closes nothing.
    QTest::mouseClick(about.webLink(), Qt::LeftButton);
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0], QUrl(frmSplash::webAddress()));
    EXPECT_TRUE(about.isVisible());
}

// The line under the version says what the program was built with, nothing
// of another system; the link shows only where a home page is set, since the
// program knows no address of its own.
TEST_F(SplashTest, TheAboutBoxSaysWhatItWasBuiltWithAndLinksOnlyToAHomePageThatIsSet)
{
    RecordingAudio audio;
    tarnell::test::RecordingLauncher launcher;
    MainState::AboutMode = true;
    {
        // The braces matter: with parentheses this would declare a function returning a HomePage,
        // and the setting would not be removed.
        const HomePage none{QString()};
        frmSplash about;
        about.show();
        EXPECT_EQ(about.buildLabel()->text(), QStringLiteral("Built with Qt ") + QLatin1String(QT_VERSION_STR));
        for (const QLabel* label : about.findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(QStringLiteral("Windows"))) << qPrintable(label->text());
        EXPECT_FALSE(about.webLink()->isVisibleTo(&about));
        EXPECT_TRUE(about.band()->isVisibleTo(&about));
    }
    {
        // The blanks around the address are deliberate: neither the label nor the opened link may
        // keep them.
        const HomePage home(QStringLiteral(" https://www.example.org/tarnell/ "));
        frmSplash about;
        about.show();
        ASSERT_TRUE(about.webLink()->isVisibleTo(&about));
        EXPECT_EQ(about.webLink()->text(), QStringLiteral("Please visit: https://www.example.org/tarnell/"));
        QTest::mouseClick(about.webLink(), Qt::LeftButton);
        EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/tarnell/"))});
    }
}

TEST_F(SplashTest, AFailingHeaderTickStopsItsTimerWithoutABox)
{
    RecordingAudio audio;
    MainState::AboutMode = true;
    frmSplash about;
    int calls = 0;
    // The hook throws inside the tick, as a failing step of the header would.
    about.setTickHook([&] {
        ++calls;
        throw std::runtime_error("broken");
    });
    QTest::qWait(100); // ten intervals; the strict dialogs fail the test on any box
    // A timer that ran on after the exception would have called the hook several times by now.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(about.hiResTimer().isActive());
    EXPECT_EQ(audio.last(), nullptr);
}

TEST_F(SplashTest, TheAboutBoxMidScrollShowsTheCredits)
{
    RecordingAudio audio;
    MainState::AboutMode = true;
    frmSplash about;
    about.show();
    tickUntilMusic(about);
    // Steps the credits by hand, far enough for text to stand in the visible area.
    for (int i = 0; i < 120; ++i)
        about.scroller()->Timer1_Timer();
    const QImage shot = about.grab().toImage();
    // geometry() counts from the scroller's parent and the grabbed picture from the window; the
    // two agree as long as the scroller is a direct child of the window.
    const QRect area = about.scroller()->geometry();
    int red = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Judges by red and green alone; blue is not looked at.
            red += c.red() > 180 && c.green() < 80 ? 1 : 0;
        }
    EXPECT_GT(red, 200) << "red credits in the scroller's area";
    // Keeps the picture only when the variable is set. The result of save is ignored, so a folder
    // that does not exist does not fail the test.
    if (const QByteArray dir = qgetenv("TARNELL_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/about-mid-scroll.png"));
}
