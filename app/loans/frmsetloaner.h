#pragma once

#include "app/loans/loanwindow.h"

#include <QList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Loaner options": lends the disks Globals::SelectedDiskIDs names to a loaner,
// changes the dates and note of their loan, or ends it ("Clear"), showing the
// loan of the first of them. Dates are typed and shown in the user's locale
// (DisplayText::readDate reads what is checked and stored); ending a loan
// keeps its stored dates and reads neither box. Esc cancels; F1
// opens the help. On a read-only catalogue it only shows the loan.
class frmSetLoaner : public Loans::LoanWindow {
    Q_OBJECT
public:
    explicit frmSetLoaner(QWidget* owner);
    static void showModal(QWidget* owner);

    // Fills the window from the first disk and the address book.
    void LoadLoaner();
    void Command2_Click(); // OK
    void Command3_Click(); // Clear
    void Command4_Click(); // Loaners...

    QGroupBox* Frame1; // "Loaner info"
    QComboBox* Combo1;
    QLabel* Label2;   // "Loaned date:"
    QLineEdit* Text2; // loaned date
    QLabel* Label3;   // "Return date:"
    QLineEdit* Text1; // return date
    QGroupBox* Frame2; // "Note"
    QPlainTextEdit* txtNote;
    QLabel* Label1;
    QPushButton* Command4; // "Loaners..."
    QPushButton* Command3; // "Clear"
    QPushButton* Command2; // "OK"
    QPushButton* Command1; // "&Cancel"

private:
    QList<qint32> diskIDs_;
};
