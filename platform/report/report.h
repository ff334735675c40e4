#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

// A small banded report: a page header, a detail band printed once per row and
// a page footer, each of a fixed height in twips (1/1440 inch), holding
// absolutely placed controls that never grow. Because nothing grows, the number
// of pages follows from the printable height alone, so "Page 1 of N" is exact.
namespace tarnell::report {

inline constexpr double kTwipsPerInch = 1440.0;
inline constexpr double kTwipsPerPoint = 20.0;

struct Font {
    QString family;
    double pointSize = 8.25;
    bool bold = false;
    bool italic = false;
};

enum class Kind {
    Label, // a fixed text; "%D" (today, long form), "%p" (page), "%P" (pages) and "%i" (title) are replaced
    Field, // the value of the named column of the current row, as plain text
    Line,  // from (left, top) to (left + width, top + height)
    Box,   // a filled rectangle
};

// How one line of text that is wider than its box is printed.
enum class Fit {
    Elide,  // a hair too wide: narrowed; otherwise cut with "…" where the box
            // ends (at the start of right-aligned text)
    Shrink, // narrowed, then made smaller, until it fits: never cut (numbers, dates)
};

struct Control {
    Kind kind = Kind::Label;
    QString name; // lets the opener find a label it fills in; may be empty
    QString text; // Label: the text; Field: the column name (any case)
    bool tokens = true; // a label's tokens are replaced (not in texts filled from data)
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::optional<Font> font; // none: the report font
    Qt::Alignment alignment = Qt::AlignLeft;
    bool wordWrap = false; // false: one line, fitted to the box as `fit` says
    Fit fit = Fit::Elide;
    QColor foreColor = Qt::black; // text, line, box outline
    QColor backColor;             // text background or box fill; invalid: transparent
    bool outline = false;         // a box's border, lineWidth wide
    int lineWidth = 15;           // twips; 15 is one pixel of a 96-dpi screen
};

// Shorthands for the controls of designed layouts.
Control label(const QString& text, int left, int top, int width, int height, std::optional<Font> font = {},
              Qt::Alignment alignment = Qt::AlignLeft);
Control field(const QString& column, int left, int top, int width, int height, std::optional<Font> font = {},
              Qt::Alignment alignment = Qt::AlignLeft);
Control line(int left, int top, int width, int height);
Control box(int left, int top, int width, int height, const QColor& fill);
// The control printed whole (Fit::Shrink): for numbers, dates and page numbers,
// which lose their meaning when cut.
Control whole(Control c);

struct Band {
    QString name;
    int height = 0; // twips
    QList<Control> controls;
};

struct Layout {
    int width = 0;   // twips
    int margin = 300; // each of the four page margins, twips
    Font reportFont{QStringLiteral("Arial"), 8.25};
    Band pageHeader;
    Band detail;
    Band pageFooter;

    // The control of that name in any band; nullptr when there is none.
    Control* find(const QString& name);
    const Control* find(const QString& name) const;
};

// The rows a report prints: named columns of texts.
class Table {
public:
    Table() = default;
    explicit Table(QStringList columns);

    const QStringList& columns() const { return columns_; }
    // The index of the column of that name, without regard to case; -1 when none.
    int column(const QString& name) const;
    qsizetype rowCount() const;
    // Adds a row; missing values are empty, extra ones are dropped.
    void addRow(QStringList values);
    const QString& value(qsizetype row, int column) const;

private:
    QStringList columns_;
    std::vector<QString> cells_;
};

// A layout bound to its rows, ready to print. Copies are cheap to pass around
// (the preview holds one until it closes).
class Report {
public:
    // Throws tarnell::Error (db::kItemNotFound) when a field names a column
    // the rows do not have, or stands outside the detail band.
    Report(Layout layout, Table rows, QString title, QDate today = QDate::currentDate());

    const Layout& layout() const { return layout_; }
    const Table& rows() const { return rows_; }
    const QString& title() const { return title_; }

    // How many rows one page holds, and how many pages the report takes, on a
    // page whose printable area is that many twips high (at least one page,
    // also without rows).
    qsizetype rowsPerPage(double printableHeight) const;
    int pageCount(double printableHeight) const;

    // A label's text with its tokens replaced, in one pass (a title that holds
    // "%p" stays as it is).
    QString expand(const QString& text, int page, int pages) const;

    // Paints one page (0-based) with the painter's origin at the top left of
    // the printable area, which is printableHeight twips high.
    void paintPage(QPainter& painter, int page, double printableHeight) const;

private:
    Layout layout_;
    Table rows_;
    QString title_;
    QString today_;
    std::vector<int> fieldColumns_; // per detail control: its column, or -1
};

// The printable height of a paged device, in twips.
double printableHeight(const QPagedPaintDevice& device);

// Sets the device's four margins to the layout's.
void applyMargins(QPagedPaintDevice& device, const Layout& layout);

// Pages to print, 1-based; last 0 runs to the end.
struct PageRange {
    int first = 1;
    int last = 0;
};
// The range the user chose in the print dialog; all pages when none was chosen.
PageRange chosenPages(const QPrinter& printer);
// The range within a report of that many pages: first at least 1, last at most
// pages (0 runs to the end). Nothing is left (first > last) when the range
// starts after the last page.
PageRange pagesWithin(PageRange range, int pages);

// The width the device prints on, in twips: the page less its margins.
double printableWidth(const QPagedPaintDevice& device);

// Paints the pages of the range (pagesWithin the report's; nothing when none is
// left) on the device (a printer, a PDF writer), counted for its printable
// area. afterPage(page, pages) runs after each page
// (1-based), so a long job can keep the window alive. Throws tarnell::Error
// 482 "Printer error" when the device cannot be painted on.
void print(const Report& report, QPagedPaintDevice& device,
           const std::function<void(int page, int pages)>& afterPage = {}, PageRange range = {});

} // namespace tarnell::report
