/*
 * Turns the plug-ins of a folder into menu entries and runs the report a user picks.
 * ReadReportPlugins asks a short-lived instance of each plug-in for its count and titles,
 * PluginMenuItems makes tagged items of them, ParseTag turns a tag back into indexes, and
 * ShowReport creates the plug-in again for the one report. Calls into plug-ins go through
 * failureOf, which turns exceptions into a tarnell::Error value, to be listed, rethrown or shown
 * by the caller.
 */
#include "app/pluginhost/reportplugins.h"

#include "platform/components/latebinding.h"
#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace PluginHost {

namespace {

// A failure of code we do not own, as the error the program shows; nothing
// when the call went through.
std::optional<tarnell::Error> failureOf(const std::function<void()>& call)
{
    // A tarnell::Error keeps its own number and text; other exceptions are wrapped as error 440.
    try {
        call();
        return std::nullopt;
    } catch (const tarnell::Error& e) {
        return e;
    } catch (const std::exception& e) {
        return tarnell::Error(440, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return tarnell::Error(440, QStringLiteral("The plug-in failed."));
    }
}

qint32 wholeNumber(const QVariant& value, const QString& member)
{
    bool ok = false;
    const double n = std::nearbyint(value.toDouble(&ok)); // halves to the even neighbour
    if (!ok || std::isnan(n))
        throw tarnell::Error(13, QStringLiteral("Type mismatch: ") + member);
    // Tested after rounding and before the cast, which is undefined for a double outside the range
    // of qint32. 2147483647 passes and 2147483648 does not; infinities are caught here too.
    if (n >= 2147483647.5 || n < -2147483648.5)
        throw tarnell::Error(6, QStringLiteral("Overflow: ") + member);
    return qint32(n);
}

} // namespace

ReportPluginList ReadReportPlugins(const PluginFolder& plugins)
{
    ReportPluginList list;
    for (const PluginDescriptor& d : ListDescriptors(plugins)) {
        PluginEntry entry;
        entry.PluginName = d.PluginName;
        entry.PluginDescription = d.PluginDescription;
        entry.ClassName = d.ClassName;
        entry.library = d.library;
        list.entries << entry;
    }
    // Entries are already in the list at this point, so a plug-in that fails keeps its place and
    // the indexes of those after it do not shift.
    for (PluginEntry& entry : list.entries) {
        qint32 count = 0;
        QStringList titles;
        bool cutTitles = false;
        // Answers are collected in locals and copied to the entry only on success. If the third
        // title throws, the entry keeps a ReportCount of 0 and no titles.
        const std::optional<tarnell::Error> e = failureOf([&] {
            std::unique_ptr<QObject> plugin = CreatePlugin(plugins, entry.library, entry.ClassName);
            count = wholeNumber(tarnell::components::call(*plugin, QStringLiteral("ReportsCount")),
                                QStringLiteral("ReportsCount"));
            for (qint32 i = 0; i < std::min(count, kMaxReports); ++i) {
                QString title = tarnell::components::call(*plugin, QStringLiteral("ReportTitle"), {i}).toString();
                // With a limit of 255 the last character kept has index 254. If that is the first
                // half of a surrogate pair, its partner at 255 would be lost, so the title is cut
                // to 254.
                if (title.size() > kMaxTitleLength) {
                    // Never half a character.
                    title.truncate(title.at(kMaxTitleLength - 1).isHighSurrogate() ? kMaxTitleLength - 1 : kMaxTitleLength);
                    cutTitles = true;
                }
                titles << title;
            }
        });
        if (e) {
            list.failures << e->description();
            continue;
        }
        // A negative count is stored as it is; PluginMenuItems treats it like 0.
        entry.ReportCount = std::min(count, kMaxReports);
        entry.ReportTitles = titles;
        if (count > kMaxReports)
            list.failures << QStringLiteral("The plug-in \"%1\" offers %2 reports: only the first %3 are listed.")
                                 .arg(entry.PluginName).arg(count).arg(kMaxReports);
        if (cutTitles)
            list.failures << QStringLiteral("The plug-in \"%1\" gives report titles longer than %2 characters: they are cut.")
                                 .arg(entry.PluginName).arg(kMaxTitleLength);
    }
    return list;
}

QList<PluginMenuItem> PluginMenuItems(const QList<PluginEntry>& entries)
{
    QList<PluginMenuItem> items;
    // The tag carries the position in entries, counting plug-ins without reports. If the second of
    // three has none, the tags go from "0,0" to "2,0", so indexes must be looked up in this same
    // list.
    for (qsizetype p = 0; p < entries.size(); ++p) {
        const PluginEntry& entry = entries[p];
        if (entry.ReportCount <= 0)
            continue;
        for (qint32 r = 0; r < entry.ReportCount; ++r)
            items << PluginMenuItem{entry.ReportTitles.value(r), QStringLiteral("%1,%2").arg(p).arg(r), false};
        items << PluginMenuItem{QStringLiteral("-"), QString(), true};
    }
    return items;
}

bool ParseTag(const QString& tag, int& plugin, int& report)
{
    plugin = 0;
    report = 0;
    if (tag.isEmpty())
        return false;
    const qsizetype comma = tag.indexOf(QLatin1Char(','));
    // "0,3" splits at position 1 into 0 and 3; "7" has no comma and gives plug-in 7, report 0.
    // Neither index is checked against a list here.
    plugin = tag.left(comma < 0 ? tag.size() : comma).trimmed().toInt();
    if (comma >= 0)
        report = tag.mid(comma + 1).trimmed().toInt();
    return true;
}

void ShowReport(const PluginFolder& plugins, const PluginEntry& entry, qint32 report, const GatherDisks& gather)
{
    const std::optional<tarnell::Error> e = failureOf([&] {
        std::unique_ptr<QObject> plugin = CreatePlugin(plugins, entry.library, entry.ClassName);
        // This shared pointer keeps the disks alive while the plug-in works with the bare pointer
        // taken from it. Declared after the plug-in, it is released first.
        const std::shared_ptr<TarnellDataObjects::kvrDataObjects> disks = gather();
        QObject* data = disks.get();
        tarnell::components::call(*plugin, QStringLiteral("ShowReport"), {report, QVariant::fromValue(data)});
    });
    // Thrown only after the lambda has ended, so the plug-in is already released when the caller
    // handles the error.
    if (e)
        throw *e;
}

bool GuardedPluginCall(const std::function<void()>& call, QWidget* owner)
{
    const std::optional<tarnell::Error> e = failureOf(call);
    if (e)
        tarnell::dialogs::errorBox(e->boxText(), QString(), owner);
    return !e;
}

} // namespace PluginHost
