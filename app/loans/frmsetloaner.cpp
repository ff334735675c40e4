/*
 * Edits one loan and applies it to all the selected disks. LoadLoaner parses the selected disk
 * numbers, shows the loan of the first and fills the combo box, whose item data carries the loaner
 * numbers with -1 for none. OK turns the controls into a LoanChange and passes it with the whole
 * disk list to Loans::ApplyLoan, where -1 means that the loan ends. Clear is the same path with
 * "None" chosen first. After the address window closes, LoadLoaner runs again, so it must work on
 * a window already filled.
 */
#include "app/loans/frmsetloaner.h"

#include "app/catalogue/globals.h"
#include "app/loans/frmaddresses.h"
#include "app/loans/loanglobals.h"
#include "app/loans/loans.h"
#include "app/shared/displaytext.h"
#include "app/shared/shared.h"
#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace tarnell;
using dialogs::Buttons;
using dialogs::Icon;

namespace {

// Turns a closed catalogue into an error before the pointer is used; the callers run it inside
// guarded().
tarnell::db::Connection& catalogue()
{
    if (!Data::IsDatabaseOpen(false))
        throw Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
    return *Globals::CatalogConnection;
}

// The empty text for an invalid date is the counterpart of boxDate, which reads an empty box as an
// invalid date. A missing date thus survives being shown and saved.
QString dateText(const QDateTime& value)
{
    return value.isValid() ? DisplayText::generalDate(value.date(), value.time()) : QString();
}

// A box's date: invalid when empty; nothing when the text is no date. A text
// typed there is a day where it could also be a time; one the window showed
// reads back as shown.
std::optional<QDateTime> boxDate(const QLineEdit* box)
{
    // There are three results: an empty box gives a QDateTime that is invalid but present, a
    // readable text gives its date, and an unreadable one gives nullopt. Callers must test the
    // optional, not the date's validity, to find bad input.
    if (box->text().isEmpty())
        return QDateTime();
    // setText() clears QLineEdit's modified flag and typing sets it, so the flag tells a typed
    // text from one the window filled in.
    return DisplayText::readDate(box->text(), box->isModified() ? DisplayText::Prefer::Day : DisplayText::Prefer::Shown);
}

} // namespace

frmSetLoaner::frmSetLoaner(QWidget* owner) : LoanWindow(owner, true, true)
{
    setObjectName(QStringLiteral("frmSetLoaner"));
    setWindowTitle(QStringLiteral("Loaner options"));
    // Only the frames' titles are bold: their controls say so explicitly.
    QFont normal = font();
    normal.setBold(false);
    QFont bold = normal;
    bold.setBold(true);

    Frame1 = new QGroupBox(QStringLiteral("Loaner info"), this);
    Frame1->setFont(bold);
    place(Frame1, 120, 60, 5460, 1620);
    Combo1 = new QComboBox(Frame1);
    Combo1->setEditable(false);
    place(Combo1, 180, 300, 5100, 315);
    Label2 = label(QStringLiteral("Loaned date:"), Frame1);
    Text2 = new QLineEdit(Frame1);
    Label3 = label(QStringLiteral("Return date:"), Frame1);
    Text1 = new QLineEdit(Frame1);
    // Qt hands a group box's font down to its children, so without this loop the controls would
    // turn bold with the title.
    for (QWidget* w : {static_cast<QWidget*>(Combo1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(Text2),
                       static_cast<QWidget*>(Label3), static_cast<QWidget*>(Text1)})
        w->setFont(normal);
    place(Label2, 180, 780, 1300, 240);
    place(Text2, 1560, 735, 2400, 315);
    place(Label3, 180, 1170, 1300, 240);
    place(Text1, 1560, 1125, 2400, 315);
    Label2->setBuddy(Text2);
    Label3->setBuddy(Text1);

    Frame2 = new QGroupBox(QStringLiteral("Note"), this);
    Frame2->setFont(bold);
    place(Frame2, 120, 1800, 5460, 1500);
    txtNote = new QPlainTextEdit(Frame2);
    txtNote->setFont(normal);
    txtNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of being typed into the note.
    txtNote->setTabChangesFocus(true);
    place(txtNote, 180, 300, 5100, 1080);

    Label1 = label(QStringLiteral("When you click [clear] (if a loaner is specified for the selected media), all loan "
                                  "data is automatically stored in the database historically. If you modify the note "
                                  "field (before you click on [clear], the modified note is used in the historical "
                                  "data."),
                   this);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(Label1, 120, 3420, 5460, 840);

    Command4 = button(QStringLiteral("Loaners..."), this);
    place(Command4, 120, 4380, 1200, 375);
    Command3 = button(QStringLiteral("Clear"), this);
    place(Command3, 1440, 4380, 1080, 375);
    Command2 = button(QStringLiteral("OK"), this);
    Command2->setDefault(true);
    place(Command2, 3180, 4380, 1140, 375);
    Command1 = button(QStringLiteral("&Cancel"), this);
    place(Command1, 4440, 4380, 1140, 375);
    setClientSize(5700, 4875);

    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { reject(); });

    // Comes last because it fills and disables controls that must all exist by then.
    LoadLoaner();
}

void frmSetLoaner::showModal(QWidget* owner)
{
    frmSetLoaner window(owner);
    window.exec();
}

// Runs from the constructor and again after the address window. Each successful read of the loan
// replaces the dates and the note in the window with the stored ones.
void frmSetLoaner::LoadLoaner()
{
    if (Globals::IsDatabaseReadOnly()) {
        Command3->setEnabled(false);
        Command2->setEnabled(false);
        Combo1->setEnabled(false);
        txtNote->setReadOnly(true);
        Text2->setReadOnly(true);
        Text1->setReadOnly(true);
    }
    // The numbers come as text; only plain numbers are taken, and bound.
    if (!guarded([this] { diskIDs_ = Loans::ParseDiskIDs(Globals::SelectedDiskIDs); })) {
        // An unreadable list leaves no disks to act on, so OK and Clear are switched off and the
        // loan is not read below.
        diskIDs_.clear();
        Command3->setEnabled(false);
        Command2->setEnabled(false);
    }
    Combo1->clear();
    // Must stay the first item: Command3_Click and the fallback below choose "None" by index 0.
    Combo1->addItem(QStringLiteral("None (clear)"), -1);
    qint32 stored = -1;
    guarded([&] {
        if (diskIDs_.isEmpty())
            return;
        // Only the first disk is shown. With disks 12 and 7 selected, the window shows the loan of
        // 12, and OK writes what it shows to both.
        const std::optional<Loans::DiskLoan> loan = Loans::ReadDiskLoan(catalogue(), diskIDs_.front());
        if (!loan) {
            dialogs::msgBox(QStringLiteral("ERROR!"), Icon::Exclamation, Buttons::OK, QString(), this);
        } else {
            stored = loan->loanerId;
            Text2->setText(dateText(loan->loanDate));
            Text1->setText(dateText(loan->returnDate));
            txtNote->setPlainText(loan->note);
        }
    });
    guarded([&] {
        for (const Loans::Loaner& loaner : Loans::ListLoaners(catalogue()))
            Combo1->addItem(loaner.displayName(), loaner.id);
    });
    Combo1->setCurrentIndex(0);
    // A stored loaner who is not among the listed addresses is not found, and "None" stays chosen.
    if (stored >= 0) {
        const int at = Combo1->findData(stored);
        if (at >= 0)
            Combo1->setCurrentIndex(at);
    }
    // Proposes a loan of one day: opened on 30 April, it shows 30 April and 1 May. A loan that has
    // a loaned date but no return date keeps its empty return box, since the outer test fails.
    if (Text2->text().isEmpty()) {
        const QDate today = Loans::Now().date();
        Text2->setText(DisplayText::shortDate(today));
        if (Text1->text().isEmpty())
            Text1->setText(DisplayText::shortDate(today.addDays(1)));
    }
}

void frmSetLoaner::Command2_Click()
{
    if (Globals::IsDatabaseReadOnly()) {
        accept();
        return;
    }
    // -1 stands for "None" and for a combo box without a current item alike.
    const qint32 loaner = Combo1->currentIndex() >= 0 ? Combo1->currentData().toInt() : -1;
    // Ending a loan keeps its stored dates: the boxes are neither read nor checked.
    const bool lending = loaner >= 0;
    // When a loan ends, the optional holds an invalid date instead of being empty, so the check
    // below passes whatever the box says.
    const std::optional<QDateTime> loaned = lending ? boxDate(Text2) : QDateTime();
    if (!loaned) {
        dialogs::msgBox(QStringLiteral("Invalid dateformat for \"Loaned date\""), Icon::Exclamation, Buttons::OK,
                        QString(), this);
        return;
    }
    // Both dates are read before anything is written, so a bad return date leaves the catalogue
    // unchanged and the window open for correction.
    const std::optional<QDateTime> returned = lending ? boxDate(Text1) : QDateTime();
    if (!returned) {
        dialogs::msgBox(QStringLiteral("Invalid dateformat for \"Return date\""), Icon::Exclamation, Buttons::OK,
                        QString(), this);
        return;
    }
    Loans::LoanChange change;
    change.loanerId = loaner;
    change.loanDate = *loaned;
    change.returnDate = *returned;
    change.note = txtNote->toPlainText();
    // The window closes only if the change went through; after an error it stays open with its
    // entries.
    if (guarded([&] { Loans::ApplyLoan(catalogue(), diskIDs_, change, Loans::Now()); }))
        accept();
}

// Goes through the OK path, so the note as it stands in the box, edited or not, goes into the
// history.
void frmSetLoaner::Command3_Click()
{
    Combo1->setCurrentIndex(0);
    Command2_Click();
}

void frmSetLoaner::Command4_Click()
{
    // Reloading the disk list can lose the main window's selection, so the row is remembered first
    // and chosen again afterwards. It is a row position, not a disk number. The hooks may be
    // unset, hence the tests.
    const int position = Globals::MainWindow.SelectedDiskRow ? Globals::MainWindow.SelectedDiskRow() : -1;
    frmAddresses::showModal(this);
    if (Globals::MainWindow.LoadListOfDisks)
        Globals::MainWindow.LoadListOfDisks();
    if (position >= 0 && Globals::MainWindow.SelectDiskRow)
        Globals::MainWindow.SelectDiskRow(position);
    // Brings added, renamed or deleted loaners into the combo box.
    LoadLoaner();
}
