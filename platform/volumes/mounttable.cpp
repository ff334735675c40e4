/*
 * Turns the text of the kernel's mount table into entries and judges what each one means to the
 * program. parseMountInfo yields the entries; classify then combines an entry with facts about its
 * device, which the caller supplies, into a drive type or nothing. fileSystemName and shareName
 * derive the names to show. The functions work on their arguments alone and open no file or
 * device.
 */
#include "platform/volumes/mounttable.h"

#include "platform/volumes/volumes.h"

#include <QRegularExpression>
#include <QSet>

namespace tarnell::volumes::mounts {

namespace {

// File systems that never make a drive, even on a block device, as squashfs often is. Names are
// matched whole and by case.
const QSet<QString>& pseudoTypes()
{
    static const QSet<QString> set{
        QStringLiteral("proc"),       QStringLiteral("sysfs"),          QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),     QStringLiteral("cgroup"),         QStringLiteral("cgroup2"),
        QStringLiteral("securityfs"), QStringLiteral("debugfs"),        QStringLiteral("tracefs"),
        QStringLiteral("pstore"),     QStringLiteral("bpf"),            QStringLiteral("configfs"),
        QStringLiteral("fusectl"),    QStringLiteral("mqueue"),         QStringLiteral("hugetlbfs"),
        QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"),    QStringLiteral("efivarfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("nsfs"),           QStringLiteral("overlay"),
        QStringLiteral("aufs"),       QStringLiteral("squashfs"),       QStringLiteral("erofs"),
        QStringLiteral("selinuxfs"),  QStringLiteral("nfsd"),           QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.portal"), QStringLiteral("fuse.lxcfs"),    QStringLiteral("fuse.snapfuse"),
        QStringLiteral("devfs"),      QStringLiteral("usbfs"),          QStringLiteral("swap"),
        QStringLiteral("shiftfs"),    QStringLiteral("none"),
    };
    return set;
}

// FUSE types need their full name here: "fuse.sshfs" and "sshfs" are separate entries because
// nothing strips the prefix.
const QSet<QString>& networkTypes()
{
    static const QSet<QString> set{
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),         QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),        QStringLiteral("ncpfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("sshfs"),        QStringLiteral("davfs"),
        QStringLiteral("fuse.davfs2"), QStringLiteral("ceph"),        QStringLiteral("fuse.glusterfs"),
        QStringLiteral("afs"),        QStringLiteral("9p"),
    };
    return set;
}

// The added slash keeps "/devices" from counting as a path under "/dev".
bool under(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

bool MountEntry::readOnly() const
{
    // The mount or the file system beneath it may be read-only, and either is enough. Splitting at
    // commas keeps "errors=remount-ro" from matching.
    return options.split(QLatin1Char(',')).contains(QStringLiteral("ro")) ||
           superOptions.split(QLatin1Char(',')).contains(QStringLiteral("ro"));
}

// The kernel writes blanks and similar characters in a field as a backslash and three octal
// digits: "/mnt/My\040Disc" becomes "/mnt/My Disc", as octal 40 is 32. A backslash without three
// such digits after it stays as it is.
QString unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray oct = field.mid(i + 1, 3);
            bool ok = oct.size() == 3;
            for (const char d : oct)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(oct.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    // Decoded only once all bytes are together, since the bytes of one UTF-8 character may have
    // been escaped singly.
    return QString::fromUtf8(out);
}

QList<MountEntry> parseMountInfo(const QByteArray& text)
{
    QList<MountEntry> out;
    for (const QByteArray& line : text.split('\n')) {
        // Blanks inside a field are escaped, so splitting at blanks before unescaping cannot break
        // a path apart.
        const QList<QByteArray> f = line.simplified().split(' ');
        // id parent maj:min root mountpoint options [optional...] - fstype source superoptions
        const qsizetype dash = f.indexOf(QByteArray("-"), 6);
        // The number of optional fields varies, so the later fields are found from the dash,
        // sought after the six fixed ones. In "41 28 8:17 / /mnt rw - ext4 /dev/sdb1 rw" it is
        // field 6, the type 7 and the source 8. The super options may be missing; a line without a
        // source is skipped, as is the empty one after the last line break.
        if (f.size() < 7 || dash < 6 || dash + 2 >= f.size())
            continue;
        MountEntry m;
        bool ok1 = false;
        bool ok2 = false;
        m.id = f[0].toInt(&ok1);
        m.parent = f[1].toInt(&ok2);
        const QList<QByteArray> dev = f[2].split(':');
        if (!ok1 || !ok2 || dev.size() != 2)
            continue;
        m.major = dev[0].toUInt();
        m.minor = dev[1].toUInt();
        m.root = unescape(f[3]);
        m.mountPoint = unescape(f[4]);
        m.options = QString::fromUtf8(f[5]);
        m.fsType = unescape(f[dash + 1]);
        m.source = unescape(f[dash + 2]);
        if (dash + 3 < f.size())
            m.superOptions = QString::fromUtf8(f[dash + 3]);
        if (!m.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        out.append(m);
    }
    return out;
}

bool isPseudoFs(const QString& fsType) { return pseudoTypes().contains(fsType); }
bool isNetworkFs(const QString& fsType) { return networkTypes().contains(fsType); }
bool isRamFs(const QString& fsType) { return fsType == QLatin1String("tmpfs") || fsType == QLatin1String("ramfs"); }

bool isSystemMountPoint(const QString& mp)
{
    // Has to precede the list, where "/run" would hide these mounts.
    if (under(mp, QStringLiteral("/run/media")))
        return false; // where removable media are mounted
    for (const char* folder : {"/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap", "/tmp", "/var/tmp",
                               "/var/lib/docker", "/var/lib/containers", "/var/lib/snapd"})
        if (under(mp, QString::fromLatin1(folder)))
            return true;
    return false;
}

// The order of the tests decides. A tmpfs on "/run" is dropped by its place before its type is
// looked at, while one on "/mnt/ram" becomes a RAM disk.
std::optional<int> classify(const MountEntry& m, const DeviceFacts& dev)
{
    if (isPseudoFs(m.fsType) || isSystemMountPoint(m.mountPoint))
        return std::nullopt;
    if (isNetworkFs(m.fsType))
        return TypeRemote;
    if (isRamFs(m.fsType))
        return TypeRamDisk;
    // Network and RAM file systems have no block device and are therefore settled above; whatever
    // else lacks one is no drive.
    if (!dev.block)
        return std::nullopt;
    const bool opticalFs = m.fsType == QLatin1String("iso9660") || m.fsType == QLatin1String("udf");
    // A disc image mounted through a loop device counts as a disc, but a loop device with ext4
    // goes on to the tests below. Optical comes before removable because a disc drive may be both.
    if (dev.optical || (dev.loop && opticalFs))
        return TypeCdRom;
    if (dev.removable)
        return TypeRemovable;
    return TypeFixed;
}

QString fileSystemName(const QString& fsType, const QString& fatKind)
{
    const QString t = fsType.toLower();
    if (t == QLatin1String("iso9660"))
        return QStringLiteral("CDFS");
    if (t == QLatin1String("udf"))
        return QStringLiteral("UDF");
    // The mount type does not tell the FAT variants apart, so the caller's fatKind is used when
    // known: "vfat" with "FAT32" gives "FAT32", without it "FAT".
    if (t == QLatin1String("vfat") || t == QLatin1String("msdos") || t == QLatin1String("fat"))
        return fatKind.isEmpty() ? QStringLiteral("FAT") : fatKind;
    if (t == QLatin1String("exfat"))
        return QStringLiteral("exFAT");
    if (t == QLatin1String("ntfs") || t == QLatin1String("ntfs3") || t == QLatin1String("ntfs-3g"))
        return QStringLiteral("NTFS");
    // Unknown types keep their original spelling, not the lower-case copy.
    return fsType;
}

// Brings the source forms of different network file systems to "\\host\path". "//nas/music/"
// becomes "\\nas\music", and "user@nas:/srv/music" becomes "\\nas\srv\music".
QString shareName(const QString& source)
{
    QString s = source.trimmed();
    const qsizetype scheme = s.indexOf(QStringLiteral("://"));
    if (scheme > 0)
        s = s.mid(scheme + 3);
    while (s.startsWith(QLatin1Char('/')) || s.startsWith(QLatin1Char('\\')))
        s.remove(0, 1);
    const qsizetype at = s.indexOf(QLatin1Char('@'));
    const qsizetype firstSep = s.indexOf(QRegularExpression(QStringLiteral("[:/]")));
    // An "@" is the end of a user name only before the first separator; in "nas:/a@b" it belongs
    // to the path and stays.
    if (at >= 0 && (firstSep < 0 || at < firstSep))
        s = s.mid(at + 1);
    const qsizetype sep = s.indexOf(QRegularExpression(QStringLiteral("[:/]")));
    const QString host = sep < 0 ? s : s.left(sep);
    QString path = sep < 0 ? QString() : s.mid(sep + 1);
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Removes the slash that follows the colon in "nas:/srv", which would otherwise double the
    // separator after the host.
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    // Without a host there is no share to name, and the caller gets an empty string.
    if (host.isEmpty())
        return {};
    return QStringLiteral("\\\\") + host + (path.isEmpty() ? QString() : QStringLiteral("\\") + path);
}

} // namespace tarnell::volumes::mounts
