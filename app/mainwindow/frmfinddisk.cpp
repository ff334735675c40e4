/*
 * Asks for a search text and hands it on through globals. FIND with a text sets the accepted flag,
 * MainState::DiskSearchText and the remembered key; CANCEL and Esc reset the first two but leave
 * the remembered key, which the constructor proposes the next time.
 */
#include "app/mainwindow/frmfinddisk.h"

#include "app/catalogue/globals.h"
#include "app/shared/appsettings.h"
#include "app/windows/windowrules.h"
#include "platform/dialogs/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

frmFindDisk::frmFindDisk(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), Text1(new QLineEdit(this))
{
    // Esc is CANCEL, wherever the focus is.
    new tarnell::windows::WindowRules(
        this, {.esc = tarnell::windows::Esc::Closes, .keyPreview = true, .cancel = [this] { Command2_Click(); }});
    setWindowTitle(QStringLiteral("Find Media Title"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);
    auto* label = new QLabel(QStringLiteral("Enter search criteria:"), this);
    auto* find = new QPushButton(QStringLiteral("FIND"), this);
    auto* cancel = new QPushButton(QStringLiteral("&CANCEL"), this);
    // Enter in the text field presses FIND; CANCEL does not take over that role when it gets the
    // focus.
    find->setDefault(true);
    cancel->setAutoDefault(false);
    connect(find, &QPushButton::clicked, this, &frmFindDisk::Command1_Click);
    connect(cancel, &QPushButton::clicked, this, &frmFindDisk::Command2_Click);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(find);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Text1);
    layout->addLayout(buttons);

    Text1->setText(appSettings().DiskSearchKey);
    // Selected and focused once shown, so typing replaces the proposed text.
    QTimer::singleShot(10, this, [this] {
        // With the dialog as its context, the timer's call is dropped if the dialog is gone before
        // the 10 ms are over.
        Text1->selectAll();
        Text1->setFocus();
    });
}

void frmFindDisk::Command1_Click()
{
    // An empty text keeps the dialog open and leaves the globals as they were.
    if (Text1->text().isEmpty()) {
        tarnell::dialogs::msgBox(QStringLiteral("Please enter a keyword"), tarnell::dialogs::Icon::Exclamation,
                                 tarnell::dialogs::Buttons::OK, QString(), this);
        return;
    }
    Globals::DialogAccepted = true;
    MainState::DiskSearchText = Text1->text();
    appSettings().DiskSearchKey = Text1->text();
    accept();
}

void frmFindDisk::Command2_Click()
{
    Globals::DialogAccepted = false;
    // Cleared too, so a reader that looks only at the text also notices the cancel.
    MainState::DiskSearchText.clear();
    reject();
}
