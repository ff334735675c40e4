#pragma once

// Report plug-ins: the list the main window builds once at start (each plug-in
// created, asked for its reports and released), the items of its Plugins
// submenu, and the running of one report with all disks.
//
// A report plug-in answers by name (platform/components/latebinding.h):
//   ReportsCount            property or method without arguments: a whole number
//   ReportTitle(qint32)     the menu caption of a report
//   ShowReport(qint32, QObject*)
//                           shows the report for the disks, a
//                           TarnellDataObjects::kvrDataObjects valid for the call

#include "app/pluginhost/plugindescriptors.h"
#include "dataobjects/dataobjects.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace PluginHost {

// What the host takes of a plug-in's answers: at most this many reports, and
// titles of at most this many characters (a menu holds no more; a plug-in
// that answers more would make the program unstartable).
inline constexpr qint32 kMaxReports = 100;
inline constexpr qsizetype kMaxTitleLength = 255;

struct PluginEntry {
    QString PluginName;
    QString PluginDescription;
    QString ClassName;
    QString library;
    QStringList ReportTitles;
    qint32 ReportCount = 0;
};

struct ReportPluginList {
    QList<PluginEntry> entries; // every plug-in with a complete descriptor, in folder order
    // What the start-up message tells: one description per plug-in that could
    // not be created or asked (it stays in the list, its index kept, with no
    // reports), and each plug-in whose answers went beyond the limits above
    // (its reports and titles are cut to them).
    QStringList failures;
};

// Lists the plug-ins and asks each one, newly created, for ReportsCount and
// its titles (at most kMaxReports, each cut to kMaxTitleLength); a count of 0
// or below gives no reports.
ReportPluginList ReadReportPlugins(const PluginFolder& plugins);

// The items of the Plugins submenu: per plug-in with reports, one item per
// report (tag "plug-in,report") and then a separator. Empty when no plug-in
// offers a report.
struct PluginMenuItem {
    QString caption;
    QString tag;
    bool separator = false;
};
QList<PluginMenuItem> PluginMenuItems(const QList<PluginEntry>& entries);

// The plug-in and report indexes of an item's tag ("0,3"); a part that is no
// number is 0. False for an item without a tag ("No plugins", "none
// detected!"), which stands for no report at all.
bool ParseTag(const QString& tag, int& plugin, int& report);

// Creates the plug-in anew, gathers the disks (after the plug-in was made),
// calls ShowReport(report, disks) and releases the plug-in. Every failure, from
// the creation to an exception inside the report, reaches the caller as a
// tarnell::Error.
using GatherDisks = std::function<std::shared_ptr<TarnellDataObjects::kvrDataObjects>()>;
void ShowReport(const PluginFolder& plugins, const PluginEntry& entry, qint32 report, const GatherDisks& gather);

// Runs a call into a plug-in; a failure is shown in the standard error box and
// the program goes on. False when it failed.
bool GuardedPluginCall(const std::function<void()>& call, QWidget* owner = nullptr);

} // namespace PluginHost
