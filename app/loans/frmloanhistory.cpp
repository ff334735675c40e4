/*
 * Shows finished loans in two linked steps: a choice of disk or loaner in the upper frame fills
 * the history list, and the row chosen there fills the note. The constructor builds the controls,
 * loads both choice lists, restores the last choice from the settings and only then connects the
 * signals, so the history is read once while opening. UpdateView swaps the two upper lists and
 * LoadHistory reads the rows for whichever is on view. Each row carries its key or its note in its
 * item data, which the selection methods read back. The choice is saved by the unload handler, and
 * printing passes it on through Globals.
 */
#include "app/loans/frmloanhistory.h"

#include "app/catalogue/globals.h"
#include "app/loans/loanglobals.h"
#include "app/loans/loans.h"
#include "app/loans/loanviews.h"
#include "app/shared/imagelist.h"
#include "app/shared/shared.h"
#include "app/windows/windowrules.h"
#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"
#include "platform/settings/settingsstore.h"
#include "platform/settings/valueforms.h"

#include <QApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <limits>

using namespace tarnell;

namespace {

const QString kSection = QStringLiteral("rpLoanHist");

// Throws when no catalogue is open, so the pointer is not dereferenced then. The calls below stand
// inside guarded(), which is where the error ends up.
tarnell::db::Connection& catalogue()
{
    if (!Data::IsDatabaseOpen(false))
        throw Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
    return *Globals::CatalogConnection;
}

// A stored number: the digits the value starts with, the default when it
// names no 32-bit number.
qint32 storedNumber(const QString& key, qint32 defaultValue)
{
    const QString text =
        SettingsStore::forApp().value(kSection, key, QString::number(defaultValue));
    const double v = settings::leadingValue(text);
    // The range is tested on the double, before the cast, because converting an out-of-range
    // double to an integer is undefined in C++. A stored 3000000000 therefore gives the default.
    if (v < double(std::numeric_limits<qint32>::min()) || v > double(std::numeric_limits<qint32>::max()))
        return defaultValue;
    return qint32(v);
}

// Shows the wait cursor for the length of a scope, and takes it back on an exception too. Qt
// stacks override cursors, so each set needs exactly one restore; a copy would restore twice,
// which is why copying is deleted.
class WaitCursor {
public:
    WaitCursor()
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Lets the cursor appear before the blocking read. Other pending events run here as well,
        // so LoadHistory makes its WaitCursor before it clears the list and looks at the
        // selection.
        QCoreApplication::processEvents();
    }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

frmLoanHistory::frmLoanHistory(QWidget* owner) : LoanWindow(owner, false, true)
{
    setObjectName(QStringLiteral("frmLoanHistory"));
    setWindowTitle(QStringLiteral("Loan History"));

    Frame1 = new QGroupBox(this);
    place(Frame1, 195, 165, 11475, 2445);
    // ListView1 and List1 fill the same rectangle of the frame. Both start hidden and UpdateView
    // shows one of them.
    ListView1 = Loans::newReportList(Frame1);
    place(ListView1, 135, 270, 11190, 2010);
    ListView1->hide();
    List1 = new QListWidget(Frame1);
    place(List1, 135, 270, 11190, 2010);
    List1->hide();
    // The option buttons stand on the frame's top edge, over its line.
    Option1[0] = new QRadioButton(QStringLiteral("By Media"), this);
    Option1[1] = new QRadioButton(QStringLiteral("By Loaner"), this);
    place(Option1[0], 300, 165, 1050, 225);
    place(Option1[1], 1290, 165, 1050, 225);
    for (QRadioButton* o : Option1) {
        // The buttons are siblings of the frame, so they need an opaque background and raise() to
        // cover its line.
        o->setAutoFillBackground(true);
        o->resize(std::max(o->width(), o->sizeHint().width()), std::max(o->height(), o->sizeHint().height()));
        // Centres the button on the frame's top edge. With pixelsY(165) at 11 and a height of 16,
        // y becomes 11 - 8 + 1 = 4.
        o->move(o->x(), pixelsY(165) - o->height() / 2 + 1);
        o->raise();
    }
    // Keeps the second button clear of the first if that one grew to its size hint. QRect::right()
    // is the last pixel inside, so adding 4 leaves at least three pixels between them.
    Option1[1]->move(std::max(Option1[1]->x(), Option1[0]->geometry().right() + 4), Option1[1]->y());
    Option1[0]->setChecked(true);

    Frame2 = new QGroupBox(QStringLiteral("Media History"), this);
    place(Frame2, 195, 2790, 11475, 2610);
    ListView2 = Loans::newReportList(Frame2);
    place(ListView2, 135, 300, 11190, 2130);
    Frame3 = new QGroupBox(QStringLiteral("Loan Note"), this);
    place(Frame3, 195, 5580, 3840, 1920);
    txtNote = new QPlainTextEdit(Frame3);
    txtNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtNote->setTabChangesFocus(true);
    place(txtNote, 135, 300, 3555, 1425);
    Command2 = button(QStringLiteral("Print..."), this);
    place(Command2, 9495, 7245, 1035, 345);
    Command1 = button(QStringLiteral("Close"), this);
    place(Command1, 10590, 7245, 1035, 345);
    setClientSize(11805, 7815);
    // Decided once, as the window is built; a hook set later does not enable the button of an open
    // window.
    Command2->setEnabled(bool(Loans::Reports.showLoanerHistory));

    // Loading, in its order: the columns, the lists and the first rows, the
    // view, then what the settings name.
    Loans::setColumns(ListView1, {{QStringLiteral("ID"), pixelsX(800)},
                                  {QStringLiteral("Title"), pixelsX(11190 - 1200)}});
    // The column order is fixed by LoadHistory, which fills the cells by index and fits columns 0,
    // 3, 4 and 5 to their contents.
    Loans::setColumns(ListView2, {{QStringLiteral("ID"), pixelsX(845)},
                                  {QStringLiteral("Title"), pixelsX(3900)},
                                  {QStringLiteral("Loaner")},
                                  {QStringLiteral("Loaned Date")},
                                  {QStringLiteral("Return Date")},
                                  {QStringLiteral("Actual Return Date"), pixelsX(1800)}});
    LoadLists();
    // The first rows are the fallback: they stay chosen when the settings name nothing, or name a
    // disk or loaner no longer listed.
    if (List1->count() > 0)
        List1->setCurrentRow(0);
    if (ListView1->topLevelItemCount() > 0) {
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
        ListView1->scrollToItem(ListView1->topLevelItem(0));
    }
    // With loading_ still true this only sets which list is visible; no history is read yet.
    UpdateView();
    // A value other than 1 leaves "By Media" on. setChecked() does not emit clicked(), so the
    // UpdateView call further down is what brings the restored view up.
    if (storedNumber(QStringLiteral("BYM"), 0) == 1)
        Option1[1]->setChecked(true);
    // The defaults, -1 for the loaner and 0 for the serial number, are what saveChoice writes when
    // nothing is chosen, and both skip the searches below. Loaner 0 counts as a real number.
    const qint32 loaner = storedNumber(QStringLiteral("LoanerID"), -1);
    const qint32 serial = storedNumber(QStringLiteral("SerialNO"), 0);
    if (serial != 0) {
        for (int row = 0; row < ListView1->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = ListView1->topLevelItem(row);
            if (item->data(1, Qt::UserRole).toInt() == serial) {
                ListView1->setCurrentItem(item);
                ListView1->scrollToItem(item);
                break;
            }
        }
    }
    if (loaner >= 0) {
        for (int row = 0; row < List1->count(); ++row) {
            if (List1->item(row)->data(Qt::UserRole).toInt() == loaner) {
                List1->setCurrentRow(row);
                break;
            }
        }
    }
    // Cleared before the call, so that this UpdateView reads the history, now that the view and
    // both selections are final.
    loading_ = false;
    UpdateView();

    for (QRadioButton* o : Option1)
        connect(o, &QRadioButton::clicked, this, [this] { UpdateView(); });
    // A row is chosen when it is selected, by the mouse, the keys or code.
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!loading_)
            LoadHistory();
    });
    connect(List1, &QListWidget::itemSelectionChanged, this, [this] {
        if (!loading_)
            LoadHistory();
    });
    connect(ListView2, &QTreeWidget::itemSelectionChanged, this, [this] { showNote(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { accept(); });
    // Written whichever way the window goes.
    rules()->onUnload([this] { saveChoice(); });
}

// The unload has to run in this destructor: saveChoice reads Option1 and the lists, and the child
// widgets are deleted only later, by the QWidget destructor.
frmLoanHistory::~frmLoanHistory() { rules()->unload(); }

void frmLoanHistory::showModal(QWidget* owner)
{
    frmLoanHistory window(owner);
    window.exec();
}

bool frmLoanHistory::byMedia() const { return !Option1[1]->isChecked(); }

// Leaves serial untouched when no row is chosen. The serial number is in the item data of column
// 1; column 0 holds the disk number, which is a different key.
bool frmLoanHistory::selectedSerial(qint32& serial) const
{
    const QTreeWidgetItem* item = Loans::chosenRow(ListView1);
    if (!item)
        return false;
    serial = item->data(1, Qt::UserRole).toInt();
    return true;
}

qint32 frmLoanHistory::selectedLoaner() const { return Loans::chosenNumber(List1); }

// Only appends, so a second call would double the rows. The two reads are guarded separately, so a
// failure with the disks still lets the loaners load.
void frmLoanHistory::LoadLists()
{
    WaitCursor wait;
    guarded([this] {
        for (const Loans::HistoryDisk& disk : Loans::HistoryDisks(catalogue())) {
            auto* item = new QTreeWidgetItem(ListView1);
            item->setText(0, DisplayText::fourDigits(disk.nID));
            item->setIcon(0, ImageList1::icon(GetIconIndexFromText(disk.diskType)));
            item->setData(0, Qt::UserRole, disk.nID);
            item->setData(1, Qt::UserRole, disk.serial);
            item->setText(1, disk.title);
        }
    });
    Loans::fitColumns(ListView1, {0});
    guarded([this] {
        for (const Loans::Loaner& loaner : Loans::ListLoaners(catalogue())) {
            // Pads the number to three digits: 7 shows as "007 - " and the name, while 1234 keeps
            // its four digits.
            auto* item = new QListWidgetItem(QStringLiteral("%1").arg(loaner.id, 3, 10, QLatin1Char('0'))
                                                 + QStringLiteral(" - ") + loaner.displayName(),
                                             List1);
            item->setData(Qt::UserRole, loaner.id);
        }
    });
}

void frmLoanHistory::UpdateView()
{
    ListView1->setVisible(byMedia());
    List1->setVisible(!byMedia());
    if (!loading_)
        LoadHistory();
}

void frmLoanHistory::LoadHistory()
{
    {
        WaitCursor wait;
        ListView2->clear();
        // Called once for each row as the query is stepped. A loan whose disk is not in the
        // catalogue gets an empty number cell, and its note travels in the item data of column 0
        // for showNote.
        const auto add = [this](const Loans::HistoryRow& row) {
            auto* item = new QTreeWidgetItem(ListView2);
            item->setText(0, row.hasDisk ? DisplayText::fourDigits(row.nID) : QString());
            item->setIcon(0, ImageList1::icon(GetIconIndexFromText(row.hasDisk ? row.diskType : QString())));
            item->setText(1, row.title);
            item->setText(2, row.loanerName);
            item->setText(3, DisplayText::generalDate(row.loanedDate));
            item->setText(4, DisplayText::generalDate(row.returnDate));
            item->setText(5, DisplayText::generalDate(row.actualReturnDate));
            item->setData(0, Qt::UserRole, row.comments);
        };
        qint32 serial = 0;
        if (byMedia()) {
            if (selectedSerial(serial))
                guarded([&] { Loans::ReadHistoryOfSerial(catalogue(), serial, add); });
        } else if (const qint32 loaner = selectedLoaner(); loaner >= 0 && List1->count() > 0) {
            guarded([&] { Loans::ReadHistoryOfLoaner(catalogue(), loaner, add); });
        }
        Loans::fitColumns(ListView2, {0, 3, 4, 5});
    }
    // Has to come first: showNote writes only when a row is chosen, so the note of the previous
    // history would otherwise stay on view.
    txtNote->clear();
    showNote();
}

void frmLoanHistory::showNote()
{
    if (const QTreeWidgetItem* item = Loans::chosenRow(ListView2))
        txtNote->setPlainText(item->data(0, Qt::UserRole).toString());
}

// Hands the choice to the report through Globals, which must be set before the hook runs. Only the
// number belonging to the view is written; the other keeps its earlier value, so the report has to
// go by ReportByMedia. With nothing chosen, a message appears and Globals stays as it was.
void frmLoanHistory::Command2_Click()
{
    qint32 serial = 0;
    if (byMedia()) {
        if (!selectedSerial(serial)) {
            dialogs::msgBox(QStringLiteral("Please select a Media!"), dialogs::Icon::Exclamation, dialogs::Buttons::OK,
                            MainState::AppName, this);
            return;
        }
        Globals::ReportByMedia = true;
        Globals::ReportSerial = serial;
    } else {
        const qint32 loaner = selectedLoaner();
        if (loaner < 0) {
            dialogs::msgBox(QStringLiteral("Please select a Loaner!"), dialogs::Icon::Exclamation,
                            dialogs::Buttons::OK, MainState::AppName, this);
            return;
        }
        Globals::ReportByMedia = false;
        Globals::ReportLoanerID = loaner;
    }
    if (Loans::Reports.showLoanerHistory)
        guarded([this] { Loans::Reports.showLoanerHistory(this); });
}

// Saves both the disk and the loaner whichever view is on, so that switching views after reopening
// finds each list where it was left.
void frmLoanHistory::saveChoice() const
{
    qint32 serial = 0;
    const bool hasDisk = selectedSerial(serial);
    SettingsStore& store = SettingsStore::forApp();
    SettingsStore::Batch batch(store);
    store.setValue(kSection, QStringLiteral("BYM"), byMedia() ? QStringLiteral("0") : QStringLiteral("1"));
    store.setValue(kSection, QStringLiteral("SERIALNO"), QString::number(hasDisk ? serial : 0));
    store.setValue(kSection, QStringLiteral("LOANERID"), QString::number(selectedLoaner()));
}
