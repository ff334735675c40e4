/*
 * Walks small trees on a fake drive T: with FolderScanner and compares the signals with exact
 * lists. EventLog turns each signal into a text line: a NewFolder line ends with the parent's
 * number and the folder's own, a NewFile line with the number of its folder. The drive must exist
 * before the walk, and a log hears only what is sent after it was attached. Handlers run inside
 * the walk, which is how the later tests cancel it, skip a folder, start a second walk or delete
 * the scanner. The last test puts real mounts into the tree.
 */
#include "tests/folderscanner/scanfixture.h"

#include "platform/core/storedpath.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QLXFolderScanner;
using scantest::EventLog;
using scantest::exampleEvents;
using scantest::TreeDrive;

namespace {

const QString kRoot = QStringLiteral("T:\\");

// Day zero of the OLE Automation date type. The scanner reports it where it has not read a date,
// so a test can tell "not read" from a real time.
QDateTime zeroDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

void setTimes(const QString& path, qint64 secs)
{
    // Sets access and change time alike, and on a link itself rather than its target. A failed
    // ASSERT below leaves only this helper; the calling test goes on.
    const struct timespec times[2] = {{secs, 0}, {secs, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

TEST(Walk, TheExampleTreeGivesTheEventsAndNumbersInOrder)
{
    TreeDrive drive;
    drive.exampleTree();
    FolderScanner scanner;
    EventLog log(scanner);
    bool busyInside = false;
    // The result is gathered over the events, because IsScanning is false again by the time
    // ScanFolder has returned.
    log.onEvent = [&](const QString&) { busyInside = busyInside || scanner.IsScanning(); };

    QString path = kRoot;
    EXPECT_TRUE(scanner.ScanFolder(path, true, QString(), eScanAll, true));
    EXPECT_EQ(log.lines, exampleEvents());
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(scanner.IsScanning());
    EXPECT_FALSE(scanner.LastCanceled());

    ASSERT_EQ(log.folders.size(), 4u);
    // The walk goes depth first, so the folders arrive as T:\, A, A1, B, and in a first walk each
    // index equals the folder's number.
    const EventLog::Folder& root = log.folders[0];
    EXPECT_EQ(root.created, zeroDate()) << "a drive root's dates are not read";
    EXPECT_EQ(root.modified, zeroDate());
    EXPECT_TRUE(root.hasChilds);
    EXPECT_EQ(root.attributes & 0x10, 0x10);
    EXPECT_TRUE(log.folders[1].hasChilds) << "A holds A1";
    EXPECT_FALSE(log.folders[2].hasChilds);
    EXPECT_FALSE(log.folders[3].hasChilds) << "B is empty";
    EXPECT_NE(log.folders[1].modified, zeroDate());

    EXPECT_EQ(scanner.DriveSerialnumber(), 0x1234ABCD);
    EXPECT_EQ(scanner.DriveName(), QStringLiteral("TESTDISK"));
    EXPECT_EQ(scanner.ScannedDrive(), QStringLiteral("T"));
}

TEST(Walk, ASecondWalkOnTheSameObjectNumbersOn)
{
    TreeDrive drive;
    drive.exampleTree();
    FolderScanner scanner;
    // This walk uses up the numbers 0 to 3 before the log is attached. The next start folder
    // therefore gets 4, and as it has no parent in the walk, its parent number is simply one less,
    // 3. The same rule gives the -1 of a first walk.
    ASSERT_TRUE(scanner.ScanFolder(kRoot, true));
    EventLog log(scanner);
    QString path = QStringLiteral("t:\\A"); // a lower-case letter names the same drive
    EXPECT_TRUE(scanner.ScanFolder(path, true));
    EXPECT_EQ(path, QStringLiteral("t:\\A\\")) << "the normalized path goes back to the caller";
    // The paths keep the caller's lower-case letter although ScannedDrive gives it in upper case.
    // The first Scanning line shows the start folder without its closing backslash, the one after
    // its files with it.
    EXPECT_EQ(log.withoutYields(), (QStringList{
                                       QStringLiteral("NewFolder t:\\A\\ 3 4"),
                                       QStringLiteral("Scanning t:\\A"),
                                       QStringLiteral("NewFile t:\\A\\ a1 4"),
                                       QStringLiteral("Scanning t:\\A\\"),
                                       QStringLiteral("NewFolder t:\\A\\A1\\ 4 5"),
                                       QStringLiteral("NewFile t:\\A\\A1\\ x 5"),
                                       QStringLiteral("Scanning t:\\A\\A1\\"),
                                   }));
    EXPECT_NE(log.folders[0].modified, zeroDate()) << "a start folder that is no root has its dates";
    EXPECT_EQ(scanner.ScannedDrive(), QStringLiteral("T"));
}

TEST(Walk, DriveFactsThatCannotBeReadKeepTheirValues)
{
    TreeDrive drive;
    drive.volumes().addEmptyDrive(QLatin1Char('E'));
    tarnell::test::FakeVolumes::Medium share;
    share.label = QStringLiteral("\\\\server\\share");
    share.serial = 77;
    drive.volumes().addDrive(QLatin1Char('N'), tarnell::volumes::TypeRemote, share);

    FolderScanner scanner;
    EXPECT_EQ(scanner.DriveSerialnumber(), -1);
    EXPECT_EQ(scanner.ScannedDrive(), QString());
    ASSERT_TRUE(scanner.ScanFolder(kRoot));
    EventLog log(scanner);
    // The drive letter is taken over before the medium is read: ScannedDrive already says E, while
    // serial number and name are still those of T from the walk before. A caller can't take the
    // three as belonging together after a failed walk.
    EXPECT_FALSE(scanner.ScanFolder(QStringLiteral("e"))) << "no medium in E";
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("Error e:\\|Error getting Subfolders - Path not found|76")});
    EXPECT_EQ(scanner.DriveSerialnumber(), 0x1234ABCD);
    EXPECT_EQ(scanner.DriveName(), QStringLiteral("TESTDISK"));
    EXPECT_EQ(scanner.ScannedDrive(), QStringLiteral("E"));

    ASSERT_TRUE(scanner.ScanFolder(QStringLiteral("N:\\")));
    EXPECT_EQ(scanner.DriveSerialnumber(), 77);
    EXPECT_EQ(scanner.DriveName(), QStringLiteral("\\\\server\\share")) << "a network drive is named by its share";
}

TEST(Walk, ADriveLetterAloneBecomesTheDrivesRoot)
{
    TreeDrive drive;
    drive.file(QStringLiteral("f"));
    FolderScanner scanner;
    EventLog log(scanner);
    QString path = QStringLiteral("T");
    EXPECT_TRUE(scanner.ScanFolder(path, true));
    EXPECT_EQ(path, kRoot);
    EXPECT_EQ(log.withoutYields(), (QStringList{QStringLiteral("NewFolder T:\\ -1 0"), QStringLiteral("Scanning T:\\"),
                                                QStringLiteral("NewFile T:\\ f 0"), QStringLiteral("Scanning T:\\")}));
}

TEST(Walk, EachModeAnnouncesItsShare)
{
    TreeDrive drive;
    drive.exampleTree();
    struct Case {
        const char* name;
        ScanModes mode;
        bool recursive;
        bool throwScanPath;
        QStringList expected; // without yields
        qsizetype yields;     // after the start folder, before each file, for each sub-folder
    };
    // The mode filters announcements, not the walk: folders that are not announced still take
    // numbers, which is why x carries 2 in the files mode. Without recursion the sub-folders are
    // announced but not entered, so A has no Scanning line. A silent start folder also keeps its
    // own files back: r1 and r2 are missing, leaving two files and three sub-folders, five yields.
    const Case cases[] = {
        {"folders", eScanFolders, true, true,
         {"NewFolder T:\\ -1 0", "Scanning T:\\", "NewFolder T:\\A\\ 0 1", "Scanning T:\\A\\", "NewFolder T:\\A\\A1\\ 1 2",
          "Scanning T:\\A\\A1\\", "NewFolder T:\\B\\ 0 3", "Scanning T:\\B\\"},
         1 + 3},
        {"files: x lies in the third folder met", eScanfiles, true, true,
         {"Scanning T:\\", "NewFile T:\\ r1 0", "NewFile T:\\ r2 0", "Scanning T:\\", "NewFile T:\\A\\ a1 1",
          "Scanning T:\\A\\", "NewFile T:\\A\\A1\\ x 2", "Scanning T:\\A\\A1\\", "Scanning T:\\B\\"},
         4 + 3},
        {"any other mode", ScanModes(7), true, true,
         {"Scanning T:\\", "Scanning T:\\A\\", "Scanning T:\\A\\A1\\", "Scanning T:\\B\\"}, 3},
        {"not recursive", eScanAll, false, true,
         {"NewFolder T:\\ -1 0", "Scanning T:\\", "NewFile T:\\ r1 0", "NewFile T:\\ r2 0", "Scanning T:\\",
          "NewFolder T:\\A\\ 0 1", "NewFolder T:\\B\\ 0 2"},
         1 + 2 + 2},
        {"start folder silent", eScanAll, true, false,
         {"Scanning T:\\", "NewFolder T:\\A\\ 0 1", "NewFile T:\\A\\ a1 1", "Scanning T:\\A\\",
          "NewFolder T:\\A\\A1\\ 1 2", "NewFile T:\\A\\A1\\ x 2", "Scanning T:\\A\\A1\\", "NewFolder T:\\B\\ 0 3",
          "Scanning T:\\B\\"},
         2 + 3},
    };
    for (const Case& c : cases) {
        // A new scanner for each case starts the numbers at 0 again.
        FolderScanner scanner;
        EventLog log(scanner);
        EXPECT_TRUE(scanner.ScanFolder(kRoot, c.recursive, QString(), c.mode, c.throwScanPath)) << c.name;
        EXPECT_EQ(log.withoutYields(), c.expected) << c.name;
        EXPECT_EQ(log.lines.count(QStringLiteral("Yield")), c.yields) << c.name;
    }
}

TEST(Walk, TheFileMaskListsExtensionsWithoutRegardToCase)
{
    TreeDrive drive;
    for (const char* name : {"a.TXT", "b.txt", "c.text", "d.tx", "e.jpeg", "noext", "f.txt.bak"})
        drive.file(QString::fromLatin1(name));
    struct Case {
        QString mask;
        QStringList passed;
    };
    // The mask is not split into patterns. "*." and the file's extension are looked up as one
    // piece of text within it, so the separator is free, and a mask of plain "txt" passes nothing
    // because "*.txt" does not occur in it.
    const Case cases[] = {
        {QStringLiteral("*.txt;*.jpg"), {"a.TXT", "b.txt", "d.tx"}}, // "*.tx" lies inside "*.txt"
        {QStringLiteral("*.NOEXT"), {"noext"}},                      // no dot: the whole name is tested
        {QStringLiteral("*.bak *.jpeg"), {"e.jpeg", "f.txt.bak"}},
        {QStringLiteral("txt"), {}},
    };
    for (const Case& c : cases) {
        FolderScanner scanner;
        EventLog log(scanner);
        ASSERT_TRUE(scanner.ScanFolder(kRoot, true, c.mask, eScanfiles));
        QStringList names;
        for (const EventLog::File& f : log.files)
            names << f.name;
        EXPECT_EQ(names, c.passed) << c.mask.toStdString();
    }
}

TEST(Walk, FilesCarryTheirFacts)
{
    TreeDrive drive;
    drive.folder(QStringLiteral("d"));
    drive.file(QStringLiteral("d/Report.Final.doc"), "12345");
    drive.file(QStringLiteral("d/noext"), "");
    drive.file(QStringLiteral("d/dot."), "");
    drive.file(QStringLiteral("d/.hidden"), "");
    drive.file(QStringLiteral("d/locked.txt"), "");
    drive.file(QStringLiteral("d/tool.EXE"), scantest::makePe({}));
    ::chmod(QFile::encodeName(drive.native(QStringLiteral("d/locked.txt"))).constData(), 0444);
    // The time is set after the content is written, since writing would move it again.
    setTimes(drive.native(QStringLiteral("d/Report.Final.doc")), 1000000000); // 2001-09-09 01:46:40 UTC
    {
        // A file of 3 GB keeps its full size (sparse: no space taken).
        QFile big(drive.native(QStringLiteral("d/big.iso")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 3 * 2^30 = 3221225472 lies above 2147483647, the largest signed 32-bit number, so a size
        // passed through such a type would show here. The cast keeps the shift itself from
        // overflowing an int.
        ASSERT_TRUE(big.resize(qint64(3) << 30));
    }

    FolderScanner scanner;
    EventLog log(scanner);
    ASSERT_TRUE(scanner.ScanFolder(QStringLiteral("T:\\d"), true));
    std::map<QString, EventLog::File> byName;
    for (const EventLog::File& f : log.files) {
        EXPECT_EQ(f.path, QStringLiteral("T:\\d\\"));
        EXPECT_EQ(f.root, 0);
        byName[f.name] = f;
    }
    // Looking up a missing name with [] would quietly add an empty record, so the count is checked
    // before the lookups.
    ASSERT_EQ(byName.size(), 7u);
    const EventLog::File& report = byName[QStringLiteral("Report.Final.doc")];
    EXPECT_EQ(report.extension, QStringLiteral("doc"));
    EXPECT_EQ(report.size, 5.0);
    EXPECT_EQ(report.modified.toSecsSinceEpoch(), 1000000000);
    // Both sides are written out in local time, so the comparison holds in whatever time zone the
    // test runs.
    EXPECT_EQ(report.modified.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
              QDateTime::fromSecsSinceEpoch(1000000000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        << "dates read as local time";
    // The creation time can't be set by setTimes, so the test only asks that a real one was read.
    EXPECT_TRUE(report.created.isValid());
    EXPECT_NE(report.created, zeroDate());
    EXPECT_EQ(report.attributes, 0);
    EXPECT_EQ(report.version, QString());

    EXPECT_EQ(byName[QStringLiteral("noext")].extension, QString());
    EXPECT_EQ(byName[QStringLiteral("dot.")].extension, QString());
    EXPECT_EQ(byName[QStringLiteral(".hidden")].extension, QStringLiteral("hidden"));
    // There is no hidden flag in the file system here: the leading dot of the name gives bit 0x2,
    // and the missing write permission of locked.txt gives 0x1.
    EXPECT_EQ(byName[QStringLiteral(".hidden")].attributes, 0x2);
    EXPECT_EQ(byName[QStringLiteral("locked.txt")].attributes, 0x1);
    EXPECT_EQ(byName[QStringLiteral("tool.EXE")].version, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(byName[QStringLiteral("big.iso")].size, 3221225472.0);
}

TEST(Walk, EntriesComeInNameOrderWithNamesKeptAsStoredPaths)
{
    TreeDrive drive;
    for (const char* name : {"zeta", "Alpha", "beta", "a\\b", "caf\xC3\xA9"})
        drive.file(QString::fromUtf8(name));
    drive.folder(QStringLiteral("x\\y"));
    drive.folder(QStringLiteral("Mid"));
    const QString standIn(QChar(tarnell::storedpath::kBackslashStandIn));

    FolderScanner scanner;
    EventLog log(scanner);
    ASSERT_TRUE(scanner.ScanFolder(kRoot, true));
    QStringList names;
    for (const EventLog::File& f : log.files)
        names << f.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("a") + standIn + QStringLiteral("b"),
                                  QStringLiteral("beta"), QString::fromUtf8("café"), QStringLiteral("zeta")}));
    ASSERT_EQ(log.folders.size(), 3u);
    EXPECT_EQ(log.folders[1].path, QStringLiteral("T:\\Mid\\"));
    EXPECT_EQ(log.folders[2].path, QStringLiteral("T:\\x") + standIn + QStringLiteral("y\\"));
    EXPECT_EQ(tarnell::storedpath::toNative(log.folders[2].path.mid(2)), QStringLiteral("/x\\y/"));
}

TEST(Walk, LinksAreKeptAsThemselvesAndNeverFollowed)
{
    TreeDrive drive;
    drive.folder(QStringLiteral("real/inner"));
    drive.file(QStringLiteral("real/inner/deep"));
    // Both links lead to folders yet must be announced as files. Followed, "toreal" would list the
    // content of "real" twice, and "loop", which points to its own folder, would lead the walk
    // round without end.
    ASSERT_EQ(::symlink("real", QFile::encodeName(drive.native(QStringLiteral("toreal"))).constData()), 0);
    ASSERT_EQ(::symlink(".", QFile::encodeName(drive.native(QStringLiteral("real/loop"))).constData()), 0);
    // The name ends in .exe so that reading a version would be tempting. Opening a pipe for
    // reading normally blocks until someone writes to it, and the walk would hang there.
    ASSERT_EQ(::mkfifo(QFile::encodeName(drive.native(QStringLiteral("pipe.exe"))).constData(), 0600), 0);

    FolderScanner scanner;
    EventLog log(scanner);
    ASSERT_TRUE(scanner.ScanFolder(kRoot, true));
    EXPECT_EQ(log.withoutYields(),
              (QStringList{QStringLiteral("NewFolder T:\\ -1 0"), QStringLiteral("Scanning T:\\"),
                           QStringLiteral("NewFile T:\\ pipe.exe 0"), QStringLiteral("NewFile T:\\ toreal 0"),
                           QStringLiteral("Scanning T:\\"), QStringLiteral("NewFolder T:\\real\\ 0 1"),
                           QStringLiteral("NewFile T:\\real\\ loop 1"), QStringLiteral("Scanning T:\\real\\"),
                           QStringLiteral("NewFolder T:\\real\\inner\\ 1 2"),
                           QStringLiteral("NewFile T:\\real\\inner\\ deep 2"),
                           QStringLiteral("Scanning T:\\real\\inner\\")}));
    ASSERT_EQ(log.files.size(), 4u);
    EXPECT_EQ(log.files[0].version, QString()) << "a pipe is never opened";
    EXPECT_EQ(log.files[1].attributes & 0x400, 0x400);
}

TEST(Walk, AStartFolderThatCannotBeOpened)
{
    TreeDrive drive;
    drive.exampleTree();
    FolderScanner scanner;
    EventLog log(scanner);
    EXPECT_FALSE(scanner.ScanFolder(QStringLiteral("T:\\nothere"), true));
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("Error T:\\nothere\\|Error getting Subfolders - Path not found|76")});
    EXPECT_FALSE(scanner.ScanFolder(QStringLiteral("Q:\\"), true)) << "no drive Q";
    EXPECT_TRUE(scanner.ScanFolder(QStringLiteral("T:\\nothere"), true, QString(), eScanfiles))
        << "a files-only walk of a missing folder announces nothing";
    EXPECT_EQ(log.lines.size(), 2);

    // The three failed starts used the numbers 0, 1 and 2, the files-only one included although it
    // returned true and sent nothing. B therefore gets 3, with 2 as its parent number.
    log.lines.clear();
    EXPECT_TRUE(scanner.ScanFolder(QStringLiteral("T:\\B"), true));
    EXPECT_EQ(log.withoutYields(), (QStringList{QStringLiteral("NewFolder T:\\B\\ 2 3"), QStringLiteral("Scanning T:\\B"),
                                                QStringLiteral("Scanning T:\\B\\")}))
        << "every failed start took its number";
}

TEST(Walk, CancelStopsWhereTheHandlerCalledIt)
{
    TreeDrive drive;
    drive.exampleTree();
    const QStringList all = exampleEvents();
    struct Case {
        // Counted from 0 with the yields included: 0 to 7 belong to the start folder, 4 and 6
        // being its files r1 and r2; 8 is the yield before A, 9 A itself, 11 its file a1; 14 is
        // A1, 16 its file x; 18 is the yield before B and 20 the last Scanning line.
        int at;      // the event (index into the example's events) whose handler cancels
        QStringList then; // the events that still follow
        bool result;
    };
    // The result is false only for a cancel up to the start folder's last file, index 6. From
    // index 7 on ScanFolder returns true although the walk was cut short, so a caller has to ask
    // LastCanceled as well. No yield follows a cancel, which is why the lists hold none.
    const Case cases[] = {
        // The start folder's files are tested after each file: its first file still comes.
        {0, {"Scanning T:\\", "NewFile T:\\ r1 0"}, false},
        {1, {"Scanning T:\\", "NewFile T:\\ r1 0"}, false},
        {2, {"NewFile T:\\ r1 0"}, false},
        {3, {"NewFile T:\\ r1 0"}, false},
        {4, {}, false},
        {6, {}, false}, // the start folder's second file
        {7, {}, true},
        // A yield before a sub-folder lets that folder through, tests follow it.
        {8, {"NewFolder T:\\A\\ 0 1"}, true},
        {9, {}, true}, // a sub-folder's NewFolder: none of its files or folders
        {10, {"NewFile T:\\A\\ a1 1"}, true},
        {11, {}, true},
        {12, {}, true},
        {16, {}, true},
        {18, {"NewFolder T:\\B\\ 0 3"}, true},
        {20, {}, true},
    };
    for (const Case& c : cases) {
        FolderScanner scanner;
        EventLog log(scanner);
        log.onEvent = [&](const QString&) {
            // The line is already in the log when the handler runs, so event number "at" is the
            // current one when the size is at + 1. A plain >= would cancel again at the events
            // that still follow.
            if (log.lines.size() == c.at + 1)
                scanner.Cancel();
        };
        EXPECT_EQ(scanner.ScanFolder(kRoot, true), c.result) << "cancel at " << c.at;
        EXPECT_EQ(log.lines, all.mid(0, c.at + 1) + c.then) << "cancel at " << c.at;
        EXPECT_TRUE(scanner.LastCanceled());
    }
}

// A NewFolder handler may skip the folder it is told of: its files and
// sub-folders are neither read nor announced and take no numbers; the walk
// goes on after it. Asked anywhere else, it does nothing.
TEST(Walk, AFolderSkippedByItsHandlerIsNotWalked)
{
    TreeDrive drive;
    drive.exampleTree();
    const struct {
        const char* what;
        QString skipped;
        QStringList events;
    } cases[] = {
        {"a folder with a sub-folder", QStringLiteral("T:\\A\\"),
         {"NewFolder T:\\ -1 0", "Scanning T:\\", "NewFile T:\\ r1 0", "NewFile T:\\ r2 0", "Scanning T:\\",
          "NewFolder T:\\A\\ 0 1", "NewFolder T:\\B\\ 0 2", "Scanning T:\\B\\"}},
        {"the start folder", kRoot, {"NewFolder T:\\ -1 0"}},
        {"none", QString(), exampleEvents().filter(QRegularExpression(QStringLiteral("^(?!Yield)")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FolderScanner scanner;
        EventLog log(scanner);
        // A request made too early must not be remembered, or it would hit the start folder of the
        // walk below.
        scanner.SkipFolder(); // outside a handler: nothing
        log.onEvent = [&](const QString& line) {
            // The blank after the path makes the match exact: without it, "NewFolder T:\" would
            // also fit the line of T:\A\.
            if (!c.skipped.isEmpty() && line.startsWith(QStringLiteral("NewFolder ") + c.skipped + QLatin1Char(' ')))
                scanner.SkipFolder();
            else if (line.startsWith(QStringLiteral("NewFile ")) || line.startsWith(QStringLiteral("Scanning ")))
                scanner.SkipFolder(); // not a folder's handler: nothing
        };
        // Skipping is no failure and no cancel: the result stays true even when the start folder
        // itself is skipped.
        EXPECT_TRUE(scanner.ScanFolder(kRoot, true));
        EXPECT_EQ(log.withoutYields(), c.events);
    }
}

TEST(Walk, CancelOutsideAWalkLastsUntilTheNextOne)
{
    TreeDrive drive;
    drive.exampleTree();
    FolderScanner scanner;
    // The flag is set at once, even with no walk running, but the next ScanFolder clears it at its
    // start and so runs to the end.
    scanner.Cancel();
    EXPECT_TRUE(scanner.LastCanceled());
    EventLog log(scanner);
    EXPECT_TRUE(scanner.ScanFolder(kRoot, true));
    EXPECT_EQ(log.lines, exampleEvents());
    EXPECT_FALSE(scanner.LastCanceled());
}

TEST(Walk, AWalkStartedFromAHandlerIsRefused)
{
    TreeDrive drive;
    drive.exampleTree();
    FolderScanner scanner;
    EventLog log(scanner);
    QString inner = QStringLiteral("T");
    // Starts as true so that the false expected below can only come from the refused call. "T" is
    // passed because an accepted call would have turned it into "T:\".
    bool innerResult = true;
    log.onEvent = [&](const QString& line) {
        if (line == QLatin1String("NewFile T:\\ r1 0"))
            innerResult = scanner.ScanFolder(inner, true);
    };
    EXPECT_TRUE(scanner.ScanFolder(kRoot, true));
    EXPECT_FALSE(innerResult);
    EXPECT_EQ(inner, QStringLiteral("T")) << "a refused call changes nothing";
    EXPECT_EQ(log.lines, exampleEvents());
}

TEST(Walk, WindowMessagesReachTheCallerDuringAWalk)
{
    TreeDrive drive;
    for (int i = 0; i < 400; ++i)
        drive.file(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')));
    FolderScanner scanner;
    EventLog log(scanner);
    // A Cancel button of the caller's window, clicked while the walk runs:
    // posted now, delivered at one of the walk's yields.
    bool posted = false;
    log.onEvent = [&](const QString& line) {
        if (!posted && line.startsWith(QLatin1String("NewFile"))) {
            posted = true;
            // A timer of 0 ms fires only when events are processed, and nothing but the walk does
            // that here. The walk must last long enough for it: 400 files at 200 microseconds take
            // at least 80 ms. The false result shows that the cancel came among the start folder's
            // files.
            QTimer::singleShot(0, &scanner, [&scanner] { scanner.Cancel(); });
        }
        if (line.startsWith(QLatin1String("NewFile")))
            QThread::usleep(200); // each item takes a little while
    };
    EXPECT_FALSE(scanner.ScanFolder(kRoot, true));
    EXPECT_TRUE(scanner.LastCanceled());
    EXPECT_LT(log.files.size(), 400u);
}

TEST(Walk, DeletingTheScannerFromAHandlerStopsTheWalk)
{
    TreeDrive drive;
    drive.exampleTree();
    QPointer<FolderScanner> scanner = new FolderScanner;
    int events = 0;
    // The slot runs directly inside ScanFolder and destroys the object whose method is still on
    // the stack. After sending a signal the walk therefore has to find out whether the scanner is
    // still there before it touches a member. Here it must end with false after r1, without
    // announcing r2.
    QObject::connect(scanner, &FolderScanner::NewFile, scanner, [&](const QString&, const QString&) {
        ++events;
        delete scanner.data();
    });
    EXPECT_FALSE(scanner->ScanFolder(kRoot, true));
    EXPECT_TRUE(scanner.isNull());
    EXPECT_EQ(events, 1);
}

namespace {

// A mount made for one test, taken away again; empty when the test may not mount.
class TestMount {
public:
    TestMount(const QString& source, const QString& target, const char* type, unsigned long flags)
        : target_(QFile::encodeName(target))
    {
        // A failed mount is only noted, not reported, so that the test can decide to skip when it
        // lacks the right.
        mounted_ = ::mount(QFile::encodeName(source).constData(), target_.constData(), type, flags, nullptr) == 0;
    }
    ~TestMount()
    {
        // Only a mount that was made is taken away. MNT_DETACH removes it from the tree at once
        // even if something in it is still in use.
        if (mounted_)
            ::umount2(target_.constData(), MNT_DETACH);
    }
    // A copy would unmount the same target a second time.
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    QByteArray target_;
    bool mounted_ = false;
};

} // namespace

TEST(Walk, TheWalkStaysOnTheMedium)
{
    // The drive is declared before the mounts and so destroyed after them; its folders are free of
    // mounts when it goes.
    TreeDrive drive;
    drive.folder(QStringLiteral("other"));
    drive.folder(QStringLiteral("same"));
    drive.file(QStringLiteral("f"));
    const TestMount other(QStringLiteral("none"), drive.native(QStringLiteral("other")), "tmpfs", 0);
    if (!other.mounted())
        GTEST_SKIP() << "no right to mount here";
    // These are created after the mount and so lie on the tmpfs. Made earlier, they would be
    // hidden beneath it and the test would show nothing.
    drive.folder(QStringLiteral("other/deep"));
    drive.file(QStringLiteral("other/inside"));
    // The medium's own root again, one level down: walking into it would never end.
    const TestMount same(drive.native(), drive.native(QStringLiteral("same")), nullptr, MS_BIND);
    // A bind mount has the same device number as its source, so comparing device numbers alone
    // would not reveal that this folder leads back to the root.
    ASSERT_TRUE(same.mounted());

    FolderScanner scanner;
    EventLog log(scanner);
    ASSERT_TRUE(scanner.ScanFolder(kRoot, true));
    EXPECT_EQ(log.withoutYields(),
              (QStringList{QStringLiteral("NewFolder T:\\ -1 0"), QStringLiteral("Scanning T:\\"),
                           QStringLiteral("NewFile T:\\ f 0"), QStringLiteral("Scanning T:\\"),
                           QStringLiteral("NewFolder T:\\other\\ 0 1"), QStringLiteral("Scanning T:\\other\\"),
                           QStringLiteral("NewFolder T:\\same\\ 0 2"), QStringLiteral("Scanning T:\\same\\")}));
    ASSERT_EQ(log.folders.size(), 3u);
    // The mount point is announced and numbered like an empty folder: the sub-folder "deep" exists
    // but does not count as a child.
    EXPECT_FALSE(log.folders[1].hasChilds);
}
