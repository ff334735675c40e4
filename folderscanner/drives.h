#pragma once

#include "folderscanner/folderscanner.h"

#include <QChar>
#include <QString>

#include <optional>

// The drives behind the stored paths the scanner is given, from the volumes layer.
namespace QLXFolderScanner::detail {

struct DriveFacts {
    qint32 serial = -1;
    QString name; // a network drive's share name, else the volume label
};

// A stored path ("E:\a\b") as a path of this system ("<mount point>/a/b"), a "\"
// inside a name restored; a path of this system ("/...") unchanged; "" when the
// drive is unknown or has nothing mounted.
QString nativePath(const QString& path);

// The facts of the medium in the drive a letter names; nullopt when there is no
// such drive or it holds no medium that can be read.
std::optional<DriveFacts> driveFacts(QChar letter);

volInfo diskInfo(const QString& driveRoot);

// How many folders a walk of the drive a path names reads at once (1: one
// after the other, on the caller's thread).
int parallelReadsFor(const QString& path);

} // namespace QLXFolderScanner::detail
