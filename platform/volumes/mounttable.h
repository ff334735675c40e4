#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The kernel's mount table and the rules that say which mounts are drives and
// of what type. Pure functions: the system provider feeds them what it reads
// from /proc and /sys, the tests feed them tables.
namespace tarnell::volumes::mounts {

struct MountEntry {
    int id = 0;
    int parent = 0;
    quint32 major = 0;
    quint32 minor = 0;
    QString root;       // the folder of the file system that is mounted here ("/" for the whole)
    QString mountPoint;
    QString options;    // per-mount options ("rw,nosuid,...")
    QString fsType;     // "ext4", "fuse.sshfs" ...
    QString source;     // "/dev/sdb1", "//server/share", "tmpfs" ...
    QString superOptions;

    bool readOnly() const;
};

// The lines of /proc/<pid>/mountinfo; malformed lines are skipped.
QList<MountEntry> parseMountInfo(const QByteArray& text);

// What the system knows about the device behind a mount.
struct DeviceFacts {
    bool block = false;     // a block device backs the mount
    bool optical = false;   // ... and it is an optical drive
    bool removable = false; // ... and its medium is removable
    bool loop = false;      // ... and it is a loop device over an image
};

bool isPseudoFs(const QString& fsType);
bool isNetworkFs(const QString& fsType);
bool isRamFs(const QString& fsType);
// Mount points of the system itself (/proc, /sys, /dev, /run, /boot ...):
// never drives, whatever is mounted there.
bool isSystemMountPoint(const QString& mountPoint);

// The drive type of a mount, or nullopt when the mount is no drive. Optical
// drives, and images of optical file systems in loop devices, are CD-ROM
// drives; removable block devices removable; network file systems remote;
// tmpfs/ramfs RAM disks; any other block device fixed.
std::optional<int> classify(const MountEntry& m, const DeviceFacts& dev);

// The file-system name volume information reports: "CDFS", "UDF", "FAT",
// "FAT32", "exFAT", "NTFS", else the kernel's name. fatKind is what the boot
// sector says for a FAT volume ("FAT" or "FAT32"), empty when unknown.
QString fileSystemName(const QString& fsType, const QString& fatKind = {});

// A network mount's source as a share name: "//server/share",
// "server:/export/x" and "user@host:/path" become "\\server\share",
// "\\server\export\x" and "\\host\path".
QString shareName(const QString& source);

// Decodes the octal escapes (\040 ...) of mount-table fields.
QString unescape(const QByteArray& field);

} // namespace tarnell::volumes::mounts
