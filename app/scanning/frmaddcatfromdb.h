#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Import categories from existing db": the user picks another catalogue file,
// its categories (all but its default category) are listed, and Import adds
// every selected name the open catalogue does not have yet. The other file is
// opened read-only with its password (asked for when needed) only while its
// categories are read. Counted as an open dialog while it is loaded; Esc does
// nothing, F1 asks for the help.
class frmAddCatFromDB : public QDialog {
    Q_OBJECT
public:
    explicit frmAddCatFromDB(QWidget* owner);

    // Shows the window modally over the owner.
    static void showModal(QWidget* owner);

    QLabel* Label1;
    QLineEdit* Text1;      // the chosen file, locked
    QPushButton* Command1; // "Browse..."
    QLabel* Label2;
    QListWidget* List1;      // the other catalogue's categories
    QPushButton* Command2[2]; // "Select all", "Select none"
    QPushButton* Command3;   // "&Import"
    QPushButton* Command4;   // "&Cancel"
    QLabel* Label3;

    void Command1_Click();
    void Command2_Click(int index);
    void Command3_Click();
    // Opens the file and lists its categories.
    void LoadCats(const QString& path);
};
