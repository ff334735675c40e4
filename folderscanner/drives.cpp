/*
 * Turns the drive letters of stored paths into what the scanner needs: native paths, volume facts
 * and the number of parallel reads. The functions ask the volumes layer on each lookup and keep
 * nothing between calls.
 */
#include "folderscanner/drives.h"

#include "platform/core/storedpath.h"
#include "platform/volumes/volumes.h"

namespace QLXFolderScanner::detail {

namespace volumes = tarnell::volumes;

QString nativePath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    if (path.size() < 2 || path.at(1) != QLatin1Char(':'))
        return {};
    const std::optional<volumes::Drive> drive = volumes::driveFor(path);
    if (!drive || drive->mountPoint.isEmpty())
        return {};
    QString root = drive->mountPoint;
    // Trailing slashes go so that the join adds no double one, but a lone "/" stays: "E:\a"
    // becomes "/mnt/e/a" under "/mnt/e/" and "/a" under "/".
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    QString rest = tarnell::storedpath::toNative(QStringView(path).mid(2));
    // "E:a" has no separator after the colon; without this slash the name would run into the mount
    // point.
    if (!rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return root == QLatin1String("/") ? rest : root + rest;
}

std::optional<DriveFacts> driveFacts(QChar letter)
{
    const std::optional<volumes::Drive> drive = volumes::driveFor(QString(letter) + QLatin1Char(':'));
    if (!drive || !drive->ready())
        return std::nullopt;
    const volumes::VolumeInfo info = volumes::provider().volumeInfo(*drive);
    return DriveFacts{info.serial, info.label};
}

volInfo diskInfo(const QString& driveRoot)
{
    const volumes::VolumeInfo info = volumes::volumeInfo(driveRoot);
    volInfo v;
    v.sVolumeName = info.label;
    v.sSerialNo = info.serial == 0 ? -1 : info.serial;
    v.sMaxFileLen = info.maxNameLength;
    v.sFlags = info.flags;
    v.sFileSysType = info.fileSystem;
    return v;
}

int parallelReadsFor(const QString& path)
{
    const std::optional<volumes::Drive> drive = volumes::driveFor(path);
    // An unknown drive is walked one folder at a time.
    return drive ? volumes::parallelReads(*drive) : 1;
}

} // namespace QLXFolderScanner::detail
