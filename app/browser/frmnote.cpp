/*
 * Shows the note of one catalogue item in a modal window and lets the user change or delete it.
 * The item comes from the shared Globals::TreeItem* values, so those must be set before the window
 * is constructed. Loading looks the row up once and keeps it in row_, and the later write goes to
 * that same row. OK and Delete both go through save, and the window accepts only when save returns
 * true. The result reaches the rest of the program through Globals::NotePresent.
 */
#include "app/browser/frmnote.h"

#include "app/browser/browserglobals.h"
#include "app/browser/frmtree_internal.h"
#include "app/browser/treequeries.h"
#include "app/catalogue/globals.h"
#include "app/scanning/storedtextbox.h"
#include "app/shared/shared.h"
#include "app/windows/windowrules.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tarnell;

frmNote::frmNote(QWidget* owner, qint32 serial, const QString& diskTitle) : QDialog(owner), serial_(serial)
{
    setWindowTitle(QStringLiteral("Item Note"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    Text1 = new QPlainTextEdit(this);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setTabChangesFocus(true);
    note_ = new StoredTextBox(Text1);
    Command1 = new QPushButton(QStringLiteral("&OK"), this);
    Command2 = new QPushButton(QStringLiteral("&Delete"), this);
    Command3 = new QPushButton(QStringLiteral("&Cancel"), this);
    // QDialog makes its push buttons auto-default, which lets Enter press one of them; that is
    // switched off here.
    for (QPushButton* b : {Command1, Command2, Command3})
        b->setAutoDefault(false);
    // Both stay hidden until Form_Load finds the note editable, so the locked view has Command1
    // alone.
    Command2->hide();
    Command3->hide();

    auto* column = new QVBoxLayout(this);
    column->addWidget(Text1);
    auto* row = new QHBoxLayout;
    row->addWidget(Command2);
    row->addStretch();
    row->addWidget(Command1);
    row->addWidget(Command3);
    column->addLayout(row);
    setFixedSize(480, 320);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);

    // Must come last: it changes the buttons and fills Text1 through note_.
    Form_Load(diskTitle);
}

void frmNote::showModal(QWidget* owner, qint32 serial, const QString& diskTitle)
{
    frmNote note(owner, serial, diskTitle);
    note.exec();
}

void frmNote::Form_Load(const QString& diskTitle)
{
    // Keys reach the window first; Esc cancels, as Cancel does.
    new windows::WindowRules(this, {.esc = windows::Esc::Closes, .keyPreview = true});
    cancelled_ = true;
    // A file in the root folder shows the disk's title, as it always has.
    const QString item = Globals::TreeItemPath == QLatin1String("\\") ? Globals::TreeItemPath + diskTitle
                                                                       : Globals::TreeItemPath + Globals::TreeItemName;
    setWindowTitle(QStringLiteral("Item Note [") + item + QLatin1Char(']'));

    // Both are read once, so a later change of the shared values does not alter what save may do
    // in this window.
    readOnly_ = Globals::IsDatabaseReadOnly();
    editMode_ = Globals::DiskEditMode;
    if (editMode_ && !readOnly_) {
        Command2->show();
        Command3->show();
    } else {
        Text1->setReadOnly(true);
        Command1->setText(QStringLiteral("&Close"));
    }

    QVariant note;
    // A failed read ends like a missing item. If readNote throws after the row was found, row_ is
    // emptied again, so OK cannot overwrite a note that was never shown.
    try {
        db::Connection& c = browser::detail::catalog();
        row_ = browser::itemRow(c, Globals::TreeItemRow, serial_, Globals::TreeItemPath, Globals::TreeItemName);
        if (row_)
            note = browser::readNote(c, *row_);
    } catch (const Error&) {
        row_.reset();
    }
    if (!row_) {
        dialogs::msgBox(QStringLiteral("Item couldn'd be found, an error has occured!"), dialogs::Icon::Critical,
                        dialogs::Buttons::OK, QString(), this);
        Text1->clear();
        Text1->setReadOnly(true);
        return;
    }
    note_->setText(note.toString());
}

// True means the window may close, not that something was written: a locked window and a missing
// row give true as well.
bool frmNote::save(const QString& text)
{
    if (!editMode_ || readOnly_)
        return true;
    if (!row_) {
        // Nothing to write to; the item is no longer drawn bold.
        Globals::NotePresent = false;
        return true;
    }
    try {
        browser::writeNote(browser::detail::catalog(), *row_, serial_, text.isEmpty() ? QVariant() : QVariant(text));
    } catch (const Error& e) {
        dialogs::errorBox(e.boxText(), QString(), this);
        return false;
    }
    // Reached only after the write succeeded, so a failure leaves the flag as it was.
    Globals::NotePresent = !text.isEmpty();
    return true;
}

void frmNote::Command1_Click()
{
    if (!save(note_->text()))
        return;
    cancelled_ = false;
    accept();
}

// Deleting is saving an empty text, which save stores as Null. The box is cleared only after that
// worked, so a failed delete leaves the text on screen.
void frmNote::Command2_Click()
{
    if (dialogs::msgBox(QStringLiteral("Are you sure you want to delete note?"), dialogs::Icon::Exclamation,
                        dialogs::Buttons::OKCancel, QStringLiteral("Delete?"), this)
        != dialogs::Answer::OK)
        return;
    if (!save(QString()))
        return;
    Text1->clear();
    cancelled_ = false;
    accept();
}
