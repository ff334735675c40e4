#pragma once

#include <QChar>
#include <QList>
#include <QString>

#include <optional>

// The volumes a user would call drives: mounted file systems from the kernel's
// mount table (system and pseudo mounts left out) and optical drives, with or
// without a mounted file system (audio CDs are never mounted). Each gets a
// pseudo drive letter that stays with its device for the whole run, so drive
// texts and keys ("E: [LABEL]", "KE") work as they always have.
//
// Wherever a drive root is passed, "E:\", "E:", "e" and "E:\some\folder" all
// name drive E; a local path ("/media/usb/x") names the drive it lies on.
//
// Tests install a fake provider (tests/support/fakevolumes.h).
namespace tarnell::volumes {

// The drive-type numbers every caller knows.
enum DriveType : int {
    TypeUnknown = 0,
    TypeNoRoot = 1,
    TypeRemovable = 2,
    TypeFixed = 3,
    TypeRemote = 4,
    TypeCdRom = 5,
    TypeRamDisk = 6,
};

// File-system flags as volume information has always reported them.
enum FsFlags : qint32 {
    FlagCaseSensitiveSearch = 0x1,
    FlagCasePreservedNames = 0x2,
    FlagUnicodeOnDisk = 0x4,
    FlagPersistentAcls = 0x8,
    FlagReadOnlyVolume = 0x80000,
};

// A listed drive, cheap to get: nothing on the medium is read.
struct Drive {
    QChar letter;       // 'C' ... 'Z' (upper case)
    int type = TypeUnknown;
    // Where the medium's files are: the mount point of its file system; for an
    // audio disc the folder presenting its tracks as "TRACKnn.cda" files
    // (audiotracks.h). Empty: nothing to read (an empty optical drive, a data
    // disc not mounted yet).
    QString mountPoint;
    QString device;     // "/dev/sr0", "/dev/sdb1", "//server/share", "tmpfs" ...
    QString fsType;     // the kernel's name ("vfat", "iso9660", "ext4", "cifs" ...); empty when not mounted (an audio disc)
    bool mediumPresent = true; // false: an optical drive without a disc
    bool audioDisc = false;    // an optical drive holding a disc of audio tracks only
    qint32 audioSerial = -1;   // an audio disc's serial, from the table of contents read when the drive was listed

    QString root() const { return QString(letter) + QStringLiteral(":\\"); }
    // A medium the program can work with: a mounted file system or an audio disc.
    bool ready() const { return mediumPresent && (!mountPoint.isEmpty() || audioDisc); }
};

// What volume information tells about the medium in a drive.
struct VolumeInfo {
    QString label;        // the volume label; a network drive's share name ("\\server\share"); "Audio CD"
    qint32 serial = -1;   // as Windows reports it for the same medium; -1 when none or 0
    qint32 maxNameLength = 0;
    qint32 flags = 0;     // FsFlags
    QString fileSystem;   // "NTFS", "FAT32", "exFAT", "CDFS", "UDF", or the kernel's name ("ext4" ...)
};

class Provider {
public:
    virtual ~Provider() = default;
    // Every drive, in letter order.
    virtual QList<Drive> drives() = 0;
    // Reads the medium of a drive (may take a while when an optical drive spins
    // up). A drive without a readable medium gives empty texts, 0 and serial -1.
    virtual VolumeInfo volumeInfo(const Drive& drive) = 0;
    // Free bytes the user may write, in 64 bits; 0 when unknown.
    virtual qint64 freeBytes(const Drive& drive) = 0;
    // Opens the tray of an optical drive (unmounting its disc first); 0 on
    // success, otherwise a non-zero error number.
    virtual int eject(const Drive& drive) = 0;
};

// The installed provider; the system one unless another was installed.
Provider& provider();
// Installs a provider (not owned); nullptr puts the system one back. Returns
// the one installed before (nullptr for the system one).
Provider* install(Provider* p);
// Keeps the letters the system provider gives in that file, so that a file
// system (or an optical drive) gets the letter it had in earlier runs where it
// can; without a file they last for the run.
void rememberLetters(const QString& path);

// While a Snapshot lives, the drive list is read once and each drive's volume
// information when first asked: every function below (and so every caller of
// them) answers from it. One refresh of the drive bar, and what it starts,
// shares one snapshot. A snapshot made while another lives reads afresh and
// hands back to the other when it ends. The provider is asked on the
// user-interface thread only; a snapshot answers on the thread that made it.
class Snapshot {
public:
    Snapshot();
    // The drive list read before, on the user-interface thread: work on another
    // thread finds drives by it (volume information is not asked there).
    explicit Snapshot(QList<Drive> drives);
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const QList<Drive>& drives() const { return drives_; }
    VolumeInfo volumeInfo(const Drive& drive);

private:
    struct Read {
        Drive drive;
        VolumeInfo info;
    };
    Snapshot* previous_;
    QList<Drive> drives_;
    QList<Read> volumes_;
};

// --- convenience over the installed provider (and the living snapshot) ------------

// Every drive, in letter order.
QList<Drive> drives();
// Volume information of a listed drive.
VolumeInfo volumeInfo(const Drive& drive);

// The drive letter a text names: "E:\x", "E:", "e" give 'E'; a local absolute
// path gives the letter of the drive it lies on; otherwise a null QChar.
QChar letterOf(const QString& path);
// The drive a text names (see letterOf); nullopt when there is none.
std::optional<Drive> driveFor(const QString& path);
// The drive with that serial number (and a readable medium), skipping the
// types in skipTypes; nullopt when none.
std::optional<Drive> driveWithSerial(qint32 serial, const QList<int>& skipTypes = {});
// A drive path ("E:\folder\file.txt") as a path of this system
// ("/media/usb/folder/file.txt"): the root becomes the mount point, "\"
// becomes "/". A local path comes back unchanged; empty when the drive is
// unknown or has nothing mounted.
QString localPath(const QString& path);
// The drive type of the drive a text names; TypeNoRoot when there is none.
int driveType(const QString& path);
// Volume information of the drive a text names (empty info for none).
VolumeInfo volumeInfo(const QString& path);
// Whether the drive a text names holds an audio disc (read from the disc's
// table of contents, never from files).
bool isAudioDisc(const QString& path);
// Free bytes of the drive a text names; 0 when unknown.
qint64 freeBytes(const QString& path);
// Opens the tray of the drive a text names; 0 on success.
int eject(const QString& path);
// The name the desktop shows for a drive: "LABEL (E:)", else by its type
// ("CD Drive (E:)", "Local Disk (C:)" ...).
QString displayName(const Drive& drive, const VolumeInfo& info);

// How many reads at once serve a medium best, for walks and file readers that
// work ahead of their caller: 1 (one after the other) for an optical disc,
// whose head gains nothing from parallel seeks; most for a network share,
// where every read is a round trip; a few for a spinning disk, a stick or a
// card; half the processors (two to four) for solid-state and memory file
// systems, where cached reads cost processor time.
// `rotational`: the drive's device turns (a hard disk).
int parallelReads(int driveType, bool rotational, int processors);
// The same for a listed drive, its device asked whether it turns.
int parallelReads(const Drive& drive);

} // namespace tarnell::volumes
