// Opening files and folders of a disk from its inserted medium, with the fake
// volume provider: the medium is found by its serial, removable drives are
// skipped, and the user is asked to insert the disk until it gives the item.

#include "tests/app/browser/browsertest.h"

#include "app/browser/filelist.h"
#include "app/browser/filelistview.h"
#include "app/shared/medium.h"
#include "platform/core/storedpath.h"
#include "platform/volumes/volumes.h"
#include "tests/support/fakevolumes.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QUrl>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace browsertest;
using tarnell::dialogs::Answer;
using tarnell::test::FakeVolumes;
using tarnell::test::RecordingLauncher;
using tarnell::test::ScriptedDialogs;
namespace volumes = tarnell::volumes;

namespace {

// No desktop file manager answers here: showing a file in its folder opens the folder.
const bool noSessionBus = [] { return ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1) == 0; }();

// The serial is negative on purpose: the prompt prints it signed, so a conversion to unsigned
// anywhere on the way would show up in the expected text.
constexpr qint32 kSerial = -703;
// Number 12, the label and the serial must agree with the disk that SetUp adds. The backslash in
// the label also checks that a label is shown as it is and not treated as a path.
const QString kInsertText = QStringLiteral("Insert disk #12\n\nLabeled \"My\\Disk\"\n\nDisk Serial number [-703]");

// Answers the message boxes from the queue and runs an action before each.
class ActingDialogs : public ScriptedDialogs {
public:
    std::function<void(int)> before; // with the number of the box, from 1
    Answer message(const tarnell::dialogs::Message& m) override
    {
        // The current box is not recorded until the base class handles it, so its number is the
        // recorded count plus one: 0 + 1 for the first box.
        if (before)
            before(int(messages().size()) + 1);
        // The queued answer is given only after the action has run, so whatever the action
        // inserted is already there when the caller acts on Retry.
        return ScriptedDialogs::message(m);
    }
};

// Creates the missing parent folders, then a one-byte file. A failed assertion leaves only this
// helper, not the test that called it. It has to return void, because ASSERT macros return without
// a value.
void makeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

class Medium : public BrowserTest {
protected:
    FakeVolumes drives;
    RecordingLauncher launcher;

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on with the real
        // session bus address still set.
        ASSERT_TRUE(noSessionBus);
        BrowserTest::SetUp();
        addDisk(12, kSerial, QStringLiteral("My\\Disk"));
        addFolder(kSerial, 0, -1, QStringLiteral("\\"), true);
        addFolder(kSerial, 1, 0, QStringLiteral("\\A\\"), true);
        addFolder(kSerial, 2, 1, QStringLiteral("\\A\\B\\"), false);
        addFile(kSerial, 2, QStringLiteral("\\A\\B\\"), {QStringLiteral("setup.exe"), 10.0});
        addFile(kSerial, 2, QStringLiteral("\\A\\B\\"), {QStringLiteral("zz.txt"), 20.0});
    }

    // Opens the disk's window with setup.exe already selected. The pending path and item must be
    // set before open(), and row 0 is expected because setup.exe comes before zz.txt. EXPECT is
    // used since a function that returns a value cannot contain ASSERT.
    frmTree* openAtSetup()
    {
        Globals::PendingTreePath = QStringLiteral("\\A\\B\\");
        Globals::PendingTreeItem = QStringLiteral("setup.exe");
        frmTree* w = open(12, kSerial, QStringLiteral("My\\Disk"));
        EXPECT_EQ(w->List1->selectedRow(), 0);
        return w;
    }
};

} // namespace

TEST_F(Medium, TheFileRunsFromTheDriveHoldingTheMedium)
{
    // C and D carry other serials, so only E matches and the lookup has to pass over two drives to
    // reach it.
    drives.addDrive(QLatin1Char('C'), volumes::TypeFixed, QStringLiteral("SYSTEM"), 1);
    drives.addDrive(QLatin1Char('D'), volumes::TypeCdRom, QStringLiteral("OTHER"), 2);
    const QString e = drives.addDrive(QLatin1Char('E'), volumes::TypeCdRom, QStringLiteral("MINE"), kSerial);
    makeFile(e + QStringLiteral("/A/B/setup.exe"));
    frmTree* w = openAtSetup();
    w->ExecuteSelectedFile();
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened.first(), QUrl::fromLocalFile(e + QStringLiteral("/A/B/setup.exe")));
    EXPECT_TRUE(launcher.started.isEmpty()) << "opened with its program, never started with a command line";

    // "Open containing folder..." shows the folder; "Open folder..." on the root its drive's root.
    w->OpenSelectedFolder(true);
    w->TreeView1->setCurrentItem(w->nodes().first());
    w->OpenSelectedFolder(false);
    // One launch came from running the file and two from the folders. The count is asserted
    // because the indexing below would be out of range with fewer.
    ASSERT_EQ(launcher.opened.size(), 3);
    EXPECT_EQ(launcher.opened[1], QUrl::fromLocalFile(e + QStringLiteral("/A/B/")));
    EXPECT_EQ(launcher.opened[2], QUrl::fromLocalFile(e + QStringLiteral("/")));
}

TEST_F(Medium, TheUserIsAskedUntilTheMediumIsInserted)
{
    ActingDialogs boxes;
    // No drive holds the disk at first, so the first lookup fails and box 1 appears. The action
    // then inserts the medium, Retry is answered, and the second lookup finds the file without
    // another box.
    boxes.before = [&](int n) {
        if (n == 1) {
            const QString root = drives.insert(QLatin1Char('E'), volumes::TypeCdRom, {QStringLiteral("MINE"), kSerial});
            makeFile(root + QStringLiteral("/A/B/setup.exe"));
        }
    };
    boxes.answer(Answer::Retry);
    frmTree* w = openAtSetup();
    w->ExecuteSelectedFile();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().text, kInsertText);
    EXPECT_EQ(boxes.shown().first().title, QStringLiteral("Insert disk"));
    EXPECT_EQ(boxes.shown().first().icon, tarnell::dialogs::Icon::Exclamation);
    EXPECT_EQ(boxes.shown().first().buttons, tarnell::dialogs::Buttons::RetryCancel);
    ASSERT_EQ(launcher.opened.size(), 1) << "found on the second try";
    EXPECT_EQ(launcher.opened.first(), QUrl::fromLocalFile(drives.folder(QLatin1Char('E')) + QStringLiteral("/A/B/setup.exe")));
}

TEST_F(Medium, ARemovableDriveOrAFileDeletedSinceTheScanIsNoMedium)
{
    // The stick has the right serial and even the file, so its removable type alone can rule it
    // out.
    const QString stick = drives.addDrive(QLatin1Char('F'), volumes::TypeRemovable, QStringLiteral("MINE"), kSerial);
    makeFile(stick + QStringLiteral("/A/B/setup.exe"));
    const QString cd = drives.addDrive(QLatin1Char('E'), volumes::TypeCdRom, QStringLiteral("MINE"), kSerial);
    makeFile(cd + QStringLiteral("/A/B/zz.txt")); // setup.exe is gone from the disc
    ScriptedDialogs boxes;
    // The first lookup fails and box 1 gets Retry, the second fails and box 2 gets Cancel. That
    // makes exactly two prompts and no launch.
    boxes.answer(Answer::Retry).answer(Answer::Cancel);
    frmTree* w = openAtSetup();
    w->ExecuteSelectedFile();
    EXPECT_EQ(boxes.messages(), (QStringList{kInsertText, kInsertText}));
    EXPECT_TRUE(launcher.opened.isEmpty());
    // A null override cursor means every cursor set during the search was restored, also when the
    // user gives up.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the pointer is normal again";
}

TEST_F(Medium, ATrackRunsByItsOwnNumber)
{
    addDisk(3, 300, QStringLiteral("Audio"), QStringLiteral("audiodisc"), true);
    addFolder(300, 0, -1, QStringLiteral("\\"), true);
    addTrack(300, 1, QStringLiteral("01 Intro - 1:00"), 3000.0);
    addTrack(300, 2, QStringLiteral("02 Middle - 3:00"), 1000.0);
    addTrack(300, 3, QStringLiteral("03 Outro - 2:00"), 2000.0);
    // Start positions and the end are in CD frames, 75 to the second: 4500 is 1:00, 18000 is 4:00
    // and 27000 is 6:00. The tracks thus last 1:00, 3:00 and 2:00, as their titles say.
    FakeVolumes::Medium disc = FakeVolumes::audioMedium({{0, 4500, 18000}, 27000});
    // The lookup goes by serial, so the disc must carry the one given to addDisk.
    disc.serial = 300;
    drives.addDrive(QLatin1Char('E'), volumes::TypeCdRom, disc);
    frmTree* w = open(3, 300, QStringLiteral("Audio"));
    w->List1_ColumnClick(3); // by size: tracks 2, 3, 1
    // Row 1 of the sorted list is track 3. Counting by row position would give track 2, so the
    // expected URL shows that the track's own number is used.
    w->List1->selectRow(1);
    w->ExecuteSelectedFile();
    w->OpenSelectedFolder(true);
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(launcher.opened[0], QUrl(QStringLiteral("cdda://e/Track%203.wav")));
    EXPECT_EQ(launcher.opened[1], QUrl(QStringLiteral("cdda://e/")));
}

TEST(MediumTargets, TrackNumbersAndTrackFilesOnAMountedMedium)
{
    namespace medium = tarnell::medium;
    using medium::Target;
    // The number in the track file's name wins over the one in the title: 7, not 3. Without a
    // track file name the title's leading number counts, and 0 means there is none.
    EXPECT_EQ(medium::trackNumberOf(QStringLiteral("TRACK07.cda"), QStringLiteral("03 x - 1:00")), 7);
    EXPECT_EQ(medium::trackNumberOf(QStringLiteral("song.mp3"), QStringLiteral("12 Song - 4:00")), 12);
    EXPECT_EQ(medium::trackNumberOf(QStringLiteral("song.mp3"), QString()), 0);

    FakeVolumes drives;
    const QString root = drives.addDrive(QLatin1Char('E'), volumes::TypeCdRom, QStringLiteral("MIX"), 42);
    makeFile(root + QStringLiteral("/track04.cda"));
    // The backslash is part of the file name here, not a separator: one file in folder x.
    makeFile(root + QStringLiteral("/x/a\\b.txt"));
    const QString track4 = QStringLiteral("\\track04.cda");
    // A track row is its track file; a file missing under its own name falls
    // back to the track file its name gives, also in another letter case.
    EXPECT_EQ(medium::locate(42, {QStringLiteral("\\"), QStringLiteral("TRACK04.cda"), true, 4, track4}, Target::File),
              root + QStringLiteral("/track04.cda"));
    // Folder x has no Track04.cda, so the lookup falls back to the track file in the root.
    EXPECT_EQ(medium::locate(42, {QStringLiteral("\\x\\"), QStringLiteral("Track04.cda"), false, 4, track4}, Target::File),
              root + QStringLiteral("/track04.cda"));
    EXPECT_EQ(medium::locate(42, {QStringLiteral("\\"), QStringLiteral("x"), false, 4, QStringLiteral("\\TRACK04.CDA")},
                             Target::File),
              root + QStringLiteral("/track04.cda"));
    // A "\" inside a name of this system is stored as its stand-in.
    EXPECT_EQ(medium::locate(42, {QStringLiteral("\\x\\"), QStringLiteral("a\uF05Cb.txt"), false, 0, {}}, Target::File),
              root + QStringLiteral("/x/a\\b.txt"));
    // Stored paths never lead off the medium.
    EXPECT_EQ(medium::locate(42, {QStringLiteral("\\..\\..\\"), {}, false, 0, {}}, Target::Folder), root + QStringLiteral("/"));
    // For a file the result is empty, while the folder above ended at the medium's root.
    EXPECT_TRUE(medium::locate(42, {QStringLiteral("\\..\\"), QStringLiteral("..\\etc\\passwd"), false, 0, {}}, Target::File)
                    .isEmpty());
    // Same arguments as the first lookup except the serial, which no drive has.
    EXPECT_TRUE(medium::locate(43, {QStringLiteral("\\"), QStringLiteral("TRACK04.cda"), true, 4, track4}, Target::File)
                    .isEmpty());
}

TEST_F(Medium, ANameThatIsNoUtf8OpensThatVeryFile)
{
    // Names a medium keeps in another code page are stored readably, and the
    // file and its folder open with the bytes they have on the medium.
    const QString e = drives.addDrive(QLatin1Char('E'), volumes::TypeCdRom, QStringLiteral("MINE"), kSerial);
    // A lone FC byte is not valid UTF-8, so the path is kept as bytes and created with POSIX calls
    // rather than passed through a QString.
    const QByteArray folder = QFile::encodeName(e) + "/M\xFCsik";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const int fd = ::open((folder + "/caf\xE9.txt").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString storedFolder = QStringLiteral("\\") + tarnell::storedpath::nameFromNative("M\xFC" "sik")
        + QStringLiteral("\\");
    const QString storedName = tarnell::storedpath::nameFromNative("caf\xE9.txt");
    // The records hold the names as nameFromNative gives them, so opening the file has to turn
    // them back into the original bytes.
    addFolder(kSerial, 3, 0, storedFolder, false);
    addFile(kSerial, 3, storedFolder, {storedName, 1.0});

    Globals::PendingTreePath = storedFolder;
    Globals::PendingTreeItem = storedName;
    frmTree* w = open(12, kSerial, QStringLiteral("My\\Disk"));
    ASSERT_EQ(w->List1->selectedRow(), 0);
    w->ExecuteSelectedFile();
    w->OpenSelectedFolder(true);
    ASSERT_EQ(launcher.opened.size(), 2);
    // The encoded forms are compared because they show the raw bytes, %FC and %E9. The slash is
    // excluded from encoding so that the separators stay as they are.
    EXPECT_EQ(launcher.opened[0].toEncoded(), "file://" + (folder + "/caf\xE9.txt").toPercentEncoding("/"));
    EXPECT_EQ(launcher.opened[1].toEncoded(), "file://" + (folder + "/").toPercentEncoding("/"));
}
