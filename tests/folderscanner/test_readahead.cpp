// The walk reads folders ahead of its caller on threads of its own: the
// events must be exactly those of the walk that reads each folder itself when
// it gets there, and the medium decides how many reads run at once.

#include "tests/folderscanner/scanfixture.h"

#include "folderscanner/filesystem.h"
#include "platform/volumes/volumes.h"

#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using namespace QLXFolderScanner;
using scantest::EventLog;
using scantest::TreeDrive;

namespace {

// The real file system with a few items that cannot be read, as thread-safe
// as it says it is: it records which threads called it.
class RecordingFileSystem : public FileSystem {
public:
    explicit RecordingFileSystem(bool threadSafe) : threadSafe_(threadSafe) {}

    bool threadSafe() const override { return threadSafe_; }

    QSet<QByteArray> unreadableFolders; // opening them fails (EACCES)
    QSet<QByteArray> unreadableItems;   // their statx fails (EIO)
    std::atomic<int> foldersOpened = 0;

    int stat(int dirFd, const char* name, int flags, unsigned int mask, struct statx* out) override
    {
        note();
        if (unreadableItems.contains(QByteArray(name)))
            return -EIO;
        return FileSystem::stat(dirFd, name, flags, mask, out);
    }
    int openAt(int dirFd, const char* name, int flags) override
    {
        note();
        if (flags & O_DIRECTORY)
            ++foldersOpened;
        if (unreadableFolders.contains(QByteArray(name)))
            return -EACCES;
        return FileSystem::openAt(dirFd, name, flags);
    }
    long readEntries(int fd, void* buffer, std::size_t size) override
    {
        note();
        return FileSystem::readEntries(fd, buffer, size);
    }

    std::size_t threads() const
    {
        std::lock_guard lock(mutex_);
        return threads_.size();
    }
    bool calledFrom(std::thread::id id) const
    {
        std::lock_guard lock(mutex_);
        return threads_.count(id) > 0;
    }

private:
    void note()
    {
        std::lock_guard lock(mutex_);
        threads_.insert(std::this_thread::get_id());
    }

    const bool threadSafe_;
    mutable std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

// A tree of 2,500 folders of uneven shape: deep chains, wide folders, empty
// ones, files of several sizes, a few items that cannot be read. Made with
// the bare calls: thousands of items.
void buildTree(const TreeDrive& drive)
{
    const QByteArray root = QFile::encodeName(drive.native());
    const auto folder = [&](const QByteArray& relative) {
        if (::mkdir((root + '/' + relative).constData(), 0755) != 0)
            qFatal("cannot make %s", relative.constData());
    };
    const auto file = [&](const QByteArray& relative, qsizetype size) {
        const int fd = ::open((root + '/' + relative).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const QByteArray bytes(size, 'x');
        if (fd < 0 || ::write(fd, bytes.constData(), std::size_t(size)) != size)
            qFatal("cannot write %s", relative.constData());
        ::close(fd);
    };
    int made = 0;
    for (int top = 0; top < 25; ++top) {
        const QByteArray t = QByteArray("top") + QByteArray::number(top).rightJustified(2, '0');
        folder(t);
        ++made;
        for (int sub = 0; sub < (top % 5 == 0 ? 60 : 30); ++sub) {
            QByteArray path = t + "/Sub " + QByteArray::number(sub);
            folder(path);
            ++made;
            if (sub % 7 == 3) { // a chain down
                for (int level = 0; level < 6; ++level) {
                    path += "/l" + QByteArray::number(level);
                    folder(path);
                    ++made;
                }
            }
            for (int f = 0; f < (sub * 7 + top) % 6; ++f)
                file(path + "/f" + QByteArray::number(f) + (f % 2 ? ".txt" : ".DAT"), f * 13 + top);
        }
        file(t + "/zz", 1);
        file(t + "/.hidden", 1);
    }
    folder("wide");
    for (int i = 0; made < 2500; ++i, ++made)
        folder("wide/w" + QByteArray::number(i).rightJustified(4, '0'));
    file("root.txt", 4);
}

struct Walk {
    bool result = false;
    QStringList lines;
    QStringList facts; // every folder's and file's arguments
    bool cancelled = false;
};

// cancelAt: the event (counted from 1) whose handler cancels the walk; 0: none.
// skip: whether the handler of a folder's event skips that folder.
Walk walk(RecordingFileSystem& fs, const QString& start, int cancelAt = 0,
          const std::function<bool(const QString& line)>& skip = {})
{
    FolderScanner scanner;
    scanner.setFileSystem(&fs);
    EventLog log(scanner);
    log.onEvent = [&](const QString& line) {
        if (cancelAt > 0 && log.lines.size() == cancelAt)
            scanner.Cancel();
        if (skip && line.startsWith(QStringLiteral("NewFolder ")) && skip(line))
            scanner.SkipFolder();
    };
    Walk w;
    w.result = scanner.ScanFolder(start, true);
    w.lines = log.lines;
    w.cancelled = scanner.LastCanceled();
    for (const EventLog::Folder& f : log.folders)
        w.facts << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                       .arg(f.path, f.created.toString(Qt::ISODateWithMs), f.modified.toString(Qt::ISODateWithMs))
                       .arg(f.parent)
                       .arg(f.root)
                       .arg(f.hasChilds)
                       .arg(f.attributes);
    for (const EventLog::File& f : log.files)
        w.facts << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                       .arg(f.path, f.name, f.extension)
                       .arg(f.size)
                       .arg(f.created.toString(Qt::ISODateWithMs), f.modified.toString(Qt::ISODateWithMs))
                       .arg(f.root)
                       .arg(f.version)
                       .arg(f.attributes);
    return w;
}

} // namespace

// The tree is made once for the tests that walk it.
class ReadAheadTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        drive_ = new TreeDrive;
        buildTree(*drive_);
    }
    static void TearDownTestSuite()
    {
        delete drive_;
        drive_ = nullptr;
    }
    static TreeDrive* drive_;
};

TreeDrive* ReadAheadTree::drive_ = nullptr;

TEST_F(ReadAheadTree, TheParallelWalkRaisesTheSequentialWalksEventsOnAThousandsOfFoldersTree)
{
    RecordingFileSystem sequential(false);
    RecordingFileSystem parallel(true);
    for (RecordingFileSystem* fs : {&sequential, &parallel}) {
        fs->unreadableFolders = {"Sub 4", "l2"};
        fs->unreadableItems = {"f1.txt", "Sub 9"};
    }
    const Walk one = walk(sequential, QStringLiteral("T:\\"));
    const Walk many = walk(parallel, QStringLiteral("T:\\"));

    ASSERT_TRUE(one.result);
    EXPECT_EQ(sequential.threads(), 1u) << "a file system that is not thread-safe is called from the caller only";
    EXPECT_TRUE(sequential.calledFrom(std::this_thread::get_id()));
    EXPECT_GT(parallel.threads(), 1u) << "folders were read ahead on other threads";
    EXPECT_GT(one.lines.filter(QStringLiteral("NewFolder")).size(), 2000);
    EXPECT_FALSE(one.lines.filter(QStringLiteral("Error ")).isEmpty());
    EXPECT_FALSE(one.lines.filter(QStringLiteral("Skipped ")).isEmpty());
    EXPECT_EQ(many.result, one.result);
    EXPECT_EQ(many.lines, one.lines);
    EXPECT_EQ(many.facts, one.facts);

    // A walk from a folder below the root numbers the same way.
    EXPECT_EQ(walk(parallel, QStringLiteral("T:\\top05")).lines, walk(sequential, QStringLiteral("T:\\top05")).lines);
}

TEST_F(ReadAheadTree, ACancelledParallelWalkStopsWhereTheSequentialOneDoes)
{
    RecordingFileSystem sequential(false);
    RecordingFileSystem parallel(true);
    for (const int at : {5, 400, 6000}) {
        const Walk one = walk(sequential, QStringLiteral("T:\\"), at);
        const Walk many = walk(parallel, QStringLiteral("T:\\"), at);
        EXPECT_TRUE(many.cancelled) << at;
        EXPECT_EQ(many.result, one.result) << at;
        EXPECT_EQ(many.lines, one.lines) << at;
        EXPECT_LE(many.lines.size(), at + 1) << "the walk stops at its next test";
    }
}

// Folders skipped by the handler, among them one of a thousand sub-folders:
// the walk reading ahead raises the same events as the one that reads each
// folder when it gets there, and reads below a skipped folder no more than
// a window of folders ahead of the walk.
TEST_F(ReadAheadTree, SkippedFoldersAreNeitherWalkedNorReadOnAhead)
{
    RecordingFileSystem sequential(false);
    RecordingFileSystem parallel(true);
    const auto skip = [](const QString& line) {
        return line.startsWith(QStringLiteral("NewFolder T:\\wide\\ ")) || line.contains(QStringLiteral("\\Sub 3\\ "));
    };
    const Walk one = walk(sequential, QStringLiteral("T:\\"), 0, skip);
    const Walk many = walk(parallel, QStringLiteral("T:\\"), 0, skip);

    ASSERT_TRUE(one.result);
    EXPECT_EQ(many.lines.filter(QRegularExpression(QStringLiteral("^(?!Yield)"))),
              one.lines.filter(QRegularExpression(QStringLiteral("^(?!Yield)"))));
    EXPECT_EQ(many.facts, one.facts);
    EXPECT_EQ(one.lines.filter(QStringLiteral("NewFolder T:\\wide\\ ")).size(), 1);
    EXPECT_EQ(one.lines.filter(QStringLiteral("\\wide\\w")).size(), 0);
    const QRegularExpression skippedSub(QStringLiteral("^NewFolder T:\\\\top\\d\\d\\\\Sub 3\\\\ "));
    EXPECT_EQ(one.lines.filter(skippedSub).size(), 25);
    EXPECT_EQ(one.lines.filter(QStringLiteral("\\Sub 3\\l0")).size(), 0);
    EXPECT_EQ(one.lines.filter(QStringLiteral("\\Sub 3\\f")).size(), 0);
    EXPECT_EQ(one.lines.filter(QRegularExpression(QStringLiteral("^NewFolder T:\\\\top24\\\\Sub 29\\\\ "))).size(), 1);
    // The sequential walk opens the folders it announces. Ahead of the walk,
    // below a folder it then skips, no more are read than lie there (the six
    // of each chain) or fit the window of 128 (and one per reader).
    EXPECT_EQ(sequential.foldersOpened, one.lines.filter(QStringLiteral("NewFolder ")).size());
    EXPECT_LE(parallel.foldersOpened, sequential.foldersOpened + 25 * 6 + 128 + 16);
}

TEST(ReadAhead, AnOpticalDiscIsReadOneFolderAfterTheOtherOnTheCallersThread)
{
    TreeDrive drive;
    tarnell::test::FakeVolumes::Medium disc;
    disc.label = QStringLiteral("DISC");
    disc.serial = 77;
    const QString folder = drive.volumes().addDrive(QLatin1Char('U'), tarnell::volumes::TypeCdRom, disc);
    for (int i = 0; i < 200; ++i)
        QDir().mkpath(folder + QStringLiteral("/d%1/e").arg(i));
    RecordingFileSystem fs(true);
    const Walk w = walk(fs, QStringLiteral("U:\\"));
    EXPECT_TRUE(w.result);
    EXPECT_EQ(w.lines.filter(QStringLiteral("NewFolder")).size(), 401);
    EXPECT_EQ(fs.threads(), 1u);
    EXPECT_TRUE(fs.calledFrom(std::this_thread::get_id()));
}

TEST(ReadAhead, TheMediumChoosesHowManyReadsRunAtOnce)
{
    using namespace tarnell::volumes;
    struct Case {
        int type;
        bool rotational;
        int processors;
        int reads;
    };
    const Case cases[] = {
        {TypeCdRom, false, 8, 1},     // a disc's head gains nothing from parallel seeks
        {TypeRemote, false, 2, 16},   // round trips, whatever the processors
        {TypeFixed, false, 8, 4},     // solid state: half the processors, two to four
        {TypeFixed, false, 32, 4},
        {TypeFixed, false, 6, 3},
        {TypeFixed, false, 1, 2},
        {TypeFixed, true, 8, 3},      // a spinning disk: a few, for its queue
        {TypeRemovable, false, 8, 3}, // a stick or a card
        {TypeRemovable, true, 8, 2},
        {TypeRamDisk, false, 4, 2},
        {TypeUnknown, false, 16, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parallelReads(c.type, c.rotational, c.processors), c.reads) << c.type << " " << c.rotational;

    Drive tmpfs;
    tmpfs.type = TypeRamDisk;
    tmpfs.device = QStringLiteral("tmpfs");
    EXPECT_EQ(parallelReads(tmpfs), parallelReads(TypeRamDisk, false, int(std::thread::hardware_concurrency())));
    Drive disc;
    disc.type = TypeCdRom;
    disc.device = QStringLiteral("/dev/sr0");
    EXPECT_EQ(parallelReads(disc), 1);
}
