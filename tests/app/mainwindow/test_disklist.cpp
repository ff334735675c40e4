/*
 * Fills a small catalogue through SQL, has the main window load it and compares what the window
 * shows with exact text. SetUp stores four disks that differ in what they lack: a disk type, a
 * title, a size, an existing category or a loaner with an address row. The tests then call the
 * window's own methods, such as LoadListOfDisks, List1_ColumnClick, LoadDatabaseInfo and
 * prepareRecordPopup, and read the result back from the model, the view, the status panels and the
 * menu. Rows are found by their displayed number, because sorting moves them. Tests that change
 * the tables after SetUp must load again before they look.
 */
#include "app/catalogue/globals.h"
#include "app/mainwindow/disklist.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/frmmain.h"
#include "app/shared/imagelist.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace catalogtest;

namespace {

// One row of CDS as a test states it. The QVariant fields can be left as QVariant() to store Null,
// and loanerId comes last with a default so that a disk that is not lent can omit it.
struct Disk {
    qint32 nID;
    qint32 serial;
    QVariant title;
    QVariant diskType;
    qint32 catId;
    QVariant size;
    QVariant items;
    QVariant loanerId = QVariant();
};

void addDisk(const Disk& d)
{
    // The loan and return dates follow the loaner: with a loanerId they are 5/6/2026 and 6/7/2026,
    // without one both are Null. Added is 3/4/2026 throughout, so tests that need different dates
    // update the rows afterwards.
    db().prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID, TotalSize, ItemsCount, Added, "
                                "LOANERID, LOANDATE, RETURNDATE) VALUES (?,?,?,?,?,?,?,?,?,?,?)"))
        .bindAll(d.nID, d.serial, d.title, d.diskType, d.catId, d.size, d.items,
                 QDateTime(QDate(2026, 3, 4), QTime(0, 0)), d.loanerId,
                 d.loanerId.isValid() ? QVariant(QDateTime(QDate(2026, 5, 6), QTime(0, 0))) : QVariant(),
                 d.loanerId.isValid() ? QVariant(QDateTime(QDate(2026, 6, 7), QTime(0, 0))) : QVariant())
        .run();
}

class DiskListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sort column and direction are kept in these settings, so a file left by an earlier
        // test could change the order a test starts with.
        QFile::remove(tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")).filePath());
        openShared(newCatalogue(dir));
        // Music has to become category 2, the one Backup refers to. Category 1 is there already
        // and appears as "Default" in the row test.
        db().exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('Music')"));
        // Ann becomes address 1, the loaner of disk 7. The doubled quote is SQL's way to write the
        // one in O'Brien.
        db().exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES ('Ann', 'O''Brien')"));
        addDisk({7, 1001, QStringLiteral("Holiday"), QStringLiteral("CD-ROM"), 1, 1536.0, 3, 1});
        addDisk({12345, -5, QStringLiteral("Backup"), QVariant(), 2, -2048.0, QVariant()});
        addDisk({3, 1003, QVariant(), QStringLiteral("audiodisc"), 1, QVariant(), 2, 5}); // loaner 5 has no row
        // Category 9 does not exist. The list leaves this disk out, but the status bar still
        // counts it and its 10 bytes.
        addDisk({4, 1004, QStringLiteral("Lost category"), QStringLiteral("HARDDISK"), 9, 10.0, 1});
        db().exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) "
                                 "VALUES ('Discs', '2026-01-02 00:00:00', '', 13)"));
        // One transaction around the loop saves a commit for each of the 1234 rows.
        tarnell::db::Transaction t(db());
        tarnell::db::Statement file =
            db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (1001, ?, '\\\\')"));
        for (int i = 0; i < 1234; ++i) {
            file.bindAll(QString::number(i)).run();
            // The same prepared statement serves each pass, so it is reset before the next value
            // is bound.
            file.reset();
        }
        t.commit();
        // This global outlives the fixture, and ReselectsTheDiskAddedLast leaves -1 in it.
        Globals::LastAddedSerial = 0;
        w.Form_Load(QString());
    }
    void TearDown() override
    {
        // The window is closed while the catalogue is still open. The frmMain object itself lives
        // on until the fixture is destroyed, after TearDown.
        w.close();
        resetShared();
    }
    // The row showing that disk number, -1 when none.
    int row(const char* id) const
    {
        // Compares the text of column 0, not the stored number: disk 7 has to be asked for as
        // "0007", while "12345" is already longer than the four-digit padding.
        for (int i = 0; i < model().rowCount(); ++i) {
            if (model().text(i, 0) == QLatin1String(id))
                return i;
        }
        return -1;
    }
    DiskListModel& model() const { return *w.diskModel(); }
    QStringList texts(int r) const
    {
        QStringList t;
        for (int c = 0; c < 10; ++c)
            t << model().data(model().index(r, c), Qt::DisplayRole).toString();
        return t;
    }
    // QIcon has no equality operator. Copies of one icon share a cache key, so equal keys mean the
    // same image list entry.
    qint64 iconOf(int r) const { return model().data(model().index(r, 0), Qt::DecorationRole).value<QIcon>().cacheKey(); }
    void makeCurrent(int r) const { w.diskList()->setCurrentIndex(model().index(r, 0)); }

    // Members are destroyed in reverse order, so the window goes before the directory that holds
    // its catalogue.
    QTemporaryDir dir;
    frmMain w;
};

} // namespace

TEST_F(DiskListTest, RowsShowTheDisksOfExistingCategories)
{
    w.LoadListOfDisks();
    // Four disks are stored; number 4 drops out because of category 9.
    ASSERT_EQ(model().rowCount(), 3) << "a disk whose category is gone is not listed";
    const int holiday = row("0007");
    ASSERT_GE(holiday, 0);
    // The tests run in English (United States).
    EXPECT_EQ(texts(holiday), (QStringList{QStringLiteral("0007"), QStringLiteral("1001"), QStringLiteral("Holiday"),
                                           QStringLiteral("3/4/2026"), QStringLiteral("1.50 KB"), QStringLiteral("3"),
                                           QStringLiteral("Default"), QStringLiteral("Ann O'Brien"),
                                           QStringLiteral("5/6/2026"), QStringLiteral("6/7/2026")}));
    EXPECT_EQ(iconOf(holiday), ImageList1::icon(1).cacheKey());

    const int backup = row("12345");
    ASSERT_GE(backup, 0) << "a Null disk type hides nothing";
    // The stored size is -2048, and 2048 / 1024 gives 2.00 KB.
    EXPECT_EQ(texts(backup)[4], QStringLiteral("2.00 KB")) << "the size of the absolute value";
    EXPECT_EQ(texts(backup)[5], QStringLiteral("0")) << "Null files count as 0";
    EXPECT_EQ(iconOf(backup), ImageList1::icon(24).cacheKey());

    const int untitled = row("0003");
    ASSERT_GE(untitled, 0);
    EXPECT_EQ(texts(untitled)[2], QString());
    EXPECT_EQ(texts(untitled)[7], QString()) << "a loaner without an address row shows as not lent";
    EXPECT_EQ(iconOf(untitled), ImageList1::icon(22).cacheKey());
}

TEST_F(DiskListTest, SortsByTextAndRemembersTheColumn)
{
    w.LoadListOfDisks();
    // Reads the numbers in the model's row order, which a column click is expected to change.
    const auto firstIds = [&] {
        QStringList ids;
        for (int i = 0; i < model().rowCount(); ++i)
            ids << model().text(i, 0);
        return ids;
    };
    EXPECT_EQ(firstIds(), (QStringList{QStringLiteral("0003"), QStringLiteral("0007"), QStringLiteral("12345")}));
    w.List1_ColumnClick(0);
    EXPECT_EQ(firstIds().front(), QStringLiteral("0003")) << "the first click in a run sorts ascending";
    w.List1_ColumnClick(0);
    EXPECT_EQ(firstIds().front(), QStringLiteral("12345"));
    auto& store = tarnell::SettingsStore::forApp(QStringLiteral("Tarnell"));
    EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("MainT")), QStringLiteral("1"));
    // A click on another column starts ascending again, although the click before it had turned
    // the list descending.
    w.List1_ColumnClick(2);
    EXPECT_EQ(firstIds(), (QStringList{QStringLiteral("0003"), QStringLiteral("12345"), QStringLiteral("0007")}))
        << "by title: empty, Backup, Holiday";
    EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("MainKey")), QStringLiteral("2"));
    w.LoadListOfDisks();
    // By number 12345 would be last, so 0007 at the end shows that the title order survived the
    // reload.
    EXPECT_EQ(firstIds().back(), QStringLiteral("0007")) << "a refill keeps the sort";
}

TEST_F(DiskListTest, SizesDatesAndNumbersSortByWhatTheyAreNotByTheirText)
{
    // Beside 0003 (serial 1003, no size, 2 files), 0007 (1001, 1.50 KB, 3 files,
    // lent 5/6/2026 to 6/7/2026) and 12345 (-5, 2.00 KB, no files), all added 3/4/2026:
    addDisk({9999, 200, QStringLiteral("Nine"), QStringLiteral("CD-ROM"), 1, 102246.0, 100, 1}); // 99.85 KB
    // 1010688 / 1024 is 987.00 KB. As text "987.00 KB" would come before the "99.85 KB" of disk
    // 9999, so the size column can only pass if it compares the numbers.
    addDisk({20, 35, QStringLiteral("Twenty"), QStringLiteral("CD-ROM"), 1, 1010688.0, 10});     // 987.00 KB
    // These dates also tell the two ways of sorting apart: as text 1/5/2026 comes before
    // 12/1/2025, and 10/1/2026 before 5/6/2026.
    db().exec(QStringLiteral("UPDATE CDS SET Added = '2025-12-01 00:00:00', LOANDATE = '2026-10-01 00:00:00', "
                             "RETURNDATE = '2026-12-01 00:00:00' WHERE nID = 9999;"
                             "UPDATE CDS SET Added = '2026-01-05 00:00:00' WHERE nID = 20"));
    w.LoadListOfDisks();
    const auto ids = [&] {
        QStringList out;
        for (int i = 0; i < model().rowCount(); ++i)
            out << model().text(i, 0);
        return out.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(ids(), "0003 0007 0020 9999 12345") << "by number, not 12345 before 9999";
    // Clicks in turn (a second click on a column turns it descending); equal
    // values keep the order the list had.
    const struct {
        int column;
        const char* order;
        const char* why;
    } clicks[] = {
        {4, "0003 0007 12345 9999 0020", "0.00 Bytes, 1.50 KB, 2.00 KB, 99.85 KB, 987.00 KB"},
        {4, "0020 9999 12345 0007 0003", "largest first"},
        {3, "9999 0020 12345 0007 0003", "12/1/2025, 1/5/2026, then 3/4/2026 as listed"},
        {1, "12345 0020 9999 0007 0003", "serials -5, 35, 200, 1001, 1003"},
        {5, "12345 0003 0007 0020 9999", "files 0, 2, 3, 10, 100"},
        {8, "12345 0003 0020 0007 9999", "the disks not lent first, then 5/6/2026, 10/1/2026"},
        {9, "12345 0003 0020 0007 9999", "6/7/2026 before 12/1/2026"},
        {0, "0003 0007 0020 9999 12345", "by number"},
    };
    // Each click starts from the order the one before it left, so an entry cannot be moved or
    // removed without working out those after it. The third click shows this: 12345, 0007 and 0003
    // share an added date and stay as the descending size sort placed them. Disk 0003 sorts with
    // those not lent although its row has loan dates, because its loaner 5 has no address.
    for (const auto& click : clicks) {
        w.List1_ColumnClick(click.column);
        EXPECT_EQ(ids(), click.order) << click.why;
    }
}

TEST_F(DiskListTest, TitlesSortInTheLocalesOrderAndEnterOpensTheIndex)
{
    // Compared by character code, the titles would run Backup, Holiday, Zebra, eagle, Émile. The
    // mix of lower case and an accent makes that order fail.
    addDisk({20, 2020, QStringLiteral("Zebra"), QStringLiteral("CD-ROM"), 1, 1.0, 1});
    addDisk({21, 2021, QStringLiteral("Émile"), QStringLiteral("CD-ROM"), 1, 1.0, 1});
    addDisk({22, 2022, QStringLiteral("eagle"), QStringLiteral("CD-ROM"), 1, 1.0, 1});
    w.LoadListOfDisks();
    w.List1_ColumnClick(2);
    QStringList titles;
    for (int i = 0; i < model().rowCount(); ++i)
        titles << model().text(i, 2);
    EXPECT_EQ(titles, (QStringList{QString(), QStringLiteral("Backup"), QStringLiteral("eagle"), QStringLiteral("Émile"),
                                   QStringLiteral("Holiday"), QStringLiteral("Zebra")}))
        << "accented titles with their letters, case ignored";

    // Enter opens the disk index, of the main keys and of the keypad alike.
    int opened = 0;
    // Replacing the callback lets the test count the requests to open the index.
    w.openDiskIndex = [&] { ++opened; };
    w.show();
    w.activateWindow();
    // A widget gets the keyboard focus only while its window is active, so the test waits for that
    // before setFocus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    makeCurrent(row("0021"));
    w.diskList()->setFocus();
    QTest::keyClick(w.diskList(), Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    // Qt reports the keypad's key as Key_Enter and the main one as Key_Return, so a handler for
    // one would miss the other.
    QTest::keyClick(w.diskList(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(opened, 2) << "keypad Enter";
    EXPECT_EQ(MainState::TreeDiskTitle, QStringLiteral("Émile"));
}

TEST_F(DiskListTest, ReselectsTheDiskAddedLast)
{
    // The global holds a serial, not a disk number: -5 belongs to Backup, which is shown as 12345.
    Globals::LastAddedSerial = -5;
    w.LoadListOfDisks();
    const QModelIndexList selected = w.diskList()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model().text(selected.front().row(), 0), QStringLiteral("12345"));
    // No disk has serial -1, so the reload must end without a selection instead of keeping the
    // earlier one.
    Globals::LastAddedSerial = -1;
    w.LoadListOfDisks();
    EXPECT_TRUE(w.diskList()->selectionModel()->selectedRows().isEmpty());
}

TEST_F(DiskListTest, CatalogueFiguresInTheStatusBar)
{
    w.LoadDatabaseInfo();
    EXPECT_EQ(w.statusPanel(5)->text(), QStringLiteral("3 Media(s)  ")) << "the untitled disk is no medium";
    // One item for each row SetUp put into PATHS, with the locale's thousands separator.
    EXPECT_EQ(w.statusPanel(6)->text(), QStringLiteral("1,234 Items  "));
    // 1536 - 2048 + 10 = -502. The sum keeps the sign that the list drops for a single disk, and
    // the untitled disk has no size to add.
    EXPECT_EQ(w.statusPanel(7)->text(), QStringLiteral("Total -502.00 Bytes  "))
        << "the sum of the titled disks' sizes, the one of a lost category among them";
    EXPECT_EQ(w.diskFrame()->title(), QStringLiteral("Discs"));
    EXPECT_EQ(w.statusPanel(3)->text(), QStringLiteral("Discs  "));
    EXPECT_EQ(w.statusPanel(4)->text(), QStringLiteral("1/2/2026  "));
    EXPECT_EQ(MainState::CatalogTitle, QStringLiteral("Discs"));
    EXPECT_TRUE(w.statusPanel(2)->text().endsWith(QLatin1String("  ")));

    // With the three tables empty, the second load has to replace the figures of the first, not
    // leave them standing.
    db().exec(QStringLiteral("DELETE FROM DBINFO"));
    db().exec(QStringLiteral("DELETE FROM CDS"));
    db().exec(QStringLiteral("DELETE FROM PATHS"));
    const QString before = MainState::CatalogTitle;
    w.LoadDatabaseInfo();
    EXPECT_EQ(w.diskFrame()->title(), QStringLiteral("Noname database"));
    EXPECT_EQ(w.statusPanel(3)->text(), QString());
    EXPECT_EQ(w.statusPanel(5)->text(), QStringLiteral(" Media(s)  ")) << "zero shows no digits";
    EXPECT_EQ(w.statusPanel(6)->text(), QStringLiteral(" Items  "));
    EXPECT_EQ(w.statusPanel(7)->text(), QStringLiteral("Total 0.00 Bytes  "));
    EXPECT_EQ(MainState::CatalogTitle, before) << "kept without a DBINFO row";
}

TEST_F(DiskListTest, PopupFollowsTheSelection)
{
    w.LoadListOfDisks();
    makeCurrent(row("0007"));
    w.prepareRecordPopup();
    QAction* loan = w.menuItem(QStringLiteral("mnuListOfMediasLoanedBy"));
    EXPECT_EQ(w.menuItem(QStringLiteral("mnuDeleteRecord"))->text(), QStringLiteral("Delete this record..."));
    EXPECT_TRUE(loan->isVisible());
    EXPECT_EQ(loan->text(), QStringLiteral("List all medias loaned by \"Ann O'Brien\"..."));
    // The action carries the loaner's address number as its data, here Ann's 1.
    EXPECT_EQ(loan->data().toString(), QStringLiteral("1"));

    makeCurrent(row("0003"));
    // The menu is worked out in this call, so it has to be repeated after each change of the
    // selection.
    w.prepareRecordPopup();
    EXPECT_FALSE(loan->isVisible()) << "no loan item for a loaner without a row";

    // Disk 0007 is among the selected rows and is lent to Ann, yet the loan item must stay hidden
    // because several disks are selected.
    w.diskList()->selectAll();
    w.prepareRecordPopup();
    EXPECT_EQ(w.menuItem(QStringLiteral("mnuDeleteRecord"))->text(), QStringLiteral("Delete these record's..."));
    EXPECT_FALSE(w.menuItem(QStringLiteral("mnuShowDescription"))->isEnabled());
    EXPECT_FALSE(loan->isVisible());
}

TEST_F(DiskListTest, NoCatalogueSaysSo)
{
    // Takes away the catalogue that SetUp opened, so the load below runs without one.
    resetShared();
    w.LoadListOfDisks();
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(w.statusPanel(2)->text(), QStringLiteral("NO DATABASE LOADED  "));
}
