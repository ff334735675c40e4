/*
 * Finds the gaps in the catalogue's disk numbers and lets the user pick one to reuse. The
 * constructor builds the window, resets Globals::RescanDiskID to -1 and fills the list from
 * freeDiskNumbers. Only OK with a selected entry stores a number in that global and closes with
 * Accepted, so the choice travels through the global and not through the dialog itself.
 */
#include "app/scanning/frmshowdeleted.h"

#include "app/catalogue/globals.h"
#include "app/shared/shared.h"
#include "app/windows/windowrules.h"
#include "platform/db/database.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tarnell;

namespace tarnell::scanning {

QList<qint32> freeDiskNumbers(db::Connection& c, int limit)
{
    QList<qint32> free;
    db::Statement s = c.prepare(QStringLiteral("SELECT DISTINCT nID FROM CDS WHERE nID >= 1 ORDER BY nID"));
    qint64 next = 1;
    // Relies on the rows coming in increasing order. With 1, 2 and 5 in use, next is 3 after two
    // rows, the row 5 adds 3 and 4, and next becomes 6. Nothing beyond the last used number is
    // added, so a catalogue without gaps, or without disks, gives an empty list.
    while (s.step() && free.size() < limit) {
        const qint64 used = s.integer(0);
        for (; next < used && free.size() < limit; ++next)
            free << qint32(next);
        next = used + 1;
    }
    return free;
}

} // namespace tarnell::scanning

frmShowDeleted::frmShowDeleted(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Select existing disk number to reuse:"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    Frame1 = new QGroupBox(QStringLiteral("Available disk numbers:"), this);
    Label1 = new QLabel(QStringLiteral("(Deleted disks in database)"), Frame1);
    Label1->setTextFormat(Qt::PlainText);
    List1 = new QListWidget(Frame1);
    auto* frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(Label1);
    frameLayout->addWidget(List1);
    Command1 = new QPushButton(QStringLiteral("&Ok"), this);
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    // Without auto-default, Enter still means OK while Cancel has the focus.
    Command2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);
    // 4560 by 4560 twips at the usual 15 twips a pixel.
    setFixedSize(304, 304);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    // F1 reaches it from the list as well.
    new windows::WindowRules(this, {.keyPreview = true});
    // Set before the query, so Cancel, the close button and a failed read all leave -1.
    Globals::RescanDiskID = -1;
    try {
        if (Globals::CatalogConnection) {
            for (const qint32 n : scanning::freeDiskNumbers(*Globals::CatalogConnection, kMaxListed))
                List1->addItem(QString::number(n));
        }
    } catch (const Error& e) {
        dialogs::msgBox(e.boxText(), dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
    }
    if (List1->count() > 0)
        List1->setCurrentRow(0);
}

void frmShowDeleted::Command1_Click()
{
    QListWidgetItem* item = List1->currentItem();
    // Qt keeps the current item and the selection apart, so an entry can be current without being
    // selected; an empty list has no current item.
    if (!item || !item->isSelected()) {
        dialogs::msgBox(QStringLiteral("Please select a disk number!"), dialogs::Icon::Exclamation,
                        dialogs::Buttons::OK, QString(), this);
        return;
    }
    Globals::RescanDiskID = item->text().toInt();
    done(QDialog::Accepted);
}
