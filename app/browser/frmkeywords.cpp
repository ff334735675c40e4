/*
 * Asks for an item's keywords in a modal dialog that trades its data with the caller through
 * Globals. The caller sets KeywordsText and KeywordsItemText before showModal, and afterwards
 * reads DialogAccepted to learn whether KeywordsText holds a new value. Only OK writes the text
 * back; Cancel leaves it as it was.
 */
#include "app/browser/frmkeywords.h"

#include "app/browser/browserglobals.h"
#include "app/catalogue/globals.h"
#include "app/shared/typedlength.h"
#include "app/windows/windowrules.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmKeywords::frmKeywords(QWidget* owner) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    Label1 = new QLabel(
        QStringLiteral("Enter specific keywords. When you enter specific keywords for a item, the item can easily be "
                       "found using \"Find Items\". Just enter one or more keywords in the search string. Only keywords "
                       "are searched when using \"Keyword\" search from the \"Find Items\" dialog."),
        this);
    Label1->setWordWrap(true);
    Label2 = new QLabel(QStringLiteral("Keywords:"), this);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    Text1 = new QLineEdit(this);
    Command3 = new QPushButton(QStringLiteral("Clear"), this);
    Command2 = new QPushButton(QStringLiteral("OK"), this);
    Command1 = new QPushButton(QStringLiteral("Cancel"), this);
    // With Clear and Cancel out of the running, Enter goes to OK even when one of them has the
    // focus.
    Command3->setAutoDefault(false);
    Command1->setAutoDefault(false);
    Command2->setDefault(true);
    for (QLabel* l : {Label1, Label2})
        l->setTextFormat(Qt::PlainText);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Text1, 2, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(Command3);
    row->addStretch();
    row->addWidget(Command2);
    row->addWidget(Command1);
    grid->addLayout(row, 3, 0);
    setFixedSize(QSize(440, 200).expandedTo(sizeHint()));

    // The globals are filled before accept ends exec, so they are ready when showModal returns. An
    // empty box is accepted as well and stores an empty text.
    connect(Command2, &QPushButton::clicked, this, [this] {
        Globals::KeywordsText = Text1->text();
        Globals::DialogAccepted = true;
        accept();
    });
    // Empties the box only; the stored keywords change when OK is pressed.
    connect(Command3, &QPushButton::clicked, Text1, &QLineEdit::clear);
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);

    // Loading.
    new tarnell::windows::WindowRules(this, {.esc = tarnell::windows::Esc::Closes});
    // Cleared on each opening, so an earlier OK cannot pass for an answer to this one.
    Globals::DialogAccepted = false;
    Text1->setText(Globals::KeywordsText);
    Text1->setValidator(new TypedLength(Text1, kMaxTyped));
    setWindowTitle(QStringLiteral("Edit Keyword for:") + Globals::KeywordsItemText);
    // Fires once, after exec has started its event loop. The old keywords are then selected, so
    // typing replaces them.
    Timer1.setSingleShot(true);
    Timer1.setInterval(10);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        if (!Text1->text().isEmpty())
            Text1->selectAll();
        Text1->setFocus();
    });
    Timer1.start();
}

void frmKeywords::showModal(QWidget* owner)
{
    // The dialog lives on the stack and is gone on return, so its result can be had only from the
    // globals.
    frmKeywords dialog(owner);
    dialog.exec();
}
