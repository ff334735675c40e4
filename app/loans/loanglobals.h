#pragma once

#include <QDateTime>

#include <functional>

class QWidget;

// What the loan windows hand each other and the main window, set just before a
// window is shown and read by it (one user-interface thread: nothing is locked).
// The disk numbers for the lending window are Globals::SelectedDiskIDs
// (app/shared/shared.h).
namespace Globals {
// The loaner the address editor opens; -1 for a new one.
inline qint32 EditedLoanerID = -1;
// The loaner and the disk number the loaner view preselects (none: below 0
// and below 1); 0 at start, -1 after the view opened from the disk list closed.
inline qint32 ListLoanerID = 0;
inline qint32 ListDiskID = 0;
// What the printed loan reports read: the loaner of the loaner's disks and of
// the loaner history, the serial number of a disk's history, and which history.
inline qint32 ReportLoanerID = 0;
inline qint32 ReportSerial = 0;
inline bool ReportByMedia = false;
} // namespace Globals

namespace Loans {

// The clock the lending window reads for today's date and for the moment a
// loan ends; unset: the system's. Tests set their own.
inline std::function<QDateTime()> Clock;
QDateTime Now();

// The printed loan reports, set by the part of the program that prints them.
// Each shows its report modally over the owner and reads the Globals above.
// While a hook is unset its button ("Print Report...", "Print...") is disabled.
struct ReportHooks {
    // The disks lent to Globals::ReportLoanerID.
    std::function<void(QWidget* owner)> showLoanerMedias;
    // The history of the disk Globals::ReportSerial (Globals::ReportByMedia) or
    // of the loaner Globals::ReportLoanerID.
    std::function<void(QWidget* owner)> showLoanerHistory;
};
inline ReportHooks Reports;

} // namespace Loans
