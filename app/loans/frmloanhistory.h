#pragma once

#include "app/loans/loanwindow.h"

#include <array>

class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// "Loan History": the finished loans of one disk ("By Media") or of one loaner
// ("By Loaner"), newest first, with the note of the chosen loan. The view, the
// disk (by serial number) and the loaner are kept in the settings section
// "rpLoanHist" ("BYM", "SERIALNO", "LOANERID"), read as the window loads and
// written as it unloads, whichever way it goes. "Print..." prints the history on view through
// Loans::Reports (disabled while that is not part of the program). Esc closes
// it; it has no F1.
class frmLoanHistory : public Loans::LoanWindow {
    Q_OBJECT
public:
    explicit frmLoanHistory(QWidget* owner);
    ~frmLoanHistory() override;
    static void showModal(QWidget* owner);

    void LoadLists();
    void UpdateView();
    void LoadHistory();
    void Command2_Click(); // Print...

    bool byMedia() const;
    // The serial number of the chosen disk row; nothing chosen: false.
    bool selectedSerial(qint32& serial) const;
    // The chosen loaner; -1 when none.
    qint32 selectedLoaner() const;

    std::array<QRadioButton*, 2> Option1{}; // "By Media", "By Loaner"
    QGroupBox* Frame1;
    QTreeWidget* ListView1; // the disks
    QListWidget* List1;     // the loaners
    QGroupBox* Frame2;      // "Media History"
    QTreeWidget* ListView2; // the finished loans
    QGroupBox* Frame3;      // "Loan Note"
    QPlainTextEdit* txtNote;
    QPushButton* Command2; // "Print..."
    QPushButton* Command1; // "Close"

private:
    void showNote();
    // Writes the view, the disk and the loaner to the settings.
    void saveChoice() const;

    bool loading_ = true;
};
