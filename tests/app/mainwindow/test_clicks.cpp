// A real mouse click on a row of every list that reacts to one. A press makes
// the row current before it selects it: each window must then show what the
// keyboard's arrow keys show, and print what it shows.

#include "app/browser/filelist.h"
#include "app/browser/filelistview.h"
#include "app/browser/frmtree.h"
#include "app/catalogue/globals.h"
#include "app/covers/frmcovers.h"
#include "app/loans/frmlistloanermedias.h"
#include "app/loans/frmloanhistory.h"
#include "app/loans/loans.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/frmmain.h"
#include "app/shared/appsettings.h"
#include "platform/report/preview.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/browser/browsertest.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/platform/report/reporttest.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

using tarnell::test::ScriptedDialogs;

namespace {

// The cells of every row, "|" between cells, a line per row; only the first
// `columns` cells.
QString rowsOf(const QTreeWidget* list, int columns)
{
    // The separators come only from the joins, so an empty list gives an empty string and no line
    // ends in a bar. A row with the cells 0002, Two and Ann Lee gives "0002|Two|Ann Lee".
    QStringList rows;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << list->topLevelItem(r)->text(c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

// Clicks (or double-clicks) a row where the list shows it: a top-level row,
// or a tree's node by the rows on its way down.
void clickRow(QAbstractItemView* list, const QList<int>& rowPath, bool twice = false)
{
    // The walk starts at the invalid index, which stands for the model's root, and goes down one
    // level per number. {0, 1} is the second child of the first top-level row; an empty path stays
    // at the root and fails the check below.
    QModelIndex index;
    for (const int r : rowPath)
        index = list->model()->index(r, 0, index);
    // A failed ASSERT leaves only this helper. The calling test goes on to its own checks, which
    // then fail on what the window shows.
    ASSERT_TRUE(index.isValid());
    // Scrolling has to come before the rectangle is asked for: a node below a collapsed parent has
    // an empty one, and scrollTo opens the parents of a tree's node.
    list->scrollTo(index);
    const QRect at = list->visualRect(index);
    ASSERT_FALSE(at.isEmpty()) << "the row lies where it can be clicked";
    // The item view gets its mouse events through the viewport, and visualRect is in viewport
    // coordinates, so the event goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    if (twice) {
        // The second press of a double click comes as the double click itself.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    }
}

// Gives each test a fresh catalogue in a temporary folder, with three disks, two loaners, three
// ended loans and the folders of disk 2, and a main window that has it open. The expected texts in
// the tests below depend on these rows.
class Clicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stored settings and the ones in memory both outlive a test, so both are reset before
        // the main window is made.
        QFile::remove(tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")).filePath());
        appSettings() = AppSettings();
        MainState::AppName = QStringLiteral("Tarnell");
        path = catalogtest::catalogueWithInfo(dir, QStringLiteral("clicked.kvr"), QStringLiteral("Clicked"));
        {
            // The rows are written over a connection of the test's own before the main window
            // exists, so the window finds them on its first load.
            auto c = tarnell::catalogue::ConnectCatalog(path, QString());
            // The disks have the numbers 1 to 3 and the serials 1001 to 1003. Disk 2 is in
            // nobody's hands but has an ended loan, and Bob has no last name, so his name must
            // show as "Bob" alone.
            c->exec(QStringLiteral(
                "INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID) VALUES (1, 1001, 'One', 'CD-ROM', 1), "
                "(2, 1002, 'Two', 'CD-ROM', 1), (3, 1003, 'Three', 'CD-ROM', 1);"
                "INSERT INTO ADDRESSES (LOANERID, FIRSTNAME, LASTNAME) VALUES (1, 'Ann', 'Lee'), (2, 'Bob', NULL);"
                // Out now: disk 1 with Ann, disk 3 with Bob.
                "UPDATE CDS SET LOANERID = 1, LOANDATE = '2026-03-01 00:00:00' WHERE nID = 1;"
                "UPDATE CDS SET LOANERID = 2, LOANDATE = '2026-03-02 00:00:00', LOANERNOTE = 'careful' WHERE nID = 3;"
                // Ended loans, oldest first.
                "INSERT INTO LoanerHistory (LOANERNAME, LOANEDDATE, COMMENTS, SERIALNO, ACTUALRETURNDATE, LOANERID) "
                "VALUES ('Ann Lee', '2026-01-01 00:00:00', 'first', 1001, '2026-01-05 00:00:00', 1), "
                "('Ann Lee', '2026-01-10 00:00:00', 'kept the box', 1002, '2026-01-15 00:00:00', 1), "
                "('Bob', '2026-02-01 00:00:00', 'scratched', 1001, '2026-02-05 00:00:00', 2);"));
            // Disk 2's folders and files, for its index window.
            Globals::CatalogConnection = std::move(c);
            // Each folder names its parent by number: the root is 0 with parent -1, and Docs and
            // Music hang below it as 1 and 2. The files are tied to their folder by the same
            // number.
            browsertest::addFolder(1002, 0, -1, QStringLiteral("\\"), true);
            browsertest::addFolder(1002, 1, 0, QStringLiteral("\\Docs\\"), false);
            browsertest::addFolder(1002, 2, 0, QStringLiteral("\\Music\\"), false);
            browsertest::addFile(1002, 1, QStringLiteral("\\Docs\\"), {QStringLiteral("notes.txt"), 2048.0});
            browsertest::addFile(1002, 1, QStringLiteral("\\Docs\\"), {QStringLiteral("photo.JPG"), 1536.0});
            browsertest::addFile(1002, 2, QStringLiteral("\\Music\\"), {QStringLiteral("song.mp3"), 4096.0});
            // The shared connection was needed only for filling the tables. It is given up here so
            // that Form_Load opens the catalogue itself.
            Globals::CatalogConnection.reset();
        }
        w = std::make_unique<frmMain>();
        w->Form_Load(path);
        ASSERT_EQ(Globals::CurrentCatalogPath, path);
    }
    void TearDown() override
    {
        // Windows that a failed test left open are closed before the main window they may depend
        // on. The loop runs over a copy of the list, and delete-on-close only posts the deletion,
        // so the pointers stay good until the loop ends.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != w.get() && top->isVisible())
                top->close();
        // No event loop runs here, so the posted deletions are carried out by hand while the main
        // window is still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w->close();
        w.reset();
        catalogtest::resetShared();
        // A dialog that did not count itself out fails the test that opened it; setting the count
        // to zero afterwards keeps the failure from spreading to the next tests.
        EXPECT_EQ(Globals::OpenDialogCount, 0);
        Globals::OpenDialogCount = 0;
    }

    // Members are destroyed in reverse order, so the window would go before the folder that holds
    // its catalogue.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<frmMain> w;
};

// A double click on disk 2 in the main window's list: its index window.
frmTree* openIndexOfDiskTwo(frmMain* main)
{
    // The row is looked up by the disk's number, so the helper does not depend on the order in
    // which the list is sorted.
    for (int r = 0; r < main->diskModel()->rowCount(); ++r) {
        if (main->diskModel()->diskRow(r).nID == 2)
            clickRow(main->diskList(), {r}, true);
    }
    // The first index window found is returned, which is the right one only while no other is
    // open. The cases below close theirs before the next one starts.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* tree = qobject_cast<frmTree*>(top))
            return tree;
    return nullptr;
}

TEST_F(Clicks, EveryListShowsWhatTheClickedRowHolds)
{
    // No answer is queued, because no case is meant to raise a message box; the check at the end
    // of the test relies on that.
    ScriptedDialogs script;
    using Window = std::unique_ptr<QWidget, std::function<void(QWidget*)>>;
    const auto owned = [](QWidget* window) {
        window->show();
        return Window(window, [](QWidget* gone) { delete gone; });
    };
    // These casts are not checked at run time, so a case must pair its window with the clicks and
    // the reader that belong to the same class.
    const auto history = [](QWidget* window) { return static_cast<frmLoanHistory*>(window); };
    const auto medias = [](QWidget* window) { return static_cast<frmListLoanerMedias*>(window); };
    const auto tree = [](QWidget* window) { return static_cast<frmTree*>(window); };

    // A click on a row, or a key pressed in the list.
    struct Click {
        // The list is fetched from the window at the moment of the click. The table is built
        // before any window exists, and the file list of an index window is whichever view is
        // current then.
        std::function<QAbstractItemView*(QWidget*)> list;
        QList<int> row;
        // The default value marks a mouse click. With any other key the row is not used and the
        // key goes to the list.
        Qt::Key key = Qt::Key_unknown;
    };
    // One line of the table: open makes a new window, the clicks are played in order, and the text
    // that shows reads from the window must equal expected.
    struct Case {
        const char* what;
        std::function<Window()> open;
        QList<Click> clicks;
        std::function<QString(QWidget*)> shows;
        QString expected;
    };
    frmMain* main = w.get();
    // The outer function runs while the table is built, the inner one when its case starts.
    // byLoaner is a parameter of the outer call and is gone by then, so the inner function keeps a
    // copy.
    const auto loanHistory = [&, main](bool byLoaner) {
        return [&, main, byLoaner] {
            // Each opening starts as the first: no disk or view remembered.
            tarnell::SettingsStore::forApp().remove(QStringLiteral("rpLoanHist"), QStringLiteral("BYM"));
            tarnell::SettingsStore::forApp().remove(QStringLiteral("rpLoanHist"), QStringLiteral("SERIALNO"));
            tarnell::SettingsStore::forApp().remove(QStringLiteral("rpLoanHist"), QStringLiteral("LOANERID"));
            Window window = owned(new frmLoanHistory(main));
            if (byLoaner)
                history(window.get())->Option1[1]->click();
            return window;
        };
    };
    const auto historyRows = [&](QWidget* window) { return rowsOf(history(window)->ListView2, 3); };
    const std::function<QAbstractItemView*(QWidget*)> disks = [&](QWidget* x) { return history(x)->ListView1; };
    const std::function<QAbstractItemView*(QWidget*)> loaners = [&](QWidget* x) { return history(x)->List1; };
    const std::function<QAbstractItemView*(QWidget*)> loans = [&](QWidget* x) { return history(x)->ListView2; };
    const std::function<QAbstractItemView*(QWidget*)> lenders = [&](QWidget* x) { return medias(x)->List1; };
    const std::function<QAbstractItemView*(QWidget*)> folders = [&](QWidget* x) { return tree(x)->TreeView1; };
    const std::function<QAbstractItemView*(QWidget*)> files = [&](QWidget* x) { return tree(x)->List1->current(); };
    const auto lentRows = [&](QWidget* window) { return rowsOf(medias(window)->ListView1, 2); };
    const auto fileRows = [&](QWidget* window) {
        QStringList names;
        for (int r = 0; r < tree(window)->listModel->rowCount(); ++r)
            names << tree(window)->listModel->text(r, 0);
        return names.join(QLatin1Char('\n'));
    };
    // The first panel holds the size and the second the name: photo.JPG has 1536 bytes, and 1536 /
    // 1024 gives "1.50 KB|photo.JPG".
    const auto status = [&](QWidget* window) {
        return tree(window)->StatusPanel[0]->text() + QLatin1Char('|') + tree(window)->StatusPanel[1]->text();
    };
    const auto index = [&, main] {
        frmTree* opened = openIndexOfDiskTwo(main);
        // This window is closed as a user would close it, and its posted deletion is run at once,
        // so that openIndexOfDiskTwo cannot come upon it in the next case. A null window never
        // reaches the deleter and is reported by the loop's ASSERT.
        return Window(opened, [](QWidget* gone) {
            gone->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
    };

    // Loans are expected newest first: disk 1 went to Ann on 1 January and to Bob on 1 February,
    // so Bob's row leads. The cases that click a second row and then the first show that the
    // window follows the last click and does not merely keep its opening state.
    const Case cases[] = {
        {"Loan History, By Media: disk 2", loanHistory(false), {{disks, {1}}}, historyRows,
         QStringLiteral("0002|Two|Ann Lee")},
        {"Loan History, By Media: disk 1 after disk 2", loanHistory(false), {{disks, {1}}, {disks, {0}}}, historyRows,
         QStringLiteral("0001|One|Bob\n0001|One|Ann Lee")},
        {"Loan History, By Media: Down to disk 2", loanHistory(false), {{disks, {}, Qt::Key_Down}}, historyRows,
         QStringLiteral("0002|Two|Ann Lee")},
        {"Loan History: the older loan's note", loanHistory(false), {{loans, {1}}},
         [&](QWidget* x) { return history(x)->txtNote->toPlainText(); }, QStringLiteral("first")},
        {"Loan History: the note of disk 2's loan", loanHistory(false), {{disks, {1}}, {loans, {0}}},
         [&](QWidget* x) { return history(x)->txtNote->toPlainText(); }, QStringLiteral("kept the box")},
        {"Loan History, By Loaner: Bob", loanHistory(true), {{loaners, {1}}}, historyRows,
         QStringLiteral("0001|One|Bob")},
        {"Loan History, By Loaner: Ann after Bob", loanHistory(true), {{loaners, {1}}, {loaners, {0}}}, historyRows,
         QStringLiteral("0002|Two|Ann Lee\n0001|One|Ann Lee")},
        {"List Loaner Media's: Bob", [&, main] { return owned(new frmListLoanerMedias(main)); }, {{lenders, {1}}},
         lentRows, QStringLiteral("3|Three")},
        {"List Loaner Media's: Down to Bob", [&, main] { return owned(new frmListLoanerMedias(main)); },
         {{lenders, {}, Qt::Key_Down}}, lentRows, QStringLiteral("3|Three")},
        {"List Loaner Media's: Ann after Bob", [&, main] { return owned(new frmListLoanerMedias(main)); },
         {{lenders, {1}}, {lenders, {0}}}, lentRows, QStringLiteral("1|One")},
        {"main window: a double click on disk 2", index, {}, [](QWidget* x) { return x->windowTitle(); },
         QStringLiteral("DISK #2 - [Two]")},
        {"disk index: the folder Music", index, {{folders, {0, 1}}}, fileRows, QStringLiteral("song.mp3")},
        {"disk index: a file's row", index, {{folders, {0, 0}}, {files, {1}}}, status,
         QStringLiteral("1.50 KB|photo.JPG")},
        {"disk index: Down to the next file's row", index, {{folders, {0, 0}}, {files, {0}}, {files, {}, Qt::Key_Down}},
         status, QStringLiteral("1.50 KB|photo.JPG")},
        {"Cover maker: a disk", [&, main] { return owned(new frmCovers(main)); },
         {{[](QWidget* x) { return static_cast<frmCovers*>(x)->List1; }, {2}}},
         [](QWidget* x) { return static_cast<frmCovers*>(x)->Label3->text(); }, QStringLiteral("1 disc(s) selected.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window belongs to the loop's body, so it is gone before the next case opens its own.
        Window window = c.open();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        for (const Click& click : c.clicks) {
            if (click.key == Qt::Key_unknown) {
                clickRow(click.list(window.get()), click.row);
            } else {
                // The key needs the focus in the list. Down moves from the row that is current, so
                // from the first row it lands on the second, the same as a click on row 1.
                click.list(window.get())->setFocus();
                QTest::keyClick(click.list(window.get()), click.key);
            }
        }
        // Compared as std::string so that a failure prints readable text, line breaks included.
        EXPECT_EQ(c.shows(window.get()).toStdString(), c.expected.toStdString());
    }
    EXPECT_TRUE(script.messages().isEmpty()) << script.messages().join(QLatin1Char('|')).toStdString();
}

// "Print..." and "Print Report..." after a click print what the window shows.
TEST_F(Clicks, PrintAfterAClickPrintsTheRowsShown)
{
    const QString pdf = dir.filePath(QStringLiteral("clicked.pdf"));
    reporttest::PrintToPdf dialogs(pdf);
    struct Case {
        // Chooses the window, and with it the number of columns compared: three for the history,
        // two for the loaner's disks.
        bool history; // Loan History, else List Loaner Media's
        QList<int> clicked;
        const char* shown;
        QStringList printed;
        const char* notPrinted;
    };
    // The report prints the number without the leading zeros of the list, "0002" becoming "2". The
    // second case clicks row 1 and then row 0, so the paper has to follow the last click;
    // notPrinted is the title of a disk that must be absent.
    const Case cases[] = {
        {true, {1}, "0002|Two|Ann Lee", {"LOAN HISTORY FOR MEDIA: 0002 - Two", "2 Two Ann Lee"}, "One"},
        {true, {1, 0}, "0001|One|Bob\n0001|One|Ann Lee",
         {"LOAN HISTORY FOR MEDIA: 0001 - One", "1 One Bob", "1 One Ann Lee"}, "Two"},
        {false, {1}, "3|Three", {"Loaner Name: Bob (ID:2)", "3 Three"}, "One"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::unique_ptr<QDialog> window;
        QAbstractItemView* list = nullptr;
        QTreeWidget* shown = nullptr;
        QPushButton* print = nullptr;
        if (c.history) {
            auto* history = new frmLoanHistory(w.get());
            window.reset(history);
            // The right-hand tuple holds the concrete widget types, and the assignment through tie
            // converts them to the common pointers the rest of the loop uses.
            std::tie(list, shown, print) = std::tuple(history->ListView1, history->ListView2, history->Command2);
        } else {
            auto* medias = new frmListLoanerMedias(w.get());
            window.reset(medias);
            std::tie(list, shown, print) = std::tuple(medias->List1, medias->ListView1, medias->Command1);
        }
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        for (const int row : c.clicked)
            clickRow(list, {row});
        EXPECT_EQ(rowsOf(shown, c.history ? 3 : 2).toStdString(), c.shown);

        // The file of the case before is removed, so the text read below can only come from this
        // case's print.
        QFile::remove(pdf);
        // The preview holds up the click until it closes, so what is to be done in it must be set
        // up beforehand: accept the print dialog, then trigger the preview's print action.
        reporttest::WhenPreview when([&](QPrintPreviewDialog* preview) {
            dialogs.answerPrint(true);
            tarnell::report::printAction(*preview)->trigger();
        });
        print->click();
        // Exactly one preview may open for the click.
        EXPECT_EQ(when.shown, 1);
        const QString printed = reporttest::squeezed(reporttest::pdfText(pdf));
        for (const QString& text : c.printed)
            EXPECT_TRUE(printed.contains(text)) << text.toStdString() << " in: " << printed.toStdString();
        EXPECT_FALSE(printed.contains(QString::fromLatin1(c.notPrinted))) << printed.toStdString();
    }
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(QLatin1Char('|')).toStdString();
}

} // namespace
