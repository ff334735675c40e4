/*
 * Finds cover templates and the pictures they name by searching an ordered list of folders. Both
 * the listing and the file lookup take that list from coverFolders, where the first match wins. A
 * ScopedCoverFolders object replaces the list for the whole process while it lives.
 */
#include "app/covers/coverfolders.h"

#include "app/toolkit/qltmodule.h"
#include "platform/volumes/volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace Covers {

namespace {

std::optional<QStringList>& folderOverride()
{
    static std::optional<QStringList> folders;
    return folders;
}

} // namespace

QStringList coverFolders()
{
    if (folderOverride())
        return *folderOverride();
    return {QLTModule::UserDataPath() + QStringLiteral("covers/"), QLTModule::AppPath() + QStringLiteral("covers/")};
}

// Remembers the override it replaces, so that nested scopes work if they end in reverse order.
ScopedCoverFolders::ScopedCoverFolders(const QStringList& folders)
    : previous_(folderOverride().value_or(QStringList())), hadPrevious_(folderOverride().has_value())
{
    QStringList withSlash;
    // Paths are made by plain joining of folder and name, so each folder has to end in "/".
    for (const QString& f : folders)
        withSlash << (f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
    folderOverride() = withSlash;
}

ScopedCoverFolders::~ScopedCoverFolders()
{
    if (hadPrevious_)
        folderOverride() = previous_;
    else
        folderOverride().reset();
}

QList<TemplateEntry> ListTemplates()
{
    QList<TemplateEntry> list;
    QSet<QString> names;
    for (const QString& folder : coverFolders()) {
        for (const QString& file : QLTModule::ListFiles(folder, QStringLiteral("*.ctp"))) {
            const QString name = QLTModule::RemoveExtension(file);
            // Earlier folders come first, so their template hides a later one. Names are compared
            // with case here: "CD" and "cd" are both listed.
            if (name.isEmpty() || names.contains(name))
                continue;
            names.insert(name);
            list.append({name, folder + file});
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const TemplateEntry& a, const TemplateEntry& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        // Names that differ only in case get a fixed order from the exact comparison.
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return list;
}

QString ResolveCoverFile(const QString& name, bool fromData)
{
    if (name.isEmpty())
        return {};
    const bool drivePath = name.size() >= 2 && name.at(1) == QLatin1Char(':');
    // This test must stay ahead of the two returns for full and drive paths below, which would
    // otherwise accept a name made from data.
    if (fromData && (drivePath || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))))
        return {};
    if (name.startsWith(QLatin1Char('/')))
        return name;
    if (drivePath)
        return tarnell::volumes::localPath(name);
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = relative.split(QLatin1Char('/'));
    // Only a whole part equal to ".." is refused, so "a..b.jpg" passes. Backslashes are converted
    // first so that "..\logo.jpg" is split as well.
    if (parts.contains(QStringLiteral("..")))
        return {};
    for (const QString& folder : coverFolders()) {
        const QString candidate = folder + relative;
        if (QLTModule::FileExists(candidate))
            return candidate;
    }
    return {};
}

QString PreviewPath()
{
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tarnell/");
    QDir().mkpath(dir);
    return dir + QStringLiteral("_preview.bmp");
}

} // namespace Covers
