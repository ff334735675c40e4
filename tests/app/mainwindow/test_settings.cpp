/*
 * Checks how stored text turns into settings and back. The first test runs the reader functions on
 * a local settings object; the others load and close a real main window, so values go from the
 * store to the window on loading and back on closing. The store file, the global settings and the
 * last folder outlive a test, so the fixture clears them first. Stored values have to be in place
 * before the window loads.
 */
#include "app/catalogue/globals.h"
#include "app/shared/appsettings.h"
#include "app/mainwindow/frmmain.h"
#include "platform/settings/settingsstore.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <gtest/gtest.h>

using tarnell::SettingsStore;
using tarnell::dialogs::Answer;

namespace {

SettingsStore& store() { return SettingsStore::forApp(QStringLiteral("Tarnell")); }

void put(const char* key, const char* value, const char* section = "General")
{
    store().setValue(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromLatin1(value));
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(store().filePath());
        appSettings() = AppSettings();
        Globals::LastDir.clear();
    }
};

} // namespace

TEST_F(SettingsTest, ValuesReadInTheirForms)
{
    put("AutoNotify", "-1");    // a switch is on only for "1"
    put("AutoScan", "1");
    put("AutoCompact", "true");
    put("ExDrvTyp0", "FALSE");
    // This key takes 2 as on, while AutoNotify above takes -1 as off: the reading depends on the
    // key.
    put("ExDrvTyp1", "2");
    put("FileType7", "0", "AutoKeywordPlugin");
    put("sForceAudioCD", "True");
    SetupReader in(store());
    AppSettings s;
    QString lastDir;
    readMainGroup(in, s, lastDir);
    readPluginSwitches(in, s);
    EXPECT_FALSE(s.AutoNotify);
    EXPECT_TRUE(s.AutoScan);
    EXPECT_TRUE(s.AutoCompact);
    EXPECT_FALSE(s.ExDrvTyp[0]);
    EXPECT_TRUE(s.ExDrvTyp[1]);
    EXPECT_TRUE(s.ExDrvTyp[3]) << "missing: its default";
    EXPECT_TRUE(s.LoadLast);
    EXPECT_TRUE(s.sForceAudioCD);
    EXPECT_EQ(lastDir, QDir::homePath());
    EXPECT_FALSE(s.AutoKeywordPlugin[7]);
    EXPECT_TRUE(s.AutoKeywordPlugin[6]);
    EXPECT_TRUE(s.FileInfoPlugin[7]);
    EXPECT_TRUE(in.failures().isEmpty());
}

TEST_F(SettingsTest, ABadValueTakesItsDefaultAndTheRestIsStillRead)
{
    put("LoadLast", "abc");
    put("AutoCompact", "-1");
    // The key counts columns from 1, so mLW3 is the list's column 2.
    put("mLW3", "-50");
    put("MainKey", "abc");
    put("LastDir", "/catalogues/");
    tarnell::test::ScriptedDialogs script;
    tarnell::test::RecordingLauncher launcher;
    script.answer(Answer::OK);
    frmMain w;
    w.Form_Load(QString());
    // Two keys hold the text abc, yet one box appears: LoadLast fails as a type mismatch, while
    // MainKey falls back to the first column without a word.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0], QStringLiteral("Error loading configuration.\nType mismatch\nCode 13"));
    EXPECT_TRUE(appSettings().LoadLast) << "the default";
    EXPECT_TRUE(appSettings().AutoCompact) << "read after the bad key";
    EXPECT_EQ(Globals::LastDir, QStringLiteral("/catalogues/")) << "the catalogue's dialogs start there";
    EXPECT_EQ(w.diskList()->columnWidth(2), 1) << "a width below 1 becomes 1";
    EXPECT_EQ(w.diskList()->header()->sortIndicatorSection(), 0) << "MainKey \"abc\" sorts by the first column";
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_TRUE(launcher.opened[0].toLocalFile().endsWith(QLatin1String("/debug.txt")));
    w.close();
}

TEST_F(SettingsTest, WindowStateAndSizeAtShutDown)
{
    {
        frmMain w;
        w.Form_Load(QString());
        // For example, a screen 1200 pixels wide gives 1200 - 400 = 800; on a narrow screen the
        // window's minimum width wins.
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        // (the size limit counts the frame, which the offscreen platform guesses at)
        EXPECT_NEAR(w.width(), std::max(screen.width() - screen.width() / 3, w.minimumWidth()), 5)
            << "first start: two thirds of the screen";
        // (narrower than the test's screen, so that the frame fits as well)
        w.resize(760, 600);
        w.close();
    }
    // The width is stored at 15 units to the pixel here: 760 x 15 = 11400.
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("mWWidth")), QStringLiteral("11400"));
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("mWState")), QStringLiteral("0"));
    {
        frmMain w;
        w.Form_Load(QString());
        EXPECT_EQ(w.size(), QSize(760, 600));
        // The resize comes while the window is minimized, so its 300 pixels must not reach the
        // store, where they would read 300 x 15 = 4500.
        w.showMinimized();
        w.resize(300, 300);
        w.close();
    }
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("mWWidth")), QStringLiteral("11400"))
        << "a minimized window keeps its last normal size";
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("mWState")), QStringLiteral("0"));
}
