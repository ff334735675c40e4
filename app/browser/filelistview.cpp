/*
 * Shows one file model in two stacked views, a list for the icon layouts and a tree for the
 * details, and merges their input into one set of signals. Both views share a single selection
 * model, so the selected row survives a switch of layout and can be read from either. Mouse clicks
 * and key moves both end in rowClicked, while selectRow() changes the selection without emitting
 * it.
 */
#include "app/browser/filelistview.h"

#include "app/browser/filelist.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QTreeView>

#include <functional>

namespace tarnell::browser {

namespace {

// A view whose keys that move to another row tell it as a click on that row
// does: the arrow keys show the row's figures too.
template <typename View>
class KeyedView : public View {
public:
    KeyedView(QWidget* parent, std::function<void(int)> moved) : View(parent), moved_(std::move(moved)) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // A persistent index stays valid or turns invalid if handling the key changes the model; a
        // plain one could go stale.
        const QPersistentModelIndex before = this->currentIndex();
        View::keyPressEvent(e);
        const QModelIndex after = this->currentIndex();
        // A key that leaves the current row as it was, such as Up on the first row, reports
        // nothing.
        if (after.isValid() && after != before)
            moved_(after.row());
    }

private:
    std::function<void(int)> moved_;
};

} // namespace

FileListView::FileListView(FileListModel* model, QWidget* parent)
    : QStackedWidget(parent), model_(model),
      icons_(new KeyedView<QListView>(this, [this](int row) { Q_EMIT rowClicked(row); })),
      details_(new KeyedView<QTreeView>(this, [this](int row) { Q_EMIT rowClicked(row); }))
{
    details_->setModel(model);
    details_->setRootIsDecorated(false);
    details_->setItemsExpandable(false);
    details_->setUniformRowHeights(true);
    details_->setAllColumnsShowFocus(true);
    // The view doesn't sort by itself; header clicks are only passed on through headerClicked.
    details_->setSortingEnabled(false);
    details_->header()->setSectionsClickable(true);
    details_->header()->setSectionsMovable(true);
    details_->header()->setStretchLastSection(false);
    details_->header()->setMinimumSectionSize(1);
    icons_->setModel(model);
    // This must follow both setModel() calls: a selection model has to belong to the view's own
    // model, and setModel() gives the view a fresh one, which would end the sharing.
    icons_->setSelectionModel(details_->selectionModel());
    icons_->setUniformItemSizes(true);
    icons_->setMovement(QListView::Static);
    icons_->setResizeMode(QListView::Adjust);
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(icons_), static_cast<QAbstractItemView*>(details_)}) {
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        // Whole-row selection matters beyond looks: selectedRow() relies on selectedRows(), which
        // lists only rows whose every column is selected.
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { Q_EMIT rowClicked(i.row()); });
        connect(v, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& i) { Q_EMIT rowDoubleClicked(i.row()); });
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& p) {
            // An item view reports this position in viewport coordinates, so the viewport has to
            // do the mapping; mapping from the view itself would shift the popup by the frame and
            // header.
            Q_EMIT popupRequested(v->viewport()->mapToGlobal(p));
        });
    }
    connect(details_->header(), &QHeaderView::sectionClicked, this, &FileListView::headerClicked);
    addWidget(icons_);
    addWidget(details_);
    // Comes last because a page can be made current only once it is in the stack.
    setView(3);
}

void FileListView::setView(int view)
{
    // 3 is the details view, 0 large icons in a fixed 96x64 grid, and 2 a small-icon list that
    // fills columns downward. Any other value gives small icons filling rows from left to right.
    view_ = view;
    if (view == 3) {
        setCurrentWidget(details_);
        return;
    }
    icons_->setViewMode(view == 0 ? QListView::IconMode : QListView::ListMode);
    icons_->setIconSize(view == 0 ? QSize(32, 32) : QSize(16, 16));
    icons_->setFlow(view == 2 ? QListView::TopToBottom : QListView::LeftToRight);
    icons_->setWrapping(true);
    icons_->setWordWrap(view == 0);
    // An empty size turns the grid off, so small-icon items are laid out by their own size.
    icons_->setGridSize(view == 0 ? QSize(96, 64) : QSize());
    setCurrentWidget(icons_);
}

QAbstractItemView* FileListView::current() const
{
    return view_ == 3 ? static_cast<QAbstractItemView*>(details_) : static_cast<QAbstractItemView*>(icons_);
}

QHeaderView* FileListView::header() const { return details_->header(); }

int FileListView::selectedRow() const
{
    const QModelIndexList rows = details_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FileListView::selectRow(int row)
{
    // An out-of-range row, such as -1, clears the selection in both views.
    if (row < 0 || row >= model_->rowCount()) {
        details_->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex i = model_->index(row, 0);
    // The Rows flag extends the selection from column 0 to the full row; without it selectedRow()
    // would return -1.
    details_->selectionModel()->setCurrentIndex(
        i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FileListView::scrollToRow(int row)
{
    // Only the visible view scrolls; after a layout change the caller has to scroll again.
    if (row >= 0 && row < model_->rowCount())
        current()->scrollTo(model_->index(row, 0));
}

} // namespace tarnell::browser
