#pragma once

#include "app/browser/treequeries.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QStringList>

namespace tarnell::browser {

class FileIcons;

// The six columns of the file list: their captions, and the texts of one row.
inline constexpr int kFileColumns = 6;
QStringList fileColumnCaptions(); // "File", "Ext", "Size", "Created", "Modified", "Version"
// The row's text: the track description when there is one, else the file name.
QString rowText(const FileRow& r);
// "0 bytes" unless the size is above 0, else FormatBytes.
QString sizeText(double size);

// The rows of the listed folder, in the order the catalogue gave them. Cell
// texts are made when a cell is shown; rows with a note are bold.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FileListModel(const FileIcons& icons, QObject* parent = nullptr);

    void setRows(QList<FileRow> rows);
    void clear() { setRows({}); }
    const FileRow& fileRow(int row) const { return rows_[row]; }
    QString text(int row, int column) const;
    int iconIndex(int row) const;
    void setHasNote(int row, bool on);
    // The header showing the sort: icon 2 ascending, icon 1 descending, on the
    // 0-based column; -1 shows none.
    void setSortIcon(int column, bool descending);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const FileIcons& icons_;
    QList<FileRow> rows_;
    int sortColumn_ = -1;
    bool descending_ = false;
};

} // namespace tarnell::browser
