#include "app/controls/twips.h"
#include "app/mainwindow/frmmain.h"
#include "app/mainwindow/startup.h"
#include "app/toolkit/qltmodule.h"
#include "app/toolkit/shellnotify.h"
#include "platform/core/error.h"
#include "platform/settings/settingsstore.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/unreadablefile.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLockFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include "app/mainwindow/disklistmodel.h"

#include <QDir>
#include <QGroupBox>
#include <QTreeView>

#include <gtest/gtest.h>

using tarnell::SettingsStore;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

namespace {

SettingsStore& store() { return SettingsStore::forApp(QStringLiteral("Tarnell")); }

// Every test starts from an empty settings store.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(store().filePath());
        MainState::AppName = QStringLiteral("Tarnell");
        // These statics outlive a test, so a path left by an earlier one has to be cleared along
        // with the stored settings.
        MainState::StartCatalogPath.clear();
    }
};

} // namespace

TEST_F(MainWindowTest, ASecondCopyOnlySaysSoAndTouchesNoSetting)
{
    // The test holds the program's own lock file, so the start-up below finds it taken although
    // both run in one process. The lock is released when this object goes out of scope.
    QLockFile first(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/Tarnell.lock"));
    ASSERT_TRUE(first.tryLock(0));
    ScriptedDialogs script;
    script.answer(Answer::OK);
    // Finding another copy is a normal end with exit code 0; a lock file that cannot be made gives
    // 1 in the next test.
    EXPECT_EQ(StartUp::Main({QStringLiteral("tarnell")}), 0);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text, QStringLiteral("Tarnell is already running!"));
    EXPECT_EQ(script.shown()[0].title, QStringLiteral("Tarnell"));
    EXPECT_EQ(script.shown()[0].icon, tarnell::dialogs::Icon::Information);
    // SetUp removed the file, so its presence here would mean that the refused start had written
    // something.
    EXPECT_FALSE(QFileInfo::exists(store().filePath())) << "no setting read or written";
}

// Without a runtime folder the lock lives in the temporary folder; when that
// cannot be written the lock file cannot be made, and that is what is said.
TEST_F(MainWindowTest, ALockFileThatCannotBeMadeIsToldAsSuch)
{
    QTemporaryDir base;
    const QString temp = base.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    // Both variables belong to the whole process, so their values are kept here and put back after
    // the block for the tests that follow.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    {
        tarnell::test::ReadOnlyFolder locked(temp);
        // Permission bits do not stop every user (root writes regardless), so the test goes on
        // only if the folder really refuses writing.
        ASSERT_TRUE(locked.active());
        // With XDG_RUNTIME_DIR unset, Qt tries to make a runtime folder inside the temporary
        // folder. The read-only folder prevents that, and the answer is empty. With any other
        // answer the start-up would get its lock and run the program's event loop, so it is not
        // called then.
        if (QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty()) {
            ScriptedDialogs script;
            script.answer(Answer::OK);
            EXPECT_EQ(StartUp::Main({QStringLiteral("tarnell")}), 1);
            ASSERT_EQ(script.shown().size(), 1);
            // The text has three parts: the sentence, the full path of the lock file, and the
            // system's reason on a line of its own.
            EXPECT_EQ(script.shown()[0].text,
                      QStringLiteral("Tarnell cannot start: the file that keeps a second copy of the program from "
                                     "starting cannot be created.\n")
                          + temp + QStringLiteral("/Tarnell.lock\nPermission denied"));
            EXPECT_EQ(script.shown()[0].icon, tarnell::dialogs::Icon::Critical);
        } else {
            ADD_FAILURE() << "a runtime folder was found: the program would start";
        }
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("TMPDIR", tmpdir);
    // An empty result from qgetenv can mean that the variable was not set, so it is removed
    // instead of being left as an empty string.
    if (tmpdir.isEmpty())
        qunsetenv("TMPDIR");
    EXPECT_FALSE(QFileInfo::exists(store().filePath())) << "no setting read or written";
}

// The settings folder may be read-only (or full): the program starts, the
// commands that write a setting at once go on working, and shutting down says
// once that the settings could not be saved.
TEST_F(MainWindowTest, ASettingsFolderThatCannotBeWrittenStopsNothing)
{
    const QString folder = QFileInfo(store().filePath()).absolutePath();
    // The folder has to exist before it is made read-only, since the tests may run where no
    // settings were ever saved.
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        tarnell::test::ReadOnlyFolder locked(folder);
        ASSERT_TRUE(locked.active());
        ScriptedDialogs script;
        script.answer(Answer::OK);
        {
            frmMain w;
            w.Form_Load(QString());
            EXPECT_TRUE(w.isVisible());
            EXPECT_FALSE(w.endRequested());
            EXPECT_TRUE(script.messages().isEmpty()) << script.messages().join(QLatin1Char('|')).toStdString();
            // This click and the menu command below each change a stored setting at once. The
            // write to disk fails, but the values stay in memory: MainKey 2 and ToolbarCaptions 0,
            // which the end of the test looks for.
            w.List1_ColumnClick(2);
            EXPECT_EQ(w.diskList()->header()->sortIndicatorSection(), 2);
            w.menuItem(QStringLiteral("mnuShowTextLabels"))->trigger();
            EXPECT_FALSE(w.menuItem(QStringLiteral("mnuShowTextLabels"))->isChecked());
            EXPECT_TRUE(script.messages().isEmpty());
            w.close();
        }
        // The window is gone by now, so the count covers the two failed writes as well as the save
        // on closing.
        ASSERT_EQ(script.messages().size(), 1) << "one box for the whole shut-down";
        EXPECT_TRUE(script.messages()[0].startsWith(QStringLiteral("The settings could not be saved.\n")))
            << script.messages()[0].toStdString();
        EXPECT_EQ(script.shown()[0].icon, tarnell::dialogs::Icon::Exclamation);
    }
    EXPECT_FALSE(QFileInfo::exists(store().filePath()));

    // Once it can be written, the next save takes along what was kept.
    {
        // No setting is changed in this window: the two values checked below can only come from
        // the clicks made while the folder was locked.
        frmMain w;
        w.Form_Load(QString());
        w.close();
    }
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("MainKey")), QStringLiteral("2"));
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("ToolbarCaptions")), QStringLiteral("0"));
}

TEST_F(MainWindowTest, LoadsWithDefaultsAndSavesEveryKeyOnClose)
{
    frmMain w;
    w.Form_Load(QString());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tarnell"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.diskModel()->columnCount(), 10);
    // Columns count from 0 here, so 7 is the eighth of the ten.
    EXPECT_EQ(w.diskModel()->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Loaned to"));
    EXPECT_EQ(w.toolbarButton(QStringLiteral("tbNew"))->text(), QStringLiteral("New"));
    EXPECT_EQ(w.toolbarButton(QStringLiteral("tbForceAudioCD"))->toolTip(),
              QStringLiteral("Force Tarnell to detect inserted cd's as AUDIO CD's."));
    EXPECT_TRUE(w.toolbarButton(QStringLiteral("tbAutoNotify"))->isChecked()) << "AutoNotify defaults to on";
    EXPECT_FALSE(w.toolbarButton(QStringLiteral("tbAutoScan"))->isChecked());
    EXPECT_TRUE(w.toolbarButton(QStringLiteral("tbScanFiles"))->isChecked());
    EXPECT_TRUE(w.menuItem(QStringLiteral("mnuShowTextLabels"))->isChecked());
    // The window is still open, so this key was written during loading and not by the save on
    // closing.
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("ToolbarCaptions")), QStringLiteral("1"));
    EXPECT_EQ(w.diskList()->header()->sortIndicatorSection(), 0);
    EXPECT_TRUE(RestrictSize::IsInstalled(&w)) << "outside debug mode the window keeps at least 720 x 579";

    // A click on a check button changes the setting in memory; closing saves it.
    w.toolbarButton(QStringLiteral("tbAutoScan"))->trigger();
    w.close();
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("AutoScan")), QStringLiteral("1"));
    // Column keys count from 1, so mLW10 and MainColPos10 belong to the last of the ten columns; a
    // loop that ended one short would leave them out.
    for (const char* key : {"LoadLast", "ExDrvTyp4", "FreeDBServer", "mLW10", "MainColPos10", "mWState", "font_Size",
                            "TBDrivesShowVolumeLabels", "ScanMovie", "sForceAudioCD"})
        EXPECT_TRUE(store().contains(QStringLiteral("General"), QString::fromLatin1(key))) << key;
    // The written form depends on the key: AutoScan is stored as 1, this one as the word False,
    // and the plug-in switch below as -1 for on.
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("sForceAudioCD")), QStringLiteral("False"));
    EXPECT_EQ(store().value(QStringLiteral("AutoKeywordPlugin"), QStringLiteral("FileType19")), QStringLiteral("-1"));
    EXPECT_FALSE(store().contains(QStringLiteral("General"), QStringLiteral("MainKey"))) << "only the column click writes it";
}

TEST_F(MainWindowTest, TextLabelsFollowTheStoredSwitch)
{
    store().setValue(QStringLiteral("General"), QStringLiteral("ToolbarCaptions"), QStringLiteral("0"));
    {
        frmMain w;
        w.Form_Load(QString());
        EXPECT_EQ(w.toolbarButton(QStringLiteral("tbOpen"))->text(), QString());
        EXPECT_FALSE(w.menuItem(QStringLiteral("mnuShowTextLabels"))->isChecked());
        // The buttons lose their text while labels are off, so the window keeps the captions
        // aside; the command below takes "Open" back from there.
        EXPECT_EQ(w.savedButtonCaptions().size(), 17);
        w.menuItem(QStringLiteral("mnuShowTextLabels"))->trigger();
        EXPECT_EQ(w.toolbarButton(QStringLiteral("tbOpen"))->text(), QStringLiteral("Open"));
        EXPECT_TRUE(w.menuItem(QStringLiteral("mnuShowTextLabels"))->isChecked());
        w.close();
    }
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("ToolbarCaptions")), QStringLiteral("1"));
}

TEST_F(MainWindowTest, DebugModeHasNoMinimumSize)
{
    store().setValue(QStringLiteral("General"), QStringLiteral("Debug"), QStringLiteral("1"));
    frmMain w;
    w.Form_Load(QString());
    EXPECT_TRUE(MainState::DebugMode);
    EXPECT_FALSE(RestrictSize::IsInstalled(&w));
    // The two limits lie a little under the normal minimum of 720 x 579, so a window that still
    // had it would fail here.
    EXPECT_LT(w.minimumWidth(), 700);
    EXPECT_LT(w.minimumHeight(), 560);
    w.close();
    // SetUp does not reset this static, so the test puts it back itself.
    MainState::DebugMode = false;
}

// The window starts in the middle of the screen; a size remembered on a larger
// screen is made smaller, so the whole window is on this one.
TEST_F(MainWindowTest, StartsCentredAndWhollyOnTheScreenAlsoWithASizeFromALargerOne)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The round without a stored size has to come first: closing its window saves a size, which
    // the second round then overwrites with its own.
    for (const bool larger : {false, true}) {
        if (larger) {
            // The stored size is in twips. On a screen 800 pixels wide, at 15 twips to the pixel,
            // this writes 2 x 800 x 15 = 24000, twice what fits.
            store().setValue(QStringLiteral("General"), QStringLiteral("mWWidth"),
                             QString::number(2 * available.width() * tarnell::controls::twipsPerPixelX()));
            store().setValue(QStringLiteral("General"), QStringLiteral("mWHeight"),
                             QString::number(2 * available.height() * tarnell::controls::twipsPerPixelY()));
        }
        frmMain w;
        w.Form_Load(QString());
        const QRect frame = w.frameGeometry();
        EXPECT_TRUE(available.contains(frame)) << larger << ": " << qPrintable(QDebug::toString(frame));
        // (centred within the few pixels the window frame adds)
        EXPECT_LE((frame.center() - available.center()).manhattanLength(), 8) << larger;
        w.close();
    }
}

TEST_F(MainWindowTest, AFailedStepEndsTheProgramWithoutSaving)
{
    ScriptedDialogs script;
    script.answer(Answer::OK);
    frmMain w;
    // The hook gets the number of each loading step, so throwing at one of them imitates a failure
    // halfway. Form_Load has to catch the error and show it, as nothing here would.
    w.setLoadStepHook([](int step) {
        if (step == 16)
            throw tarnell::Error(429, QStringLiteral("Component can't create object"));
    });
    w.Form_Load(QString());
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith(QStringLiteral("MAIN_LOAD():\nComponent can't create object\nCode 429\n\nTIP:\n")));
    EXPECT_EQ(script.shown()[0].icon, tarnell::dialogs::Icon::Critical);
    // The request to end may arrive only through the event loop, so the test lets events run for
    // up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.endRequested(); }, 5000));
    w.close();
    // A normal close writes LoadLast, so its absence shows that a failed load holds back the save
    // and leaves the stored settings as they were.
    EXPECT_FALSE(store().contains(QStringLiteral("General"), QStringLiteral("LoadLast"))) << "nothing saved";
}

#include "tests/app/catalogue/catalogtest.h"

using catalogtest::catalogueWithInfo;

TEST_F(MainWindowTest, OpensTheCatalogueOfTheCommandLineOrTheLastOne)
{
    QTemporaryDir dir;
    const QString first = catalogueWithInfo(dir, QStringLiteral("first.kvr"), QStringLiteral("First"));
    const QString second = catalogueWithInfo(dir, QStringLiteral("second.kvr"), QStringLiteral("Second"));
    // The store names the second catalogue while the command line gives the first, so opening the
    // first proves which of them wins.
    store().setValue(QStringLiteral("General"), QStringLiteral("DB"), second);
    {
        frmMain w;
        w.Form_Load(QStringLiteral("\"") + first + QStringLiteral("\""));
        EXPECT_EQ(Globals::CurrentCatalogPath, first) << "quotes removed; LoadLast not consulted";
        EXPECT_EQ(w.diskFrame()->title(), QStringLiteral("First"));
        w.close();
    }
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("DB")), first);
    catalogtest::resetShared();
    {
        frmMain w;
        w.Form_Load(QString());
        EXPECT_EQ(Globals::CurrentCatalogPath, first) << "LoadLast opens the one saved";
        // The panel text is waited for because it may be filled in only after Form_Load has
        // returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.statusPanel(1)->text().isEmpty(); }, 5000))
            << "the path, shortened to the panel";
        w.close();
    }
    catalogtest::resetShared();
    // The DB key still names this file, so the next window is sent to a catalogue that no longer
    // exists.
    QFile::remove(first);
    {
        frmMain w;
        w.Form_Load(QString());
        EXPECT_EQ(Globals::CurrentCatalogPath, QString()) << "a missing DB file opens nothing";
        EXPECT_EQ(w.driveBox()->placeholderText(), QStringLiteral("Please open or create a database!"));
        EXPECT_EQ(w.statusPanel(1)->text(), QString());
        w.close();
    }
}

// Help (F1) and "What's new?" open the program's own pages from its asset
// folder, wherever that is (the build tree here, share/tarnell when installed).
TEST_F(MainWindowTest, HelpAndWhatsNewOpenTheProgramsOwnPages)
{
    // The launcher records what would be opened, so no browser or editor starts during the test.
    tarnell::test::RecordingLauncher launcher;
    frmMain w;
    w.Form_Load(QString());
    w.menuItem(QStringLiteral("mnuHelpFile"))->trigger();
    w.menuItem(QStringLiteral("mnuWhatsNew"))->trigger();
    ASSERT_EQ(launcher.opened.size(), 2);
    // AppPath already ends with a slash, so the relative name is added directly.
    EXPECT_EQ(launcher.opened[0].toLocalFile(), QLTModule::AppPath() + QStringLiteral("help/index.html"));
    EXPECT_EQ(launcher.opened[1].toLocalFile(), QLTModule::AppPath() + QStringLiteral("what's new.txt"));
    for (const QUrl& page : launcher.opened)
        EXPECT_TRUE(QFileInfo(page.toLocalFile()).isFile()) << page.toString().toStdString();
    EXPECT_EQ(frmMain::helpFile(), launcher.opened[0].toLocalFile());
    w.close();
}
