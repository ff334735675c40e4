#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for the text to look for in the disks' titles. FIND with a text sets
// DialogAccepted, DiskSearchText and the remembered search text.
class frmFindDisk : public QDialog {
    Q_OBJECT
public:
    explicit frmFindDisk(QWidget* parent = nullptr);

    QLineEdit* text() const { return Text1; }
    void Command1_Click(); // FIND
    void Command2_Click(); // CANCEL

private:
    QLineEdit* Text1;
};

// The text the find dialog confirmed; empty after Cancel.
namespace MainState {
inline QString DiskSearchText;
}
