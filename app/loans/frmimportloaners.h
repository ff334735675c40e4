#pragma once

#include "app/catalogue/globals.h"
#include "app/loans/loanwindow.h"

#include <QList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Import loaners from existing db": lists the loaners of another catalogue
// (opened read-only, asking for its password as often as needed) and adds the
// selected ones whose names the open catalogue does not have yet. F1 opens the
// help; Esc is not bound.
class frmImportLoaners : public Loans::LoanWindow {
    Q_OBJECT
public:
    explicit frmImportLoaners(QWidget* owner);
    static void showModal(QWidget* owner);

    void Command1_Click(); // Browse...
    // Opens the catalogue and lists its loaners (an empty list when it cannot
    // be opened; the path box is emptied when the password was not given).
    void LoadLoaners(const QString& path);
    void Command3_Click(); // &Import

    // The source's loaners, line i of the list showing entry i.
    const QList<Globals::AddressRecord>& entries() const { return entries_; }

    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command1;
    QLabel* Label2;
    QListWidget* List1;
    QPushButton* Command2[2]; // "Select all", "Select none"
    QLabel* Label3;
    QPushButton* Command3; // "&Import"
    QPushButton* Command4; // "&Cancel"

private:
    QList<Globals::AddressRecord> entries_;
};
