/*
 * Turns a layout in twips and a table of texts into painted pages. The Report constructor ties
 * each field to a column index, and a page's row count follows from the band heights and the
 * printable height. paintPage converts the controls to device pixels through Painter and draws
 * header, rows and footer; print repeats that over a range of pages. Counting and painting must be
 * given the same printable height, or rows would be skipped or repeated and the page total would
 * be wrong.
 */
#include "platform/report/report.h"

#include "platform/core/error.h"
#include "platform/report/printfonts.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace tarnell::report {

namespace {

// The number an unknown column has always carried (ADO's "item not found").
constexpr qint32 kItemNotFound = -2146825023;

// Table::value returns a reference, so a cell that does not exist needs a string that outlives the
// call.
const QString& emptyText()
{
    static const QString empty;
    return empty;
}

QFont qfont(const Font& f)
{
    QFont font(f.family);
    font.setPointSizeF(f.pointSize);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    // Widths scale with the device, so the preview cuts texts where the print does.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// One line of text: line breaks and tabs print as blanks.
QString oneLine(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return out;
}

// How far a text that is a hair too wide for its box is narrowed rather than
// cut (a heading a few twips too long keeps its last letter).
constexpr double kSlightlyNarrower = 0.9;
// How far a whole text is narrowed before it is made smaller as well: beyond
// that, narrower digits read worse than smaller ones.
constexpr double kNarrowest = 0.8;

// A band's controls ready to paint on one device: rectangles in device
// pixels relative to the band, fonts and metrics made once.
struct Prepared {
    // Points into the layout's control list, which must stay unchanged while this is in use.
    const Control* control;
    QRectF rect;
    QFont font;
    std::optional<QFontMetricsF> metrics;
    // Index into the table's columns; -1, for controls other than fields, makes Table::value
    // return the empty text.
    int column = -1;
};

// Converts twips to the pixels of one device and draws prepared controls there.
class Painter {
public:
    explicit Painter(QPainter& p) : p_(p)
    {
        // The QPainter must already be active, because its device gives the scale: at 600 dpi a
        // twip is 600 / 1440 = 0.417 pixels, so 720 twips become 300.
        const QPaintDevice* device = p.device();
        sx_ = device->logicalDpiX() / kTwipsPerInch;
        sy_ = device->logicalDpiY() / kTwipsPerInch;
    }

    // columns runs parallel to the band's controls, one entry for each position. It is null for
    // header and footer, where the Report constructor allows no fields.
    std::vector<Prepared> prepare(const Band& band, const Layout& layout, const std::vector<int>* columns) const
    {
        std::vector<Prepared> out;
        out.reserve(band.controls.size());
        for (qsizetype i = 0; i < band.controls.size(); ++i) {
            const Control& c = band.controls[i];
            Prepared prep{&c, QRectF(c.left * sx_, c.top * sy_, c.width * sx_, c.height * sy_), {}, {}, -1};
            if (c.kind == Kind::Label || c.kind == Kind::Field) {
                // Measured for the painter's device, so text widths are in the same pixels as
                // rect.
                prep.font = qfont(c.font.value_or(layout.reportFont));
                prep.metrics.emplace(prep.font, p_.device());
            }
            if (columns && c.kind == Kind::Field)
                prep.column = (*columns)[size_t(i)];
            out.push_back(std::move(prep));
        }
        return out;
    }

    double y(double twips) const { return twips * sy_; }

    // Draws one control with its band's upper edge at top, in device pixels. Lines and boxes
    // ignore text; labels and fields fill their background even when the text is empty.
    void paint(const Prepared& c, double top, const QString& text)
    {
        const Control& k = *c.control;
        const QRectF r = c.rect.translated(0, top);
        switch (k.kind) {
        case Kind::Line: {
            // At least one device pixel, so a thin line does not fade on a coarse device: 15 twips
            // are 1 pixel at 96 dpi and 6.25 at 600.
            QPen pen(k.foreColor, std::max(k.lineWidth * sx_, 1.0));
            // A flat cap ends the line at its end points; Qt's default square cap would add half
            // the pen's width at both ends.
            pen.setCapStyle(Qt::FlatCap);
            p_.setPen(pen);
            p_.drawLine(r.topLeft(), r.bottomRight());
            return;
        }
        case Kind::Box:
            if (k.backColor.isValid())
                p_.fillRect(r, k.backColor);
            if (k.outline) {
                const double w = std::max(k.lineWidth * sx_, 1.0);
                QPen pen(k.foreColor, w);
                pen.setJoinStyle(Qt::MiterJoin);
                p_.setPen(pen);
                // Without this, drawRect would also fill the box with whatever brush the painter
                // holds, over the background just drawn.
                p_.setBrush(Qt::NoBrush);
                // A pen is centred on its path, so the rectangle moves in by half the width to
                // keep the border inside the box: 3 pixels on each side for a 6-pixel pen.
                p_.drawRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2));
            }
            return;
        case Kind::Label:
        case Kind::Field:
            break;
        }
        if (k.backColor.isValid())
            p_.fillRect(r, k.backColor);
        if (text.isEmpty())
            return;
        p_.setFont(c.font);
        p_.setPen(k.foreColor);
        // Vertical alignment is dropped: text starts at the top of its box.
        const Qt::Alignment h = k.alignment & Qt::AlignHorizontal_Mask;
        if (k.wordWrap) {
            p_.drawText(r, int(h | Qt::AlignTop | Qt::TextWordWrap), text);
            return;
        }
        const QString line = oneLine(text);
        const int flags = int(h | Qt::AlignTop | Qt::TextSingleLine);
        // Most texts are short: no need to measure them.
        const double natural = line.size() * c.metrics->maxWidth() <= r.width() ? 0 : c.metrics->horizontalAdvance(line);
        // natural is 0 when even the widest letters would fit: 5 characters of at most 20 pixels
        // need no measuring in a box of 100.
        if (natural <= r.width()) {
            p_.drawText(r, flags, line);
            return;
        }
        const double sx = r.width() / natural;
        // Nothing can show in a box without width, and leaving here keeps the division by sy below
        // from meeting a zero.
        if (sx <= 0)
            return;
        // A 100-pixel text in a 95-pixel box gives 0.95 and falls through to narrowing; in an
        // 80-pixel box it is cut. Right-aligned text loses its start, so its end stays in view.
        if (k.fit == Fit::Elide && sx < kSlightlyNarrower) {
            // What the box cuts is left out of the printed file's text as well.
            const Qt::TextElideMode mode = h & Qt::AlignRight ? Qt::ElideLeft : Qt::ElideRight;
            p_.drawText(r, flags, c.metrics->elidedText(line, mode, r.width()));
            return;
        }
        // Narrowed to the box's width, and smaller in proportion once narrowing
        // alone would squeeze it too much; anchored at the box's top left.
        const double sy = std::min(1.0, sx / kNarrowest);
        // With sx 0.72, sy is 0.72 / 0.8 = 0.9, so the text is both narrowed and lower. Texts that
        // came past the elide test have sx of at least 0.9, which leaves sy at 1.
        p_.save();
        p_.translate(r.topLeft());
        p_.scale(sx, sy);
        // The rectangle is in unscaled units: the height is divided by sy to cover the box again
        // after scaling, and the extra 0.1 percent of width absorbs rounding in the measured text.
        // Left alignment serves all texts here, as the scaled line fills the box.
        p_.drawText(QRectF(0, 0, natural * 1.001, r.height() / sy), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine),
                    line);
        p_.restore();
    }

private:
    QPainter& p_;
    double sx_ = 1;
    double sy_ = 1;
};

} // namespace

Control label(const QString& text, int left, int top, int width, int height, std::optional<Font> font,
              Qt::Alignment alignment)
{
    Control c;
    c.kind = Kind::Label;
    c.text = text;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.font = std::move(font);
    c.alignment = alignment;
    return c;
}

// The column name travels in text, where the Report constructor looks it up.
Control field(const QString& column, int left, int top, int width, int height, std::optional<Font> font,
              Qt::Alignment alignment)
{
    Control c = label(column, left, top, width, height, std::move(font), alignment);
    c.kind = Kind::Field;
    return c;
}

Control line(int left, int top, int width, int height)
{
    Control c;
    c.kind = Kind::Line;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    return c;
}

Control box(int left, int top, int width, int height, const QColor& fill)
{
    Control c = line(left, top, width, height);
    c.kind = Kind::Box;
    c.backColor = fill;
    return c;
}

Control whole(Control c)
{
    c.fit = Fit::Shrink;
    return c;
}

// Searches header, detail and footer in that order and returns the first match. An empty name
// finds nothing, although unnamed controls carry one too.
Control* Layout::find(const QString& name)
{
    for (Band* band : {&pageHeader, &detail, &pageFooter}) {
        for (Control& c : band->controls) {
            if (!name.isEmpty() && c.name.compare(name, Qt::CaseInsensitive) == 0)
                return &c;
        }
    }
    return nullptr;
}

// The cast is sound because the other overload changes nothing, and its result becomes const again
// here.
const Control* Layout::find(const QString& name) const { return const_cast<Layout*>(this)->find(name); }

Table::Table(QStringList columns) : columns_(std::move(columns)) {}

int Table::column(const QString& name) const
{
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Cells lie row after row in one vector, so 12 cells in 4 columns are 3 rows. The test for no
// columns prevents a division by zero.
qsizetype Table::rowCount() const { return columns_.isEmpty() ? 0 : qsizetype(cells_.size()) / columns_.size(); }

void Table::addRow(QStringList values)
{
    if (columns_.isEmpty())
        return;
    // Each row must take up exactly one cell per column, since rowCount and value compute
    // positions from that.
    values.resize(columns_.size());
    for (QString& v : values)
        cells_.push_back(std::move(v));
}

const QString& Table::value(qsizetype row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns_.size())
        return emptyText();
    // With 4 columns, row 2 and column 1 are cell 2 * 4 + 1 = 9.
    return cells_[size_t(row * columns_.size() + column)];
}

// Font substitutions are installed before a page of this report is measured or painted. The date
// becomes text here, so a report printed across midnight shows one date on all its pages.
Report::Report(Layout layout, Table rows, QString title, QDate today)
    : layout_(std::move(layout)),
      rows_(std::move(rows)),
      title_(std::move(title)),
      today_(QLocale().toString(today, QLocale::LongFormat))
{
    InstallFontSubstitutions();
    for (const Band* band : {&layout_.pageHeader, &layout_.pageFooter}) {
        for (const Control& c : band->controls) {
            if (c.kind == Kind::Field)
                throw Error(kItemNotFound, QStringLiteral("The field \"%1\" stands outside the detail band.").arg(c.text));
        }
    }
    for (const Control& c : layout_.detail.controls) {
        int column = -1;
        if (c.kind == Kind::Field) {
            column = rows_.column(c.text);
            if (column < 0)
                throw Error(kItemNotFound, QStringLiteral("The report has no column \"%1\".").arg(c.text));
        }
        // Labels, lines and boxes get an entry too, -1, so that positions match the detail
        // controls when prepare indexes them.
        fieldColumns_.push_back(column);
    }
}

qsizetype Report::rowsPerPage(double printableHeight) const
{
    const int detail = layout_.detail.height;
    // Rows without height take no room, so all of them go on one page.
    if (detail <= 0)
        return std::max<qsizetype>(rows_.rowCount(), 1);
    // With 15000 twips printable, a header of 1000, a footer of 500 and rows of 300, the room is
    // 13500 and holds 45 rows.
    const double room = printableHeight - layout_.pageHeader.height - layout_.pageFooter.height;
    // A hair of tolerance so a page whose room is an exact multiple is not one row short.
    const double fits = std::floor(room / detail + 1e-9);
    // Header and footer taller than the page make the room negative. One row is still placed then,
    // so pages advance and pageCount never divides by zero.
    return std::max<qsizetype>(qsizetype(std::max(fits, 0.0)), 1);
}

int Report::pageCount(double printableHeight) const
{
    const qsizetype rows = rows_.rowCount();
    if (rows == 0)
        return 1;
    const qsizetype per = rowsPerPage(printableHeight);
    // Rounds up: 91 rows at 45 a page give (91 + 44) / 45 = 3 pages.
    return int((rows + per - 1) / per);
}

QString Report::expand(const QString& text, int page, int pages) const
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar t = text[i + 1];
            if (t == QLatin1Char('D')) {
                out += today_;
            } else if (t == QLatin1Char('p')) {
                out += QString::number(page);
            } else if (t == QLatin1Char('P')) {
                out += QString::number(pages);
            } else if (t == QLatin1Char('i')) {
                out += title_;
            } else {
                // Not a token: the percent sign is copied and the next character gets its own
                // turn. "100%" stays as it is, and "%%p" on page 3 prints "%3".
                out += text[i];
                continue;
            }
            // Steps over the token's letter, which would otherwise print after its replacement.
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

void Report::paintPage(QPainter& painter, int page, double printableHeight) const
{
    const int pages = pageCount(printableHeight);
    Painter p(painter);
    const auto paintControls = [&](const std::vector<Prepared>& controls, double top, qsizetype row) {
        for (const Prepared& c : controls) {
            switch (c.control->kind) {
            case Kind::Label:
                p.paint(c, top, c.control->tokens ? expand(c.control->text, page + 1, pages) : c.control->text);
                break;
            case Kind::Field: p.paint(c, top, rows_.value(row, c.column)); break;
            case Kind::Line:
            case Kind::Box: p.paint(c, top, QString()); break;
            }
        }
    };
    // Gives the caller's painter back with its own font, pen and brush.
    painter.save();
    paintControls(p.prepare(layout_.pageHeader, layout_, nullptr), 0, -1);
    const qsizetype per = rowsPerPage(printableHeight);
    // At 45 rows a page, page 1 (the second) starts at row 45 and ends before row 90, or earlier
    // where the table ends.
    const qsizetype first = qsizetype(page) * per;
    const qsizetype last = std::min(first + per, rows_.rowCount());
    // Without rows, or on a page after the last one, header and footer are painted alone.
    if (first < last) {
        // Prepared once for the page, as its rows differ only in their top and their texts.
        const std::vector<Prepared> detail = p.prepare(layout_.detail, layout_, &fieldColumns_);
        for (qsizetype row = first; row < last; ++row)
            paintControls(detail, p.y(layout_.pageHeader.height + double(row - first) * layout_.detail.height), row);
    }
    // The footer stands at the bottom of the printable area, also when the last page is not full.
    paintControls(p.prepare(layout_.pageFooter, layout_, nullptr), p.y(printableHeight - layout_.pageFooter.height), -1);
    painter.restore();
}

double printableHeight(const QPagedPaintDevice& device)
{
    // An 842-point page with margins of 15 points has 812 points left, which are 16240 twips.
    return device.pageLayout().paintRect(QPageLayout::Point).height() * kTwipsPerPoint;
}

void applyMargins(QPagedPaintDevice& device, const Layout& layout)
{
    // 300 twips are 15 points. Margins change the printable height, so they must be set before
    // pages are counted.
    const double m = layout.margin / kTwipsPerPoint;
    device.setPageMargins(QMarginsF(m, m, m, m), QPageLayout::Point);
}

PageRange chosenPages(const QPrinter& printer)
{
    if (printer.printRange() != QPrinter::PageRange)
        return {};
    // QPrinter reports 0 for an end that was not set; that becomes page 1 at the start and "to the
    // end" at the other side.
    return {std::max(1, printer.fromPage()), std::max(0, printer.toPage())};
}

PageRange pagesWithin(PageRange range, int pages)
{
    // Of 5 pages, 3 to 0 becomes 3 to 5, while 7 to 9 becomes 7 to 5, which print takes as nothing
    // to do.
    return {std::max(1, range.first), range.last > 0 ? std::min(pages, range.last) : pages};
}

double printableWidth(const QPagedPaintDevice& device)
{
    return device.pageLayout().paintRect(QPageLayout::Point).width() * kTwipsPerPoint;
}

void print(const Report& report, QPagedPaintDevice& device, const std::function<void(int, int)>& afterPage,
           PageRange range)
{
    const double height = printableHeight(device);
    const int pages = report.pageCount(height);
    const auto [first, last] = pagesWithin(range, pages);
    if (first > last)
        return;
    const Error failure(482, QStringLiteral("Printer error"));
    QPainter painter;
    if (!painter.begin(&device))
        throw failure;
    for (int page = first; page <= last; ++page) {
        // Beginning to paint already opens the first page, so a new one is asked for from the
        // second page of the range on.
        if (page > first && !device.newPage()) {
            painter.end();
            throw failure;
        }
        report.paintPage(painter, page - 1, height);
        // pages is the whole report's total, not the range's: printing 3 to 5 of 20 starts with
        // (3, 20). An exception from here ends the painting through QPainter's destructor.
        if (afterPage)
            afterPage(page, pages);
    }
    // A device may finish its output only here, so a failure at the end counts as a failed print.
    if (!painter.end())
        throw failure;
}

} // namespace tarnell::report
