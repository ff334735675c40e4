// The main window's loan commands: the address book ("Edit Loaners..."), the
// lending window (F8, "Set/Clear Loaner..."), the disks of one loaner (from the
// disk list's popup and the Reports menu) and the loan history.

#include "app/mainwindow/frmmain.h"

#include "app/catalogue/globals.h"
#include "app/loans/frmaddresses.h"
#include "app/loans/frmlistloanermedias.h"
#include "app/loans/frmloanhistory.h"
#include "app/loans/frmsetloaner.h"
#include "app/loans/loanglobals.h"
#include "app/mainwindow/disklistmodel.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QTreeView>

// Fills three window hooks that the handlers here and in the Reports menu test before calling. A
// menu action missing from actions_ is left unconnected.
void frmMain::wireLoans()
{
    showLoanerDialog = [this] { frmSetLoaner::showModal(this); };
    showListLoanerMedias = [this] { frmListLoanerMedias::showModal(this); };
    showLoanHistory = [this] { frmLoanHistory::showModal(this); };
    if (QAction* a = actions_.value(QStringLiteral("mnuLoaners")))
        connect(a, &QAction::triggered, this, [this] { mnuLoaners_Click(); });
    if (QAction* a = actions_.value(QStringLiteral("mnuListOfMediasLoanedBy")))
        connect(a, &QAction::triggered, this, [this] { mnuListOfMediasLoanedBy_Click(); });
}

void frmMain::mnuLoaners_Click()
{
    if (!Data::IsDatabaseOpen(true))
        return;
    frmAddresses::showModal(this);
    LoadListOfDisks();
}

void frmMain::mnuListOfMediasLoanedBy_Click()
{
    const int row = currentRow();
    if (row < 0 || !Data::IsDatabaseOpen(true))
        return;
    // The disk's ID is taken before the window opens, because the reload below can put the disk on
    // another row.
    const qint32 disk = model_->diskRow(row).nID;
    // The action's data holds the loaner's ID. Both globals are set just for this call and go back
    // to -1 afterwards, because the Reports menu opens the same window without setting them and
    // would otherwise inherit this loaner and disk.
    Globals::ListLoanerID = actions_.value(QStringLiteral("mnuListOfMediasLoanedBy"))->data().toInt();
    Globals::ListDiskID = disk;
    if (showListLoanerMedias)
        showListLoanerMedias();
    Globals::ListLoanerID = -1;
    Globals::ListDiskID = -1;
    LoadListOfDisks();
    // Finds the disk again by ID in the reloaded list. If it is no longer listed, the loop selects
    // nothing.
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (model_->diskRow(r).nID == disk) {
            const QModelIndex index = model_->index(r, 0);
            List1->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            List1->scrollTo(index);
            break;
        }
    }
}
