#pragma once

#include "app/mainwindow/favorites.h"

#include <QDialog>

class QMenu;
class QTreeWidget;

// Organises the favourites: rename, remove, move up and down, clear. Works on
// its own rows; OK hands them back (result()), Cancel drops every change.
class frmFavorites : public QDialog {
    Q_OBJECT
public:
    explicit frmFavorites(const QList<Favorites::Favorite>& favorites, QWidget* parent = nullptr);
    ~frmFavorites() override;

    QList<Favorites::Favorite> result() const;
    QTreeWidget* list() const { return ListView1; }

    // Marks the rows whose catalogue file is missing red and bold.
    void SetColors();
    void mnuRename_Click();
    void mnuRemove_Click();
    void moveSelected(int step); // -1 up, +1 down
    void Command3_Click();       // "Clear list"

protected:
    // The dialog has no keys of its own: Esc does not close it.
    void keyPressEvent(QKeyEvent* e) override;

private:
    QTreeWidget* ListView1;
    QMenu* mnu;
};
