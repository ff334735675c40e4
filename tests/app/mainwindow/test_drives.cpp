/*
 * Runs the main window against fake drives and checks the drive bar, the drive box and the ways a
 * medium gets into the catalogue: a button, the drive box, a virtual medium or an inserted CD.
 * Most tests call Form_Load first and openCatalogue after it, because the drive box stays empty
 * without a catalogue. Message boxes are answered from a script whose answers are queued before
 * the call that asks. Scans run for real and end in a modal details window, so a timer has to
 * close it from inside that window's event loop. Results are read from the CDS and PATHS tables,
 * the list's selection and the counters of the fake volumes.
 */
#include "app/catalogue/globals.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/drivebar.h"
#include "app/mainwindow/frmmain.h"
#include "app/shared/appsettings.h"
#include "app/shared/imagelist.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/scanning/frmdrivescanner.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/support/fakevolumes.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTimer>
#include <QItemSelectionModel>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace catalogtest;
using tarnell::dialogs::Answer;
using tarnell::test::FakeVolumes;
using tarnell::test::ScriptedDialogs;
namespace vol = tarnell::volumes;

namespace {

class DrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")).filePath());
        // The settings object is shared by the whole program, and the first test changes its drive
        // types and labels.
        appSettings() = AppSettings();
        volumes.addDrive(QLatin1Char('C'), vol::TypeFixed, QStringLiteral("SYSTEM"), 111);
        volumes.addDrive(QLatin1Char('D'), vol::TypeFixed, QString(), 222);
        // Serial 1001 is also that of the disk "Films" in openCatalogue, which makes E the drive
        // with a known medium.
        volumes.addDrive(QLatin1Char('E'), vol::TypeCdRom, QStringLiteral("MOVIES"), 1001);
        // F is a drive without a medium, for the cases where there is no label, folder or serial
        // to read.
        volumes.addEmptyDrive(QLatin1Char('F'));
        volumes.addDrive(QLatin1Char('G'), vol::TypeRemovable, QStringLiteral("STICK"), 333);
        volumes.addDrive(QLatin1Char('R'), vol::TypeRamDisk, QStringLiteral("RAM"), 444);
    }
    void TearDown() override
    {
        w.close();
        resetShared();
    }
    void openCatalogue()
    {
        openShared(newCatalogue(dir));
        // Disk 1 matches the medium in E. Disk 2 has serial 555, which none of the drives from
        // SetUp carries, so it must never be the one selected for a medium.
        db().exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID) VALUES (1, 1001, 'Films', 'CD-ROM', 1)"));
        db().exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID) VALUES (2, 555, 'Other', 'CD-ROM', 1)"));
        w.LoadListOfDisks();
        // The drives are listed again once the catalogue is open, since Form_Load ran without one
        // and left the drive box empty.
        w.InitDrives(QString());
    }
    QStringList driveKeys() const
    {
        QStringList keys = w.driveBar()->keys();
        return keys;
    }
    QStringList boxTexts() const
    {
        QStringList out;
        for (int i = 0; i < w.driveBox()->count(); ++i)
            out << w.driveBox()->itemText(i);
        return out;
    }
    int count(const char* sql) const
    {
        auto q = db().prepare(QString::fromLatin1(sql));
        // A COUNT query gives one row even when nothing matches, so -1 means the query gave no row
        // and cannot be mistaken for a count of 0.
        return q.step() ? int(q.integer(0)) : -1;
    }
    // Gives -1 both when nothing is selected and when several rows are, so a result of 0 or more
    // means exactly one selected disk.
    int selectedRow() const
    {
        const QModelIndexList rows = w.diskList()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }

    // Declared before the window, so the fake drives exist when it is built and are still there
    // when it is destroyed.
    FakeVolumes volumes;
    QTemporaryDir dir;
    frmMain w;
};

} // namespace

TEST_F(DrivesTest, TheBarListsTheIncludedDriveTypes)
{
    w.Form_Load(QString());
    // G (removable) and R (RAM disk) are missing, while the empty drive F still gets its button.
    EXPECT_EQ(driveKeys(), (QStringList{QStringLiteral("Z0"), QStringLiteral("Z1"), QStringLiteral("Z2"), QStringLiteral("KC"),
                                        QStringLiteral("KD"), QStringLiteral("KE"), QStringLiteral("KF")}))
        << "by default removable and RAM drives are hidden";
    EXPECT_EQ(w.driveBar()->button(QStringLiteral("KE"))->text(), QStringLiteral("MOVIES (E:)"));
    // The second line tells where the drive is on this system.
    EXPECT_EQ(w.driveBar()->button(QStringLiteral("KE"))->toolTip(),
              QStringLiteral("Add MOVIES (E:)\n") + volumes.folder(QLatin1Char('E')) + QStringLiteral(" (fake:E)"));
    EXPECT_EQ(w.driveBar()->button(QStringLiteral("KD"))->text(), QStringLiteral(" (D:)")) << "no volume name";
    EXPECT_EQ(w.driveBar()->button(QStringLiteral("KD"))->toolTip(),
              QStringLiteral("Add  (D:)\n") + volumes.folder(QLatin1Char('D')) + QStringLiteral(" (fake:D)"));
    EXPECT_EQ(w.driveBar()->button(QStringLiteral("KF"))->toolTip(), QStringLiteral("Add  (F:)\nfake:F"))
        << "an empty drive: its device alone";
    EXPECT_EQ(w.driveBar()->button(QStringLiteral("Z0"))->toolTip(), QStringLiteral("Refresh drives list"));
    EXPECT_EQ(w.driveBar()->width(), 80 * 6 + 14);
    EXPECT_EQ(w.driveBox()->count(), 0) << "no catalogue: no drive box items";
    EXPECT_EQ(w.driveBox()->placeholderText(), QStringLiteral("Please open or create a database!"));

    // True leaves a drive type out. Entry 4 brings in the RAM disk R and entry 1 takes away the
    // fixed drives C and D; G stays hidden as before.
    appSettings().ExDrvTyp[4] = false;
    appSettings().ExDrvTyp[1] = true;
    appSettings().TBDrivesShowVolumeLabels = false;
    openCatalogue();
    // Turning the labels off affects the bar alone: the box still names the media in brackets,
    // while the button for R shows just its letter.
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("E: [MOVIES]"), QStringLiteral("F:"), QStringLiteral("R: [RAM]")}));
    EXPECT_EQ(w.driveBar()->button(QStringLiteral("KR"))->text(), QStringLiteral("(R:)"));
    EXPECT_EQ(w.driveBox()->itemIcon(2).cacheKey(), ImageList1::icon(5).cacheKey());
}

TEST_F(DrivesTest, AVolumeLabelInAToolTipIsPlainText)
{
    const QString label = QStringLiteral("<b>Films</b>");
    // The drive is added before Form_Load, which lists the drives.
    volumes.addDrive(QLatin1Char('H'), vol::TypeFixed, label, 555);
    w.Form_Load(QString());
    // What the tool tip shows: it takes a text that looks like markup for rich text.
    const QString tip = w.driveBar()->button(QStringLiteral("KH"))->toolTip();
    QString shown = tip;
    // Qt makes the same test before it shows a tool tip. Converting the markup back to plain text
    // lets the check hold for an escaped tip as well as a plain one, and a line break lost in rich
    // text would show up as a difference.
    if (Qt::mightBeRichText(tip)) {
        QTextDocument document;
        document.setHtml(tip);
        shown = document.toPlainText();
    }
    EXPECT_EQ(shown, QStringLiteral("Add ") + label + QStringLiteral(" (H:)\n") + volumes.folder(QLatin1Char('H'))
                         + QStringLiteral(" (fake:H)"))
        << qPrintable(tip);
}

TEST_F(DrivesTest, LongVolumeNamesAreCut)
{
    const QString name = QStringLiteral("A VERY LONG VOLUME LABEL INDEED");
    const QString shortened = w.ShortenCaption(name);
    EXPECT_TRUE(shortened.endsWith(QLatin1String(".."))) << shortened.toStdString();
    EXPECT_TRUE(name.startsWith(shortened.chopped(2)));
    // The limit is 80 - 2 - 4 = 74 pixels, 28 of which are set aside, so the kept part of the name
    // may take up to 46. The two dots are cut off before measuring and do not count.
    EXPECT_LE(QFontMetrics(w.driveBar()->captionFont()).horizontalAdvance(shortened.chopped(2)) + 28, 80 - 2 - 4);
    EXPECT_EQ(w.ShortenCaption(QStringLiteral("CD")), QStringLiteral("CD"));
    EXPECT_EQ(w.ShortenCaption(QString()), QString());
}

TEST_F(DrivesTest, AddingNeedsAMediumWithASerial)
{
    volumes.addDrive(QLatin1Char('H'), vol::TypeFixed, QStringLiteral("ODD"), -1); // files, but no serial
    w.Form_Load(QString());
    openCatalogue();
    ScriptedDialogs script;
    // One OK for each of the two refusals: first the empty drive F, then the medium in H whose
    // serial is invalid.
    script.answer(Answer::OK).answer(Answer::OK);
    w.driveBox()->setCurrentIndex(w.driveBox()->findText(QStringLiteral("F:")));
    w.ScanSelectedDriveNow(true);
    w.driveBox()->setCurrentIndex(w.driveBox()->findText(QStringLiteral("H: [ODD]")));
    // findText gives -1 for a missing entry, which would leave the box without a choice. This
    // makes sure that H was really selected.
    ASSERT_GE(w.driveBox()->currentIndex(), 0);
    w.ScanSelectedDriveNow(true);
    EXPECT_EQ(script.messages(),
              (QStringList{QStringLiteral("Please insert media into drive, then try again. Or use \"Add Virtual Media\" feature."),
                           QStringLiteral("Invalid Serial number.\n\nThe inserted media has an invalid serial number!")}));
    // H is still selected, so this is the same refusal as before, and the number of boxes shown
    // stays at 2.
    w.ScanSelectedDriveNow(false); // without messages nothing is said
    EXPECT_EQ(script.shown().size(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CDS WHERE Title = 'ODD'"), 0);
}

TEST_F(DrivesTest, AKnownSerialOffersRescanOrAVirtualSerial)
{
    w.Form_Load(QString());
    openCatalogue();
    // The scan runs for real; its details window is closed as soon as it shows.
    int detailsShown = 0;
    QTimer closer;
    // The details window is modal and runs its own event loop inside ScanSelectedDriveNow, so code
    // after that call could not close it. The timer still fires in that loop, counts the window
    // and rejects it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* details = qobject_cast<frmDiskInfo*>(QApplication::activeModalWidget())) {
            ++detailsShown;
            details->reject();
        }
    });
    closer.start(5);
    w.driveBox()->setCurrentIndex(w.driveBox()->findText(QStringLiteral("E: [MOVIES]")));
    {
        // Each answer gets its own script in its own block, so the messages of one case are not
        // counted in the next.
        ScriptedDialogs script;
        // Cancel ends the matter: one box is shown, and detailsShown is still 0 when the next
        // block starts.
        script.answer(Answer::Cancel);
        w.ScanSelectedDriveNow(true);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].title, QStringLiteral("Media [E:\\] already exists!"));
        EXPECT_TRUE(script.shown()[0].text.startsWith(QStringLiteral("A Media with the same Serial Number is allready in the Database!\n\n")));
        EXPECT_TRUE(script.shown()[0].text.endsWith(QStringLiteral("\n\nDo you want to Re-Scan the inserted Media?")));
        EXPECT_EQ(script.shown()[0].buttons, tarnell::dialogs::Buttons::YesNoCancel);
    }
    {
        ScriptedDialogs script;
        script.answer(Answer::Yes);
        w.ScanSelectedDriveNow(true);
        EXPECT_TRUE(Globals::RescanDisk);
        // The number of "Films" in CDS, found through the shared serial 1001.
        EXPECT_EQ(Globals::RescanDiskID, 1);
        EXPECT_EQ(Globals::ScanDrivePath, QStringLiteral("E:\\"));
        EXPECT_EQ(detailsShown, 1) << "the re-scan wrote the disk and its details window opened";
        EXPECT_EQ(count("SELECT COUNT(*) FROM CDS WHERE SerialNO = 1001"), 1) << "re-scanned, not added";
    }
    {
        ScriptedDialogs script;
        // No declines the re-scan and leads to a second question, which OK accepts.
        script.answer(Answer::No).answer(Answer::OK);
        w.ScanSelectedDriveNow(true);
        ASSERT_EQ(script.messages().size(), 2) << script.messages().join(QStringLiteral(" | ")).toStdString()
                                                << " / " << w.driveBox()->currentText().toStdString();
        EXPECT_TRUE(script.messages()[1].startsWith(QStringLiteral("Do you want to use a Vertual Serial Number?")));
        // The re-scan before set this flag to true, so adding a new disk has to clear it again.
        EXPECT_FALSE(Globals::RescanDisk);
        EXPECT_EQ(detailsShown, 2);
        // The catalogue holds disks 1 and 2, so the new one gets number 3, and its serial is 3 as
        // well instead of the medium's 1001.
        EXPECT_EQ(count("SELECT COUNT(*) FROM CDS WHERE SerialNO = nID AND nID = 3"), 1)
            << "a new disk whose serial is its number";
    }
}

TEST_F(DrivesTest, VirtualMediaAndTheWriteProtectedCatalogue)
{
    w.Form_Load(QString());
    openCatalogue();
    {
        ScriptedDialogs script;
        script.answer(Answer::Cancel);
        w.tbDrives_Click(QStringLiteral("Z1"));
        EXPECT_EQ(script.messages(), QStringList{QStringLiteral("Add custom (virtual) media?")});
        EXPECT_FALSE(Globals::VirtualMediaMode);
    }
    {
        // A virtual medium is added under the name of the drive box's item.
        ScriptedDialogs script;
        script.answer(Answer::OK);
        QStringList titles;
        QTimer closer;
        // Does two jobs on each tick: it notes the title of the scanner window while that is the
        // active modal window, and it closes the details window that follows.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* scanner = qobject_cast<frmDriveScanner*>(QApplication::activeModalWidget()))
                titles << scanner->windowTitle();
            if (auto* details = qobject_cast<frmDiskInfo*>(QApplication::activeModalWidget()))
                details->reject();
        });
        // The scan of a virtual medium can be over quickly, so the timer ticks each millisecond to
        // catch the scanner's title.
        closer.start(1);
        // Read before the click, because adding the medium may change what the box shows.
        const QString item = w.driveBox()->currentText();
        ASSERT_FALSE(item.isEmpty());
        w.tbDrives_Click(QStringLiteral("Z1"));
        bool detailsClosed = false;
        // Done means that the scanner's title has been seen and no modal window is left. Without
        // the first condition the wait could end before the scan had begun.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            detailsClosed = detailsClosed || (!titles.isEmpty() && !QApplication::activeModalWidget());
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return detailsClosed; }, 20000));
        EXPECT_TRUE(titles.contains(QStringLiteral("Adding \"") + item + QStringLiteral("\" to database...")))
            << qPrintable(titles.join(QLatin1Char('|')));
    }
    // Takes away the right to write while the catalogue is open. Both clicks below must be refused
    // with one message each, before the usual question about adding a medium.
    QFile::setPermissions(Globals::CurrentCatalogPath, QFileDevice::ReadOwner);
    {
        ScriptedDialogs script;
        script.answer(Answer::OK).answer(Answer::OK);
        w.tbDrives_Click(QStringLiteral("Z1"));
        w.tbDrives_Click(QStringLiteral("KE"));
        EXPECT_EQ(script.messages(), (QStringList{QStringLiteral("Database is write protected and cannot be modified!"),
                                                  QStringLiteral("Database is write protected and cannot be modified!")}));
    }
    // Gives the event loop time to bring the toolbar buttons up to date.
    QTest::qWait(300);
    EXPECT_FALSE(w.toolbarButton(QStringLiteral("tbCompact"))->isEnabled()) << "a read-only catalogue";
    EXPECT_FALSE(w.toolbarButton(QStringLiteral("tbDBEdit"))->isEnabled());
}

TEST_F(DrivesTest, RightClickShowsTheMediumsDisk)
{
    w.Form_Load(QString());
    openCatalogue();
    // The medium in E has serial 1001, which leads to "Films".
    w.tbDrives_RightClick(QStringLiteral("KE"));
    ASSERT_GE(selectedRow(), 0);
    EXPECT_EQ(w.diskModel()->text(selectedRow(), 2), QStringLiteral("Films"));
    // An empty drive also has to clear the selection the click before it made.
    w.tbDrives_RightClick(QStringLiteral("KF"));
    EXPECT_EQ(selectedRow(), -1) << "an empty drive matches no disk";
    // Z0 is the refresh button, not a drive. The call just has to get through without trouble.
    w.tbDrives_RightClick(QStringLiteral("Z0"));
}

TEST_F(DrivesTest, InsertedMediaRefreshTheDrivesAndShowAKnownDisk)
{
    w.Form_Load(QString());
    openCatalogue();
    // Lets events left over from loading run before the medium is changed.
    QTest::qWait(50);
    volumes.remove(QLatin1Char('E'));
    volumes.insert(QLatin1Char('E'), vol::TypeCdRom, FakeVolumes::Medium{QStringLiteral("MOVIES"), 1001});
    // The news of the medium arrives through the event loop, so the test waits for the selection,
    // up to 5 seconds, and goes on as soon as it is there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return selectedRow() >= 0; }, 5000)) << "a catalogued CD is shown";
    EXPECT_EQ(w.diskModel()->text(selectedRow(), 2), QStringLiteral("Films"));
    EXPECT_EQ(w.driveBox()->currentText(), QStringLiteral("E: [MOVIES]"));

    // With "Detect!" up nothing happens.
    w.toolbarButton(QStringLiteral("tbAutoNotify"))->trigger();
    // With nothing selected beforehand, a selection after the insert could only come from a
    // reaction to it.
    w.diskList()->clearSelection();
    volumes.remove(QLatin1Char('E'));
    volumes.insert(QLatin1Char('E'), vol::TypeCdRom, FakeVolumes::Medium{QStringLiteral("MOVIES"), 1001});
    // There is no signal for something that does not happen, so the test waits a fixed time and
    // then looks.
    QTest::qWait(200);
    EXPECT_EQ(selectedRow(), -1);
}

TEST_F(DrivesTest, ADriveButtonScansTheMediumIntoTheList)
{
    w.Form_Load(QString());
    openCatalogue();
    // The fake drive D is backed by a real folder, so a file put there is found by the scan.
    const QString root = volumes.folder(QLatin1Char('D'));
    QDir(root).mkpath(QStringLiteral("docs"));
    QFile f(root + QStringLiteral("/docs/readme.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();

    ScriptedDialogs script;
    script.answer(Answer::OK);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* details = qobject_cast<frmDiskInfo*>(QApplication::activeModalWidget()))
            details->reject();
    });
    closer.start(5);
    w.tbDrives_Click(QStringLiteral("KD"));
    // Two disks come from openCatalogue, so a third row means the scan has finished and the list
    // was loaded again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.diskModel()->rowCount() == 3; }, 20000));
    EXPECT_EQ(script.messages(), QStringList{QStringLiteral("Add D: to database now?")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATHS WHERE SerialNO = 222 AND Filename = 'readme.txt' AND Path = '\\docs\\'"), 1);
    ASSERT_GE(selectedRow(), 0) << "the disk added last is selected";
    EXPECT_EQ(w.diskModel()->text(selectedRow(), 1), QStringLiteral("222"));
}

TEST_F(DrivesTest, AnInsertedNewCdIsScannedWhenScanIsPressed)
{
    w.Form_Load(QString());
    openCatalogue();
    // Switches on scanning of inserted media. The rest of the test relies on it staying on, so
    // that the later media are held back by the open dialog or the minimized window alone.
    w.toolbarButton(QStringLiteral("tbAutoScan"))->trigger();
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* details = qobject_cast<frmDiskInfo*>(QApplication::activeModalWidget()))
            details->reject();
    });
    // The details window also opens after an automatic scan and would block the test if nobody
    // closed it.
    closer.start(5);
    volumes.remove(QLatin1Char('E'));
    volumes.insert(QLatin1Char('E'), vol::TypeCdRom, FakeVolumes::Medium{QStringLiteral("NEWCD"), 7777});
    // Serial 7777 is not in the catalogue, so the medium is added as a new disk.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count("SELECT COUNT(*) FROM CDS WHERE SerialNO = 7777") == 1; }, 20000))
        << "scanned without a question (no box was scripted)";

    // While a dialog is open nothing starts.
    Globals::OpenDialogCount = 1;
    // Serial 8888 is new too, so the count set above is what should keep this scan from starting.
    volumes.remove(QLatin1Char('E'));
    volumes.insert(QLatin1Char('E'), vol::TypeCdRom, FakeVolumes::Medium{QStringLiteral("OTHER"), 8888});
    QTest::qWait(300);
    // Set back before the check, because this global would otherwise hold off the scans of later
    // tests.
    Globals::OpenDialogCount = 0;
    EXPECT_EQ(count("SELECT COUNT(*) FROM CDS WHERE SerialNO = 8888"), 0);

    // Nor while the window is minimized.
    w.setWindowState(Qt::WindowMinimized);
    volumes.remove(QLatin1Char('E'));
    volumes.insert(QLatin1Char('E'), vol::TypeCdRom, FakeVolumes::Medium{QStringLiteral("THIRD"), 9999});
    QTest::qWait(300);
    // The window is restored before the table is checked.
    w.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CDS WHERE SerialNO = 9999"), 0);
}

TEST_F(DrivesTest, ARefreshListsTheDrivesOnceAndReadsEachMediumOnce)
{
    w.Form_Load(QString());
    openCatalogue();
    // Checks one refresh and then clears the counters, so the next step counts from zero.
    const auto expectOnce = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(volumes.listings, 1);
        for (auto it = volumes.volumeReads.cbegin(); it != volumes.volumeReads.cend(); ++it)
            EXPECT_LE(it.value(), 1) << QString(it.key()).toStdString();
        // For the other drives one reading is the upper limit. E has to be read exactly once,
        // since a count of 0 would mean that its medium was not looked at.
        EXPECT_EQ(volumes.volumeReads.value(QLatin1Char('E')), 1);
        volumes.listings = 0;
        volumes.volumeReads.clear();
    };
    // Form_Load and openCatalogue have already listed the drives, and those readings must not
    // count.
    volumes.listings = 0;
    volumes.volumeReads.clear();
    w.InitDrives(QString());
    expectOnce("the Refresh button");

    // A catalogued CD named by the refresh is looked up and shown from the same reading.
    w.InitDrives(QStringLiteral("E:\\"));
    EXPECT_GE(selectedRow(), 0);
    expectOnce("a refresh that shows the medium's disk");

    // An inserted CD: the notification's item and the refresh share one reading.
    w.diskList()->clearSelection();
    volumes.remove(QLatin1Char('E'));
    // Whatever the removal sets off is let through before the counters are cleared, so that just
    // the insert is counted.
    QTest::qWait(50);
    volumes.listings = 0;
    volumes.volumeReads.clear();
    volumes.insert(QLatin1Char('E'), vol::TypeCdRom, FakeVolumes::Medium{QStringLiteral("MOVIES"), 1001});
    EXPECT_TRUE(QTest::qWaitFor([&] { return selectedRow() >= 0; }, 5000));
    expectOnce("an inserted medium");

    // With "Detect!" up a media event reads nothing at all.
    w.toolbarButton(QStringLiteral("tbAutoNotify"))->trigger();
    volumes.remove(QLatin1Char('E'));
    volumes.insert(QLatin1Char('E'), vol::TypeCdRom, FakeVolumes::Medium{QStringLiteral("OTHER"), 1002});
    QTest::qWait(200);
    // Not even the list of drives may be fetched, and both counters are still at zero from the
    // last expectOnce.
    EXPECT_EQ(volumes.listings, 0);
    EXPECT_TRUE(volumes.volumeReads.isEmpty());
}
