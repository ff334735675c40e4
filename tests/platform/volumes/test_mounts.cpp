// Which mounts are drives and of what type, how the mount table is read, how
// drives get their letters, and which media events a change makes.

#include "platform/volumes/mediawatcher.h"
#include "platform/volumes/mounttable.h"
#include "platform/volumes/systemprovider.h"
#include "platform/volumes/volumes.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace tarnell::volumes;
using namespace tarnell::volumes::mounts;

namespace {

// Sets by hand what parseMountInfo would read from a line and leaves the other fields at their
// defaults. A root of "/" means the whole file system is mounted, not a subfolder of it.
MountEntry mount(const char* fsType, const char* mountPoint, const char* source = "/dev/x")
{
    MountEntry m;
    m.fsType = QString::fromLatin1(fsType);
    m.mountPoint = QString::fromLatin1(mountPoint);
    m.source = QString::fromLatin1(source);
    m.root = QStringLiteral("/");
    return m;
}

// Rows for network shares and kernel file systems pass {} instead of this, so classify has to
// judge them by file system name and mount point alone.
DeviceFacts blockDev(bool optical = false, bool removable = false, bool loop = false)
{
    return DeviceFacts{true, optical, removable, loop};
}

// The key is what a letter is tied to, while the device is where the drive sits now. Giving both
// lets a test move one file system between devices; without a device the key serves as both.
SystemProvider::Candidate candidate(const char* key, int type, const char* mountPoint, const char* device = nullptr)
{
    SystemProvider::Candidate c;
    c.key = QString::fromLatin1(key);
    c.drive.type = type;
    c.drive.mountPoint = QString::fromLatin1(mountPoint);
    c.drive.device = device ? QString::fromLatin1(device) : c.key;
    return c;
}

// The letter of each drive, by device: "C:/dev/sda2 D:/dev/sda3 ...".
QString lettersOf(const QList<Drive>& drives)
{
    // One string per look makes a failed comparison show every drive at once. It keeps the order
    // of the list, so a comparison also checks that the drives come sorted by letter.
    QStringList out;
    for (const Drive& d : drives)
        out << QString(d.letter) + QLatin1Char(':') + d.device;
    return out.join(QLatin1Char(' '));
}

} // namespace

// The rows come in contrasting pairs: iso9660 on a loop device is a CD-ROM but ext4 on one is
// fixed, and tmpfs is a RAM disk under /mnt but no drive under /run/user or /dev/shm.
TEST(Mounts, DriveTypeByFileSystemDeviceAndPlace)
{
    // An empty optional equals only another empty one, so a row expecting none fails if classify
    // returns any type at all.
    const std::optional<int> none;
    const struct {
        MountEntry m;
        DeviceFacts dev;
        std::optional<int> type;
    } cases[] = {
        {mount("iso9660", "/media/u/MOVIES", "/dev/sr0"), blockDev(true), TypeCdRom},
        {mount("udf", "/media/u/DVD", "/dev/sr1"), blockDev(true), TypeCdRom},
        {mount("iso9660", "/mnt/image", "/dev/loop3"), blockDev(false, false, true), TypeCdRom},
        {mount("vfat", "/media/u/STICK", "/dev/sdb1"), blockDev(false, true), TypeRemovable},
        {mount("exfat", "/run/media/u/CARD", "/dev/mmcblk0p1"), blockDev(false, true), TypeRemovable},
        {mount("nfs4", "/net/archive", "server:/export"), {}, TypeRemote},
        {mount("cifs", "/mnt/share", "//server/share"), {}, TypeRemote},
        {mount("fuse.sshfs", "/home/u/remote", "u@host:/data"), {}, TypeRemote},
        {mount("tmpfs", "/mnt/ramdisk", "tmpfs"), {}, TypeRamDisk},
        {mount("ramfs", "/mnt/ram", "ramfs"), {}, TypeRamDisk},
        {mount("ext4", "/", "/dev/sda2"), blockDev(), TypeFixed},
        {mount("ext4", "/mnt/disk", "/dev/loop0"), blockDev(false, false, true), TypeFixed},
        {mount("btrfs", "/home", "/dev/nvme0n1p3"), blockDev(), TypeFixed},
        // never drives
        {mount("proc", "/proc", "proc"), {}, none},
        {mount("sysfs", "/sys", "sysfs"), {}, none},
        {mount("overlay", "/", "overlay"), {}, none},
        {mount("squashfs", "/snap/core/1", "/dev/loop5"), blockDev(false, false, true), none},
        {mount("squashfs", "/mnt/live", "/dev/loop6"), blockDev(false, false, true), none},
        {mount("cgroup2", "/sys/fs/cgroup", "cgroup2"), {}, none},
        {mount("tmpfs", "/run/user/1000", "tmpfs"), {}, none},
        {mount("tmpfs", "/dev/shm", "tmpfs"), {}, none},
        {mount("vfat", "/boot/efi", "/dev/sda1"), blockDev(), none},
        {mount("ext4", "/boot", "/dev/sda1"), blockDev(), none},
        {mount("zfs", "/tank", "tank/data"), {}, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.m.fsType + QLatin1Char(' ') + c.m.mountPoint).toStdString());
        EXPECT_EQ(classify(c.m, c.dev), c.type);
    }
    // /run/user/1000 is no drive in the table above, yet desktops mount sticks below /run/media,
    // so that branch of /run must stay outside the system folders.
    EXPECT_FALSE(isSystemMountPoint(QStringLiteral("/run/media/u/STICK")));
    EXPECT_FALSE(isSystemMountPoint(QStringLiteral("/devices"))) << "a folder merely starting like /dev";
}

TEST(Mounts, ReadsTheKernelMountTable)
{
    // The optional fields before the lone "-" vary in number (shared:1, master:7 or nothing), so
    // the file system type has no fixed column and has to be found from the separator. The kernel
    // writes a space as \040, octal for 32; the doubled backslash keeps that escape in the text
    // for the parser to undo.
    const QByteArray text =
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "87 22 11:0 / /media/u/MY\\040DISC ro,nosuid master:7 - iso9660 /dev/sr0 ro,uid=1000\n"
        "90 22 0:52 /sub /mnt/bind rw - btrfs /dev/sdc1 rw\n"
        "garbage line\n"
        "91 22 0:53 / relative rw - tmpfs tmpfs rw\n"
        "92 22 0:54 / /mnt/share rw - cifs //server/My\\040Share rw\n";
    const QList<MountEntry> entries = parseMountInfo(text);
    // Two of the six lines are dropped, the garbage and the one whose mount point is not absolute,
    // so index 3 is the cifs line. The assertion stops the test before a short list is indexed.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(entries[0].major, 8u);
    EXPECT_EQ(entries[0].minor, 2u);
    EXPECT_FALSE(entries[0].readOnly());
    EXPECT_EQ(entries[1].mountPoint, QStringLiteral("/media/u/MY DISC"));
    EXPECT_EQ(entries[1].fsType, QStringLiteral("iso9660"));
    EXPECT_EQ(entries[1].source, QStringLiteral("/dev/sr0"));
    EXPECT_TRUE(entries[1].readOnly());
    EXPECT_EQ(entries[2].root, QStringLiteral("/sub"));
    EXPECT_EQ(entries[3].source, QStringLiteral("//server/My Share"));
}

TEST(Mounts, ShareNamesAndFileSystemNames)
{
    // Whatever the notation, the result is \\host\path: slashes turn round, and a scheme, a user
    // name before "@", the colon after the host and a trailing slash all go. A bare "host:" leaves
    // just \\host.
    EXPECT_EQ(shareName(QStringLiteral("//server/share")), QStringLiteral("\\\\server\\share"));
    EXPECT_EQ(shareName(QStringLiteral("nas:/export/music/")), QStringLiteral("\\\\nas\\export\\music"));
    EXPECT_EQ(shareName(QStringLiteral("me@host:/data")), QStringLiteral("\\\\host\\data"));
    EXPECT_EQ(shareName(QStringLiteral("host:")), QStringLiteral("\\\\host"));
    EXPECT_EQ(shareName(QStringLiteral("https://dav.example.org/remote.php/files")),
              QStringLiteral("\\\\dav.example.org\\remote.php\\files"));

    EXPECT_EQ(fileSystemName(QStringLiteral("iso9660")), QStringLiteral("CDFS"));
    // The optional second argument gives the FAT kind, which Linux's single name vfat does not
    // tell. A name without a Windows counterpart, such as ext4, comes back unchanged.
    EXPECT_EQ(fileSystemName(QStringLiteral("vfat"), QStringLiteral("FAT32")), QStringLiteral("FAT32"));
    EXPECT_EQ(fileSystemName(QStringLiteral("ntfs3")), QStringLiteral("NTFS"));
    EXPECT_EQ(fileSystemName(QStringLiteral("ext4")), QStringLiteral("ext4"));
}

// One provider serves all the calls below, because the letters already given out are its state; a
// fresh provider for each call would have nothing to keep.
TEST(Mounts, LettersStayWithTheirDevicesForTheRun)
{
    SystemProvider p;
    const auto candidate = [](const char* key, int type, const char* mp) {
        SystemProvider::Candidate c;
        c.key = QString::fromLatin1(key);
        c.drive.type = type;
        c.drive.mountPoint = QString::fromLatin1(mp);
        c.drive.device = c.key;
        return c;
    };
    // Finds a drive by its device, which works because the candidates here use the key as device.
    // A missing drive yields a null QChar, which equals no letter, so the expectation fails
    // instead of reading past the list.
    const auto letterOfKey = [](const QList<Drive>& drives, const char* key) {
        for (const Drive& d : drives)
            if (d.device == QLatin1String(key))
                return d.letter;
        return QChar();
    };

    // The candidates arrive in the reverse of the expected order, so the letters cannot simply
    // follow the input: root, other fixed drive, removable drive and CD-ROM become C, D, E and F.
    const auto first = p.assignLetters({candidate("blk:/dev/sr0", TypeCdRom, ""),
                                        candidate("blk:/dev/sdb1", TypeRemovable, "/media/u/STICK"),
                                        candidate("blk:/dev/sda3", TypeFixed, "/home"),
                                        candidate("blk:/dev/sda2", TypeFixed, "/")});
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(letterOfKey(first, "blk:/dev/sda2"), QLatin1Char('C')) << "the root file system comes first";
    EXPECT_EQ(letterOfKey(first, "blk:/dev/sda3"), QLatin1Char('D'));
    EXPECT_EQ(letterOfKey(first, "blk:/dev/sdb1"), QLatin1Char('E'));
    EXPECT_EQ(letterOfKey(first, "blk:/dev/sr0"), QLatin1Char('F'));
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; }));

    // The stick leaves and another device arrives: the stick's letter stays reserved.
    const auto second = p.assignLetters({candidate("blk:/dev/sda2", TypeFixed, "/"),
                                         candidate("blk:/dev/sda3", TypeFixed, "/home"),
                                         candidate("blk:/dev/sr0", TypeCdRom, ""),
                                         candidate("net://nas/music", TypeRemote, "/mnt/music")});
    // C, D and F are in use and E is held for the absent stick, so the newcomer gets G.
    EXPECT_EQ(letterOfKey(second, "net://nas/music"), QLatin1Char('G'));
    // The mount point has changed from STICK to STICK2 but the key has not, and the key decides
    // the letter.
    const auto third = p.assignLetters({candidate("blk:/dev/sdb1", TypeRemovable, "/media/u/STICK2")});
    EXPECT_EQ(letterOfKey(third, "blk:/dev/sdb1"), QLatin1Char('E')) << "back with its letter";

    // When every letter has been given out, one of a device that is gone is taken back.
    QList<SystemProvider::Candidate> many;
    // Five keys hold letters by now, and 26 new ones make 31 for 26 letters, so letters of absent
    // devices have to be reused. The temporary byte arrays live until the end of the append
    // statement, and candidate copies their text, so no pointer outlives its data.
    for (int i = 0; i < 26; ++i)
        many.append(candidate(QStringLiteral("blk:/dev/many%1").arg(i).toLatin1().constData(), TypeFixed,
                              QStringLiteral("/mnt/m%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData()));
    const auto crowded = p.assignLetters(many);
    EXPECT_EQ(crowded.size(), 26);
    QSet<QChar> distinct;
    for (const Drive& d : crowded)
        distinct.insert(d.letter);
    // A letter taken back but handed out twice would leave fewer than 26 in the set.
    EXPECT_EQ(distinct.size(), 26);
}

// Each block below makes its own provider, which is gone before the next one starts, so the file
// is all that carries letters from one run to the next.
TEST(Mounts, LettersAreRememberedPerFileSystemBetweenRuns)
{
    QTemporaryDir dir;
    const QString memory = dir.filePath(QStringLiteral("driveletters.txt"));
    const auto root = candidate("uuid:ROOT", TypeFixed, "/", "/dev/sda2");
    const auto home = candidate("uuid:HOME", TypeFixed, "/home", "/dev/sda3");
    const auto cd = candidate("blk:/dev/sr0", TypeCdRom, "", "/dev/sr0");
    // Sticks A and B share /dev/sdb1 but have different keys, as two sticks used in turn in one
    // port would. A letter tied to the device path would pass from one to the other.
    const auto stickA = candidate("uuid:AAAA-0001", TypeRemovable, "/media/u/A", "/dev/sdb1");
    const auto stickB = candidate("uuid:BBBB-0002", TypeRemovable, "/media/u/B", "/dev/sdb1");
    const auto stickC = candidate("uuid:CCCC-0003", TypeRemovable, "/media/u/C", "/dev/sdc1");
    {
        SystemProvider run;
        run.rememberLettersIn(memory);
        EXPECT_EQ(lettersOf(run.assignLetters({cd, stickA, home, root})),
                  QStringLiteral("C:/dev/sda2 D:/dev/sda3 E:/dev/sdb1 F:/dev/sr0"));
        // Stick A is pulled and stick B goes into the same port: a letter of its own.
        EXPECT_EQ(lettersOf(run.assignLetters({cd, stickB, home, root})),
                  QStringLiteral("C:/dev/sda2 D:/dev/sda3 F:/dev/sr0 G:/dev/sdb1"));
    }
    {
        // The next run: stick B alone gets its letter back, and a new stick
        // takes none that another file system remembers.
        SystemProvider run;
        run.rememberLettersIn(memory);
        // E is free in this run, yet stick B gets G, the letter the file holds for its UUID.
        EXPECT_EQ(lettersOf(run.assignLetters({root, home, cd, stickB})),
                  QStringLiteral("C:/dev/sda2 D:/dev/sda3 F:/dev/sr0 G:/dev/sdb1"));
        // Stick C is new to the file. C, D, F and G are in use and E is remembered for the absent
        // stick A, so it gets H.
        EXPECT_EQ(lettersOf(run.assignLetters({root, home, cd, stickB, stickC})),
                  QStringLiteral("C:/dev/sda2 D:/dev/sda3 F:/dev/sr0 G:/dev/sdb1 H:/dev/sdc1"));
        // Stick A returns under another device name and still gets E, since its key is unchanged.
        auto a = stickA;
        a.drive.device = QStringLiteral("/dev/sdd1");
        EXPECT_EQ(lettersOf(run.assignLetters({root, home, cd, stickB, stickC, a})),
                  QStringLiteral("C:/dev/sda2 D:/dev/sda3 E:/dev/sdd1 F:/dev/sr0 G:/dev/sdb1 H:/dev/sdc1"));
    }
    {
        // A remembered letter that is taken this run is not given twice, and
        // the root file system is C whatever the file says.
        QFile f(memory);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A line is a letter, a tab and a key. Mixed in are a line without a tab, an empty one, a
        // letter without a key and a digit where the letter belongs; the rest must still be read.
        // E is claimed by two keys, and C by a file system that is no longer the root.
        f.write("C\tuuid:OLDROOT\nnonsense\n\nE\n1\tuuid:X\nE\tuuid:AAAA-0001\nE\tuuid:CCCC-0003\n");
        // QFile buffers its writes, so the file has to be closed before the provider is told to
        // read it.
        f.close();
        SystemProvider run;
        run.rememberLettersIn(memory);
        const auto oldRoot = candidate("uuid:OLDROOT", TypeFixed, "/mnt/old", "/dev/sdz1");
        // The current root takes C, so the old root loses its remembered letter and moves to D.
        // Stick A gets the disputed E, and stick C goes on to F.
        EXPECT_EQ(lettersOf(run.assignLetters({oldRoot, root, stickA, stickC})),
                  QStringLiteral("C:/dev/sda2 D:/dev/sdz1 E:/dev/sdb1 F:/dev/sdc1"));
        // Two file systems with one UUID (a cloned stick) are two drives.
        auto clone = stickA;
        clone.drive.device = QStringLiteral("/dev/sde1");
        clone.drive.mountPoint = QStringLiteral("/media/u/A1");
        // The clone has stick A's key but its own device and mount point. With the root first as
        // C, indexes 1 and 2 are the two sticks.
        const QList<Drive> both = run.assignLetters({root, stickA, clone});
        ASSERT_EQ(both.size(), 3);
        EXPECT_NE(both[1].letter, both[2].letter);
    }
    QFile f(memory);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The file is updated as well as read: C now belongs to the new root, the old root is recorded
    // under D, and the unreadable line is gone.
    EXPECT_TRUE(text.contains("C\tuuid:ROOT\n")) << text.constData();
    EXPECT_TRUE(text.contains("D\tuuid:OLDROOT\n")) << text.constData();
    EXPECT_FALSE(text.contains("nonsense"));
}

TEST(Mounts, MediaEventsFromTwoLooks)
{
    // The type is TypeCdRom even for F, so the cases differ only in mount point, medium and audio
    // flag. The device follows from the letter, so a letter means the same device in each
    // snapshot.
    const auto drive = [](char letter, const char* mp, bool present = true, bool audio = false) {
        Drive d;
        d.letter = QLatin1Char(letter);
        d.type = TypeCdRom;
        d.device = QStringLiteral("/dev/") + QLatin1Char(letter);
        d.mountPoint = QString::fromLatin1(mp);
        d.mediumPresent = present;
        d.audioDisc = audio;
        return d;
    };
    const MediaSnapshot empty = snapshotOf({drive('E', "", false), drive('F', "/media/stick")});
    const MediaSnapshot dataDiscNotMounted = snapshotOf({drive('E', "", true), drive('F', "/media/stick")});
    const MediaSnapshot dataDiscMounted = snapshotOf({drive('E', "/media/DVD"), drive('F', "/media/stick")});
    // F is missing here on purpose, so a change to this snapshot has to report its removal along
    // with the disc swap in E.
    const MediaSnapshot audio = snapshotOf({drive('E', "", true, true)});
    const MediaSnapshot remounted = snapshotOf({drive('E', "/media/DVD2"), drive('F', "/media/stick")});

    const auto ins = [](const char* root) { return MediaChange{true, QString::fromLatin1(root)}; };
    const auto rem = [](const char* root) { return MediaChange{false, QString::fromLatin1(root)}; };
    EXPECT_TRUE(mediaChanges(empty, dataDiscNotMounted).isEmpty()) << "a data disc counts once it is mounted";
    EXPECT_EQ(mediaChanges(dataDiscNotMounted, dataDiscMounted), QList<MediaChange>{ins("E:\\")});
    // The letter stays but the mount point differs, which counts as another medium: a removal and
    // then an insertion, not silence.
    EXPECT_EQ(mediaChanges(dataDiscMounted, remounted), (QList<MediaChange>{rem("E:\\"), ins("E:\\")}));
    // Removals come before insertions across all letters, so E's insertion follows F's removal. An
    // audio disc counts as inserted although it has no mount point.
    EXPECT_EQ(mediaChanges(dataDiscMounted, audio), (QList<MediaChange>{rem("E:\\"), rem("F:\\"), ins("E:\\")}));
    EXPECT_EQ(mediaChanges(audio, {}), QList<MediaChange>{rem("E:\\")});
    EXPECT_TRUE(mediaChanges(remounted, remounted).isEmpty());
}

TEST(DriveSnapshot, AListReadForAnotherThreadAnswersThereOnly)
{
    // Work on another thread finds drives by a list read for it on this one;
    // this thread's lookups go on from its own snapshot meanwhile.
    Drive q;
    q.letter = QLatin1Char('Q');
    q.type = TypeRemovable;
    q.mountPoint = QStringLiteral("/media/stick");
    q.device = QStringLiteral("/dev/sdq1");
    // An empty list on this thread makes drives() return nothing here, whatever is mounted on the
    // machine running the test.
    const Snapshot here(QList<Drive>{});
    std::promise<QString> found;
    // Two promises fix the order: found tells this thread that the worker's snapshot is in place,
    // and looked tells the worker that it may let the snapshot go.
    std::promise<void> looked;
    // The list is copied into the closure, so the worker shares no list with this thread. Inside
    // the lambda the name drives means that copy and hides the function.
    std::thread worker([&, drives = QList<Drive>{q}] {
        const Snapshot onThisThread(drives);
        found.set_value(localPath(QStringLiteral("Q:\\covers\\logo.jpg")));
        looked.get_future().wait(); // the snapshot lives while this thread looks
    });
    // Blocks until the worker has looked up its path, so the checks that follow run while both
    // snapshots exist.
    EXPECT_EQ(found.get_future().get(), QStringLiteral("/media/stick/covers/logo.jpg"));
    // These are EXPECT rather than ASSERT checks because a return before join would destroy a
    // joinable std::thread, which ends the whole program.
    EXPECT_TRUE(localPath(QStringLiteral("Q:\\logo.jpg")).isEmpty()) << "not in this thread's snapshot";
    EXPECT_TRUE(drives().isEmpty());
    // Must come before join: the worker waits for this value, so the other order would hang the
    // test.
    looked.set_value();
    worker.join();
    // The worker's snapshot has ended by now, and its end must not have disturbed the one on this
    // thread.
    EXPECT_TRUE(drives().isEmpty());
}
