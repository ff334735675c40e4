/*
 * Builds the report-style lists of the loan windows and handles their selection. newReportList
 * makes the list, setColumns gives it headers and widths, and fitColumns measures the texts
 * present when it is called, so it belongs after the rows are filled in. Items are tied to records
 * by the number under Qt::UserRole.
 */
#include "app/loans/loanviews.h"

#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>

namespace Loans {

QTreeWidget* newReportList(QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(16, 16));
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    return list;
}

void setColumns(QTreeWidget* list, const QList<Column>& columns)
{
    QStringList headers;
    for (const Column& c : columns)
        headers << c.header;
    list->setColumnCount(int(columns.size()));
    list->setHeaderLabels(headers);
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].width >= 0)
            list->setColumnWidth(i, columns[i].width);
    }
}

void fitColumns(QTreeWidget* list, const QList<int>& columns)
{
    // The cast is needed because QTreeView makes sizeHintForColumn protected while
    // QAbstractItemView has it public. A column of 80 pixels whose texts need 95 becomes 95; one
    // needing 60 stays at 80.
    for (const int c : columns)
        list->setColumnWidth(c, std::max(list->columnWidth(c), static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(c)));
}

// value(0) gives a null pointer when nothing is selected.
QTreeWidgetItem* chosenRow(const QTreeWidget* list) { return list->selectedItems().value(0); }

qint32 chosenNumber(const QListWidget* list)
{
    const QListWidgetItem* item = list->selectedItems().value(0);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

bool selectRowWithNumber(QTreeWidget* list, qint32 number)
{
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        // Without the validity test a row that carries no number would read as 0 and match a
        // search for 0.
        const QVariant data = item->data(0, Qt::UserRole);
        if (data.isValid() && data.toInt() == number) {
            list->setCurrentItem(item);
            item->setSelected(true);
            list->scrollToItem(item);
            return true;
        }
    }
    return false;
}

} // namespace Loans
