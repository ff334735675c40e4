// The disk details window on a real catalogue: what it shows, what OK stores,
// categories made on the fly, and the read-only forms.

#include "app/scanning/frmdiskinfo.h"
#include "tests/app/scanning/scantest.h"
#include "tests/support/fakevolumes.h"
#include "tests/support/scripteddialogs.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tarnell;
using dialogs::Answer;
using test::ScriptedDialogs;

namespace {

// Gives each test the same starting point: disk number 7 with serial 500, filed under Jazz, and
// three categories. The window finds its disk through Globals, so a test changes Globals or the
// tables before it constructs frmDiskInfo. It then works the widgets directly and reads the result
// back with disk(), rows() and scalar(). The boxes member supplies the answers to message boxes,
// and refreshed records the calls made to the main window.
class DiskInfoTest : public scantest::CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // The category numbers run against the order of the names: sorted by name the list is Jazz
        // (3), Rock (2), Unsorted (1). A list index stored by mistake as a CatID would therefore
        // show up.
        db().exec(QStringLiteral("UPDATE CATEGORIES SET CATEGORY = 'Unsorted' WHERE CatID = 1; "
                                 "INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (2, 'Rock'), (3, 'Jazz')"));
        // Number and serial differ on purpose: CDS is checked by nID 7, while the rows in PATHS
        // belong to serial 500.
        addDisk(7, 500, QStringLiteral("Old title"));
        db().exec(QStringLiteral("UPDATE CDS SET Description = 'Line 1\nLine 2', CatID = 3 WHERE nID = 7"));
        // The callbacks only note their names, so an empty list proves that the window asked for
        // no refresh.
        Globals::MainWindow.LoadListOfDisks = [this] { refreshed << QStringLiteral("LoadListOfDisks"); };
        Globals::MainWindow.InitDrives = [this](const QString& drive) {
            refreshed << QStringLiteral("InitDrives(") + drive + QLatin1Char(')');
        };
        Globals::CurrentDiskSerial = 500;
        // A successful OK clears this flag, so a test that opens another window for editing after
        // a save has to set it again.
        Globals::DiskEditMode = true;
    }

    // Keywords of a disk are kept on its root row in PATHS, the one with RootID 0 and ParentID -1.
    // Call this before the window is constructed if the window is to show them.
    void addKeywords(const QString& keywords)
    {
        db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, "
                                    "HasChilds, Keywords) VALUES (500, '', '\\', -1, -1, 0, -1, ?)"))
            .bindAll(keywords)
            .run();
    }

    // value(0) turns a missing disk into an empty list, so a later disk().value(2) yields an
    // invalid value and a failed check instead of an out-of-range access.
    QVariantList disk() { return rows(QStringLiteral("SELECT Title, Description, CatID FROM CDS WHERE nID = 7")).value(0); }

    // Answers are used up in the order they were queued, and shown() keeps growing through the
    // whole test, so indexes into it count from the start of the test.
    ScriptedDialogs boxes;
    QStringList refreshed;
};

// What a write for a disk deleted meanwhile says, as the disk index says it.
const QString kDiskGone = QStringLiteral(
    "This disk is no longer in the catalogue: it has been deleted. Nothing was written.\nCode 3021");

} // namespace

TEST_F(DiskInfoTest, ShowsTheDiskAndStoresTheBoxes)
{
    addKeywords(QStringLiteral("live, bootleg"));
    {
        frmDiskInfo w(nullptr);
        // The count rises on construction, before any show(), and is back at 0 once OK has closed
        // the window, while the object still exists.
        EXPECT_EQ(Globals::OpenDialogCount, 1);
        EXPECT_TRUE(w.editMode());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tarnell - Disk information"));
        EXPECT_EQ(w.Text1_0->text(), QStringLiteral("Old title"));
        EXPECT_EQ(w.Text1_1->text(), QStringLiteral("HARDDISK"));
        EXPECT_FALSE(w.Text1_1->isEnabled());
        EXPECT_EQ(w.Text1_2->toPlainText(), QStringLiteral("Line 1\nLine 2"));
        EXPECT_EQ(w.Text1_3->text(), QStringLiteral("7"));
        EXPECT_EQ(w.Text1_4->text(), QStringLiteral("live, bootleg"));
        EXPECT_EQ(w.Text2->text(), QStringLiteral("Jazz"));
        ASSERT_EQ(w.Combo1->count(), 3);
        EXPECT_EQ(w.Combo1->itemText(0), QStringLiteral("Jazz"));
        EXPECT_EQ(w.Combo1->itemText(2), QStringLiteral("Unsorted"));
        EXPECT_TRUE(w.Command3->isVisible() || !w.isVisible()) << "the re-query button is always there";
        EXPECT_TRUE(w.Command3->isEnabled());

        // Choosing in the list copies the name; a name typed in another case
        // finds the category without asking.
        w.Combo1->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user,
        // so the test emits it by hand.
        Q_EMIT w.Combo1->activated(1);
        EXPECT_EQ(w.Text2->text(), QStringLiteral("Rock"));
        w.Text2->setText(QStringLiteral("rOCK"));
        w.Text1_0->clear();
        w.Text1_4->clear();
        w.Text1_2->setPlainText(QStringLiteral("New description"));
        Globals::CurrentDiskSerial = 999; // another window's disk: this one keeps its own
        w.Command1->click();
        EXPECT_FALSE(w.isVisible());
        // An emptied title is replaced by this name in the box as well as in the catalogue.
        EXPECT_EQ(w.Text1_0->text(), QStringLiteral("NoName"));
        EXPECT_EQ(Globals::OpenDialogCount, 0);
    }
    EXPECT_TRUE(boxes.shown().isEmpty());
    // The 2 is Rock's CatID, found from the typed "rOCK"; the list index it was chosen by was 1.
    EXPECT_EQ(disk(), (QVariantList {"NoName", "New description", 2}));
    // Exactly one row is expected: clearing the keywords empties the existing root row and neither
    // removes it nor adds a second.
    EXPECT_EQ(rows(QStringLiteral("SELECT Keywords FROM PATHS WHERE SerialNO = 500")), (QList<QVariantList> {{""}}));
    // Nothing between the parentheses means that InitDrives was called with an empty drive.
    EXPECT_EQ(refreshed, QStringList({"LoadListOfDisks", "InitDrives()"}));
    EXPECT_FALSE(Globals::DiskEditMode);
}

TEST_F(DiskInfoTest, ANewCategoryIsAddedOnlyWhenTheUserAgrees)
{
    frmDiskInfo w(nullptr);
    // Without show() the later check that Cancel keeps the window open would fail, because a
    // window never shown is not visible.
    w.show();
    // The apostrophe has to come through both the question's text and the SQL that stores the
    // name.
    w.Text2->setText(QStringLiteral("O'Brien"));
    w.Text1_4->setText(QStringLiteral("first keywords"));
    // One answer for each click on OK: the first click is cancelled, the second adds the category.
    boxes.answer(Answer::Cancel).answer(Answer::OK);
    w.Command1->click();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("New category, do you want to add the new category \"O'Brien\" "
                                                    "to the category list?"));
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("New category!"));
    EXPECT_EQ(boxes.shown()[0].icon, dialogs::Icon::Question);
    EXPECT_EQ(boxes.shown()[0].buttons, dialogs::Buttons::OKCancel);
    EXPECT_TRUE(w.isVisible()) << "Cancel keeps the window open";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CATEGORIES")), 3);
    // The question comes before any write, so Cancel leaves title, description and category as
    // they were.
    EXPECT_EQ(disk(), (QVariantList {"Old title", "Line 1\nLine 2", 3}));
    EXPECT_TRUE(refreshed.isEmpty());

    w.Command1->click();
    const QVariant added = scalar(QStringLiteral("SELECT CatID FROM CATEGORIES WHERE CATEGORY = 'O''Brien'"));
    ASSERT_TRUE(added.isValid());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CATEGORIES")), 4);
    EXPECT_EQ(disk().value(2), added);
    // A disk without a root row gains one for its keywords.
    EXPECT_EQ(rows(QStringLiteral("SELECT Path, RootID, ParentID, ISFolder, Keywords FROM PATHS WHERE SerialNO = 500")),
              (QList<QVariantList> {{"\\", 0, -1, -1, "first keywords"}}));
}

TEST_F(DiskInfoTest, CategoryEdgeCases)
{
    // An empty category box stores the default category.
    {
        frmDiskInfo w(nullptr);
        // The default is category 1, here Unsorted. The first by name would be Jazz with 3, so the
        // two fallbacks cannot be confused.
        w.Text2->clear();
        w.Command1->click();
    }
    EXPECT_EQ(disk().value(2), 1);

    // A disk whose category is gone shows the first category by name; OK stores it.
    db().exec(QStringLiteral("UPDATE CDS SET CatID = 99"));
    // The OK above cleared the flag. Without this line the window would open read-only and the
    // category would stay 99.
    Globals::DiskEditMode = true;
    {
        frmDiskInfo w(nullptr);
        EXPECT_EQ(w.Combo1->currentIndex(), 0);
        EXPECT_EQ(w.Text2->text(), QStringLiteral("Jazz"));
        w.Command1->click();
    }
    EXPECT_EQ(disk().value(2), 3);

    // A new name longer than a category may be: told before anything is
    // asked, nothing is stored and the window stays open.
    Globals::DiskEditMode = true;
    // This one window serves the three attempts that follow, so the title typed below must survive
    // two refusals before it is stored.
    frmDiskInfo w(nullptr);
    w.show();
    // One character more than the 250 allowed.
    w.Text2->setText(QString(251, QLatin1Char('x')));
    w.Text1_0->setText(QStringLiteral("Changed"));
    boxes.answer(Answer::OK);
    w.Command1->click();
    EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral("Category too long!")});
    EXPECT_EQ(boxes.shown().value(0).icon, dialogs::Icon::Exclamation);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(disk().value(0), QStringLiteral("Old title"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CATEGORIES")), 3);

    // A name the catalogue refuses: the error is shown, nothing is stored and
    // the window stays open.
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CATEGORIES BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // At 250 characters the name passes the length check, so the question is asked and only the
    // trigger stops the insert. Hence two answers: one for the question, one for the error box.
    w.Text2->setText(QString(250, QLatin1Char('x')));
    boxes.answer(Answer::OK).answer(Answer::OK);
    w.Command1->click();
    // Counted over the whole test: the length warning, the question and the error, which is
    // therefore at index 2.
    EXPECT_EQ(boxes.shown().size(), 3);
    EXPECT_EQ(boxes.shown().value(2).icon, dialogs::Icon::Critical);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(disk().value(0), QStringLiteral("Old title"));

    // Exactly 250 characters make a category like any other.
    db().exec(QStringLiteral("DROP TRIGGER refuse"));
    boxes.answer(Answer::OK);
    w.Command1->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CATEGORIES WHERE CATEGORY = '") + QString(250, QLatin1Char('x'))
                     + QStringLiteral("'")),
              1);
    // The insert of the category and the update of the disk both went through this time, with the
    // title typed before the first refusal.
    EXPECT_EQ(disk().value(0), QStringLiteral("Changed"));
}

TEST_F(DiskInfoTest, ReadOnlyWindowsStoreNothing)
{
    // Opens a window under whatever Globals and the file's permissions say at the time of the
    // call, so each caller sets up its own reason for read-only first.
    const auto check = [&](const char* what) {
        frmDiskInfo w(nullptr);
        EXPECT_FALSE(w.editMode()) << what;
        EXPECT_TRUE(w.Text1_0->isReadOnly()) << what;
        EXPECT_TRUE(w.Text1_2->isReadOnly()) << what;
        EXPECT_TRUE(w.Text1_4->isReadOnly()) << what;
        EXPECT_TRUE(w.Text2->isReadOnly()) << what;
        EXPECT_FALSE(w.Combo1->isEnabled()) << what;
        EXPECT_TRUE(w.Command2->isHidden()) << what;
        // Read-only widgets refuse typing but still accept text set by code, so the boxes really
        // do differ from the catalogue when OK is pressed.
        w.Text1_2->setPlainText(QStringLiteral("changed by a plug-in"));
        w.Text2->setText(QStringLiteral("Brand new"));
        w.Command1->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(disk(), (QVariantList {"Old title", "Line 1\nLine 2", 3})) << what;
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CATEGORIES")), 3) << what;
        EXPECT_TRUE(refreshed.isEmpty()) << what;
    };
    Globals::DiskEditMode = false;
    check("opened read-only");

    Globals::DiskEditMode = true;
    // The flag still asks for editing here; the unwritable file alone must make editMode() false.
    QFile::setPermissions(path_, QFileDevice::ReadOwner);
    check("a write-protected catalogue");
    EXPECT_TRUE(Globals::DiskEditMode) << "nothing was saved";
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(DiskInfoTest, ADiskThatIsNotThere)
{
    Globals::CurrentDiskSerial = 999;
    // Both answers are queued before construction because the constructor itself shows the first
    // box; the second is for the refusal at OK.
    boxes.answer(Answer::OK).answer(Answer::OK);
    frmDiskInfo w(nullptr);
    EXPECT_EQ(boxes.messages(), QStringList({"ERROR, ID NOT FOUND!\nPLEASE REPORT TO QLX!"}));
    EXPECT_EQ(boxes.shown()[0].icon, dialogs::Icon::Critical);
    EXPECT_EQ(w.Text2->text(), QStringLiteral("Jazz")) << "no category: the first by name";
    w.show();
    w.Text1_4->setText(QStringLiteral("kw"));
    w.Command1->click();
    EXPECT_EQ(boxes.messages().value(1), kDiskGone);
    EXPECT_TRUE(w.isVisible()) << "nothing was stored";
    EXPECT_TRUE(rows(QStringLiteral("SELECT Keywords FROM PATHS WHERE SerialNO = 999")).isEmpty())
        << "no root row for a disk that is not there";
    EXPECT_EQ(disk(), (QVariantList {"Old title", "Line 1\nLine 2", 3}));
}

// Another program deletes the disk while the window is open: OK stores none of
// the window's changes, not even a category typed new, and says why as the
// disk index does; the window stays open with what was typed.
TEST_F(DiskInfoTest, ADiskDeletedMeanwhileRefusesAllTheChanges)
{
    addKeywords(QStringLiteral("live"));
    const auto categories = [&] { return rows(QStringLiteral("SELECT CATEGORY FROM CATEGORIES ORDER BY CatID")); };
    const QList<QVariantList> before = categories();
    // Blues is new, so its insert must not outlast the refusal; Rock exists, so no question is
    // asked and only the disk's own changes are refused.
    for (const char* category : {"Blues", "Rock"}) {
        SCOPED_TRACE(category);
        // The first round deleted the disk, so the second puts it back. Its root row is not
        // restored.
        if (rows(QStringLiteral("SELECT 1 FROM CDS WHERE SerialNO = 500")).isEmpty())
            addDisk(7, 500, QStringLiteral("Old title"));
        frmDiskInfo w(nullptr);
        w.show();
        w.Text1_0->setText(QStringLiteral("Typed title"));
        w.Text1_4->setText(QStringLiteral("typed keywords"));
        w.Text2->setText(QString::fromLatin1(category));
        {
            // The deletion comes after the window has loaded the disk, through a second connection
            // that is gone before OK is pressed.
            auto other = tarnell::catalogue::ConnectCatalog(path_, QString());
            other->exec(QStringLiteral("DELETE FROM CDS WHERE SerialNO = 500; DELETE FROM PATHS WHERE SerialNO = 500"));
        }
        if (QLatin1String(category) == QLatin1String("Blues"))
            boxes.answer(Answer::OK); // "New category!"
        boxes.answer(Answer::OK);
        w.Command1->click();
        ASSERT_FALSE(boxes.shown().isEmpty());
        // The boxes of both rounds add up, so the refusal is looked for at the end of the list.
        EXPECT_EQ(boxes.messages().last(), kDiskGone);
        EXPECT_EQ(boxes.shown().last().icon, dialogs::Icon::Critical);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.Text2->text(), QString::fromLatin1(category));
        EXPECT_EQ(w.Text1_4->text(), QStringLiteral("typed keywords"));
        EXPECT_EQ(categories(), before) << "no category added";
        EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM PATHS WHERE SerialNO = 500")).isEmpty()) << "no root row made";
        EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM CDS WHERE SerialNO = 500")).isEmpty());
        EXPECT_TRUE(Globals::DiskEditMode) << "nothing was saved";
        EXPECT_TRUE(refreshed.isEmpty());
        w.Command2->click();
    }
}

TEST_F(DiskInfoTest, EscAndCancelStoreNothing)
{
    // Three ways out that must behave alike. Escape is sent to the title box, so it has to work
    // while a child widget takes the keys.
    for (const auto& close : std::vector<std::function<void(frmDiskInfo&)>> {
             [](frmDiskInfo& w) { QTest::keyClick(w.Text1_0, Qt::Key_Escape); },
             [](frmDiskInfo& w) { w.Command2->click(); },
             [](frmDiskInfo& w) { w.mnuClose->trigger(); }}) {
        frmDiskInfo w(nullptr);
        w.show();
        w.Text1_0->setText(QStringLiteral("Typed"));
        close(w);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(Globals::OpenDialogCount, 0);
    }
    EXPECT_EQ(disk().value(0), QStringLiteral("Old title"));
    EXPECT_TRUE(Globals::DiskEditMode) << "Cancel leaves the flag as the opener set it";
}

TEST_F(DiskInfoTest, AfterAScanACdIsEjectedWhenTheUserAsks)
{
    test::FakeVolumes volumes;
    volumes.addDrive(QLatin1Char('E'), volumes::TypeCdRom, QStringLiteral("DVD"), 500);
    volumes.addDrive(QLatin1Char('F'), volumes::TypeRemovable, QStringLiteral("STICK"), 600);
    appSettings().AutoEject = true;
    // The drive and the after-scan flag are set before construction, as the window takes no
    // arguments for them.
    const auto open = [&](const QString& drive, bool afterScan) {
        Globals::ScanDrivePath = drive;
        Globals::AfterScanMode = afterScan;
        frmDiskInfo w(nullptr);
        w.show();
        // Waits for StartTimer to stop and then delivers queued events, so that work put off until
        // after the window is shown is done before the ejected drives are checked.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.StartTimer.isActive(); }));
        QApplication::processEvents();
    };
    open(QStringLiteral("E:\\"), false); // the Edit command: no eject
    open(QStringLiteral("F:\\"), true);  // not a CD or DVD
    EXPECT_TRUE(volumes.ejected.isEmpty());
    open(QStringLiteral("E:\\"), true);
    // The list covers all three openings, so a single E also shows that the first two added
    // nothing.
    EXPECT_EQ(volumes.ejected, QList<QChar>({QLatin1Char('E')}));
}
