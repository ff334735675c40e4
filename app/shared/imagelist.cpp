/*
 * Links drive types, disk-type texts and pictures. A path goes through GetDiskTypeText to a drive
 * type number and then to a text; GetIconIndexFromText turns such a text into an index, and
 * ImageList1::icon turns the index into a picture, built on first use and then kept. Drive types
 * and picture indexes are separate numberings: drive type 5 gives "CD-ROM", whose picture is 1,
 * while picture 5 belongs to the RAM disk.
 */
#include "app/shared/imagelist.h"

#include "app/toolkit/qltmodule.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace {

// A null theme means that no theme name is tried and the fallback is used directly.
struct Entry {
    const char* theme;
    QStyle::StandardPixmap fallback;
};

Entry entryOf(int index)
{
    switch (index) {
    case 1: return {"media-optical", QStyle::SP_DriveCDIcon};
    case 2: return {"media-removable", QStyle::SP_DriveFDIcon};
    case 3: return {"drive-harddisk", QStyle::SP_DriveHDIcon};
    case 4: return {"network-server", QStyle::SP_DriveNetIcon};
    case 5: return {"media-flash", QStyle::SP_DriveHDIcon};
    case 6: return {"dialog-question", QStyle::SP_MessageBoxQuestion};
    case 10: return {"edit-clear-all", QStyle::SP_BrowserReload};
    case 11: return {"edit-find", QStyle::SP_FileDialogContentsView};
    case 12: return {"system-search", QStyle::SP_FileDialogDetailedView};
    case 13: return {"document-properties", QStyle::SP_FileDialogInfoView};
    case 14: return {"document-new", QStyle::SP_FileIcon};
    case 15: return {"document-open", QStyle::SP_DialogOpenButton};
    case 16: return {"help-about", QStyle::SP_MessageBoxInformation};
    case 18: return {"media-record", QStyle::SP_MediaPlay};
    case 19: return {"document-print", QStyle::SP_FileDialogListView};
    case 20: return {"folder-open", QStyle::SP_DirOpenIcon};
    case 21: return {"media-eject", QStyle::SP_MediaSeekForward};
    case 22: return {"media-optical-audio", QStyle::SP_MediaVolume};
    case 23: return {"audio-x-generic", QStyle::SP_MediaVolume};
    case 24: return {"folder", QStyle::SP_DirIcon};
    case 25: return {"view-refresh", QStyle::SP_BrowserReload};
    // An index without a case, such as 0 or 17, still gets a picture, the plain file.
    default: return {nullptr, QStyle::SP_FileIcon};
    }
}

} // namespace

QIcon ImageList1::icon(int index)
{
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it != cache.end())
        return *it;
    const Entry e = entryOf(index);
    QIcon icon = e.theme ? QIcon::fromTheme(QString::fromLatin1(e.theme)) : QIcon();
    // Both a name the theme lacks and an entry without a name arrive here as a null icon. The
    // style needs the QApplication to exist.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(e.fallback);
    cache.insert(index, icon);
    return icon;
}

int GetIconIndexFromText(const QString& driveTypeText)
{
    static const QHash<QString, int> icons = {
        {QStringLiteral("cd-rom"), 1},  {QStringLiteral("floppydisk"), 2}, {QStringLiteral("harddisk"), 3},
        {QStringLiteral("network"), 4}, {QStringLiteral("ramdisk"), 5},    {QStringLiteral("unknown"), 6},
        {QStringLiteral("audiodisc"), 22},
    };
    // The keys are lower case, so the text is lowered first. A text not listed gets the folder:
    // "CUSTOM" gives 24.
    return icons.value(driveTypeText.toLower(), 24);
}

QString diskTypeTextOf(int driveType)
{
    switch (driveType) {
    case 2: return QStringLiteral("FLOPPYDISK");
    case 3: return QStringLiteral("HARDDISK");
    case 4: return QStringLiteral("NETWORK");
    case 5: return QStringLiteral("CD-ROM");
    case 6: return QStringLiteral("RAMDISK");
    default: return QStringLiteral("CUSTOM");
    }
}

QString GetDiskTypeText(const QString& diskPath)
{
    return diskTypeTextOf(QLTModule::GetDriveType(diskPath));
}
