#pragma once

#include "folderscanner/folderscanner.h"

#include <QChar>
#include <QString>

#include <optional>

// The drives behind the stored paths the scanner is given.
namespace QLXFolderScanner::detail {

struct DriveFacts {
    qint32 serial = -1;
    bool network = false;
    QString shareName;
    QString volumeName;
};

// A stored path ("E:\a\b") as a path of this system ("<mount point>/a/b"), a "\"
// inside a name restored; a path of this system ("/...") unchanged; "" when the
// drive is unknown or has nothing mounted.
QString nativePath(const QString& path);

// The facts of the drive a letter names; nullopt when there is no such drive.
std::optional<DriveFacts> driveFacts(QChar letter);

volInfo diskInfo(const QString& driveRoot);

// Until the volumes layer is wired: drives the tests set up.
QLXFOLDERSCANNER_EXPORT void setDriveForTesting(QChar letter, const QString& mountPoint, const DriveFacts& facts,
                                                const volInfo& info);
QLXFOLDERSCANNER_EXPORT void clearDrivesForTesting();

} // namespace QLXFolderScanner::detail
