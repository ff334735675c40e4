#include "app/mainwindow/startup.h"

#include "app/catalogue/globals.h"
#include "app/mainwindow/frmmain.h"
#include "app/mainwindow/sessionend.h"
#include "app/toolkit/qltmodule.h"
#include "platform/components/registry.h"
#include "platform/core/appfolders.h"
#include "platform/dialogs/dialogs.h"
#include "platform/settings/settingsstore.h"
#include "platform/volumes/volumes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLockFile>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcStartup, "tarnell.startup", QtWarningMsg)

namespace StartUp {

namespace {

// The lock that keeps a second copy of the program from starting for this user.
QString lockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/Tarnell.lock");
}

// The icon theme's (an installed program's own, or one a theme gives it),
// else the one built into the program.
QIcon programIcon()
{
    QIcon builtIn;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(size).arg(QLatin1String(kDesktopId));
        if (QFile::exists(file))
            builtIn.addFile(file, QSize(size, size));
    }
    return QIcon::fromTheme(QLatin1String(kDesktopId), builtIn);
}

void logStartup(const frmMain& main)
{
    if (!lcStartup().isInfoEnabled())
        return;
    namespace folders = tarnell::appfolders;
    qCInfo(lcStartup).noquote() << "assets:" << QLTModule::AppPath()
                                << (folders::installed() ? "(installed)" : "(build tree)");
    qCInfo(lcStartup).noquote() << "plug-ins:" << folders::plugins();
    const tarnell::components::Registry& registry = tarnell::components::Registry::program();
    for (const QString& why : registry.refusedFolders())
        qCInfo(lcStartup).noquote() << "refused:" << why;
    for (const tarnell::components::Library& library : registry.libraries()) {
        if (library.refusal.isEmpty())
            qCInfo(lcStartup).noquote() << "component:" << library.path << library.identifiers.join(QLatin1Char(' '));
        else
            qCInfo(lcStartup).noquote() << "refused:" << library.refusal;
    }
    for (const PluginHost::PluginEntry& entry : main.pluginEntries())
        qCInfo(lcStartup).noquote() << "report plug-in:" << entry.PluginName << QStringLiteral("(%1)").arg(entry.ClassName)
                                    << entry.ReportTitles.join(QStringLiteral(", "));
    const QString help = frmMain::helpFile();
    qCInfo(lcStartup).noquote() << "help:" << help << (QFile::exists(help) ? "(found)" : "(missing)");
}

} // namespace

int Main(const QStringList& arguments)
{
    MainState::AppName = QStringLiteral("Tarnell");
    QApplication::setApplicationName(QStringLiteral("Tarnell"));
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopId));
    QApplication::setWindowIcon(programIcon());

    QLockFile lock(lockPath());
    lock.setStaleLockTime(0); // a lock left by a crashed copy is taken over, never waited for
    if (!lock.tryLock(0)) {
        QApplication::restoreOverrideCursor();
        if (lock.error() == QLockFile::LockFailedError) {
            tarnell::dialogs::msgBox(QStringLiteral("Tarnell is already running!"), tarnell::dialogs::Icon::Information,
                                     tarnell::dialogs::Buttons::OK, QStringLiteral("Tarnell"));
            return 0;
        }
        // No copy holds the lock: its file cannot be made at all. Without it a
        // second copy could not be kept out, so the program does not start.
        const QString reason = lock.error() == QLockFile::PermissionError
            ? QStringLiteral("Permission denied")
            : QStringLiteral("The folder is missing, full or cannot be written");
        tarnell::dialogs::msgBox(QStringLiteral("Tarnell cannot start: the file that keeps a second copy of the program "
                                                "from starting cannot be created.\n")
                                     + QDir::toNativeSeparators(lockPath()) + QStringLiteral("\n") + reason,
                                 tarnell::dialogs::Icon::Critical, tarnell::dialogs::Buttons::OK,
                                 QStringLiteral("Tarnell"));
        return 1;
    }

    // Drives keep the letters they had in earlier runs where they can.
    tarnell::volumes::rememberLetters(QLTModule::UserDataPath() + QStringLiteral("driveletters.txt"));

    // No server is known to the program: without an address of the user's, no check is made.
    MainState::UpdateAddress
        = tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")).value(QStringLiteral("General"), QStringLiteral("UpdateURL"));

    frmMain main;
    int code = 0;
    QObject::connect(&main, &frmMain::programEnd, qApp, [&code](int c) {
        code = c;
        QCoreApplication::exit(c);
    });
    // From here a signal or the end of the desktop session ends the program as File > Exit does.
    const SessionEnd session(main);
    main.Form_Load(arguments.mid(1).join(QLatin1Char(' ')));
    if (main.endRequested())
        return 1;
    logStartup(main);
    QApplication::setQuitOnLastWindowClosed(true);
    const int loop = tarnell::programend::requested() ? 0 : QApplication::exec();
    // Asked to end, the window is still loaded now that every loop has returned:
    // it unloads as it does when it is closed.
    main.close();
    Globals::CatalogConnection.reset();
    return code != 0 ? code : loop;
}

} // namespace StartUp
