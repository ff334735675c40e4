// The main() of every test program: a QApplication on the offscreen platform,
// a private HOME and XDG folders (no test touches the user's files), an English
// number format, a dialogs service that fails the test on any box nobody
// scripted, and no drive and no media event of the machine (a test makes its
// own drives with FakeVolumes; the tests of the system provider put it back).

#include "tests/support/fakevolumes.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tarnell-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QString root = home.path();
    const auto set = [&](const char* name, const QString& sub) {
        const QString dir = root + sub;
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ::setenv(name, QFile::encodeName(dir).constData(), 1);
    };
    set("HOME", QStringLiteral("/home"));
    set("XDG_CONFIG_HOME", QStringLiteral("/config"));
    set("XDG_DATA_HOME", QStringLiteral("/data"));
    set("XDG_CACHE_HOME", QStringLiteral("/cache"));
    set("XDG_RUNTIME_DIR", QStringLiteral("/runtime"));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnell"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // Boxes nobody scripted fail the test instead of waiting for a click.
    tarnell::test::ScriptedDialogs strict;
    // Whatever the machine has mounted (a stick, a second disk, an image), and
    // whatever it mounts meanwhile, is no test's business.
    tarnell::test::FakeVolumes noDrives;
    return RUN_ALL_TESTS();
}
