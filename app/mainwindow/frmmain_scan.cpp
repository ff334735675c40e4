// Placeholder until the scanning windows land (not merged to main in this form).
#include "app/mainwindow/frmmain.h"

void frmMain::showScanningWindow(const QString&) {}
void frmMain::showDiskInfoWindow() {}
void frmMain::EditDiskTimer_Timer() {}
