// Failures root cannot provoke with file modes (the tests run as root) come from
// a file system that wraps the real one and makes chosen calls fail.

#include "tests/folderscanner/scanfixture.h"

#include "folderscanner/filesystem.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>

using namespace QLXFolderScanner;
using scantest::EventLog;
using scantest::TreeDrive;

namespace {

const QString kRoot = QStringLiteral("T:\\");

// Calls on an item are picked by the item's name (the last component of what
// the call is given).
class FaultyFileSystem : public FileSystem {
public:
    // Errors are stored as positive errno values and negated on return. Keys are names on the real
    // file system, so a drive root is matched by its native folder's name and not as T:\.
    QHash<QByteArray, int> statFails;       // statx of the item fails with this error
    // The value holds STATX_ bits to clear from the mask the kernel reports. The fields themselves
    // stay filled in, so only code that checks stx_mask notices that a fact is missing.
    QHash<QByteArray, unsigned> statWithout; // statx succeeds without these facts
    QHash<QByteArray, int> openFails;       // opening the folder fails
    // Opening still succeeds here, so the failure comes one step later than with openFails.
    QHash<QByteArray, int> readFails;       // reading the folder's entries fails

    int stat(int dirFd, const char* name, int flags, unsigned int mask, struct statx* out) override
    {
        // The name may be a full path or relative to dirFd; both reduce to the same key, so a test
        // need not know which form the scanner uses.
        const QByteArray key = lastComponent(name);
        // An injected failure returns before the real call, so out is left untouched.
        if (statFails.contains(key))
            return -statFails.value(key);
        const int r = FileSystem::stat(dirFd, name, flags, mask, out);
        // An item not listed gives 0, and clearing with ~0 removes nothing.
        if (r == 0)
            out->stx_mask &= ~statWithout.value(key);
        return r;
    }
    int openAt(int dirFd, const char* name, int flags) override
    {
        const QByteArray key = lastComponent(name);
        if (openFails.contains(key))
            return -openFails.value(key);
        const int fd = FileSystem::openAt(dirFd, name, flags);
        // readEntries gets only a descriptor, so the name has to be turned into one here. A folder
        // that really failed to open has no descriptor to remember.
        if (fd >= 0 && readFails.contains(key))
            failing_.insert(fd, readFails.value(key));
        return fd;
    }
    long readEntries(int fd, void* buffer, std::size_t size) override
    {
        // The error is repeated for each read until the descriptor is closed, so trying again does
        // not help the caller.
        if (failing_.contains(fd))
            return -failing_.value(fd);
        return FileSystem::readEntries(fd, buffer, size);
    }
    void close(int fd) override
    {
        // The kernel hands out closed descriptor numbers again. Without this, the next folder to
        // get the same number would fail as well.
        failing_.remove(fd);
        FileSystem::close(fd);
    }

private:
    static QByteArray lastComponent(const char* name)
    {
        QByteArray path(name);
        // Trailing slashes go first, or the name after the last slash would be empty: "/tmp/x/A/"
        // becomes "/tmp/x/A" and gives "A". A bare "A" has no slash, so lastIndexOf returns -1 and
        // mid(0) keeps it whole.
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        return path.mid(path.lastIndexOf('/') + 1);
    }

    // Open descriptors whose reads must fail, with their errno; an entry lives from openAt to
    // close.
    QHash<int, int> failing_;
};

struct Walked {
    // What ScanFolder returned. It stays true when a folder inside the walk, or even the start
    // folder's listing, cannot be read.
    bool result;
    QStringList events; // without yields
    std::vector<EventLog::Folder> folders;
};

// Runs one scan over fs and copies out what was logged, since scanner and log end with the
// function. setUp runs after the log is attached and before the scan starts, so it can install a
// handler that acts during the walk.
Walked walk(FaultyFileSystem& fs, const QString& start, const std::function<void(FolderScanner&, EventLog&)>& setUp = {})
{
    FolderScanner scanner;
    scanner.setFileSystem(&fs);
    EventLog log(scanner);
    if (setUp)
        setUp(scanner, log);
    const bool result = scanner.ScanFolder(start, true);
    return {result, log.withoutYields(), log.folders};
}

// The example walk from the start folder's sub-folders on, when A fails to be read.
QStringList afterUnreadableA(const QString& description, int code)
{
    // A is reported three times with the same description and code: when its sub-folders are
    // counted (before its NewFolder), when its files are listed, and when its sub-folders are
    // scanned. With "Device I/O error" and 57 the first ends in "SubFoldersCount - Device I/O
    // error|57". B follows as number 2, because nothing below A took a number.
    return {
        QStringLiteral("NewFolder T:\\ -1 0"),
        QStringLiteral("Scanning T:\\"),
        QStringLiteral("NewFile T:\\ r1 0"),
        QStringLiteral("NewFile T:\\ r2 0"),
        QStringLiteral("Scanning T:\\"),
        QStringLiteral("Error T:\\A\\|Error getting SubFoldersCount - %1|%2").arg(description).arg(code),
        QStringLiteral("NewFolder T:\\A\\ 0 1"),
        QStringLiteral("Error T:\\A\\|Error getting file list:%1 (b)|%2").arg(description).arg(code),
        QStringLiteral("Scanning T:\\A\\"),
        QStringLiteral("Error T:\\A\\|Unable to scan folder - %1|%2").arg(description).arg(code),
        QStringLiteral("NewFolder T:\\B\\ 0 2"),
        QStringLiteral("Scanning T:\\B\\"),
    };
}

} // namespace

TEST(Failures, AFolderThatCannotBeReadIsAnnouncedEmptyAndTheWalkGoesOn)
{
    TreeDrive drive;
    drive.exampleTree();
    FaultyFileSystem opening;
    opening.openFails.insert("A", EIO);
    FaultyFileSystem reading;
    reading.readFails.insert("A", EIO);
    // A folder that does not open and one that opens but cannot be listed must look the same to
    // the caller.
    for (FaultyFileSystem* fs : {&opening, &reading}) {
        const Walked w = walk(*fs, kRoot);
        EXPECT_TRUE(w.result);
        EXPECT_EQ(w.events, afterUnreadableA(QStringLiteral("Device I/O error"), 57));
        // The start folder, A and B; A's own sub-folder is never found. The assertion is fatal
        // because the next lines index the list.
        ASSERT_EQ(w.folders.size(), 3u);
        EXPECT_FALSE(w.folders[1].hasChilds);
        // 30 December 1899 is the zero date. Only opening or listing A fails, so statx still
        // delivers its dates.
        EXPECT_NE(w.folders[1].modified, QDateTime(QDate(1899, 12, 30), QTime(0, 0))) << "its dates were read";
    }
}

TEST(Failures, AStartFolderThatCannotBeRead)
{
    TreeDrive drive;
    drive.exampleTree();
    FaultyFileSystem fs;
    fs.openFails.insert("A", EACCES);
    const Walked w = walk(fs, QStringLiteral("T:\\A"));
    EXPECT_TRUE(w.result);
    // The start folder is announced with parent -1, and its file list error is marked (a) where a
    // folder met during the walk has (b). The scan still returns true.
    EXPECT_EQ(w.events, (QStringList{
                            QStringLiteral("Error T:\\A\\|Error getting SubFoldersCount - Permission denied|70"),
                            QStringLiteral("NewFolder T:\\A\\ -1 0"),
                            QStringLiteral("Scanning T:\\A"),
                            QStringLiteral("Error T:\\A\\|Error getting file list:Permission denied (a)|70"),
                            QStringLiteral("Scanning T:\\A\\"),
                            QStringLiteral("Error T:\\A|Unable to scan folder - Permission denied|70"),
                        }));

    FaultyFileSystem gone;
    gone.statFails.insert(QFileInfo(drive.native()).fileName().toUtf8(), EIO);
    const Walked none = walk(gone, kRoot);
    EXPECT_FALSE(none.result);
    EXPECT_EQ(none.events, QStringList{QStringLiteral("Error T:\\|Error getting Subfolders - Device I/O error|57")});
}

TEST(Failures, FolderFactsThatCannotBeReadAreZeroAndReported)
{
    TreeDrive drive;
    drive.exampleTree();
    // Where the file system keeps no birth time, the creation date is the
    // modification date and goes with it.
    struct statx sx {};
    // The test asks the file system that holds the tree, since the expected errors depend on
    // whether it reports birth times.
    ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(drive.native()).constData(), 0, STATX_BTIME, &sx), 0);
    const bool birthTimes = sx.stx_mask & STATX_BTIME;
    const QString a = QStringLiteral("T:\\A\\|");
    struct Case {
        const char* name;
        int statError;
        unsigned without;
        QStringList errors;
        bool datesZero;
        bool attributesZero;
    };
    // A failed statx gives code 57 for all three facts, while a call that succeeds without a fact
    // gives 75 for that fact alone. Without STATX_MTIME, one error is expected where birth times
    // exist and two where the creation date falls back on the modification date.
    const Case cases[] = {
        {"unreadable", EIO, 0,
         {"Error getting DateLastModified - Device I/O error|57", "Error getting DateCreated - Device I/O error|57",
          "Error getting Attributes - Device I/O error|57"},
         true, true},
        {"no modification date", 0, STATX_MTIME,
         birthTimes ? QStringList{"Error getting DateLastModified - Path/File access error|75"}
                    : QStringList{"Error getting DateLastModified - Path/File access error|75",
                                  "Error getting DateCreated - Path/File access error|75"},
         !birthTimes, false},
        {"no dates at all", 0, STATX_MTIME | STATX_BTIME,
         {"Error getting DateLastModified - Path/File access error|75",
          "Error getting DateCreated - Path/File access error|75"},
         true, false},
        {"no mode", 0, STATX_MODE, {"Error getting Attributes - Path/File access error|75"}, false, true},
    };
    for (const Case& c : cases) {
        FaultyFileSystem fs;
        // An entry with error 0 would still count as a failure: stat would return 0, meaning
        // success, without filling in the result.
        if (c.statError)
            fs.statFails.insert("A", c.statError);
        fs.statWithout.insert("A", c.without);
        const Walked w = walk(fs, kRoot);
        EXPECT_TRUE(w.result) << c.name;
        // walk returns its events without yields, so they are dropped from the expected list too.
        QStringList expected = scantest::exampleEvents().filter(QRegularExpression(QStringLiteral("^(?!Yield)")));
        const qsizetype at = expected.indexOf(QStringLiteral("NewFolder T:\\A\\ 0 1"));
        // Each insertion at the same index pushes the earlier ones down, so going from last to
        // first leaves the errors in their listed order, just before A's NewFolder.
        for (qsizetype i = c.errors.size() - 1; i >= 0; --i)
            expected.insert(at, QStringLiteral("Error ") + a + c.errors[i]);
        EXPECT_EQ(w.events, expected) << c.name;
        // Only A's facts are missing; it is still opened and walked, so all four folders are
        // announced.
        ASSERT_EQ(w.folders.size(), 4u) << c.name;
        const EventLog::Folder& folder = w.folders[1];
        const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
        if (c.datesZero) {
            EXPECT_EQ(folder.created, zero) << c.name;
            EXPECT_EQ(folder.modified, zero) << c.name;
        }
        // Compared as a truth value, so attributes that could be read must also be non-zero.
        EXPECT_EQ(folder.attributes == 0, c.attributesZero) << c.name;
        EXPECT_TRUE(folder.hasChilds) << c.name;
    }
}

TEST(Failures, AFileThatCannotBeReadIsLeftOutWithoutAnError)
{
    // Gone since its folder was listed, unreadable, or read without the facts
    // a file row needs: not announced, no Error, only the trace signal.
    TreeDrive drive;
    drive.exampleTree();
    const struct {
        int statError;
        unsigned without;
        const char* skipped;
    } cases[] = {
        {ENOENT, 0, "Skipped T:\\A\\a1|File not found|53"},
        {EIO, 0, "Skipped T:\\A\\a1|Device I/O error|57"},
        {0, STATX_SIZE, "Skipped T:\\A\\a1|Path/File access error|75"},
    };
    for (const auto& c : cases) {
        FaultyFileSystem fs;
        if (c.statError)
            fs.statFails.insert("a1", c.statError);
        fs.statWithout.insert("a1", c.without);
        const Walked w = walk(fs, kRoot);
        EXPECT_TRUE(w.result);
        QStringList expected = scantest::exampleEvents().filter(QRegularExpression(QStringLiteral("^(?!Yield)")));
        // The trace line takes the exact place of a1's NewFile; every other event keeps its
        // position and numbers.
        expected.replace(expected.indexOf(QStringLiteral("NewFile T:\\A\\ a1 1")), QLatin1String(c.skipped));
        EXPECT_EQ(w.events, expected) << c.skipped;
    }
}

TEST(Failures, CancelFromAnErrorHandler)
{
    TreeDrive drive;
    drive.exampleTree();
    FaultyFileSystem fs;
    fs.openFails.insert("A", EIO);
    const Walked w = walk(fs, kRoot, [](FolderScanner& scanner, EventLog& log) {
        // The handler runs inside ScanFolder, so the cancel arrives while A is being processed,
        // before its NewFolder.
        log.onEvent = [&scanner](const QString& line) {
            if (line.contains(QLatin1String("SubFoldersCount")))
                scanner.Cancel();
        };
    });
    // Cancelling does not make the scan return false. The comparison below skips the first five
    // events, which belong to the start folder and come before A's error.
    EXPECT_TRUE(w.result);
    // The folder in hand is still announced and its file list still tried;
    // then the walk ends at its next test.
    EXPECT_EQ(w.events.mid(5), (QStringList{
                                   QStringLiteral("Error T:\\A\\|Error getting SubFoldersCount - Device I/O error|57"),
                                   QStringLiteral("NewFolder T:\\A\\ 0 1"),
                                   QStringLiteral("Error T:\\A\\|Error getting file list:Device I/O error (b)|57"),
                               }));
}

TEST(Failures, FolderHasChildsReportsAFolderItCannotRead)
{
    TreeDrive drive;
    drive.exampleTree();
    FaultyFileSystem fs;
    fs.readFails.insert("B", EIO);
    FolderScanner scanner;
    scanner.setFileSystem(&fs);
    EventLog log(scanner);
    EXPECT_TRUE(scanner.FolderHasChilds(QStringLiteral("T:\\A\\")));
    EXPECT_TRUE(scanner.FolderHasChilds(QStringLiteral("T:\\")));
    EXPECT_FALSE(scanner.FolderHasChilds(QStringLiteral("T:\\A\\A1")));
    // An empty folder such as A1 answers false silently; only the log tells it from a folder that
    // could not be read.
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_FALSE(scanner.FolderHasChilds(QStringLiteral("T:\\B")));
    EXPECT_FALSE(scanner.FolderHasChilds(QStringLiteral("T:\\nothere")));
    // The path is reported as the caller gave it, with no backslash added. A failed read carries
    // 57, a folder that does not exist 76.
    EXPECT_EQ(log.lines, (QStringList{
                             QStringLiteral("Error T:\\B|Error getting FolderHasChilds property for T:\\B|57"),
                             QStringLiteral("Error T:\\nothere|Error getting FolderHasChilds property for T:\\nothere|76"),
                         }));
}
