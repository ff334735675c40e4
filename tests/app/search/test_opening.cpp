// Running a found file from its medium, opening its folder and its disk's
// index: media are fake drives made of folders, and nothing is really opened.

#include "tests/app/search/searchtest.h"

#include "app/search/criteria.h"
#include "app/search/frmfindfiles.h"
#include "app/search/medium.h"
#include "app/shared/shared.h"
#include "platform/core/storedpath.h"
#include "platform/volumes/volumes.h"
#include "tests/support/fakevolumes.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTreeView>
#include <QUrl>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using tarnell::dialogs::Answer;
using tarnell::dialogs::Icon;
using tarnell::test::FakeVolumes;
using tarnell::test::RecordingLauncher;
using tarnell::test::ScriptedDialogs;
using namespace tarnell::volumes;

namespace {

// No desktop file manager: showing a file in its folder opens the folder.
const bool noSessionBus = [] {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarnell-test-bus", 1);
    // The value itself is a dummy: the lambda is there for its side effect, which runs while the
    // program's static objects are set up, ahead of the tests. The last argument of setenv, 1,
    // replaces an address the environment already holds.
    return true;
}();

// Creates an empty file below root and returns its full path, which the tests compare with what
// the launcher was given. The content does not matter, since the launcher only records.
QString put(const QString& root, const QString& relative)
{
    const QString path = QDir(root).filePath(relative);
    // Opening a QFile for writing does not create missing folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

// Answers the "Insert disk" box by putting the medium in, then Retry.
class InsertsTheDisk : public tarnell::dialogs::Service {
public:
    // Takes the place of the scripted service until the destructor puts that one back. inner is
    // held by reference and has to outlive this object, which the tests ensure by making it a
    // local beside the fixture's member.
    InsertsTheDisk(ScriptedDialogs& inner, std::function<void()> insert) : inner_(inner), insert_(std::move(insert))
    {
        tarnell::dialogs::install(this);
    }
    ~InsertsTheDisk() override { tarnell::dialogs::install(&inner_); }
    // The boxes shown, in order, each as "title|text", so that one comparison checks how often the
    // user was asked and with which words.
    QStringList asked;
    Answer message(const tarnell::dialogs::Message& m) override
    {
        asked << m.title + QLatin1Char('|') + m.text;
        if (insert_) {
            // exchange empties insert_ before the call, so the medium goes in once. A second box
            // finds insert_ empty and gets Cancel, which keeps a command that asks until the
            // medium is there from asking forever.
            std::exchange(insert_, nullptr)();
            return Answer::Retry;
        }
        return Answer::Cancel;
    }
    // The other kinds of dialog go on to the scripted service unchanged.
    std::optional<QString> input(const tarnell::dialogs::Input& in) override { return inner_.input(in); }
    tarnell::dialogs::FileResult file(const tarnell::dialogs::FileRequest& r) override { return inner_.file(r); }
    QString folder(const tarnell::dialogs::FolderRequest& r) override { return inner_.folder(r); }
    bool print(QPrinter& p, QWidget* o) override { return inner_.print(p, o); }

private:
    ScriptedDialogs& inner_;
    std::function<void()> insert_;
};

// The fakes are members, so they exist before SetUp opens the window and are still there while
// TearDown closes it.
struct Opening : searchtest::Catalogue {
    ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    tarnell::test::RecordingSound sound;
    FakeVolumes volumes;
    frmFindFiles* w = nullptr;

    void SetUp() override
    {
        // The catalogue comes first, as the window searches it; TearDown goes the other way round
        // and closes the window before the catalogue ends.
        searchtest::Catalogue::SetUp();
        w = frmFindFiles::ShowSearchWindow(nullptr);
    }
    void TearDown() override
    {
        // The window may be deleted by its own closing, at once or later from the event loop. The
        // QPointer turns null when that happens, so the loop below can wait for it without
        // touching a dead object, and the deadline keeps a window that stays from hanging the run.
        QPointer<frmFindFiles> p = w;
        w->close();
        QDeadlineTimer deadline(5000);
        while (p && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A test may have set hooks that capture its local variables by reference. Those variables
        // are gone by now, so the hooks are dropped before another test can reach them.
        Globals::MainWindow = {};
        searchtest::Catalogue::TearDown();
    }
    // Finds the rows of one file name and selects the first.
    void select(const QString& fileName)
    {
        // The name goes between single quotes as it is, so it must not hold an apostrophe. The
        // rows are read right after the call, which therefore has to finish the search before it
        // returns.
        w->SearchNow(SearchCriteria::builderStatement(QStringLiteral("[Paths.Filename] = '%1'").arg(fileName)));
        // A fatal assertion in a helper leaves the helper, not the test: the test goes on with the
        // selection it had.
        ASSERT_GE(w->results()->rowCount(), 1) << qPrintable(fileName);
        w->List1->selectionModel()->select(w->results()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

} // namespace

TEST(ResultMedium, TextsAndNumbers)
{
    // The disk number loses its leading zeros, "0012" becoming #12, while the serial is shown as
    // the text it came as, sign included.
    EXPECT_EQ(tarnell::medium::insertDiskText(QStringLiteral("0012"), QStringLiteral("Backup"), QStringLiteral("-5")),
              QStringLiteral("Insert disk #12\n\nLabeled \"Backup\"\n\nDisk Serial number [-5]"));
    // A name that already is a track file stays as it is. Soundtrack.mp3 has "track" without
    // digits after it: folder and base name are kept, and 01.cda takes the place of the extension.
    EXPECT_EQ(ResultMedium::trackFileName(QStringLiteral("\\TRACK03.cda")), QStringLiteral("\\TRACK03.cda"));
    EXPECT_EQ(ResultMedium::trackFileName(QStringLiteral("\\Music\\Soundtrack.mp3")),
              QStringLiteral("\\Music\\Soundtrack01.cda"));
    EXPECT_EQ(ResultMedium::serialOf(QStringLiteral("-5")), -5);
    EXPECT_EQ(ResultMedium::serialOf(QStringLiteral("2147483647")), 2147483647);
    // Texts that are no number give 13. 2147483648 is a number, but one more than a signed 32-bit
    // integer holds, and gives 6. ADD_FAILURE catches a text that is accepted without an error.
    for (const char* bad : {"", "abc", "2147483648"}) {
        try {
            ResultMedium::serialOf(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const tarnell::Error& e) {
            EXPECT_EQ(e.number(), QByteArray(bad) == "2147483648" ? 6 : 13) << bad;
        }
    }
}

TEST_F(Opening, RunFindsTheFileOnTheFirstDriveThatHasIt)
{
    // D has both the serial and the file but is a removable drive and is passed over, E has the
    // serial without the file, and F has another serial. That leaves G, although it comes last.
    put(volumes.addDrive(QLatin1Char('D'), TypeRemovable, QStringLiteral("STICK"), 1001), QStringLiteral("Photos/holiday.jpg"));
    volumes.addDrive(QLatin1Char('E'), TypeCdRom, QStringLiteral("PHOTOS"), 1001); // the same serial, without the file
    volumes.addDrive(QLatin1Char('F'), TypeFixed, QStringLiteral("OTHER"), 77);
    const QString file = put(volumes.addDrive(QLatin1Char('G'), TypeCdRom, QStringLiteral("PHOTOS"), 1001),
                             QStringLiteral("Photos/holiday.jpg"));
    select(QStringLiteral("holiday.jpg"));
    w->ExecuteSelectedFile();
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl::fromLocalFile(file)});
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Opening, ANameThatIsNoUtf8RunsThatVeryFile)
{
    // A name the medium keeps in another code page is stored readably and
    // runs with the bytes it has on the medium.
    const QString root = volumes.addDrive(QLatin1Char('E'), TypeCdRom, QStringLiteral("PHOTOS"), 1001);
    // The path is put together as bytes because the byte 0xE9 before a "t" is not valid UTF-8, and
    // a QString would not bring it to the file system as it is. For the same reason the file is
    // made with open and not with put.
    const QByteArray folder = QFile::encodeName(root) + "/Photos";
    QDir().mkpath(root + QStringLiteral("/Photos"));
    const int fd = ::open((folder + "/\xE9t\xE9.jpg").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString stored = tarnell::storedpath::nameFromNative("\xE9t\xE9.jpg");
    catalogtest::db()
        .prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, RootID) "
                                "VALUES (1001, ?, '\\Photos\\', 0, 1)"))
        .bindAll(stored)
        .run();
    select(stored);
    w->ExecuteSelectedFile();
    ASSERT_EQ(launcher.opened.size(), 1);
    // The encoded address is compared, since there the bytes themselves can be seen: 0xE9 has to
    // appear as %E9, so the address ends in /%E9t%E9.jpg. The slash is excluded from the encoding
    // to keep the folders apart.
    EXPECT_EQ(launcher.opened[0].toEncoded(), "file://" + (folder + "/\xE9t\xE9.jpg").toPercentEncoding("/"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Opening, AMissingDiskIsAskedForUntilItIsThere)
{
    // A removable drive is never searched: the box comes.
    put(volumes.addDrive(QLatin1Char('D'), TypeRemovable, QStringLiteral("JAZZ"), 3003), QStringLiteral("TRACK01.cda"));
    // Filled in by the lambda, which runs inside ExecuteSelectedFile when the box comes up; the
    // path is not known before that.
    QString track;
    InsertsTheDisk answers(dialogs, [&] {
        track = put(volumes.addDrive(QLatin1Char('E'), TypeCdRom, QStringLiteral("JAZZ"), 3003), QStringLiteral("TRACK01.cda"));
    });
    select(QStringLiteral("TRACK01.cda"));
    w->ExecuteSelectedFile();
    EXPECT_EQ(answers.asked, QStringList{QStringLiteral("Insert disk|Insert disk #12\n\nLabeled \"Best of Jazz\"\n\nDisk Serial number [3003]")});
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl::fromLocalFile(track)});

    // A name holding "track" that is missing becomes a track file name, missing
    // too; Cancel ends the command without a message.
    catalogtest::db().exec(QStringLiteral(
        "INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (3003, 'Soundtrack.mp3', '\\Music\\')"));
    // The disc stays in drive E, so this time the file is missing and not the medium. insert_ is
    // used up, the one box gets Cancel, and the launcher's count stays at the one file opened
    // before.
    answers.asked.clear();
    select(QStringLiteral("Soundtrack.mp3"));
    w->ExecuteSelectedFile();
    EXPECT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(launcher.opened.size(), 1);
}

TEST_F(Opening, ATrackOfAnAudioDiscInsertedMeanwhilePlaysAsInTheDiskBrowser)
{
    // An audio disc has no file system: its tracks are the desktop's
    // addresses, found by the one medium finder the disk browser uses too.
    FakeVolumes::Medium disc = FakeVolumes::audioMedium({{0, 4500}, 9000});
    // The disc is recognised by its serial, so it gets the one the catalogue holds for the
    // selected track's disk.
    disc.serial = 3003;
    InsertsTheDisk answers(dialogs, [&] { volumes.insert(QLatin1Char('E'), TypeCdRom, disc); });
    select(QStringLiteral("TRACK01.cda"));
    w->ExecuteSelectedFile();
    EXPECT_EQ(answers.asked.size(), 1) << "asked once, then found on the disc put in";
    // Were the box to come again here, it would get Cancel and the second address below would be
    // missing.
    w->OpenSelectedFolder();
    // TRACK01.cda becomes "Track 1.wav", its space written as %20, and the drive letter becomes a
    // lower-case host. The folder of a track is the root of its disc.
    EXPECT_EQ(launcher.opened, (QList<QUrl>{QUrl(QStringLiteral("cdda://e/Track%201.wav")), QUrl(QStringLiteral("cdda://e/"))}));
}

TEST_F(Opening, OpenContainingFolder)
{
    const QString root = volumes.addDrive(QLatin1Char('E'), TypeCdRom, QStringLiteral("BACKUP"), -5);
    put(root, QStringLiteral("Music/a.mp3"));
    select(QStringLiteral("a.mp3"));
    w->OpenSelectedFolder();
    // The folder may be opened from the event loop after the command has returned, so events are
    // processed until the launcher has something. Both waits of this test share the five seconds.
    QDeadlineTimer deadline(5000);
    while (launcher.opened.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(launcher.opened.size(), 1);
    // Canonical paths are compared, so that links, a trailing slash or another spelling of the
    // same folder make no difference.
    EXPECT_EQ(QDir(launcher.opened[0].toLocalFile()).canonicalPath(), QDir(root + QStringLiteral("/Music")).canonicalPath());

    // A stored path cannot lead out of the medium.
    catalogtest::db().exec(QStringLiteral("UPDATE PATHS SET Path = '\\..\\..\\Music\\' WHERE Filename = 'a.mp3'"));
    // The search has to run again, because the list still holds the path it read before the
    // update. The ".." parts are dropped, and the folder opened is once more Music below the
    // medium's root.
    select(QStringLiteral("a.mp3"));
    w->OpenSelectedFolder();
    while (launcher.opened.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(QDir(launcher.opened[1].toLocalFile()).canonicalPath(), QDir(root + QStringLiteral("/Music")).canonicalPath());
}

TEST_F(Opening, ARowWhoseSerialIsNoNumberCannotBeOpened)
{
    // The record is made by hand and put straight into the model, so no search and no catalogue
    // row stands behind it.
    SearchResultRecord r;
    r[SearchResultRecord::FileName] = QStringLiteral("x.txt");
    r[SearchResultRecord::DiskSerial] = QStringLiteral("abc");
    w->results()->setRecords({r});
    w->List1->selectionModel()->select(w->results()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Two answers are queued ahead, one for the error box of each command. Code 13 is the one
    // serialOf gives for "abc".
    dialogs.answer(Answer::OK).answer(Answer::OK);
    w->ExecuteSelectedFile();
    w->OpenSelectedFolder();
    EXPECT_EQ(dialogs.messages(), (QStringList{QStringLiteral("Unable to execute file!\nCode 13"),
                                               QStringLiteral("Unable to open folder!\nCode 13")}));
    EXPECT_EQ(dialogs.shown()[0].icon, Icon::Critical);
}

TEST_F(Opening, OpenDiskIndexGoesToTheItemInTheMainList)
{
    QStringList calls;
    auto& hooks = Globals::MainWindow;
    // Stands in for the main list: serial 1001 is in row 4, 3003 in row 2, and -1 means the disk
    // is not there.
    hooks.FindDiskRowBySerial = [&](const QString& serial) {
        calls << QStringLiteral("find ") + serial;
        return serial == QLatin1String("1001") ? 4 : serial == QLatin1String("3003") ? 2 : -1;
    };
    hooks.SelectDiskRow = [&](int row) { calls << QStringLiteral("select %1").arg(row); };
    // Notes the pending path and item as they are at the moment of the call; afterwards the path
    // is expected to be empty again, so reading it later would show nothing.
    hooks.ShowRecordIndex = [&] {
        calls << QStringLiteral("show ") + Globals::PendingTreePath + QLatin1Char('|') + Globals::PendingTreeItem;
    };

    select(QStringLiteral("holiday.jpg"));
    w->mnuOpenDiskIndex_Click();
    // The selection is set to -1 before the disk is looked up, so this call is also made when the
    // lookup fails, as for setup.exe below.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("select -1"), QStringLiteral("find 1001"), QStringLiteral("select 4"),
                                  QStringLiteral("show \\Photos\\|holiday.jpg")}));
    EXPECT_TRUE(Globals::PendingTreePath.isEmpty());

    // A track goes to its track information; a double-click does the same.
    calls.clear();
    select(QStringLiteral("TRACK02.cda"));
    Q_EMIT w->List1->doubleClicked(w->results()->index(0, 0));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("select -1"), QStringLiteral("find 3003"), QStringLiteral("select 2"),
                                  QStringLiteral("show \\|Blue in Green")}));

    // A disk the main list does not hold.
    calls.clear();
    select(QStringLiteral("setup.exe"));
    // The answer is queued before the command, because the box is answered while the command runs.
    // With -1 from the lookup there is neither a second select nor a show.
    dialogs.answer(Answer::OK);
    w->mnuOpenDiskIndex_Click();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("select -1"), QStringLiteral("find -5")}));
    EXPECT_EQ(dialogs.messages().last(),
              QStringLiteral("The disc could not be found. It might be deleted (if the search result is from cache, and "
                             "the disc was deleted after last search!)"));
    EXPECT_EQ(dialogs.shown().last().icon, Icon::Exclamation);
}
