// Audio CDs end to end: a disc image made by the test in a fake drive, the
// real scan of its tracks, the disk details window looking the disc up on a
// loopback CDDB server or in a local FreeDB copy, and OK replacing the scanned
// rows by the tracks; the texts byte for byte.

#include "app/covers/coverfields.h"
#include "app/scanning/audiocd.h"
#include "app/scanning/diskinfo.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/scanning/frmdrivescanner.h"
#include "platform/cddb/freedb.h"
#include "tests/app/scanning/scantest.h"
#include "tests/platform/cddb/cddbfixtures.h"
#include "tests/support/fakevolumes.h"
#include "tests/support/loopbackhttp.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tarnell;
using namespace cddbtest;
using dialogs::Answer;
using dialogs::Icon;
using test::FakeVolumes;
using test::LoopbackHttpServer;
using test::ScriptedDialogs;
namespace audiocd = tarnell::scanning::audiocd;

namespace {

// The three strings below build on each other. Constants of one source file are initialised from
// top to bottom, so the rule and the track list must stay above the description that joins them.
const QString kRule(63, QLatin1Char('-'));
// One line per track, as number, bracket, name, dash and time, with no line break after the last.
// The description holds this text twice, once between the two rules and once inside TRACK_STACK.
const QString kTracks = QStringLiteral("01) Intro - 0:04\r\n02) Long Middle Part, continued - 0:05\r\n03) Outro End - 0:03");
// The description as it is stored, with CRLF line ends. Angle brackets inside values appear as ‹
// and ›, so only the block's own tags are written with < and >. The window's text box returns LF,
// which is why comparisons with it replace the line ends first.
const QString kDescription =
    QStringLiteral("Ann Artist - Frühling & ‹Songs›\r\nGenre: Chamber Pop, Year: 1999\r\n") + kRule + QStringLiteral("\r\n")
    + kTracks + QStringLiteral("\r\n") + kRule
    + QStringLiteral("\r\nRecorded live.\r\nSecond line.\r\n\r\n\r\n"
                     "<TARNELL_FREEDB_TRACK_INFO_DATA>\r\n"
                     "<ARTIST>Ann Artist</ARTIST>\r\n"
                     "<ALBUM>Frühling & ‹Songs›</ALBUM>\r\n"
                     "<YEAR>1999</YEAR>\r\n"
                     "<GENRE>Chamber Pop</GENRE>\r\n"
                     "<TRACK_STACK>")
    + kTracks
    + QStringLiteral("</TRACK_STACK>\r\n"
                     "<TRACK01_NAME>Intro</TRACK01_NAME><TRACK01_TIME>0:04</TRACK01_TIME>\r\n"
                     "<TRACK02_NAME>Long Middle Part, continued</TRACK02_NAME><TRACK02_TIME>0:05</TRACK02_TIME>\r\n"
                     "<TRACK03_NAME>Outro End</TRACK03_NAME><TRACK03_TIME>0:03</TRACK03_TIME>\r\n"
                     "\r\n"
                     "</TARNELL_FREEDB_TRACK_INFO_DATA>");
// The number is the serial number that addScannedDisk and trackRows use, so a match shows that the
// question names the catalogued disk.
const QString kInsert = QStringLiteral("Please insert Media with SERIAL No.: 4899");

// The fake drives, counting listings so a test can act when the n-th comes.
class Drives : public FakeVolumes {
public:
    // Gets the number of the listing about to be made. It runs before the base class answers, so a
    // disc removed here is already gone from that same listing.
    std::function<void(int)> onListing;
    QList<volumes::Drive> drives() override
    {
        if (onListing)
            onListing(listings + 1);
        return FakeVolumes::drives();
    }
};

// Runs an action before a message box is answered (with the number of the box, from 1).
class ActingDialogs : public ScriptedDialogs {
public:
    // Runs before the scripted answer is given, so a disc inserted here is in the drive when the
    // caller acts on Retry.
    std::function<void(int)> before;
    Answer message(const dialogs::Message& m) override
    {
        if (before)
            before(int(messages().size()) + 1);
        return ScriptedDialogs::message(m);
    }
};

// A response that keeps the client waiting, for tests that must act in the middle of a lookup.
LoopbackHttpServer::Response silent()
{
    LoopbackHttpServer::Response r;
    r.silent = true;
    return r;
}

// Each test gets a new fixture, and with it its own drives, server, dialog script and image
// folder. The application settings, the audio CD environment and the Globals are shared by the
// whole process, so the settings and environment are saved in SetUp and restored in TearDown.
class AudioCdTest : public scantest::CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        ASSERT_TRUE(images_.isValid());
        // The image supplies the audio data and the table of contents made from the same layout
        // identifies the disc. Both must come from kLayout, or the sizes and the lookup would not
        // belong to the same disc.
        cue_ = writeDiscImage(images_.path(), kLayout);
        ASSERT_FALSE(cue_.isEmpty());
        drives_.addAudioCd(QLatin1Char('E'), tocOf(kLayout), cue_);
        AppSettings& s = appSettings();
        // The copy is taken before the first change, because TearDown writes it back as a whole.
        saved_ = s;
        s.GetFreeDB = true;
        s.FreeDBUseLocalDB = false;
        s.FreeDBLocalDBPath.clear();
        // The port is known only at run time, so the address is put together here and the test for
        // the overlay builds its expected source text in the same way.
        s.FreeDBServer = QStringLiteral("127.0.0.1:%1").arg(server_.port());
        s.FreeDBEmail = QStringLiteral("joe+tag@example.com");
        s.AUDIO_CD_AutoCategory.clear();
        s.AutoEject = false;
        s.sForceAudioCD = false;
        // Saved before the hook and the options below are replaced.
        env_ = audiocd::environment();
        // The hook reads online_ at each call, so a test can go offline after SetUp. It holds a
        // pointer to this fixture and must not outlive it, which the restore in TearDown takes
        // care of.
        audiocd::environment().online = [this] { return online_; };
        audiocd::environment().options.clientVersion = QStringLiteral("1.0");
        // Ten seconds is more than the five that QTest::qWaitFor waits by default, so a lookup
        // that ends only by its time limit makes the wait fail.
        audiocd::environment().options.timeoutMs = 10000;
        serveTheDisc();
        Globals::ScanDrivePath = QStringLiteral("E:\\");
    }
    void TearDown() override
    {
        // Puts back an environment whose hook does not point into this fixture, which is about to
        // be destroyed.
        audiocd::environment() = env_;
        appSettings() = saved_;
        CatalogueTest::TearDown();
    }

    void serveTheDisc()
    {
        // A lookup takes two requests: the query names a category and a disc ID, and the read that
        // follows must use both. The query line spells the album "Fruehling" while the entry has
        // "Frühling", so the expected title proves that the text comes from the entry.
        server_.serve(kQuery, "200 rock 0a000d03 Ann Artist / Fruehling\r\n");
        server_.serve(readPath(QStringLiteral("rock"), QStringLiteral("0a000d03")), readAnswer("rock", "0a000d03"));
    }

    // The scan of the disc in E, as the main window starts it.
    void scan()
    {
        // exec() blocks until the scan window closes, so the catalogue is filled when this helper
        // returns. A failed ASSERT leaves only the helper and not the test that called it.
        Globals::VirtualMediaMode = false;
        frmDriveScanner window(QStringLiteral("E: [Audio CD]"), nullptr);
        window.exec();
        ASSERT_TRUE(Globals::DialogAccepted);
    }

    // The details window as the main window opens it after a scan; returns
    // once its start step (lookup and eject) is over.
    std::unique_ptr<frmDiskInfo> openAfterScan(bool afterScan = true)
    {
        // The three globals tell the window which disk to load and in which mode, so they are set
        // before it is constructed.
        Globals::CurrentDiskSerial = kSerial;
        Globals::DiskEditMode = true;
        Globals::AfterScanMode = afterScan;
        auto w = std::make_unique<frmDiskInfo>(nullptr);
        w->show();
        // StartTimer stays active until the start step is finished, which makes it the signal to
        // wait for. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->StartTimer.isActive(); }));
        QApplication::processEvents();
        return w;
    }

    // Writes the rows a scan would leave, without running one: a disk, its root folder row and
    // three track files. TRACKINFO stays NULL, and later tests count such rows to prove that
    // nothing was replaced.
    void addScannedDisk()
    {
        addDisk(1, kSerial, QStringLiteral("Audio CD"));
        // No WHERE is needed while the catalogue holds a single disk. The total matches the track
        // rows below: 3 times 44 is 132.
        db().exec(QStringLiteral("UPDATE CDS SET DiskType = 'CD-ROM', TotalSize = 132, ItemsCount = 3"));
        // The root row is the one with RootID 0 and ParentID -1, and it carries the disk's
        // keywords. The tracks have ParentID 0, so the two kinds can be selected apart.
        db().exec(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, "
                                 "Keywords) VALUES (4899, '', '\\', -1, -1, 0, 0, 'live')"));
        for (const char* name : {"TRACK01.cda", "TRACK02.cda", "TRACK03.cda"})
            db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, "
                                        "SIZE, EXT) VALUES (4899, ?, '\\', 0, 0, 0, 44, 'cda')"))
                .bindAll(QString::fromLatin1(name))
                .run();
    }

    // Selects the files directly under the root, sorted by name so that index 0 is track 1.
    // Callers also pick single cells by position: column 2 is the size and column 3 the track
    // text.
    QList<QVariantList> trackRows()
    {
        return rows(QStringLiteral("SELECT Filename, Path, SIZE, TRACKINFO, ISFolder, RootID, ParentID FROM PATHS "
                                   "WHERE SerialNO = 4899 AND RootID = 0 AND ParentID = 0 ORDER BY Filename"));
    }

    // Holds the disc image and, in one test, a local FreeDB copy. The folder is removed together
    // with the fixture.
    QTemporaryDir images_;
    QString cue_;
    Drives drives_;
    LoopbackHttpServer server_;
    ActingDialogs boxes_;
    // The answer of the online hook; a test sets it to false to simulate a missing connection.
    bool online_ = true;
    AppSettings saved_;
    audiocd::Environment env_;
};

} // namespace

TEST_F(AudioCdTest, AScannedDiscIsLookedUpAndOkReplacesItsRowsByItsTracks)
{
    // The walk lists the disc's tracks as the files of its root.
    scan();
    // Right after the scan the disk is still an ordinary CD-ROM. The lookup and OK turn it into an
    // audio disc further down.
    EXPECT_EQ(rows(QStringLiteral("SELECT Title, DiskType, ItemsCount, TotalSize FROM CDS")),
              (QList<QVariantList>{{"Audio CD", "CD-ROM", 3, 132.0}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Filename, SIZE, EXT FROM PATHS WHERE ISFolder = 0 ORDER BY Filename")),
              (QList<QVariantList>{{"TRACK01.cda", 44.0, "cda"}, {"TRACK02.cda", 44.0, "cda"}, {"TRACK03.cda", 44.0, "cda"}}));
    // Saving replaces the rows of the disk, including the root row that holds the keywords.
    // Setting them here shows at the end that they are carried over.
    db().exec(QStringLiteral("UPDATE PATHS SET Keywords = 'live, 1999' WHERE RootID = 0 AND ParentID = -1"));

    // While the server is asked the overlay covers the window.
    QStringList overlay;
    // The request handler needs the window, which does not exist yet. The pointer is filled in
    // before show(), and the handler runs only once the lookup sends its first request.
    frmDiskInfo* shown = nullptr;
    // Records five texts for each request, taken at the moment the server receives it, while the
    // window is still waiting for the answer.
    server_.onRequest = [&](const QString&) {
        overlay << (shown->Picture3->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                << shown->lbQuery->text() << shown->lbLocalDB->text() << shown->lbSource->text()
                << (shown->Command1->isEnabled() ? QStringLiteral("ok enabled") : QStringLiteral("ok held"));
    };
    Globals::CurrentDiskSerial = kSerial;
    Globals::DiskEditMode = true;
    Globals::AfterScanMode = true;
    // The window is built here and not by openAfterScan, because the handler needs its address
    // before the lookup begins.
    frmDiskInfo w(nullptr);
    shown = &w;
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.StartTimer.isActive(); }));
    ASSERT_TRUE(w.audioLookupDone());
    EXPECT_TRUE(boxes_.shown().isEmpty()) << qPrintable(boxes_.messages().join(QLatin1Char('|')));
    // Two requests, the query and the read, with five texts each.
    ASSERT_EQ(overlay.size(), 10);
    EXPECT_EQ(overlay.mid(0, 5), (QStringList{"shown", "Query Disc Information...", "Query information from the internet!",
                                              QStringLiteral("Source: 127.0.0.1:%1").arg(server_.port()), "ok held"}));
    EXPECT_FALSE(w.Picture3->isVisible());
    EXPECT_TRUE(w.Command1->isEnabled());

    // The title keeps the real angle brackets, as it is plain text without tags. Only the
    // description exchanges them.
    EXPECT_EQ(w.Text1_0->text(), QStringLiteral("Ann Artist - Frühling & <Songs>"));
    EXPECT_EQ(w.Text2->text(), QStringLiteral("Chamber Pop"));
    EXPECT_EQ(w.Text1_2->toPlainText(), QString(kDescription).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(w.Text1_4->text(), QStringLiteral("live, 1999")) << "the keywords are not touched";

    // Answers are queued before the click, because click() runs the whole save, with its message
    // boxes, before it returns.
    boxes_.answer(Answer::OK); // the genre is a new category
    w.Command1->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(boxes_.messages(), QStringList{QStringLiteral("New category, do you want to add the new category "
                                                            "\"Chamber Pop\" to the category list?")});
    const QVariant category = scalar(QStringLiteral("SELECT CatID FROM CATEGORIES WHERE CATEGORY = 'Chamber Pop'"));
    // The stored description has its CRLF line ends again, although the text box showed LF. The
    // category is the new row that the first answer allowed.
    EXPECT_EQ(rows(QStringLiteral("SELECT Title, Description, DiskType, ISAUDIODISC, TotalSize, ItemsCount, CatID FROM CDS")),
              (QList<QVariantList>{{"Ann Artist - Frühling & <Songs>", kDescription, "audiodisc", 1, 132.0, 3, category}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Filename, Path, ISFolder, HasChilds, Keywords FROM PATHS "
                                  "WHERE RootID = 0 AND ParentID = -1")),
              (QList<QVariantList>{{"", "\\", -1, -1, "live, 1999"}}));
    // File names and sizes equal the scanned ones and the track texts are new. Here the number is
    // followed by a space, not by the bracket used in the description.
    EXPECT_EQ(trackRows(), (QList<QVariantList>{{"TRACK01.cda", "\\", 44.0, "01 Intro - 0:04", 0, 0, 0},
                                                {"TRACK02.cda", "\\", 44.0, "02 Long Middle Part, continued - 0:05", 0, 0, 0},
                                                {"TRACK03.cda", "\\", 44.0, "03 Outro End - 0:03", 0, 0, 0}}));
    // One root row and three tracks. A larger count would mean that the scanned rows were kept
    // beside the new ones.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS")), 4);
    // The cover maker reads the block back.
    EXPECT_EQ(modCover::GetTagValue(kDescription, QStringLiteral("album"), 0), QStringLiteral("Frühling & ‹Songs›"));
    // The tags are asked for in lower case but written in upper case, so the reader must ignore
    // case.
    EXPECT_EQ(modCover::GetTagValue(kDescription, QStringLiteral("track02_time"), 0), QStringLiteral("0:05"));
    EXPECT_EQ(modCover::TrackCount(kDescription), 3);
}

TEST_F(AudioCdTest, TextsOfTheLookupAndTheBlockNoValueCanBreak)
{
    // Values that hold markup stay inside their tags, readable.
    audiocd::LookupResult r;
    // The values imitate the block's own tags: a closing tag, a second artist, the end of the
    // whole block and a track name. Taken over unchanged, they would cut a value short or add a
    // false one.
    r.artist = QStringLiteral("</ARTIST><ARTIST>Fake");
    r.album = QStringLiteral("A <b>bold</b> album");
    r.year = QStringLiteral("2001");
    r.genre = QStringLiteral("</TARNELL_FREEDB_TRACK_INFO_DATA>");
    r.extended = QStringLiteral("<TRACK01_NAME>not a track</TRACK01_NAME>");
    r.tracks = {{QStringLiteral("One <TRACK02_NAME>"), QStringLiteral("1:00")}, {QStringLiteral("Two"), QStringLiteral("2:00")}};
    const QString d = audiocd::descriptionText(r);
    // The whole value comes back, so the first real closing tag is the block's own.
    EXPECT_EQ(modCover::GetTagValue(d, QStringLiteral("artist"), 0), QStringLiteral("‹/ARTIST›‹ARTIST›Fake"));
    EXPECT_EQ(modCover::GetTagValue(d, QStringLiteral("album"), 0), QStringLiteral("A ‹b›bold‹/b› album"));
    EXPECT_EQ(modCover::GetTagValue(d, QStringLiteral("track01_name"), 0), QStringLiteral("One ‹TRACK02_NAME›"));
    EXPECT_EQ(modCover::GetTagValue(d, QStringLiteral("track02_name"), 0), QStringLiteral("Two"));
    EXPECT_EQ(modCover::GetTagValue(d, QStringLiteral("genre"), 0), QStringLiteral("‹/TARNELL_FREEDB_TRACK_INFO_DATA›"));
    EXPECT_TRUE(d.endsWith(QStringLiteral("\r\n\r\n</TARNELL_FREEDB_TRACK_INFO_DATA>")));
    EXPECT_EQ(d.count(QLatin1Char('<')), d.count(QLatin1Char('>')));
    // Five single values with an opening and a closing tag make 10, two tracks with a name and a
    // time each make 8, and the block itself adds 2, so 20 in all.
    EXPECT_EQ(d.count(QLatin1Char('<')), 2 * 5 + 2 * 2 * 2 + 2) << "only the block's own tags";
    EXPECT_EQ(audiocd::titleText(r), QStringLiteral("</ARTIST><ARTIST>Fake - A <b>bold</b> album")) << "plain text";

    // A disc without tracks.
    const audiocd::LookupResult empty{QStringLiteral("A"), QStringLiteral("B"), QString(), QString(), QString(), {}};
    // Without tracks the two rules follow each other directly and TRACK_STACK is empty. The labels
    // and tags of missing values stay, so the block keeps its shape.
    EXPECT_EQ(audiocd::descriptionText(empty),
              QStringLiteral("A - B\r\nGenre: , Year: \r\n") + kRule + QStringLiteral("\r\n") + kRule
                  + QStringLiteral("\r\n\r\n\r\n\r\n<TARNELL_FREEDB_TRACK_INFO_DATA>\r\n<ARTIST>A</ARTIST>\r\n"
                                   "<ALBUM>B</ALBUM>\r\n<YEAR></YEAR>\r\n<GENRE></GENRE>\r\n"
                                   "<TRACK_STACK></TRACK_STACK>\r\n\r\n</TARNELL_FREEDB_TRACK_INFO_DATA>"));

    // The category: the genre, unless one is forced; else "AUDIO CD".
    EXPECT_EQ(audiocd::categoryText(QStringLiteral("Jazz"), QString()), QStringLiteral("Jazz"));
    // The forced category wins even when the disc has a genre of its own.
    EXPECT_EQ(audiocd::categoryText(QStringLiteral("Jazz"), QStringLiteral("Music")), QStringLiteral("Music"));
    EXPECT_EQ(audiocd::categoryText(QString(), QStringLiteral("Music")), QStringLiteral("Music"));
    EXPECT_EQ(audiocd::categoryText(QString(), QString()), QStringLiteral("AUDIO CD"));

    // A track text beyond 255 characters keeps its end behind "...".
    const QString name(300, QLatin1Char('n'));
    // The full text has 3 + 300 + 3 + 7 = 313 characters. The last 252 are kept behind three dots,
    // which gives 255, so the track number is lost and the playing time survives.
    const QString info = audiocd::trackInfo(7, {name + QStringLiteral("END"), QStringLiteral("3:21")});
    EXPECT_EQ(info.size(), 255);
    EXPECT_EQ(info, QStringLiteral("...") + (QStringLiteral("07 ") + name + QStringLiteral("END - 3:21")).right(252));
    EXPECT_EQ(audiocd::trackInfo(12, {QStringLiteral("x"), QStringLiteral("0:01")}), QStringLiteral("12 x - 0:01"));
}

TEST_F(AudioCdTest, ALongArtistAndAlbumIsKeptWholeUpToTheTitleColumnsLength)
{
    addScannedDisk();
    // The genre exists as a category beforehand, so OK asks nothing and the script needs no
    // answers.
    db().exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('Chamber Pop')"));
    // The first pair gives 126 + 3 + 126 = 255, the longest title that fits; the second gives 200
    // + 3 + 200 = 403 and must be cut.
    const struct {
        int artist, album;
    } cases[] = {{126, 126}, {200, 200}}; // 255 characters with " - "; 403
    for (const auto& c : cases) {
        SCOPED_TRACE(c.artist + 3 + c.album);
        // The album gets one letter less because a Z is added at its end. The Z marks the last
        // character, so losing just one character at the limit is noticed.
        const QByteArray artist(c.artist, 'a'), album(c.album - 1, 'b');
        QByteArray entry = kEntry;
        // The searched text must equal the title line of kEntry byte for byte, with ü as its two
        // UTF-8 bytes. Otherwise nothing is replaced and the title comparison fails.
        entry.replace(QByteArrayLiteral("DTITLE=Ann Artist / Fr\xC3\xBChling & <Songs>"),
                      "DTITLE=" + artist + " / " + album + 'Z');
        // Takes the place of the answer served for this path before, so each round reads its own
        // entry.
        server_.serve(readPath(QStringLiteral("rock"), QStringLiteral("0a000d03")), readAnswer("rock", "0a000d03", entry));
        const auto w = openAfterScan();
        ASSERT_TRUE(w->audioLookupDone());
        // For 403 characters the expected title is the first 254 plus the ellipsis, which is a
        // single character, so again 255.
        const QString whole = QString::fromLatin1(artist + " - " + album + 'Z');
        // Beyond the column's 255 characters the cut is marked.
        const QString expected = whole.size() <= 255 ? whole : whole.left(254) + QChar(0x2026);
        EXPECT_EQ(w->Text1_0->text(), expected);
        w->Command1->click();
        EXPECT_FALSE(w->isVisible());
        // The catalogue holds exactly what the text box showed, so the save shortens nothing
        // further.
        EXPECT_EQ(scalar(QStringLiteral("SELECT Title FROM CDS")), expected);
    }
    EXPECT_TRUE(boxes_.shown().isEmpty()) << qPrintable(boxes_.messages().join(QLatin1Char('|')));
}

TEST_F(AudioCdTest, TheEmailQuestionComesBackUntilAnAddressIsGivenOrNone)
{
    addScannedDisk();
    // With an address in the settings the question would not come up.
    appSettings().FreeDBEmail.clear();
    // The script follows the order of the boxes: an input, the warning about it, the next input.
    // Cancelling the third input ends the loop.
    boxes_.answerInput(QStringLiteral("nobody")).answer(Answer::OK);
    boxes_.answerInput(QStringLiteral("a@b")).answer(Answer::OK);
    boxes_.cancelInput();
    {
        const auto w = openAfterScan();
        EXPECT_FALSE(w->audioLookupDone());
        EXPECT_EQ(w->Text1_0->text(), QStringLiteral("Audio CD"));
    }
    // Three inputs and two warnings, so the inputs are at index 0, 2 and 4.
    ASSERT_EQ(boxes_.shown().size(), 5);
    const auto& s = boxes_.shown();
    EXPECT_EQ(s[0].text, QStringLiteral("Enter your email address, in order to use Freedb:"));
    EXPECT_EQ(s[0].title, QStringLiteral("Your email address"));
    EXPECT_EQ(s[0].defaultText, QString());
    EXPECT_EQ(s[1].text, QStringLiteral("Invalid email address!"));
    EXPECT_EQ(s[1].icon, Icon::Exclamation);
    EXPECT_EQ(s[2].defaultText, QStringLiteral("nobody")) << "the rejected text comes back";
    EXPECT_EQ(s[4].defaultText, QStringLiteral("a@b"));
    // The address is settled before anything is sent, and neither a rejected text nor Cancel
    // reaches the settings.
    EXPECT_TRUE(server_.requested.isEmpty());
    EXPECT_TRUE(appSettings().FreeDBEmail.isEmpty());

    // An accepted address is used, and kept for the next lookup of the run.
    boxes_.answerInput(QStringLiteral("joe+tag@example.com"));
    {
        const auto w = openAfterScan();
        EXPECT_TRUE(w->audioLookupDone());
    }
    EXPECT_EQ(appSettings().FreeDBEmail, QStringLiteral("joe+tag@example.com"));
    {
        const auto w = openAfterScan();
        EXPECT_TRUE(w->audioLookupDone());
    }
    // One more box than before, for two more windows: the second of them finds the address in the
    // settings.
    EXPECT_EQ(boxes_.shown().size(), 6);
    // Two successful lookups with two requests each.
    EXPECT_EQ(server_.requested.size(), 4);
}

TEST_F(AudioCdTest, EveryFailureIsToldAndChangesNothing)
{
    addScannedDisk();
    // The text that ends a failed lookup on the server. The local copy has its own hint, checked
    // further down.
    const QString insert = QStringLiteral("Audio CD Query error.\nCheck email address!");
    // No match.
    server_.serve(kQuery, "202 No match for disc ID 0a000d03.\r\n");
    boxes_.answer(Answer::OK);
    // The returned window is not kept, so it is destroyed at the end of this statement, before the
    // next case starts.
    openAfterScan();
    EXPECT_EQ(boxes_.messages(), QStringList{insert});
    EXPECT_EQ(boxes_.shown().value(0).icon, Icon::Information);

    // The server answers with an error: its failure, then the query error.
    LoopbackHttpServer::Response broken;
    broken.status = 500;
    broken.reason = "Internal Server Error";
    server_.serve(kQuery, broken);
    // Two answers, because a server error shows two boxes: the failure itself and then the general
    // query error.
    boxes_.answer(Answer::OK).answer(Answer::OK);
    {
        const auto w = openAfterScan();
        EXPECT_FALSE(w->audioLookupDone());
        EXPECT_EQ(w->Text1_0->text(), QStringLiteral("Audio CD"));
        EXPECT_TRUE(w->Text1_2->toPlainText().isEmpty());
        // OK keeps the scanned rows.
        w->Command1->click();
    }
    // The dialog script collects boxes over the whole test, so mid(1) skips the one from the first
    // case.
    EXPECT_EQ(boxes_.messages().mid(1), (QStringList{QStringLiteral("FREEDB FAILED!\n\nThe FreeDB server answered HTTP "
                                                                   "500 Internal Server Error.\nCode 4"),
                                                    insert}));
    EXPECT_EQ(boxes_.shown().value(1).icon, Icon::Critical);
    // The scanned rows are recognised by their empty TRACKINFO. OK was pressed after the failed
    // lookup and has left all three alone.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE EXT = 'cda' AND TRACKINFO IS NULL")), 3);
    EXPECT_EQ(rows(QStringLiteral("SELECT DiskType, ISAUDIODISC FROM CDS")), (QList<QVariantList>{{"CD-ROM", QVariant()}}));

    // The local copy is not where the settings say.
    appSettings().FreeDBUseLocalDB = true;
    appSettings().FreeDBLocalDBPath = images_.filePath(QStringLiteral("no such folder"));
    boxes_.answer(Answer::OK);
    openAfterScan();
    EXPECT_EQ(boxes_.messages().last(), QStringLiteral("Audio CD Query error.\nCheck Local Database Path."));

    // A disc whose table of contents cannot be read.
    appSettings().FreeDBUseLocalDB = false;
    // The disc in E is replaced by one that has a serial number but no table of contents given.
    // The lookup stops there with a single message.
    drives_.addAudioCd(QLatin1Char('E'), kSerial);
    boxes_.answer(Answer::OK);
    openAfterScan();
    EXPECT_EQ(boxes_.messages().last(), QStringLiteral("Unable to read AUDIO-DISC TOC."));
    EXPECT_EQ(boxes_.shown().last().icon, Icon::Information);
}

TEST_F(AudioCdTest, ALocalCopyIsAskedWithoutTheNetwork)
{
    addScannedDisk();
    // The local copy has a folder for each category and in it a file named after the disc ID, the
    // same two parts the server's read request uses.
    QDir().mkpath(images_.filePath(QStringLiteral("freedb/rock")));
    QFile entry(images_.filePath(QStringLiteral("freedb/rock/0a000d03")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(kEntry);
    // Closing writes the buffered bytes to disk, so the lookup finds the complete entry.
    entry.close();
    appSettings().FreeDBUseLocalDB = true;
    appSettings().FreeDBLocalDBPath = images_.filePath(QStringLiteral("freedb"));
    appSettings().AUDIO_CD_AutoCategory = QStringLiteral("Music");
    // Offline on purpose: the local lookup must not depend on the connection.
    online_ = false;
    const auto w = openAfterScan();
    // The overlay tells where the lookup asked.
    EXPECT_EQ(w->lbLocalDB->text(), QStringLiteral("Query information locally!"));
    EXPECT_EQ(w->lbSource->text(), QStringLiteral("Source: ") + images_.filePath(QStringLiteral("freedb")));
    EXPECT_TRUE(w->audioLookupDone());
    EXPECT_TRUE(server_.requested.isEmpty());
    EXPECT_EQ(w->Text2->text(), QStringLiteral("Music")) << "a forced category wins over the genre";
    // The forced category changes only the category field; the description still names the genre
    // from the entry.
    EXPECT_EQ(w->Text1_2->toPlainText(), QString(kDescription).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

TEST_F(AudioCdTest, WhenThereIsNoLookupAndWhenTheDiscComesOut)
{
    addScannedDisk();
    appSettings().AutoEject = true;
    // Requests and boxes add up over the whole test, so each call covers all cases so far. That is
    // why the case with a real lookup has to come last.
    const auto nothingAsked = [&](const char* what) {
        EXPECT_TRUE(server_.requested.isEmpty()) << what;
        EXPECT_TRUE(boxes_.shown().isEmpty()) << what;
    };
    // Opened by the Edit command or as properties: no lookup, no eject.
    openAfterScan(false);
    nothingAsked("not after a scan");
    EXPECT_TRUE(drives_.ejected.isEmpty());
    // Offline without a local copy: no overlay, no message; the disc still comes out.
    online_ = false;
    openAfterScan();
    nothingAsked("offline");
    // The ejected disc is no longer in the drive, so the following cases insert it again.
    EXPECT_EQ(drives_.ejected, QList<QChar>{QLatin1Char('E')});
    // The lookup switched off: the disc still comes out.
    online_ = true;
    appSettings().GetFreeDB = false;
    drives_.addAudioCd(QLatin1Char('E'), tocOf(kLayout), cue_);
    openAfterScan();
    nothingAsked("lookup off");
    EXPECT_EQ(drives_.ejected.size(), 2);
    // A virtual medium is never an audio CD and never ejected.
    appSettings().GetFreeDB = true;
    drives_.addAudioCd(QLatin1Char('E'), tocOf(kLayout), cue_);
    Globals::VirtualMediaMode = true;
    openAfterScan();
    nothingAsked("virtual");
    // Switched back at once, because the flag is global and would keep the later cases from being
    // treated as real discs.
    Globals::VirtualMediaMode = false;
    // A data CD: no lookup.
    drives_.addDrive(QLatin1Char('F'), volumes::TypeCdRom, QStringLiteral("DATA"), 77);
    Globals::ScanDrivePath = QStringLiteral("F:\\");
    // With ejecting off, the count of two below still stands after this case, and it also shows
    // that the virtual medium was not ejected.
    appSettings().AutoEject = false;
    openAfterScan();
    nothingAsked("data CD");
    EXPECT_EQ(drives_.ejected.size(), 2);

    // With the lookup done, the disc comes out right after it, before OK.
    Globals::ScanDrivePath = QStringLiteral("E:\\");
    appSettings().AutoEject = true;
    // The drive still holds the disc inserted for the virtual case, as that one was not ejected.
    const auto w = openAfterScan();
    EXPECT_TRUE(w->audioLookupDone());
    EXPECT_EQ(drives_.ejected.size(), 3);
    EXPECT_TRUE(drives_.folder(QLatin1Char('E')).isEmpty());

    // The re-query button only tells how.
    boxes_.answer(Answer::OK);
    w->Command3->click();
    // Index 0 works because no box had been shown before this click.
    EXPECT_EQ(boxes_.messages().value(0),
              QStringLiteral("To re-query an Audio CD:\n------------------------\n1) Close this dialog.\n"
                             "2) Choose [Settings] from the [Advanced] menu.\n"
                             "3) Select the tab [FreeDB], and check [Enable FreeDB].\n"
                             "4) Insert the Audio CD, select it from the drives list, and click [Add]\n"
                             "5) Answer \"Yes\" when prompted to \"Re-Scan\" the CD.\n\n"
                             "The Audio-CD is now re-scanned, and re-quired from FreeDB (internet or locally, dep. on "
                             "settings in [FreeDB] tab in [Settings] dialog!"));
    EXPECT_EQ(boxes_.shown().value(0).icon, Icon::Exclamation);
}

TEST_F(AudioCdTest, SavingAsksForTheDiscAndOnlyTheRightOneAnswers)
{
    addScannedDisk();
    // The disc is ejected after the lookup, so the drive is empty when OK wants to read the track
    // sizes.
    appSettings().AutoEject = true;
    appSettings().AUDIO_CD_AutoCategory = QStringLiteral("Unsorted");
    // The forced category gets CatID 1 under this name. It therefore counts as known, no question
    // about a new category mixes with the disc questions, and the last check can expect 1.
    db().exec(QStringLiteral("UPDATE CATEGORIES SET CATEGORY = 'Unsorted' WHERE CatID = 1"));
    const auto w = openAfterScan();
    ASSERT_TRUE(w->audioLookupDone());
    ASSERT_EQ(drives_.ejected.size(), 1);

    // Another audio disc first, then the disc itself.
    const FakeVolumes::Medium other = FakeVolumes::audioMedium({{0, 1000}, 5000});
    // Before the first answer a foreign audio disc goes in, so Retry must lead to the same
    // question again. Before the second answer the right disc goes in, and no third question may
    // follow.
    boxes_.before = [&](int n) {
        if (n == 1)
            drives_.insert(QLatin1Char('E'), volumes::TypeCdRom, other);
        if (n == 2)
            drives_.insert(QLatin1Char('E'), volumes::TypeCdRom, FakeVolumes::audioMedium(tocOf(kLayout), cue_));
    };
    boxes_.answer(Answer::Retry).answer(Answer::Retry);
    w->Command1->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(boxes_.messages(), (QStringList{kInsert, kInsert}));
    EXPECT_EQ(boxes_.shown().value(0).buttons, dialogs::Buttons::RetryCancel);
    EXPECT_EQ(boxes_.shown().value(0).icon, Icon::Exclamation);
    // Row 2, column 2 is the size of the third track, so reading went on to the end after the disc
    // was accepted.
    EXPECT_EQ(trackRows().value(2).value(2), 44.0);
    EXPECT_EQ(rows(QStringLiteral("SELECT TotalSize, CatID FROM CDS")), (QList<QVariantList>{{132.0, 1}}));
}

TEST_F(AudioCdTest, CancelAtTheFirstOrTheLastTrackLeavesTotalSizeZero)
{
    addScannedDisk();
    {
        appSettings().AutoEject = true;
        const auto w = openAfterScan();
        ASSERT_TRUE(w->audioLookupDone());
        boxes_.answer(Answer::OK).answer(Answer::Cancel); // the new category, then the disc
        w->Command1->click();
    }
    // Three tracks needed the disc, but it was asked for once: Cancel holds for the remaining
    // tracks too.
    EXPECT_EQ(boxes_.messages().mid(1), QStringList{kInsert}) << "no question after Cancel";
    // The rows are still written with their track texts; only the sizes, which need the disc, stay
    // NULL.
    EXPECT_EQ(trackRows(), (QList<QVariantList>{{"TRACK01.cda", "\\", QVariant(), "01 Intro - 0:04", 0, 0, 0},
                                                {"TRACK02.cda", "\\", QVariant(), "02 Long Middle Part, continued - 0:05", 0, 0, 0},
                                                {"TRACK03.cda", "\\", QVariant(), "03 Outro End - 0:03", 0, 0, 0}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TotalSize FROM CDS")), 0.0);

    // The disc goes just before the last track is read.
    appSettings().AutoEject = false;
    // The first half ejected the disc, so it is inserted again, and with ejecting off it stays in
    // the drive until the handler removes it.
    drives_.addAudioCd(QLatin1Char('E'), tocOf(kLayout), cue_);
    const auto w = openAfterScan();
    ASSERT_TRUE(w->audioLookupDone());
    // A counter of its own is needed, since the number passed to the handler includes all listings
    // since the start of the test.
    int reads = 0;
    // Installed after the lookup, so that only the listings made by the save are counted. Each
    // track causes one, and the disc disappears just before the third is answered.
    drives_.onListing = [&](int) {
        if (++reads == 3)
            drives_.remove(QLatin1Char('E'));
    };
    boxes_.answer(Answer::Cancel);
    w->Command1->click();
    // The handler refers to the local counter, which ends with this test while the drives live on
    // in the fixture.
    drives_.onListing = nullptr;
    EXPECT_EQ(boxes_.messages().last(), kInsert);
    EXPECT_EQ(trackRows(), (QList<QVariantList>{{"TRACK01.cda", "\\", 44.0, "01 Intro - 0:04", 0, 0, 0},
                                                {"TRACK02.cda", "\\", 44.0, "02 Long Middle Part, continued - 0:05", 0, 0, 0},
                                                {"TRACK03.cda", "\\", QVariant(), "03 Outro End - 0:03", 0, 0, 0}}));
    // The two sizes that were read would add up to 88, but an incomplete total is not stored.
    EXPECT_EQ(scalar(QStringLiteral("SELECT TotalSize FROM CDS")), 0.0);
}

TEST_F(AudioCdTest, AFailureWhileSavingKeepsTheScannedRows)
{
    addScannedDisk();
    const auto w = openAfterScan();
    ASSERT_TRUE(w->audioLookupDone());
    // A track text the catalogue refuses stops the whole save.
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PATHS WHEN NEW.TRACKINFO LIKE '03 %' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The first answer accepts the new category, the second closes the error box.
    boxes_.answer(Answer::OK).answer(Answer::OK);
    w->Command1->click();
    EXPECT_TRUE(w->isVisible()) << "the window stays open with its values";
    EXPECT_EQ(boxes_.shown().value(1).icon, Icon::Critical);
    // Title, type and total are as before, so the save takes effect as a whole or not at all.
    EXPECT_EQ(rows(QStringLiteral("SELECT Title, DiskType, ISAUDIODISC, TotalSize FROM CDS")),
              (QList<QVariantList>{{"Audio CD", "CD-ROM", QVariant(), 132.0}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE TRACKINFO IS NULL AND EXT = 'cda'")), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Keywords FROM PATHS WHERE RootID = 0 AND ParentID = -1")), "live");
    // The new category had been accepted before the failure, and it is undone with the rest.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CATEGORIES WHERE CATEGORY = 'Chamber Pop'")), 0);
}

TEST_F(AudioCdTest, TheLookupCanBeStoppedAndTheWindowClosedMeanwhile)
{
    addScannedDisk();
    server_.serve(kQuery, silent());
    frmDiskInfo* window = nullptr;
    // The click is posted to the event loop and does not run inside the server's handler. With the
    // window as context object, it is dropped if the window is destroyed first.
    server_.onRequest = [&](const QString&) { QTimer::singleShot(0, window, [&] { window->cmdStopQuery->click(); }); };
    Globals::CurrentDiskSerial = kSerial;
    Globals::DiskEditMode = true;
    Globals::AfterScanMode = true;
    {
        frmDiskInfo w(nullptr);
        // Must be set before show(), since the request handler uses the pointer.
        window = &w;
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.StartTimer.isActive(); }));
        EXPECT_FALSE(w.audioLookupDone());
        // The stop button ends only the lookup; the window stays open for editing.
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.Picture3->isVisible());
        EXPECT_TRUE(boxes_.shown().isEmpty()) << "a stopped lookup tells nothing";
    }
    // Esc while the server keeps silent stops the lookup and closes the window.
    server_.onRequest = [&](const QString&) {
        QTimer::singleShot(0, window, [&] { QTest::keyClick(window->cmdStopQuery, Qt::Key_Escape); });
    };
    // The globals set above still apply, so this window starts a lookup of its own.
    frmDiskInfo w(nullptr);
    window = &w;
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.StartTimer.isActive(); }));
    EXPECT_FALSE(w.isVisible());
    // A window closed during its start step must still be taken off the count of open dialogs.
    EXPECT_EQ(Globals::OpenDialogCount, 0);
    // One query for each window. The read request never follows, as neither query got an answer.
    EXPECT_EQ(server_.requested.size(), 2);
    EXPECT_TRUE(boxes_.shown().isEmpty());
}
