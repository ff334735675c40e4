#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace tarnell {
class Error;
}

// "Edit categories": lists the open catalogue's categories and adds, renames
// and deletes them, or imports some from another catalogue. Each list entry
// carries its category's number, and every change is made on that number.
// The default category 1 cannot be deleted, nor can a category a disk uses. On
// a write-protected catalogue only Close is enabled. Changes are stored at
// once. Counted as an open dialog while it is loaded; Esc does nothing, F1
// asks for the help.
class frmEditCat : public QDialog {
    Q_OBJECT
public:
    explicit frmEditCat(QWidget* owner);

    // Shows the editor modally over the owner.
    static void showModal(QWidget* owner);

    QListWidget* List1;
    QPushButton* Command3; // "New"
    QPushButton* Command1; // "Edit"
    QPushButton* Command2; // "Delete"
    QPushButton* Command5; // "Get from DB..."
    QPushButton* Command4; // "Close"

    // The list position of category 1; -1 when the catalogue has none.
    int protectedRow() const { return protectedRow_; }
    // The category number an entry carries.
    static qint32 categoryId(int row, const QListWidget* list);

    void LoadCat();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command5_Click();

private:
    void NewCat();
    void EditCat(qint32 catId, const QString& oldName);
    void selectCategory(qint32 catId);
    void showError(const tarnell::Error& e);

    int protectedRow_ = -1;
};
