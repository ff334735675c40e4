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

    QList<Favorites::Favorite> result() const;
    QTreeWidget* list() const { return ListView1; }

    // Marks the rows whose catalogue file is missing red and bold.
    void SetColors();
    void mnuRename_Click();
    void mnuRemove_Click();
    void moveSelected(int step); // -1 up, +1 down
    void Command3_Click();       // "Clear list"

private:
    QTreeWidget* ListView1;
    QMenu* mnu;
};
