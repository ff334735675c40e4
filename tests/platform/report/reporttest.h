#pragma once

#include "platform/report/report.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Helpers of the report tests: printing to PDF and reading it back with the
// poppler tools, and acting on the print preview once it is up.
namespace reporttest {

inline QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF as pdftotext -layout lays it out; pages end with a form feed.
inline QString pdfText(const QString& pdf) { return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}); }

inline QStringList pdfPagesText(const QString& pdf)
{
    QStringList pages = pdfText(pdf).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

inline int pdfPages(const QString& pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The lines of a page's text that hold the text, blanks squeezed to one.
inline QString squeezed(const QString& text) { return text.simplified(); }

// The report on A4 in a PDF file, with the layout's margins.
inline void printA4(const tarnell::report::Report& report, const QString& pdf)
{
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(1200);
    tarnell::report::applyMargins(writer, report.layout());
    tarnell::report::print(report, writer);
}

// The printable height of A4 with margins of 300 twips, in twips.
inline double a4PrintableHeight()
{
    return (QPageSize(QPageSize::A4).size(QPageSize::Point).height() - 30) * tarnell::report::kTwipsPerPoint;
}

// Scripted boxes, and a print dialog that, when accepted, points the printer
// at a PDF file on A4 (or the paper set) as a user choosing "print to file"
// would, with all pages or the range set.
class PrintToPdf : public tarnell::test::ScriptedDialogs {
public:
    explicit PrintToPdf(QString pdf) : pdf_(std::move(pdf)) {}
    bool print(QPrinter& printer, QWidget* owner) override
    {
        const bool accepted = ScriptedDialogs::print(printer, owner);
        if (accepted) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(paper_);
            printer.setOutputFileName(pdf_);
            printer.setPrintRange(range_.first > 0 ? QPrinter::PageRange : QPrinter::AllPages);
            printer.setFromTo(range_.first, range_.last);
        }
        return accepted;
    }
    void setPdf(const QString& pdf) { pdf_ = pdf; }
    void setPaper(const QPageSize& paper) { paper_ = paper; }
    // Pages first to last; 0, 0 for all pages.
    void setRange(int first, int last) { range_ = {first, last}; }

private:
    QString pdf_;
    QPageSize paper_{QPageSize::A4};
    struct {
        int first = 0, last = 0;
    } range_;
};

// Runs the action on the print preview once it is the modal window; true when
// one came up. A preview the action leaves open is closed.
class WhenPreview {
public:
    explicit WhenPreview(std::function<void(QPrintPreviewDialog*)> action) : action_(std::move(action))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            if (!preview || preview == seen_)
                return;
            seen_ = preview;
            ++shown;
            action_(preview);
            if (preview->isVisible())
                preview->reject();
        });
        timer_.start(5);
    }
    int shown = 0;

private:
    std::function<void(QPrintPreviewDialog*)> action_;
    QTimer timer_;
    QPointer<QPrintPreviewDialog> seen_;
};

} // namespace reporttest
