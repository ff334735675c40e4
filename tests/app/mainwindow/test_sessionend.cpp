// Ending with the desktop session: SIGTERM, SIGHUP and SIGINT, and the session
// manager's requests, end the program as File > Exit does, also in the middle
// of a modal window or a scan.

#include "app/about/frmsplash.h"
#include "app/catalogue/globals.h"
#include "app/mainwindow/frmmain.h"
#include "app/mainwindow/sessionend.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/scanning/frmdrivescanner.h"
#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "folderscanner/folderscanner.h"
#include "platform/core/programend.h"
#include "platform/dialogs/dialogs.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/support/fakevolumes.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace catalogtest;
using tarnell::SettingsStore;
using tarnell::dialogs::Answer;
using tarnell::test::FakeVolumes;
using tarnell::test::ScriptedDialogs;

namespace {

SettingsStore& store() { return SettingsStore::forApp(QStringLiteral("Tarnell")); }

QString integrity(const QString& catalogue)
{
    auto c = tarnell::catalogue::ConnectCatalog(catalogue, QString());
    auto q = c->prepare(QStringLiteral("PRAGMA integrity_check"));
    return q.step() ? q.text(0) : QString();
}

// Runs the program's event loop around `start` until something ends every
// loop, as the program's entry runs it; then closes the window as the entry
// does. Returns the loop's exit code.
int runUntilEnd(frmMain& w, const std::function<void()>& start)
{
    QTimer::singleShot(0, &w, start);
    QTimer hang; // only against a test that would never return
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] {
        ADD_FAILURE() << "the program did not end";
        QCoreApplication::exit(99);
    });
    hang.start(120000);
    const int code = QApplication::exec();
    hang.stop();
    w.close();
    return code;
}

class SessionEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(store().filePath());
        store().setValue(QStringLiteral("General"), QStringLiteral("ShowSplash"), QStringLiteral("0"));
        appSettings() = AppSettings();
        MainState::AppName = QStringLiteral("Tarnell");
        MainState::StartCatalogPath.clear();
        MainState::UpdateAddress.clear();
        MainState::AboutMode = false;
        MainState::AboutShowing = false;
        Globals::OpenDialogCount = 0;
        useNewCatalogue(QStringLiteral("discs.kvr"));
    }
    void TearDown() override
    {
        tarnell::programend::resetForTests();
        resetShared();
        MainState::AboutMode = false;
    }
    // The catalogue the program opens at start (the last one).
    void useNewCatalogue(const QString& file)
    {
        catalogue = catalogueWithInfo(dir, file, QStringLiteral("Discs"));
        store().setValue(QStringLiteral("General"), QStringLiteral("DB"), catalogue);
    }
    // What File > Exit leaves behind: the window unloaded, the settings (the
    // catalogue among them) saved, no dialog counted, the catalogue sound.
    void expectEndedAsExitEnds(const frmMain& w, const char* what)
    {
        EXPECT_TRUE(w.unloaded()) << what;
        EXPECT_FALSE(w.isVisible()) << what;
        EXPECT_EQ(SettingsStore(store().filePath()).value(QStringLiteral("General"), QStringLiteral("DB")), catalogue)
            << what;
        EXPECT_EQ(Globals::OpenDialogCount, 0) << what;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << what;
        EXPECT_EQ(integrity(catalogue), QStringLiteral("ok")) << what;
    }

    QTemporaryDir dir;
    QString catalogue;
};

} // namespace

// The real program, started offscreen with a home of its own and a catalogue,
// ended by each signal: it leaves as File > Exit leaves.
TEST(ProgramEnd, EachSignalEndsTheRunningProgramAsExitDoes)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnell");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << qPrintable(program);
    const struct {
        int number;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
    for (const auto& c : cases) {
        QTemporaryDir home;
        for (const char* sub : {"config", "data", "cache", "run"})
            ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(sub)));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString catalogue = catalogueWithInfo(home, QStringLiteral("My Discs.kvr"), QStringLiteral("My Discs"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarnell.startup.info=true"));
        QProcess p;
        p.setProcessEnvironment(env);
        // As a terminal starts it: the three signals as the system gives them
        // (a test runner in the background may have SIGINT ignored).
        p.setChildProcessModifier([] {
            ::signal(SIGTERM, SIG_DFL);
            ::signal(SIGHUP, SIG_DFL);
            ::signal(SIGINT, SIG_DFL);
        });
        p.start(program, {catalogue});
        ASSERT_TRUE(p.waitForStarted(60000)) << c.name;

        // The start-up log ends with the help pages; the program then runs.
        QByteArray log;
        QElapsedTimer waited;
        waited.start();
        while (!log.contains("tarnell.startup: help:") && p.state() == QProcess::Running && waited.elapsed() < 120000) {
            p.waitForReadyRead(1000);
            log += p.readAllStandardError();
        }
        ASSERT_TRUE(log.contains("tarnell.startup: help:")) << c.name << "\n" << log.constData();
        const QString lock = home.filePath(QStringLiteral("run/Tarnell.lock"));
        EXPECT_TRUE(QFileInfo::exists(lock)) << c.name;

        ASSERT_EQ(::kill(pid_t(p.processId()), c.number), 0) << c.name;
        ASSERT_TRUE(p.waitForFinished(120000)) << c.name;
        log += p.readAllStandardError();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name << "\n" << log.constData();
        EXPECT_EQ(p.exitCode(), 0) << c.name << "\n" << log.constData();

        const SettingsStore written(home.filePath(QStringLiteral("config/Tarnell/settings.ini")));
        EXPECT_EQ(written.value(QStringLiteral("General"), QStringLiteral("DB")), catalogue) << c.name;
        EXPECT_EQ(written.value(QStringLiteral("General"), QStringLiteral("LoadLast")), QStringLiteral("-1")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(lock)) << c.name << ": the lock is released";
        EXPECT_EQ(integrity(catalogue), QStringLiteral("ok")) << c.name;
    }
}

// A signal while a modal window or box runs its own loop: the window closes,
// the command that opened it returns, and the program ends as File > Exit.
// A request to quit while the window is up (the session manager's last word)
// does the same.
TEST_F(SessionEndTest, AModalWindowOrBoxClosesAndTheProgramEndsAsExitDoes)
{
    tarnell::dialogs::Service* scripted = &tarnell::dialogs::service();
    const struct {
        const char* what;
        const char* command;
        bool qtBox; // the box is the desktop's, not the tests' scripted one
        std::function<void()> end;
    } cases[] = {
        {"the About box, SIGTERM", "mnuAbout", false, [] { ::raise(SIGTERM); }},
        {"a message box, SIGHUP", "mnuCheckProductUpdates", true, [] { ::raise(SIGHUP); }},
        {"the About box, asked to quit", "mnuAbout", false, [] { QCoreApplication::quit(); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        QFile::remove(store().filePath());
        store().setValue(QStringLiteral("General"), QStringLiteral("ShowSplash"), QStringLiteral("0"));
        useNewCatalogue(QStringLiteral("case%1.kvr").arg(++n));
        if (c.qtBox)
            tarnell::dialogs::install(nullptr);
        {
            frmMain w;
            const SessionEnd session(w);
            w.Form_Load(QString());
            ASSERT_TRUE(Data::IsDatabaseOpen(false)) << c.what;
            bool ended = false;
            QTimer driver;
            QObject::connect(&driver, &QTimer::timeout, [&] {
                if (QApplication::activeModalWidget() && !ended) {
                    ended = true;
                    c.end();
                }
            });
            driver.start(5);
            bool returned = false;
            EXPECT_EQ(runUntilEnd(w,
                                  [&] {
                                      w.menuItem(QString::fromLatin1(c.command))->trigger();
                                      returned = true;
                                  }),
                      0)
                << c.what;
            driver.stop();
            EXPECT_TRUE(ended) << c.what;
            EXPECT_TRUE(returned) << c.what;
            EXPECT_FALSE(MainState::AboutShowing) << c.what;
            expectEndedAsExitEnds(w, c.what);
        }
        tarnell::dialogs::install(scripted);
        tarnell::programend::resetForTests();
        resetShared();
    }
}

// A signal in the middle of a scan stops the walk as Cancel does: the disk
// and the rows written so far stay, no details window follows, and the
// program ends as File > Exit.
TEST_F(SessionEndTest, ASignalDuringAScanCancelsItAndKeepsItsRows)
{
    FakeVolumes volumes;
    volumes.addDrive(QLatin1Char('D'), tarnell::volumes::TypeFixed, QStringLiteral("DATA"), 222);
    const QString root = volumes.folder(QLatin1Char('D'));
    for (int d = 0; d < 6; ++d) {
        for (int f = 0; f < 5; ++f) {
            QDir(root).mkpath(QStringLiteral("d%1").arg(d));
            QFile file(root + QStringLiteral("/d%1/f%2.txt").arg(d).arg(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(d + 1, 'x'));
        }
    }

    frmMain w;
    const SessionEnd session(w);
    w.Form_Load(QString());
    ASSERT_TRUE(Data::IsDatabaseOpen(false));

    // The scanning window as it shows: the signal comes with the walk's fifth
    // folder, and is read where the walk lets window messages run.
    int detailsShown = 0;
    bool signalled = false;
    struct Watch : QObject {
        std::function<void(QObject*)> onShow;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                onShow(o);
            return false;
        }
    } watch;
    watch.onShow = [&](QObject* o) {
        if (qobject_cast<frmDiskInfo*>(o))
            ++detailsShown;
        auto* scanner = qobject_cast<frmDriveScanner*>(o);
        if (!scanner)
            return;
        QObject::connect(scanner, &frmDriveScanner::walkStarting, scanner, [&](QLXFolderScanner::FolderScanner* s) {
            auto folders = std::make_shared<int>(0);
            QObject::connect(s, &QLXFolderScanner::FolderScanner::NewFolder, scanner, [&, folders] {
                if (++*folders != 5)
                    return;
                signalled = true;
                ::raise(SIGTERM);
                EXPECT_TRUE(QTest::qWaitFor([] { return tarnell::programend::requested(); }, 60000));
            });
        });
    };
    qApp->installEventFilter(&watch);
    ScriptedDialogs script;
    script.answer(Answer::OK); // "Add D: [DATA] to database now?"
    EXPECT_EQ(runUntilEnd(w, [&] { w.tbDrives_Click(QStringLiteral("KD")); }), 0);
    qApp->removeEventFilter(&watch);

    EXPECT_TRUE(signalled);
    EXPECT_EQ(script.messages(), QStringList{QStringLiteral("Add D: [DATA] to database now?")}) << "no Cancel question";
    EXPECT_EQ(detailsShown, 0);
    EXPECT_TRUE(Globals::DialogAccepted) << "the disk was added, as after Cancel";
    expectEndedAsExitEnds(w, "scan");
    // As after Cancel at the fifth folder: the root and d0 to d3, the files of d0 to d2.
    auto c = tarnell::catalogue::ConnectCatalog(catalogue, QString());
    const auto count = [&](const char* sql) {
        auto q = c->prepare(QString::fromLatin1(sql));
        return q.step() ? q.integer(0) : -1;
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATHS WHERE SerialNO = 222 AND ISFolder <> 0"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATHS WHERE SerialNO = 222 AND ISFolder = 0"), 15);
    EXPECT_EQ(count("SELECT ItemsCount FROM CDS WHERE SerialNO = 222"), 15);
}

// The session manager asks to save before logout: the settings and the
// favourites are written, and the program goes on.
TEST_F(SessionEndTest, TheSessionManagersSaveRequestWritesTheSettingsAndGoesOn)
{
    QFile::remove(QLTModule::UserDataPath() + QStringLiteral("favorites.ini"));
    frmMain w;
    w.Form_Load(QString());
    w.toolbarButton(QStringLiteral("tbAutoScan"))->trigger();
    ScriptedDialogs script;
    script.answerInput(QStringLiteral("My discs"));
    w.AddFavorite();
    w.SaveSession();
    const SettingsStore written(store().filePath());
    EXPECT_EQ(written.value(QStringLiteral("General"), QStringLiteral("AutoScan")), QStringLiteral("1"));
    QFile favourites(QLTModule::UserDataPath() + QStringLiteral("favorites.ini"));
    ASSERT_TRUE(favourites.open(QIODevice::ReadOnly));
    EXPECT_TRUE(favourites.readAll().contains("My discs"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.unloaded());
    w.close();
}
