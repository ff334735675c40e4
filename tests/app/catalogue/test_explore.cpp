// Showing a file in its folder goes to the desktop's file manager over D-Bus
// (a private bus with a stand-in file manager here), falling back to opening
// the folder.

#include "app/catalogue/globals.h"

#include "tests/support/recorders.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The class info sets the interface name under which the slots are exported. A caller that asks
// for this interface would not find ShowItems under another name.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
public slots:
    // The second argument is not used but belongs to the signature: D-Bus matches a call to a slot
    // by its argument types, a list of strings and a string.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// Both are shared by the whole suite. An empty address means that no bus is running, and SetUp
// then skips the test.
QProcess* daemon = nullptr;
QString address;

class Explore : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        // A bus of our own with no services to start on demand, so no file
        // manager installed on the machine can answer in place of the fake.
        static QTemporaryDir busDir;
        // The folder is static because the socket lies in it and must outlive this function. The
        // listen entry names just the folder and leaves the socket's name to the daemon.
        const QString config = busDir.filePath(QStringLiteral("bus.conf"));
        QFile conf(config);
        conf.open(QIODevice::WriteOnly);
        conf.write("<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(busDir.path())
                   + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>");
        conf.close();
        daemon = new QProcess;
        // With --nofork the daemon stays our direct child, so kill() in the teardown reaches it.
        // With --print-address it writes the address it chose as a line on its output, which is
        // read below.
        daemon->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (daemon->waitForReadyRead(10000))
            address = QString::fromUtf8(daemon->readLine()).trimmed();
        // Before anything asks for the session bus.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);
    }
    static void TearDownTestSuite()
    {
        if (daemon) {
            daemon->kill();
            daemon->waitForFinished();
            delete daemon;
            daemon = nullptr;
        }
    }
    void SetUp() override
    {
        if (address.isEmpty())
            GTEST_SKIP() << "no dbus-daemon to run a private bus";
        // An empty file is enough, as the tests need it to exist and do not read it.
        QFile f(dir.filePath(QStringLiteral("so what.mp3")));
        f.open(QIODevice::WriteOnly);
    }

    // Lets the bus deliver until something happened (bounded, not timed).
    void waitFor(const std::function<bool()>& done)
    {
        // The condition is checked before each round, so the wait ends as soon as it holds. After
        // 20 seconds the loop gives up and the caller's assertion reports the failure.
        QDeadlineTimer limit(20000);
        while (!done() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir dir;
    tarnell::test::RecordingLauncher launcher;
};

} // namespace

TEST_F(Explore, ShowsTheFileSelectedThroughTheFileManager)
{
    // A named connection apart from the default session bus, so the fake has a bus identity of its
    // own. The same name closes it at the end.
    QDBusConnection fm = QDBusConnection::connectToBus(address, QStringLiteral("filemanager"));
    ASSERT_TRUE(fm.isConnected());
    FakeFileManager manager;
    ASSERT_TRUE(fm.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                  QDBusConnection::ExportAllSlots));
    // The object is registered before the name, so whoever finds the service on the bus also finds
    // the object behind it.
    ASSERT_TRUE(fm.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    Globals::ExploreFolder(dir.path(), nullptr, QStringLiteral("so what.mp3"));
    waitFor([&] { return !manager.shown.isEmpty(); });
    ASSERT_EQ(manager.shown.size(), 1);
    EXPECT_EQ(manager.shown[0], QStringList{QUrl::fromLocalFile(dir.filePath(QStringLiteral("so what.mp3"))).toString()});
    EXPECT_TRUE(launcher.opened.isEmpty());

    // The daemon serves the next test too, and that one needs a bus without a file manager.
    fm.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    fm.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("filemanager"));
}

TEST_F(Explore, OpensTheFolderWhenThereIsNoFileToShowOrNoFileManager)
{
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    // No file manager on the bus: the call fails and the folder opens instead.
    Globals::ExploreFolder(dir.path(), nullptr, QStringLiteral("so what.mp3"));
    // The failure comes back over the bus, so the folder opens only after events have been
    // handled.
    waitFor([&] { return !launcher.opened.isEmpty(); });
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].toLocalFile(), folder.toLocalFile());

    // No file name, a missing file and a name that leads out of the folder open the folder without
    // a wait, so the count goes from 1 to 4.
    Globals::ExploreFolder(dir.path(), nullptr, QString());
    Globals::ExploreFolder(dir.path(), nullptr, QStringLiteral("missing.mp3"));
    Globals::ExploreFolder(dir.path(), nullptr, QStringLiteral("../etc/passwd"));
    EXPECT_EQ(launcher.opened.size(), 4);

    Globals::ExploreFolder(dir.filePath(QStringLiteral("nowhere")), nullptr, QStringLiteral("x"));
    QCoreApplication::processEvents();
    EXPECT_EQ(launcher.opened.size(), 4) << "a folder that does not exist does nothing";
}

#include "test_explore.moc"
