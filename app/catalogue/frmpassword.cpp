/*
 * Two modal password prompts that give their results through Globals instead of a return value.
 * Each constructor first sets its flag to the cancelled state, and the accept override alone
 * changes it, so Cancel, Esc and the close button need no code of their own. The flags have
 * opposite senses: DialogAccepted is true after OK, NewPasswordCancelled is false after OK. Each
 * showModal keeps its dialog on the stack, so the boxes are gone when it returns and the globals
 * are what is left to read.
 */
#include "app/catalogue/frmpassword.h"

#include "app/catalogue/globals.h"
#include "app/windows/windowrules.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using tarnell::windows::Esc;
using tarnell::windows::Place;
using tarnell::windows::WindowRules;

namespace {

// Typed characters show as "*".
QLineEdit* maskedBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setEchoMode(QLineEdit::Password);
    // The style sheet property takes a character code; 42 is the asterisk.
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return box;
}

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

void fixedDialog(QDialog* d, const QString& caption)
{
    d->setWindowTitle(caption);
    // Replaces the whole set of window flags, so title and close button have to be named again.
    // Changing flags can hide a window that is already visible, so this belongs before the dialog
    // is shown.
    d->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                      | Qt::WindowCloseButtonHint);
}

// The row is made without a parent; the caller must add it to a layout, which then owns it. OK
// stays the default button, since Cancel does not take over that role when it gets the focus.
QHBoxLayout* buttonRow(QPushButton* ok, QPushButton* cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    cancel->setAutoDefault(false);
    return row;
}

} // namespace

// --- frmPassword ------------------------------------------------------------------

frmPassword::frmPassword(QWidget* owner) : QDialog(owner)
{
    fixedDialog(this, QStringLiteral("Enter Password:"));
    Label1 = boldLabel(QStringLiteral("ENTER DATABASE PASSWORD:"), this);
    Text1 = maskedBox(this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cmdOK, &QPushButton::clicked, this, &frmPassword::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Text1);
    layout->addLayout(buttonRow(cmdOK, cmdCancel));
    // Needs the finished layout, as the size comes from its hint. The zero height leaves the
    // hint's height alone; only the width has a floor of 320.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));

    Globals::DialogAccepted = false;
    new WindowRules(this, {.esc = Esc::Closes, .place = Place::OnScreen});
}

void frmPassword::showModal(QWidget* owner)
{
    frmPassword dialog(owner);
    dialog.exec();
}

void frmPassword::accept()
{
    Globals::EnteredPassword = Text1->text();
    Globals::DialogAccepted = true;
    QDialog::accept();
}

// --- frmNewPassword ---------------------------------------------------------------

frmNewPassword::frmNewPassword(QWidget* owner) : QDialog(owner)
{
    new WindowRules(this, {.esc = Esc::Closes, .keyPreview = true});
    fixedDialog(this, QStringLiteral("Change database password"));
    Globals::NewPasswordCancelled = true;
    Globals::NewPassword.clear();

    auto* layout = new QVBoxLayout(this);
    const QString captions[2] = {QStringLiteral("ENTER NEW PASSWORD:"), QStringLiteral("CONFIRM NEW PASSWORD:")};
    for (int i = 0; i < 2; ++i) {
        Text1[i] = maskedBox(this);
        // The same limit on both boxes: a 20-character paste is cut to 16 in each, and the two
        // still compare equal.
        Text1[i]->setMaxLength(kMaxLength);
        Text1[i]->installEventFilter(this);
        layout->addWidget(boldLabel(captions[i], this));
        layout->addWidget(Text1[i]);
    }
    cmdOK = new QPushButton(QStringLiteral("&Ok"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(cmdOK, &QPushButton::clicked, this, &frmNewPassword::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttonRow(cmdOK, cmdCancel));
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

void frmNewPassword::showModal(QWidget* owner)
{
    frmNewPassword dialog(owner);
    dialog.exec();
}

void frmNewPassword::accept()
{
    // Compared exactly: letter case counts.
    if (Text1[0]->text() != Text1[1]->text()) {
        tarnell::dialogs::msgBox(QStringLiteral("Password and Confirm password are not equal."),
                                 tarnell::dialogs::Icon::Exclamation, tarnell::dialogs::Buttons::OK, QString(), this);
        // The dialog stays open, and the focus change makes eventFilter select the confirmation
        // for retyping.
        Text1[1]->setFocus();
        return;
    }
    Globals::NewPassword = Text1[0]->text();
    Globals::NewPasswordCancelled = false;
    QDialog::accept();
}

bool frmNewPassword::eventFilter(QObject* watched, QEvent* event)
{
    // A box that gets the focus has its whole text selected (after the click
    // that gave the focus has placed the cursor).
    if (event->type() == QEvent::FocusIn) {
        // The box is the timer's context, so the call is dropped if the box is destroyed first.
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}
