// The rules behind the loan windows, called directly: dates typed in the
// user's locale, the disk numbers handed over, lending and ending loans with
// their history, the address rules and the import's name matching.

#include "tests/app/loans/loanstest.h"

#include "app/loans/loans.h"
#include "platform/core/error.h"

using namespace loanstest;

namespace {

using Loans::ApplyLoan;
using Loans::LoanChange;

// Checks the date reader and the loan functions without a window: it calls them and looks at what
// they return, what they throw and what they leave in the tables. The LoanDates and LoanRules
// tests need no catalogue. The LendingRules tests take db() from their fixture, add disks and
// loaners, and read the rows back by SQL. Where a text depends on the locale the expected value is
// chosen by german(), so the same tests serve an English and a German run. Times of return come
// from clockTime(), which keeps the expected history rows fixed.
struct DateCase {
    const char* english;
    const char* german;
    QDate date;
    QTime time;
};

// The other tests pick their typed and expected texts by german(), so a run whose locale did not
// take effect would test the wrong order of day and month. This test makes such a run fail by
// itself.
TEST(LoanDates, TheRunsLocaleIsInEffect)
{
    // An unset variable reads as an empty array, and en_US is expected then. A set one must be the
    // full name QLocale reports, such as de_DE; the language alone would not compare equal.
    const QByteArray wanted = qgetenv("TARNELL_TEST_LOCALE");
    EXPECT_EQ(QLocale().name(), wanted.isEmpty() ? QStringLiteral("en_US") : QString::fromLatin1(wanted));
    EXPECT_EQ(german(), wanted.startsWith("de"));
}

TEST(LoanDates, TypedDatesAreReadInTheLocalesOrder)
{
    // A time typed without a date is read as that time on this day, so "14:30" gives 1899-12-30
    // 14:30.
    const QDate dayZero(1899, 12, 30);
    // Each row gives the same day in both orders. Short years are expected on either side of 2000:
    // 29 is 2029 but 99 is 1999. "12:05:09 am" is five minutes past midnight, hour 0. The row with
    // "2:30 PM" has seconds only in its German text, hence the 15 or 0.
    const DateCase cases[] = {
        {"5/6/2026", "6.5.2026", QDate(2026, 5, 6), QTime(0, 0)},
        {"05/06/2026", "06.05.2026", QDate(2026, 5, 6), QTime(0, 0)},
        {"5-6-26", "6-5-26", QDate(2026, 5, 6), QTime(0, 0)},
        {"12/31/99", "31.12.99", QDate(1999, 12, 31), QTime(0, 0)},
        {"1/2/29", "2.1.29", QDate(2029, 1, 2), QTime(0, 0)},
        {"5/6/2026 14:30", "6.5.2026 14:30", QDate(2026, 5, 6), QTime(14, 30)},
        {"5/6/2026 2:30 PM", "06.05.2026 14:30:15", QDate(2026, 5, 6), QTime(14, 30, german() ? 15 : 0)},
        {"5/6/2026 12:05:09 am", "6.5.2026 0:05:09", QDate(2026, 5, 6), QTime(0, 5, 9)},
        {"14:30", "14:30", dayZero, QTime(14, 30)},
        {"2026-05-06 07:08:09", "2026-05-06 07:08:09", QDate(2026, 5, 6), QTime(7, 8, 9)},
        {"  5/6/2026  ", "  6.5.2026  ", QDate(2026, 5, 6), QTime(0, 0)},
    };
    for (const DateCase& c : cases) {
        const QString typed = QString::fromLatin1(german() ? c.german : c.english);
        const std::optional<QDateTime> read = DisplayText::readDate(typed);
        // An ASSERT, because the next lines read through the optional, which must not be empty
        // there.
        ASSERT_TRUE(read.has_value()) << typed.toStdString();
        EXPECT_EQ(read->date(), c.date) << typed.toStdString();
        EXPECT_EQ(read->time(), c.time) << typed.toStdString();
    }
    // What is not a date in the locale is refused, so it is never stored.
    const char* refused[] = {"", "tomorrow", "13/13/2026", "2/30/2026", "5/6", "5/6/2026/7", "5/6/2026 25:00",
                             "5/6/2026 10:61", "5/6/2026 13:00 PM", "5/6/2026 x", "5/6/2026;", "1/2/50000",
                             "31.31.2026", "PM"};
    // Each text has to fail whichever order the run uses. "2/30/2026" is the 30th of February with
    // the month first and has a month 30 with the day first; "5/6" lacks the year, and "13:00 PM"
    // has an hour that a day period cannot go with.
    for (const char* text : refused)
        EXPECT_FALSE(DisplayText::readDate(QString::fromLatin1(text)).has_value()) << text;
    // The day and month of the other locale's order swap, or are refused.
    const std::optional<QDateTime> other = DisplayText::readDate(QStringLiteral("13/5/2026"));
    // With the month first there is no month 13, with the day first it is the 13th of May. The
    // German run accepts it although its own separator is a dot.
    EXPECT_EQ(other.has_value(), german()) << "13 is a day only where the day comes first";
}

TEST(LoanDates, WhatIsShownReadsBackTheSame)
{
    // QDateTime compares moments, so these values are in UTC like the reader's results; in local
    // time they would differ wherever the zone is not UTC. The times cover midnight, one second
    // after it, the last second of a day and a time on day zero.
    const QDateTime values[] = {QDateTime(QDate(2026, 5, 6), QTime(0, 0), Qt::UTC),
                                QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC),
                                QDateTime(QDate(1999, 1, 2), QTime(12, 0, 1), Qt::UTC),
                                QDateTime(QDate(2026, 7, 4), QTime(0, 0, 1), Qt::UTC),
                                QDateTime(QDate(1899, 12, 30), QTime(9, 5, 7), Qt::UTC)};
    for (const QDateTime& v : values) {
        const QString text = DisplayText::generalDate(v.date(), v.time());
        const std::optional<QDateTime> back = DisplayText::readDate(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        EXPECT_EQ(*back, v) << text.toStdString();
    }
    EXPECT_EQ(DisplayText::shortDate(QDate(2026, 3, 14)),
              german() ? QStringLiteral("14.03.2026") : QStringLiteral("3/14/2026"));
}

// A list is taken whole or not at all: one bad item makes the call throw, and no numbers come back
// from the good ones.
TEST(LoanRules, HandedDiskNumbersAreTakenOnlyAsPlainNumbers)
{
    EXPECT_EQ(Loans::ParseDiskIDs(QStringLiteral("12")), QList<qint32>{12});
    EXPECT_EQ(Loans::ParseDiskIDs(QStringLiteral("12,15,40")), (QList<qint32>{12, 15, 40}));
    // The largest qint32 is still a disk number; 2147483648, one more, is among the refused texts
    // below.
    EXPECT_EQ(Loans::ParseDiskIDs(QStringLiteral("2147483647")), QList<qint32>{2147483647});
    // Nothing is trimmed or skipped to rescue a list: a blank, a sign, an empty item between
    // commas, an exponent and digits other than 0 to 9 are refused like plain text.
    for (const char* text : {"", "12,", ",12", "12,,15", " 12", "12 ", "-1", "+1", "1e3", "0x10", "12;DROP TABLE CDS",
                             "1) OR (1=1", "2147483648", "99999999999", "１２"}) {
        try {
            // The result is dropped on purpose. Getting past this call at all means the text was
            // taken, and the next line reports it.
            Loans::ParseDiskIDs(QString::fromUtf8(text));
            ADD_FAILURE() << "taken: " << text;
        } catch (const tarnell::Error& e) {
            EXPECT_EQ(e.number(), 13) << text;
        }
    }
}

// Adds nothing to LoansTest; it only gives these tests a group name of their own.
class LendingRules : public LoansTest {};

TEST_F(LendingRules, SeveralDisksAreLentAndEndedTogetherEachWithItsOwnHistoryRow)
{
    addDisk(3, QStringLiteral("Three"));
    addDisk(10, QStringLiteral("Ten"));
    addDisk(12, QStringLiteral("Twelve"));
    const qint32 ann = addLoaner(QStringLiteral("Ann"), QStringLiteral("O'Brien"));

    LoanChange lendIt;
    // The loaner decides what ApplyLoan does: with one set the disks are lent or changed, and with
    // none, as in endIt below, their loans are ended.
    lendIt.loanerId = ann;
    lendIt.loanDate = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    lendIt.returnDate = QDateTime(QDate(2026, 3, 20), QTime(14, 30));
    lendIt.note = QStringLiteral("with the case");
    // The result counts the history rows written, not the disks changed. Two disks are lent here,
    // and it is 0.
    EXPECT_EQ(ApplyLoan(db(), {3, 10, 99}, lendIt, clockTime()), 0) << "a number without a disk is passed over";
    for (const int nID : {3, 10}) {
        EXPECT_EQ(value(QStringLiteral("SELECT LOANERID FROM CDS WHERE nID = ?"), nID).toInt(), ann);
        EXPECT_EQ(value(QStringLiteral("SELECT LOANDATE FROM CDS WHERE nID = ?"), nID).toString(),
                  QStringLiteral("2026-03-01 00:00:00"));
        EXPECT_EQ(value(QStringLiteral("SELECT RETURNDATE FROM CDS WHERE nID = ?"), nID).toString(),
                  QStringLiteral("2026-03-20 14:30:00"));
        EXPECT_EQ(value(QStringLiteral("SELECT LOANERNOTE FROM CDS WHERE nID = ?"), nID).toString(),
                  QStringLiteral("with the case"));
    }
    EXPECT_FALSE(value(QStringLiteral("SELECT LOANERID FROM CDS WHERE nID = 12")).isValid()) << "never lent: Null";
    // Disk 10 gets a date of its own; the loaner is renamed before the loans end.
    db().exec(QStringLiteral("UPDATE CDS SET LOANDATE = '2026-02-02 00:00:00', RETURNDATE = NULL WHERE nID = 10"));
    // No WHERE is needed, as Ann is the only address in this test. The history has to show the
    // name found when the loan ends, not the one it began with.
    db().exec(QStringLiteral("UPDATE ADDRESSES SET LASTNAME = 'Byrne'"));

    LoanChange endIt;
    endIt.note = QStringLiteral("came back scratched");
    // Three disks are handed over but only 10 and 3 have a loaner, so two rows are counted.
    EXPECT_EQ(ApplyLoan(db(), {10, 3, 12}, endIt, clockTime()), 2);
    auto q = db().prepare(QStringLiteral("SELECT LOANERNAME, LOANEDDATE, RETURNDATE, COMMENTS, SERIALNO, ACTUALRETURNDATE, "
                                         "LOANERID FROM LoanerHistory ORDER BY ID"));
    QStringList rows;
    while (q.step()) {
        QStringList cells;
        // The 7 is the number of columns selected above and has to change with them.
        for (int i = 0; i < 7; ++i)
            cells << (q.isNull(i) ? QStringLiteral("<null>") : q.text(i));
        rows << cells.join(QLatin1Char('|'));
    }
    const QString id = QString::number(ann);
    // The first row is disk 10: its dates are those stored on the disk, its comment is endIt's
    // note instead of the stored "with the case", and the actual return is clockTime().
    EXPECT_EQ(rows, (QStringList{
                        "Ann Byrne|2026-02-02 00:00:00|<null>|came back scratched|1010|2026-03-14 10:20:30|" + id,
                        "Ann Byrne|2026-03-01 00:00:00|2026-03-20 14:30:00|came back scratched|1003|2026-03-14 10:20:30|" + id,
                    }))
        << "in the order handed, the name as it is now, no row for the disk never lent";
    // The three are disks 3, 10 and 12. Disk 12 had Null as its loaner, so ending a loan sets -1
    // even where there was none.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CDS WHERE LOANERID = -1 AND LOANDATE IS NULL AND "
                                   "RETURNDATE IS NULL AND LOANERNOTE IS NULL")),
              3);
}

TEST_F(LendingRules, ChangingALoanWritesNoHistoryAndAnEmptyNoteIsNull)
{
    addDisk(1, QStringLiteral("One"));
    const qint32 ann = addLoaner(QStringLiteral("Ann"));
    const qint32 bob = addLoaner(QStringLiteral("Bob"));
    lend(1, ann, QStringLiteral("2026-01-01 00:00:00"), QVariant(), QStringLiteral("old note"));
    LoanChange change;
    // Only the loaner is set. A change replaces the whole loan, so the old date and note are
    // emptied and not carried over to Bob.
    change.loanerId = bob;
    EXPECT_EQ(ApplyLoan(db(), {1}, change, clockTime()), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT LOANERID FROM CDS")).toInt(), bob);
    EXPECT_FALSE(value(QStringLiteral("SELECT LOANDATE FROM CDS")).isValid()) << "both boxes emptied: Null";
    EXPECT_FALSE(value(QStringLiteral("SELECT LOANERNOTE FROM CDS")).isValid());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LoanerHistory")), 0);

    // Ending a loan without dates: the history row's dates are Null.
    EXPECT_EQ(ApplyLoan(db(), {1}, LoanChange{}, clockTime()), 1);
    EXPECT_FALSE(value(QStringLiteral("SELECT LOANEDDATE FROM LoanerHistory")).isValid());
    EXPECT_FALSE(value(QStringLiteral("SELECT RETURNDATE FROM LoanerHistory")).isValid());
    EXPECT_EQ(value(QStringLiteral("SELECT COMMENTS FROM LoanerHistory")).toString(), QString())
        << "the note box's text, also when empty";
    // A Null would also compare equal to an empty text in the check above; only isValid tells the
    // two apart.
    EXPECT_TRUE(value(QStringLiteral("SELECT COMMENTS FROM LoanerHistory")).isValid());

    // A loaner gone from the address book: no history, the loan is emptied all the same.
    lend(1, 77, QStringLiteral("2026-01-01 00:00:00"));
    // No address has the id 77, so there is no name for a history row. The count below stays at
    // the 1 from the loan ended before.
    EXPECT_EQ(ApplyLoan(db(), {1}, LoanChange{}, clockTime()), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LoanerHistory")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT LOANERID FROM CDS")).toInt(), -1);
}

TEST_F(LendingRules, AHistoryRowThatCannotBeWrittenUndoesEveryChange)
{
    addDisk(1, QStringLiteral("One"));
    addDisk(2, QStringLiteral("Two"));
    const qint32 ann = addLoaner(QStringLiteral("Ann"));
    lend(1, ann, QStringLiteral("2026-01-01 00:00:00"));
    lend(2, ann, QStringLiteral("2026-01-02 00:00:00"));
    // The second disk's history row is refused by the catalogue.
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON LoanerHistory WHEN NEW.SERIALNO = 1002 "
                             "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"));
    try {
        // Disk 1 comes first, so its history row is already written when disk 2's is refused. In
        // SQLite, RAISE(ABORT) takes back only the failing statement; undoing disk 1 is up to
        // ApplyLoan.
        ApplyLoan(db(), {1, 2}, LoanChange{}, clockTime());
        ADD_FAILURE() << "the failure was not reported";
    } catch (const tarnell::Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("the disk is full"))) << e.description().toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LoanerHistory")), 0) << "the first row is undone too";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CDS WHERE LOANERID = ") + QString::number(ann)), 2)
        << "no loan ended";
    // A transaction left open would make the next BEGIN on this connection fail.
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(LendingRules, AddressesKeepWhatWasTypedAndAnEmptyFirstNameIsNotNull)
{
    Loans::AddressTexts texts;
    // The positions follow the address fields: the checks below find 1 as the last name, 2 as
    // ADDRESS1 and 9 as EMAIL. Positions not set stay empty texts.
    texts[1] = QStringLiteral("O'Brien");
    texts[2] = QStringLiteral("   ");
    texts[9] = QStringLiteral("ann@example.org");
    // An id of -1 adds a new address, and the id it got comes back. With any other id the matching
    // row is updated, or nothing is returned if there is none.
    const std::optional<qint32> id = Loans::SaveAddress(db(), -1, texts);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(value(QStringLiteral("SELECT FIRSTNAME FROM ADDRESSES")).toString(), QString());
    EXPECT_TRUE(value(QStringLiteral("SELECT FIRSTNAME FROM ADDRESSES")).isValid()) << "stored as \"\", not Null";
    EXPECT_EQ(value(QStringLiteral("SELECT ADDRESS1 FROM ADDRESSES")).toString(), QStringLiteral("   "))
        << "blanks are kept";
    EXPECT_FALSE(value(QStringLiteral("SELECT CITY FROM ADDRESSES")).isValid()) << "an empty box is Null";
    EXPECT_EQ(value(QStringLiteral("SELECT EMAIL FROM ADDRESSES")).toString(), QStringLiteral("ann@example.org"));
    // Null columns load as empty texts, so the loaded set equals the typed one although CITY is
    // stored as Null.
    EXPECT_EQ(Loans::LoadAddress(db(), *id), texts);

    texts[2].clear();
    EXPECT_EQ(Loans::SaveAddress(db(), *id, texts), id);
    EXPECT_FALSE(value(QStringLiteral("SELECT ADDRESS1 FROM ADDRESSES")).isValid()) << "emptied: Null";
    EXPECT_FALSE(Loans::SaveAddress(db(), *id + 1, texts).has_value()) << "no such loaner: nothing written";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ADDRESSES")), 1);
    EXPECT_FALSE(Loans::LoadAddress(db(), *id + 1).has_value());

    // A first name read as Null and one stored as "" read alike.
    db().exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES ('', 'Zed')"));
    const QList<Loans::Loaner> all = Loans::ListLoaners(db());
    ASSERT_EQ(all.size(), 2);
    // The blank between the names is there even when the first name is empty, hence the leading
    // one.
    EXPECT_EQ(all[0].displayName(), QStringLiteral(" O'Brien"));
    EXPECT_EQ(all[1].displayName(), QStringLiteral(" Zed"));
}

TEST_F(LendingRules, SameLoanerMeansBothNamesWithoutRegardToCaseAndAsPlainText)
{
    addLoaner(QStringLiteral("Ann"), QStringLiteral("O'Brien"));
    addLoaner(QStringLiteral("Émile"));
    addLoaner(QStringLiteral("100%"), QStringLiteral("a_b"));
    addLoaner(QStringLiteral(u"Zoe\u0308"), QStringLiteral("Stone")); // accents as a Mac writes them
    // "100%" and "a_b" hold the wildcards of SQL's LIKE. Matched as a pattern, "1000" or "axb"
    // would count as present, and "%" twice would fit every loaner. An accent written as a
    // separate mark is the same name, but a letter without its accent is another one.
    struct {
        const char* first;
        const char* last;
        bool present;
    } cases[] = {
        {"ann", "o'brien", true},  {"ANN", "O'BRIEN", true}, {"Ann", "", false},   {"Ann", "O'Brie", false},
        {"émile", "", true},       {"ÉMILE", "", true},      {"Emile", "", false}, {"100%", "a_b", true},
        {"1000", "a_b", false},    {"100%", "axb", false},   {"%", "%", false},    {"", "", false},
        {"E\u0301mile", "", true},  {"ZOË", "stone", true},   {"Zoe", "Stone", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Loans::LoanerExists(db(), QString::fromUtf8(c.first), QString::fromUtf8(c.last)), c.present)
            << c.first << " " << c.last;

    // The import passes the same loaner over, typed either way.
    Globals::AddressRecord zoe;
    zoe.FIRSTNAME = QStringLiteral(u"Zoë");
    zoe.LASTNAME = QStringLiteral("Stone");
    // The result of 0 goes with the unchanged count of four below: Zoe was stored with a separate
    // accent mark and is still recognised here.
    EXPECT_EQ(Loans::ImportLoaners(db(), {zoe}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ADDRESSES")), 4);
}

} // namespace
