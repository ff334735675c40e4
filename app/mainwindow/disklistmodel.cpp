/*
 * Presents the disks to a Qt view as a flat table and sorts them in place. rows_ and loaners_ run
 * in parallel: the same index means the same disk, so they must be replaced and reordered
 * together. data shows the cells built by text, while sort orders by sortKey. The column numbers
 * are written out in text, sortKey, data and headerData and have to agree with the order of the
 * headers.
 */
#include "app/mainwindow/disklistmodel.h"

#include "app/shared/imagelist.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/displayorder.h"

#include <QIcon>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

void DiskListModel::setHeaders(const QStringList& headers)
{
    beginResetModel();
    headers_ = headers;
    endResetModel();
}

void DiskListModel::setRows(QList<DiskList::DiskRow> rows, QStringList loanerNames)
{
    beginResetModel();
    rows_ = std::move(rows);
    loaners_ = std::move(loanerNames);
    // text and sortKey index loaners_ by row without a check, so it must be as long as rows_.
    // Names missing at the end become empty, and those disks show as not lent.
    loaners_.resize(rows_.size());
    endResetModel();
}

int DiskListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int DiskListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(headers_.size());
}

QString DiskListModel::text(int row, int column) const
{
    const DiskList::DiskRow& r = rows_[row];
    // Both a positive number and a name are needed. A disk with loaner 7 but an empty name leaves
    // columns 7 to 9 blank, even if dates are stored. sortKey uses the same test and must stay in
    // step.
    const bool lent = r.loanerId > 0 && !loaners_[row].isEmpty();
    switch (column) {
    case 0: return DisplayText::fourDigits(r.nID);
    case 1: return QString::number(r.serial);
    case 2: return r.title;
    case 3: return DisplayText::generalDate(r.added);
    case 4: return QLTModule::FormatBytes(std::fabs(r.totalSize));
    case 5: return QString::number(r.items);
    case 6: return r.category;
    case 7: return lent ? loaners_[row] : QString();
    case 8: return lent ? DisplayText::generalDate(r.loanDate) : QString();
    case 9: return lent ? DisplayText::generalDate(r.returnDate) : QString();
    default: return {};
    }
}

// Numbers, sizes and dates are compared by value, since as text "1000" would come before "9". The
// remaining columns sort by the text they show.
tarnell::text::ListSortKey DiskListModel::sortKey(int row, int column) const
{
    using tarnell::text::ListSortKey;
    const DiskList::DiskRow& r = rows_[row];
    const bool lent = r.loanerId > 0 && !loaners_[row].isEmpty();
    switch (column) {
    case 0: return ListSortKey::value(r.nID);
    case 1: return ListSortKey::value(r.serial);
    case 3: return ListSortKey::date(r.added.date, r.added.time);
    case 4: return ListSortKey::value(std::fabs(r.totalSize));
    case 5: return ListSortKey::value(double(r.items));
    // A disk that is not lent gets the default key, so a date its cell hides does not influence
    // the order.
    case 8: return lent ? ListSortKey::date(r.loanDate.date, r.loanDate.time) : ListSortKey();
    case 9: return lent ? ListSortKey::date(r.returnDate.date, r.returnDate.time) : ListSortKey();
    default: return ListSortKey::text(text(row, column));
    }
}

QVariant DiskListModel::data(const QModelIndex& index, int role) const
{
    // text does not check the row itself, so one past the end is stopped here; an unknown column
    // ends in its default case.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::DecorationRole:
        if (index.column() == 0)
            return ImageList1::icon(GetIconIndexFromText(rows_[index.row()].diskType));
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((index.column() == 4 || index.column() == 5 ? Qt::AlignRight : Qt::AlignLeft)
                                   | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DiskListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return {};
    if (role == Qt::DisplayRole)
        return headers_[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == 4 || section == 5 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

void DiskListModel::sort(int column, Qt::SortOrder order)
{
    // A column outside the headers, such as the -1 Qt uses for no sort column, leaves the order as
    // it is.
    if (column < 0 || column >= headers_.size())
        return;
    // The signal must come before the persistent indexes are fetched, because views may create
    // some in answer to it to save their state.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Each key is built once per row here, not again for every comparison.
    std::vector<tarnell::text::ListSortKey> keys;
    keys.reserve(size_t(rows_.size()));
    for (int i = 0; i < rows_.size(); ++i)
        keys.push_back(sortKey(i, column));
    std::vector<int> by(rows_.size());
    std::iota(by.begin(), by.end(), 0);
    // Descending order swaps the operands instead of negating the result, so equal rows still
    // compare as equal and keep their previous order. Sorting by title and then by category thus
    // leaves the titles ordered within each category.
    std::stable_sort(by.begin(), by.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? keys[size_t(a)].compare(keys[size_t(b)]) < 0
                                           : keys[size_t(b)].compare(keys[size_t(a)]) < 0;
    });
    QList<DiskList::DiskRow> rows;
    QStringList loaners;
    rows.reserve(rows_.size());
    loaners.reserve(rows_.size());
    // by lists the old row for each new place, and newPlace is its inverse. With by = {2, 0, 1},
    // old row 2 moves to the top and newPlace becomes {1, 2, 0}.
    std::vector<int> newPlace(rows_.size());
    for (int i = 0; i < int(by.size()); ++i) {
        rows << rows_[by[i]];
        loaners << loaners_[by[i]];
        newPlace[by[i]] = i;
    }
    rows_ = std::move(rows);
    loaners_ = std::move(loaners);
    QModelIndexList after;
    for (const QModelIndex& i : before)
        after << index(newPlace[i.row()], i.column());
    // Moves selection and current item along with their disks; without it they would stay at the
    // old row numbers and point to other disks.
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
