/*
 * Common base of the file information plug-ins: it keeps the supported types, version, caption and
 * code page given or read at construction, and answers the host from them. Failures while reading
 * a file are turned into an empty result.
 */
#include "fileinfo/fileinfoplugin.h"

#include "fileinfo/frmconfig.h"

#include "platform/core/textcodec.h"
#include "platform/settings/settingsstore.h"

#include <QApplication>
#include <QLocale>

namespace fileinfo {

FileInfoPlugin::FileInfoPlugin(QStringList supported, VersionNumbers version, QString descriptionCaption)
    : supported_(std::move(supported))
    , version_(version)
    , descriptionCaption_(std::move(descriptionCaption))
    , codePage_(userCodePage())
{
}

QString userCodePage()
{
    // Read from the file itself: a plug-in shares no objects with its host.
    const tarnell::SettingsStore store(tarnell::SettingsStore::defaultPath(QStringLiteral("Tarnell")));
    // Trimming makes an entry of blanks count as unset, so the locale's code page is used.
    const QString stored = store.value(QStringLiteral("General"), QStringLiteral("CodePage")).trimmed();
    return stored.isEmpty() ? tarnell::text::localeCodePage(QLocale()) : stored;
}

FileInfoPlugin::~FileInfoPlugin() = default;

QString FileInfoPlugin::GetFileInfo(const QString& strPath, qint16 Index)
{
    try {
        return fileInfo(strPath, Index);
    } catch (...) {
        // No exception reaches the host, which therefore cannot tell a failure from a file without
        // information.
        return {};
    }
}

QString FileInfoPlugin::Version() const
{
    return QStringLiteral("%1.%2.%3").arg(version_.major).arg(version_.minor).arg(version_.revision);
}

void FileInfoPlugin::ShowPluginDescription()
{
    // A window needs a widget application; a host without one gets nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    frmConfig window(descriptionCaption_, Version());
    window.exec();
}

QString FileInfoPlugin::SupportedFile(qint16 Index) const
{
    if (Index < 0 || Index > SupportedFilesCount())
        return {};
    return supported_.at(Index);
}

} // namespace fileinfo
