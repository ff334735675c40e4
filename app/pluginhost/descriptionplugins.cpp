/*
 * Lists description plug-ins, fills a menu with them and runs a chosen one. The list carries the
 * library and class name that CreatePlugin needs later. EditDescription and ShowDescription each
 * create their own object, call it by name and destroy it on the way out, also when the call
 * throws.
 */
#include "app/pluginhost/descriptionplugins.h"

#include "platform/components/latebinding.h"

#include <QAction>
#include <QMenu>
#include <QObject>

#include <memory>

namespace PluginHost {

QList<DescriptionPlugin> ListDescriptionPlugins(const PluginFolder& plugins)
{
    QList<DescriptionPlugin> list;
    for (const PluginDescriptor& d : ListDescriptors(plugins))
        list << DescriptionPlugin{d.PluginName, d.PluginDescription, d.ClassName, d.library};
    return list;
}

std::optional<QString> EditDescription(const PluginFolder& plugins, const DescriptionPlugin& plugin,
                                       const QString& source)
{
    const std::unique_ptr<QObject> object = CreatePlugin(plugins, plugin.library, plugin.ClassName);
    QVariantList arguments {source, false};
    const QVariant text = tarnell::components::callByRef(*object, QStringLiteral("EditDescription"), arguments);
    // callByRef writes the plug-in's Cancel back into arguments, so the flag is read from there,
    // and only after the call.
    if (arguments.value(1).toBool())
        return std::nullopt;
    return text.toString();
}

void ShowDescription(const PluginFolder& plugins, const DescriptionPlugin& plugin, const QString& text)
{
    const std::unique_ptr<QObject> object = CreatePlugin(plugins, plugin.library, plugin.ClassName);
    tarnell::components::call(*object, QStringLiteral("ShowDescription"), {text});
}

QList<QAction*> FillDescriptionMenu(QMenu* menu, const QList<DescriptionPlugin>& plugins,
                                    const std::function<void(int index)>& choose)
{
    // Deletes the actions the menu owns, so pointers returned by an earlier fill are no longer
    // valid.
    menu->clear();
    QList<QAction*> items;
    if (plugins.isEmpty()) {
        QAction* none = menu->addAction(QStringLiteral("none detected!"));
        none->setEnabled(false);
        items << none;
        return items;
    }
    for (int i = 0; i < plugins.size(); ++i) {
        QString caption = plugins[i].PluginName;
        // A single "&" would mark a shortcut letter: "R&D" is passed as "R&&D" and shown as "R&D".
        QAction* item = menu->addAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The connection keeps its own copy of choose and the index, so the caller's list must
        // keep its order while the menu is in use.
        QObject::connect(item, &QAction::triggered, menu, [choose, i] { choose(i); });
        items << item;
    }
    return items;
}

} // namespace PluginHost
