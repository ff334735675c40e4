/*
 * Runs the main window's load and its About command against the splash window, which serves both
 * as start-up splash and as About box. The fixture first resets the stored settings and the shared
 * flags, since these outlive a single test. Two tests watch the splash from a hook called during
 * the load. The third waits until the splash is gone, then opens the About box from the menu and
 * the toolbar and works it from a timer while the modal call blocks.
 */
#include "app/about/frmsplash.h"
#include "app/catalogue/globals.h"
#include "app/mainwindow/frmmain.h"
#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "platform/settings/settingsstore.h"
#include "tests/support/recordingaudio.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using tarnell::test::peak;
using tarnell::test::RecordingAudio;

namespace {

tarnell::SettingsStore& store() { return tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")); }

class AboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops what an earlier test stored; a ShowSplash of "0" left behind would keep the splash
        // away in the tests that wait for it.
        QFile::remove(store().filePath());
        appSettings() = AppSettings();
        MainState::AppName = QStringLiteral("Tarnell");
        MainState::StartCatalogPath.clear();
        MainState::AboutMode = false;
        MainState::AboutShowing = false;
        Globals::OpenDialogCount = 0;
    }
    void TearDown() override { MainState::AboutMode = false; }
};

} // namespace

TEST_F(AboutTest, TheSplashShowsWhileTheWindowLoadsAndGoesWhenItIsShown)
{
    frmMain w;
    bool splashWhileLoading = false;
    bool loadingFlag = false;
    bool loadingOverAtPlugins = false;
    // The flags change within Form_Load, so they can only be caught from inside it. The hook notes
    // them at steps 14 and 26, and the checks follow after the load.
    w.setLoadStepHook([&](int step) {
        if (step == 14) {
            splashWhileLoading = w.splashWindow() && w.splashWindow()->isVisible() && MainState::AboutShowing;
            loadingFlag = MainState::MainLoading;
        }
        if (step == 26)
            loadingOverAtPlugins = !MainState::MainLoading;
    });
    w.Form_Load(QString());
    EXPECT_TRUE(splashWhileLoading);
    EXPECT_TRUE(loadingFlag) << "clicks on the splash are ignored meanwhile";
    EXPECT_TRUE(loadingOverAtPlugins);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.splashRemovalTimer().isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.splashWindow() == nullptr; }, 5000)) << "removed 10 ms after the show";
    EXPECT_FALSE(MainState::AboutShowing);
    w.close();
}

TEST_F(AboutTest, WithoutTheSettingNoSplashComes)
{
    store().setValue(QStringLiteral("General"), QStringLiteral("ShowSplash"), QStringLiteral("0"));
    frmMain w;
    bool splashSeen = false;
    // Once true, the flag stays true, so a splash that comes and goes during the load is noticed
    // too.
    w.setLoadStepHook([&](int) { splashSeen = splashSeen || w.splashWindow() != nullptr; });
    w.Form_Load(QString());
    EXPECT_FALSE(splashSeen);
    EXPECT_FALSE(w.splashRemovalTimer().isActive());
    w.close();
}

TEST_F(AboutTest, AboutComesFromTheMenuAndTheToolbarAndItsMusicStopsOnClose)
{
    RecordingAudio audio;
    frmMain w;
    w.Form_Load(QString());
    // While the splash is up the About command does nothing.
    ASSERT_TRUE(w.splashWindow());
    w.menuItem(QStringLiteral("mnuAbout"))->trigger();
    EXPECT_EQ(audio.last(), nullptr);
    EXPECT_FALSE(MainState::AboutMode);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.splashWindow() == nullptr; }, 5000));

    for (QAction* command : {w.menuItem(QStringLiteral("mnuAbout")), w.toolbarButton(QStringLiteral("tbAbout"))}) {
        ASSERT_TRUE(command->isEnabled()) << command->objectName().toStdString();
        bool shown = false;
        bool played = false;
        int dialogsWhileOpen = -1;
        QTimer driver;
        // Triggering the command blocks in the box's own event loop, where this timer keeps
        // firing. Ticks before the box is active, or after it was handled, do nothing.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* about = qobject_cast<frmSplash*>(QApplication::activeModalWidget());
            if (!about || shown)
                return;
            shown = about->isAboutBox();
            about->hiResTimer().stop(); // the test ticks the header itself
            // Ticks by hand until the panel has slid up to 0, so the test does not depend on real
            // time.
            while (about->slidingPanel()->y() > 0)
                about->HiResTimer1_Timer();
            about->HiResTimer1_Timer(); // the tick after it arrived starts the music
            played = audio.last() && peak(audio.last()->pull(22050)) > 2000;
            // Read while the box is open, as closing takes the count back to 0.
            dialogsWhileOpen = Globals::OpenDialogCount;
            // Closing the box is what lets the trigger() call below return.
            QTest::mouseClick(about->closeButton(), Qt::LeftButton);
        });
        driver.start(5);
        command->trigger();
        driver.stop();
        EXPECT_TRUE(shown) << command->objectName().toStdString();
        EXPECT_TRUE(played);
        EXPECT_EQ(dialogsWhileOpen, 1) << "the About box counts as an open dialog";
        ASSERT_NE(audio.last(), nullptr);
        EXPECT_FALSE(audio.last()->playing()) << "closing stopped the music";
        EXPECT_EQ(Globals::OpenDialogCount, 0);
        EXPECT_FALSE(MainState::AboutShowing);
        EXPECT_TRUE(MainState::AboutMode) << "never reset";
    }
    w.close();
}
