// The scanning and disk details windows as the main window opens them.

#include "app/catalogue/globals.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/frmmain.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/scanning/frmdrivescanner.h"

#include <QItemSelectionModel>
#include <QTreeView>

void frmMain::showScanningWindow(const QString& driveCaption)
{
    frmDriveScanner scanner(driveCaption, this);
    scanner.exec();
}

void frmMain::showDiskInfoWindow()
{
    frmDiskInfo details(this);
    details.exec();
}

// "Edit Disk Description..." (Ctrl+E) after its handler has returned.
void frmMain::EditDiskTimer_Timer()
{
    EditDiskTimer.stop();
    const int row = currentRow();
    if (row < 0 || Globals::IsDatabaseReadOnly())
        return;
    Globals::CurrentDiskSerial = model_->text(row, 1).toInt();
    Globals::DiskEditMode = true;
    showDiskInfoWindow();
    List1->clearSelection();
    if (row < model_->rowCount()) {
        const QModelIndex index = model_->index(row, 0);
        List1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        List1->scrollTo(index);
    }
    List1->setFocus();
}
