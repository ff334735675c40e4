/*
 * Supplies the file list's cells, fonts and header to Qt views from a list of FileRow records.
 * Views pull everything through data() and headerData(), which delegate to text() and iconIndex();
 * the setters change the stored state and then signal what must be redrawn. Sorting isn't done
 * here: setSortIcon() only moves the arrow, and rows stay in the order setRows() received.
 */
#include "app/browser/filelist.h"

#include "app/browser/fileicons.h"
#include "app/toolkit/qltmodule.h"

#include <QApplication>
#include <QFont>
#include <QStyle>

namespace tarnell::browser {

QStringList fileColumnCaptions()
{
    return {QStringLiteral("File"),     QStringLiteral("Ext"),      QStringLiteral("Size"),
            QStringLiteral("Created"),  QStringLiteral("Modified"), QStringLiteral("Version")};
}

QString rowText(const FileRow& r) { return r.hasTrackInfo ? r.trackInfo : r.filename; }

QString sizeText(double size) { return size > 0 ? QLTModule::FormatBytes(size) : QStringLiteral("0 bytes"); }

// The icons are held by reference, so they must outlive the model.
FileListModel::FileListModel(const FileIcons& icons, QObject* parent) : QAbstractTableModel(parent), icons_(icons) {}

void FileListModel::setRows(QList<FileRow> rows)
{
    // The reset makes attached views drop their current row and selection, so a caller that wants
    // a row kept must select it again.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

QString FileListModel::text(int row, int column) const
{
    // The row isn't checked here; callers must pass one below rowCount(), as data() does.
    const FileRow& r = rows_[row];
    switch (column) {
    case 0: return rowText(r);
    case 1: return r.ext;
    case 2: return sizeText(r.size);
    case 3: return DisplayText::generalDate(DisplayText::dateFromStored(r.created));
    case 4: return DisplayText::generalDate(DisplayText::dateFromStored(r.modified));
    case 5: return r.version;
    default: return {};
    }
}

// Looked up by file name even when the row shows a track description, since only the name carries
// the extension.
int FileListModel::iconIndex(int row) const { return icons_.GetIconIndex(rows_[row].filename); }

void FileListModel::setHasNote(int row, bool on)
{
    // An unchanged flag returns early, so views get no needless repaint.
    if (row < 0 || row >= rows_.size() || rows_[row].hasNote == on)
        return;
    rows_[row].hasNote = on;
    // The signal spans all six columns because the bold font applies to the whole row, and names
    // only the font role because no text changes.
    Q_EMIT dataChanged(index(row, 0), index(row, kFileColumns - 1), {Qt::FontRole});
}

void FileListModel::setSortIcon(int column, bool descending)
{
    sortColumn_ = column;
    descending_ = descending;
    // Every section is announced, since the column that had the arrow before must lose it too.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kFileColumns - 1);
}

// A table's cells have no children, so a valid parent gives 0; otherwise a tree view would find
// the same rows nested under each row.
int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kFileColumns; }

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(icons_.icon(iconIndex(index.row()))) : QVariant();
    case Qt::FontRole:
        if (rows_[index.row()].hasNote) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((index.column() == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kFileColumns)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return fileColumnCaptions().at(section);
    case Qt::DecorationRole:
        // With sortColumn_ at -1 no section matches, so no arrow is shown.
        if (section == sortColumn_)
            return QApplication::style()->standardIcon(descending_ ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp);
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((section == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

} // namespace tarnell::browser
