#pragma once

#include "platform/report/report.h"

#include <QString>

#include <optional>

class QWidget;

// The printed disk and loan reports: four designed layouts bound to the rows
// of their queries on the open catalogue and shown in the modal print preview.
namespace Reports {

// The columns the two disk lists may be ordered by: the disk title, or the
// disk row's own counter (the order in which the rows were made), never the
// disk number the lists print.
enum class SortField { Title, ID };
// "Title" or "ID" (ReportSortField), without regard to case; nothing else.
std::optional<SortField> SortFieldFrom(const QString& reportSortField);

// The designed layouts.
tarnell::report::Layout DisksListLayout();
tarnell::report::Layout DisksLoanersLayout();
tarnell::report::Layout LoanerMediasLayout();
tarnell::report::Layout LoanerHistoryLayout();

// The title printed for "%i": the catalogue's name, " [", the catalogue's file
// name, "]".
QString ReportTitle();

// The reports, their rows read from the open catalogue and their labels
// filled. Failures (no catalogue open, a query that cannot run) are thrown as
// tarnell::Error.
tarnell::report::Report rep_disks_list(SortField sort);
tarnell::report::Report rep_disks_loaners(SortField sort);
tarnell::report::Report rep_loaner_medias(qint32 loanerId);
// By media: the finished loans of the disks with that serial number; by
// loaner: those of the loaner. Newest first.
tarnell::report::Report rep_loaner_history(bool byMedia, qint32 serial, qint32 loanerId);

// The commands: each builds its report from the open catalogue and shows it in
// the modal preview, captioned with the application's title and the report's
// caption, with the icon of the parent's window; it returns when the preview
// closes. A report that cannot be built is told in the standard error box and
// no preview opens.
void ShowDisksList(QWidget* parent, const QString& reportSortField);
void ShowLoanedDisks(QWidget* parent, const QString& reportSortField);
// "Print Report..." of the disks lent to one loaner.
void PrintLoanerMedias(QWidget* parent, qint32 loanerId);
// "Print..." of the loan history: byMedia True prints the history of the disk
// with that serial number, False the history of the loaner.
void PrintLoanerHistory(QWidget* parent, bool byMedia, qint32 serial, qint32 loanerId);

} // namespace Reports
