/*
 * Runs the main window's commands through their handlers, menu actions and keys, and checks the
 * result in the catalogue's tables, the disk list, the open windows and the boxes shown. A fixture
 * opens a new catalogue for each of its tests; disks are written straight to the tables and the
 * list is then read again. Answers to message boxes and steps for modal windows are queued before
 * the command that needs them, because the command waits inside the box. A restart is played by
 * closing and destroying the window, resetting the shared state and loading a new window. The
 * plain tests need no main window.
 */
#include "app/browser/filelistview.h"
#include "app/browser/frmitemproperties.h"
#include "app/browser/frmtree.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/lifecycle.h"
#include "app/catalogue/merge.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/favorites.h"
#include "app/mainwindow/frmfavorites.h"
#include "app/mainwindow/frmfinddisk.h"
#include "app/mainwindow/frmmain.h"
#include "app/mainwindow/frmsettings.h"
#include "app/mainwindow/recentfiles.h"
#include "app/controls/scrollbar.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/scanning/frmeditcat.h"
#include "app/search/frmfindfiles.h"
#include "app/scanning/frmshowdescription.h"
#include "app/toolkit/qltmodule.h"
#include "app/shared/appsettings.h"
#include "platform/components/latebinding.h"
#include "platform/components/registry.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/fileinfo/fixtures.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QMenu>
#include <QDialog>
#include <QMouseEvent>
#include <QUrl>
#include <QPointer>
#include <QTimer>
#include <QTest>
#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace catalogtest;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

namespace {

// The name is given outright, so the store can be reached before SetUp has set MainState::AppName.
tarnell::SettingsStore& store() { return tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")); }

// Each test starts with default settings, no favourites and an empty catalogue named Music open in
// the main window. Tests may destroy and remake the window to play a restart; the path and the
// folder stay the same throughout.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings and favourites live in files outside the temporary folder of the test, so what
        // an earlier test stored is removed before the window can read it.
        QFile::remove(store().filePath());
        QFile::remove(Favorites::listFile());
        appSettings() = AppSettings();
        MainState::AppName = QStringLiteral("Tarnell");
        path = catalogueWithInfo(dir, QStringLiteral("music.kvr"), QStringLiteral("Music"));
        w = std::make_unique<frmMain>();
        w->Form_Load(path);
        ASSERT_EQ(Globals::CurrentCatalogPath, path);
    }
    void TearDown() override
    {
        // A test that stops in the middle of a restart has no window left to close.
        if (w)
            w->close();
        w.reset();
        resetShared();
    }
    void addDisks(const QList<std::tuple<int, int, const char*>>& disks)
    {
        // The order in each tuple is number, serial, title. Number and serial are kept apart on
        // purpose: two disks may share a serial but not a number.
        for (const auto& [nID, serial, title] : disks) {
            db().prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID) VALUES (?,?,?, 'CD-ROM', 1)"))
                .bindAll(nID, serial, QString::fromUtf8(title))
                .run();
            // Each disk brings one row of its own here, so two disks with serial 400 leave two
            // rows under 400.
            db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (?, 'f.txt', '\\\\')")).bindAll(serial).run();
        }
        // The rows went into the tables behind the window's back, so the list has to be read again
        // before a test can select them.
        w->LoadListOfDisks();
    }
    int count(const char* sql) const
    {
        // Gives the first column of the first row, or -1 when the query returns no row, which no
        // COUNT can be mistaken for.
        auto q = db().prepare(QString::fromLatin1(sql));
        return q.step() ? int(q.integer(0)) : -1;
    }
    int selectedRow() const
    {
        // Gives -1 for several selected rows as well as for none, so a test that expects one title
        // also notices a selection that grew.
        const QModelIndexList rows = w->diskList()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    // Column 2 of the list's model holds the title; column 0, used further down, holds the disk's
    // number.
    QString selectedTitle() const { return selectedRow() < 0 ? QString() : w->diskModel()->text(selectedRow(), 2); }

    // The folder is declared first and so destroyed last, after the window that has a file in it
    // open.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<frmMain> w;
};

} // namespace

TEST_F(CommandsTest, DeletingSelectedDisksKeepsRowsOfASharedSerial)
{
    addDisks({{1, 100, "One"}, {2, 200, "Two"}, {3, 300, "Three"}, {4, 400, "Four"}, {5, 400, "Twin of four"}});
    ScriptedDialogs script;
    script.answer(Answer::OK);
    // Loading the list may leave a row selected, which would spoil the number named in the
    // question.
    w->diskList()->selectionModel()->clearSelection();
    // Rows 0 to 3 without Two are One, Three and Four, hence the 3 in the question. The twin in
    // row 4 stays unselected although it has Four's serial.
    for (int row = 0; row < 4; ++row) {
        if (w->diskModel()->text(row, 2) != QLatin1String("Two"))
            w->diskList()->selectionModel()->select(w->diskModel()->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    w->mnuDeleteRecord_Click();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text, QStringLiteral("Do you want to delete \"3\" records?"));
    EXPECT_EQ(script.shown()[0].title, QStringLiteral("Delete?"));
    // Five disks less three leave Two and the twin.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CDS"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATHS WHERE SerialNO IN (100, 300)"), 0) << "their rows went with them";
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATHS WHERE SerialNO = 400"), 2) << "the twin of four keeps the shared rows";
    EXPECT_EQ(w->diskModel()->rowCount(), 2);
}

TEST_F(CommandsTest, DeletingOneDiskAsksByTitleAndCanCompact)
{
    addDisks({{1, 100, "One"}, {2, 200, "Two"}});
    appSettings().AutoCompact = true;
    // Making the row current also selects it, and with a single disk the question names the title
    // in place of a number.
    w->diskList()->setCurrentIndex(w->diskModel()->index(1, 0));
    ScriptedDialogs script;
    // The answers are used up in order: Cancel for the first call, OK for the second.
    script.answer(Answer::Cancel).answer(Answer::OK);
    w->mnuDeleteRecord_Click();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CDS"), 2) << "Cancel";
    w->mnuDeleteRecord_Click();
    EXPECT_EQ(script.messages(), (QStringList{QStringLiteral("Do you want to delete \"Two\"?"),
                                              QStringLiteral("Do you want to delete \"Two\"?")}));
    // Compacting closes the catalogue and opens it again. The count below needs the connection, so
    // the test stops here if it did not come back.
    ASSERT_TRUE(Data::IsDatabaseOpen(false)) << "compacted and opened again";
    EXPECT_EQ(count("SELECT COUNT(*) FROM CDS"), 1);
}

// The index window of a deleted disk, with its properties windows, goes with
// the disk; the windows of the disks that stay, a twin sharing a serial too, stay.
TEST_F(CommandsTest, DeletingDisksClosesTheirIndexAndPropertiesWindows)
{
    addDisks({{1, 100, "One"}, {2, 200, "Two"}, {4, 400, "Four"}, {5, 400, "Twin of four"}});
    // Rows are looked up by title each time, so the test does not depend on the order of the list.
    const auto rowOf = [&](const char* title) {
        for (int row = 0; row < w->diskModel()->rowCount(); ++row)
            if (w->diskModel()->text(row, 2) == QLatin1String(title))
                return row;
        return -1;
    };
    // A QPointer turns null when its window is destroyed, so the checks after the deletion can ask
    // about windows that no longer exist.
    QMap<QString, QPointer<frmTree>> windows;
    for (const char* title : {"One", "Two", "Four", "Twin of four"}) {
        w->diskList()->setCurrentIndex(w->diskModel()->index(rowOf(title), 0));
        w->mnuShowRecordIndex_Click();
        const int row = rowOf(title);
        // The window is found by its caption, built from number and title. Four and its twin share
        // serial 400 but have the numbers 4 and 5, so their captions differ.
        windows[QString::fromLatin1(title)] = qobject_cast<frmTree*>(QLTModule::FindWindowByTitle(
            frmTree::captionFor(w->diskModel()->text(row, 0).toInt(), QString::fromLatin1(title))));
        ASSERT_FALSE(windows[QString::fromLatin1(title)].isNull()) << title;
    }
    // The disk's own properties and a file's, from the window of One.
    frmTree* one = windows[QStringLiteral("One")];
    // The command acts on the current node. With the first node current it opens the details of
    // the disk, which are looked for below as a frmDiskInfo.
    one->TreeView1->setCurrentItem(one->nodes().first());
    one->mnuFolderProperties_Click();
    one->List1->selectRow(0);
    one->mnuFileProperties_Click();
    QPointer<frmDiskInfo> details;
    QPointer<frmItemProperties> properties;
    // Both windows are recognised by the serial of the disk they were opened for, which one of
    // them keeps as a number and the other as text.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<frmDiskInfo*>(top); d && d->diskSerial() == 100)
            details = d;
        if (auto* p = qobject_cast<frmItemProperties*>(top); p && p->OpenerSerial == QLatin1String("100"))
            properties = p;
    }
    ASSERT_TRUE(details && details->isVisible());
    ASSERT_TRUE(properties && properties->isVisible());

    w->diskList()->selectionModel()->clearSelection();
    // Four is deleted and its twin is not, so closing windows by serial alone would wrongly take
    // the twin's window too.
    for (const char* title : {"One", "Four"})
        w->diskList()->selectionModel()->select(w->diskModel()->index(rowOf(title), 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ScriptedDialogs script;
    script.answer(Answer::OK);
    w->mnuDeleteRecord_Click();
    ASSERT_EQ(count("SELECT COUNT(*) FROM CDS"), 2);
    // Closed windows are deleted by a posted event, and no event loop runs here to deliver it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A window counts as gone whether it was destroyed or only hidden; the null test has to come
    // first.
    const auto shown = [](QWidget* window) { return window && window->isVisible(); };
    EXPECT_FALSE(shown(windows[QStringLiteral("One")]));
    EXPECT_FALSE(shown(windows[QStringLiteral("Four")]));
    EXPECT_FALSE(shown(details));
    EXPECT_FALSE(shown(properties));
    EXPECT_TRUE(shown(windows[QStringLiteral("Two")]));
    EXPECT_TRUE(shown(windows[QStringLiteral("Twin of four")])) << "its disk is still there";
    // The two windows that rightly stayed open are closed here, so that they do not reach into the
    // next test.
    w->UnloadAllForms(false);
}

TEST_F(CommandsTest, FindingATitleGoesOnWithF3AndWraps)
{
    addDisks({{1, 100, "Holiday ABC"}, {2, 200, "nothing"}, {3, 300, "abc again"}, {4, 400, "cd1"}});
    ScriptedDialogs script;
    // The find dialog is a real window: type into it as a user does.
    ModalScript modal;
    // Returns a step for the modal script. The text is copied into it, because the step runs
    // later, when the dialog is open.
    const auto type = [](const QString& text) {
        return [text](QDialog* d) {
            d->findChild<QLineEdit*>()->setText(text);
            static_cast<frmFindDisk*>(d)->Command1_Click();
        };
    };
    // The step is queued first: FindDiskTitle(false) opens the dialog and does not return until it
    // is closed. With true it goes on with the last text and needs no dialog.
    modal.then(type(QStringLiteral("abc")));
    w->FindDiskTitle(false);
    // The search ignores case and looks inside the title, so "abc" finds "Holiday ABC" in the
    // first row and "abc again" in the third.
    EXPECT_EQ(selectedTitle(), QStringLiteral("Holiday ABC"));
    w->FindDiskTitle(true);
    EXPECT_EQ(selectedTitle(), QStringLiteral("abc again"));
    // From the third row only "cd1" is left to look at, and it does not match, so the end of the
    // list is announced and the selection stays.
    script.answer(Answer::OK);
    w->FindDiskTitle(true);
    EXPECT_TRUE(script.messages().back().startsWith(QStringLiteral("Reached end of list.")));
    EXPECT_EQ(selectedTitle(), QStringLiteral("abc again"));

    modal.then(type(QStringLiteral("CD?")));
    w->FindDiskTitle(false);
    EXPECT_EQ(selectedTitle(), QStringLiteral("cd1")) << "? stands for one character";
    // The match is in the last row, so nothing lies behind it. The next call begins at the first
    // row, comes round to the same disk and shows no box; the count taken here proves that.
    const qsizetype shown = script.messages().size();
    w->FindDiskTitle(true);
    EXPECT_EQ(selectedTitle(), QStringLiteral("cd1")) << "past the last row F3 starts again at the first";
    EXPECT_EQ(script.messages().size(), shown);

    script.answer(Answer::OK);
    // Brackets belong to the pattern syntax. The first text never closes its bracket, and the
    // second has a range that runs from z down to a; each gets a message of its own.
    modal.then(type(QStringLiteral("[abc")));
    w->FindDiskTitle(false);
    EXPECT_TRUE(script.messages().back().contains(QStringLiteral("not a valid pattern")));
    script.answer(Answer::OK);
    modal.then(type(QStringLiteral("[z-a]")));
    w->FindDiskTitle(false);
    EXPECT_TRUE(script.messages().back().contains(QStringLiteral("runs upwards")));

    script.answer(Answer::OK);
    // After "Not found!" the dialog comes up again, so a second step is needed to leave it.
    // Without that step the call would wait.
    modal.then(type(QStringLiteral("zzz"))).then([](QDialog* d) { d->reject(); });
    w->FindDiskTitle(false);
    EXPECT_EQ(script.messages().back(), QStringLiteral("Not found!"));
    EXPECT_EQ(appSettings().DiskSearchKey, QStringLiteral("zzz")) << "the last confirmed text is offered next time";
}

TEST_F(CommandsTest, FavouritesSurviveARestartAndAskBeforeReplacing)
{
    ScriptedDialogs script;
    // Input boxes are listed in shown() but not in messages(), which holds the texts of the
    // message boxes only.
    script.answerInput(QStringLiteral("Music"));
    w->AddFavorite();
    EXPECT_EQ(script.shown()[0].defaultText, QStringLiteral("Music")) << "the catalogue's name is proposed";
    // "MUSIC" clashes with "Music" because names are compared without case. Cancel leads back to
    // the input box, where "Films" is then taken.
    script.answerInput(QStringLiteral("MUSIC")).answer(Answer::Cancel).answerInput(QStringLiteral("Films"));
    w->AddFavorite();
    EXPECT_EQ(script.messages(), (QStringList{QStringLiteral("There is already a favorite named \"MUSIC\"\n\nDo you want to replace it?")}));
    // Entry 0 is the first call's input box. The second call adds its input at 1, the question at
    // 2 and the repeated input at 3.
    EXPECT_EQ(script.shown()[3].defaultText, QStringLiteral("MUSIC")) << "Cancel asks again with the typed name";
    script.answerInput(QStringLiteral("films")).answer(Answer::OK);
    w->AddFavorite();
    const QString other = catalogueWithInfo(dir, QStringLiteral("films.kvr"), QStringLiteral("Films"));
    ASSERT_EQ(w->favoriteItems().size(), 2);
    // The restart: the window is closed and destroyed before the shared state is reset, and a new
    // window then reads the favourites from their file.
    w->close();
    w.reset();
    resetShared();

    // The file is removed for the last step of the test, which needs a favourite whose catalogue
    // is missing.
    QFile::remove(other);
    w = std::make_unique<frmMain>();
    w->Form_Load(path);
    ASSERT_EQ(w->favoriteItems().size(), 2);
    EXPECT_EQ(w->favoriteItems()[0]->text(), QStringLiteral("Music"));
    EXPECT_EQ(w->favoriteItems()[1]->text(), QStringLiteral("films")) << "replaced in place, with the new caption";
    EXPECT_EQ(w->favoriteItems()[1]->data().toString(), path);
    // The timer's handler sets which items are checked and enabled, so it is called by hand before
    // either is looked at.
    w->mnuTimer_Timer();
    EXPECT_TRUE(w->favoriteItems()[0]->isChecked()) << "the open catalogue";
    EXPECT_TRUE(w->favoriteItems()[0]->isEnabled());

    // The list is replaced in its file without the window knowing, so it has to be loaded again
    // before the refresh.
    Favorites::save(Favorites::listFile(), {{QStringLiteral("Gone"), other}});
    w->LoadFavorites();
    w->mnuTimer_Timer();
    EXPECT_FALSE(w->favoriteItems()[0]->isEnabled()) << "a missing file shows disabled";
}

// Catalogue paths are the file system's: a file name that begins with a blank
// comes back whole after a restart, and names that differ only in case are two
// catalogues, as favourites, in the recent list and as the open one.
TEST_F(CommandsTest, CataloguePathsAreTakenAsTheFileSystemHasThem)
{
    // Differs from the fixture's music.kvr only in the capital letter. The test therefore needs a
    // file system that tells the two apart.
    const QString upper = catalogueWithInfo(dir, QStringLiteral("Music.kvr"), QStringLiteral("Other music"));
    const QString blank = catalogueWithInfo(dir, QStringLiteral(" lead.kvr"), QStringLiteral("Lead"));
    // This one is a trap: if the leading blank of " lead.kvr" were lost, this catalogue would open
    // without an error. The title compared further down tells the two apart.
    catalogueWithInfo(dir, QStringLiteral("lead.kvr"), QStringLiteral("Another lead"));
    {
        ScriptedDialogs script;
        // One name for each of the three AddFavorite calls below, in that order. Each call stores
        // the catalogue that is open at that moment.
        script.answerInput(QStringLiteral("Mine")).answerInput(QStringLiteral("Upper")).answerInput(
            QStringLiteral(" Blank "));
        w->AddFavorite();
        w->mnuRecentFile_Click(upper);
        ASSERT_EQ(Globals::CurrentCatalogPath.toStdString(), upper.toStdString())
            << "music.kvr was open: Music.kvr is another file";
        w->AddFavorite();
        tarnell::catalogue::OpenDatabase(blank, QString(), w.get());
        ASSERT_EQ(Globals::CurrentCatalogPath.toStdString(), blank.toStdString());
        w->AddFavorite();
    }
    // The most recent entry comes first, so the order is the reverse of the opening order.
    EXPECT_EQ(RecentFiles::entries(RecentFiles::listFile(), RecentFiles::section()).mid(0, 3).join(QLatin1Char('|')),
              QStringList({blank, upper, path}).join(QLatin1Char('|')));

    // After a restart, with music.kvr open.
    w->close();
    w.reset();
    resetShared();
    w = std::make_unique<frmMain>();
    w->Form_Load(path);
    ASSERT_EQ(w->favoriteItems().size(), 3);
    EXPECT_EQ(w->favoriteItems()[2]->text(), QStringLiteral(" Blank "));
    EXPECT_EQ(w->favoriteItems()[2]->data().toString().toStdString(), blank.toStdString());
    w->mnuTimer_Timer();
    EXPECT_TRUE(w->favoriteItems()[0]->isChecked());
    EXPECT_FALSE(w->favoriteItems()[1]->isChecked()) << "Music.kvr is not the open catalogue";
    // The argument is the position in the favourites: 0 is music.kvr, 1 is Music.kvr and 2 is the
    // name with the blank.
    w->mnuFav_Click(1);
    EXPECT_EQ(Globals::CurrentCatalogPath.toStdString(), upper.toStdString());
    w->mnuFav_Click(2);
    EXPECT_EQ(Globals::CurrentCatalogPath.toStdString(), blank.toStdString());
    EXPECT_EQ(MainState::CatalogTitle, QStringLiteral("Lead"));
    w->mnuFav_Click(0);
    EXPECT_EQ(Globals::CurrentCatalogPath, path);
    w->mnuTimer_Timer();
    // The checks are added up as numbers: exactly one of the three items may carry the mark.
    EXPECT_EQ(w->favoriteItems()[0]->isChecked() + w->favoriteItems()[1]->isChecked()
                  + w->favoriteItems()[2]->isChecked(),
              1);

    // The same file by another path is the open catalogue: nothing happens
    // (opening would close the other windows).
    ASSERT_NE(frmFindFiles::ShowSearchWindow(w.get()), nullptr);
    // The path differs as text but leads to the same file. The search window opened above gives
    // the answer: it would be closed if the catalogue were opened again.
    w->mnuRecentFile_Click(dir.path() + QStringLiteral("/./music.kvr"));
    EXPECT_NE(frmFindFiles::instance(), nullptr) << "not opened again";
}

// The recent list keeps a path the profile rules would change: after a restart
// the entry of a catalogue in a folder whose name holds a line break opens that
// catalogue (read by the rules, it would name the folder's first line).
TEST_F(CommandsTest, TheRecentListKeepsEveryPathExactly)
{
    // A line break is a legal character in a folder name here, but in a settings file it would end
    // the value.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("two\nlines")));
    const QString broken =
        catalogueWithInfo(dir, QStringLiteral("two\nlines/lead.kvr"), QStringLiteral("Lead"));
    tarnell::catalogue::OpenDatabase(broken, QString(), w.get());
    ASSERT_EQ(Globals::CurrentCatalogPath.toStdString(), broken.toStdString());

    // After a restart with music.kvr: it is entry 0, the other one entry 1.
    w->close();
    w.reset();
    resetShared();
    w = std::make_unique<frmMain>();
    w->Form_Load(path);
    QAction* entry = nullptr;
    // The menu entries are told apart by their object names, which carry the position. Loading
    // music.kvr has pushed the other catalogue from 0 to 1.
    for (QAction* a : w->findChildren<QAction*>()) {
        if (a->objectName() == QLatin1String("mnuRecentFile(1)"))
            entry = a;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->data().toString().toStdString(), broken.toStdString());
    // The entry is triggered as the menu would do it, so the path goes all the way from the file
    // through the action's data to the catalogue that opens.
    entry->trigger();
    EXPECT_EQ(Globals::CurrentCatalogPath.toStdString(), broken.toStdString());
    EXPECT_EQ(MainState::CatalogTitle, QStringLiteral("Lead"));
}

TEST(Favorites, FileFormatAndGaps)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("favorites.ini"));
    QList<Favorites::Favorite> many;
    // 101 entries take the keys from R00 to R100, so the step from two digits to three is covered.
    for (int i = 0; i < 101; ++i)
        many.append({QStringLiteral("T%1").arg(i), QStringLiteral("/cat/c%1.kvr").arg(i)});
    Favorites::save(ini, many);
    EXPECT_EQ(QLTModule::ReadIniString(ini, QStringLiteral("Title"), QStringLiteral("R100")), QStringLiteral("T100"));
    // A path is stored in two parts, folder with its closing slash and file name: "/cat/c7.kvr"
    // becomes "/cat/" and "c7.kvr" under R07.
    EXPECT_EQ(QLTModule::ReadIniString(ini, QStringLiteral("Path"), QStringLiteral("R07")), QStringLiteral("/cat/"));
    EXPECT_EQ(QLTModule::ReadIniString(ini, QStringLiteral("File"), QStringLiteral("R07")), QStringLiteral("c7.kvr"));
    EXPECT_EQ(Favorites::load(ini).size(), 101);

    // Title and folder of the third entry are emptied while R03 and the later ones stay. Reading
    // stops at the gap, so only R00 and R01 come back.
    QLTModule::WriteIniString(ini, QStringLiteral("Title"), QStringLiteral("R02"), QString());
    QLTModule::WriteIniString(ini, QStringLiteral("Path"), QStringLiteral("R02"), QString());
    EXPECT_EQ(Favorites::load(ini).size(), 2) << "a gap ends the reading";
    // Saving an empty list removes the file and does not leave an empty one behind.
    Favorites::save(ini, {});
    EXPECT_FALSE(QFile::exists(ini));
}

// Titles and paths come back exactly, also those the profile rules would
// change; a file written before, in plain values or quoted, reads as it did.
TEST(Favorites, ValuesComeBackExactlyAndOlderFilesStillRead)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("favorites.ini"));
    // Blanks at the ends and surrounding quotes are what the profile rules take off a plain value.
    // The third title begins with a mark in front of its quotes and must come back whole as well.
    const QList<Favorites::Favorite> exact = {
        {QStringLiteral(" Lead "), QStringLiteral("/media/cat/ lead.kvr")},
        {QStringLiteral("\"quoted\""), QStringLiteral("/media/\"x\"/\"y\".kvr")},
        {QStringLiteral("@\"marked\""), QStringLiteral("/media/cat/plain.kvr")},
    };
    Favorites::save(ini, exact);
    const QList<Favorites::Favorite> back = Favorites::load(ini);
    ASSERT_EQ(back.size(), exact.size());
    for (int i = 0; i < exact.size(); ++i) {
        EXPECT_EQ(back[i].title.toStdString(), exact[i].title.toStdString());
        EXPECT_EQ(back[i].path.toStdString(), exact[i].path.toStdString());
    }
    EXPECT_EQ(QLTModule::ReadIniString(ini, QStringLiteral("Path"), QStringLiteral("R00")),
              QStringLiteral("/media/cat/"))
        << "plain values stay plain";

    QFile older(ini);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Written by hand in plain form. Here the profile rules still apply: the quotes around the
    // second title and the blanks around "spaced.kvr" are dropped, and folder and file are joined
    // again.
    older.write("[Title]\r\nR00=Films\r\nR01=\"In quotes\"\r\n[Path]\r\nR00=/data/\r\nR01=/data/\r\n"
                "[File]\r\nR00=films.kvr\r\nR01=  spaced.kvr  \r\n");
    older.close();
    const QList<Favorites::Favorite> read = Favorites::load(ini);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].title, QStringLiteral("Films"));
    EXPECT_EQ(read[0].path, QStringLiteral("/data/films.kvr"));
    EXPECT_EQ(read[1].title, QStringLiteral("In quotes"));
    EXPECT_EQ(read[1].path, QStringLiteral("/data/spaced.kvr"));
}

TEST(Favorites, OrganiseDialog)
{
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("here.kvr"));
    // Opening for writing creates the empty file; the temporary object closes it at the end of the
    // statement.
    QFile(present).open(QIODevice::WriteOnly);
    // A and C point to a file that exists, B to one that does not, so only the middle row may be
    // marked.
    frmFavorites dlg({{QStringLiteral("A"), present}, {QStringLiteral("B"), dir.filePath(QStringLiteral("gone.kvr"))},
                      {QStringLiteral("C"), present}});
    EXPECT_EQ(Globals::OpenDialogCount, 1);
    EXPECT_TRUE(dlg.list()->topLevelItem(1)->font(0).bold()) << "a missing file is red and bold";
    EXPECT_FALSE(dlg.list()->topLevelItem(0)->font(0).bold());
    // B moves from row 1 to row 0. The second call finds it at the top and must leave the order as
    // it is.
    dlg.list()->setCurrentItem(dlg.list()->topLevelItem(1));
    dlg.moveSelected(-1);
    dlg.moveSelected(-1); // already first: nothing
    EXPECT_EQ(dlg.result()[0].title, QStringLiteral("B"));
    EXPECT_TRUE(dlg.list()->topLevelItem(0)->font(0).bold()) << "the marking moves with the row";

    ScriptedDialogs script;
    // "c" belongs to another row when case is ignored, so the box appears and the input is asked
    // for again. "b" differs from the row's own title only in case and is accepted.
    script.answerInput(QStringLiteral("c")).answer(Answer::OK).answerInput(QStringLiteral("b"));
    dlg.mnuRename_Click();
    EXPECT_EQ(script.messages(), QStringList{QStringLiteral("Title already exist!")});
    EXPECT_EQ(dlg.result()[0].title, QStringLiteral("b")) << "its own title in another case is fine";
    // Emptying the list asks for confirmation first.
    script.answer(Answer::OK);
    dlg.Command3_Click();
    EXPECT_TRUE(dlg.result().isEmpty());
}

TEST_F(CommandsTest, OptionsDialogWritesWhatItShows)
{
    {
        // The inner block destroys the dialog before the checks that follow, among them the one
        // that the count of open dialogs is back at zero.
        frmSettings dlg(w.get());
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Tarnell Options"));
        ASSERT_EQ(dlg.notesList()->count(), 5);
        EXPECT_EQ(dlg.notesList()->item(3)->text(), QStringLiteral(".JPG;*.JPEG;*.JPE"));
        EXPECT_EQ(dlg.keywordsList()->count(), 1);
        // The box Prp(5) is the one that ends up in ExDrvTyp[2], as the checks below show; the two
        // numberings are not the same.
        dlg.box(QStringLiteral("Prp(5)"))->setChecked(true); // hide CD/DVD drives
        dlg.notesList()->item(2)->setCheckState(Qt::Unchecked);
        dlg.field(QStringLiteral("Text2"))->setText(QStringLiteral("me@example.org"));
        ScriptedDialogs script;
        script.answer(Answer::OK);
        // Switched on without a path, the local database makes OK refuse. The refusal comes before
        // any value is copied, so the other changes must not show in the settings yet.
        dlg.box(QStringLiteral("chkLocalDB"))->setChecked(true);
        dlg.Command1_Click();
        EXPECT_EQ(script.messages(), QStringList{QStringLiteral("Please enter that path for the local FreeDB database!")});
        EXPECT_FALSE(appSettings().ExDrvTyp[2]) << "nothing copied while the dialog stays open";
        dlg.box(QStringLiteral("chkLocalDB"))->setChecked(false);
        dlg.Command1_Click();
    }
    EXPECT_EQ(Globals::OpenDialogCount, 0);
    EXPECT_TRUE(appSettings().ExDrvTyp[2]);
    // The list has five entries, 0 to 4. Entry 2 was unchecked and entry 3 was not touched, while
    // switch 7 has no entry at all and is turned off by OK.
    EXPECT_FALSE(appSettings().FileInfoPlugin[2]);
    EXPECT_TRUE(appSettings().FileInfoPlugin[3]);
    EXPECT_FALSE(appSettings().FileInfoPlugin[7]) << "switches beyond the plug-in's entries are off after OK";
    // The keyword list has a single entry, so switch 7 lies beyond it too, yet here OK leaves such
    // switches alone.
    EXPECT_TRUE(appSettings().AutoKeywordPlugin[7]) << "the keyword switches beyond its entries keep their values";
    EXPECT_EQ(appSettings().FreeDBEmail, QStringLiteral("me@example.org"));
}

TEST_F(CommandsTest, OptionsThatCannotCreateAPluginSayWhyOnce)
{
    // A plug-in folder that others may write fails the trust check.
    QTemporaryDir plugins;
    const QString folder = plugins.filePath(QStringLiteral("fileinfo"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Mode 0777 lets every user write to the folder, which is the condition the registry refuses.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    tarnell::components::Registry untrusted({folder});
    // The window keeps a bare pointer to a registry that lives in this test, so it is set back to
    // null at the end, before the registry goes.
    w->pluginRegistry = &untrusted;

    ScriptedDialogs script;
    // Only one answer is queued, which fits the single box the test expects.
    script.answer(Answer::OK);
    w->mnuSettings_Click();
    ASSERT_EQ(script.shown().size(), 1) << "one box, whichever plug-in failed";
    EXPECT_EQ(script.shown()[0].icon, tarnell::dialogs::Icon::Critical);
    const QString text = script.shown()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot create the component \"KVRDEF.FileINFO\""))) << qPrintable(text);
    // The message gives the resolved path. The temporary folder may be reached through a symbolic
    // link, so the expected text is resolved in the same way.
    EXPECT_TRUE(text.contains(QFileInfo(folder).canonicalFilePath() + QStringLiteral(" can be changed by other users")))
        << "names the refused folder: " << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nCode 429"))) << qPrintable(text);
    EXPECT_EQ(Globals::OpenDialogCount, 0);
    w->pluginRegistry = nullptr;
}

TEST_F(CommandsTest, OptionsExampleShowsThePluginsText)
{
    fixtures::Folder folder;
    const QString avi = folder.write(QStringLiteral("clip.avi"), fixtures::Avi().bytes());
    auto plugin = tarnell::components::Registry::program().create(QStringLiteral("KVRDEF.FileINFO"));
    // The expected text is taken from the plug-in itself, so the test checks that the dialog
    // passes it on and does not fix its wording.
    const QString expected = tarnell::components::call(*plugin, QStringLiteral("GetFileInfo"), {avi, 0}).toString();
    ASSERT_FALSE(expected.isEmpty());
    frmSettings dlg(w.get());
    ScriptedDialogs script;
    // Each press of the button uses up two answers, a chosen file and an OK for the box that
    // follows: first the AVI file, then a text file that no entry covers.
    script.answerFile(avi).answer(Answer::OK).answerFile(folder.write(QStringLiteral("notes.txt"), "x")).answer(Answer::OK);
    dlg.Command5_Click();
    // The first 40 characters are the label with its bar, 16, and four patterns of 6 characters
    // each.
    EXPECT_EQ(script.shown()[0].file.filter.left(40), QStringLiteral("Supported files|*.AVI;*.WAV;*.MP3;*.JPG;"));
    EXPECT_EQ(script.messages()[0], QStringLiteral("Info for : \"clip.avi\"\n") + expected);
    dlg.Command5_Click();
    EXPECT_EQ(script.messages()[1], QStringLiteral("File not supported error!"));
}

TEST(Options, ExampleFilterAndEntryMatching)
{
    // An entry leaves out its first asterisk and may hold several patterns: ".JPG;*.JPEG;*.JPE"
    // becomes "*.JPG;*.JPEG;*.JPE" in the filter. All the patterns together come first, then each
    // entry once as label and once as pattern.
    const QStringList entries{QStringLiteral(".AVI"), QStringLiteral(".JPG;*.JPEG;*.JPE"), QStringLiteral(".MP3")};
    EXPECT_EQ(frmSettings::exampleFilter(entries),
              QStringLiteral("Supported files|*.AVI;*.JPG;*.JPEG;*.JPE;*.MP3;|*.AVI|*.AVI|*.JPG;*.JPEG;*.JPE|*.JPG;*.JPEG;*.JPE|*.MP3|*.MP3"));
    // The comparison ignores case, and a pattern inside an entry counts for the whole entry, so
    // ".jpeg" gives the position of the JPG entry, 1.
    EXPECT_EQ(frmSettings::entryFor(entries, QStringLiteral(".jpeg")), 1);
    EXPECT_EQ(frmSettings::entryFor(entries, QStringLiteral(".jp")), 1) << "an entry that contains it";
    EXPECT_EQ(frmSettings::entryFor(entries, QString()), 0) << "no extension: the first entry";
    EXPECT_EQ(frmSettings::entryFor(entries, QStringLiteral(".txt")), -1);
}

TEST_F(CommandsTest, OpenDiskIndexOpensOneWindowPerDisk)
{
    addDisks({{7, 100, "Holiday"}, {8, 200, "Work"}});
    w->diskList()->setCurrentIndex(w->diskModel()->index(0, 0));
    w->mnuShowRecordIndex_Click();
    // Held in a QPointer because the window may be destroyed when the forms are unloaded at the
    // end.
    QPointer<QWidget> first = QLTModule::FindWindowByTitle(QStringLiteral("DISK #7 - [Holiday]"));
    ASSERT_FALSE(first.isNull());
    w->mnuShowRecordIndex_Click();
    int windows = 0;
    // All visible windows with this caption are counted. Looking the window up by its title would
    // find one and hide the fact that there are two.
    for (QWidget* top : QApplication::topLevelWidgets())
        windows += top->isVisible() && top->windowTitle() == QLatin1String("DISK #7 - [Holiday]");
    EXPECT_EQ(windows, 1) << "the open window is brought forward";
    w->diskList()->setCurrentIndex(w->diskModel()->index(1, 0));
    w->mnuShowRecordIndex_Click();
    EXPECT_NE(QLTModule::FindWindowByTitle(QStringLiteral("DISK #8 - [Work]")), nullptr);
    w->UnloadAllForms(true);
    // The window may be closed with its deletion still waiting, or already gone; both are
    // accepted.
    EXPECT_TRUE(first.isNull() || !first->isVisible()) << "the index windows close with the others";
}

TEST_F(CommandsTest, UnloadingClosesHiddenWindowsToo)
{
    frmFindFiles* search = frmFindFiles::ShowSearchWindow(w.get());
    ASSERT_NE(search, nullptr);
    // Hiding is not closing: the search window still exists and is still the one instance()
    // returns.
    search->hide();
    // A dialog that was never shown and that the main window has no pointer to, so it can only be
    // found among the top-level widgets.
    auto* hidden = new QDialog;
    hidden->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QDialog> other = hidden;
    w->UnloadAllForms(false);
    // Without this the closed windows would still exist, because their deletion is only posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmFindFiles::instance(), nullptr) << "the hidden search window is unloaded";
    EXPECT_TRUE(other.isNull());
    EXPECT_FALSE(store().value(QStringLiteral("General"), QStringLiteral("fFTab"), QString()).isEmpty())
        << "it unloaded as it always does, storing its settings";
}

TEST_F(CommandsTest, QuickGuideOpensAndNoMenuHidesTheToolbar)
{
    // "Quick Guide... (Internet)" opens the guide shipped with the program.
    QAction* guide = w->menuItem(QStringLiteral("mnuQuickGuide"));
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isEnabled());
    const QString page = QLTModule::AppPath() + QStringLiteral("help/quickguide.html");
    ASSERT_TRUE(QFile::exists(page));
    // Takes the place of the desktop's own opener, so that the address is recorded and no browser
    // starts. It has to exist before the action is triggered.
    tarnell::test::RecordingLauncher launcher;
    guide->trigger();
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0], QUrl::fromLocalFile(page));

    // No menu of the window's toolbars (one that could hide "Toolbar1").
    EXPECT_EQ(w->createPopupMenu(), nullptr);
}

TEST_F(CommandsTest, TheDriveBarsScrollBarRepeatsWithItsStoredDelaysFromTheStart)
{
    ScrollBar* bar = w->driveScrollBar();
    // These are the values the main window gives its scroll bar, checked before anything has been
    // pressed.
    EXPECT_EQ(bar->Max(), 50);
    EXPECT_EQ(bar->LargeChange(), 1170);
    EXPECT_EQ(bar->SmallChange(), 15);
    EXPECT_TRUE(bar->WheelScroll());
    EXPECT_FALSE(bar->ShowFocus());
    EXPECT_EQ(bar->Orientation(), 1);
    EXPECT_EQ(bar->FillColor(), tarnell::controls::kButtonFace);
    EXPECT_EQ(bar->BarDownColor(), tarnell::controls::kButtonLight);
    // The timers are not reached through the class but found as child objects by name, so the
    // names are part of what this test relies on.
    auto* repeatControl = bar->findChild<QTimer*>(QStringLiteral("RepeatControl"));
    auto* buttonRepeater = bar->findChild<QTimer*>(QStringLiteral("ButtonRepeater"));
    ASSERT_NE(repeatControl, nullptr);
    ASSERT_NE(buttonRepeater, nullptr);
    bar->setEnabledProperty(true);
    // With a width of 200 the point at x = 195 lies in the arrow at the right end.
    bar->resize(200, 16);
    const QPointF arrow(195, 8); // the right arrow
    QMouseEvent press(QEvent::MouseButtonPress, arrow, arrow, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    EXPECT_TRUE(repeatControl->isActive());
    // The very first press must already use the stored delays, 100 ms until the repeating starts
    // and 10 ms between the steps.
    EXPECT_EQ(repeatControl->interval(), 100);
    EXPECT_EQ(buttonRepeater->interval(), 10);
    QMouseEvent release(QEvent::MouseButtonRelease, arrow, arrow, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Letting go must stop the timer, otherwise the bar would scroll on by itself.
    QCoreApplication::sendEvent(bar, &release);
    EXPECT_FALSE(repeatControl->isActive());
}

TEST_F(CommandsTest, F8HandsTheSelectedNumbersAndCtrlEKeepsOffAReadOnlyCatalogue)
{
    addDisks({{3, 100, "Three"}, {10, 200, "Ten"}, {12, 300, "Twelve"}});
    w->diskList()->selectionModel()->clearSelection();
    for (int row = 0; row < w->diskModel()->rowCount(); ++row) {
        if (w->diskModel()->text(row, 2) != QLatin1String("Twelve"))
            w->diskList()->selectionModel()->select(w->diskModel()->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QString handed;
    // The hook stands in for the loaner window. It copies the selected numbers at the moment the
    // window would open, because they are shared state that may change afterwards.
    w->showLoanerDialog = [&] { handed = Globals::SelectedDiskIDs; };
    w->mnuLoaner_Click();
    // The disks' numbers are handed over, not their serials, which are 100 and 200.
    EXPECT_EQ(handed, QStringLiteral("3,10"));
    EXPECT_EQ(w->diskList()->selectionModel()->selectedRows().size(), 2) << "both selected again after the refill";

    QFile::setPermissions(path, QFileDevice::ReadOwner);
    w->diskList()->setCurrentIndex(w->diskModel()->index(0, 0));
    w->mnuEdit_Click();
    // Gives a details window that opens with a delay the time to appear, so that its absence means
    // something.
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no details window on a read-only catalogue";
}

TEST_F(CommandsTest, EditCategoriesOpensTheEditorAndTheDiskListFollowsItsChanges)
{
    addDisks({{1, 100, "One"}});
    // Column 6 shows the category's name. It has to hold something before the change, or the
    // comparison at the end would prove little.
    const QString before = w->diskModel()->text(0, 6);
    ASSERT_FALSE(before.isEmpty());
    QAction* command = w->menuItem(QStringLiteral("mnuEditCat"));
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    int dialogsOpen = 0;
    {
        ScriptedDialogs boxes;
        boxes.answerInput(QStringLiteral("Classics"));
        ModalScript script;
        // The step runs while trigger() is still waiting in the editor. A failed ASSERT in it ends
        // only the step, so the number of handled dialogs is checked after the trigger.
        script.then([&](QDialog* d) {
            auto* editor = qobject_cast<frmEditCat*>(d);
            ASSERT_NE(editor, nullptr) << d->windowTitle().toStdString();
            // Noted while the editor is open and compared later: one dialog during the command,
            // none after it.
            dialogsOpen = Globals::OpenDialogCount;
            ASSERT_EQ(editor->List1->count(), 1);
            editor->List1->setCurrentRow(0);
            // This button asks for the new name through an input box, which takes "Classics" from
            // the queue. The other button then closes the editor and lets the command finish.
            editor->Command1->click();
            EXPECT_EQ(editor->List1->item(0)->text(), QStringLiteral("Classics"));
            editor->Command4->click();
        });
        command->trigger();
        EXPECT_EQ(script.handled, 1);
    }
    EXPECT_EQ(dialogsOpen, 1);
    EXPECT_EQ(Globals::OpenDialogCount, 0);
    EXPECT_EQ(w->diskModel()->text(0, 6), QStringLiteral("Classics")) << "the disk list was read again";

    // Without a catalogue the command says so and opens nothing.
    Globals::CatalogConnection.reset();
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK);
    ModalScript none;
    w->mnuEditCat_Click();
    EXPECT_EQ(boxes.messages(),
              QStringList{QStringLiteral("No database is currently open!\nPlease open/create a databse from the file menu.")});
}

TEST_F(CommandsTest, MergingIsOfferedForAWritableCatalogueAndItsLogCanBeShown)
{
    // The items are brought up to date when the File menu is about to show. Sending that signal
    // does the same without opening a menu that would have to be closed again.
    const auto openFileMenu = [this] { Q_EMIT w->findChild<QMenu*>(QStringLiteral("mnuFile"))->aboutToShow(); };
    QAction* merge = w->menuItem(QStringLiteral("mnuMerge"));
    QAction* showLog = w->menuItem(QStringLiteral("mnuShowMergeLog"));
    ASSERT_NE(merge, nullptr);
    ASSERT_NE(showLog, nullptr);
    openFileMenu();
    EXPECT_TRUE(merge->isEnabled());
    EXPECT_TRUE(showLog->isEnabled());

    QFile::setPermissions(path, QFileDevice::ReadOwner);
    openFileMenu();
    EXPECT_FALSE(merge->isEnabled()) << "nothing can be merged into a write-protected catalogue";
    EXPECT_TRUE(showLog->isEnabled());
    // The permission is given back to show that the item follows the file each time the menu opens
    // and does not stay off.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    openFileMenu();
    EXPECT_TRUE(merge->isEnabled());

    // A log left by an earlier merge would be shown in place of the message this test expects.
    QFile::remove(tarnell::catalogue::MergeLogPath());
    ScriptedDialogs boxes;
    // OK closes the message about the log, and Cancel stops the merge at its warning, so the
    // catalogue is not touched.
    boxes.answer(Answer::OK).answer(Answer::Cancel);
    showLog->trigger();
    merge->trigger();
    const QStringList texts = boxes.messages();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("There is no import log."));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("WARNING!\nImporting data could corrupt your database."))) << qPrintable(texts[1]);
    EXPECT_TRUE(boxes.allAnswered());
}

TEST_F(CommandsTest, TheListsKeysWorkWhateverThePopupLastShowed)
{
    addDisks({{3, 100, "Three"}, {10, 200, "Ten"}});
    // Keys reach the shortcuts only in an active window, so the window is shown and the test waits
    // until it is active.
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->diskList()->setCurrentIndex(w->diskModel()->index(0, 0));
    w->diskList()->selectAll();
    w->prepareRecordPopup(); // the popup for several rows turns its edit item off
    // Makes sure of the starting point: if the item were still enabled, the key tests below would
    // prove nothing.
    ASSERT_FALSE(w->menuItem(QStringLiteral("mnuEdit"))->isEnabled());

    QString handed;
    w->showLoanerDialog = [&] { handed = Globals::SelectedDiskIDs; };
    QTest::keyClick(w.get(), Qt::Key_F8);
    EXPECT_EQ(handed, QStringLiteral("3,10"));

    // Ctrl+E edits the current disk all the same.
    w->diskList()->setCurrentIndex(w->diskModel()->index(1, 0));
    bool detailsShown = false;
    // The details window runs an event loop of its own, so the test cannot go on while it is open.
    // The timer fires inside that loop every 5 ms, notes the window and closes it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            detailsShown = true;
            modal->close();
        }
    });
    closer.start(5);
    QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
    // Allows for a window that opens only after the key event has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return detailsShown; }, 5000));

    // Del without a current row is only taken.
    w->diskList()->selectionModel()->clear();
    ScriptedDialogs script;
    QTest::keyClick(w.get(), Qt::Key_Delete);
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM CDS"), 2);
}

TEST_F(CommandsTest, F2ShowsTheSelectedDiskReadOnly)
{
    addDisks({{3, 100, "Three"}, {10, 200, "Ten"}});
    db().exec(QStringLiteral("UPDATE CDS SET Description = 'About ten' WHERE nID = 10"));
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    // No row selected: nothing happens.
    w->diskList()->selectionModel()->clear();
    w->diskList()->setCurrentIndex(QModelIndex());
    QTest::keyClick(w.get(), Qt::Key_F2);
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Collects what the dialog shows. The dialog is gone by the time the values are compared, so
    // they are copied out while it is open.
    struct Seen {
        QString caption, title, description;
        qint32 serial = 0;
        int dialogs = 0;
    } seen;
    // Used for both ways of opening the window. It reads everything first and sends Escape last,
    // because that closes the dialog and lets the command return.
    const auto look = [&](QDialog* d) {
        auto* f = qobject_cast<frmShowDescription*>(d);
        ASSERT_NE(f, nullptr);
        seen = {f->windowTitle(), f->FrameOuter->title(), f->Text1_0->toPlainText(), f->diskSerial(),
                Globals::OpenDialogCount};
        EXPECT_TRUE(f->Text1_0->isReadOnly());
        EXPECT_TRUE(f->Text2->isReadOnly());
        QTest::keyClick(f, Qt::Key_Escape);
    };
    {
        catalogtest::ModalScript modal;
        modal.then(look);
        w->diskList()->setCurrentIndex(w->diskModel()->index(1, 0));
        QTest::keyClick(w.get(), Qt::Key_F2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return modal.handled == 1; }, 5000));
    }
    EXPECT_EQ(seen.caption, QStringLiteral("Description"));
    EXPECT_EQ(seen.title, QStringLiteral("Ten"));
    EXPECT_EQ(seen.description, QStringLiteral("About ten"));
    // This is the serial, 200, and not the disk's number, which is 10.
    EXPECT_EQ(seen.serial, 200);
    EXPECT_EQ(seen.dialogs, 1) << "counted as an open dialog";
    // The count may drop a little after the dialog closes, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([] { return Globals::OpenDialogCount == 0; }, 2000));

    // The popup's item does the same.
    {
        catalogtest::ModalScript modal;
        modal.then(look);
        w->diskList()->setCurrentIndex(w->diskModel()->index(0, 0));
        // The popup is prepared first because that step decides which of its items are enabled for
        // the selected row.
        w->prepareRecordPopup();
        QAction* item = w->menuItem(QStringLiteral("mnuShowDescription"));
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return modal.handled == 1; }, 5000));
    }
    EXPECT_EQ(seen.title, QStringLiteral("Three"));
}

TEST_F(CommandsTest, AReopenCancelledAtThePasswordLeavesNoDiskListedAndEveryCommandSafe)
{
    addDisks({{1, 100, "One"}, {2, 200, "Lent"}});
    db().exec(QStringLiteral("INSERT INTO ADDRESSES (LOANERID, FIRSTNAME) VALUES (5, 'Ann'); "
                             "UPDATE CDS SET LOANERID = 5 WHERE nID = 2"));
    // The catalogue gets a password of its own and is opened with it.
    tarnell::catalogue::CloseDB();
    ASSERT_EQ(tarnell::catalogue::ChangeDBPassword(path, QString(), QStringLiteral("s3cret")), QString());
    tarnell::catalogue::OpenDatabase(path, QStringLiteral("s3cret"), w.get());
    ASSERT_TRUE(Data::IsDatabaseOpen(false));
    ASSERT_EQ(w->diskModel()->rowCount(), 2);

    // Compact; the reopen asks for the password, and the user cancels.
    {
        ScriptedDialogs boxes;
        // Two boxes are confirmed, the question and the report of success. The password window
        // that comes with the reopening is a real dialog and is turned away by the modal step.
        boxes.answer(Answer::OK).answer(Answer::OK);
        ModalScript modal;
        modal.then([](QDialog* d) { d->reject(); });
        tarnell::catalogue::mnuCompactDB_Click(w.get());
        EXPECT_EQ(boxes.messages(), (QStringList{QStringLiteral("Compact database now?"),
                                                 QStringLiteral("Database compacted successfully")}));
    }
    EXPECT_FALSE(Data::IsDatabaseOpen(false));
    EXPECT_EQ(w->diskModel()->rowCount(), 0) << "no disk is listed without a connection";

    // Whatever is still listed, the disk commands ask for a catalogue first.
    tarnell::catalogue::OpenDatabase(path, QStringLiteral("s3cret"), w.get());
    ASSERT_EQ(w->diskModel()->rowCount(), 2);
    // The connection is dropped without telling the window, so the list keeps its two rows and the
    // commands below act on a disk that can no longer be read.
    Globals::CatalogConnection.reset();
    // The row is found by its title, since the order of the list is not taken for granted.
    const int lent = w->diskModel()->text(0, 2) == QLatin1String("Lent") ? 0 : 1;
    w->diskList()->setCurrentIndex(w->diskModel()->index(lent, 0));
    w->prepareRecordPopup(); // a right-click on the lent disk
    const QString noCatalogue = QStringLiteral("No database is currently open!\nPlease open/create a databse from the file menu.");
    ScriptedDialogs boxes;
    // One answer for each of the three commands, each of which must show the same message and then
    // stop.
    boxes.answer(Answer::OK).answer(Answer::OK).answer(Answer::OK);
    w->mnuDeleteRecord_Click();
    w->mnuShowRecordIndex_Click();
    // The hook fails the test if it is called at all, so the command has to give up before it
    // reaches the loaner window.
    w->showLoanerDialog = [] { ADD_FAILURE() << "the loaner window opened without a catalogue"; };
    w->mnuLoaner_Click();
    EXPECT_EQ(boxes.messages(), (QStringList{noCatalogue, noCatalogue, noCatalogue}));
    EXPECT_EQ(QLTModule::FindWindowByTitle(QStringLiteral("DISK #2 - [Lent]")), nullptr);
}

TEST_F(CommandsTest, AfterTheOptionsTheLastSavedCatalogueIsOffered)
{
    const QString other = catalogueWithInfo(dir, QStringLiteral("films.kvr"), QStringLiteral("Films"));
    appSettings().LoadLast = true;
    // This is the entry CheckLoadLast reads. It names a catalogue other than the open one, which
    // is what makes the offer appear.
    store().setValue(QStringLiteral("General"), QStringLiteral("DB"), other);
    ScriptedDialogs script;
    script.answer(Answer::Yes);
    w->CheckLoadLast();
    EXPECT_EQ(script.messages(), QStringList{QLatin1Char('[') + other + QStringLiteral("]\nLoad last database now?")});
    EXPECT_EQ(Globals::CurrentCatalogPath, other);
    // The stored catalogue is now the open one. No answer is queued, and the number of boxes must
    // stay at 1.
    w->CheckLoadLast();
    EXPECT_EQ(script.shown().size(), 1) << "the open catalogue is not offered";
    appSettings().LoadLast = false;
    // Stored and open catalogue differ again, so an offer would be due; only the switch that was
    // turned off holds it back.
    store().setValue(QStringLiteral("General"), QStringLiteral("DB"), path);
    w->CheckLoadLast();
    EXPECT_EQ(script.shown().size(), 1) << "only with Load last on";
}
