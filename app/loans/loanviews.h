#pragma once

#include <QList>
#include <QString>

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The report-style lists of the loan windows (disks with their type icons).
namespace Loans {

// A list in report view: rows of columns, one selected at a time, small icons.
QTreeWidget* newReportList(QWidget* parent);

struct Column {
    QString header;
    int width = -1; // pixels; -1: the list's default
};
void setColumns(QTreeWidget* list, const QList<Column>& columns);

// Widens the columns whose texts need more room than their design width in
// this font (numbers and dates; titles keep theirs).
void fitColumns(QTreeWidget* list, const QList<int>& columns);

// The row the user chose: the selected one. A press of the mouse makes a row
// current before it selects it, so the current row is not yet the chosen one
// when the current row changes; the lists react to their selection instead.
QTreeWidgetItem* chosenRow(const QTreeWidget* list);
// The number (item data) of the chosen item of a list of loaners; -1 when none.
qint32 chosenNumber(const QListWidget* list);

// Selects the first row whose number (the first column's data) is that one
// and scrolls it into view; false when none has it.
bool selectRowWithNumber(QTreeWidget* list, qint32 number);

} // namespace Loans
