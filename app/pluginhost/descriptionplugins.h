#pragma once

// Description plug-ins: the disk windows list them from their descriptors
// alone each time a window opens, and create one only for the call the user
// chooses, releasing it when the call returns.
//
// A description plug-in answers by name (platform/components/latebinding.h):
//   EditDescription(QString StrSource, bool& Cancel) -> QString
//                          edits the text in its own modal window; Cancel
//                          comes in False and goes out True when the user
//                          cancelled (the result is then ignored)
//   ShowDescription(QString txtSource)
//                          shows the text read-only in its own modal window

#include "app/pluginhost/plugindescriptors.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace PluginHost {

struct DescriptionPlugin {
    QString PluginName;
    QString PluginDescription; // kept, shown nowhere
    QString ClassName;
    QString library;
};

// Every plug-in of the folder with a complete descriptor, in folder order;
// none is created.
QList<DescriptionPlugin> ListDescriptionPlugins(const PluginFolder& plugins);

// The plug-in's new text; nothing when the user cancelled. Every failure (the
// plug-in cannot be made, lacks the member, fails inside it) is thrown as a
// tarnell::Error.
std::optional<QString> EditDescription(const PluginFolder& plugins, const DescriptionPlugin& plugin,
                                       const QString& source);
void ShowDescription(const PluginFolder& plugins, const DescriptionPlugin& plugin, const QString& text);

// Fills the menu with one item per plug-in, captioned with its name, in list
// order; the item's index is the plug-in's. With no plug-in, one disabled item
// "none detected!". A chosen item calls choose with its index.
QList<QAction*> FillDescriptionMenu(QMenu* menu, const QList<DescriptionPlugin>& plugins,
                                    const std::function<void(int index)>& choose);

} // namespace PluginHost
