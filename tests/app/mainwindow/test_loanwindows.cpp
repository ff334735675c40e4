// The main window's loan commands open the loan windows: F8 lends the selected
// disks, "Edit Loaners..." opens the address book, the disk list's popup and
// the Reports menu open the loaner's disks and the loan history.

#include "app/catalogue/globals.h"
#include "app/loans/frmaddresses.h"
#include "app/loans/frmlistloanermedias.h"
#include "app/loans/frmloanhistory.h"
#include "app/loans/frmsetloaner.h"
#include "app/loans/loanglobals.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/frmmain.h"
#include "app/shared/appsettings.h"
#include "app/shared/displaytext.h"
#include "platform/settings/settingsstore.h"
#include "platform/report/preview.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/platform/report/reporttest.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace catalogtest;
using tarnell::test::ScriptedDialogs;

namespace {

// Opens a fresh catalogue with three unlent disks (3, 10 and 12) and one loaner, Ann Lee, in a
// main window for each test. The tests queue steps in a ModalScript before they trigger a command,
// because trigger() does not return until the modal dialog it opens has ended.
class LoanCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")).filePath());
        appSettings() = AppSettings();
        MainState::AppName = QStringLiteral("Tarnell");
        path = newCatalogue(dir, QStringLiteral("lent.kvr"));
        {
            // This connection lives in its own block, so it is gone before Form_Load opens the
            // same file.
            auto c = tarnell::catalogue::ConnectCatalog(path, QString());
            c->exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) "
                                   "VALUES ('Lent', '2026-01-01 00:00:00', '', 13)"));
            c->exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID) VALUES "
                                   "(3, 300, 'Three', 'CD-ROM', 1), (10, 1000, 'Ten', 'CD-ROM', 1), "
                                   "(12, 1200, 'Twelve', 'CD-ROM', 1)"));
            // The sole address gets LOANERID 1, the number the tests write into CDS to lend a disk
            // to Ann Lee.
            c->exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES ('Ann', 'Lee')"));
        }
        // A fixed clock makes the dates predictable: a loan made in a test is dated 14 March 2026
        // whenever the test runs.
        Loans::Clock = [] { return QDateTime(QDate(2026, 3, 14), QTime(10, 0)); };
        w = std::make_unique<frmMain>();
        w->Form_Load(path);
        // A fatal failure here keeps the test body from running, though TearDown still does.
        ASSERT_EQ(Globals::CurrentCatalogPath, path);
    }
    void TearDown() override
    {
        if (w)
            w->close();
        w.reset();
        // Cleared so that the fixed time does not carry over into later tests.
        Loans::Clock = nullptr;
        resetShared();
    }
    // Searches the rows for a disk number, since numbers and rows differ: with three disks, disk
    // 10 cannot be in row 10. Gives -1 for an unknown disk. Call it again after a refill, as a row
    // found earlier may no longer hold that disk.
    int rowOf(int nID) const
    {
        for (int r = 0; r < w->diskModel()->rowCount(); ++r) {
            if (w->diskModel()->diskRow(r).nID == nID)
                return r;
        }
        return -1;
    }
    // Selects the given disks and makes the last one current. The list must not be empty, because
    // last() needs an element.
    void selectDisks(const QList<int>& numbers)
    {
        w->diskList()->selectionModel()->clearSelection();
        for (const int n : numbers)
            w->diskList()->selectionModel()->select(w->diskModel()->index(rowOf(n), 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection just built.
        w->diskList()->selectionModel()->setCurrentIndex(w->diskModel()->index(rowOf(numbers.last()), 0),
                                                         QItemSelectionModel::NoUpdate);
    }
    QList<int> selectedDisks() const
    {
        QList<int> l;
        for (const QModelIndex& i : w->diskList()->selectionModel()->selectedRows())
            l << w->diskModel()->diskRow(i.row()).nID;
        // The selection model promises no order by disk number, so the numbers are sorted before a
        // test compares them.
        std::sort(l.begin(), l.end());
        return l;
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<frmMain> w;
};

TEST_F(LoanCommands, F8LendsTheSelectedDisksAndTheListShowsTheLoan)
{
    ScriptedDialogs script;
    ModalScript modal;
    selectDisks({3, 10});
    modal.then([](QDialog* d) {
        auto* lending = qobject_cast<frmSetLoaner*>(d);
        EXPECT_NE(lending, nullptr);
        // The dialog is ended even if it has the wrong class, otherwise trigger() would keep
        // waiting. A fatal assertion would leave the lambda before reaching reject().
        if (!lending) {
            d->reject();
            return;
        }
        // The main window hands the selection over as comma-separated disk numbers in a global.
        EXPECT_EQ(Globals::SelectedDiskIDs, QStringLiteral("3,10"));
        lending->Combo1->setCurrentIndex(lending->Combo1->findText(QStringLiteral("Ann Lee")));
        lending->Command2->click();
    });
    EXPECT_TRUE(w->menuItem(QStringLiteral("mnuLoaner"))->isEnabled());
    w->menuItem(QStringLiteral("mnuLoaner"))->trigger();
    EXPECT_EQ(modal.handled, 1);
    for (const int nID : {3, 10}) {
        // Columns 7, 8 and 9 hold the loaner, the loan date and the return date; with nothing else
        // entered, the loan runs one day, from 14 to 15 March.
        EXPECT_EQ(w->diskModel()->text(rowOf(nID), 7), QStringLiteral("Ann Lee"));
        EXPECT_EQ(w->diskModel()->text(rowOf(nID), 8), DisplayText::shortDate(QDate(2026, 3, 14)));
        EXPECT_EQ(w->diskModel()->text(rowOf(nID), 9), DisplayText::shortDate(QDate(2026, 3, 15)));
    }
    EXPECT_EQ(w->diskModel()->text(rowOf(12), 7), QString());
    EXPECT_EQ(selectedDisks(), (QList<int>{3, 10})) << "selected again after the refill";
}

TEST_F(LoanCommands, EditLoanersOpensTheAddressBookAndTheListFollowsItsChanges)
{
    db().exec(QStringLiteral("UPDATE CDS SET LOANERID = 1 WHERE nID = 12"));
    // The list shows the rows it has loaded, so a change made directly in the database needs a
    // reload to appear.
    w->LoadListOfDisks();
    ASSERT_EQ(w->diskModel()->text(rowOf(12), 7), QStringLiteral("Ann Lee"));
    // The menu is not opened here, so its signal is sent by hand to let the window bring the
    // items' enabled state up to date.
    Q_EMIT w->findChild<QMenu*>(QStringLiteral("mnuTools"))->aboutToShow();
    QAction* item = w->menuItem(QStringLiteral("mnuLoaners"));
    ASSERT_TRUE(item->isEnabled());
    ScriptedDialogs script;
    ModalScript modal;
    modal.then([](QDialog* d) {
        EXPECT_NE(qobject_cast<frmAddresses*>(d), nullptr) << d->windowTitle().toStdString();
        // Changed while the dialog is up, so "Anna" can reach the list only if the window reloads
        // it after the dialog has ended.
        db().exec(QStringLiteral("UPDATE ADDRESSES SET FIRSTNAME = 'Anna'"));
        d->accept();
    });
    item->trigger();
    EXPECT_EQ(w->diskModel()->text(rowOf(12), 7), QStringLiteral("Anna Lee")) << "the disk list was refilled";

    Globals::CatalogConnection.reset();
    Q_EMIT w->findChild<QMenu*>(QStringLiteral("mnuTools"))->aboutToShow();
    EXPECT_FALSE(item->isEnabled()) << "only while a catalogue is open";
}

TEST_F(LoanCommands, ThePopupOpensTheLoanersDisksWithTheDiskPreselected)
{
    db().exec(QStringLiteral("UPDATE CDS SET LOANERID = 1 WHERE nID IN (10, 12)"));
    w->LoadListOfDisks();
    selectDisks({12});
    w->prepareRecordPopup();
    QAction* item = w->menuItem(QStringLiteral("mnuListOfMediasLoanedBy"));
    ASSERT_TRUE(item->isVisible());
    ASSERT_TRUE(item->isEnabled());
    ScriptedDialogs script;
    ModalScript modal;
    modal.then([](QDialog* d) {
        auto* view = qobject_cast<frmListLoanerMedias*>(d);
        EXPECT_NE(view, nullptr);
        if (view) {
            // The loaner and the disk travel to the view through two globals, both back at -1 once
            // the command has finished.
            EXPECT_EQ(Globals::ListLoanerID, 1);
            EXPECT_EQ(Globals::ListDiskID, 12);
            EXPECT_EQ(view->List1->currentItem()->text(), QStringLiteral("Ann Lee"));
            // Disks 10 and 12 are both lent to loaner 1; the view starts on 12, the disk the
            // command was called for.
            EXPECT_EQ(view->ListView1->topLevelItemCount(), 2);
            EXPECT_EQ(view->ListView1->currentItem()->text(0), QStringLiteral("12"));
        }
        d->accept();
    });
    // Called on the view, not on the selection model, setCurrentIndex also selects the row, so
    // disk 12 is selected again when the command runs.
    w->diskList()->selectionModel()->clearSelection();
    w->diskList()->setCurrentIndex(w->diskModel()->index(rowOf(12), 0));
    item->trigger();
    EXPECT_EQ(modal.handled, 1);
    EXPECT_EQ(Globals::ListLoanerID, -1);
    EXPECT_EQ(Globals::ListDiskID, -1);
    EXPECT_TRUE(selectedDisks().contains(12));

    // The Reports menu opens the same view and the loan history.
    Q_EMIT w->findChild<QMenu*>(QStringLiteral("mnuReports"))->aboutToShow();
    ASSERT_TRUE(w->menuItem(QStringLiteral("mnuReportListLoanerMedias"))->isEnabled());
    ASSERT_TRUE(w->menuItem(QStringLiteral("mnuReportLoanHistory"))->isEnabled());
    modal.then([](QDialog* d) {
        EXPECT_NE(qobject_cast<frmListLoanerMedias*>(d), nullptr) << d->windowTitle().toStdString();
        d->accept();
    });
    modal.then([](QDialog* d) {
        EXPECT_NE(qobject_cast<frmLoanHistory*>(d), nullptr) << d->windowTitle().toStdString();
        d->accept();
    });
    w->menuItem(QStringLiteral("mnuReportListLoanerMedias"))->trigger();
    w->menuItem(QStringLiteral("mnuReportLoanHistory"))->trigger();
    // One dialog came from the popup and two from the Reports menu; their steps were queued in the
    // order the items are triggered.
    EXPECT_EQ(modal.handled, 3);
    EXPECT_EQ(Globals::OpenDialogCount, 0);
}

TEST_F(LoanCommands, TheLoanWindowsPrintTheirReports)
{
    db().exec(QStringLiteral("UPDATE CDS SET LOANERID = 1, LOANDATE = '2026-03-01 00:00:00' WHERE nID = 10"));
    // A finished loan of disk 3, tied to it by serial number 300; the disk's own row in CDS
    // carries no loan.
    db().exec(QStringLiteral("INSERT INTO LoanerHistory (LOANERNAME, LOANEDDATE, RETURNDATE, COMMENTS, SERIALNO, "
                             "ACTUALRETURNDATE, LOANERID) VALUES ('Ann Lee', '2026-02-01 00:00:00', NULL, NULL, 300, "
                             "'2026-02-10 00:00:00', 1)"));
    const QString pdf = dir.filePath(QStringLiteral("loans.pdf"));
    reporttest::PrintToPdf dialogs(pdf);
    QStringList captions;
    QStringList printed;
    // Presses the window's print button and prints from the preview it opens.
    const auto printFrom = [&](QPushButton* button) {
        // Both reports print to the same file, so the earlier one is removed; otherwise a failed
        // second print would leave the first report's text to be read.
        QFile::remove(pdf);
        reporttest::WhenPreview when([&](QPrintPreviewDialog* preview) {
            captions << preview->windowTitle();
            // The answer to the print dialog is set before the action is triggered, because the
            // action asks for it at once.
            dialogs.answerPrint(true);
            tarnell::report::printAction(*preview)->trigger();
        });
        EXPECT_TRUE(button->isEnabled());
        button->click();
        EXPECT_EQ(when.shown, 1);
        printed << reporttest::squeezed(reporttest::pdfText(pdf));
    };
    ModalScript modal;
    modal.then([&](QDialog* d) {
        auto* view = qobject_cast<frmListLoanerMedias*>(d);
        EXPECT_NE(view, nullptr);
        if (view) {
            view->List1->setCurrentRow(0);
            printFrom(view->Command1);
        }
        d->accept();
    });
    modal.then([&](QDialog* d) {
        auto* history = qobject_cast<frmLoanHistory*>(d);
        EXPECT_NE(history, nullptr);
        if (history) {
            history->Option1[0]->click();
            // The history report is about the chosen disk, which is why its heading below names
            // 0003 - Three.
            history->ListView1->setCurrentItem(history->ListView1->topLevelItem(0)); // disk 3
            printFrom(history->Command2);
        }
        d->accept();
    });
    Q_EMIT w->findChild<QMenu*>(QStringLiteral("mnuReports"))->aboutToShow();
    w->menuItem(QStringLiteral("mnuReportListLoanerMedias"))->trigger();
    w->menuItem(QStringLiteral("mnuReportLoanHistory"))->trigger();
    EXPECT_EQ(modal.handled, 2);
    EXPECT_EQ(captions, (QStringList{"Tarnell - List of loaner Medias", "Tarnell - Media/Loaner History"}));
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("Loaner Name: Ann Lee (ID:1)"))) << printed[0].toStdString();
    EXPECT_TRUE(printed[0].contains(QStringLiteral("10 Ten")));
    // Disk 12 is not lent, so it must not appear among the loaner's disks.
    EXPECT_FALSE(printed[0].contains(QStringLiteral("Twelve")));
    EXPECT_TRUE(printed[1].contains(QStringLiteral("LOAN HISTORY FOR MEDIA: 0003 - Three"))) << printed[1].toStdString();
    EXPECT_TRUE(printed[1].contains(QStringLiteral("3 Three Ann Lee")));
    EXPECT_TRUE(printed[1].contains(QStringLiteral("Lent [lent.kvr] Page 1 of 1")));
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(Globals::OpenDialogCount, 0);
}

} // namespace
