// Starting while another program holds the last catalogue: at whichever stage
// of the open the other program has the file, the start says why the catalogue
// did not open, leaves the window taking input and keeps the catalogue as the
// last one, so the next start opens it.

#include "app/catalogue/globals.h"
#include "app/mainwindow/frmmain.h"
#include "app/shared/appsettings.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/app/catalogue/jetfixtures.h"
#include "tests/app/catalogue/oldcatalogue.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/statementhook.h"
#include "tests/support/stockshell.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using tarnell::dialogs::Answer;
using tarnell::test::BeforeStatement;
using tarnell::test::ScriptedDialogs;

namespace {

tarnell::SettingsStore& store() { return tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")); }

const QString kInUse = QStringLiteral("The catalogue is in use by another program. Try again later.");

// Another program holding the file with flock(2), as another copy of the
// program converting the same catalogue made by the Windows version does.
class FlockHolder {
public:
    ~FlockHolder() { release(); }
    bool hold(const QString& file)
    {
        holder_.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("--nonblock"), file,
                                                QStringLiteral("sh"), QStringLiteral("-c"),
                                                QStringLiteral("echo ready; exec cat")});
        QByteArray said;
        while (!said.contains("ready\n") && holder_.waitForReadyRead(30000))
            said += holder_.readAllStandardOutput();
        return said.contains("ready\n");
    }
    void release()
    {
        if (holder_.state() == QProcess::NotRunning)
            return;
        holder_.closeWriteChannel();
        if (!holder_.waitForFinished(30000))
            holder_.kill();
    }

private:
    QProcess holder_;
};

// Counts the keys pressed on a widget: an input block in front of it would
// keep them away.
class KeyCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

// The window takes the user's input: nothing modal over it, nothing that keeps
// a scan out, no busy pointer, and a real click and a key reach it.
void expectTakesInput(frmMain& w)
{
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Globals::OpenDialogCount, 0) << "a scan could not start";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the pointer still says the program is busy";
    QAction* autoScan = w.toolbarButton(QStringLiteral("tbAutoScan"));
    QWidget* button = w.findChild<QToolBar*>()->widgetForAction(autoScan);
    ASSERT_NE(button, nullptr);
    const bool before = autoScan->isChecked();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_NE(autoScan->isChecked(), before) << "the click did not reach the toolbar";
    QTest::mouseClick(button, Qt::LeftButton);
    KeyCounter keys;
    w.diskList()->installEventFilter(&keys);
    QTest::keyClick(w.diskList(), Qt::Key_Down);
    w.diskList()->removeEventFilter(&keys);
    EXPECT_EQ(keys.presses, 1) << "the key did not reach the disk list";
}

class HeldStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(store().filePath());
        appSettings() = AppSettings();
        MainState::AppName = QStringLiteral("Tarnell");
        MainState::StartCatalogPath.clear();
        catalogtest::resetShared();
        jetfixtures::useProgramAsConverter();
    }
    void TearDown() override { catalogtest::resetShared(); }
};

// The stages of the open, each with the moment the other program takes the
// file (the start of one of the program's statements, or before the start),
// what the start then says, and the answers the two starts need.
TEST_F(HeldStart, TheCatalogueStaysTheLastOneAndTheStartSaysWhyAtEveryStage)
{
    enum class Kind { Current, Old, Jet };
    struct Stage {
        const char* name;
        Kind kind;
        const char* takenAt; // nullptr: held before the start
        std::function<QStringList(const QString& path)> says;
        int answersNow;   // boxes of the failed start that ask (answered OK)
        int answersLater; // boxes of the second start
    };
    const auto upgradeQuestion = [](const QString& path) {
        return QLatin1Char('"') + path
            + QStringLiteral("\"\n(Old Discs)\n\nNeeds to be upgraded to Version 13\nIt is strongly recomended that "
                             "you backup the database before you upgrade.\n\nDo you want to upgrade it now?");
    };
    const Stage stages[] = {
        {"the password check", Kind::Current, nullptr,
         [](const QString&) { return QStringList{kInUse + QStringLiteral("\nCode -2147467259")}; }, 1, 0},
        {"the version read", Kind::Current, "SELECT VERSION FROM DBINFO",
         [](const QString&) { return QStringList{kInUse}; }, 1, 0},
        {"the catalogue's own open", Kind::Current, "SELECT name, sql FROM sqlite_master WHERE type = 'table'",
         [](const QString&) {
             return QStringList{QStringLiteral("OpenDatabase():\n") + kInUse + QStringLiteral("\nCode:-2147467259")};
         },
         1, 0},
        {"an upgrade's take", Kind::Old, "PRAGMA main.locking_mode = EXCLUSIVE",
         [&](const QString& path) {
             return QStringList{upgradeQuestion(path), QStringLiteral("Error compacting database.\n") + kInUse,
                                QStringLiteral("Error compacting database, unable to continue database-update.\n\n"
                                               "The database was left as it was before the update."),
                                QStringLiteral("Upgrade failed!\n\nDatabase is not compatible with this version of "
                                               "Tarnell and cannot be opened!")};
         },
         4, 2},
        {"a conversion's hold", Kind::Jet, nullptr,
         [](const QString& path) {
             return QStringList{QLatin1Char('"') + path
                                + QStringLiteral("\"\n\nThe catalogue could not be converted.\nThe catalogue is being "
                                                 "converted already.\n\nThe catalogue file was left as it was.")};
         },
         1, 2},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        QTemporaryDir dir;
        QString path;
        switch (stage.kind) {
        case Kind::Current:
            path = catalogtest::catalogueWithInfo(dir, QStringLiteral("held.kvr"), QStringLiteral("Held"));
            break;
        case Kind::Old: {
            path = dir.filePath(QStringLiteral("old.kvr"));
            catalogtest::OldCatalogue old;
            old.version = 12;
            catalogtest::writeOldCatalogue(path, old);
            break;
        }
        case Kind::Jet:
            path = jetfixtures::copyFixture(dir, QStringLiteral("catalogue13"), QStringLiteral("windows.kvr"));
            break;
        }
        store().setValue(QStringLiteral("General"), QStringLiteral("DB"), path);

        tarnell::test::stockshell::Holder shell;
        FlockHolder flock;
        QString why;
        const auto take = [&] {
            if (stage.kind == Kind::Jet)
                ASSERT_TRUE(flock.hold(path));
            else
                ASSERT_TRUE(shell.hold(path, "BEGIN EXCLUSIVE", &why)) << why.toStdString();
        };
        std::optional<BeforeStatement> atStage;
        if (stage.takenAt)
            atStage.emplace(QString::fromLatin1(stage.takenAt), take);
        else
            take();
        {
            ScriptedDialogs script;
            for (int i = 0; i < stage.answersNow; ++i)
                script.answer(Answer::OK);
            frmMain w;
            w.Form_Load(QString());
            EXPECT_TRUE(!atStage || atStage->ran()) << "the other program never took the file";
            EXPECT_EQ(script.messages().join(QStringLiteral(" | ")).toStdString(),
                      stage.says(path).join(QStringLiteral(" | ")).toStdString());
            EXPECT_FALSE(Data::IsDatabaseOpen(false));
            EXPECT_EQ(w.diskFrame()->title().toStdString(), "Noname database");
            expectTakesInput(w);
            w.close();
        }
        atStage.reset();
        EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("DB")).toStdString(), path.toStdString())
            << "the catalogue that could not be opened is still the last one";

        // Let go; the next start opens it without a word.
        shell.release();
        flock.release();
        catalogtest::resetShared();
        {
            ScriptedDialogs script;
            for (int i = 0; i < stage.answersLater; ++i)
                script.answer(Answer::OK);
            frmMain w;
            w.Form_Load(QString());
            EXPECT_EQ(Globals::CurrentCatalogPath.toStdString(), path.toStdString());
            EXPECT_TRUE(Data::IsDatabaseOpen(false));
            EXPECT_NE(w.diskFrame()->title().toStdString(), "Noname database");
            expectTakesInput(w);
            w.close();
        }
        EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("DB")).toStdString(), path.toStdString());
        catalogtest::resetShared();
    }
}

// A catalogue named on the command line that another program holds: the last
// catalogue stays the last one, and the next start without a command line
// opens it.
TEST_F(HeldStart, AHeldCatalogueOnTheCommandLineLeavesTheLastOneAsItWas)
{
    QTemporaryDir dir;
    const QString last = catalogtest::catalogueWithInfo(dir, QStringLiteral("last.kvr"), QStringLiteral("Last"));
    const QString held = catalogtest::catalogueWithInfo(dir, QStringLiteral("held.kvr"), QStringLiteral("Held"));
    store().setValue(QStringLiteral("General"), QStringLiteral("DB"), last);
    tarnell::test::stockshell::Holder shell;
    QString why;
    ASSERT_TRUE(shell.hold(held, "BEGIN EXCLUSIVE", &why)) << why.toStdString();
    {
        ScriptedDialogs script;
        script.answer(Answer::OK);
        frmMain w;
        w.Form_Load(held);
        EXPECT_EQ(script.messages().join(QStringLiteral(" | ")).toStdString(),
                  (kInUse + QStringLiteral("\nCode -2147467259")).toStdString());
        expectTakesInput(w);
        w.close();
    }
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("DB")).toStdString(), last.toStdString());
    catalogtest::resetShared();
    frmMain w;
    w.Form_Load(QString());
    EXPECT_EQ(Globals::CurrentCatalogPath.toStdString(), last.toStdString());
    EXPECT_EQ(w.diskFrame()->title().toStdString(), "Last");
    w.close();
}

} // namespace
