// The main() of every test program: a QApplication on the offscreen platform,
// a private HOME and XDG folders (no test touches the user's files), an English
// number format, a dialogs service that fails the test on any box nobody
// scripted, and no drive and no media event of the machine (a test makes its
// own drives with FakeVolumes; the tests of the system provider put it back).

#include "tests/support/fakevolumes.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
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
    // A test program may ask for a screen of its own size (TARNELL_TEST_SCREEN=1024x600);
    // the offscreen platform's own is 800×800.
    QByteArray platform("offscreen");
    const QStringList screen = QString::fromLatin1(qgetenv("TARNELL_TEST_SCREEN")).split(QLatin1Char('x'));
    if (screen.size() == 2) {
        const QString config = root + QStringLiteral("/screen.json");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        f.write(QStringLiteral("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                               "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                    .arg(screen[0].toInt())
                    .arg(screen[1].toInt())
                    .toUtf8());
        platform += ":configfile=" + QFile::encodeName(config);
    }
    ::setenv("QT_QPA_PLATFORM", platform.constData(), 1);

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
