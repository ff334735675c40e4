/*
 * Keeps the loaners of the open catalogue through two modal windows: a list, and an editor for one
 * loaner. The list tells the editor which loaner to show through Globals::EditedLoanerID, which
 * must be set before the editor is constructed, because the constructor already loads the boxes.
 * The editor hands nothing back; once it closes, the list is read again from the catalogue.
 * Catalogue access runs inside guarded(), whose result tells the editor whether the work went
 * through.
 */
#include "app/loans/frmaddresses.h"

#include "app/catalogue/globals.h"
#include "app/controls/line3d.h"
#include "app/loans/frmimportloaners.h"
#include "app/loans/loanglobals.h"
#include "app/loans/loans.h"
#include "app/shared/typedlength.h"
#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace tarnell;
using dialogs::Answer;
using dialogs::Buttons;
using dialogs::Icon;

namespace {

// What ADDRESSES holds in each column.
constexpr int kMaxBoxCharacters = 50;

// Throws when no catalogue is open, so callers use it inside guarded() and ask for it anew each
// time instead of keeping the reference.
tarnell::db::Connection& catalogue()
{
    if (!Data::IsDatabaseOpen(false))
        throw Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
    return *Globals::CatalogConnection;
}

} // namespace

// --- the list ---------------------------------------------------------------------------------

frmAddresses::frmAddresses(QWidget* owner) : LoanWindow(owner, true, false)
{
    setObjectName(QStringLiteral("frmAddresses"));
    setWindowTitle(QStringLiteral("Loaners"));
    List1 = new QListWidget(this);
    place(List1, 120, 120, 3600, 3960);
    Command1 = button(QStringLiteral("Add"), this);
    place(Command1, 3840, 120, 1335, 375);
    Command3 = button(QStringLiteral("Edit"), this);
    place(Command3, 3840, 570, 1335, 375);
    Command2 = button(QStringLiteral("Remove"), this);
    place(Command2, 3840, 1020, 1335, 375);
    Command5 = button(QStringLiteral("Get from DB..."), this);
    place(Command5, 3840, 1470, 1335, 375);
    Command4 = button(QStringLiteral("&Close"), this);
    place(Command4, 3840, 3705, 1335, 375);
    setClientSize(5325, 4200);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { accept(); });
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { Command3_Click(); });

    // Comes last because it changes the list and the buttons, which must all exist by then.
    LoadAddresses();
}

void frmAddresses::showModal(QWidget* owner)
{
    frmAddresses window(owner);
    window.exec();
}

void frmAddresses::LoadAddresses()
{
    List1->clear();
    // Edit stays enabled under the name "View", since the editor itself blocks changes on a
    // read-only catalogue.
    if (Globals::IsDatabaseReadOnly()) {
        Command1->setEnabled(false);
        Command2->setEnabled(false);
        Command5->setEnabled(false);
        Command3->setText(QStringLiteral("View"));
    }
    guarded([this] {
        int select = -1;
        for (const Loans::Loaner& loaner : Loans::ListLoaners(catalogue())) {
            auto* item = new QListWidgetItem(loaner.displayName(), List1);
            item->setData(Qt::UserRole, loaner.id);
            // The item's constructor has already added it to List1, so the last row is this
            // loaner: with three lines filled, count() is 3 and the row is 2. The test on select
            // keeps the first match.
            if (loaner.id == loanerToSelect_ && select < 0)
                select = List1->count() - 1;
        }
        if (select >= 0)
            List1->setCurrentRow(select);
    });
    // The request holds for one refill. Without this, a later refill, such as the one after Add,
    // would jump back to the loaner edited before.
    loanerToSelect_ = -1;
}

// Callers take a negative result as "nothing selected" and stop there.
qint32 frmAddresses::selectedLoaner() const
{
    const QList<QListWidgetItem*> selected = List1->selectedItems();
    return selected.isEmpty() ? -1 : selected.front()->data(Qt::UserRole).toInt();
}

void frmAddresses::Command1_Click()
{
    // The method is public, so it checks for itself and does not rely on the disabled button.
    if (Globals::IsDatabaseReadOnly())
        return;
    // A negative number makes the editor start empty and store a new loaner. It must be set before
    // the editor is constructed.
    Globals::EditedLoanerID = -1;
    {
        frmEditAddress editor(this);
        editor.exec();
    }
    LoadAddresses();
}

void frmAddresses::Command3_Click()
{
    const qint32 id = selectedLoaner();
    if (id < 0)
        return;
    Globals::EditedLoanerID = id;
    // Read by LoadAddresses below, so the same line is selected again even when the editor was
    // cancelled.
    loanerToSelect_ = id;
    {
        frmEditAddress editor(this);
        editor.exec();
    }
    LoadAddresses();
}

void frmAddresses::Command2_Click()
{
    const qint32 id = selectedLoaner();
    if (id < 0 || Globals::IsDatabaseReadOnly())
        return;
    // front() is valid here: a number of 0 or more can only have come from a selected line.
    const QString quoted = QLatin1Char('"') + List1->selectedItems().front()->text() + QLatin1Char('"');
    guarded([&] {
        // Tested before the question, so the user is not asked to confirm a deletion that is then
        // refused. The returns in here leave the lambda, not just the if.
        if (Loans::LoanerIsInUse(catalogue(), id)) {
            dialogs::msgBox(QStringLiteral("You can't delete ") + quoted
                                + QStringLiteral(" The loaner is in use on one or more disk(s)."),
                            Icon::Exclamation, Buttons::OK, QString(), this);
            return;
        }
        if (dialogs::msgBox(QStringLiteral("Delete ") + quoted + QStringLiteral(" ?"), Icon::Exclamation,
                            Buttons::OKCancel, QString(), this)
            != Answer::OK)
            return;
        // If the deletion throws, the refill is skipped and the list stays as it was.
        Loans::DeleteAddress(catalogue(), id);
        LoadAddresses();
    });
}

void frmAddresses::Command5_Click()
{
    if (Globals::IsDatabaseReadOnly())
        return;
    frmImportLoaners::showModal(this);
    LoadAddresses();
}

// --- the editor -------------------------------------------------------------------------------

frmEditAddress::frmEditAddress(QWidget* owner) : LoanWindow(owner, true, false)
{
    setObjectName(QStringLiteral("frmEditAddress"));
    setWindowTitle(QStringLiteral("Edit"));
    const char* const captions[] = {"Firstname:", "Lastname:", "Address1:",     "Address2:", "Zip code:", "City:",
                                    "Country:",   "Phone:",    "Mobile phone:", "Email:",    "Website:"};
    // Box i belongs to caption i and to entry i of the address texts, so the order must not
    // change. The rows are 360 apart: box 0 starts at 120 and box 10 at 3720, ending at 4020, just
    // above the line at 4140.
    for (int i = 0; i < 11; ++i) {
        const double top = 120 + i * 360;
        Label1[size_t(i)] = label(QString::fromLatin1(captions[i]), this);
        place(Label1[size_t(i)], 120, top + 45, 1260, 240);
        Text1[size_t(i)] = new QLineEdit(this);
        place(Text1[size_t(i)], 1440, top, 3360, 300);
        Label1[size_t(i)]->setBuddy(Text1[size_t(i)]);
    }
    line3d1 = new line3d(this);
    place(line3d1, 120, 4140, 4680, 30);
    Command2 = button(QStringLiteral("OK"), this);
    place(Command2, 2520, 4320, 1080, 375);
    Command1 = button(QStringLiteral("&Cancel"), this);
    place(Command1, 3720, 4320, 1080, 375);
    setClientSize(4920, 4815);

    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { reject(); });
    // Fires for setText as well as for typing, so filling the boxes also sets the flag; it is
    // cleared again after loading.
    for (QLineEdit* box : Text1)
        connect(box, &QLineEdit::textChanged, this, [this] { changed_ = true; });
    // Connected before the loaner is loaded, so that loading puts the name in the title. For a new
    // loaner "New loaner" stays until one of the two name boxes changes.
    for (QLineEdit* box : {Text1[0], Text1[1]})
        connect(box, &QLineEdit::textChanged, this,
                [this] { setWindowTitle(Text1[0]->text() + QLatin1Char(' ') + Text1[1]->text()); });

    if (Globals::IsDatabaseReadOnly()) {
        Command2->setEnabled(false);
        for (QLineEdit* box : Text1)
            box->setReadOnly(true);
    }
    if (Globals::EditedLoanerID < 0)
        setWindowTitle(QStringLiteral("New loaner"));
    else
        LoadAddress();
    // Attached only after the stored texts are in the boxes, so loading runs without a validator.
    for (QLineEdit* box : Text1)
        box->setValidator(new TypedLength(box, kMaxBoxCharacters));
    changed_ = false;
}

void frmEditAddress::LoadAddress()
{
    const bool loaded = guarded([this] {
        const std::optional<Loans::AddressTexts> texts = Loans::LoadAddress(catalogue(), Globals::EditedLoanerID);
        if (!texts) {
            dialogs::msgBox(QStringLiteral("ERRRO!"), Icon::Exclamation, Buttons::OK, QString(), this);
            return;
        }
        // Kept as the basis that UpdateAddress passes to SaveAddress for comparison with the
        // boxes.
        loaded_ = *texts;
        for (int i = 0; i < Loans::kAddressBoxes; ++i)
            Text1[size_t(i)]->setText((*texts)[size_t(i)]);
    });
    // A loaner that could not be read is never overwritten with empty boxes.
    if (!loaded)
        Command2->setEnabled(false);
    // Filling the boxes has set the flag; without this, closing an untouched loaner would ask
    // about changes.
    changed_ = false;
}

// Tells two failures apart: guarded() returning false means the write itself failed, while a
// SaveAddress result without a value means the loaner is gone. In both cases loaded_ and changed_
// stay as they were.
frmEditAddress::Saved frmEditAddress::UpdateAddress()
{
    Loans::AddressTexts texts;
    for (int i = 0; i < Loans::kAddressBoxes; ++i)
        texts[size_t(i)] = Text1[size_t(i)]->text();
    bool found = true;
    // A new loaner has no loaded texts to compare with, hence the null pointer.
    const Loans::AddressTexts* shown = Globals::EditedLoanerID < 0 ? nullptr : &loaded_;
    if (!guarded([&] { found = Loans::SaveAddress(catalogue(), Globals::EditedLoanerID, texts, shown).has_value(); }))
        return Saved::Failed;
    if (!found) {
        dialogs::msgBox(QStringLiteral("ERRRO!"), Icon::Exclamation, Buttons::OK, QString(), this);
        return Saved::Gone;
    }
    // The stored texts become the new basis, so another save compares with what the catalogue now
    // holds.
    loaded_ = texts;
    changed_ = false;
    return Saved::Yes;
}

void frmEditAddress::Command2_Click()
{
    // One of the two names is enough. The text is not trimmed, so a single space counts as a name.
    if (Text1[0]->text().isEmpty() && Text1[1]->text().isEmpty()) {
        dialogs::msgBox(QStringLiteral("You must enter ether firstname or lastname!"), Icon::Exclamation, Buttons::OK,
                        QString(), this);
        return;
    }
    switch (UpdateAddress()) {
    case Saved::Yes:
        accept();
        break;
    case Saved::Gone:
        // Nothing was stored: closing asks before the typed values go.
        reject();
        break;
    case Saved::Failed:
        break; // shown; the typed values stay
    }
}

// Any answer but OK keeps the window open with the typed texts. Saving closes through accept() and
// so never reaches this question.
void frmEditAddress::reject()
{
    if (changed_
        && dialogs::msgBox(QStringLiteral("Cancel changes?"), Icon::Exclamation, Buttons::OKCancel, QString(), this)
            != Answer::OK)
        return;
    // Cleared first, so that a further reject() does not ask again after the user has agreed.
    changed_ = false;
    QDialog::reject();
}
