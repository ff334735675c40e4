// The scanning, disk details and description windows as the main window opens them.

#include "app/catalogue/globals.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/frmmain.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/scanning/frmdrivescanner.h"
#include "app/scanning/frmshowdescription.h"

#include <QTreeView>

void frmMain::showScanningWindow(const QString& driveCaption)
{
    frmDriveScanner scanner(driveCaption, this, pluginRegistry);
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
    if (row < 0 || !Data::IsDatabaseOpen(true) || Globals::IsDatabaseReadOnly())
        return;
    Globals::CurrentDiskSerial = model_->diskRow(row).serial;
    Globals::DiskEditMode = true;
    showDiskInfoWindow();
    List1->clearSelection();
    if (row < model_->rowCount())
        selectOnly(row);
    List1->setFocus();
}

void frmMain::mnuShowDescription_Click()
{
    ShowDiskTimer.start();
}

// "Show description..." (F2) after its handler has returned: the selected disk, read-only.
void frmMain::ShowDiskTimer_Timer()
{
    ShowDiskTimer.stop();
    const int row = currentRow();
    if (row < 0 || !Data::IsDatabaseOpen(false))
        return;
    Globals::CurrentDiskSerial = model_->diskRow(row).serial;
    frmShowDescription description(this);
    description.exec();
}
