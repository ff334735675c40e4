/*
 * Finds plug-ins through the descriptor files beside their libraries and has a component registry
 * create them. ListDescriptors lists the libraries of a folder, derives each descriptor's path
 * with DescriptorPath and keeps those with complete values; CreatePlugin later takes the library
 * and class name found that way. programPlugins supplies the folder and registry, unless a
 * ScopedPluginFolder has put another pair into the slot that installed() holds.
 */
#include "app/pluginhost/plugindescriptors.h"

#include "app/toolkit/qltmodule.h"
#include "platform/components/registry.h"
#include "platform/core/appfolders.h"

#include <QDir>

#include <optional>

namespace PluginHost {

namespace {

std::optional<PluginFolder>& installed()
{
    static std::optional<PluginFolder> folder;
    return folder;
}

} // namespace

PluginFolder programPlugins()
{
    // A filled slot wins over the program's own folder, which is worked out afresh on each call.
    if (installed())
        return *installed();
    return {tarnell::appfolders::plugins() + QStringLiteral("plugins/"), &tarnell::components::Registry::program()};
}

ScopedPluginFolder::ScopedPluginFolder(const QString& folder, tarnell::components::Registry& registry)
    : hadPrevious_(installed().has_value())
{
    if (hadPrevious_)
        previous_ = *installed();
    // ListDescriptors joins folder and file name without a separator, so the slash is added here.
    // The registry is kept as a bare pointer and must outlive this object.
    installed() = PluginFolder{QDir(folder).absolutePath() + QLatin1Char('/'), &registry};
}

ScopedPluginFolder::~ScopedPluginFolder()
{
    // Nested scopes must end in reverse order, since each puts back what it found.
    if (hadPrevious_)
        installed() = previous_;
    else
        installed().reset();
}

QString DescriptorPath(const QString& libraryPath)
{
    // Without a slash this is -1, so the whole path counts as the name. Folder names containing
    // ".so" stay untouched.
    const qsizetype slash = libraryPath.lastIndexOf(QLatin1Char('/'));
    QString name = libraryPath.mid(slash + 1);
    name.replace(QStringLiteral(".so"), QStringLiteral(".so.ini"), Qt::CaseSensitive);
    return libraryPath.left(slash + 1) + name;
}

QList<PluginDescriptor> ListDescriptors(const PluginFolder& plugins)
{
    QList<PluginDescriptor> list;
    QString folder = plugins.folder;
    const QStringList files = QLTModule::ListFiles(folder, QStringLiteral("*.so"));
    const QString section = QStringLiteral("SYS");
    for (const QString& file : files) {
        const QString library = folder + file;
        const QString descriptor = DescriptorPath(library);
        // Without a lower-case ".so" the library would be its own descriptor,
        // which holds no "SYS" section.
        if (descriptor == library)
            continue;
        PluginDescriptor d;
        d.library = library;
        d.PluginName = QLTModule::ReadIniString(descriptor, section, QStringLiteral("NAME"));
        d.ClassName = QLTModule::ReadIniString(descriptor, section, QStringLiteral("CLASS"));
        d.PluginDescription = QLTModule::ReadIniString(descriptor, section, QStringLiteral("DESCRIPTION"));
        if (!d.PluginName.isEmpty() && !d.ClassName.isEmpty() && !d.PluginDescription.isEmpty())
            list << d;
    }
    return list;
}

std::unique_ptr<QObject> CreatePlugin(const PluginFolder& plugins, const QString& library, const QString& className)
{
    return plugins.registry->create(className, library);
}

} // namespace PluginHost
