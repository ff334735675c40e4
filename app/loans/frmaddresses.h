#pragma once

#include "app/loans/loans.h"
#include "app/loans/loanwindow.h"

#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class line3d;

// "Loaners": the address book, one line per loaner ("FIRSTNAME LASTNAME", the
// loaner's number as the line's data), with Add, Edit (View on a read-only
// catalogue), Remove and "Get from DB...". Opened by "Edit Loaners..." and by
// the lending window's "Loaners...". F1 opens the help; Esc is not bound.
class frmAddresses : public Loans::LoanWindow {
    Q_OBJECT
public:
    explicit frmAddresses(QWidget* owner);
    static void showModal(QWidget* owner);

    // Refills the list; the loaner to select (after Edit) is selected again.
    void LoadAddresses();
    void Command1_Click(); // Add
    void Command3_Click(); // Edit / View
    void Command2_Click(); // Remove
    void Command5_Click(); // Get from DB...

    QListWidget* List1;
    QPushButton* Command1;
    QPushButton* Command3;
    QPushButton* Command2;
    QPushButton* Command5;
    QPushButton* Command4; // "&Close"

private:
    // The selected line's loaner number; -1 when no line is selected.
    qint32 selectedLoaner() const;

    qint32 loanerToSelect_ = -1;
};

// The editor of one loaner (Globals::EditedLoanerID; below 0: a new one):
// eleven boxes of up to 50 characters as the catalogue counts them (a stored
// value is shown whole); OK writes the boxes whose text differs from what was
// loaded. On a read-only catalogue it only shows the loaner. F1 opens the help;
// Esc is not bound; closing with changes asks "Cancel changes?".
class frmEditAddress : public Loans::LoanWindow {
    Q_OBJECT
public:
    explicit frmEditAddress(QWidget* owner);

    void LoadAddress();
    // Stores the boxes. Gone: the loaner is no longer there ("ERRRO!", nothing
    // written); Failed: the write failed (shown; what was typed stays).
    enum class Saved { Yes, Gone, Failed };
    Saved UpdateAddress();
    void Command2_Click(); // OK
    bool changed() const { return changed_; }

    std::array<QLineEdit*, 11> Text1{};
    std::array<QLabel*, 11> Label1{};
    line3d* line3d1;
    QPushButton* Command2; // "OK"
    QPushButton* Command1; // "&Cancel"

public Q_SLOTS:
    // "&Cancel" and the title bar's close button: with changes, asks first.
    void reject() override;

private:
    bool changed_ = false;
    Loans::AddressTexts loaded_; // the texts LoadAddress showed
};
