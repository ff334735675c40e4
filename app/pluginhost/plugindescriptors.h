#pragma once

// Description and report plug-ins: every "name.so" of the program's "plugins"
// folder with its descriptor "name.so.ini" beside it (section "SYS", keys
// "NAME", "CLASS" and "DESCRIPTION"). The main window lists them for its
// Reports menu, the disk windows for their description menus; each creates a
// plug-in only for the call it makes and releases it afterwards.

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace tarnell::components {
class Registry;
}

namespace PluginHost {

// Where the description and report plug-ins come from: the "plugins" folder of
// the program's plug-in folder (tarnell::appfolders::plugins()) and the
// component registry that serves it. Nothing else
// is ever loaded; the registry refuses libraries and folders others can write.
struct PluginFolder {
    QString folder; // with a trailing "/"
    tarnell::components::Registry* registry = nullptr;
};
PluginFolder programPlugins();

// Tests put a folder of their own in place of the program's while it lives.
class ScopedPluginFolder {
public:
    ScopedPluginFolder(const QString& folder, tarnell::components::Registry& registry);
    ~ScopedPluginFolder();
    ScopedPluginFolder(const ScopedPluginFolder&) = delete;
    ScopedPluginFolder& operator=(const ScopedPluginFolder&) = delete;

private:
    PluginFolder previous_;
    bool hadPrevious_;
};

// A plug-in whose descriptor names all three values.
struct PluginDescriptor {
    QString library; // the path of the plug-in's ".so"
    QString PluginName;
    QString ClassName;
    QString PluginDescription;
};

// The descriptor of a plug-in: its file name with every ".so" (lower case
// only) followed by ".ini" ("movie.so" -> "movie.so.ini", "tools.so.so" ->
// "tools.so.ini.so.ini"). A name without a lower-case ".so" has none: the path
// itself comes back.
QString DescriptorPath(const QString& libraryPath);

// The plug-ins of the folder (its visible "*.so" files by name) whose
// descriptors hold a non-empty "NAME", "CLASS" and "DESCRIPTION", each read up
// to 2047 characters. Others are skipped without a word; a missing folder
// gives none.
QList<PluginDescriptor> ListDescriptors(const PluginFolder& plugins);

// A new object of the descriptor's CLASS, made by the registry from the
// plug-in's own library (the identifier must be one its metadata lists; a
// CLASS is never taken as a path). Throws tarnell::Error 429 when it cannot be made.
std::unique_ptr<QObject> CreatePlugin(const PluginFolder& plugins, const QString& library, const QString& className);

} // namespace PluginHost
