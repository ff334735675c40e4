#pragma once

#include <QStackedWidget>

class QAbstractItemView;
class QHeaderView;
class QListView;
class QTreeView;

namespace tarnell::browser {

class FileListModel;

// The file list in its four views over one model and one selection: 0 large
// icons, 1 small icons, 2 list, 3 details (the columns).
class FileListView : public QStackedWidget {
    Q_OBJECT
public:
    FileListView(FileListModel* model, QWidget* parent = nullptr);

    FileListModel* model() const { return model_; }
    int View() const { return view_; }
    void setView(int view);
    QAbstractItemView* current() const;
    QListView* iconView() const { return icons_; }
    QTreeView* detailView() const { return details_; }
    QHeaderView* header() const;

    // The selected row; -1 when none.
    int selectedRow() const;
    void selectRow(int row);
    void scrollToRow(int row);

Q_SIGNALS:
    void rowClicked(int row); // a click on the row, or a key that moved to it
    void rowDoubleClicked(int row);
    void headerClicked(int section); // 0-based
    void popupRequested(const QPoint& globalPos);

private:
    FileListModel* model_;
    QListView* icons_;
    QTreeView* details_;
    int view_ = 3;
};

} // namespace tarnell::browser
