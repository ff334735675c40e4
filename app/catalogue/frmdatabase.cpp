/*
 * Shows the title, creation date and description of the current catalogue in a modal box and saves
 * them on OK. The constructor builds the widgets, then Form_Load chooses the connection and fills
 * them through dbinfo. For a new catalogue the box opens a connection of its own; otherwise it
 * borrows the program's shared one.
 */
#include "app/catalogue/frmdatabase.h"

#include "app/catalogue/dbinfo.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "app/controls/plainlabel.h"
#include "app/windows/windowrules.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace tarnell;

namespace {

// Enter presses no button here: it stays in the boxes.
QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

frmDatabase::frmDatabase(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Database Properties"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    Label1 = controls::plainLabel(QStringLiteral("Title:"), this);
    Text1 = new QLineEdit(this);
    Label2 = controls::plainLabel(QStringLiteral("Created:"), this);
    Text2 = new QLineEdit(this);
    Command1 = button(QStringLiteral("<< Now"), this);
    Label3 = controls::plainLabel(QStringLiteral("Description:"), this);
    Text3 = new QPlainTextEdit(this);
    Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text3->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control, as in the line edits, and puts no tab character into the
    // description.
    Text3->setTabChangesFocus(true);
    Command2 = button(QStringLiteral("&OK"), this);
    Command3 = button(QStringLiteral("&Cancel"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text1, 0, 1, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Text2, 1, 1);
    grid->addWidget(Command1, 1, 2);
    grid->addWidget(Label3, 2, 0, 1, 3);
    grid->addWidget(Text3, 3, 0, 1, 3);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(Command2);
    row->addWidget(Command3);
    grid->addLayout(row, 4, 0, 1, 3);
    // At least 420 by 300, and larger where fonts or style need it. The layout has to be filled by
    // now, or sizeHint would not count its contents.
    setFixedSize(QSize(420, 300).expandedTo(sizeHint()));

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);

    // Must come last, since it writes into the widgets made above.
    Form_Load();
}

// The dialog lives on the stack, so a connection it opened ends with it, after Cancel too. The
// result of exec is dropped: the caller does not learn whether OK or Cancel was chosen.
void frmDatabase::showModal(QWidget* owner)
{
    frmDatabase dialog(owner);
    dialog.exec();
}

// The caller does not own the pointer. It is null when the box's own connection could not be
// opened, so both users test it before asking isOpen.
db::Connection* frmDatabase::connection() const
{
    if (newMode_)
        return own_.get();
    return Globals::CatalogConnection.get();
}

void frmDatabase::Form_Load()
{
    readOnly_ = Globals::IsDatabaseReadOnly();
    // OK stays enabled; in this state it skips the saving and only closes the box.
    if (readOnly_) {
        Text1->setReadOnly(true);
        Text2->setReadOnly(true);
        Text3->setReadOnly(true);
        Command1->setEnabled(false);
    }
    new windows::WindowRules(this, {.esc = windows::Esc::Closes, .keyPreview = true});

    // A new catalogue has no password option yet: the check sets it.
    if (Globals::PasswordOption.isEmpty())
        catalogue::ValidateAndSetPassword(Globals::CurrentCatalogPath, QString(), this);
    // Kept for the life of the box, so a later change of the global cannot make OK save through
    // another connection than the one loaded from.
    newMode_ = Globals::NewCatalogMode;
    // Every failure while loading leaves the boxes as far as they got.
    if (newMode_) {
        try {
            // Uses the password option that the check above may just have set, so the check has to
            // come first.
            own_ = catalogue::ConnectCatalog(Globals::CurrentCatalogPath, Globals::PasswordOption);
        } catch (const Error&) {
            // The box still opens, with the present time as its date.
            own_.reset();
        }
    }
    catalogue::dbinfo::Texts texts;
    texts.created = catalogue::dbinfo::NowText();
    if (db::Connection* c = connection(); c && c->isOpen()) {
        // A write-protected catalogue gets no row (for root its mode bits
        // would not refuse it).
        if (!readOnly_) {
            // A failure here can be passed over, because Read copes with a table that has no row.
            try {
                catalogue::dbinfo::AddRowIfMissing(*c, Globals::CurrentCatalogPath);
            } catch (const Error&) {
            }
        }
        try {
            // The assignment happens only when Read returns, so after a failure the texts set
            // above remain.
            texts = catalogue::dbinfo::Read(*c);
        } catch (const Error&) {
        }
    }
    Text1->setText(texts.title);
    // setText clears the box's modified flag. Command2_Click relies on this to tell a date the
    // user typed from one the program put there.
    Text2->setText(texts.created);
    Text3->setPlainText(texts.description);
    if (!Text1->text().isEmpty())
        Text1->selectAll();
}

void frmDatabase::Command1_Click()
{
    // This leaves the modified flag clear as well, so the date is saved as a shown one and not as
    // a typed one.
    Text2->setText(catalogue::dbinfo::NowText());
}

void frmDatabase::Command2_Click()
{
    if (!readOnly_) {
        try {
            db::Connection* c = connection();
            if (!c || !c->isOpen())
                throw Error(db::kEngineError, QStringLiteral("The connection is not open."));
            catalogue::dbinfo::Save(*c, Text1->text(), Text2->text(), Text3->toPlainText(),
                                    Text2->isModified() ? DisplayText::Prefer::Day : DisplayText::Prefer::Shown);
        } catch (const Error& e) {
            // Nothing was written; the window stays with what the user typed.
            dialogs::msgBox(e.boxText(), dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), this);
            // Leaving before own_ is reset keeps the connection for another try.
            return;
        }
        // Ends the connection opened for a new catalogue. When the shared one was used own_ is
        // already empty, and the shared one stays open.
        own_.reset();
    }
    accept();
}

void frmDatabase::keyPressEvent(QKeyEvent* event)
{
    // Only keys that the focused widget left unused arrive here: the description box takes Enter
    // itself as a new line. Return and the keypad's Enter are separate keys in Qt, so both are
    // tested, and neither reaches QDialog's search for a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
