// The lending window: what it shows for the first disk, dates typed in the
// user's locale, lending several disks, changing and ending loans with the
// history rows they write, and what it refuses.

#include "tests/app/loans/loanstest.h"

#include "app/loans/frmaddresses.h"
#include "app/loans/frmsetloaner.h"
#include "tests/support/localescope.h"
#include "tests/support/timezonescope.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace loanstest;
using catalogtest::ModalScript;

namespace {

// Works the lending window as a user would: it hands disk numbers over in
// Globals::SelectedDiskIDs, builds frmSetLoaner, fills its boxes, clicks a button and reads the
// CDS and LoanerHistory rows back by SQL. The numbers must be set before the window is built,
// because its constructor already reads them and fills the boxes from the first disk. Command2
// writes the boxes to the disks, Command3 ends the loans and Command4 opens the address book. A
// message the window will show needs its answer queued in ScriptedDialogs beforehand. Each test
// starts with three disks not lent and two loaners.
class Lending : public LoansTest {
protected:
    void SetUp() override
    {
        LoansTest::SetUp();
        addDisk(3, QStringLiteral("Three"));
        addDisk(10, QStringLiteral("Ten"));
        addDisk(12, QStringLiteral("Twelve"));
        // Bob is added before Ann, so a list that shows Ann first cannot simply be in the order of
        // adding.
        bob = addLoaner(QStringLiteral("Bob"), QStringLiteral("Stone"));
        // Ann has no last name and is therefore listed as "Ann " with a blank at the end; the
        // tests have to choose her by that exact text.
        ann = addLoaner(QStringLiteral("Ann"));
    }
    static QStringList choices(const frmSetLoaner& w)
    {
        QStringList l;
        for (int i = 0; i < w.Combo1->count(); ++i)
            l << w.Combo1->itemText(i);
        return l;
    }
    // Returns nothing because ASSERT_GE needs a void function. A missing entry, for which findText
    // gives -1, ends only this helper: the test goes on with the old choice, marked as failed.
    static void choose(frmSetLoaner& w, const QString& text)
    {
        const int at = w.Combo1->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        w.Combo1->setCurrentIndex(at);
    }
    // A column name cannot be bound as a parameter, so it is joined into the statement and must be
    // a literal from the tests; the disk number is bound.
    QString column(const char* name, int nID) const
    {
        const QVariant v = value(QStringLiteral("SELECT ") + QString::fromLatin1(name) + QStringLiteral(" FROM CDS WHERE nID = ?"), nID);
        // Null gets a text of its own so that it differs from an empty one.
        return v.isValid() ? v.toString() : QStringLiteral("<null>");
    }
    // A date and time typed as the locale writes them, with minutes only.
    static QString typed(const QDate& date, int hour, int minute)
    {
        // Only the minutes are padded: 14 and 5 give "14:05", 2 and 30 give "2:30". There is no AM
        // or PM, so in English too the hour is typed on the 24-hour clock.
        return DisplayText::shortDate(date) + QLatin1Char(' ')
            + QStringLiteral("%1:%2").arg(hour).arg(minute, 2, 10, QLatin1Char('0'));
    }

    // Both ids are set by SetUp; GoogleTest builds a new fixture for each test, so none sees the
    // ids of another.
    qint32 bob = 0;
    qint32 ann = 0;
};

TEST_F(Lending, SeveralDisksAreLentWithTheDatesTypedInTheLocale)
{
    ScriptedDialogs script;
    Globals::SelectedDiskIDs = QStringLiteral("3,10");
    frmSetLoaner w(nullptr);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Loaner options"));
    EXPECT_EQ(choices(w), (QStringList{QStringLiteral("None (clear)"), QStringLiteral("Ann "), QStringLiteral("Bob Stone")}));
    EXPECT_EQ(w.Combo1->currentIndex(), 0) << "a disk not lent opens with None (clear)";
    // The fixture's clock stands at 2026-03-14, so the prefilled dates are fixed and do not depend
    // on the day of the run.
    EXPECT_EQ(w.Text2->text(), DisplayText::shortDate(QDate(2026, 3, 14))) << "today";
    EXPECT_EQ(w.Text1->text(), DisplayText::shortDate(QDate(2026, 3, 15))) << "tomorrow";
    EXPECT_EQ(w.Text2->text(), german() ? QStringLiteral("14.03.2026") : QStringLiteral("3/14/2026"));

    choose(w, QStringLiteral("Bob Stone"));
    // Only the return date is typed. The loaned date stays as prefilled, and so the check below
    // also shows that the window can read its own text.
    w.Text1->setText(typed(QDate(2026, 4, 1), 14, 30));
    w.txtNote->setPlainText(QStringLiteral("both in one bag"));
    w.Command2->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(script.messages().isEmpty());
    for (const int nID : {3, 10}) {
        EXPECT_EQ(column("LOANERID", nID), QString::number(bob));
        // A date without a time is stored with midnight, in the same full form as one with a time.
        EXPECT_EQ(column("LOANDATE", nID), QStringLiteral("2026-03-14 00:00:00"));
        EXPECT_EQ(column("RETURNDATE", nID), QStringLiteral("2026-04-01 14:30:00")) << "kept with its time";
        EXPECT_EQ(column("LOANERNOTE", nID), QStringLiteral("both in one bag"));
    }
    // Disk 12 was not among the numbers handed over and keeps its Null.
    EXPECT_EQ(column("LOANERID", 12), QStringLiteral("<null>"));
    EXPECT_EQ(Globals::SelectedDiskIDs, QStringLiteral("3,10")) << "the caller can select them again";
}

TEST_F(Lending, ALentDiskShowsItsLoanAndClearingWritesTheHistory)
{
    lend(3, bob, QStringLiteral("2026-02-01 00:00:00"), QStringLiteral("2026-02-10 18:45:00"), QStringLiteral("first"));
    // Disk 10 has no return date while disk 3 has one, so the two cannot be mixed up when only the
    // first of them is shown.
    lend(10, bob, QStringLiteral("2026-02-03 00:00:00"), QVariant(), QStringLiteral("second"));
    ScriptedDialogs script;
    {
        // The order of the numbers matters: 10 stands first, so the boxes show disk 10, although 3
        // is the lower number.
        Globals::SelectedDiskIDs = QStringLiteral("10,3");
        frmSetLoaner w(nullptr);
        EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("Bob Stone"));
        EXPECT_EQ(w.Text2->text(), shown(QDate(2026, 2, 3)));
        // Tomorrow is filled in only for a disk not lent. Filled in here, it would be stored by OK
        // as a return date this loan never had.
        EXPECT_EQ(w.Text1->text(), QString()) << "a loaned date present leaves the return date empty";
        EXPECT_EQ(w.txtNote->toPlainText(), QStringLiteral("second")) << "only the first disk's note";
    }
    {
        Globals::SelectedDiskIDs = QStringLiteral("3");
        frmSetLoaner w(nullptr);
        EXPECT_EQ(w.Text1->text(), shown(QDate(2026, 2, 10), QTime(18, 45))) << "a date with its time";
    }
    // The loaner is renamed; then both loans end with the note as edited.
    db().exec(QStringLiteral("UPDATE ADDRESSES SET FIRSTNAME = 'Robert' WHERE FIRSTNAME = 'Bob'"));
    Globals::SelectedDiskIDs = QStringLiteral("10,3");
    frmSetLoaner w(nullptr);
    // The box showed only disk 10's note, but the edited text goes into the history of both disks;
    // disk 3's "first" does not appear there.
    w.txtNote->setPlainText(QStringLiteral("both back"));
    w.Command3->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    auto q = db().prepare(QStringLiteral("SELECT LOANERNAME, LOANEDDATE, RETURNDATE, COMMENTS, SERIALNO, "
                                         "ACTUALRETURNDATE, LOANERID FROM LoanerHistory ORDER BY ID"));
    QStringList rows;
    while (q.step()) {
        QStringList cells;
        for (int i = 0; i < 7; ++i)
            cells << (q.isNull(i) ? QStringLiteral("<null>") : q.text(i));
        rows << cells.join(QLatin1Char('|'));
    }
    const QString id = QString::number(bob);
    // The rows come in the order handed over, disk 10 and then disk 3. Each keeps the dates of its
    // own disk, while the comment, the new name and the time of return are the same in both.
    EXPECT_EQ(rows, (QStringList{"Robert Stone|2026-02-03 00:00:00|<null>|both back|1010|2026-03-14 10:20:30|" + id,
                                 "Robert Stone|2026-02-01 00:00:00|2026-02-10 18:45:00|both back|1003|2026-03-14 10:20:30|" + id}));
    for (const int nID : {3, 10}) {
        EXPECT_EQ(column("LOANERID", nID), QStringLiteral("-1"));
        // Joining the three columns checks them in one comparison; a value left in one of them
        // would show up in the failure.
        EXPECT_EQ(column("LOANDATE", nID) + column("RETURNDATE", nID) + column("LOANERNOTE", nID),
                  QStringLiteral("<null><null><null>"));
    }
}

// Stored dates are wall-clock times: a loan lent in the hour that summer time
// skips is stored with its time, shown with it again, and ended with it in the
// history, in every zone; a stored date that no reader knows goes into the
// history as it is stored, never as an empty date.
TEST_F(Lending, ALoanInTheHourSummerTimeSkipsKeepsItsDatesInEveryZone)
{
    // Reads the rows by ID at each call, so it can be used again after the table has been emptied.
    // Null is written out, to tell it from an empty date.
    const auto history = [&] {
        auto q = db().prepare(QStringLiteral("SELECT LOANEDDATE, RETURNDATE, SERIALNO FROM LoanerHistory ORDER BY ID"));
        QStringList rows;
        while (q.step())
            rows << (q.isNull(0) ? QStringLiteral("<null>") : q.text(0)) + QLatin1Char('|')
                    + (q.isNull(1) ? QStringLiteral("<null>") : q.text(1)) + QLatin1Char('|') + q.text(2);
        return rows;
    };
    ScriptedDialogs script;
    for (const char* zone : tarnell::test::kZones) {
        SCOPED_TRACE(zone);
        // Holds for one pass of the loop. The windows below are built and closed inside it, so
        // that storing, showing and ending the loan all happen in the same zone.
        tarnell::test::TimeZoneScope scope(zone);
        // Without this the rows of earlier zones would pile up, and the single row expected at the
        // end of the pass would not match.
        db().exec(QStringLiteral("DELETE FROM LoanerHistory"));
        Globals::SelectedDiskIDs = QStringLiteral("3");
        {
            frmSetLoaner w(nullptr);
            choose(w, QStringLiteral("Bob Stone"));
            // Under the European rule clocks jump from 2:00 to 3:00 on this day, so 2:30 does not
            // exist there as local time. Handled as a local moment it would be shifted by an hour;
            // it has to stay a plain date and time.
            w.Text2->setText(typed(QDate(2026, 3, 29), 2, 30));
            w.Text1->setText(typed(QDate(2026, 10, 25), 2, 30)); // the hour that comes twice
            w.Command2->click();
            EXPECT_EQ(w.result(), QDialog::Accepted);
        }
        EXPECT_EQ(column("LOANDATE", 3), QStringLiteral("2026-03-29 02:30:00"));
        EXPECT_EQ(column("RETURNDATE", 3), QStringLiteral("2026-10-25 02:30:00"));
        {
            frmSetLoaner w(nullptr);
            EXPECT_EQ(w.Text2->text(), shown(QDate(2026, 3, 29), QTime(2, 30)));
            EXPECT_EQ(w.Text1->text(), shown(QDate(2026, 10, 25), QTime(2, 30)));
            // Ending the loan also puts the disk back to not lent, so the next zone starts from
            // the same state.
            w.Command3->click();
            EXPECT_EQ(w.result(), QDialog::Accepted);
        }
        EXPECT_EQ(history(), QStringList{QStringLiteral("2026-03-29 02:30:00|2026-10-25 02:30:00|1003")});
    }
    EXPECT_TRUE(script.messages().isEmpty());

    db().exec(QStringLiteral("DELETE FROM LoanerHistory"));
    // Neither text is in the form the window writes. The history has to get them character for
    // character, so ending a loan copies the stored text; reading and writing it anew would lose
    // the T or the whole date.
    lend(10, bob, QStringLiteral("29.03.2026"), QStringLiteral("2026-03-29T02:30:00"));
    Globals::SelectedDiskIDs = QStringLiteral("10");
    frmSetLoaner w(nullptr);
    w.Command3->click();
    EXPECT_EQ(history(), QStringList{QStringLiteral("29.03.2026|2026-03-29T02:30:00|1010")});
}

TEST_F(Lending, InArabicThePrefilledDatesLendAndClearEndsTheLoanWithoutReadingTheBoxes)
{
    // Set before the window is built, since the dates are prefilled in the constructor. Arabic as
    // written in Egypt has its own digits, which OK must be able to read back.
    tarnell::test::LocaleScope arabic{QLocale(QStringLiteral("ar_EG"))};
    ScriptedDialogs script;
    Globals::SelectedDiskIDs = QStringLiteral("3");
    {
        frmSetLoaner w(nullptr);
        choose(w, QStringLiteral("Bob Stone"));
        // Neither date box is touched: 2026-03-14 and 2026-03-15 below come from the prefilled
        // texts alone.
        w.Command2->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(script.messages().isEmpty()) << qPrintable(script.messages().join(QLatin1Char('\n')));
    EXPECT_EQ(column("LOANDATE", 3), QStringLiteral("2026-03-14 00:00:00"));
    EXPECT_EQ(column("RETURNDATE", 3), QStringLiteral("2026-03-15 00:00:00"));

    // Replaces the loan just made with one whose return date has a time, so that the time is shown
    // and read in Arabic too.
    lend(3, bob, QStringLiteral("2026-03-14 00:00:00"), QStringLiteral("2026-03-20 18:45:00"), QStringLiteral("note"));
    {
        frmSetLoaner w(nullptr);
        EXPECT_EQ(DisplayText::readDate(w.Text1->text()), QDateTime(QDate(2026, 3, 20), QTime(18, 45), Qt::UTC))
            << "shown with its time, and read back";
        // Ending a loan uses the stored dates, never the boxes.
        w.Text2->setText(QStringLiteral("next friday"));
        // OK would refuse "next friday" with a message, as another test here shows. No message and
        // an unchanged loaned date in the history prove that the boxes were not read.
        w.Command3->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(script.messages().isEmpty()) << qPrintable(script.messages().join(QLatin1Char('\n')));
    auto q = db().prepare(QStringLiteral("SELECT LOANERNAME, LOANEDDATE, RETURNDATE, COMMENTS, SERIALNO, "
                                         "ACTUALRETURNDATE, LOANERID FROM LoanerHistory"));
    ASSERT_TRUE(q.step());
    QStringList cells;
    for (int i = 0; i < 7; ++i)
        cells << q.text(i);
    EXPECT_EQ(cells.join(QLatin1Char('|')), QStringLiteral("Bob Stone|2026-03-14 00:00:00|2026-03-20 18:45:00|note|1003|"
                                                            "2026-03-14 10:20:30|")
                                                 + QString::number(bob));
    // One disk ended, one row: a second would mean that the loan was written twice.
    EXPECT_FALSE(q.step());
    EXPECT_EQ(column("LOANERID", 3), QStringLiteral("-1"));
}

TEST_F(Lending, OKWithNothingTouchedKeepsTheLoanInEveryClock)
{
    // A year-first date with a 12-hour clock (Canada) and a time with a day
    // period (Taiwan): the shown loan reads back to the stored hour.
    for (const char* name : {"en_CA", "zh_TW", "af_NA", "bo_IN"}) {
        SCOPED_TRACE(name);
        tarnell::test::LocaleScope scope{QLocale(QString::fromLatin1(name))};
        // These hours go wrong if the day period is lost. On a 12-hour clock 22:05 is 10:05 PM and
        // would come back as 10:05; 00:30 is 12:30 AM and would come back as 12:30. Lending again
        // in each pass also resets what the previous locale left.
        lend(3, bob, QStringLiteral("2026-03-14 22:05:00"), QStringLiteral("2026-03-15 00:30:00"), QStringLiteral("kept"));
        ScriptedDialogs script;
        Globals::SelectedDiskIDs = QStringLiteral("3");
        {
            frmSetLoaner w(nullptr);
            EXPECT_EQ(w.Text2->text(), shown(QDate(2026, 3, 14), QTime(22, 5)));
            EXPECT_EQ(w.Text1->text(), shown(QDate(2026, 3, 15), QTime(0, 30)));
            // Nothing was edited, but OK still writes all the fields, so each shown text must lead
            // back to the stored value.
            w.Command2->click();
            EXPECT_EQ(w.result(), QDialog::Accepted);
        }
        EXPECT_TRUE(script.messages().isEmpty()) << qPrintable(script.messages().join(QLatin1Char('\n')));
        EXPECT_EQ(column("LOANDATE", 3), QStringLiteral("2026-03-14 22:05:00"));
        EXPECT_EQ(column("RETURNDATE", 3), QStringLiteral("2026-03-15 00:30:00"));
        EXPECT_EQ(column("LOANERID", 3), QString::number(bob));
        EXPECT_EQ(column("LOANERNOTE", 3), QStringLiteral("kept"));
    }
}

// In Danish a typed "14.03.26" is the 14th of March 2026, though a time alone
// is shown alike; a time alone the window shows reads back as that time.
TEST_F(Lending, ADateTypedWithAShortYearIsADayWhereATimeIsWrittenAlike)
{
    tarnell::test::LocaleScope scope{QLocale(QStringLiteral("da_DK"))};
    // A date of 1899-12-30 stands for a time alone, so this loaned date is shown as a time without
    // a day.
    lend(3, bob, QStringLiteral("1899-12-30 14:03:26"), QStringLiteral("2026-03-20 00:00:00"));
    ScriptedDialogs script;
    Globals::SelectedDiskIDs = QStringLiteral("3");
    {
        frmSetLoaner w(nullptr);
        EXPECT_EQ(w.Text2->text(), shown(QDate(1899, 12, 30), QTime(14, 3, 26)));
        w.Text1->clear();
        // Typed key by key, because to a QLineEdit that is an edit by the user and setText is not.
        // The two boxes can hold the same text and still must be read differently: the one left
        // alone as the time it showed, this one as a day.
        QTest::keyClicks(w.Text1, QStringLiteral("14.03.26"));
        w.Command2->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(script.messages().isEmpty()) << qPrintable(script.messages().join(QLatin1Char('\n')));
    EXPECT_EQ(column("LOANDATE", 3), QStringLiteral("1899-12-30 14:03:26")) << "shown, and kept";
    EXPECT_EQ(column("RETURNDATE", 3), QStringLiteral("2026-03-14 00:00:00")) << "typed: a day";
}

TEST_F(Lending, ChangingTheLoanOrClearingADiskWithoutLoanerWritesNoHistory)
{
    lend(3, bob, QStringLiteral("2026-02-01 00:00:00"));
    // No address has the id 99. Such a disk still has its loan data, but no name for a history
    // row.
    lend(12, 99, QStringLiteral("2026-01-05 00:00:00")); // a loaner no longer in the address book
    ScriptedDialogs script;
    {
        Globals::SelectedDiskIDs = QStringLiteral("3");
        frmSetLoaner w(nullptr);
        choose(w, QStringLiteral("Ann "));
        w.Command2->click();
    }
    // The loan passes from Bob to Ann without being ended, which is why the count of history rows
    // below stays 0.
    EXPECT_EQ(column("LOANERID", 3), QString::number(ann));
    {
        Globals::SelectedDiskIDs = QStringLiteral("12");
        frmSetLoaner w(nullptr);
        // The choice falls back to the first entry, while the dates still come from the disk and
        // not from the defaults.
        EXPECT_EQ(w.Combo1->currentIndex(), 0) << "a loaner not in the address book: None (clear)";
        EXPECT_EQ(w.Text2->text(), shown(QDate(2026, 1, 5))) << "with its stored dates";
        w.Command3->click();
    }
    {
        Globals::SelectedDiskIDs = QStringLiteral("10"); // never lent
        frmSetLoaner w(nullptr);
        w.Command3->click();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LoanerHistory")), 0);
    EXPECT_EQ(column("LOANERID", 12), QStringLiteral("-1"));
    // Clearing writes -1 even on a disk whose loaner was Null until then.
    EXPECT_EQ(column("LOANERID", 10), QStringLiteral("-1"));
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST_F(Lending, InvalidDatesEscapeAndFailuresWriteNothingAndKeepWhatWasTyped)
{
    ScriptedDialogs script;
    Globals::SelectedDiskIDs = QStringLiteral("3,10");
    frmSetLoaner w(nullptr);
    // The checks further down ask whether the window is still visible, which means something only
    // once it has been shown.
    w.show();
    choose(w, QStringLiteral("Ann "));
    w.Text2->setText(QStringLiteral("next friday"));
    w.txtNote->setPlainText(QStringLiteral("typed"));
    // Queued before the click, since the message comes up while the click is still being handled.
    script.answer(Answer::OK);
    w.Command2->click();
    w.Text2->setText(DisplayText::shortDate(QDate(2026, 3, 1)));
    // The text must be wrong in the run's own order. "3/31/2026" is a good date with the month
    // first, so only the German run can use it; "31.31.2026" has no valid month.
    w.Text1->setText(german() ? QStringLiteral("3/31/2026") : QStringLiteral("31.31.2026"));
    script.answer(Answer::OK);
    w.Command2->click();
    EXPECT_EQ(script.messages(), (QStringList{QStringLiteral("Invalid dateformat for \"Loaned date\""),
                                             QStringLiteral("Invalid dateformat for \"Return date\"")}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.txtNote->toPlainText(), QStringLiteral("typed"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CDS WHERE LOANERID IS NOT NULL")), 0);

    // A write the catalogue refuses is shown; the window stays with the values.
    w.Text1->clear();
    // The trigger refuses only disk 10, the second number. Disk 3 is handed over first, so the
    // count of 0 below shows that its change is undone with the other.
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON CDS WHEN NEW.nID = 10 "
                             "BEGIN SELECT RAISE(ABORT, 'refused here'); END"));
    script.answer(Answer::OK);
    w.Command2->click();
    // Two messages about dates came before, so this one is the third. The ASSERT also keeps last()
    // from being called on an empty list.
    ASSERT_EQ(script.shown().size(), 3);
    EXPECT_EQ(script.shown().last().icon, tarnell::dialogs::Icon::Critical);
    EXPECT_TRUE(script.messages().last().contains(QStringLiteral("refused here")));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("Ann "));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CDS WHERE LOANERID IS NOT NULL")), 0)
        << "disk 3 is not lent alone";

    // Esc cancels without writing.
    db().exec(QStringLiteral("DROP TRIGGER refuse"));
    // The key goes to a text box, as it would with the cursor there. QLineEdit does not use Esc,
    // so it reaches the dialog, which rejects. The trigger is gone by now, so it cannot be what
    // keeps the count at 0.
    QTest::keyClick(w.Text2, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CDS WHERE LOANERID IS NOT NULL")), 0);
}

TEST_F(Lending, TheHandedNumbersAreTakenStrictlyAndAMissingFirstDiskIsTold)
{
    ScriptedDialogs script;
    {
        Globals::SelectedDiskIDs = QStringLiteral("3) OR (1=1");
        // The answer has to be ready before the window is built: the numbers are read in the
        // constructor, which shows the message itself.
        script.answer(Answer::OK);
        frmSetLoaner w(nullptr);
        EXPECT_EQ(script.messages(), QStringList{QStringLiteral("Type mismatch\nCode 13")});
        // With no disk numbers taken there is nothing to write to, so both writing buttons are off
        // while the window can still be closed.
        EXPECT_FALSE(w.Command2->isEnabled());
        EXPECT_FALSE(w.Command3->isEnabled());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CDS WHERE LOANERID IS NOT NULL")), 0);
    // The first number has no disk: "ERROR!", and OK writes the disks there are.
    Globals::SelectedDiskIDs = QStringLiteral("77,12");
    script.answer(Answer::OK);
    frmSetLoaner w(nullptr);
    EXPECT_EQ(script.messages().last(), QStringLiteral("ERROR!"));
    choose(w, QStringLiteral("Bob Stone"));
    // A missing first disk does not turn OK off: 77 is passed over and disk 12 is lent.
    w.Command2->click();
    EXPECT_EQ(column("LOANERID", 12), QString::number(bob));
}

TEST_F(Lending, LoanersReloadsTheMainListAndTheWindowFromTheCatalogue)
{
    lend(3, bob, QStringLiteral("2026-02-01 00:00:00"), QVariant(), QStringLiteral("stored note"));
    QStringList calls;
    // These three functions stand in for the main window and note the order of calls. The row is
    // asked for before the reload, which may lose the selection; the 4 returned here must come
    // back in "select 4".
    Globals::MainWindow.SelectedDiskRow = [&] {
        calls << QStringLiteral("position");
        return 4;
    };
    Globals::MainWindow.LoadListOfDisks = [&] { calls << QStringLiteral("reload"); };
    Globals::MainWindow.SelectDiskRow = [&](int row) { calls << QStringLiteral("select %1").arg(row); };
    ScriptedDialogs script;
    ModalScript modal;
    Globals::SelectedDiskIDs = QStringLiteral("3");
    frmSetLoaner w(nullptr);
    w.txtNote->setPlainText(QStringLiteral("typed note"));
    // Set up before the click, because the click opens the address book as a modal dialog and
    // returns only when that is closed.
    modal.then([&](QDialog* d) {
        auto* book = qobject_cast<frmAddresses*>(d);
        EXPECT_NE(book, nullptr);
        // Written straight to the table while the address book is open, so "Cy " can get into the
        // list only if the window reads the loaners again.
        db().exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME) VALUES ('Cy')"));
        d->accept();
    });
    w.Command4->click();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("position"), QStringLiteral("reload"), QStringLiteral("select 4")}));
    EXPECT_TRUE(choices(w).contains(QStringLiteral("Cy ")));
    EXPECT_EQ(w.txtNote->toPlainText(), QStringLiteral("stored note")) << "read again from the disk";
    EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("Bob Stone"));
}

TEST_F(Lending, AReadOnlyCatalogueOnlyShowsTheLoan)
{
    // Has to come before makeReadOnly, as it writes to the catalogue.
    lend(3, bob, QStringLiteral("2026-02-01 00:00:00"));
    makeReadOnly();
    ScriptedDialogs script;
    Globals::SelectedDiskIDs = QStringLiteral("3");
    frmSetLoaner w(nullptr);
    EXPECT_FALSE(w.Command2->isEnabled());
    EXPECT_FALSE(w.Command3->isEnabled());
    EXPECT_FALSE(w.Combo1->isEnabled());
    // The text boxes are read-only and not disabled, so their text can still be selected and
    // copied.
    EXPECT_TRUE(w.Text1->isReadOnly());
    EXPECT_TRUE(w.Text2->isReadOnly());
    EXPECT_TRUE(w.txtNote->isReadOnly());
    EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("Bob Stone"));
    // Called directly because click() does nothing on a disabled button; the method has to hold
    // back from writing by itself.
    w.Command2_Click(); // closes without writing
    EXPECT_EQ(column("LOANERID", 3), QString::number(bob));
}

} // namespace
