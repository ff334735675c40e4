// The real provider and watcher on this machine. The loop-mount tests need
// root and loop devices and skip themselves without them.

#include "platform/volumes/mediawatcher.h"
#include "platform/volumes/serial.h"
#include "platform/volumes/volumes.h"

#include "tests/platform/volumes/imagetools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace tarnell::volumes;
using tarnell::test::images::makeSparseFile;
using tarnell::test::images::run;

namespace {

// Mounts an image under /mnt (mounts under /tmp are system mounts, never
// drives) and unmounts it again.
class LoopMount {
public:
    // QTemporaryDir replaces the XXXXXX with random characters and creates the directory. If that
    // fails, mount is never run and mounted_ stays false. The options become one argument, so
    // {"loop", "ro"} is passed as "-o loop,ro".
    LoopMount(const QString& image, const QStringList& options) : dir_(QStringLiteral("/mnt/tarnell-test-XXXXXX"))
    {
        if (dir_.isValid())
            mounted_ = run(QStringLiteral("mount"), {QStringLiteral("-o"), options.join(QLatin1Char(',')), image, dir_.path()});
    }
    // The destructor body runs before dir_ is destroyed, so the unmount is tried before
    // QTemporaryDir deletes the directory and its contents.
    ~LoopMount() { unmount(); }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    bool ok() const { return mounted_; }
    QString path() const { return dir_.path(); }
    bool unmount()
    {
        // The flag is cleared only when umount succeeds. A later call, such as the destructor's
        // after a test has unmounted, then runs nothing and returns true, while a failed unmount
        // is tried again.
        if (mounted_ && run(QStringLiteral("umount"), {dir_.path()}))
            mounted_ = false;
        return !mounted_;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// True is no promise that a mount will work, so the tests check LoopMount::ok() as well and skip
// if it is false.
bool mayMount() { return ::geteuid() == 0 && QFile::exists(QStringLiteral("/dev/loop-control")); }

// The roots a watcher announces, collected while the test runs the event loop.
struct Announced {
    explicit Announced(MediaWatcher& w)
    {
        // With context as the receiver, Qt drops both connections when this object is destroyed,
        // so the watcher cannot call a lambda whose captured this is gone.
        QObject::connect(&w, &MediaWatcher::inserted, &context, [this](const QString& r) { inserted << r; });
        QObject::connect(&w, &MediaWatcher::removed, &context, [this](const QString& r) { removed << r; });
    }
    // Runs the event loop until the list holds the root (at most ten seconds:
    // a bound for a hung test, not a measure of speed). Other programs may
    // mount things meanwhile, so only our drive's events count.
    static bool waitFor(const QStringList& list, const QString& root)
    {
        const QDeadlineTimer deadline(10000);
        // The list is a reference to the member that the lambdas append to, so a root added during
        // processEvents is seen by the next check.
        while (!list.contains(root) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        // A timeout gives a count of 0 and a root already announced twice gives 2; both return
        // false.
        return list.count(root) == 1;
    }
    QObject context;
    QStringList inserted;
    QStringList removed;
};

// Every test program runs without the machine's drives; these tests are about them.
class SystemDrives : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The pointers returned here are kept so that TearDown can hand them back to the same two
        // functions.
        provider_ = install(nullptr);
        watcher_ = installWatcher(nullptr);
    }
    void TearDown() override
    {
        install(provider_);
        installWatcher(watcher_);
    }

private:
    Provider* provider_ = nullptr;
    MediaWatcher* watcher_ = nullptr;
};
// The initialiser registers the environment before main can start the tests. GoogleTest owns the
// object and deletes it, so nothing here does.
[[maybe_unused]] ::testing::Environment* const systemDrives = ::testing::AddGlobalTestEnvironment(new SystemDrives);

// Asks the provider for its drives on each call, so a call after an unmount can give a different
// answer. The mount point must match exactly, and the result is a copy.
std::optional<Drive> driveAt(const QString& mountPoint)
{
    for (const Drive& d : provider().drives())
        if (d.mountPoint == mountPoint)
            return d;
    return std::nullopt;
}

} // namespace

TEST(SystemVolumes, ListsDrivesFromTheMountTableWithoutComplaint)
{
    // Runs everywhere: no pseudo or system mount is a drive, letters are unique,
    // and starting the watcher shows no box (the strict dialogs would fail).
    const QList<Drive> drives = provider().drives();
    QSet<QChar> letters;
    for (const Drive& d : drives) {
        SCOPED_TRACE(d.mountPoint.toStdString());
        EXPECT_FALSE(letters.contains(d.letter));
        letters.insert(d.letter);
        EXPECT_GE(d.type, int(TypeRemovable));
        EXPECT_LE(d.type, int(TypeRamDisk));
        // This is a plain prefix test: "/dev" also rejects "/dev/shm".
        for (const char* sys : {"/proc", "/sys", "/dev", "/run/user"})
            EXPECT_FALSE(d.mountPoint.startsWith(QLatin1String(sys)));
        EXPECT_EQ(driveFor(d.root())->mountPoint, d.mountPoint);
    }
    (void)mediaWatcher();
    // Holds on any machine: with a drive at Q both sides are false, without one both are true.
    EXPECT_EQ(driveType(QStringLiteral("Q:\\")) == TypeNoRoot, !letters.contains(QLatin1Char('Q')));
}

TEST(SystemVolumes, LoopMountedExt4ComesAndGoesWithLabelAndSerial)
{
    if (!mayMount())
        GTEST_SKIP() << "needs root and loop devices";
    QTemporaryDir dir;
    const QString img = dir.filePath(QStringLiteral("disk.img"));
    ASSERT_TRUE(makeSparseFile(img, 16 << 20));
    // The UUID is fixed so that the serial can be checked against a constant below.
    ASSERT_TRUE(run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-L"), QStringLiteral("TARNELL"),
                                                   QStringLiteral("-U"), QStringLiteral("c0ffee42-1111-2222-3333-444455556666"), img}));

    MediaWatcher& watcher = mediaWatcher();
    // Connected before the mount, so that the insertion cannot be announced while nobody listens.
    Announced seen(watcher);

    LoopMount m(img, {QStringLiteral("loop")});
    if (!m.ok())
        GTEST_SKIP() << "this machine refuses loop mounts";
    const auto drive = driveAt(m.path());
    ASSERT_TRUE(drive.has_value());
    EXPECT_TRUE(Announced::waitFor(seen.inserted, drive->root()));
    EXPECT_EQ(drive->type, int(TypeFixed));
    EXPECT_TRUE(drive->ready());

    const VolumeInfo info = volumeInfo(drive->root());
    EXPECT_EQ(info.label, QStringLiteral("TARNELL"));
    // The serial is the first eight hex digits of the UUID, c0ffee42, held as a signed number:
    // 3237998146 becomes -1056969150.
    EXPECT_EQ(info.serial, qint32(0xC0FFEE42u));
    EXPECT_EQ(info.fileSystem, QStringLiteral("ext4"));
    EXPECT_EQ(info.maxNameLength, 255);
    EXPECT_GT(freeBytes(drive->root()), 0);
    // mkfs.ext4 creates lost+found, but x does not exist, so the mapping must work for a missing
    // file too.
    EXPECT_EQ(localPath(drive->root() + QStringLiteral("lost+found\\x")), m.path() + QStringLiteral("/lost+found/x"));
    EXPECT_EQ(letterOf(m.path() + QStringLiteral("/lost+found")), drive->letter);
    EXPECT_NE(eject(drive->root()), 0) << "not an optical drive";

    ASSERT_TRUE(m.unmount());
    // drive is a copy taken while the image was mounted, so its root can still be used after the
    // drive has gone.
    EXPECT_TRUE(Announced::waitFor(seen.removed, drive->root()));
    EXPECT_FALSE(driveAt(m.path()).has_value());
    EXPECT_EQ(volumeInfo(drive->root()).serial, -1);
}

TEST(SystemVolumes, LoopMountedIsoImageIsACdRomDrive)
{
    if (!mayMount())
        GTEST_SKIP() << "needs root and loop devices";
    QTemporaryDir dir;
    const QString content = dir.filePath(QStringLiteral("content"));
    ASSERT_TRUE(QDir().mkpath(content + QStringLiteral("/films")));
    const QString iso = dir.filePath(QStringLiteral("films.iso"));
    ASSERT_TRUE(run(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-J"), QStringLiteral("-V"),
                                                     QStringLiteral("FILMS 2004"), QStringLiteral("-o"), iso, content}));
    LoopMount m(iso, {QStringLiteral("loop"), QStringLiteral("ro")});
    if (!m.ok())
        GTEST_SKIP() << "this machine will not mount the image (its kernel may lack ISO 9660)";
    const auto drive = driveAt(m.path());
    ASSERT_TRUE(drive.has_value());
    EXPECT_EQ(drive->type, int(TypeCdRom));

    // The expected serial is read from the image file itself and compared with what the mounted
    // drive reports, as nothing in the genisoimage call fixes its value.
    const int fd = ::open(QFile::encodeName(iso).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    serial::FdSource src(fd);
    const qint32 expected = serial::toStored(serial::isoSerial(src));
    ::close(fd);
    const VolumeInfo info = volumeInfo(drive->root());
    EXPECT_EQ(info.serial, expected);
    // -1 is what volumeInfo gives for a drive that is gone, so two failed reads that agree must
    // not pass.
    EXPECT_NE(info.serial, -1);
    EXPECT_EQ(info.label, QStringLiteral("FILMS 2004"));
    EXPECT_EQ(info.fileSystem, QStringLiteral("CDFS"));
    EXPECT_TRUE(info.flags & FlagReadOnlyVolume);
    EXPECT_FALSE(isAudioDisc(drive->root()));
}
