/*
 * Shows the disks lent to the loaner selected in the upper list. The selection drives the window:
 * each change reads that loaner's disks into the lower list. Globals::ListLoanerID and
 * Globals::ListDiskID may name a loaner and a disk to start with and must be set before the window
 * is constructed. The lending window and the report get their subject the same way, through
 * globals written just before they are called.
 */
#include "app/loans/frmlistloanermedias.h"

#include "app/catalogue/globals.h"
#include "app/loans/frmsetloaner.h"
#include "app/loans/loanglobals.h"
#include "app/loans/loans.h"
#include "app/loans/loanviews.h"
#include "app/shared/imagelist.h"
#include "app/shared/shared.h"
#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

using namespace tarnell;

frmListLoanerMedias::frmListLoanerMedias(QWidget* owner) : LoanWindow(owner, false, false)
{
    setObjectName(QStringLiteral("frmListLoanerMedias"));
    setWindowTitle(QStringLiteral("List Loaner Media's"));
    Label1 = label(QStringLiteral("Select loaner to list:"), this);
    place(Label1, 195, 195, 1425, 195);
    List1 = new QListWidget(this);
    place(List1, 180, 390, 4125, 1620);
    Label2 = label(QStringLiteral("Medias:"), this);
    place(Label2, 195, 2190, 555, 195);
    ListView1 = Loans::newReportList(this);
    place(ListView1, 180, 2385, 9315, 2385);
    Command1 = button(QStringLiteral("Print Report..."), this);
    place(Command1, 6885, 4935, 1275, 360);
    Command2 = button(QStringLiteral("Close"), this);
    place(Command2, 8220, 4935, 1275, 360);
    setClientSize(9660, 5475);
    // The report function may be unset; the button is then of no use and stays disabled.
    Command1->setEnabled(bool(Loans::Reports.showLoanerMedias));

    // The five columns (twips) and the disk-type icons.
    Loans::setColumns(ListView1, {{QStringLiteral("ID"), pixelsX(800)},
                                  {QStringLiteral("TITLE"), pixelsX(4900)},
                                  {QStringLiteral("LOANED DATE"), pixelsX(1300)},
                                  {QStringLiteral("RETURN DATE"), pixelsX(1300)},
                                  {QStringLiteral("NOTE"), pixelsX(600)}});

    // A loaner is chosen when it is selected, by the mouse, the keys or code.
    connect(List1, &QListWidget::itemSelectionChanged, this, [this] { LoadMediasForLoaner(selectedLoaner(), -1); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1_DblClick(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { accept(); });

    // Must follow the connections above: it selects the first loaner, and the signal from that
    // selection fills the disk list.
    LoadLoaners();
    // Replaces the first loaner selected by LoadLoaners. A negative number asks for none, and a
    // number not in the list leaves the first loaner selected.
    if (Globals::ListLoanerID >= 0) {
        for (int row = 0; row < List1->count(); ++row) {
            if (List1->item(row)->data(Qt::UserRole).toInt() == Globals::ListLoanerID) {
                List1->setCurrentRow(row);
                break;
            }
        }
    }
    // Has to come after the loaner is selected, since every change of loaner clears the disk list
    // and fills it without selecting a disk.
    if (Globals::ListDiskID >= 1)
        Loans::selectRowWithNumber(ListView1, Globals::ListDiskID);
}

void frmListLoanerMedias::showModal(QWidget* owner)
{
    frmListLoanerMedias window(owner);
    window.exec();
}

// Negative when no loaner is chosen, which both the loading and the report test for.
qint32 frmListLoanerMedias::selectedLoaner() const { return Loans::chosenNumber(List1); }

void frmListLoanerMedias::LoadLoaners()
{
    List1->clear();
    guarded([this] {
        if (!Data::IsDatabaseOpen(false))
            throw Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
        for (const Loans::Loaner& loaner : Loans::ListLoaners(*Globals::CatalogConnection)) {
            auto* item = new QListWidgetItem(loaner.displayName(), List1);
            item->setData(Qt::UserRole, loaner.id);
        }
    });
    // Runs outside guarded(), so any loaners added before an error can still be used. With an
    // empty list nothing is selected and no disks are read.
    if (List1->count() > 0)
        List1->setCurrentRow(0);
}

void frmListLoanerMedias::LoadMediasForLoaner(qint32 loanerId, qint32 selectDisk)
{
    // Cleared before anything can return or fail, so the disks of another loaner never stay on
    // view.
    ListView1->clear();
    if (loanerId < 0)
        return;
    guarded([&] {
        if (!Data::IsDatabaseOpen(false))
            throw Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
        for (const Loans::LentDisk& disk : Loans::MediasForLoaner(*Globals::CatalogConnection, loanerId)) {
            auto* item = new QTreeWidgetItem(ListView1);
            item->setText(0, QString::number(disk.nID));
            item->setIcon(0, ImageList1::icon(GetIconIndexFromText(disk.diskType)));
            // The number is kept as data beside its text, so the double-click need not parse the
            // column.
            item->setData(0, Qt::UserRole, disk.nID);
            item->setText(1, disk.title);
            item->setText(2, DisplayText::generalDate(disk.loanDate));
            item->setText(3, DisplayText::generalDate(disk.returnDate));
            // Only marks that there is a note; its text is not shown here.
            item->setText(4, disk.hasNote ? QStringLiteral("...") : QString());
        }
    });
    Loans::fitColumns(ListView1, {0, 2, 3});
    // The selection signal passes -1 and selects nothing, while the double-click passes its disk
    // to keep it selected.
    if (selectDisk >= 0)
        Loans::selectRowWithNumber(ListView1, selectDisk);
}

void frmListLoanerMedias::ListView1_DblClick()
{
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    // Setting a loan writes to the catalogue, so a double-click does nothing when it is read-only.
    if (selected.isEmpty() || Globals::IsDatabaseReadOnly())
        return;
    const qint32 disk = selected.front()->data(0, Qt::UserRole).toInt();
    // The global takes disk numbers as text; here it is a single one, so disk 42 becomes "42". It
    // must be set before the lending window opens.
    Globals::SelectedDiskIDs = QString::number(disk);
    frmSetLoaner::showModal(this);
    // The loan may have been changed or ended in that window, so the disks are read again.
    LoadMediasForLoaner(selectedLoaner(), disk);
}

void frmListLoanerMedias::Command1_Click()
{
    const qint32 loaner = selectedLoaner();
    if (loaner < 0) {
        dialogs::msgBox(QStringLiteral("Please select loaner!"), dialogs::Icon::Exclamation, dialogs::Buttons::OK,
                        MainState::AppName, this);
        return;
    }
    // Set before the call, because the report function is given only the parent window.
    Globals::ReportLoanerID = loaner;
    // Tested again because this method is public and can be called while the button is disabled.
    if (Loans::Reports.showLoanerMedias)
        guarded([this] { Loans::Reports.showLoanerMedias(this); });
}
