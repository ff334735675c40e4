/*
 * Runs the main window's update check against a loopback http server and compares what the user
 * sees, what is stored and what the server was asked. The fixture loads a real frmMain whose
 * newAutoUpdate factory builds the network component from the fixture's own switches, so a test
 * sets those and serves a description first, then starts a check from the menu or through the
 * timer's slot. Answers and window handlers are queued beforehand, because boxes and windows open
 * inside the call that starts the check. The settings store, appSettings() and MainState outlive a
 * single test, so SetUp brings them to a known state before the window loads.
 */
#include "app/mainwindow/frmautoupdate.h"
#include "app/mainwindow/frmmain.h"
#include "app/mainwindow/frmsettings.h"
#include "app/mainwindow/startup.h"
#include "app/shared/appsettings.h"
#include "platform/settings/settingsstore.h"
#include "platform/update/autoupdate.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/support/loopbackhttp.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using catalogtest::ModalScript;
using tarnell::dialogs::Answer;
using tarnell::dialogs::Icon;
using tarnell::test::LoopbackHttpServer;
using tarnell::test::RecordingLauncher;
using tarnell::test::ScriptedDialogs;
using tarnell::update::Version;

namespace {

// Tests seed this store before a check and read from it afterwards what the window has saved. The
// name is the one SetUp puts in MainState::AppName.
tarnell::SettingsStore& store() { return tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")); }

// Both the path a description is served under and the entry expected in server.requested.
const QString kPath = QStringLiteral("/files/autoupdate/kvr.aud");

// Gives the stored text, to be compared with Version::text(), not display(). Tests that must tell
// "never stored" from an empty value ask store().contains() instead.
QString dismissed() { return store().value(QStringLiteral("Update"), QStringLiteral("VersionString")); }

// Gives each test a loaded window with its check after start already spent, and a server that has
// nothing to offer until the test calls offer().
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This comes before the window is made: a VersionString left by an earlier test would
        // silence the offers the silent checks wait for.
        QFile::remove(store().filePath());
        appSettings() = AppSettings();
        MainState::AppName = QStringLiteral("Tarnell");
        MainState::UpdateAddress = server.url(kPath);
        w = std::make_unique<frmMain>();
        // The component as the program has it, but allowed to ask the test's http
        // server, with a network the test switches off. The time limit is short only
        // where the server stays silent: a loaded machine may take long to answer.
        w->newAutoUpdate = [this] {
            // Counted so that a test can show that a check ended before a component was even made.
            ++components;
            tarnell::update::NetworkAutoUpdate::Options o;
            // plainHttp and timeoutMs are copied when a component is made, so a change acts from
            // the next one on. online is captured by reference through the fixture and is read
            // whenever the component asks.
            o.plainHttp = plainHttp;
            o.timeoutMs = timeoutMs;
            o.online = [this] { return online; };
            return std::make_unique<tarnell::update::NetworkAutoUpdate>(std::move(o));
        };
        // The factory has to be in place before the load, so that a check begun by the window
        // cannot use the program's own component.
        w->Form_Load(QString());
        // The check after start is used up here, switched off, so that it cannot run on
        // its own later; the tests make each check themselves.
        appSettings().AutoUpdate = false;
        w->Timer_Autoupdate_Timer();
    }
    void TearDown() override
    {
        w->close();
        w.reset();
        // The address holds this fixture's server, which ends with the test, so it must not stay
        // behind in the static member.
        MainState::UpdateAddress.clear();
    }

    // A description offering that version of a file on the update host.
    void offer(const Version& v, const QString& notes = QStringLiteral("Faster scans."))
    {
        // Kept in the fixture so that a test can compare the address shown and the address opened
        // with the one served.
        fileUrl = server.url(QStringLiteral("/files/tarnell-") + v.text() + QStringLiteral(".tar.xz"));
        // Header lines come first, then an empty line, then the notes. The empty line is what
        // separates the two, so notes may themselves contain colons and line breaks.
        server.serve(kPath, (QStringLiteral("Tarnell-Update: 1\nVersion: ") + v.text() + QStringLiteral("\nFile: ")
                             + fileUrl + QStringLiteral("\nSize: 14.2 MB\nDate: 2026-03-01\n\n") + notes)
                                .toUtf8());
    }
    // Calls the timer's slot directly instead of waiting for the timer. The switch is set first
    // because the slot asks nothing while it is off, and it stays on afterwards.
    void silentCheck()
    {
        appSettings().AutoUpdate = true;
        w->Timer_Autoupdate_Timer();
    }
    // The smallest step up: 1.2.3 gives 1.2.4, so a comparison that overlooks the revision would
    // fail.
    static Version newer() { const Version o = programVersion(); return {o.Major, o.Minor, o.Revision + 1}; }
    // Steps down by one and borrows from the next part when a part is 0: 1.2.3 gives 1.2.2, 1.2.0
    // gives 1.1.99 and 1.0.0 gives 0.99.99. It needs a program version above 0.0.0.
    static Version older()
    {
        const Version o = programVersion();
        if (o.Revision > 0)
            return {o.Major, o.Minor, o.Revision - 1};
        if (o.Minor > 0)
            return {o.Major, o.Minor - 1, 99};
        return {o.Major - 1, 99, 99};
    }
    // Builds the whole text of the error box, which is matched character for character. Only the
    // description and the code vary: with code 2 the second line ends in "Code 2".
    static QString errorText(const QString& description, int code)
    {
        return QStringLiteral("Tarnell was unable to check for updates\nErorr:") + description + QStringLiteral(" Code ")
            + QString::number(code) + QStringLiteral("\n\nThe server may be busy. Please try again later.");
    }

    // Declared before w: members are destroyed in reverse order, so the server outlives a window
    // that is still held there.
    LoopbackHttpServer server;
    int components = 0; // update components made
    std::unique_ptr<frmMain> w;
    QString fileUrl;
    bool online = true;
    // On by default because the loopback server speaks plain http; the test of the https rule
    // turns it off.
    bool plainHttp = true;
    int timeoutMs = 20000;
};

} // namespace

TEST_F(UpdateCheckTest, ANewerVersionIsOfferedAndDownloadNowHandsItsAddressToTheBrowser)
{
    // The version about to be offered is already stored as dismissed. That silences the silent
    // check, so this shows that the menu pays no heed to it.
    store().setValue(QStringLiteral("Update"), QStringLiteral("VersionString"), newer().text());
    // The tags in the notes must come back as typed, which shows that the notes are set as plain
    // text.
    offer(newer(), QStringLiteral("What's new:\n- <b>not markup</b>"));
    ASSERT_TRUE(w->menuItem(QStringLiteral("mnuCheckProductUpdates"))->isEnabled());
    RecordingLauncher launcher;
    ScriptedDialogs script;
    // Queued now because the box appears inside trigger() below, after the download button is
    // clicked.
    script.answer(Answer::OK);
    ModalScript modal;
    modal.then([&](QDialog* d) {
        auto* f = qobject_cast<frmAutoUpdate*>(d);
        // A failed ASSERT in a lambda leaves only the lambda, not the test around it.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Tarnell"));
        EXPECT_EQ(f->currentVersion()->text(), programVersion().display());
        EXPECT_EQ(f->newVersion()->text(), newer().display());
        EXPECT_EQ(f->fileSize()->text(), QStringLiteral("14.2 MB"));
        EXPECT_EQ(f->fileAddress()->text(), fileUrl) << "the user sees where the browser goes";
        EXPECT_EQ(f->whatsNew()->toPlainText(), QStringLiteral("What's new:\n- <b>not markup</b>"));
        EXPECT_TRUE(launcher.opened.isEmpty()) << "nothing opened before the user says so";
        f->downloadButton()->click();
    });
    w->menuItem(QStringLiteral("mnuCheckProductUpdates"))->trigger();
    EXPECT_EQ(modal.handled, 1) << "the menu offers a version dismissed before again";
    EXPECT_FALSE(w->updateCheckRunning());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text, QStringLiteral("Please do not exit Tarnell before the download has complete. "
                                                     "Otherwise the download will be canceled."));
    EXPECT_EQ(script.shown()[0].icon, Icon::Exclamation);
    // Comparing the whole list also proves that the address was opened only once.
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(fileUrl)});
    EXPECT_TRUE(launcher.started.isEmpty()) << "nothing downloaded is run";
    EXPECT_EQ(dismissed(), newer().text());
}

// The failed launch leaves VersionString unwritten, so a later silent check can offer the same
// version again.
TEST_F(UpdateCheckTest, ADownloadThatCannotStartKeepsTheVersionOnOffer)
{
    offer(newer());
    RecordingLauncher launcher;
    launcher.succeed = false;
    ScriptedDialogs script;
    // The first answer is for the notice before the download, the second for the error box that
    // follows the failed launch.
    script.answer(Answer::OK).answer(Answer::OK);
    ModalScript modal;
    modal.then([](QDialog* d) { qobject_cast<frmAutoUpdate*>(d)->downloadButton()->click(); });
    w->mnuCheckProductUpdates_Click();
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[1].text, QStringLiteral("Error downloading file!"));
    EXPECT_EQ(script.shown()[1].icon, Icon::Exclamation);
    EXPECT_FALSE(store().contains(QStringLiteral("Update"), QStringLiteral("VersionString")));
}

// The blocks depend on their order, as each starts from what the one before left in the store: the
// close box leaves it empty, so the second check offers again; Ignore fills it, so the third check
// is silent; then the menu offers regardless.
TEST_F(UpdateCheckTest, IgnoreAndEscStoreTheVersionTheCloseBoxStoresNothing)
{
    offer(newer());
    RecordingLauncher launcher;
    ScriptedDialogs script;
    {
        // Each block has its own script, so handled counts the windows of that one check.
        ModalScript modal;
        modal.then([](QDialog* d) { d->close(); });
        silentCheck();
        EXPECT_EQ(modal.handled, 1) << "the silent check shows an offer too";
    }
    EXPECT_FALSE(store().contains(QStringLiteral("Update"), QStringLiteral("VersionString")));
    {
        ModalScript modal;
        modal.then([](QDialog* d) { qobject_cast<frmAutoUpdate*>(d)->ignoreButton()->click(); });
        silentCheck();
        EXPECT_EQ(modal.handled, 1) << "closed by its close box, the same version is offered again";
    }
    EXPECT_EQ(dismissed(), newer().text());
    {
        ModalScript modal; // none may open: the ignored version is passed over in silence
        silentCheck();
        EXPECT_EQ(modal.handled, 0);
    }
    {
        ModalScript modal;
        modal.then([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        w->mnuCheckProductUpdates_Click();
        EXPECT_EQ(modal.handled, 1) << "on demand it is offered again";
    }
    EXPECT_EQ(dismissed(), newer().text()) << "Esc is Ignore";
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST_F(UpdateCheckTest, IgnoringOneVersionDoesNotHideAnother)
{
    // Run together, 1.12.3 and 11.2.3 were both "1123".
    const Version own = programVersion();
    // Both have a higher major number than the program, so either would be offered on its own.
    // Only a is stored as dismissed while b is served, so b must still appear.
    const Version a{own.Major + 1, 12, 3};
    const Version b{own.Major + 11, 2, 3};
    store().setValue(QStringLiteral("Update"), QStringLiteral("VersionString"), a.text());
    offer(b);
    ModalScript modal;
    modal.then([&](QDialog* d) {
        EXPECT_EQ(qobject_cast<frmAutoUpdate*>(d)->newVersion()->text(), b.display());
        d->close();
    });
    silentCheck();
    EXPECT_EQ(modal.handled, 1);
}

TEST_F(UpdateCheckTest, NoNewerVersionIsSaidOnlyOnDemand)
{
    // The equal version tests the boundary of "newer", the older one the range below it.
    for (const Version& v : {programVersion(), older()}) {
        offer(v);
        {
            // The inner block ends this script before the next one is made, so that the expected
            // box and the forbidden one are kept apart.
            ScriptedDialogs script;
            script.answer(Answer::OK);
            w->mnuCheckProductUpdates_Click();
            ASSERT_EQ(script.shown().size(), 1) << v.text().toStdString();
            EXPECT_EQ(script.shown()[0].text,
                      QStringLiteral("No new updates is available, you already have the most recent version."));
            EXPECT_EQ(script.shown()[0].icon, Icon::Information);
        }
        ScriptedDialogs silent; // fails the test on any box
        silentCheck();
        EXPECT_TRUE(silent.shown().isEmpty());
    }
    // Two versions with two checks each make four requests, so the silent checks did ask the
    // server and were not just skipped.
    EXPECT_EQ(server.requested.size(), 4);
}

TEST_F(UpdateCheckTest, FailuresShowTheErrorBoxOnDemandAndNothingInTheSilentCheck)
{
    LoopbackHttpServer::Response big;
    // The header is well formed and names a high version, so only the size can be at fault: the
    // 100 * 1024 filler bytes alone are 102400, above the limit of 64 KB, which is 65536.
    big.body = QByteArray("Tarnell-Update: 1\nVersion: 99.0.0\nFile: ") + server.url(QStringLiteral("/f")).toUtf8()
        + "\n\n" + QByteArray(100 * 1024, 'x');
    LoopbackHttpServer::Response silent;
    // The server leaves the request unanswered, so that only the time limit can end the check.
    silent.silent = true;
    const struct {
        const char* what;
        LoopbackHttpServer::Response response;
        QString description;
        int code;
    } cases[] = {
        {"malformed", {200, "OK", "<html>gone</html>", true, false, {}},
         QStringLiteral("The answer of the update server is not an update description: its first line is not "
                        "\"Tarnell-Update: 1\"."),
         7},
        {"oversized", big, QStringLiteral("The answer of the update server is larger than 64 KB."), 6},
        {"slow", silent, QStringLiteral("The update server did not answer within 0.3 seconds."), 5},
    };
    for (const auto& c : cases) {
        server.serve(kPath, c.response);
        // The factory reads this for the next component. 300 milliseconds become the "0.3 seconds"
        // of the expected text; the other cases get ample time, so that a slow machine does not
        // turn them into timeouts.
        timeoutMs = c.response.silent ? 300 : 20000;
        {
            ScriptedDialogs script;
            script.answer(Answer::OK);
            w->mnuCheckProductUpdates_Click();
            ASSERT_EQ(script.shown().size(), 1) << c.what;
            EXPECT_EQ(script.shown()[0].text, errorText(c.description, c.code)) << c.what;
            EXPECT_EQ(script.shown()[0].icon, Icon::Exclamation);
            EXPECT_EQ(script.shown()[0].title, QStringLiteral("Tarnell"));
        }
        ScriptedDialogs quiet;
        ModalScript none;
        // The same failure again, now unasked for: neither a box nor a window may appear.
        silentCheck();
        EXPECT_TRUE(quiet.shown().isEmpty()) << c.what;
        EXPECT_EQ(none.handled, 0) << c.what;
    }
}

TEST_F(UpdateCheckTest, TheSilentCheckSaysSoInTheStatusBarWhileItRuns)
{
    offer(older());
    QStringList during;
    // Called while the check is waiting for its answer, so it catches the text that is gone again
    // once silentCheck() returns.
    server.onRequest = [&](const QString&) { during << w->statusPanel(1)->text(); };
    // A text to be put back: the check must restore what the panel showed before, not clear it.
    w->statusPanel(1)->setText(QStringLiteral("/home/u/discs.kvr"));
    // A layout pass while the check runs leaves the panel alone.
    QTimer::singleShot(0, w.get(), [this] { w->ScalePanes(); });
    silentCheck();
    EXPECT_EQ(during, QStringList{QStringLiteral("Checking for updates...")});
    EXPECT_EQ(w->statusPanel(1)->text(), QStringLiteral("/home/u/discs.kvr"));
    EXPECT_FALSE(w->updateCheckRunning());

    // Switched off, it neither asks nor shows anything.
    appSettings().AutoUpdate = false;
    // Emptied so that only a request made with the switch off could add an entry.
    during.clear();
    w->Timer_Autoupdate_Timer();
    EXPECT_TRUE(during.isEmpty());
    // The one request belongs to the first check.
    EXPECT_EQ(server.requested.size(), 1);
}

TEST_F(UpdateCheckTest, TheSilentCheckRunsByItselfAfterStartWhenSwitchedOn)
{
    offer(older());
    // Stored before Form_Load, because SetUp left appSettings().AutoUpdate off and the new window
    // has to take the switch from the store.
    store().setValue(QStringLiteral("General"), QStringLiteral("AutoUpdate"), QStringLiteral("-1"));
    // A second window is needed, since w has already used up its check after start.
    frmMain second;
    // The copied factory still points to this fixture, which outlives the local window. It is set
    // before the load, as in SetUp.
    second.newAutoUpdate = w->newAutoUpdate;
    second.Form_Load(QString());
    // The request is recorded while the check still runs, so the wait also covers its end;
    // otherwise close() could come in the middle of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.requested.isEmpty() && !second.updateCheckRunning(); }, 20000));
    EXPECT_EQ(server.requested, QStringList{kPath});
    second.close();
}

TEST_F(UpdateCheckTest, WithoutNetworkOnlyTheMenuSaysSo)
{
    // A newer version is served all the same, so the silence below comes from the missing network
    // and not from a lack of news.
    online = false;
    offer(newer());
    {
        ScriptedDialogs quiet;
        ModalScript none;
        silentCheck();
        EXPECT_TRUE(quiet.shown().isEmpty());
    }
    ScriptedDialogs script;
    script.answer(Answer::OK);
    w->mnuCheckProductUpdates_Click();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text, errorText(QStringLiteral("No network connection is available."), 2));
    // The check gives up before it contacts the server.
    EXPECT_TRUE(server.requested.isEmpty());
}

TEST_F(UpdateCheckTest, AnUpdateAddressThatIsNotHttpsIsRefused)
{
    plainHttp = false; // as in the program
    offer(newer());
    ScriptedDialogs script;
    script.answer(Answer::OK);
    w->mnuCheckProductUpdates_Click();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text,
              errorText(QStringLiteral("The update address \"") + server.url(kPath)
                            + QStringLiteral("\" (setting \"UpdateURL\" of section \"General\") is not an https "
                                             "address; no update check is made there."),
                        1));
    // The scheme is checked before any request: the newer version waiting on the server is never
    // fetched.
    EXPECT_TRUE(server.requested.isEmpty());
}


// The program knows no update server: at the first start the address is
// empty (read by the program's entry), and nothing is asked.
TEST_F(UpdateCheckTest, AtFirstStartNoUpdateAddressIsSet)
{
    const QString given = QStringLiteral("https://updates.example.org/kvr.aud");
    // Two rounds: without a stored address the program must end up with an empty one, and with a
    // stored address it must read exactly that.
    for (const QString& stored : {QString(), given}) {
        QFile::remove(store().filePath());
        // In the first round the key is not written at all, so it is the missing key that is
        // tested, not an empty value.
        if (!stored.isEmpty())
            store().setValue(QStringLiteral("General"), QStringLiteral("UpdateURL"), stored);
        // Switched off so that the start makes no request to the address given.
        store().setValue(QStringLiteral("General"), QStringLiteral("AutoUpdate"), QStringLiteral("0"));
        // Differs from both expected values, so the comparison at the end proves that the entry
        // assigned the address.
        MainState::UpdateAddress = QStringLiteral("not read");
        // The entry's window, closed once it is up, as File > Exit closes it.
        QTimer closer;
        // StartUp::Main returns only after its window is closed, so the closing has to come from a
        // timer. It repeats: a tick that finds no visible window does nothing and the next one
        // looks again.
        QObject::connect(&closer, &QTimer::timeout, [this] {
            QPointer<QWidget> entrys;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                // The fixture's own window is a frmMain too and must stay open, hence the test
                // against w.
                if (qobject_cast<frmMain*>(top) && top != w.get() && top->isVisible())
                    entrys = top;
            }
            if (entrys)
                entrys->close();
        });
        closer.start(20);
        EXPECT_EQ(StartUp::Main({QStringLiteral("tarnell")}), 0);
        EXPECT_EQ(MainState::UpdateAddress, stored);
    }
}

TEST_F(UpdateCheckTest, WithoutAnAddressNothingIsAskedAndTheMenuSaysWhereToSetIt)
{
    // There is something to offer, so a check made in spite of the missing address would show.
    offer(newer());
    MainState::UpdateAddress.clear();
    // Counts from here on, whatever SetUp has made.
    components = 0;
    {
        ScriptedDialogs quiet;
        ModalScript none;
        w->statusPanel(1)->setText(QStringLiteral("/home/u/discs.kvr"));
        silentCheck();
        EXPECT_TRUE(quiet.shown().isEmpty());
        EXPECT_EQ(w->statusPanel(1)->text(), QStringLiteral("/home/u/discs.kvr"));
    }
    ScriptedDialogs script;
    script.answer(Answer::OK);
    w->menuItem(QStringLiteral("mnuCheckProductUpdates"))->trigger();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text,
              QStringLiteral("No update address is set, so Tarnell cannot check for updates.\n\nSet the address of your "
                             "update server under Advanced > Settings..., General Settings, \"Update address\"."));
    EXPECT_EQ(script.shown()[0].icon, Icon::Information);
    EXPECT_EQ(components, 0) << "no update component, no request";
    EXPECT_TRUE(server.requested.isEmpty());
}

TEST_F(UpdateCheckTest, TheOptionsDialogSetsTheUpdateAddress)
{
    offer(older());
    const QString address = server.url(kPath);
    MainState::UpdateAddress.clear();
    ModalScript modal;
    // The two handlers are used in order, one for each opening of the settings window.
    modal.then([&](QDialog* d) {
        auto* options = qobject_cast<frmSettings*>(d);
        ASSERT_NE(options, nullptr);
        QLineEdit* field = options->field(QStringLiteral("txtUpdateURL"));
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->text().isEmpty());
        // Blanks are put around the address on purpose; the window must store it without them.
        field->setText(QStringLiteral("  ") + address + QStringLiteral(" "));
        options->Command1_Click();
    });
    modal.then([&](QDialog* d) {
        auto* options = qobject_cast<frmSettings*>(d);
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->field(QStringLiteral("txtUpdateURL"))->text(), address) << "shown again as set";
        // Leaves by cancelling, so that the second look changes nothing.
        d->reject();
    });
    w->mnuSettings_Click();
    EXPECT_EQ(MainState::UpdateAddress, address);
    EXPECT_EQ(store().value(QStringLiteral("General"), QStringLiteral("UpdateURL")), address) << "saved with the settings";
    w->mnuSettings_Click();

    ScriptedDialogs script;
    script.answer(Answer::OK);
    w->mnuCheckProductUpdates_Click();
    // The new address is used by the very next check, without a restart.
    EXPECT_EQ(server.requested, QStringList{kPath});
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text,
              QStringLiteral("No new updates is available, you already have the most recent version."));
}
