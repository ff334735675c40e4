/*
 * Builds the search help window and keeps track of the one that is open. The loaded pointer is the
 * shared state: showFor() fills it, instance() hands it out, and the unload rule empties it. The
 * constructor reads the text once, so a changed file shows up only after the window was closed and
 * opened again.
 */
#include "app/search/frmsearchhelp.h"

#include "app/controls/twips.h"
#include "app/toolkit/qltmodule.h"
#include "app/windows/windowrules.h"
#include "platform/core/error.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Being a QPointer, it turns null by itself when the window is destroyed, for example together
// with its owner.
QPointer<frmSearchHelp> loaded;
}

frmSearchHelp* frmSearchHelp::showFor(QWidget* owner)
{
    // The owner counts only when a window is created; a later call with another owner brings the
    // same window forward under its first one.
    if (!loaded)
        loaded = new frmSearchHelp(owner);
    loaded->show();
    loaded->raise();
    loaded->activateWindow();
    return loaded;
}

frmSearchHelp* frmSearchHelp::instance() { return loaded; }

frmSearchHelp::frmSearchHelp(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSearchHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Search help"));
    // Keys reach the window first; Esc does nothing.
    auto* rules = new tarnell::windows::WindowRules(this, {.keyPreview = true});
    // Closed, it is no longer the loaded window: "&Help" loads a fresh one.
    rules->onUnload([this] {
        // WA_DeleteOnClose deletes later, not at once, so the pointer would still be set for a
        // while after closing. The comparison keeps an older window from clearing the pointer to a
        // newer one.
        if (loaded == this)
            loaded = nullptr;
    });
    const double tx = tarnell::controls::twipsPerPixelX(this);
    const double ty = tarnell::controls::twipsPerPixelY(this);
    // Twips become pixels: at 15 twips per pixel the window is 615 by 312.
    setFixedSize(qRound(9225 / tx), qRound(4680 / ty));

    auto* layout = new QVBoxLayout(this);
    Text1 = new QPlainTextEdit(this);
    Text1->setReadOnly(true);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(Text1, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    Command1 = new QPushButton(QStringLiteral("&Close"), this);
    Command1->setAutoDefault(false);
    row->addWidget(Command1);
    layout->addLayout(row);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);

    // A missing or unreadable file leaves the text empty, without a message.
    try {
        Text1->setPlainText(QLTModule::ReadTextFile(QLTModule::AppPath() + QStringLiteral("searchhelp.txt")));
    } catch (const tarnell::Error&) {
    }
}
