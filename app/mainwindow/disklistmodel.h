#pragma once

#include "app/mainwindow/disklist.h"
#include "platform/core/displayorder.h"

#include <QAbstractTableModel>
#include <QStringList>

// The disk list's rows. Cell texts are made when a cell is shown, so filling a
// list of many thousand disks costs little more than reading them; sorting
// makes the keys of its one column.
class DiskListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setHeaders(const QStringList& headers);
    // Replaces every row; loanerNames holds each row's loaner ("" when not lent).
    void setRows(QList<DiskList::DiskRow> rows, QStringList loanerNames);
    void clear() { setRows({}, {}); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Sorts by the column: numbers, sizes and dates by their values, texts in
    // the order of the user's locale (case ignored); equal values keep their order.
    void sort(int column, Qt::SortOrder order) override;

    QString text(int row, int column) const;
    const DiskList::DiskRow& diskRow(int row) const { return rows_[row]; }

private:
    // What a cell sorts by.
    tarnell::text::ListSortKey sortKey(int row, int column) const;

    QStringList headers_;
    QList<DiskList::DiskRow> rows_;
    QStringList loaners_;
};
