#pragma once

#include <QIcon>
#include <QString>

// The main window's image list: pictures by their index from 1. Disk-type
// icons are 1 to 6, 22 and 24; the toolbar uses 10 to 16, 18 to 21 and 23;
// the drive bar 24 ("Virtual") and 25 ("Refresh"). The desktop's icon theme
// supplies them, with the style's standard pictures where it has none.
namespace ImageList1 {

QIcon icon(int index);

} // namespace ImageList1

// The picture index of a disk-type text ("CD-ROM", "audiodisc" ..., any case).
int GetIconIndexFromText(const QString& driveTypeText);

// The disk-type text of a Windows drive type (2 removable ... 6 RAM disk).
QString diskTypeTextOf(int driveType);
// The disk-type text of the drive a path names ("CD-ROM", "HARDDISK" ...;
// "CUSTOM" for an empty path or an unknown drive).
QString GetDiskTypeText(const QString& diskPath);
