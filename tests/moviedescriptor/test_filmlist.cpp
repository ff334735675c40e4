// The film list from the data objects, its two orders, and the four film
// lists printed to PDF and read back.

#include "moviedescriptor/descriptor.h"
#include "moviedescriptor/filmlist.h"
#include "platform/core/error.h"
#include "tests/moviedescriptor/filmfixture.h"
#include "tests/platform/report/reporttest.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace QLXMovieDescriptor;
using tarnell::report::Table;

namespace {

// Checks how disks become a film table, how that table is ordered, and how it ends up on paper.
// The tests build rows with CreateFilmList from the fixture's disks, sort them with
// SortedFilmList, or pass them to FilmListReport, whose pages are printed to a PDF and read back
// as text. The last test goes through the plug-in object and its modal preview instead. Cells are
// compared one column at a time, in row order, so each expected list checks both the values and
// the row order.
QStringList column(const Table& t, const char* name)
{
    QStringList out;
    const int c = t.column(QString::fromLatin1(name));
    for (qsizetype r = 0; r < t.rowCount(); ++r)
        out << t.value(r, c);
    return out;
}

} // namespace

TEST(FilmList, OneRowPerDiskWithABlockUnescapedAndCut)
{
    auto disks = filmfixture::disks();
    // 300 characters exceed the 250 that an ACTOR cell keeps, while the 5000 of the plot show that
    // DESCRIPTION is not cut at that length.
    const QString actor(300, QLatin1Char('a'));
    const QString plot(5000, QLatin1Char('p'));
    // This block has no TITLE and no YEAR element, so both cells of the last row must come out
    // empty.
    disks->Add(filmfixture::disk(12, QStringLiteral("Long"),
                                 QStringLiteral("<QLXMovieDescriptor>\r\n<ACTOR>") + actor + QStringLiteral("</ACTOR>\r\n<DESCRIPTION>")
                                     + plot + QStringLiteral("</DESCRIPTION>\r\n</QLXMovieDescriptor>")));
    const Table films = CreateFilmList(*disks);
    EXPECT_EQ(films.columns(), FilmListColumns());
    // Disk 2 has no marker and gets no row. Disk 4 has only the opening marker, in lower case, and
    // still gets one, with empty fields.
    EXPECT_EQ(column(films, "ID"), (QStringList{"10", "9", "4", "7", "12"}));
    EXPECT_EQ(column(films, "CATEGORY"), (QStringList{"Drama", "Comedy", "Drama", "Drama", "Long"}));
    EXPECT_EQ(column(films, "TITLE"), (QStringList{"banana", "<Apple>", "", "Banana", ""}));
    EXPECT_EQ(column(films, "YEAR"), (QStringList{"1990", "1991", "", "1992", ""}));
    EXPECT_EQ(column(films, "DESCRIPTION").value(1), QStringLiteral("A plot\r\nover two lines"));
    EXPECT_EQ(column(films, "ACTOR").value(4), actor.left(250));
    EXPECT_EQ(column(films, "DESCRIPTION").value(4), plot);

    TarnellDataObjects::kvrDataObjects none;
    EXPECT_EQ(CreateFilmList(none).rowCount(), 0);
}

TEST(FilmList, SortedByTitleOrByNumber)
{
    const Table films = CreateFilmList(*filmfixture::disks());
    const Table byTitle = SortedFilmList(films, SortField::Title);
    // Case ignored, equal titles in the collection's order.
    EXPECT_EQ(column(byTitle, "TITLE"), (QStringList{"", "<Apple>", "banana", "Banana"}));
    // The numbers settle the tie that the titles leave open: 10 ("banana") stands before 7
    // ("Banana") because it comes first in the collection.
    EXPECT_EQ(column(byTitle, "ID"), (QStringList{"4", "9", "10", "7"}));
    // The order is numeric: as text, "10" would come before "4".
    EXPECT_EQ(column(SortedFilmList(films, SortField::ID), "ID"), (QStringList{"4", "7", "9", "10"}));
    EXPECT_EQ(FilmListSortField(0), SortField::Title);
    EXPECT_EQ(FilmListSortField(3), SortField::ID);
}

TEST(FilmList, TheFourListsPrintTheirFilmsInTheirOrder)
{
    QTemporaryDir dir;
    const Table films = CreateFilmList(*filmfixture::disks());
    // Lists 0 and 1 are full, 2 and 3 compact; even indexes go by title, odd ones by disk number.
    // By number the films run 4, 7, 9, 10, and disk 4 has no title to look for, which leaves
    // Banana, <Apple>, banana.
    struct Expect {
        int index;
        QStringList order; // the titles as they come down the pages
        bool full;
    } lists[] = {
        {0, {"<Apple>", "banana", "Banana"}, true},
        {1, {"Banana", "<Apple>", "banana"}, true},
        {2, {"<Apple>", "banana", "Banana"}, false},
        {3, {"Banana", "<Apple>", "banana"}, false},
    };
    for (const Expect& e : lists) {
        const tarnell::report::Report r = FilmListReport(e.index, films, QStringLiteral("My films"));
        EXPECT_EQ(r.title(), *FilmListTitle(e.index));
        const QString pdf = dir.filePath(QStringLiteral("list%1.pdf").arg(e.index));
        reporttest::printA4(r, pdf);
        const QString text = reporttest::pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("My films"))) << e.index;
        EXPECT_TRUE(text.contains(QStringLiteral("Page 1 / "))) << e.index;
        // U+0001 is the stored form of "<", so finding it on the page would mean a value was
        // printed without being unescaped.
        EXPECT_FALSE(text.contains(QChar(0x0001))) << e.index;
        qsizetype at = 0;
        for (const QString& title : e.order) {
            // Each title stands on its own in its title bar ("banana" is no part of "Banana").
            const QRegularExpression re(QStringLiteral("(^|\\s)") + QRegularExpression::escape(title) + QStringLiteral("(\\s|$)"));
            // Each search starts where the previous title ended, so a title printed too early is
            // not found and the order is proved along with the presence.
            const QRegularExpressionMatch m = re.match(text, at);
            ASSERT_TRUE(m.hasMatch()) << e.index << " " << title.toStdString() << "\n" << text.toStdString();
            at = m.capturedEnd();
        }
        // The label and the plot's second line must appear in the full lists and be absent from
        // the compact ones.
        EXPECT_EQ(text.contains(QStringLiteral("DESCRIPTION:")), e.full) << e.index;
        EXPECT_EQ(text.contains(QStringLiteral("over two lines")), e.full) << e.index;
        EXPECT_TRUE(text.contains(QStringLiteral("SOUND TYPE:"))) << e.index;
    }
    try {
        FilmListReport(4, films, QString());
        ADD_FAILURE();
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Index not found!"));
    }
}

TEST(FilmList, AnEmptyCatalogueStillPrintsItsPage)
{
    QTemporaryDir dir;
    TarnellDataObjects::kvrDataObjects none;
    const tarnell::report::Report r = FilmListReport(2, CreateFilmList(none), QStringLiteral("Empty"));
    const QString pdf = dir.filePath(QStringLiteral("empty.pdf"));
    reporttest::printA4(r, pdf);
    EXPECT_EQ(reporttest::pdfPages(pdf), 1);
    // With no films, the title and the page count are the only text left on the single page.
    EXPECT_EQ(reporttest::squeezed(reporttest::pdfText(pdf)), QStringLiteral("Empty Page 1 / 1"));
}

TEST(FilmList, ShowReportOpensThePreviewCaptionedWithTheListsTitle)
{
    Descriptor plugin;
    auto disks = filmfixture::disks();
    QString caption;
    // Set up before ShowReport, which does not return until the preview is closed; reject() is
    // what lets the test go on.
    filmfixture::whenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
        caption = preview.windowTitle();
        preview.reject();
    });
    plugin.ShowReport(3, disks.get());
    EXPECT_EQ(caption, QStringLiteral("List of movies (Compact) (Numeric)"));

    for (int bad : {-1, 4}) {
        try {
            plugin.ShowReport(bad, disks.get());
            ADD_FAILURE() << bad;
        } catch (const tarnell::Error& e) {
            EXPECT_EQ(e.description(), QStringLiteral("Index not found!"));
        }
    }
    try {
        plugin.ShowReport(0, &plugin); // not a collection of disks
        ADD_FAILURE();
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.number(), 13);
    }
}
