/*
 * Lists the machine's drives, gives each a letter and reads what a volume says of itself. A
 * listing runs in two steps: candidates() turns the mount table and sysfs into keyed candidates,
 * and assignLetters() sorts them and hands out letters, first from those given this run, then from
 * those remembered in a file. volumeInfo() later opens the device, or falls back on udev's links
 * when it may not, and caches the result under the mount id that the last listing stored in
 * mountIds_. A fresh listing is therefore what makes a remount visible. The shared maps have no
 * lock, so all calls belong on one thread.
 */
#include "platform/volumes/systemprovider.h"

#include "platform/volumes/audiotracks.h"
#include "platform/volumes/cdrom.h"
#include "platform/volumes/serial.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <blkid/blkid.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tarnell::volumes {

using mounts::DeviceFacts;
using mounts::MountEntry;

namespace {

// 8 MiB (8388608 bytes); a mount table longer than this is cut there and the entries beyond it are
// not seen.
constexpr qint64 kMaxMountTable = 8 << 20;
constexpr quint32 kLoopMajor = 7;
constexpr quint32 kScsiCdMajor = 11;

QByteArray readProcFile(const QString& path, qint64 max)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QByteArray out;
    // Files under /proc report a size of 0, so the end shows as an empty read and not from the
    // size. A read error ends the loop the same way and keeps what came before it.
    while (out.size() < max) {
        const QByteArray chunk = f.read(std::min<qint64>(65536, max - out.size()));
        if (chunk.isEmpty())
            break;
        out += chunk;
    }
    return out;
}

// A missing or unreadable attribute gives an empty string, so comparisons with "1" or "SD" simply
// fail. Trimming removes the newline sysfs puts after a value, without which they would not match.
QString sysText(const QString& path) { return QString::fromUtf8(readProcFile(path, 4096)).trimmed(); }

// A block device as sysfs knows it.
struct BlockDevice {
    bool ok = false;
    QString path;  // "/dev/sdb1"
    QString sysfs; // "/sys/devices/.../block/sdb/sdb1"
    quint32 major = 0;
};

// Looks the device up by number: 8:17 becomes /sys/dev/block/8:17, a link whose target is the
// device's sysfs folder. A link that does not resolve leaves ok false and the other fields unset.
// knownPath spares reading the name from sysfs.
BlockDevice blockDevice(quint32 major, quint32 minor, const QString& knownPath = {})
{
    BlockDevice b;
    const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor);
    b.sysfs = QFileInfo(link).canonicalFilePath();
    if (b.sysfs.isEmpty())
        return b;
    b.ok = true;
    b.major = major;
    b.path = knownPath;
    if (b.path.isEmpty()) {
        // A line "DEVNAME=sdb1" gives "/dev/sdb1"; mid(8) skips the eight characters of
        // "DEVNAME=".
        const QStringList uevent = sysText(b.sysfs + QStringLiteral("/uevent")).split(QLatin1Char('\n'));
        for (const QString& line : uevent)
            if (line.startsWith(QLatin1String("DEVNAME=")))
                b.path = QStringLiteral("/dev/") + line.mid(8);
        if (b.path.isEmpty())
            b.path = QStringLiteral("/dev/") + QFileInfo(b.sysfs).fileName();
    }
    return b;
}

BlockDevice blockDeviceOf(const MountEntry& m)
{
    if (m.source.startsWith(QLatin1String("/dev/"))) {
        struct stat st {};
        // stat() follows links, so a source such as /dev/mapper/x yields the numbers of the real
        // node.
        if (::stat(QFile::encodeName(m.source).constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
            // The canonical path matters later: uuidsByDevice() and fromDiskLinks() match devices
            // by canonical path, and one device reached through two links must give one key in
            // candidates().
            const QString canonical = QFileInfo(m.source).canonicalFilePath();
            const BlockDevice b = blockDevice(::major(st.st_rdev), ::minor(st.st_rdev), canonical);
            if (b.ok)
                return b;
        }
    }
    // "/dev/root" and the like: the device numbers of the mount say which it is
    // (btrfs and others give an anonymous 0:n, which has no sysfs entry).
    if (m.major != 0)
        return blockDevice(m.major, m.minor);
    return {};
}

// The whole disk of a block device (the device itself, or the disk a partition lies on).
QString diskSysfs(const BlockDevice& b)
{
    // Only a partition's folder holds a file "partition", and that folder lies inside its disk's:
    // .../block/sdb/sdb1 leads to .../block/sdb.
    if (QFileInfo::exists(b.sysfs + QStringLiteral("/partition")))
        return QFileInfo(b.sysfs).path();
    return b.sysfs;
}

// One of the three signs is enough. Callers that know just a name pass 0 as major, which leaves
// the name and the device type to decide.
bool isOpticalDisk(const QString& diskSys, quint32 major)
{
    return major == kScsiCdMajor || QFileInfo(diskSys).fileName().startsWith(QLatin1String("sr")) ||
           sysText(diskSys + QStringLiteral("/device/type")) == QLatin1String("5");
}

// Describes the disk, not the partition: attributes such as "removable" exist in the disk's
// folder, so /dev/sdb1 is judged by sdb. An unresolved device gives default facts.
DeviceFacts factsOf(const BlockDevice& b)
{
    DeviceFacts f;
    if (!b.ok)
        return f;
    f.block = true;
    const QString disk = diskSysfs(b);
    const QString name = QFileInfo(disk).fileName();
    f.optical = isOpticalDisk(disk, b.major);
    f.loop = b.major == kLoopMajor || name.startsWith(QLatin1String("loop"));
    // An SD card counts as removable even when its reader's flag does not say so; an mmcblk device
    // of another type still depends on the flag.
    f.removable = sysText(disk + QStringLiteral("/removable")) == QLatin1String("1") ||
                  (name.startsWith(QLatin1String("mmcblk")) &&
                   sysText(disk + QStringLiteral("/device/type")) == QLatin1String("SD"));
    return f;
}

// The sort order in assignLetters(), and so who chooses a letter first. The root file system comes
// before everything, whatever type its disk has.
int rank(const Drive& d)
{
    if (d.mountPoint == QLatin1String("/"))
        return 0;
    switch (d.type) {
    case TypeFixed: return 1;
    case TypeRemovable: return 2;
    case TypeCdRom: return 3;
    case TypeRemote: return 4;
    default: return 5;
    }
}

// What libblkid finds on a medium.
struct Probe {
    QString type;
    QString label;
    QString uuid;
};

// Reads the superblock that starts offset bytes into fd; size 0 means up to the end. A failure
// leaves the fields empty, which callers take as "unknown". The descriptor stays the caller's to
// close.
Probe probe(int fd, qint64 offset)
{
    Probe p;
    blkid_probe pr = blkid_new_probe();
    if (!pr)
        return p;
    if (blkid_probe_set_device(pr, fd, offset, 0) == 0) {
        blkid_probe_enable_superblocks(pr, 1);
        blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID);
        // Zero means one clear answer. Nothing found, an error and several conflicting signatures
        // give other values, and then no field is filled.
        if (blkid_do_safeprobe(pr) == 0) {
            const auto value = [&](const char* name) {
                const char* data = nullptr;
                size_t len = 0;
                if (blkid_probe_lookup_value(pr, name, &data, &len) != 0 || !data)
                    return QString();
                // Copied here because the data belongs to the probe and goes with
                // blkid_free_probe(). The length may count a closing zero byte, so the text is cut
                // at the first one.
                return QString::fromUtf8(data, qsizetype(qstrnlen(data, len)));
            };
            p.type = value("TYPE");
            p.label = value("LABEL");
            p.uuid = value("UUID");
        }
    }
    blkid_free_probe(pr);
    return p;
}

// udev's names under /dev/disk ("MY\x20STICK") decoded.
QString decodeUdevName(const QString& name)
{
    // Collects bytes first and decodes UTF-8 at the end, since one character may be spread over
    // several escapes: "\xc3\xa9" is two bytes but one letter.
    QByteArray out;
    const QByteArray in = QFile::encodeName(name);
    for (qsizetype i = 0; i < in.size(); ++i) {
        // In "MY\x20STICK" the backslash is at 2, the digits "20" at 4 and 5; i moves to 5 and the
        // loop's own step takes it to the "S" at 6. An escape that is cut short or not hexadecimal
        // is copied as it stands.
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int v = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

// For a device we may not read: what udev's world-readable symlinks tell.
Probe fromDiskLinks(const QString& device)
{
    // The type stays empty, as the links do not tell it; readVolume() then uses the mount's type.
    // The device must be a canonical path, or no link will match.
    Probe p;
    const auto find = [&](const char* folder) {
        const QDir dir(QString::fromLatin1(folder));
        // QDir::System is needed because the links lead to device files, which Qt leaves out of a
        // plain file listing.
        for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            if (link.canonicalFilePath() == device)
                return decodeUdevName(link.fileName());
        return QString();
    };
    p.uuid = find("/dev/disk/by-uuid");
    p.label = find("/dev/disk/by-label");
    return p;
}

// Each block device's file-system UUID, from udev's world-readable symlinks
// (none where no udev runs).
QHash<QString, QString> uuidsByDevice()
{
    QHash<QString, QString> out;
    const QDir dir(QStringLiteral("/dev/disk/by-uuid"));
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        out.insert(link.canonicalFilePath(), decodeUdevName(link.fileName()));
    return out;
}

// Upper limit of memory_; remember() drops the oldest entries beyond it.
constexpr int kMaxRemembered = 64;
// The order in which free letters are tried, and also the set of letters accepted from the memory
// file.
const QString kLetterOrder = QStringLiteral("CDEFGHIJKLMNOPQRSTUVWXYZAB");

// Sorts file systems into three groups: NTFS has access lists but no case-sensitive search; FAT,
// FAT32, exFAT, CDFS, UDF and network shares have neither; the rest, for example ext4, have both.
// CDFS is read-only even when the caller says otherwise.
qint32 flagsFor(const QString& fileSystem, bool readOnly)
{
    qint32 f = FlagCasePreservedNames | FlagUnicodeOnDisk;
    const QString fs = fileSystem;
    if (fs == QLatin1String("NTFS"))
        f |= FlagPersistentAcls;
    else if (fs != QLatin1String("FAT") && fs != QLatin1String("FAT32") && fs != QLatin1String("exFAT") &&
             fs != QLatin1String("CDFS") && fs != QLatin1String("UDF") && !mounts::isNetworkFs(fs))
        f |= FlagCaseSensitiveSearch | FlagPersistentAcls;
    if (readOnly || fs == QLatin1String("CDFS"))
        f |= FlagReadOnlyVolume;
    return f;
}

bool isOpticalDevice(const QString& device)
{
    const QString name = QFileInfo(device).fileName();
    const QString sys = QStringLiteral("/sys/class/block/") + name;
    return QFileInfo::exists(sys) && isOpticalDisk(QFileInfo(sys).canonicalFilePath(), 0);
}

// Unmounts through the desktop's disk service when it runs (it mounted the
// disc for the user, so it may unmount it); otherwise directly.
bool unmount(const Drive& d)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        const QString service = QStringLiteral("org.freedesktop.UDisks2");
        QDBusInterface manager(service, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
                               QStringLiteral("org.freedesktop.UDisks2.Manager"), bus);
        manager.setTimeout(10000);
        if (manager.isValid()) {
            // The service addresses disks by object path, so the device file is first translated
            // into one. A device may resolve to several objects; the first is used.
            const QVariantMap which{{QStringLiteral("path"), d.device}};
            const QDBusReply<QList<QDBusObjectPath>> objects =
                manager.call(QStringLiteral("ResolveDevice"), which, QVariantMap());
            if (objects.isValid() && !objects.value().isEmpty()) {
                QDBusInterface fs(service, objects.value().first().path(),
                                  QStringLiteral("org.freedesktop.UDisks2.Filesystem"), bus);
                fs.setTimeout(30000);
                // Only a proper reply counts as success. An error or a timeout falls through to
                // the direct call below. Both timeouts are in milliseconds, and the calls block
                // the calling thread meanwhile.
                if (fs.call(QStringLiteral("Unmount"), QVariantMap()).type() == QDBusMessage::ReplyMessage)
                    return true;
            }
        }
    }
    // Without flags the kernel refuses a file system still in use, which eject() then reports as
    // -EBUSY.
    return ::umount2(QFile::encodeName(d.mountPoint).constData(), 0) == 0;
}

} // namespace

SystemProvider& systemProvider()
{
    static SystemProvider p;
    return p;
}

// Goes through the mounts first, then swaps device keys for UUID keys, then adds the optical
// drives no mount accounted for. Each run rebuilds mountIds_ and may write or withdraw audio track
// folders.
QList<SystemProvider::Candidate> SystemProvider::candidates()
{
    const QList<MountEntry> entries = mounts::parseMountInfo(readProcFile(QStringLiteral("/proc/self/mountinfo"), kMaxMountTable));
    // A later mount at the same point hides the earlier one.
    QHash<QString, qsizetype> lastAt;
    // With two entries at /mnt, number 3 and number 9, lastAt ends as 9 and the loop below skips
    // number 3.
    for (qsizetype i = 0; i < entries.size(); ++i)
        lastAt[entries[i].mountPoint] = i;

    QList<Candidate> out;
    QHash<QString, qsizetype> byDevice;
    QHash<QString, QString> rootOf; // device -> the mounted folder of the chosen entry
    QList<bool> ownDrive;           // per candidate: an optical drive, whose letter is the drive's
    mountIds_.clear();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const MountEntry& m = entries[i];
        if (lastAt.value(m.mountPoint) != i || mounts::isPseudoFs(m.fsType) || mounts::isSystemMountPoint(m.mountPoint))
            continue;
        const bool network = mounts::isNetworkFs(m.fsType);
        // Shares and RAM disks have no block device behind them; they go on with b.ok false and
        // are keyed by source or mount point.
        const BlockDevice b = network || mounts::isRamFs(m.fsType) ? BlockDevice{} : blockDeviceOf(m);
        const DeviceFacts facts = factsOf(b);
        const auto type = mounts::classify(m, facts);
        if (!type)
            continue;
        Candidate c;
        const QString device = b.ok ? QStringLiteral("blk:") + b.path
                                    : (network ? QStringLiteral("net:") + m.source : QStringLiteral("ram:") + m.mountPoint);
        c.key = device;
        c.mountId = m.id;
        c.drive.type = *type;
        c.drive.mountPoint = m.mountPoint;
        c.drive.device = b.ok ? b.path : m.source;
        c.drive.fsType = m.fsType;
        // Set before duplicates are dropped, so the id is there whichever mount of the device is
        // chosen in the end.
        mountIds_[m.mountPoint] = m.id;
        // One drive per device: the mount of the whole file system, else the shortest path.
        const auto seen = byDevice.constFind(device);
        if (seen != byDevice.cend()) {
            Candidate& old = out[*seen];
            const bool oldWhole = rootOf.value(device) == QLatin1String("/");
            const bool newWhole = m.root == QLatin1String("/");
            // With /dev/sdb1 mounted whole at /media/stick and its folder /photos bound to /p, the
            // first wins though its path is longer. Between two whole mounts or two partial ones
            // the shorter path wins, and a tie keeps the earlier.
            if ((newWhole && !oldWhole) ||
                (newWhole == oldWhole && m.mountPoint.size() < old.drive.mountPoint.size())) {
                // Overwrites in place, so the indexes in byDevice and the matching entry in
                // ownDrive stay right.
                old = c;
                rootOf[device] = m.root;
            }
            continue;
        }
        byDevice.insert(device, out.size());
        rootOf.insert(device, m.root);
        ownDrive.append(facts.optical && !facts.loop);
        out.append(c);
    }

    // A file system's letter follows the file system wherever its device
    // shows up; an optical drive keeps its own whatever disc it holds.
    QHash<QString, QString> uuids;
    bool uuidsRead = false;
    // Has to run before the unmounted optical drives are appended: ownDrive has an entry per
    // mounted candidate only, and a later run would index past its end.
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (ownDrive[i] || !out[i].key.startsWith(QLatin1String("blk:")))
            continue;
        // The links are read once per listing, and not at all when no candidate needs them.
        if (!uuidsRead) {
            uuids = uuidsByDevice();
            uuidsRead = true;
        }
        const QString uuid = uuids.value(out[i].drive.device);
        // Without a UUID the key stays "blk:" and the letter follows the device name instead.
        if (!uuid.isEmpty())
            out[i].key = QStringLiteral("uuid:") + uuid;
    }

    // Optical drives are drives with or without a mounted disc.
    const QDir blocks(QStringLiteral("/sys/block"));
    for (const QString& name : blocks.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        const QString sys = QFileInfo(blocks.filePath(name)).canonicalFilePath();
        if (!isOpticalDisk(sys, 0))
            continue;
        const QString device = QStringLiteral("/dev/") + name;
        const QString key = QStringLiteral("blk:") + device;
        // byDevice still holds the "blk:" keys from before the UUID step, so a drive whose disc is
        // mounted is found here and not listed twice.
        if (byDevice.contains(key))
            continue;
        const cdrom::DiscStatus status = cdrom::discStatus(device);
        Candidate c;
        c.key = key;
        c.drive.type = TypeCdRom;
        c.drive.device = device;
        c.drive.mediumPresent = status.present;
        c.drive.audioDisc = status.audio;
        if (status.audio && status.toc) {
            c.drive.audioSerial = serial::toStored(serial::tocSerial(*status.toc));
            // For an audio disc mountPoint is a folder of generated files and no mount. Code that
            // unmounts or asks for free space must therefore look at audioDisc first. It is empty
            // when the folder could not be written.
            c.drive.mountPoint = presentTracks(device, *status.toc);
        } else {
            // The disc is gone or is no audio disc with a readable table, so the folder of the
            // last one must not stay behind.
            withdrawTracks(device);
        }
        byDevice.insert(key, out.size());
        out.append(c);
    }
    return out;
}

QList<Drive> SystemProvider::assignLetters(QList<Candidate> candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        const int ra = rank(a.drive);
        const int rb = rank(b.drive);
        if (ra != rb)
            return ra < rb;
        // An audio disc sorts by its device, as an empty drive does, so putting one in does not
        // change the drive's place.
        const QString& ka = a.drive.mountPoint.isEmpty() || a.drive.audioDisc ? a.drive.device : a.drive.mountPoint;
        const QString& kb = b.drive.mountPoint.isEmpty() || b.drive.audioDisc ? b.drive.device : b.drive.mountPoint;
        return ka < kb;
    });
    // Two file systems with one UUID (a cloned stick) are two drives.
    QSet<QString> present;
    for (Candidate& c : candidates) {
        // The first in sort order keeps "uuid:X"; the second becomes "uuid:X|/dev/sdc1". Unique
        // keys are needed because letters_ holds one letter per key.
        if (present.contains(c.key))
            c.key += QLatin1Char('|') + c.drive.device;
        present.insert(c.key);
    }

    // Drives that have had a letter this run keep it; then the others, in order.
    QSet<QChar> used;
    // A pass of its own: the letters kept must all be in used before the first new one is picked,
    // or a newcomer early in the order could take the letter of a drive further down.
    for (Candidate& c : candidates) {
        c.drive.letter = letters_.value(c.key);
        if (!c.drive.letter.isNull())
            used.insert(c.drive.letter);
    }
    bool changed = false;
    for (Candidate& c : candidates) {
        if (!c.drive.letter.isNull())
            continue;
        const QChar letter = pickLetter(c, used, present);
        if (letter.isNull())
            continue; // more drives than letters, as ever
        letters_.insert(c.key, letter);
        used.insert(letter);
        c.drive.letter = letter;
        // remember() stands on the left so that it runs for each new letter; the other way round,
        // a true changed would skip it.
        changed = remember(c.key, letter) || changed;
    }
    if (changed)
        saveMemory();

    QList<Drive> out;
    for (const Candidate& c : std::as_const(candidates))
        if (!c.drive.letter.isNull())
            out.append(c.drive);
    std::sort(out.begin(), out.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return out;
}

// Returns a letter without recording it; the caller enters it in letters_ and used. The last
// resort does erase another key's entry from letters_. A null letter means that all 26 belong to
// drives now present.
QChar SystemProvider::pickLetter(const Candidate& c, const QSet<QChar>& used, const QSet<QString>& present)
{
    // A letter given this run stays with its key, also while the drive is gone.
    QSet<QChar> held(used);
    for (auto it = letters_.cbegin(); it != letters_.cend(); ++it)
        held.insert(it.value());
    // The root file system skips the memory and takes the first free letter, C on a first listing.
    // Other drives avoid letters remembered for someone else: if D is remembered for an absent
    // stick and C is used, a new disk gets E, and the stick finds D free when it returns.
    if (c.drive.mountPoint != QLatin1String("/")) {
        const QChar before = remembered(c.key);
        if (!before.isNull() && !held.contains(before))
            return before;
        for (const QChar l : kLetterOrder)
            if (!held.contains(l) && !rememberedByOther(l, c.key))
                return l;
    }
    // Reached by the root file system, or when the letters still free are all remembered for other
    // keys.
    for (const QChar l : kLetterOrder)
        if (!held.contains(l))
            return l;
    // Every letter was given out this run: take one back from a device that has gone.
    for (auto it = letters_.begin(); it != letters_.end(); ++it)
        if (!present.contains(it.key()) && !used.contains(it.value())) {
            // Copied first, since erase() invalidates the iterator. Which absent key loses its
            // letter depends on the hash order.
            const QChar l = it.value();
            letters_.erase(it);
            return l;
        }
    return {};
}

// Replaces the remembered letters but not those already given this run, so it takes full effect
// only before the first listing. A file that is missing or cannot be read leaves the memory empty,
// and later letters are still saved to it.
void SystemProvider::rememberLettersIn(const QString& path)
{
    memoryFile_ = path;
    memory_.clear();
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // One "E<tab>key" per line, the latest last; anything else is skipped.
    for (const QByteArray& raw : f.read(1 << 20).split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // The shortest valid line has three characters: letter, tab and one character of key.
        if (line.size() < 3 || line[1] != QLatin1Char('\t') || !kLetterOrder.contains(line[0]))
            continue;
        // Going through remember() applies the same rules as at run time: a later line replaces an
        // earlier one with the same key, and the size limit holds.
        remember(line.mid(2), line[0]);
    }
}

QChar SystemProvider::remembered(const QString& key) const
{
    for (const auto& [k, letter] : memory_)
        if (k == key)
            return letter;
    return {};
}

bool SystemProvider::rememberedByOther(QChar letter, const QString& key) const
{
    for (const auto& [k, l] : memory_)
        if (l == letter && k != key)
            return true;
    return false;
}

// Returns whether the memory changed, which tells assignLetters() to save. A key with its old
// letter keeps its place; a new key or letter goes to the end. The entries dropped first are thus
// those assigned longest ago, not those least used.
bool SystemProvider::remember(const QString& key, QChar letter)
{
    // The file has one entry per line, so a key with a line break could not be read back.
    if (key.contains(QLatin1Char('\n')))
        return false;
    for (qsizetype i = 0; i < memory_.size(); ++i) {
        if (memory_[i].first == key) {
            if (memory_[i].second == letter)
                return false;
            memory_.removeAt(i);
            break;
        }
    }
    memory_.append({key, letter});
    while (memory_.size() > kMaxRemembered)
        memory_.removeFirst();
    return true;
}

void SystemProvider::saveMemory() const
{
    if (memoryFile_.isEmpty())
        return;
    QByteArray text;
    for (const auto& [key, letter] : memory_)
        text += QString(letter).toUtf8() + '\t' + key.toUtf8() + '\n';
    // QSaveFile writes beside the target and replaces it on commit, so a failed write leaves the
    // earlier file whole.
    QSaveFile f(memoryFile_);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text);
        f.commit(); // a letter not remembered costs nothing but its place next run
    }
}

QString SystemProvider::presentTracks(const QString& device, const serial::Toc& toc)
{
    // The stamp identifies the disc by its layout: tracks at 0 and 15000 with the lead-out at
    // 200000 give "0,15000,200000".
    QByteArray stamp;
    for (const qint32 lba : toc.trackStarts)
        stamp += QByteArray::number(lba) + ',';
    stamp += QByteArray::number(toc.leadout);
    const QString folder = audiotracks::folderFor(device);
    // Written when the disc changes (or the folder went), not at every listing.
    if (presented_.value(device) == stamp && QFileInfo::exists(folder + QLatin1Char('/') + audiotracks::fileName(1)))
        return folder;
    // Forgotten before writing, so that a failure is tried again at the next listing and not taken
    // for a finished folder.
    presented_.remove(device);
    if (!audiotracks::present(folder, toc))
        return {};
    presented_.insert(device, stamp);
    return folder;
}

void SystemProvider::withdrawTracks(const QString& device)
{
    // Acts only on a folder recorded in presented_, so an empty drive costs nothing at each
    // listing.
    if (presented_.remove(device) > 0)
        audiotracks::withdraw(audiotracks::folderFor(device));
}

QList<Drive> SystemProvider::drives()
{
    return assignLetters(candidates());
}

// The slow part of volumeInfo(): it opens the device and probes it. It leaves flags and name
// length to its caller.
VolumeInfo SystemProvider::readVolume(const Drive& d)
{
    VolumeInfo v;
    if (mounts::isNetworkFs(d.fsType)) {
        v.label = mounts::shareName(d.device);
        v.fileSystem = d.fsType;
        // The SMB client reports the share's own volume serial as the file-system id.
        if (d.fsType == QLatin1String("cifs") || d.fsType == QLatin1String("smb3")) {
            struct statfs st {};
            if (::statfs(QFile::encodeName(d.mountPoint).constData(), &st) == 0)
                v.serial = serial::toStored(quint32(st.f_fsid.__val[0]));
        }
        return v;
    }
    if (mounts::isRamFs(d.fsType)) {
        v.fileSystem = d.fsType;
        return v;
    }

    Probe p;
    QString fatKind;
    std::optional<quint32> found;
    // O_NONBLOCK lets an optical drive be opened even without a disc in it.
    int fd = ::open(QFile::encodeName(d.device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    qint64 base = 0;
    if (fd < 0) {
        // A loop device we may not read: its image file may be ours.
        const QString loop = QStringLiteral("/sys/class/block/") + QFileInfo(d.device).fileName() + QStringLiteral("/loop/");
        const QString backing = sysText(loop + QStringLiteral("backing_file"));
        if (!backing.isEmpty()) {
            fd = ::open(QFile::encodeName(backing).constData(), O_RDONLY | O_CLOEXEC);
            // The file system may begin inside the image; this is the byte where the loop device
            // starts. Both the probe and the serial reader need it, or they would look at the
            // wrong place.
            base = sysText(loop + QStringLiteral("offset")).toLongLong();
        }
    }
    if (fd >= 0) {
        p = probe(fd, base);
        serial::FdSource src(fd, base);
        // What the medium says goes before the mount's type. For a disc that is not mounted the
        // probe is the only source.
        const QString type = p.type.isEmpty() ? d.fsType : p.type;
        found = serial::mediumSerial(src, type, p.uuid);
        fatKind = serial::fatKind(src.read(0, 512));
        ::close(fd);
    } else {
        p = fromDiskLinks(d.device);
        // For these two no serial is derived from the UUID alone, so found stays empty when the
        // disc cannot be read.
        if (d.fsType != QLatin1String("iso9660") && d.fsType != QLatin1String("udf"))
            found = serial::uuidSerial(p.uuid, d.fsType);
    }
    v.label = p.label;
    v.serial = serial::toStored(found);
    v.fileSystem = mounts::fileSystemName(p.type.isEmpty() ? d.fsType : p.type, fatKind);
    return v;
}

VolumeInfo SystemProvider::volumeInfo(const Drive& d)
{
    if (!d.mediumPresent)
        return {};
    if (d.mountPoint.isEmpty() || d.audioDisc) {
        if (d.type != TypeCdRom)
            return {};
        if (d.audioDisc) {
            // The table of contents was read when the drive was listed.
            VolumeInfo v;
            v.label = QStringLiteral("Audio CD");
            v.fileSystem = QStringLiteral("CDFS");
            v.flags = flagsFor(v.fileSystem, true);
            v.serial = d.audioSerial;
            return v;
        }
        // Not cached: without a mount there is no mount id that would change with the disc.
        VolumeInfo v = readVolume(d); // a data disc nobody mounted (yet)
        v.flags = flagsFor(v.fileSystem, true);
        return v;
    }

    // For example "/dev/sdb1|/media/stick|97". A new mount gets a new id, so another medium at the
    // same place is read afresh and not answered from the old entry.
    const QString key = d.device + QLatin1Char('|') + d.mountPoint + QLatin1Char('|') +
                        QString::number(mountIds_.value(d.mountPoint));
    auto cached = cache_.constFind(key);
    if (cached == cache_.cend()) {
        // Entries of past mounts are not removed one by one; the whole cache is dropped once it
        // holds more than 256.
        if (cache_.size() > 256)
            cache_.clear();
        cached = cache_.insert(key, readVolume(d));
    }
    // A copy, so the values below are asked anew at each call and a remount as read-only shows
    // without probing again.
    VolumeInfo v = *cached;
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(d.mountPoint).constData(), &st) == 0) {
        v.maxNameLength = qint32(std::min<unsigned long>(st.f_namemax, std::numeric_limits<qint32>::max()));
        v.flags = flagsFor(v.fileSystem, (st.f_flag & ST_RDONLY) != 0);
    }
    return v;
}

qint64 SystemProvider::freeBytes(const Drive& d)
{
    // An audio disc's mountPoint is an ordinary folder, whose free space would be that of the disk
    // it lies on.
    if (d.mountPoint.isEmpty() || !d.mediumPresent || d.audioDisc)
        return 0;
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(d.mountPoint).constData(), &st) != 0)
        return 0;
    // f_bavail counts blocks of f_frsize bytes open to ordinary users: 1000000 of 4096 bytes are
    // 4096000000. The product is formed in 128 bits, so it cannot overflow before it is capped.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(st.f_bavail) * st.f_frsize;
    constexpr auto kMax = static_cast<unsigned __int128>(std::numeric_limits<qint64>::max());
    return bytes > kMax ? std::numeric_limits<qint64>::max() : qint64(bytes);
}

// Returns a negative errno when refused. The type alone is not enough: sysfs must also show an
// optical drive under the device's name. An audio disc has nothing to unmount.
int SystemProvider::eject(const Drive& d)
{
    if (d.type != TypeCdRom || !isOpticalDevice(d.device))
        return -EINVAL;
    if (!d.mountPoint.isEmpty() && !d.audioDisc && !unmount(d))
        return -EBUSY;
    return cdrom::eject(d.device);
}

} // namespace tarnell::volumes
