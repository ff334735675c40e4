#include "platform/core/appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Set by cmake/TarnellInstall.cmake from the install destinations: the asset
// and plug-in folders relative to the installed executable's folder.
#if !defined(TARNELL_ASSETS_FROM_BIN) || !defined(TARNELL_PLUGINS_FROM_BIN)
#error "TARNELL_ASSETS_FROM_BIN and TARNELL_PLUGINS_FROM_BIN must name the installed folders"
#endif

namespace tarnell::appfolders {

namespace {

QString folder(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    if (!clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

// Found once: the executable does not move while it runs.
const Folders& layout()
{
    static const Folders l = foldersFor(QCoreApplication::instance()
                                            ? QCoreApplication::applicationDirPath()
                                            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    return l;
}

} // namespace

Folders foldersFor(const QString& executableFolder)
{
    Folders l;
    l.executable = folder(executableFolder);
    const QString assets = folder(l.executable + QStringLiteral(TARNELL_ASSETS_FROM_BIN));
    l.installed = QFileInfo(assets).isDir();
    l.assets = l.installed ? assets : l.executable;
    l.plugins = l.installed ? folder(l.executable + QStringLiteral(TARNELL_PLUGINS_FROM_BIN)) : l.executable;
    return l;
}

QString executable()
{
    return layout().executable;
}

QString assets()
{
    return layout().assets;
}

QString plugins()
{
    return layout().plugins;
}

bool installed()
{
    return layout().installed;
}

} // namespace tarnell::appfolders
