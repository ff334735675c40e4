#pragma once

#include "app/loans/loanwindow.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

// "List Loaner Media's": the loaners, and the disks lent at present to the one
// chosen. Preselects Globals::ListLoanerID (0 or more) and Globals::ListDiskID
// (1 or more) as it loads. A double-click on a disk opens the lending window for
// it (not on a read-only catalogue). "Print Report..." prints the loaner's disks
// through Loans::Reports (disabled while that is not part of the program).
// Esc does not close it and it has no F1.
class frmListLoanerMedias : public Loans::LoanWindow {
    Q_OBJECT
public:
    explicit frmListLoanerMedias(QWidget* owner);
    static void showModal(QWidget* owner);

    void LoadLoaners();
    void LoadMediasForLoaner(qint32 loanerId, qint32 selectDisk);
    void ListView1_DblClick();
    void Command1_Click(); // Print Report...

    // The chosen loaner's number; -1 when none is chosen.
    qint32 selectedLoaner() const;

    QLabel* Label1;
    QListWidget* List1;
    QLabel* Label2;
    QTreeWidget* ListView1;
    QPushButton* Command1; // "Print Report..."
    QPushButton* Command2; // "Close"
};
