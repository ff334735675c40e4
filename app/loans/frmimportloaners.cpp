/*
 * Copies loaners from another catalogue into the open one. Browsing for a file leads to
 * LoadLoaners, which opens the source, reads its loaners into entries_ and closes it again. Import
 * then works from these records in memory and writes through Globals::CatalogConnection. Line i of
 * the list stands for entries_[i], so the two must be cleared and filled together and the list
 * must not be sorted on its own.
 */
#include "app/loans/frmimportloaners.h"

#include "app/catalogue/passwords.h"
#include "app/loans/loans.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"
#include "platform/db/database.h"
#include "platform/dialogs/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace tarnell;
using dialogs::Buttons;
using dialogs::Icon;

frmImportLoaners::frmImportLoaners(QWidget* owner) : LoanWindow(owner, true, false)
{
    setObjectName(QStringLiteral("frmImportLoaners"));
    setWindowTitle(QStringLiteral("Import loaners from existing db"));
    Label1 = label(QStringLiteral("Select database to import from:"), this, true);
    place(Label1, 120, 120, 5220, 240);
    Text1 = new QLineEdit(this);
    // The path can only come from Browse, so it has passed the check of its ending.
    Text1->setReadOnly(true);
    place(Text1, 120, 390, 4020, 315);
    Command1 = button(QStringLiteral("Browse..."), this);
    place(Command1, 4260, 375, 1080, 345);
    Label2 = label(QStringLiteral("Select loaners to import:"), this, true);
    place(Label2, 120, 840, 5220, 240);
    List1 = new QListWidget(this);
    // Lets several lines be selected at once, which "Select all" and the import loop rely on.
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    place(List1, 120, 1110, 5220, 2850);
    Command2[0] = button(QStringLiteral("Select all"), this);
    place(Command2[0], 120, 4050, 1200, 345);
    Command2[1] = button(QStringLiteral("Select none"), this);
    place(Command2[1], 1440, 4050, 1200, 345);
    Label3 = label(QStringLiteral("Note: Only loaners that doesn't already exist, will be imported."), this);
    place(Label3, 120, 4530, 5220, 240);
    Command3 = button(QStringLiteral("&Import"), this);
    place(Command3, 3000, 4920, 1140, 375);
    Command4 = button(QStringLiteral("&Cancel"), this);
    place(Command4, 4200, 4920, 1140, 375);
    setClientSize(5460, 5415);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2[0], &QPushButton::clicked, this, [this] { List1->selectAll(); });
    connect(Command2[1], &QPushButton::clicked, this, [this] { List1->clearSelection(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { reject(); });
}

void frmImportLoaners::showModal(QWidget* owner)
{
    frmImportLoaners window(owner);
    window.exec();
}

void frmImportLoaners::Command1_Click()
{
    int filterIndex = 1;
    const QString path = QLTModule::ShowFileDialog(QStringLiteral("Tarnell Database (*.kvr)|*.kvr"), this,
                                                   Globals::LastDir, QStringLiteral("Open database:"), 0, false,
                                                   filterIndex, QString());
    if (path.isEmpty())
        return;
    // Lower-casing the last four characters lets "Films.KVR" pass as ".kvr". A name ending in
    // ".mdb" is accepted too, although the dialog's filter does not list it.
    const QString ending = path.right(4).toLower();
    if (ending != QLatin1String(".kvr") && ending != QLatin1String(".mdb")) {
        dialogs::msgBox(QStringLiteral("Invalid database format."), Icon::Exclamation, Buttons::OK, QString(), this);
        return;
    }
    // Shown before loading, because LoadLoaners empties the box again when the user cancels.
    Text1->setText(path);
    LoadLoaners(path);
}

void frmImportLoaners::LoadLoaners(const QString& path)
{
    // Both are emptied before the source is opened, so a failed attempt leaves no loaners of an
    // earlier source to import.
    entries_.clear();
    List1->clear();
    catalogue::OtherCatalogue opened = catalogue::openOtherCatalogue(path, this, {}, {QStringLiteral("ADDRESSES")});
    std::unique_ptr<db::Connection> source = std::move(opened.connection);
    // No connection means either cancelled or failed. Only a cancelled opening empties the path
    // box; after a failure the path stays visible.
    if (!source) {
        if (opened.cancelled)
            Text1->clear();
        return;
    }
    // A source whose loaners cannot be read says so instead of listing none.
    guarded([&] { entries_ = Loans::ReadSourceLoaners(*source); });
    source.reset(); // not held open while the user chooses
    for (const Globals::AddressRecord& entry : std::as_const(entries_)) {
        auto* item = new QListWidgetItem(Loans::DisplayName(entry.FIRSTNAME, entry.LASTNAME), List1);
        // The import does not use this number; it finds the record by its row.
        item->setData(Qt::UserRole, entry.LOANERID);
    }
}

void frmImportLoaners::Command3_Click()
{
    if (Text1->text().isEmpty()) {
        dialogs::msgBox(QStringLiteral("Please open the database you want to import from first."), Icon::Exclamation,
                        Buttons::OK, QString(), this);
        return;
    }
    QList<Globals::AddressRecord> chosen;
    // Goes through the rows rather than the selection, so the loaners are passed on in list order,
    // whatever order they were clicked in. The second bound keeps the index inside entries_.
    for (int row = 0; row < List1->count() && row < entries_.size(); ++row) {
        if (List1->item(row)->isSelected())
            chosen << entries_[row];
    }
    if (chosen.isEmpty()) {
        dialogs::msgBox(QStringLiteral("Please select one or more loaners to import, then click on Import."),
                        Icon::Exclamation, Buttons::OK, QString(), this);
        return;
    }
    int count = 0;
    // Handled here instead of by guarded(), so that the message can show the error's number. After
    // a failure the window stays open with the selection intact, ready for another try.
    try {
        if (!Data::IsDatabaseOpen(false))
            throw Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
        count = Loans::ImportLoaners(*Globals::CatalogConnection, chosen);
    } catch (const Error& e) {
        dialogs::msgBox(e.description() + QStringLiteral("\nCode: ") + QString::number(e.number()), Icon::Exclamation,
                        Buttons::OK, QString(), this);
        return;
    } catch (const std::exception& e) {
        dialogs::errorBox(QString::fromLocal8Bit(e.what()), QString(), this);
        return;
    }
    // The count covers only loaners really added: of five chosen with two already known, it is 3.
    // At 0 the window stays open, so that others can be chosen.
    if (count > 0) {
        dialogs::msgBox(QString::number(count) + QStringLiteral(" loaners was imported."), Icon::Information,
                        Buttons::OK, QString(), this);
        accept();
        return;
    }
    dialogs::msgBox(QStringLiteral("All the selected loaners already exist in current database.\nNone was imported."),
                    Icon::Exclamation, Buttons::OK, QString(), this);
}
