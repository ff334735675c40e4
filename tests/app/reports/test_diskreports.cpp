// The four printed reports from fixture catalogues: their rows and order, the
// labels filled when they open, the PDF they print read back with pdftotext,
// the preview they open and the failures they tell.

#include "app/catalogue/globals.h"
#include "app/reports/diskreports.h"
#include "app/shared/displaytext.h"
#include "platform/report/preview.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/platform/report/reporttest.h"

#include <QLocale>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace catalogtest;
using namespace reporttest;
using Reports::SortField;
using tarnell::dialogs::Answer;
using tarnell::dialogs::Icon;
using tarnell::report::Report;
using tarnell::test::ScriptedDialogs;

namespace {

// Expected dates are built with DisplayText rather than written out, so the tests hold in the
// locale they run in. The text it yields is itself pinned with literals in
// LoanDatesPrintTheLocalesShortDateAndTimeWhole.
QString date(const char* stored) { return DisplayText::printedDate(DisplayText::dateFromStored(QString::fromLatin1(stored))); }

// Each test gets its own catalogue file in its own temporary folder. The Reports functions take no
// catalogue argument, so the fixture makes this one the shared open catalogue before a test body
// runs. Tests change rows freely, because the next test starts from the same inserts again.
class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file name matters: reports show it in brackets after the catalogue's name, as in "My
        // disks [disks.kvr]", and many checks look for that text.
        path = newCatalogue(dir, QStringLiteral("disks.kvr"));
        openShared(path);
        // The rows are chosen for their gaps. Disk 3 is in category 77, which does not exist; disk
        // 5 is lent to loaner 99, who is not in ADDRESSES; disk 2 has loaner -1 and disks 8 and 4
        // have none. Disks 2 and 6 share serial number 1002. Category 1, used by disk 8, is not
        // inserted here and has to come with the new catalogue. Changing a row changes the
        // expected lists of several tests.
        db().exec(QStringLiteral(
            "INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('My disks', '2026-01-01 00:00:00', '', 13);"
            "INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (2, 'Films'), (3, 'Music');"
            "INSERT INTO ADDRESSES (LOANERID, FIRSTNAME, LASTNAME) VALUES (1, 'Anna', 'Berg'), (2, 'Carl', NULL), "
            "(3, '100%Pure', 'Lab');"
            // Rows in the order they were made (CDS.ID 1 to 7); number 4 was reused by the last one.
            "INSERT INTO CDS (nID, SerialNO, Title, CatID, DiskType, ItemsCount, LOANERID, LOANDATE, RETURNDATE) VALUES "
            "(1, 1001, 'Zebra', 2, 'CD-ROM', 10, 1, '2026-01-05 00:00:00', '2026-02-05 00:00:00'),"
            "(2, 1002, 'apple', 3, 'HARDDISK', 250, -1, NULL, NULL),"
            "(3, 1003, 'Mango', 77, 'CD-ROM', 5, 1, '2026-01-06 00:00:00', NULL),"
            "(8, 1008, NULL, 1, NULL, NULL, NULL, NULL, NULL),"
            "(5, 1005, 'Banana', 2, 'CD-ROM', 7, 99, '2026-01-07 00:00:00', NULL),"
            "(6, 1002, 'Cherry', 2, 'audiodisc', 12, 2, '2026-01-08 00:00:00', '2026-01-22 00:00:00'),"
            "(4, 1004, 'Date', 3, 'NETWORK', 3, NULL, NULL, NULL);"
            // Finished loans, oldest first; serial 5555 belonged to a disk since deleted.
            "INSERT INTO LoanerHistory (LOANERNAME, LOANEDDATE, RETURNDATE, COMMENTS, SERIALNO, ACTUALRETURNDATE, LOANERID) VALUES "
            "('Anna Berg', '2025-01-01 00:00:00', '2025-01-15 00:00:00', 'fine', 1001, '2025-01-10 18:30:00', 1),"
            "('Carl', '2025-02-01 00:00:00', NULL, NULL, 1002, '2025-02-03 12:00:00', 2),"
            "('Anna B.', '2025-03-01 00:00:00', NULL, 'lost cover', 5555, '2025-03-02 00:00:00', 1),"
            "('Anna Berg', '2025-04-01 00:00:00', '2025-04-10 00:00:00', NULL, 1001, '2025-04-09 00:00:00', 1);"));
    }
    // TearDown runs before the members are destroyed, so the shared state is reset before
    // QTemporaryDir removes the folder that holds the catalogue.
    void TearDown() override { resetShared(); }

    // Values come back in row order, so comparing one column checks both which rows a report has
    // and how they are sorted. A Null in the catalogue shows up as an empty string, as with the
    // title of disk 8.
    static QStringList column(const Report& r, const char* name)
    {
        QStringList out;
        const int c = r.rows().column(QString::fromLatin1(name));
        for (qsizetype i = 0; i < r.rows().rowCount(); ++i)
            out << r.rows().value(i, c);
        return out;
    }
    // Goes the whole way to paper: the report is printed to a PDF in the test's folder and read
    // back as one string per page. A test that prints more than one report passes a name of its
    // own for each further file.
    QStringList printed(const Report& r, const QString& name = QStringLiteral("report.pdf"))
    {
        const QString pdf = dir.filePath(name);
        printA4(r, pdf);
        return pdfPagesText(pdf);
    }
    static QString filledLabel(const Report& r, const char* name)
    {
        const tarnell::report::Control* c = r.layout().find(QString::fromLatin1(name));
        return c ? c->text : QStringLiteral("<none>");
    }
    // Adds disks to category 2, which exists, so that they are listed. For i = 7 the row is number
    // 107, serial 5007, "Extra 007"; the padding to three digits keeps one title from being the
    // beginning of another up to 999. From 556 disks on, serial 5555 would exist, which the loan
    // history uses for a deleted disk.
    void addDisks(int count)
    {
        // One transaction for the whole batch: otherwise SQLite would commit each insert by
        // itself, which is slow on a file.
        tarnell::db::Transaction t(db());
        auto st = db().prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID, DiskType, ItemsCount) "
                                              "VALUES (?, ?, ?, 2, 'CD-ROM', 1)"));
        for (int i = 0; i < count; ++i) {
            st.bindAll(100 + i, 5000 + i, QStringLiteral("Extra %1").arg(i, 3, 10, QLatin1Char('0')));
            st.run();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this has to come before the next bindAll.
            st.reset();
        }
        t.commit();
    }

    QTemporaryDir dir;
    QString path;
    // Set when the fixture object is made, once per test, in the long form of the default locale,
    // which is how the pages are expected to show the day of printing.
    const QString today = QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
};

} // namespace

// The column to sort by arrives as text from the callers, and this function is the gate: two names
// pass, in any case of letters as "id" shows, and other text gives no value.
TEST_F(ReportsTest, TheSortFieldComesFromAFixedList)
{
    EXPECT_EQ(Reports::SortFieldFrom(QStringLiteral("Title")), SortField::Title);
    EXPECT_EQ(Reports::SortFieldFrom(QStringLiteral("id")), SortField::ID);
    // "nID" is a real column of CDS and is refused all the same. "ID DESC" and the title with SQL
    // behind it begin with an accepted name, so the whole text has to match, not its beginning.
    for (const char* bad : {"", "nID", "Title; DROP TABLE CDS", "ID DESC"})
        EXPECT_FALSE(Reports::SortFieldFrom(QString::fromLatin1(bad))) << bad;
}

TEST_F(ReportsTest, TheDiskListByTitleAndByRowOrder)
{
    // Sorting ignores case. Compared by character code, "apple" (a is 97) would come after "Zebra"
    // (Z is 90) and be the last row instead of the second.
    const Report byTitle = Reports::rep_disks_list(SortField::Title);
    // The disk of a deleted category is left out; an empty title comes first.
    EXPECT_EQ(column(byTitle, "Title"), (QStringList{"", "apple", "Banana", "Cherry", "Date", "Zebra"}));
    // The numbers are checked next to the titles so that a mix-up of rows and titles shows: 8 is
    // the disk with the Null title, 2 is "apple".
    EXPECT_EQ(column(byTitle, "nID"), (QStringList{"8", "2", "5", "6", "4", "1"}));
    // The first value is compared with itself, which leaves it open: disk 8 is in category 1,
    // whose name comes with the new catalogue and is not fixed by this test.
    EXPECT_EQ(column(byTitle, "CATEGORY"), (QStringList{column(byTitle, "CATEGORY")[0], "Music", "Films", "Films", "Music", "Films"}));
    // A Null count stays empty and does not turn into 0.
    EXPECT_EQ(column(byTitle, "ItemsCount"), (QStringList{"", "250", "7", "12", "3", "10"}));

    // "ID" is the row's own counter: the reused number 4 comes last.
    const Report byId = Reports::rep_disks_list(SortField::ID);
    // Rows were inserted as 1, 2, 3, 8, 5, 6, 4, and CDS.ID counts in that order. Without disk 3,
    // whose category is missing, this list remains; sorting by nID would give 1, 2, 4, 5, 6, 8.
    EXPECT_EQ(column(byId, "nID"), (QStringList{"1", "2", "8", "5", "6", "4"}));
    EXPECT_EQ(byId.title(), QStringLiteral("My disks [disks.kvr]"));

    const QStringList pages = printed(byTitle);
    ASSERT_EQ(pages.size(), 1);
    const QString page = pages[0];
    EXPECT_TRUE(page.contains(QStringLiteral("Tarnell - List of Medias")));
    EXPECT_TRUE(page.contains(today)) << page.toStdString();
    // Table lines are compared in squeezed form, since pdftotext fills the space between columns
    // with varying runs of blanks.
    EXPECT_TRUE(squeezed(page).contains(QStringLiteral("ID TITLE CATEGORY TYPE ITEMS")));
    EXPECT_TRUE(squeezed(page).contains(QStringLiteral("2 apple Music HARDDISK 250")));
    EXPECT_TRUE(squeezed(page).contains(QStringLiteral("6 Cherry Films audiodisc 12")));
    EXPECT_TRUE(squeezed(page).contains(QStringLiteral("My disks [disks.kvr] Page 1 of 1")));
    EXPECT_FALSE(page.contains(QStringLiteral("Mango")));
    // indexOf gives -1 for missing text. "apple" is known to be on the page from the check above,
    // so a missing "Banana" or "Zebra" makes one of the comparisons false instead of passing.
    const qsizetype apple = page.indexOf(QStringLiteral("apple"));
    EXPECT_TRUE(apple < page.indexOf(QStringLiteral("Banana")) && page.indexOf(QStringLiteral("Banana")) < page.indexOf(QStringLiteral("Zebra")));
}

TEST_F(ReportsTest, ALongCatalogueOverSeveralPages)
{
    // 150 new disks and the six listed ones of the fixture make 156 rows. At 65 to a page that is
    // 65, 65 and 26, so the third page is partly filled.
    addDisks(150);
    const Report r = Reports::rep_disks_list(SortField::ID);
    // The page count is worked out from the layout alone, before printing; the PDF's own count is
    // compared with the same 3 below. The two have to agree because the footer prints "Page 1 of
    // 3".
    const int pages = r.pageCount(a4PrintableHeight());
    ASSERT_EQ(pages, 3) << "156 rows of 225 twips, 65 to an A4 page";
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    printA4(r, pdf);
    EXPECT_EQ(pdfPages(pdf), 3);
    const QStringList text = pdfPagesText(pdf);
    // The loop below indexes text[0] to text[2], so a wrong size has to end the test here.
    ASSERT_EQ(text.size(), 3);
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(text[p].contains(QStringLiteral("Tarnell - List of Medias"))) << p;
        EXPECT_TRUE(squeezed(text[p]).contains(QStringLiteral("ID TITLE CATEGORY TYPE ITEMS"))) << p;
        EXPECT_TRUE(squeezed(text[p]).contains(QStringLiteral("My disks [disks.kvr] Page %1 of 3").arg(p + 1))) << p;
    }
    EXPECT_TRUE(text[0].contains(QStringLiteral("Zebra")));
    // By row order the six fixture disks come first, which leaves 59 places on page one: Extra 000
    // to Extra 058. A row lost or doubled at the page break would move this border.
    EXPECT_TRUE(text[0].contains(QStringLiteral("Extra 058")) && !text[0].contains(QStringLiteral("Extra 059")));
    EXPECT_TRUE(text[1].contains(QStringLiteral("Extra 059")));
    // The last row of the catalogue, number 26 on the last page.
    EXPECT_TRUE(text[2].contains(QStringLiteral("Extra 149")));
}

TEST_F(ReportsTest, TheListOfLentDisks)
{
    // Lent: to a loaner of the address book (not a cleared loan, not a deleted
    // loaner, not a disk of a deleted category).
    const Report byTitle = Reports::rep_disks_loaners(SortField::Title);
    // Of the disks with a loaner, 3 falls out for its category 77, 5 for its unknown loaner 99 and
    // 2 for its loaner -1. That leaves 1 and 6.
    EXPECT_EQ(column(byTitle, "Title"), (QStringList{"Cherry", "Zebra"}));
    EXPECT_EQ(column(byTitle, "NAME"), (QStringList{"Carl ", "Anna Berg"})) << "no last name: the first name and a blank";
    EXPECT_EQ(column(byTitle, "LOANDATE"), (QStringList{date("2026-01-08 00:00:00"), date("2026-01-05 00:00:00")}));
    // The same two disks the other way round, so the sort field really reaches the query.
    EXPECT_EQ(column(Reports::rep_disks_loaners(SortField::ID), "Title"), (QStringList{"Zebra", "Cherry"}));

    const QStringList pages = printed(byTitle);
    ASSERT_EQ(pages.size(), 1);
    // Squeezing also joins the blank that ends "Carl " with the gap before the next column, so the
    // line below is expected with a single blank there.
    const QString page = squeezed(pages[0]);
    EXPECT_TRUE(page.contains(QStringLiteral("Tarnell - List of Loaned Medias")));
    EXPECT_TRUE(page.contains(today));
    // In this report the last heading is the one word RETURNDATE, while the report on one loaner
    // has RETURN DATE in two words.
    EXPECT_TRUE(page.contains(QStringLiteral("ID TITLE CATEGORY TYPE NAME LOANED RETURNDATE")));
    EXPECT_TRUE(page.contains(QStringLiteral("6 Cherry Films audiodisc Carl %1 %2")
                                  .arg(date("2026-01-08 00:00:00"), date("2026-01-22 00:00:00"))))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("1 Zebra Films CD-ROM Anna Berg")));
    EXPECT_TRUE(page.contains(QStringLiteral("My disks [disks.kvr] Page 1 of 1")));
    EXPECT_LT(page.indexOf(QStringLiteral("Cherry")), page.indexOf(QStringLiteral("Zebra")));
}

TEST_F(ReportsTest, TheDisksOfOneLoaner)
{
    // Loaner 1 has disks 1 and 3, but 3 is in the missing category 77.
    const Report anna = Reports::rep_loaner_medias(1);
    EXPECT_EQ(filledLabel(anna, "lbLoaner"), QStringLiteral("Anna Berg (ID:1)"));
    EXPECT_EQ(column(anna, "Title"), QStringList{"Zebra"}) << "the disk of a deleted category is not listed";
    // value(0) gives an empty string if no page could be read, so the checks below fail with a
    // message instead of indexing out of range.
    const QString page = squeezed(printed(anna).value(0));
    EXPECT_TRUE(page.contains(QStringLiteral("Tarnell - List of Loaner Medias")));
    EXPECT_TRUE(page.contains(QStringLiteral("Loaner Name: Anna Berg (ID:1)")));
    EXPECT_TRUE(page.contains(QStringLiteral("ID TITLE CATEGORY TYPE LOANED DATE RETURN DATE")));
    EXPECT_TRUE(page.contains(QStringLiteral("1 Zebra Films CD-ROM %1 %2").arg(date("2026-01-05 00:00:00"), date("2026-02-05 00:00:00"))))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("My disks [disks.kvr] Page 1 of 1")));

    // A loaner without lent disks: the name from the address book heads the
    // page (printed as it stands, "%P" and all), and there are no rows.
    const Report none = Reports::rep_loaner_medias(3);
    // Loaner 3 is in the address book and has no disk.
    EXPECT_EQ(none.rows().rowCount(), 0);
    const QString empty = squeezed(printed(none, QStringLiteral("none.pdf")).value(0));
    EXPECT_TRUE(empty.contains(QStringLiteral("Loaner Name: 100%Pure Lab (ID:3)"))) << empty.toStdString();
    // "lbLoaner" is the name of the control itself; seeing it on paper would mean that the label
    // was not filled.
    EXPECT_FALSE(empty.contains(QStringLiteral("lbLoaner")));
    EXPECT_TRUE(empty.contains(QStringLiteral("Page 1 of 1")));

    // One the address book no longer has: no name, and never the placeholder.
    EXPECT_EQ(filledLabel(Reports::rep_loaner_medias(99), "lbLoaner"), QString());
    // Disk 5 is listed although loaner 99 has no address. The list of lent disks leaves it out, so
    // the two reports differ on purpose in what they ask of the address book.
    EXPECT_EQ(column(Reports::rep_loaner_medias(99), "Title"), QStringList{"Banana"});
}

TEST_F(ReportsTest, TheHistoryOfADiskAndOfALoaner)
{
    // The first argument chooses what is looked up: true takes the serial number, false the
    // loaner's ID. The other number plays no part; these loans are found although none has loaner
    // -1.
    const Report disk = Reports::rep_loaner_history(true, 1001, -1);
    // The lookup goes by serial number 1001, but the heading shows the disk's number in four
    // digits, 0001.
    EXPECT_EQ(filledLabel(disk, "lbInfo"), QStringLiteral("LOAN HISTORY FOR MEDIA: 0001 - Zebra"));
    EXPECT_EQ(column(disk, "LOANEDDATE"), (QStringList{date("2025-04-01 00:00:00"), date("2025-01-01 00:00:00")}))
        << "newest first";
    const QString page = squeezed(printed(disk).value(0));
    EXPECT_TRUE(page.contains(QStringLiteral("Tarnell - Media/Loaner History")));
    EXPECT_TRUE(page.contains(QStringLiteral("LOAN HISTORY FOR MEDIA: 0001 - Zebra")));
    EXPECT_TRUE(page.contains(today));
    EXPECT_TRUE(page.contains(QStringLiteral("ID TITLE LOANER LOANED DATE RETURN DATE ACTUAL RETURN DATE")));
    // Stored times at midnight print as a date alone, while the actual return at 18:30 prints with
    // its time, so all three columns are checked in one line.
    EXPECT_TRUE(page.contains(QStringLiteral("1 Zebra Anna Berg %1 %2 %3")
                                  .arg(date("2025-01-01 00:00:00"), date("2025-01-15 00:00:00"), date("2025-01-10 18:30:00"))))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("My disks [disks.kvr] Page 1 of 1")));

    // By loaner: the loans of a deleted disk print without number and title,
    // in their place; the heading names the loaner as the newest loan stored it.
    const Report loaner = Reports::rep_loaner_history(false, 0, 1);
    EXPECT_EQ(filledLabel(loaner, "lbInfo"), QStringLiteral("LOAN HISTORY FOR LOANER: Anna Berg"));
    // Newest first: April and January belong to serial 1001, which is disk 1. March has serial
    // 5555, which no disk has any more, and the loan must stay in the list with an empty number.
    EXPECT_EQ(column(loaner, "nID"), (QStringList{"1", "", "1"}));
    // Names are printed as each loan stored them, so "Anna B." stays although the address book
    // says Berg.
    EXPECT_EQ(column(loaner, "LOANERNAME"), (QStringList{"Anna Berg", "Anna B.", "Anna Berg"}));
    const QString lines = printed(loaner, QStringLiteral("loaner.pdf")).value(0);
    EXPECT_TRUE(squeezed(lines).contains(QStringLiteral("LOAN HISTORY FOR LOANER: Anna Berg")));
    // This loan has no number and no title, so the name comes straight before the loan date.
    EXPECT_TRUE(squeezed(lines).contains(QStringLiteral("Anna B. %1").arg(date("2025-03-01 00:00:00"))));

    // Disks that share a serial number share one history.
    const Report shared = Reports::rep_loaner_history(true, 1002, -1);
    // Carl has one finished loan of serial 1002, but disks 2 and 6 both carry that serial, so the
    // one loan gives two rows, one for each disk.
    EXPECT_EQ(column(shared, "LOANERNAME"), (QStringList{"Carl", "Carl"}));
    EXPECT_EQ(column(shared, "TITLE"), (QStringList{"apple", "Cherry"}));
    // With two disks to choose from, the heading takes the one in the first row.
    EXPECT_EQ(filledLabel(shared, "lbInfo"), QStringLiteral("LOAN HISTORY FOR MEDIA: 0002 - apple"));

    // No finished loan: the heading line stays empty (never "lbInfo").
    for (const Report& empty : {Reports::rep_loaner_history(true, 1004, -1), Reports::rep_loaner_history(false, 0, 3)}) {
        // Disk 4 (serial 1004) and loaner 3 both exist, but neither has a row in LoanerHistory.
        EXPECT_EQ(empty.rows().rowCount(), 0);
        EXPECT_EQ(filledLabel(empty, "lbInfo"), QString());
    }
    const QString emptyPage = printed(Reports::rep_loaner_history(false, 0, 3), QStringLiteral("empty.pdf")).value(0);
    EXPECT_FALSE(emptyPage.contains(QStringLiteral("LOAN HISTORY FOR")));
    EXPECT_FALSE(emptyPage.contains(QStringLiteral("lbInfo")));
    // The column headings are printed even when no row follows them.
    EXPECT_TRUE(squeezed(emptyPage).contains(QStringLiteral("ID TITLE LOANER")));
}

TEST_F(ReportsTest, LoanDatesPrintTheLocalesShortDateAndTimeWhole)
{
    // Both times have seconds, which must not be printed, and neither is midnight, so both columns
    // have to hold their longest kind of value.
    db().exec(QStringLiteral("UPDATE CDS SET LOANDATE = '2026-07-27 14:30:05', RETURNDATE = '2026-12-31 23:59:59' "
                             "WHERE nID = 1"));
    const QString loaned = date("2026-07-27 14:30:05");
    const QString back = date("2026-12-31 23:59:59");
    // The short time, without seconds; a date without a time of day alone.
    if (QLocale().language() == QLocale::German) {
        EXPECT_EQ(loaned, QStringLiteral("27.07.2026 14:30"));
        EXPECT_EQ(date("2026-01-08 00:00:00"), QStringLiteral("08.01.2026"));
    } else {
        // These literals fix what date() returns. Since other tests take their expected text from
        // it, a change of the format would go unnoticed there. Outside German the US English form
        // is expected.
        EXPECT_EQ(loaned, QStringLiteral("7/27/2026 2:30 PM"));
        EXPECT_EQ(date("2026-01-08 00:00:00"), QStringLiteral("1/8/2026"));
    }
    const QString lent = squeezed(printed(Reports::rep_disks_loaners(SortField::ID)).value(0));
    EXPECT_TRUE(lent.contains(QStringLiteral("1 Zebra Films CD-ROM Anna Berg %1 %2").arg(loaned, back)))
        << lent.toStdString();
    // Disk 1 is printed by two reports with different columns, and each has to leave room for date
    // and time.
    const QString medias = squeezed(printed(Reports::rep_loaner_medias(1), QStringLiteral("medias.pdf")).value(0));
    EXPECT_TRUE(medias.contains(QStringLiteral("1 Zebra Films CD-ROM %1 %2").arg(loaned, back))) << medias.toStdString();
    // History dates come from LoanerHistory, which the update above does not touch, so the row
    // with the return at 18:30 is used to check the width here.
    const QString history = squeezed(printed(Reports::rep_loaner_history(true, 1001, -1), QStringLiteral("h.pdf")).value(0));
    EXPECT_TRUE(history.contains(QStringLiteral("Anna Berg %1 %2 %3")
                                     .arg(date("2025-01-01 00:00:00"), date("2025-01-15 00:00:00"),
                                          date("2025-01-10 18:30:00"))))
        << history.toStdString();
}

TEST_F(ReportsTest, CountsPrintWhole)
{
    // 2147483647 is the largest signed 32-bit value and has ten digits, the widest number these
    // columns can get from such a value. It is tried both as a count and as a disk number.
    db().exec(QStringLiteral("UPDATE CDS SET ItemsCount = 2147483647 WHERE nID = 1;"
                             "UPDATE CDS SET ItemsCount = 1000000 WHERE nID = 2;"
                             "UPDATE CDS SET nID = 2147483647 WHERE nID = 6;"));
    const QString page = squeezed(printed(Reports::rep_disks_list(SortField::ID)).value(0));
    EXPECT_TRUE(page.contains(QStringLiteral("1 Zebra Films CD-ROM 2147483647"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("2 apple Music HARDDISK 1000000"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("2147483647 Cherry Films audiodisc 12"))) << page.toStdString();
}

TEST_F(ReportsTest, TitlesInEveryScriptComeBackFromThePrintedText)
{
    // The titles come back only if the printer finds glyphs for each script and the PDF maps those
    // glyphs to Unicode again, which is what pdftotext reads.
    const QStringList titles{QStringLiteral("Ελληνικά δισκία"), QStringLiteral("Русские диски"),
                             QStringLiteral("中文光盘"), QStringLiteral("日本語のディスク"), QStringLiteral("한국어 디스크")};
    // The five titles go to disks 1 to 5. Disk 3 has to be moved to an existing category below, or
    // its title would not be in the list.
    for (qsizetype i = 0; i < titles.size(); ++i)
        db().prepare(QStringLiteral("UPDATE CDS SET Title = ? WHERE nID = ?")).bindAll(titles[i], int(i + 1)).run();
    db().exec(QStringLiteral("UPDATE CDS SET CatID = 2 WHERE nID = 3")); // listed
    const QString text = printed(Reports::rep_disks_list(SortField::ID)).value(0);
    for (const QString& title : titles)
        EXPECT_TRUE(text.contains(title)) << title.toStdString() << "\n" << text.toStdString();
}

TEST_F(ReportsTest, TheTitleWithoutACatalogueName)
{
    db().exec(QStringLiteral("DELETE FROM DBINFO"));
    // With no row in DBINFO the name is empty, but the blank between name and file stays.
    EXPECT_EQ(Reports::ReportTitle(), QStringLiteral(" [disks.kvr]"));
    EXPECT_TRUE(squeezed(printed(Reports::rep_disks_list(SortField::ID)).value(0)).contains(QStringLiteral("[disks.kvr] Page 1 of 1")));
}

TEST_F(ReportsTest, ThePreviewOfEachReportAndPrintingFromIt)
{
    // A bare widget with an icon of its own plays the opener's window, so that the preview's icon
    // can be told from a default one.
    QWidget owner;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    owner.setWindowIcon(QIcon(pixmap));
    const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
    PrintToPdf dialogs(pdf);
    struct Case {
        std::function<void()> open;
        QString caption;
        QString heading;
    };
    // Window captions and printed headings are separate texts and differ in wording and case:
    // "loaned Medias (all Medias)" in the caption, "Loaned Medias" on the page.
    const QList<Case> cases{
        {[&] { Reports::ShowDisksList(&owner, QStringLiteral("Title")); }, QStringLiteral("Tarnell - List of Medias (All Medias)"),
         QStringLiteral("Tarnell - List of Medias")},
        {[&] { Reports::ShowLoanedDisks(&owner, QStringLiteral("ID")); },
         QStringLiteral("Tarnell - List of loaned Medias (all Medias)"), QStringLiteral("Tarnell - List of Loaned Medias")},
        {[&] { Reports::PrintLoanerMedias(&owner, 1); }, QStringLiteral("Tarnell - List of loaner Medias"),
         QStringLiteral("Tarnell - List of Loaner Medias")},
        {[&] { Reports::PrintLoanerHistory(&owner, false, 0, 1); }, QStringLiteral("Tarnell - Media/Loaner History"),
         QStringLiteral("Tarnell - Media/Loaner History")},
    };
    for (const Case& c : cases) {
        // Without this, a case that prints nothing could pass on the PDF left by the case before
        // it.
        QFile::remove(pdf);
        QString caption;
        bool icon = false;
        // The callback has to be in place before open() is called, because the preview is shown,
        // and the callback run, before open() returns.
        WhenPreview when([&](QPrintPreviewDialog* preview) {
            caption = preview->windowTitle();
            // Copies of one QIcon share a cache key, so equal keys mean the very same icon and not
            // just a similar one.
            icon = preview->windowIcon().cacheKey() == owner.windowIcon().cacheKey();
            // The answer is queued first, since triggering the action asks for the printer at
            // once.
            dialogs.answerPrint(true);
            tarnell::report::printAction(*preview)->trigger();
        });
        c.open();
        EXPECT_EQ(when.shown, 1);
        EXPECT_EQ(caption, c.caption);
        EXPECT_TRUE(icon) << "the icon of the opener's window";
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(c.heading)) << c.caption.toStdString();
        EXPECT_TRUE(squeezed(text).contains(QStringLiteral("My disks [disks.kvr] Page 1 of 1")));
    }
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(ReportsTest, AReportThatCannotBeBuiltOpensNoPreview)
{
    ScriptedDialogs dialogs;
    // Stays in force to the end of the test, so a preview from any of the six calls is a failure.
    WhenPreview when([](QPrintPreviewDialog*) { ADD_FAILURE() << "a preview opened"; });

    // A catalogue whose categories table is gone: the error, no empty report.
    db().exec(QStringLiteral("DROP TABLE CATEGORIES"));
    // One answer for each of the three error boxes that follow.
    dialogs.answer(Answer::OK).answer(Answer::OK).answer(Answer::OK);
    Reports::ShowDisksList(nullptr, QStringLiteral("Title"));
    Reports::ShowLoanedDisks(nullptr, QStringLiteral("ID"));
    Reports::PrintLoanerMedias(nullptr, 1);
    // CATEGORIES is still missing here, so the message of this call is checked for the name
    // LoanerHistory.
    db().exec(QStringLiteral("DROP TABLE LoanerHistory"));
    dialogs.answer(Answer::OK);
    Reports::PrintLoanerHistory(nullptr, true, 1001, -1);
    // An order by anything but the two columns.
    dialogs.answer(Answer::OK);
    // The table CATEGORIES is gone as well, yet the message is about the order: the sort field is
    // checked before a query is made.
    Reports::ShowDisksList(nullptr, QStringLiteral("Title DESC"));
    // No catalogue at all.
    resetShared();
    // The catalogue is already closed here and TearDown resets it again, so resetShared has to
    // bear a second call.
    dialogs.answer(Answer::OK);
    Reports::ShowLoanedDisks(nullptr, QStringLiteral("Title"));

    const QStringList m = dialogs.messages();
    // Six messages for six calls, in the order of the calls. The checks below index them, so
    // another number ends the test.
    ASSERT_EQ(m.size(), 6);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m[i].contains(QStringLiteral("CATEGORIES"), Qt::CaseInsensitive) && m[i].contains(QStringLiteral("\nCode ")))
            << m[i].toStdString();
    EXPECT_TRUE(m[3].contains(QStringLiteral("LoanerHistory"), Qt::CaseInsensitive)) << m[3].toStdString();
    EXPECT_EQ(m[4], QStringLiteral("A disk list is ordered by \"Title\" or \"ID\", not by \"Title DESC\".\nCode 5"));
    EXPECT_EQ(m[5], QStringLiteral("Operation is not allowed when the object is closed.\nCode 3704"));
    for (const ScriptedDialogs::Shown& s : dialogs.shown())
        EXPECT_EQ(s.icon, Icon::Critical);
    EXPECT_EQ(when.shown, 0);
}
