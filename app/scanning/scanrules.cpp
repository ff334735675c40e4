/*
 * Pure helpers that turn what a walk finds into stored paths, extensions, plug-in choices and
 * display or log texts. They keep no state, so their results depend on the arguments, and for
 * larger counts also on the locale. Plug-in entries pass through entryExtensions, then
 * matchingEntry, whose index switchOn can take as it is, -1 included.
 */
#include "app/scanning/scanrules.h"
#include "app/shared/displaytext.h"

#include "app/toolkit/qltmodule.h"
#include "platform/core/storedpath.h"
#include "platform/volumes/volumes.h"

#include <QLocale>

#include <algorithm>

namespace tarnell::scanning {

// Counted as the reader sees them: a name's byte that is not UTF-8 is one
// character, however it is kept (the catalogue's name columns leave room for
// the two characters it is kept as, see schema.h).
bool isTooDeep(const QString& path) { return storedpath::shownLength(path) >= kMaxPathLength; }

bool isTooDeep(const QString& folder, const QString& name)
{
    // The limit itself is already too deep: 250 and 5 characters pass, 250 and 6 do not.
    return storedpath::shownLength(folder) + storedpath::shownLength(name) >= kMaxPathLength;
}

QString folderRowPath(const QString& ePath) { return QLTModule::GetFolderPart(ePath).mid(2); }

// Cuts off only the two characters of the drive, so the path must already end at its folder:
// "E:\a\" gives "\a\". Unlike folderRowPath, it does not drop a trailing name.
QString fileRowPath(const QString& ePath) { return ePath.mid(2); }

QString fileRowExtension(const QString& name) { return QLTModule::GetExtension(name, false); }

QString fileRowExtension(const QString& name, const QString& walkExtension)
{
    // The walk's text after the last dot is EXT, unless it is empty (no dot, or
    // a dot at the end) or holds a separator: then the rule decides.
    if (walkExtension.isEmpty() || walkExtension.contains(QLatin1Char('\\'))
        || walkExtension.contains(QLatin1Char('/')))
        return fileRowExtension(name);
    return walkExtension;
}

int pluginThreads(int driveType, int parallelReads)
{
    // A network share gets half its parallel reads, but at least one thread: 8 gives 4, and 1
    // gives 1 although the division yields 0. Any other drive gets one or two: 8 gives 2, and 0
    // gives 1.
    if (driveType == volumes::TypeRemote)
        return std::max(parallelReads / 2, 1);
    return std::clamp(parallelReads, 1, 2);
}

QStringList entryExtensions(const QString& entry)
{
    QStringList out;
    for (QStringView part : QStringView(entry).split(QLatin1Char(';'))) {
        // "*.JPEG" loses its star, then its dot, and gives "JPEG". A part without a leading dot
        // after that, a lone "." and an empty part between two semicolons name no extension and
        // are left out.
        while (part.startsWith(QLatin1Char('*')))
            part = part.mid(1);
        if (part.size() > 1 && part.startsWith(QLatin1Char('.')))
            out << part.mid(1).toString();
    }
    return out;
}

int matchingEntry(const QList<QStringList>& entries, const QString& extension)
{
    if (extension.isEmpty())
        return -1;
    // When several entries name the extension, the one listed first wins.
    for (int i = 0; i < entries.size(); ++i) {
        for (const QString& e : entries[i]) {
            if (e.compare(extension, Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return -1;
}

int matchingEntry(const QStringList& entries, const QString& extension)
{
    QList<QStringList> parsed;
    // An entry that names no extension still adds an empty list, so that the index found is also
    // the index in the plug-in's own list.
    for (const QString& e : entries)
        parsed << entryExtensions(e);
    return matchingEntry(parsed, extension);
}

bool switchOn(const std::array<bool, 20>& switches, int index)
{
    if (index < 0)
        return false;
    // The size is tested first, so the array is read only for 0 to 19; entry 20 is on without a
    // lookup.
    return index >= int(switches.size()) || switches[size_t(index)];
}

QString countText(qint64 count)
{
    // 5 becomes "005" and 999 stays as it is; from 1000 on, and for negative numbers, the locale's
    // format is used without padding.
    if (count >= 0 && count < 1000)
        return QStringLiteral("%1").arg(count, 3, 10, QLatin1Char('0'));
    return QLocale().toString(count);
}

QString idText(qint32 id)
{
    return DisplayText::fourDigits(id);
}

QString errorText(const QString& ePath, const QString& description, qint32 number)
{
    return ePath + QStringLiteral(" - ") + description + QStringLiteral(" (Code ") + QString::number(number)
        + QLatin1Char(')');
}

QString folderLogLine(qint32 eRoot, qint32 eParent, qint32 attributes, const QString& ePath)
{
    return QStringLiteral("FO:R:") + idText(eRoot) + QStringLiteral("P:") + idText(eParent)
        + QStringLiteral(" ATTRIB:") + QString::number(attributes) + QStringLiteral(" - ") + ePath;
}

QString fileLogLine(qint32 eRoot, qint32 attributes, const QString& ePath, const QString& eName)
{
    // A file line has dashes where a folder line has its parent's number, and joins path and name
    // directly, so ePath must end with its separator.
    return QStringLiteral("FI:R:") + idText(eRoot) + QStringLiteral("P:---- ATTRIB:") + QString::number(attributes)
        + QStringLiteral(" - ") + ePath + eName;
}

QString skippedLogLine(const QString& path, const QString& description, qint32 number)
{
    return QStringLiteral("SKIPPED:") + errorText(path, description, number);
}

QString scannerCaption(const QString& driveCaption)
{
    return QStringLiteral("Adding \"") + driveCaption + QStringLiteral("\" to database...");
}

} // namespace tarnell::scanning

namespace tarnell::scanning {

std::array<DisplayLine, 9> progressLines(const QString& folderPath, const QString& name, qint64 folders,
                                         qint64 files, double bytes)
{
    // The lines with two empty parts are blank rows between the blocks; they keep their place so
    // that the drawing code can step down evenly.
    return {{{QStringLiteral("Adding folder:"), {}},
             {{}, folderPath},
             {{}, {}},
             {QStringLiteral("Adding file:"), {}},
             {{}, name},
             {{}, {}},
             {QStringLiteral("Folders found: "), countText(folders)},
             {QStringLiteral("Files found: "), countText(files)},
             {QStringLiteral("Bytes scanned: "), QLTModule::FormatBytes(bytes)}}};
}

QString nativeFilePath(const QString& mountPoint, const QString& ePath, const QString& eName)
{
    if (mountPoint.isEmpty())
        return {};
    QString root = mountPoint;
    // What follows begins with its own separator, so the trailing slashes must go: "/media/cd/"
    // with "E:\a\" and "b.txt" joins "/media/cd" to the converted "\a\b.txt".
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + storedpath::toNative(QString(ePath.mid(2) + eName));
}

} // namespace tarnell::scanning
