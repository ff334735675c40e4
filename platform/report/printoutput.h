#pragma once

#include "platform/core/fileio.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPrinter;

namespace tarnell::report {

// Where a print job's pages go until the job completes, so that a job that
// does not complete (cancelled, failed, cut off) leaves nothing behind and
// sends nothing, and one that does replaces what it is for at once:
// - the printer prints to a file: the printer is pointed at a work file of the
//   job's own, whose content takes the file's place when the job completes,
//   the file staying the file it was (fileio::Replacement::Keep::File: its
//   links, owner and mode; a file the user may not write, or a new file in a
//   folder that allows none, is refused with the one that refuses named);
// - the printer is a printer: the pages go to a PDF work file of the job's
//   own, with the printer's page layout and resolution, handed to the printer
//   when the job completes (the printer's own engine would send what was
//   drawn so far when a job is aborted).
// Work files have no name where the file system allows it (fileio::WorkFile).
// Made, painted on and dropped on the job's thread; the printer stays as the
// print dialog left it, apart from the file it writes to.
class PrintOutput {
public:
    // Throws tarnell::Error when the job's own file cannot be made, or the file
    // printed to may not be written.
    explicit PrintOutput(QPrinter& printer);
    ~PrintOutput();
    PrintOutput(const PrintOutput&) = delete;
    PrintOutput& operator=(const PrintOutput&) = delete;

    // What to paint the pages on.
    QPrinter& device() { return pdf_ ? *pdf_ : printer_; }
    // After the painter has ended: the file put in place, or the pages handed
    // to the printer. Throws tarnell::Error.
    void complete();

private:
    QPrinter& printer_;
    QString target_;                                 // printing to a file: the file named
    std::optional<fileio::Replacement> replacement_; // and the job's own content for it
    std::unique_ptr<fileio::WorkFile> spool_;        // printing to a printer: the job's PDF
    std::unique_ptr<QPrinter> pdf_;                  // and what writes it
};

// Hands a completed job's PDF to the printer with what the print dialog chose
// for it (copies, sides, paper and the printer's further options), as the
// printer's own engine does at the end of a job. Throws tarnell::Error 482 when
// the printer refuses it.
void SendToPrinter(const QString& pdf, const QPrinter& printer);

// While it lives, jobs for a printer are handed to send instead (tests).
class ScopedPrinterQueue {
public:
    using Send = std::function<void(const QString& pdf, const QPrinter& printer)>;
    explicit ScopedPrinterQueue(Send send);
    ~ScopedPrinterQueue();
    ScopedPrinterQueue(const ScopedPrinterQueue&) = delete;
    ScopedPrinterQueue& operator=(const ScopedPrinterQueue&) = delete;

private:
    Send previous_;
};

} // namespace tarnell::report
