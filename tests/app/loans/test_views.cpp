// The disks lent to one loaner and the loan history window: what they list,
// in which order, what they preselect and remember, and the lending window
// opened from the loaner's list.

#include "tests/app/loans/loanstest.h"

#include "app/loans/frmlistloanermedias.h"
#include "app/loans/frmloanhistory.h"
#include "app/loans/frmsetloaner.h"
#include "app/loans/loans.h"
#include "platform/settings/settingsstore.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace loanstest;
using catalogtest::ModalScript;

namespace {

// Flattens a tree list into one string per top-level row, cells joined by a bar, so that a single
// comparison checks texts, empty cells and row order together. Five columns of which the last
// three are empty give "20|Twenty|||".
QStringList rowTexts(const QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList headers(const QTreeWidget* list)
{
    QStringList h;
    for (int c = 0; c < list->columnCount(); ++c)
        h << list->headerItem()->text(c);
    return h;
}

// Answers the first cell of the current row, but only when that row is also selected: Qt can keep
// a current item that is not selected. An empty string therefore stands for both "no current row"
// and "current but not selected".
QString current(const QTreeWidget* list)
{
    const QTreeWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item->text(0) : QString();
}

// Two loaners with disks lent to them now. Ann has disk 12 with a return date and a note, and disk
// 3 with neither; Bob has disk 20. The order in which the rows are added differs on purpose from
// the order the lists are expected to show.
class LoanerMedias : public LoansTest {
protected:
    void SetUp() override
    {
        LoansTest::SetUp();
        MainState::AppName = QStringLiteral("Tarnell");
        addDisk(3, QStringLiteral("Three"), QStringLiteral("FLOPPYDISK"));
        addDisk(12, QStringLiteral("Twelve"));
        addDisk(20, QStringLiteral("Twenty"));
        // Bob is added before Ann, yet the tests expect Ann in row 0, so a list in order of
        // insertion would fail.
        bob = addLoaner(QStringLiteral("Bob"), QStringLiteral("Stone"));
        ann = addLoaner(QStringLiteral("Ann"));
        // Disk 12 is lent first and has the earlier date, while disk 3 is expected on top. Neither
        // insertion order nor loan date gives that, and sorting the numbers as text would put "12"
        // before "3".
        lend(12, ann, QStringLiteral("2026-02-01 00:00:00"), QStringLiteral("2026-02-10 18:45:00"),
             QStringLiteral("a note"));
        lend(3, ann, QStringLiteral("2026-02-02 00:00:00"));
        lend(20, bob);
    }
    qint32 bob = 0;
    qint32 ann = 0;
};

// Builds the window four times with different values in Globals::ListLoanerID and
// Globals::ListDiskID. They have to be set before each construction, because the preselection is
// checked right after the constructor, without showing the window.
TEST_F(LoanerMedias, TheFirstLoanerOrTheOneHandedIsShownWithTheDisksLentToItNow)
{
    ScriptedDialogs script;
    // With -1 in both, nothing is handed over: the first loaner is chosen and no disk is selected.
    // The globals outlive a window, so leftovers from elsewhere would change the result.
    Globals::ListLoanerID = -1;
    Globals::ListDiskID = -1;
    {
        frmListLoanerMedias w(nullptr);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("List Loaner Media's"));
        EXPECT_EQ(w.List1->count(), 2);
        // The trailing space is expected: the text is first name, space, last name, and Ann has no
        // last name.
        EXPECT_EQ(w.List1->item(0)->text(), QStringLiteral("Ann "));
        EXPECT_EQ(w.List1->currentRow(), 0);
        EXPECT_EQ(headers(w.ListView1),
                  (QStringList{"ID", "TITLE", "LOANED DATE", "RETURN DATE", "NOTE"}));
        // Disk 3 has no return date and no note, so its row ends in two empty cells. Disk 12 fills
        // both, the return date with its time 18:45 and the note as "..." instead of its text.
        EXPECT_EQ(rowTexts(w.ListView1),
                  (QStringList{"3|Three|" + shown(QDate(2026, 2, 2)) + "||",
                               "12|Twelve|" + shown(QDate(2026, 2, 1)) + "|" + shown(QDate(2026, 2, 10), QTime(18, 45)) + "|..."}))
            << "plain numbers, the dates in the locale, a mark for a note";
        EXPECT_EQ(current(w.ListView1), QString());
        EXPECT_FALSE(w.Command1->isEnabled()) << "no printed report yet";
        // Choosing the other loaner lists its disks.
        w.List1->setCurrentRow(1);
        EXPECT_EQ(rowTexts(w.ListView1), QStringList{QStringLiteral("20|Twenty|||")});
    }
    // From the disk list's popup: the loaner and the disk handed.
    Globals::ListLoanerID = ann;
    Globals::ListDiskID = 12;
    {
        frmListLoanerMedias w(nullptr);
        EXPECT_EQ(w.List1->currentItem()->text(), QStringLiteral("Ann "));
        EXPECT_EQ(current(w.ListView1), QStringLiteral("12"));
    }
    Globals::ListLoanerID = bob;
    Globals::ListDiskID = 12; // not lent to Bob: no disk selected
    {
        frmListLoanerMedias w(nullptr);
        EXPECT_EQ(w.List1->currentItem()->text(), QStringLiteral("Bob Stone"));
        EXPECT_EQ(current(w.ListView1), QString());
    }
    Globals::ListLoanerID = 555; // no such loaner: the first stays
    // ListDiskID still holds 12 from the block above; here the loaner row alone is checked.
    frmListLoanerMedias w(nullptr);
    EXPECT_EQ(w.List1->currentRow(), 0);
    EXPECT_TRUE(script.messages().isEmpty());
}

// Calls the double-click handler directly. It opens the lending window modally, so the call
// returns only after the scripted step has ended the loan, and the list must be up to date by
// then.
TEST_F(LoanerMedias, ADoubleClickOpensTheLendingWindowForThatDiskAndTheListFollows)
{
    ScriptedDialogs script;
    ModalScript modal;
    // Handing over disk 12 preselects its row, which gives the double-click a disk to act on.
    Globals::ListLoanerID = ann;
    Globals::ListDiskID = 12;
    frmListLoanerMedias w(nullptr);
    w.show();
    // Queued before the double-click, since that call blocks until the dialog is gone. If some
    // other dialog comes up, it is rejected so that the test fails instead of hanging.
    modal.then([&](QDialog* d) {
        auto* lending = qobject_cast<frmSetLoaner*>(d);
        EXPECT_NE(lending, nullptr);
        EXPECT_EQ(Globals::SelectedDiskIDs, QStringLiteral("12"));
        if (lending)
            lending->Command3->click(); // the loan ends
        else
            d->reject();
    });
    w.ListView1_DblClick();
    // Ann had disks 3 and 12; with the loan of 12 ended, one row is left.
    EXPECT_EQ(rowTexts(w.ListView1).size(), 1) << "the disk is no longer listed";
    EXPECT_EQ(current(w.ListView1), QString());
    // The fixture finishes no loan, so the single history row comes from the click in the lending
    // window.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LoanerHistory")), 1);

    // Esc does not close the view.
    QTest::keyClick(w.ListView1, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    // On a read-only catalogue a double-click does nothing, and says nothing.
    makeReadOnly();
    // The refresh left no row selected. Without choosing one again, the double-click would do
    // nothing for lack of a disk, whatever the state of the catalogue.
    w.ListView1->setCurrentItem(w.ListView1->topLevelItem(0));
    w.ListView1_DblClick();
}

// Puts a recorder in place of the report and notes the loaner ID that the window leaves in
// Globals::ReportLoanerID at the moment of the call. The hook is set before the window is built,
// because Command1 is expected to be enabled straight after construction.
TEST_F(LoanerMedias, PrintReportNeedsALoanerAndHandsItToTheReport)
{
    QList<qint32> printed;
    Loans::Reports.showLoanerMedias = [&](QWidget*) { printed << Globals::ReportLoanerID; };
    ScriptedDialogs script;
    {
        Globals::ListLoanerID = bob;
        frmListLoanerMedias w(nullptr);
        EXPECT_TRUE(w.Command1->isEnabled());
        w.Command1->click();
    }
    EXPECT_EQ(printed, QList<qint32>{bob});
    // Without addresses the next window has no loaner to choose, although ListLoanerID still names
    // Bob. The click must then end in the warning, and the recorder must stay at one entry.
    db().exec(QStringLiteral("DELETE FROM ADDRESSES"));
    script.answer(Answer::OK);
    frmListLoanerMedias w(nullptr);
    w.Command1->click();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().front().text, QStringLiteral("Please select loaner!"));
    EXPECT_EQ(script.shown().front().title, QStringLiteral("Tarnell"));
    EXPECT_EQ(script.shown().front().icon, tarnell::dialogs::Icon::Exclamation);
    EXPECT_EQ(printed.size(), 1);
}

// Three finished loans over three disks: disk 1 lent to Ann and later to Bob, disk 3 lent to Ann
// and then deleted, disk 2 never lent. That covers a disk with several loans, one with none, and
// history whose disk is gone.
class LoanHistory : public LoansTest {
protected:
    void SetUp() override
    {
        LoansTest::SetUp();
        MainState::AppName = QStringLiteral("Tarnell");
        // The remembered view, disk and loaner lie in the settings store, where an earlier test
        // may have written them. Removing the three keys makes the first opening fall back to its
        // defaults.
        tarnell::SettingsStore::forApp().remove(QStringLiteral("rpLoanHist"), QStringLiteral("BYM"));
        tarnell::SettingsStore::forApp().remove(QStringLiteral("rpLoanHist"), QStringLiteral("SERIALNO"));
        tarnell::SettingsStore::forApp().remove(QStringLiteral("rpLoanHist"), QStringLiteral("LOANERID"));
        addDisk(1, QStringLiteral("One"));
        addDisk(2, QStringLiteral("Two"), QStringLiteral("audiodisc"));
        addDisk(3, QStringLiteral("Three"));
        ann = addLoaner(QStringLiteral("Ann"), QStringLiteral("Lee"));
        bob = addLoaner(QStringLiteral("Bob"));
        // Three finished loans, each ended a day later than the one before.
        endLoan(1, ann, QStringLiteral("first"), 1);
        endLoan(3, ann, QStringLiteral("lost the box"), 2);
        endLoan(1, bob, QString(), 3);
        // Deleted after its loan has reached the history, so the history row stays behind without
        // a matching disk.
        db().exec(QStringLiteral("DELETE FROM CDS WHERE nID = 3"));
    }
    // Lends a disk in January and ends the loan in February on the same day of the month: day 2
    // gives a loan from 2026-01-02 and a return on 2026-02-02 at 9:00. The day must be a single
    // digit, as the text puts a fixed 0 before it.
    void endLoan(int nID, qint32 loaner, const QString& note, int day)
    {
        lend(nID, loaner, QStringLiteral("2026-01-0%1 00:00:00").arg(day));
        // A change that names no new loaner ends the loan; the note goes with it into the history.
        Loans::LoanChange end;
        end.note = note;
        ASSERT_EQ(Loans::ApplyLoan(db(), {nID}, end, QDateTime(QDate(2026, 2, day), QTime(9, 0))), 1);
    }
    QString setting(const char* key) const
    {
        return tarnell::SettingsStore::forApp().value(QStringLiteral("rpLoanHist"), QString::fromLatin1(key), "<none>");
    }
    qint32 ann = 0;
    qint32 bob = 0;
};

// Follows one window through both views, closes it, and opens it twice more: once with the choice
// just written and once with stored values that match nothing.
TEST_F(LoanHistory, ByMediaAndByLoanerNewestFirstWithDeletedDisksAndTheChoiceRemembered)
{
    ScriptedDialogs script;
    const QString returned1 = shown(QDate(2026, 2, 1), QTime(9, 0));
    const QString returned2 = shown(QDate(2026, 2, 2), QTime(9, 0));
    const QString returned3 = shown(QDate(2026, 2, 3), QTime(9, 0));
    {
        frmLoanHistory w(nullptr);
        // Child widgets report isVisible() as true only once their window is shown, so the checks
        // on which list is visible need this.
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Loan History"));
        EXPECT_TRUE(w.Option1[0]->isChecked()) << "first opening: By Media";
        EXPECT_TRUE(w.ListView1->isVisible());
        EXPECT_FALSE(w.List1->isVisible());
        // Disk 3 is missing because its row was deleted.
        EXPECT_EQ(rowTexts(w.ListView1), (QStringList{"0001|One", "0002|Two"}));
        EXPECT_EQ(current(w.ListView1), QStringLiteral("0001"));
        EXPECT_EQ(w.List1->currentItem()->text(), QStringLiteral("001 - Ann Lee")) << "the first loaner, hidden";
        EXPECT_EQ(headers(w.ListView2), (QStringList{"ID", "Title", "Loaner", "Loaned Date", "Return Date",
                                                     "Actual Return Date"}));
        // Disk 1 came back from Ann on 1 February and from Bob on 3 February, so Bob's loan is on
        // top. The empty cell is the agreed return date, which neither loan had.
        EXPECT_EQ(rowTexts(w.ListView2),
                  (QStringList{"0001|One|Bob |" + shown(QDate(2026, 1, 3)) + "||" + returned3,
                               "0001|One|Ann Lee|" + shown(QDate(2026, 1, 1)) + "||" + returned1}))
            << "newest first";
        // Bob's loan was ended with an empty note; the row below it is Ann's, with the note
        // "first".
        EXPECT_EQ(w.txtNote->toPlainText(), QString());
        w.ListView2->setCurrentItem(w.ListView2->topLevelItem(1));
        EXPECT_EQ(w.txtNote->toPlainText(), QStringLiteral("first"));

        // The second disk has no history.
        w.ListView1->setCurrentItem(w.ListView1->topLevelItem(1));
        EXPECT_EQ(w.ListView2->topLevelItemCount(), 0);
        // The note must go together with the rows, or "first" would stay beside a disk without
        // loans.
        EXPECT_EQ(w.txtNote->toPlainText(), QString());
        // Back to disk 1, since the disk chosen at closing is the one remembered: serial 1001
        // below.
        w.ListView1->setCurrentItem(w.ListView1->topLevelItem(0));

        // By Loaner: a deleted disk's loan keeps its place, without number or title.
        w.Option1[1]->click();
        EXPECT_FALSE(w.ListView1->isVisible());
        EXPECT_TRUE(w.List1->isVisible());
        EXPECT_EQ(rowTexts(w.ListView2),
                  (QStringList{"||Ann Lee|" + shown(QDate(2026, 1, 2)) + "||" + returned2,
                               "0001|One|Ann Lee|" + shown(QDate(2026, 1, 1)) + "||" + returned1}));
        w.ListView2->setCurrentItem(w.ListView2->topLevelItem(0));
        EXPECT_EQ(w.txtNote->toPlainText(), QStringLiteral("lost the box"));
        // Bob is now the loaner to be remembered, and his one loan is listed.
        w.List1->setCurrentRow(1);
        EXPECT_EQ(w.ListView2->topLevelItemCount(), 1);
        // Esc closes it; the choice is written.
        QTest::keyClick(w.ListView2, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    }
    // The stored view is the index of the chosen option: 1 for By Loaner, 0 for By Media. The disk
    // is stored by its serial, not by its number. Keys are found whatever their case, as this test
    // and the fixture spell them differently.
    EXPECT_EQ(setting("BYM"), QStringLiteral("1"));
    EXPECT_EQ(setting("SerialNO"), QStringLiteral("1001"));
    EXPECT_EQ(setting("LoanerID"), QString::number(bob));

    // Opened again: the same view, disk and loaner.
    {
        frmLoanHistory w(nullptr);
        EXPECT_TRUE(w.Option1[1]->isChecked());
        EXPECT_EQ(w.List1->currentItem()->text(), QStringLiteral("002 - Bob "));
        EXPECT_EQ(rowTexts(w.ListView2).size(), 1);
        w.Option1[0]->click(); // the disk chosen before is still chosen
        EXPECT_EQ(current(w.ListView1), QStringLiteral("0001"));
        EXPECT_EQ(rowTexts(w.ListView2).size(), 2);
        w.Command1->click();
    }
    EXPECT_EQ(setting("BYM"), QStringLiteral("0"));

    // Stored values that name nothing leave the first rows chosen.
    tarnell::SettingsStore::forApp().setValue(QStringLiteral("rpLoanHist"), QStringLiteral("serialno"), "4711");
    // None of the three values fits: 4711 is no disk's serial, "x" is no number and 7 is neither
    // view. Each falls back on its own to the first choice.
    tarnell::SettingsStore::forApp().setValue(QStringLiteral("rpLoanHist"), QStringLiteral("loanerid"), "x");
    tarnell::SettingsStore::forApp().setValue(QStringLiteral("rpLoanHist"), QStringLiteral("bym"), "7");
    frmLoanHistory w(nullptr);
    EXPECT_TRUE(w.Option1[0]->isChecked());
    EXPECT_EQ(current(w.ListView1), QStringLiteral("0001"));
    EXPECT_EQ(w.List1->currentRow(), 0);
    EXPECT_TRUE(script.messages().isEmpty());
}

// A window that goes without being closed (the program ending while it is
// open) writes the choice too.
TEST_F(LoanHistory, TheChoiceIsWrittenAlsoWhenTheWindowGoesWithoutClosing)
{
    {
        // The block ends without close(), so the destructor alone has to write the choice before
        // the settings are read.
        frmLoanHistory w(nullptr);
        w.show();
        w.Option1[1]->click();
    }
    EXPECT_EQ(setting("BYM"), QStringLiteral("1"));
    EXPECT_EQ(setting("LoanerID"), QString::number(ann));
}

// Prints once from each view, then once from each with nothing selected, which must warn instead
// of calling the report.
TEST_F(LoanHistory, PrintHandsTheDiskOrTheLoanerToTheReport)
{
    QStringList printed;
    // The recorder reads ReportByMedia first, as it decides whether the serial or the loaner ID is
    // the value that counts.
    Loans::Reports.showLoanerHistory = [&](QWidget*) {
        printed << (Globals::ReportByMedia ? QStringLiteral("serial %1").arg(Globals::ReportSerial)
                                           : QStringLiteral("loaner %1").arg(Globals::ReportLoanerID));
    };
    ScriptedDialogs script;
    {
        frmLoanHistory w(nullptr);
        EXPECT_TRUE(w.Command2->isEnabled());
        w.Command2->click();
        w.Option1[1]->click();
        w.Command2->click();
        // Nothing chosen: the warnings.
        w.List1->clearSelection();
        // One answer for each warning to come: the loaner's first, then the media's.
        script.answer(Answer::OK).answer(Answer::OK);
        w.Command2->click();
        w.Option1[0]->click();
        // Qt's clearSelection() leaves the current item in place, so the window has to go by the
        // selection; going by the current row alone would print again.
        w.ListView1->clearSelection();
        w.Command2->click();
        w.Command1->click();
    }
    EXPECT_EQ(printed, (QStringList{QStringLiteral("serial 1001"), QStringLiteral("loaner %1").arg(ann)}));
    EXPECT_EQ(script.messages(), (QStringList{QStringLiteral("Please select a Loaner!"), QStringLiteral("Please select a Media!")}));
    EXPECT_EQ(script.shown().front().title, QStringLiteral("Tarnell"));
    // Closing with nothing selected overwrites the remembered choice: 0 for the disk and -1 for
    // the loaner.
    EXPECT_EQ(setting("SERIALNO"), QStringLiteral("0")) << "no disk chosen";
    EXPECT_EQ(setting("LOANERID"), QStringLiteral("-1")) << "no loaner chosen";
}

TEST_F(LoanHistory, WithoutReportsPrintStaysOffAndAFailingQueryIsShown)
{
    ScriptedDialogs script;
    {
        frmLoanHistory w(nullptr);
        EXPECT_FALSE(w.Command2->isEnabled());
        w.Command1->click();
    }
    // With the table renamed, the history query already fails while the window is being built.
    // That is why the answer is queued before the constructor and the message is checked right
    // after it.
    db().exec(QStringLiteral("ALTER TABLE LoanerHistory RENAME TO GoneHistory"));
    script.answer(Answer::OK);
    frmLoanHistory w(nullptr);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().front().icon, tarnell::dialogs::Icon::Critical);
    EXPECT_TRUE(script.messages().front().contains(QStringLiteral("LoanerHistory")));
    w.Command1->click();
}

} // namespace
