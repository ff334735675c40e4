/*
 * Edits favourites in a three-column tree, which is the dialog's only working copy. The
 * constructor splits each path into folder and file name, the commands change the rows directly,
 * and result() joins the columns again in row order. Rename, remove and move act on the current
 * row and do nothing without one. The caller's list is not touched, so the caller has to fetch
 * result() after the dialog was accepted.
 */
#include "app/mainwindow/frmfavorites.h"

#include "app/toolkit/qltmodule.h"
#include "app/windows/windowrules.h"
#include "platform/dialogs/dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace tarnell;

frmFavorites::frmFavorites(const QList<Favorites::Favorite>& favorites, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ListView1(new QTreeWidget(this)), mnu(new QMenu(this))
{
    // The dialog has no keys of its own: Esc does not close it.
    new tarnell::windows::WindowRules(this, {.help = false});
    setWindowTitle(QStringLiteral("Favorites"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);

    ListView1->setHeaderLabels({QStringLiteral("TITLE"), QStringLiteral("PATH"), QStringLiteral("FILENAME")});
    ListView1->setRootIsDecorated(false);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    for (const Favorites::Favorite& fav : favorites) {
        // The tree owns the item through its parent argument. The folder text must keep its
        // trailing separator, because result() and SetColors join folder and file name without
        // adding one.
        new QTreeWidgetItem(ListView1, {fav.title, QLTModule::GetFolderPart(fav.path), QLTModule::GetFileName(fav.path)});
    }
    // Done once, after the rows are in; a later rename does not widen the column.
    ListView1->header()->resizeSections(QHeaderView::ResizeToContents);

    QAction* rename = mnu->addAction(QStringLiteral("Rename..."));
    mnu->addSeparator();
    QAction* remove = mnu->addAction(QStringLiteral("Remove..."));
    connect(rename, &QAction::triggered, this, &frmFavorites::mnuRename_Click);
    connect(remove, &QAction::triggered, this, &frmFavorites::mnuRemove_Click);
    // The position arrives in the coordinates of the viewport, below the header, hence the mapping
    // through viewport().
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (ListView1->currentItem())
            mnu->popup(ListView1->viewport()->mapToGlobal(pos));
    });

    auto* up = new QPushButton(QStringLiteral("\u25B2"), this);
    auto* down = new QPushButton(QStringLiteral("\u25BC"), this);
    up->setFixedWidth(28);
    down->setFixedWidth(28);
    connect(up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    auto* clear = new QPushButton(QStringLiteral("Clear list"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // With no automatic default button, Enter in the list neither closes the dialog nor clears the
    // rows.
    for (QPushButton* b : {up, down, clear, ok, cancel})
        b->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, &frmFavorites::Command3_Click);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* legendBox = new QLabel(this);
    legendBox->setFixedSize(12, 12);
    legendBox->setStyleSheet(QStringLiteral("background: #FF0000"));
    auto* legend = new QLabel(QStringLiteral("= File could not be found!"), this);

    auto* arrows = new QVBoxLayout;
    arrows->addWidget(up);
    arrows->addWidget(down);
    arrows->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(ListView1, 1);
    top->addLayout(arrows);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(legendBox);
    bottom->addWidget(legend);
    bottom->addStretch(1);
    bottom->addWidget(clear);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    resize(560, 320);
    // Runs last because it reads the finished rows. The files are looked up here once; the
    // commands of this dialog do not repeat it.
    SetColors();
}

QList<Favorites::Favorite> frmFavorites::result() const
{
    QList<Favorites::Favorite> out;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = ListView1->topLevelItem(i);
        out.append({it->text(0), it->text(1) + it->text(2)});
    }
    return out;
}

void frmFavorites::SetColors()
{
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = ListView1->topLevelItem(i);
        const bool present = QLTModule::FileExists(it->text(1) + it->text(2));
        // Fonts and colours belong to single cells, so all three columns are set. A present file
        // is set back to plain black, which lets the method run again on the same rows.
        for (int c = 0; c < 3; ++c) {
            QFont f = it->font(c);
            f.setBold(!present);
            it->setFont(c, f);
            it->setForeground(c, present ? QColor(Qt::black) : QColor(Qt::red));
        }
    }
}

// Asks until the title is free or the answer is empty, which counts as cancel. Titles are compared
// without regard to case, but the selected row is left out, so changing "music" to "Music" is
// accepted. A title already taken becomes the next proposal, so the user can amend it instead of
// typing it again.
void frmFavorites::mnuRename_Click()
{
    QTreeWidgetItem* selected = ListView1->currentItem();
    if (!selected)
        return;
    QString proposal = selected->text(0);
    for (;;) {
        const QString answer = dialogs::inputBox(QStringLiteral("Rename:"), QStringLiteral("Rename"), proposal, this);
        if (answer.isEmpty())
            return;
        bool taken = false;
        for (int i = 0; i < ListView1->topLevelItemCount() && !taken; ++i) {
            QTreeWidgetItem* it = ListView1->topLevelItem(i);
            taken = it != selected && it->text(0).compare(answer, Qt::CaseInsensitive) == 0;
        }
        if (!taken) {
            selected->setText(0, answer);
            return;
        }
        dialogs::msgBox(QStringLiteral("Title already exist!"), dialogs::Icon::Exclamation, dialogs::Buttons::OK,
                        QString(), this);
        proposal = answer;
    }
}

void frmFavorites::mnuRemove_Click()
{
    QTreeWidgetItem* selected = ListView1->currentItem();
    if (!selected)
        return;
    // Deleting the item also takes it out of the tree, so no separate removal is needed.
    if (dialogs::msgBox(QStringLiteral("Are you sure that you want to remove the selected item?"), dialogs::Icon::Exclamation,
                        dialogs::Buttons::OKCancel, QString(), this)
        == dialogs::Answer::OK)
        delete selected;
}

void frmFavorites::moveSelected(int step)
{
    QTreeWidgetItem* selected = ListView1->currentItem();
    if (!selected)
        return;
    const int from = ListView1->indexOfTopLevelItem(selected);
    const int to = from + step;
    // With three rows, moving row 2 down gives 3, which equals the count and is refused, as is -1
    // from row 0.
    if (to < 0 || to >= ListView1->topLevelItemCount())
        return;
    // Between the two calls the item belongs to no tree. The target needs no correction for the
    // gap: moving A down in A B C leaves B C, and inserting at 1 gives B A C.
    ListView1->takeTopLevelItem(from);
    ListView1->insertTopLevelItem(to, selected);
    // Taking the row out made another one current; this lets repeated clicks keep moving the same
    // favourite.
    ListView1->setCurrentItem(selected);
}

void frmFavorites::Command3_Click()
{
    if (dialogs::msgBox(QStringLiteral("Clear list?"), dialogs::Icon::Exclamation, dialogs::Buttons::OKCancel, QString(), this)
        == dialogs::Answer::OK)
        ListView1->clear();
}
