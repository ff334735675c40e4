/*
 * Keeps a job's pages in a file of its own until complete() is called. When the printer names an
 * output file, the constructor points it at a replacement that complete() commits; otherwise a
 * second QPrinter writes a PDF to the spool file, which complete() passes to the current sender.
 * That sender is one function shared by the process, SendToPrinter unless a ScopedPrinterQueue has
 * swapped it. The painter must have ended before complete(), or the content is unfinished.
 */
#include "platform/report/printoutput.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintEngine>
#include <QPrinter>

#include <cups/cups.h>

#include <utility>
#include <vector>

namespace tarnell::report {

namespace {

// The options the print dialog adds for a CUPS printer (the page set, the
// printer's own settings ...), as pairs of name and value: Qt's key for them.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// Returned by reference so that ScopedPrinterQueue can exchange the function in place.
ScopedPrinterQueue::Send& queue()
{
    static ScopedPrinterQueue::Send send = SendToPrinter;
    return send;
}

} // namespace

PrintOutput::PrintOutput(QPrinter& printer) : printer_(printer)
{
    const QString target = printer.outputFileName();
    if (!target.isEmpty()) {
        // A file or a folder that refuses says so itself.
        replacement_.emplace(target, fileio::Replacement::Keep::File);
        // Set after the replacement exists: if that throws, the printer still has its own file
        // name and no destructor runs.
        target_ = target;
        printer.setOutputFileName(replacement_->ownPath());
        return;
    }
    try {
        spool_ = std::make_unique<fileio::WorkFile>(QDir::tempPath());
    } catch (const Error&) {
        throw Error(482, QStringLiteral("Printer error"));
    }
    pdf_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    pdf_->setOutputFormat(QPrinter::PdfFormat);
    pdf_->setOutputFileName(spool_->path());
    // Resolution and page layout must match the printer's, since pages are counted and scaled by
    // them. Copies and duplex are left out: SendToPrinter passes them as job options.
    pdf_->setResolution(printer.resolution());
    pdf_->setColorMode(printer.colorMode());
    pdf_->setDocName(printer.docName());
    pdf_->setCreator(printer.creator());
    pdf_->setFullPage(printer.fullPage());
    pdf_->setPageLayout(printer.pageLayout());
}

PrintOutput::~PrintOutput()
{
    // Runs after failed jobs too, so the next job on this QPrinter sees the user's file name, not
    // the work file's.
    if (replacement_)
        printer_.setOutputFileName(target_);
}

void PrintOutput::complete()
{
    if (replacement_)
        replacement_->commit();
    else
        queue()(spool_->path(), printer_);
}

void SendToPrinter(const QString& pdf, const QPrinter& printer)
{
    // As the printer's own engine tells CUPS at the end of a job.
    std::vector<std::pair<QByteArray, QByteArray>> options;
    const QPageLayout layout = printer.pageLayout();
    options.emplace_back("media", layout.pageSize().key().toLocal8Bit());
    if (printer.copyCount() > 1) {
        options.emplace_back("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            options.emplace_back("Collate", "True");
    }
    const bool portrait = layout.orientation() == QPageLayout::Portrait;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
    // Binds along the page's left side: the long edge in portrait, the short edge in landscape.
    case QPrinter::DuplexAuto:
        options.emplace_back("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
    }
    if (!portrait)
        options.emplace_back("landscape", "");
    const QStringList chosen = printer.printEngine()->property(kCupsOptions).toStringList();
    // Names and values alternate; a last name without a value is dropped, so five entries give two
    // pairs.
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        options.emplace_back(chosen[i].toLocal8Bit(), chosen[i + 1].toLocal8Bit());

    // cups_option_t holds bare pointers into options, which must stay unchanged from here until
    // the call returns.
    std::vector<cups_option_t> cups;
    for (auto& [name, value] : options)
        cups.push_back({name.data(), value.data()});
    // An instance ("queue/instance") prints on its queue.
    const QByteArray name = printer.printerName().section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    // cupsPrintFile returns the job's number, or 0 when it fails.
    if (cupsPrintFile(name.constData(), QFile::encodeName(pdf).constData(), printer.docName().toLocal8Bit().constData(),
                      int(cups.size()), cups.data())
        == 0)
        throw Error(482, QStringLiteral("Printer error"));
}

// The guard keeps the sender it displaced, so nested guards work when they end in reverse order.
ScopedPrinterQueue::ScopedPrinterQueue(Send send) : previous_(std::exchange(queue(), std::move(send))) {}

ScopedPrinterQueue::~ScopedPrinterQueue() { queue() = std::move(previous_); }

} // namespace tarnell::report
