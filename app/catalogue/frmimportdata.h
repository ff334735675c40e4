#pragma once

#include "app/catalogue/merge.h"

#include <QDialog>

class FileCopier;
class QLabel;
class QPushButton;

// "Import Data": the merge's progress window. Not modal and not a counted
// dialog; the phase, a bar for the rows of the current source query and one
// for the disks, and Cancel, which asks "Cancel data import?" and on OK sets
// Globals::MergeCancelled. Closing the window through its title bar asks the
// same; Esc and F1 do nothing.
class frmImportData : public QDialog, public tarnell::catalogue::MergeObserver {
    Q_OBJECT
public:
    explicit frmImportData(QWidget* owner = nullptr);

    QLabel* Label1;
    QLabel* lbTitle;
    FileCopier* FileCopier1[2]; // 0: the rows of the current query, 1: over all
    QLabel* Label2;
    QPushButton* Command1;

    void Command1_Click();

    void phase(const QString& title) override;
    void rowBar(qint16 percent) override;
    void overallBar(qint16 percent) override;

protected:
    void closeEvent(QCloseEvent* event) override;
};
