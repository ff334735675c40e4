// The report layer: paging, tokens, binding fields to columns, painting on an
// image and on PDF pages read back with poppler, and the modal print preview.

#include "platform/core/error.h"
#include "platform/core/fileio.h"
#include "platform/db/database.h"
#include "platform/report/dbtable.h"
#include "platform/report/preview.h"
#include "platform/report/printoutput.h"
#include "platform/report/printfonts.h"
#include "platform/report/report.h"
#include "tests/platform/report/reporttest.h"
#include "tests/support/stoppedwriter.h"
#include "tests/support/tempdir.h"
#include "tests/support/unreadablefile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTextLayout>

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnell::report;
using namespace reporttest;

namespace {

// A layout like the program's lists: a title, column headings, a rule, two
// columns of fields and a footer with the page and the title.
Layout listLayout()
{
    // The heights matter to the tests: 1000 for the header and 500 for the footer leave the page
    // height less 1500 for the rows, and each row takes 250.
    Layout l;
    l.width = 11000;
    l.pageHeader = {QStringLiteral("PageHeader"),
                    1000,
                    {label(QStringLiteral("Catalogue of things"), 0, 60, 11000, 390, Font{QStringLiteral("Arial"), 14, true},
                           Qt::AlignHCenter),
                     label(QStringLiteral("NUMBER"), 60, 700, 1500, 225), label(QStringLiteral("NAME"), 1600, 700, 3000, 225),
                     label(QStringLiteral("REMARK"), 4700, 700, 3000, 225), line(0, 990, 11000, 0)}};
    // The field names differ in case from the columns NUMBER, NAME and REMARK of numbered(), so
    // each report built from the two also depends on binding without regard to case. The number is
    // right-aligned, which makes a text too long for it lose its beginning and not its end.
    l.detail = {QStringLiteral("Detail"),
                250,
                {field(QStringLiteral("number"), 60, 0, 1500, 225, {}, Qt::AlignRight),
                 field(QStringLiteral("Name"), 1600, 0, 3000, 225), field(QStringLiteral("REMARK"), 4700, 0, 3000, 225)}};
    // Both labels share the top 170, so pdftotext puts them on one line and the tests can look for
    // the title and "Page 1 of 3" as one squeezed text.
    l.pageFooter = {QStringLiteral("PageFooter"),
                    500,
                    {line(0, 50, 11000, 0), label(QStringLiteral("%i"), 60, 170, 8000, 225),
                     label(QStringLiteral("Page %p of %P"), 8100, 170, 2800, 225, {}, Qt::AlignRight)}};
    return l;
}

// Rows are numbered from 1. The names are padded to four digits so that no name is part of
// another: unpadded, a search for "Item 1" would also hit "Item 10", and the checks of which row
// is on which page would prove nothing.
Table numbered(int rows)
{
    Table t({QStringLiteral("NUMBER"), QStringLiteral("NAME"), QStringLiteral("REMARK")});
    for (int i = 1; i <= rows; ++i)
        t.addRow({QString::number(i), QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0')), QString()});
    return t;
}

} // namespace

// Each case gives a page height in twips and a number of rows, and checks the rows that fit on a
// page and the pages that follow. For 4000 twips, 2500 are left for rows, which makes 10 a page;
// for 3999.5 the quotient is 9.998 and is rounded down to 9, so ten rows need a second page.
TEST(ReportPaging, PagesFollowFromThePrintableHeight)
{
    // room for rows = height - header (1000) - footer (500); a row is 250 high.
    struct Case {
        double height;
        int rows;
        qsizetype perPage;
        // The pages are never 0, even without rows. In the last case the bands alone are higher
        // than the page (1000 - 1500 is negative), and the rows per page are held at 1, so that
        // three rows make three pages and the paging still comes to an end.
        int pages;
    } const cases[] = {
        {1500 + 250 * 10, 0, 10, 1},     // no rows: one page with its header and footer
        {1500 + 250 * 10, 10, 10, 1},    // exactly full
        {1500 + 250 * 10, 11, 10, 2},    // one more row, one more page
        {1500 + 250 * 10 - 0.5, 10, 9, 2}, // half a twip short: nine rows fit
        {1500 + 250 * 10 + 249, 30, 10, 3},
        {1000, 3, 1, 3},                 // no room at all: still a row per page
    };
    for (const Case& c : cases) {
        const Report r(listLayout(), numbered(c.rows), QString());
        EXPECT_EQ(r.rowsPerPage(c.height), c.perPage) << c.height;
        EXPECT_EQ(r.pageCount(c.height), c.pages) << c.height << " " << c.rows;
    }
    Layout flat = listLayout();
    // A detail band without height would make the rows per page a division by zero. All 40 rows
    // count as one page then.
    flat.detail.height = 0;
    EXPECT_EQ(Report(flat, numbered(40), QString()).pageCount(2000), 1);
}

TEST(ReportTokens, ReplacedInOnePass)
{
    // The title holds a "%p" of its own to show that replaced text is not searched again. The date
    // is passed in, so the expected text does not depend on the day the test runs.
    const Report r(listLayout(), numbered(1), QStringLiteral("Films %p [films.kvr]"), QDate(2026, 3, 7));
    const QString today = QLocale().toString(QDate(2026, 3, 7), QLocale::LongFormat);
    struct Case {
        const char* text;
        // The tokens are told apart by case: %p is the page and %P the count, while %d stays as it
        // is although %D is the date. In "%%P" the first percent sign starts no token and is kept,
        // and the "%P" after it becomes 5, which gives "%5".
        QString expected;
    } const cases[] = {
        {"Page %p of %P", QStringLiteral("Page 2 of 5")},
        {"%D", today},
        {"%i", QStringLiteral("Films %p [films.kvr]")}, // the title's own "%p" is not a token again
        {"%d %t 100% %%P", QStringLiteral("%d %t 100% %5")},
        {"%", QStringLiteral("%")},
        {"%P%p%i", QStringLiteral("52Films %p [films.kvr]")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.expand(QString::fromLatin1(c.text), 2, 5), c.expected) << c.text;
}

// Covers how a table answers for columns and cells, and that a report checks its fields when it is
// built, before anything is painted.
TEST(ReportBinding, FieldsFindTheirColumnsWithoutRegardToCase)
{
    Table t({QStringLiteral("Number"), QStringLiteral("name"), QStringLiteral("Remark")});
    EXPECT_EQ(t.column(QStringLiteral("NAME")), 1);
    EXPECT_EQ(t.column(QStringLiteral("nothing")), -1);
    // The first row is two texts short of the three columns and the second has one too many; both
    // are taken without an error.
    t.addRow({QStringLiteral("1")});
    t.addRow({QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("dropped")});
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.value(0, 1), QString()) << "a short row is filled with empty texts";
    EXPECT_EQ(t.value(1, 2), QStringLiteral("c"));
    // Row 2 is one past the last. Asking for it gives an empty text and does not fail.
    EXPECT_EQ(t.value(2, 0), QString());
    EXPECT_NO_THROW(Report(listLayout(), t, QString()));

    Layout missing = listLayout();
    // The constructor has to refuse this layout. The description names the field, so that whoever
    // reads the error can find it in the layout.
    missing.detail.controls << field(QStringLiteral("Gone"), 0, 0, 10, 10);
    try {
        Report(missing, t, QString());
        ADD_FAILURE() << "a field without its column";
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.number(), -2146825023);
        EXPECT_TRUE(e.description().contains(QStringLiteral("Gone")));
    }
    Layout header = listLayout();
    // The table does have a column for this field; what is refused is its place. A page header
    // belongs to no row, so there is no row to take a value from.
    header.pageHeader.controls << field(QStringLiteral("Name"), 0, 0, 10, 10);
    EXPECT_THROW(Report(header, t, QString()), tarnell::Error);
}

// Checks that a statement's column names, its values as text and its Nulls arrive in the table,
// and that an error while stepping through the rows is not lost.
TEST(ReportBinding, RowsReadFromAStatement)
{
    QTemporaryDir dir;
    tarnell::db::Connection c;
    c.create(dir.filePath(QStringLiteral("t.db")));
    c.exec(QStringLiteral("CREATE TABLE T (n INTEGER, s TEXT, d TEXT); "
                          "INSERT INTO T VALUES (1, 'one', '2026-03-07 10:00:00'), (2, NULL, NULL);"));
    tarnell::db::Statement st = c.prepare(QStringLiteral("SELECT n AS Number, s, d AS Day FROM T ORDER BY n"));
    // The converter is given for "DAY" and the column is called "Day", so converters too are
    // matched without regard to case. It cuts "2026-03-07 10:00:00" to its first ten characters,
    // and the Null of the second row has to come out empty as well.
    const Table t = readTable(st, {{QStringLiteral("DAY"), [](const QString& v) { return v.isEmpty() ? v : v.left(10); }}});
    EXPECT_EQ(t.columns(), (QStringList{"Number", "s", "Day"}));
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.value(0, 0), QStringLiteral("1"));
    EXPECT_EQ(t.value(0, 2), QStringLiteral("2026-03-07"));
    EXPECT_EQ(t.value(1, 1), QString()) << "Null prints as nothing";
    EXPECT_EQ(t.value(1, 2), QString());

    // The smallest 64-bit integer has no positive counterpart, so SQLite reports an overflow, and
    // does so only when the statement runs. Preparing it succeeds, which puts the failure inside
    // readTable; without the throw the table would just look empty.
    tarnell::db::Statement bad = c.prepare(QStringLiteral("SELECT abs(-9223372036854775807 - 1)"));
    EXPECT_THROW(readTable(bad), tarnell::Error);
}

// Paints one page on an image and looks at single pixels, so that places, fills and clipping are
// checked without the PDF tools.
TEST(ReportPainting, ControlsAtTheirPlacesClippedToTheirBoxes)
{
    // 1440 dots per inch: one pixel per twip.
    QImage page(6000, 1000, QImage::Format_RGB32);
    // An image states its resolution in dots per metre: 1440 / 0.0254 is 56692.9, rounded to
    // 56693. With that, the twips of the layout can be used below as pixel coordinates.
    page.setDotsPerMeterX(int(1440 / 0.0254 + 0.5));
    page.setDotsPerMeterY(int(1440 / 0.0254 + 0.5));
    page.fill(Qt::white);
    Layout l;
    // The box covers x 100 to 1100 and y 100 to 300, the line runs from x 2000 to 5000 at y 200.
    // The band is 400 high, so the first row starts at y 400.
    l.pageHeader = {QStringLiteral("H"), 400, {box(100, 100, 1000, 200, QColor(219, 219, 219)), line(2000, 200, 3000, 0)}};
    Control wide = field(QStringLiteral("text"), 0, 0, 1000, 300, Font{QStringLiteral("Arial"), 20, true});
    l.detail = {QStringLiteral("D"), 300, {wide}};
    Table rows({QStringLiteral("text")});
    rows.addRow({QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW")});
    const Report r(l, rows, QString());
    {
        // The painter lives in a block of its own so that painting has ended before the pixels are
        // read.
        QPainter p(&page);
        r.paintPage(p, 0, 1000);
    }
    const auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb*>(page.constScanLine(y))[x]; };
    EXPECT_EQ(QColor(pixel(600, 200)), QColor(219, 219, 219)) << "the box is filled";
    EXPECT_EQ(QColor(pixel(50, 200)), QColor(Qt::white));
    EXPECT_LT(qGray(pixel(3500, 200)), 128) << "the line is drawn";
    EXPECT_EQ(QColor(pixel(3500, 260)), QColor(Qt::white));
    // The row's text fills its box and stops at its right edge.
    int dark = 0;
    // The row covers y 400 to 700 and its box x 0 to 1000. More than 1000 dark pixels out of
    // 300000 is a low bar, meant only to show that text was drawn, so that the check for nothing
    // outside cannot pass on an empty row.
    for (int y = 400; y < 700; ++y) {
        for (int x = 0; x < 1000; ++x)
            dark += qGray(pixel(x, y)) < 128;
    }
    EXPECT_GT(dark, 1000);
    int outside = 0;
    // The scan goes 20 pixels above and below the row, to catch glyphs that leave the box at its
    // corners too, and any pixel that is not pure white counts, even a faint edge. Column 1000,
    // the box's own edge, is left out.
    for (int y = 380; y < 720; ++y) {
        for (int x = 1001; x < 3000; ++x)
            outside += pixel(x, y) != qRgb(255, 255, 255);
    }
    EXPECT_EQ(outside, 0) << "nothing drawn beyond the box";
}

TEST(ReportPrinting, EveryPageToPdfAndReadBack)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    // The 150 numbered rows and the long one below make 151. The long row comes last, so its
    // checks look at the last page only.
    Table rows = numbered(150);
    // A long name is cut at its column; a long number keeps its end.
    rows.addRow({QStringLiteral("123456789012345678901234567890"),
                 QStringLiteral("A name far too long for its column, which ends well before the remark starts"),
                 QStringLiteral("remark")});
    const Report r(listLayout(), rows, QStringLiteral("My things [things.kvr]"));
    printA4(r, pdf);

    // A4 is 842 points high; less 30 for the margins that is 812 points or 16240 twips. The bands
    // take 1500, and 14740 / 250 gives 58 whole rows a page, so the pages hold 58, 58 and 35 rows.
    const int pages = r.pageCount(a4PrintableHeight());
    ASSERT_EQ(pages, 3) << "151 rows of 250 twips on A4";
    EXPECT_EQ(pdfPages(pdf), pages);
    const QStringList text = pdfPagesText(pdf);
    ASSERT_EQ(text.size(), pages);
    const qsizetype perPage = r.rowsPerPage(a4PrintableHeight());
    for (int p = 0; p < pages; ++p) {
        const QString page = text[p];
        EXPECT_TRUE(page.contains(QStringLiteral("Catalogue of things"))) << "the header on every page";
        EXPECT_TRUE(squeezed(page).contains(QStringLiteral("NUMBER NAME REMARK")));
        EXPECT_TRUE(squeezed(page).contains(QStringLiteral("My things [things.kvr] Page %1 of 3").arg(p + 1)))
            << page.toStdString();
        // The first and last row of the page, in order.
        const int first = int(p * perPage) + 1;
        // With 58 rows a page the pairs are 1 and 58, 59 and 116, 117 and 150. The last is capped
        // at 150 because row 151 has no "Item" name to look for.
        const int last = int(std::min<qsizetype>((p + 1) * perPage, 150));
        if (first <= 150) {
            const qsizetype a = page.indexOf(QStringLiteral("Item %1").arg(first, 4, 10, QLatin1Char('0')));
            const qsizetype b = page.indexOf(QStringLiteral("Item %1").arg(last, 4, 10, QLatin1Char('0')));
            // indexOf gives -1 for a text not found, so a >= 0 together with a <= b also proves
            // that the last row is there.
            EXPECT_TRUE(a >= 0 && a <= b) << p;
        }
    }
    // Row 59 must not be on the first page. The loop above would not notice a row printed on two
    // pages.
    EXPECT_FALSE(text[0].contains(QStringLiteral("Item %1").arg(perPage + 1, 4, 10, QLatin1Char('0'))));
    const QString last = text.back();
    EXPECT_FALSE(last.contains(QStringLiteral("well before"))) << "cut where the column ends";
    EXPECT_TRUE(last.contains(QStringLiteral("A name far too long"))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("remark")));
    // The number is 1234567890 three times over, so these 19 digits also occur from its eleventh
    // digit on. Their absence shows that fewer than 20 digits were printed, and the next check
    // that those left are the last ones.
    EXPECT_FALSE(last.contains(QStringLiteral("1234567890123456789"))) << "the right-aligned number keeps its end";
    EXPECT_TRUE(last.contains(QStringLiteral("67890")));
}

TEST(ReportFonts, TahomaPrintsNoWiderThanTahoma)
{
    InstallFontSubstitutions();
    // Tahoma's digits are 1118 units of 2048 wide, its bold ones 1304; a wider
    // face (DejaVu Sans is about 15% wider) cuts the numbers of a column.
    const struct {
        bool bold;
        double digit;
    } cases[] = {{false, 1118.0 / 2048}, {true, 1304.0 / 2048}};
    for (const auto& c : cases) {
        QFont f(QStringLiteral("Tahoma"));
        // At a pixel size of 2048, the units of the em, advances come out in font units: ten
        // digits should be 11180 wide, or 13040 in bold. Hinting is off because it would round the
        // advances to whole pixels.
        f.setPixelSize(2048);
        f.setBold(c.bold);
        f.setHintingPreference(QFont::PreferNoHinting);
        const double digits = QFontMetricsF(f).horizontalAdvance(QStringLiteral("0123456789"));
        const double tahoma = c.digit * 2048 * 10;
        // Only too wide is an error here, with half a percent allowed for rounding; a narrower
        // face still fits the columns.
        EXPECT_LE(digits, tahoma * 1.005) << QFontInfo(f).family().toStdString() << " bold " << c.bold;
    }
    // The exact width can be asked for only where this font file is installed. The tolerance of 56
    // is half a percent of 11180.
    if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(2048);
        f.setHintingPreference(QFont::PreferNoHinting);
        EXPECT_NEAR(QFontMetricsF(f).horizontalAdvance(QStringLiteral("0123456789")), 11180, 56)
            << "Wine's Tahoma, with Tahoma's widths";
    }
}

// Lays each text out as Qt would for drawing, with its fallback fonts, and looks at the glyphs
// chosen. This needs no picture to compare and works with whichever fonts supply the scripts.
TEST(ReportFonts, EveryScriptAndEmojiPrintAsGlyphsNotBoxes)
{
    InstallFontSubstitutions();
    const QString texts[] = {QStringLiteral("Ελληνικά"), QStringLiteral("Русский"), QStringLiteral("中文光盘"),
                             QStringLiteral("日本語のディスク"), QStringLiteral("한국어 디스크"),
                             QStringLiteral("🎬🎵😀🦄❤☕")};
    for (const char* family : {"Tahoma", "Arial"}) {
        QFont font(QString::fromLatin1(family));
        font.setPointSizeF(8.25);
        for (const QString& text : texts) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            // glyphRuns() reports the glyphs of laid-out lines, so without this line it would
            // return nothing and the loop below would pass without checking anything.
            layout.createLine();
            layout.endLayout();
            for (const QGlyphRun& run : layout.glyphRuns()) {
                // Glyph 0 is by convention a font's glyph for characters it lacks, commonly drawn
                // as a box. The run's own font is named in the message, since a fallback may have
                // supplied it.
                for (const quint32 glyph : run.glyphIndexes())
                    EXPECT_NE(glyph, 0u) << family << " " << text.toStdString() << ": a box from "
                                         << run.rawFont().familyName().toStdString();
            }
        }
    }
}

// Covers the two ways of handling a text wider than its box: fields marked whole are fitted so
// that all of it shows, the others are cut with an ellipsis on the side that is lost.
TEST(ReportPrinting, NumbersPrintWholeAndCutTextsEndInAnEllipsis)
{
    Layout l;
    l.width = 9000;
    const Font tahoma{QStringLiteral("Tahoma"), 8.25};
    // The count does not fit by itself: ten Tahoma digits at 8.25 points take about 45 points or
    // 900 twips, and the box has 675. "name" and "code" are not marked whole, so they show the cut
    // on the right and on the left.
    l.detail = {QStringLiteral("D"),
                250,
                {whole(field(QStringLiteral("count"), 100, 0, 675, 225, tahoma, Qt::AlignRight)),
                 field(QStringLiteral("name"), 1000, 0, 1500, 225),
                 field(QStringLiteral("code"), 3000, 0, 800, 225, {}, Qt::AlignRight),
                 whole(field(QStringLiteral("when"), 4000, 0, 700, 225))}};
    Table rows({QStringLiteral("count"), QStringLiteral("name"), QStringLiteral("code"), QStringLiteral("when")});
    rows.addRow({QStringLiteral("2147483647"), QStringLiteral("A name far too long for its column"),
                 QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), QStringLiteral("12/31/2026 11:59 PM")});
    rows.addRow({QStringLiteral("1000000"), QStringLiteral("Short"), QStringLiteral("XYZ"), QStringLiteral("1/1/2026")});
    const Report r(l, rows, QString());

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("fit.pdf"));
    printA4(r, pdf);
    const QString text = pdfText(pdf);
    for (const char* kept : {"2147483647", "1000000", "12/31/2026 11:59 PM", "1/1/2026", "Short", "XYZ"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(kept))) << kept << "\n" << text.toStdString();
    // Left-aligned text keeps its beginning, with the ellipsis after it on the same line.
    // Right-aligned text keeps its end, so for the alphabet below the ellipsis comes before the
    // last letters.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("A name far[^\n]*\u2026")))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("column")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\u2026[A-Z]*XYZ")))) << "the end of right-aligned text";
    EXPECT_FALSE(text.contains(QStringLiteral("ABCDEF")));

    // The number fills its box and stays inside it (1440 dots per inch: one pixel per twip).
    QImage page(6000, 600, QImage::Format_RGB32);
    page.setDotsPerMeterX(int(1440 / 0.0254 + 0.5));
    page.setDotsPerMeterY(int(1440 / 0.0254 + 0.5));
    page.fill(Qt::white);
    {
        QPainter p(&page);
        r.paintPage(p, 0, 600);
    }
    // The starting values are beyond the image on both sides: if nothing dark is found, left stays
    // at 6000 and the check against 160 fails, so a missing number cannot pass.
    int left = page.width(), right = -1;
    // Only the first row and the x values below 1000 are scanned, where the name field begins, so
    // the extent found is that of the count alone. The limit of 160 also takes in thin strokes
    // that are drawn lighter.
    for (int y = 0; y < 250; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < 1000; ++x) {
            if (qGray(line[x]) < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GE(left, 100);
    // The box runs from 100 to 775. Text that was made much smaller than needed would, being
    // right-aligned, start far beyond 160.
    EXPECT_LT(left, 160) << "the whole box is used";
    EXPECT_LE(right, 775);
}

TEST(ReportPrinting, APageRangeAndADeviceThatCannotBePainted)
{
    QTemporaryDir dir;
    const Report r(listLayout(), numbered(150), QStringLiteral("T"));
    const QString pdf = dir.filePath(QStringLiteral("two.pdf"));
    {
        // The writer must be gone before the file is read back, because it completes the PDF when
        // it is destroyed.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        applyMargins(writer, r.layout());
        QList<int> done;
        // The callback gets the page's number in the report, counted from 1, and the report's page
        // count, not that of the job. The range 2 to 9 is cut at the last page, so the calls are
        // (2, 3) and (3, 3), noted as 23 and 33.
        print(r, writer, [&](int page, int pages) { done << page * 10 + pages; }, {2, 9});
        EXPECT_EQ(done, (QList<int>{23, 33}));
    }
    const QStringList text = pdfPagesText(pdf);
    ASSERT_EQ(text.size(), 2);
    EXPECT_TRUE(squeezed(text[0]).contains(QStringLiteral("Page 2 of 3")));

    // Making the writer does not fail yet; the folder is missed when print() starts painting, and
    // that has to arrive as an error with this box text.
    QPdfWriter nowhere(dir.filePath(QStringLiteral("no/such/folder/x.pdf")));
    try {
        print(r, nowhere);
        ADD_FAILURE() << "printed into a missing folder";
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.boxText(), QStringLiteral("Printer error\nCode 482"));
    }
}

// Prints once from the preview and meanwhile tries to disturb the job. The checks after
// ShowPreview show that the window was set up as asked and that the attempts had no effect.
TEST(ReportPreview, CaptionIconPagesAndPrintingFromIt)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
    PrintToPdf dialogs(pdf);
    const Report r(listLayout(), numbered(150), QStringLiteral("T"));
    QWidget owner;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    owner.setWindowIcon(QIcon(pixmap));

    QString caption;
    bool sameIcon = false;
    int previewPages = -1;
    bool disabledWhilePrinting = false;
    int secondJobs = 0;
    WhenPreview when([&](QPrintPreviewDialog* preview) {
        caption = preview->windowTitle();
        // The cache key tells whether it is the very icon of the owner, where a comparison of
        // pictures would also accept a copy that looks alike.
        sameIcon = preview->windowIcon().cacheKey() == owner.windowIcon().cacheKey();
        if (auto* widget = preview->findChild<QPrintPreviewWidget*>())
            previewPages = widget->pageCount();
        QAction* print = printAction(*preview);
        // Inside the lambda a failed assertion leaves only the lambda. WhenPreview then closes the
        // window, so the test goes on and does not hang in the modal preview.
        ASSERT_NE(print, nullptr);
        // While the job runs (between its pages) the window is off and a
        // second Print starts nothing.
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (!preview->isEnabled()) {
                disabledWhilePrinting = true;
                print->trigger();
                ++secondJobs;
                // Closing is tried as well: the three pages found in the PDF at the end show that
                // the job ran to its end in spite of it.
                preview->close();
            }
        });
        during.start(0);
        dialogs.answerPrint(true);
        print->trigger();
        EXPECT_FALSE(preview->isVisible()) << "the preview closes after the job";
        EXPECT_TRUE(preview->isEnabled());
    });
    // The preview is modal and returns only once it is closed, so `when` has to be set up before
    // this call; its timer acts from within the preview's event loop.
    ShowPreview(r, {QStringLiteral("Things - List"), owner.windowIcon(), &owner});
    EXPECT_EQ(when.shown, 1);
    EXPECT_EQ(caption, QStringLiteral("Things - List"));
    EXPECT_TRUE(sameIcon);
    EXPECT_EQ(previewPages, 3);
    EXPECT_TRUE(disabledWhilePrinting);
    // This counts the attempts to start another job, not jobs that ran. Without at least one
    // attempt, the single print dialog below would prove nothing.
    EXPECT_GT(secondJobs, 0);
    EXPECT_EQ(dialogs.shown().size(), 1) << "one print dialog, one job";
    EXPECT_EQ(pdfPages(pdf), 3);
}

TEST(ReportPreview, AJobThatFailsIsToldAndThePreviewStays)
{
    QTemporaryDir dir;
    PrintToPdf dialogs(dir.filePath(QStringLiteral("missing/folder/x.pdf")));
    const Report r(listLayout(), numbered(3), QStringLiteral("T"));
    bool stayed = false;
    WhenPreview when([&](QPrintPreviewDialog* preview) {
        // Two answers are queued in the order they are asked for: the print dialog is accepted,
        // then the error box gets its OK.
        dialogs.answerPrint(true).answer(tarnell::dialogs::Answer::OK);
        printAction(*preview)->trigger();
        stayed = preview->isVisible() && preview->isEnabled();
        // Cancelled at the print dialog: nothing happens, silently.
        dialogs.answerPrint(false);
        printAction(*preview)->trigger();
        stayed = stayed && preview->isVisible();
    });
    ShowPreview(r, {QStringLiteral("T"), QIcon(), nullptr});
    EXPECT_TRUE(stayed);
    // One message only, so the cancelled second try showed no box. The message names the missing
    // folder and not the file.
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("The folder \"%1\" does not exist.\nCode 76").arg(dir.filePath(QStringLiteral("missing/folder")))});
    // Entry 0 of what was shown is the print dialog, so the error box is entry 1.
    EXPECT_EQ(dialogs.shown()[1].icon, tarnell::dialogs::Icon::Critical);
}

TEST(ReportPreview, AJobThatFailsLeavesTheFileItWasToReplace)
{
    // The file chosen is read-only (its folder is not): the job cannot write
    // it, is told, and the file keeps what it held.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("kept.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier report");
    }
    // With write access to the folder, a finished file could still be renamed over this one in
    // spite of its mode. That is why the refusal has to be tested on its own.
    QFile::setPermissions(pdf, QFileDevice::ReadOwner);
    // Permission bits do not hold root back, and the refusal expected below would then not come.
    // The guard therefore has to stay until the end of the test.
    const tarnell::test::PermissionsEnforced asAnyUser;
    PrintToPdf dialogs(pdf);
    const Report r(listLayout(), numbered(3), QStringLiteral("T"));
    WhenPreview when([&](QPrintPreviewDialog* preview) {
        dialogs.answerPrint(true).answer(tarnell::dialogs::Answer::OK);
        printAction(*preview)->trigger();
    });
    ShowPreview(r, {QStringLiteral("T"), QIcon(), nullptr});
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("The file \"%1\" cannot be written: Permission denied\nCode 70").arg(pdf)});
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("an earlier report"));
    // Hidden files are listed too, so that a temporary file left under a name with a leading dot
    // would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.pdf")});
}

namespace {

// What stat tells about a file besides its content. The inode says whether a name still stands for
// the same file or for a new one put in its place.
struct FileFacts {
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

FileFacts factsOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // The mask drops the file type from the mode and keeps the permission and special bits, so a
    // regular file with mode 0100664 gives 0664 and can be compared with what chmod was given.
    return {st.st_ino, st.st_nlink, st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

using tarnell::test::entriesOf;

// Prints three rows from the preview to the file; the boxes it showed (one
// when refused is true).
QStringList printFromPreviewTo(const QString& pdf, bool refused = false)
{
    PrintToPdf dialogs(pdf);
    const Report r(listLayout(), numbered(3), QStringLiteral("T"));
    WhenPreview when([&](QPrintPreviewDialog* preview) {
        dialogs.answerPrint(true);
        // The OK is queued only when a box is expected. The messages returned are then compared by
        // the caller, which also finds a box that came uninvited.
        if (refused)
            dialogs.answer(tarnell::dialogs::Answer::OK);
        printAction(*preview)->trigger();
    });
    ShowPreview(r, {QStringLiteral("T"), QIcon(), nullptr});
    return dialogs.messages();
}

void writeText(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(ReportPreview, TheFilePrintedToStaysWhatItWasWhereverItMayBeWritten)
{
    // Whatever keeps the new file from being put in the old one's place (the
    // folder allows no new file, a second link, another owner), the job writes
    // into the file itself: the same file, with its links, owner and mode.
    // Where nothing of that is lost, the new file takes its place whole.
    const bool root = ::geteuid() == 0;
    // In each case only `sameFile` says how the job is expected to write: into the existing file,
    // or by a new file that takes its name. The checks on links, owner, group and mode are the
    // same for all of them.
    const struct {
        const char* name;
        bool readOnlyFolder;
        bool secondLink;
        bool otherOwner; // root only
        bool sameFile;   // the inode stays
    } cases[] = {
        {"a folder that allows no new file", true, false, false, true},
        {"a second link", false, true, false, true},
        {"a second link in a folder that allows no new file", true, true, false, true},
        {"another owner", false, false, true, true},
        {"the user's own with one link", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && !root)
            continue; // only root makes a file of another owner
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        const QString link = dir.filePath(QStringLiteral("same report.pdf"));
        writeText(pdf, "an earlier report");
        // chmod sets exactly this mode regardless of the umask. With a common umask of 022 a new
        // file would get 0644, so a job that forgot to carry the mode over would be found out.
        ASSERT_EQ(::chmod(QFile::encodeName(pdf).constData(), 0664), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(QFile::encodeName(pdf).constData(), 65534, 65534), 0);
        }
        if (c.secondLink) {
            ASSERT_EQ(::link(QFile::encodeName(pdf).constData(), QFile::encodeName(link).constData()), 0);
        }
        // Taken after the mode, owner and second link are set, so that the link count of 2 is part
        // of what must be kept.
        const FileFacts before = factsOf(pdf);
        const QStringList beside = entriesOf(dir.path());
        QStringList messages;
        {
            // The guard is optional because only some cases need it, and it ends with this block,
            // so the checks and the removal of the temporary folder meet an ordinary folder again.
            std::optional<tarnell::test::ReadOnlyFolder> folder;
            if (c.readOnlyFolder) {
                folder.emplace(dir.path());
                ASSERT_TRUE(folder->active());
            }
            messages = printFromPreviewTo(pdf);
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(pdfPages(pdf), 1);
        const FileFacts after = factsOf(pdf);
        // Compares two truth values, so the last case fails if the inode did not change. The new
        // file exists beside the old one until it takes its place, so the two cannot share a
        // number.
        EXPECT_EQ(after.inode == before.inode, c.sameFile);
        EXPECT_EQ(after.links, before.links);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.mode, 0664u);
        if (c.secondLink) {
            // Had the new file been put in place of the old one, this second name would still lead
            // to the earlier report.
            EXPECT_EQ(factsOf(link).inode, after.inode) << "the other name shows the new report";
        }
        EXPECT_EQ(entriesOf(dir.path()), beside);
    }
}

TEST(ReportPreview, AFileThatMayNotBeMadeOrWrittenIsToldAsSuch)
{
    // Which of the folder and the file refuses is said, and nothing is left.
    const tarnell::test::PermissionsEnforced asAnyUser;
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("new.pdf"));
    {
        const tarnell::test::ReadOnlyFolder folder(dir.path());
        ASSERT_TRUE(folder.active());
        EXPECT_EQ(printFromPreviewTo(missing, true),
                  QStringList{QStringLiteral("The folder \"%1\" does not allow a new file: Permission denied\nCode 70")
                                  .arg(dir.path())});
    }
    // Checked after the guard is gone. Neither the report nor a temporary file may have been made.
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());

    // A file the user may not write, in a folder that allows new files, is not
    // replaced behind its back either.
    const QString kept = dir.filePath(QStringLiteral("kept.pdf"));
    writeText(kept, "an earlier report");
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0444), 0);
    EXPECT_EQ(printFromPreviewTo(kept, true),
              QStringList{QStringLiteral("The file \"%1\" cannot be written: Permission denied\nCode 70").arg(kept)});
    EXPECT_EQ(tarnell::fileio::readAll(kept), QByteArray("an earlier report"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("kept.pdf")});
}

// Kills a separate program in the middle of a job, once for a file and once for a printer, and
// then runs another job here, which has to clear away what the killed one left.
TEST(PrintJobs, AJobWhoseProgramIsKilledLeavesNothing)
{
    // A program killed after the first of three pages: the file printed to is
    // as it was, and once the next job has run nothing else is beside it; a
    // job for a printer leaves nothing in the temporary folder either.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    writeText(pdf, "an earlier report");
    QString failure;
    ASSERT_TRUE(tarnell::test::killWorkerHalfWay({QStringLiteral("print"), pdf}, &failure)) << failure.toStdString();
    EXPECT_EQ(tarnell::fileio::readAll(pdf), QByteArray("an earlier report"));
    // Leftovers of the killed job are allowed until this point, which is why the folder is listed
    // only after this second job.
    EXPECT_EQ(printFromPreviewTo(pdf), QStringList());
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("report.pdf")});

    QTemporaryDir temporary;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The killed program gets a temporary folder of its own, so that whatever it leaves can be
    // told from the files of other programs.
    env.insert(QStringLiteral("TMPDIR"), temporary.path());
    ASSERT_TRUE(tarnell::test::killWorkerHalfWay({QStringLiteral("print"), QString()}, &failure, env))
        << failure.toStdString();
    const QByteArray tmpdir = qgetenv("TMPDIR");
    // This process must look in the same folder, or its job would not come across the leftovers.
    // The old value is kept to be put back, since the variable is shared by all tests in this
    // program.
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    int sent = 0;
    {
        // While this object lives, a finished printer job goes to the lambda and is only counted,
        // so the test needs no printer.
        const ScopedPrinterQueue queue([&](const QString&, const QPrinter&) { ++sent; });
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFileName(QString());
        PrintOutput output(printer);
        print(Report(listLayout(), numbered(3), QStringLiteral("T")), output.device());
        // The pages are painted on the output's device first, and complete() comes last to hand
        // the job over. The count of 1 shows that this happens once per job, not per page.
        output.complete();
    }
    // qgetenv gives a null array for a variable that was not set, which is different from one set
    // to nothing, so each is restored as it was.
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(entriesOf(temporary.path()), QStringList());
}

TEST(ReportPreview, APageRangePastTheLastPageIsToldAndPrintsNothing)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("range.pdf"));
    PrintToPdf dialogs(pdf);
    const Report r(listLayout(), numbered(150), QStringLiteral("T"));
    bool stayed = false;
    bool noFile = false;
    bool closed = false;
    WhenPreview when([&](QPrintPreviewDialog* preview) {
        // The report has three pages, so a range from 5 to 9 holds none of them. The job has to
        // say so before it makes a file.
        dialogs.setRange(5, 9);
        dialogs.answerPrint(true).answer(tarnell::dialogs::Answer::OK);
        printAction(*preview)->trigger();
        stayed = preview->isVisible() && preview->isEnabled();
        noFile = !QFile::exists(pdf);
        // A range that runs past the end prints the pages there are.
        dialogs.setRange(2, 9);
        dialogs.answerPrint(true);
        printAction(*preview)->trigger();
        closed = !preview->isVisible();
    });
    ShowPreview(r, {QStringLiteral("T"), QIcon(), nullptr});
    EXPECT_TRUE(stayed) << "the preview stays, as nothing was printed";
    EXPECT_TRUE(noFile);
    EXPECT_TRUE(closed);
    // Just one message for two jobs: cutting the range 2 to 9 down to pages 2 and 3 is done
    // without a word.
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral(
                  "There is nothing to print: the report has 3 pages, and the pages chosen begin at page 5.")});
    EXPECT_EQ(dialogs.shown().value(1).icon, tarnell::dialogs::Icon::Exclamation);
    const QStringList pages = pdfPagesText(pdf);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(squeezed(pages[0]).contains(QStringLiteral("Page 2 of 3")));
}

TEST(ReportPreview, PaperNarrowerThanTheReportIsToldBeforePrinting)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("a5.pdf"));
    PrintToPdf dialogs(pdf);
    dialogs.setPaper(QPageSize(QPageSize::A5));
    const Report r(listLayout(), numbered(3), QStringLiteral("T"));
    bool stayed = false;
    bool noFile = false;
    WhenPreview when([&](QPrintPreviewDialog* preview) {
        // The warning is a question: No must leave the preview open and make no file, and Yes,
        // further down, prints in spite of it.
        dialogs.answerPrint(true).answer(tarnell::dialogs::Answer::No);
        printAction(*preview)->trigger();
        stayed = preview->isVisible() && preview->isEnabled();
        noFile = !QFile::exists(pdf);
        // Printed anyway when the user wants it.
        dialogs.answerPrint(true).answer(tarnell::dialogs::Answer::Yes);
        printAction(*preview)->trigger();
    });
    ShowPreview(r, {QStringLiteral("T"), QIcon(), nullptr});
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(noFile);
    // 11000 twips of report; A5 is 420 points wide, less two margins of 15.
    const QString told = QStringLiteral(
        "The report is 7.64 in wide, but the paper chosen leaves room for only 5.42 in: the columns on the right "
        "would not be printed. Choose a wider paper or landscape to print them.\n\nPrint anyway?");
    // The same text twice: the question comes again with the second job, and an earlier answer is
    // not remembered.
    EXPECT_EQ(dialogs.messages(), (QStringList{told, told}));
    EXPECT_EQ(dialogs.shown().value(1).icon, tarnell::dialogs::Icon::Exclamation);
    EXPECT_EQ(dialogs.shown().value(1).buttons, tarnell::dialogs::Buttons::YesNo);
    EXPECT_EQ(pdfPages(pdf), 1);
}
