#include "app/search/frmsearchhelp.h"

#include "app/catalogue/globals.h"
#include "app/controls/twips.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPointer<frmSearchHelp> loaded;
}

frmSearchHelp* frmSearchHelp::showFor(QWidget* owner)
{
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
    ++Globals::OpenDialogCount;
    if (owner)
        setWindowIcon(owner->window()->windowIcon());
    const double tx = tarnell::controls::twipsPerPixelX(this);
    const double ty = tarnell::controls::twipsPerPixelY(this);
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

frmSearchHelp::~frmSearchHelp()
{
    unload();
    if (loaded == this)
        loaded = nullptr;
}

void frmSearchHelp::unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    --Globals::OpenDialogCount;
    if (loaded == this)
        loaded = nullptr;
}

void frmSearchHelp::closeEvent(QCloseEvent* e)
{
    unload();
    e->accept();
}

void frmSearchHelp::keyPressEvent(QKeyEvent* e)
{
    if (Globals::helpOnF1(e))
        return;
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}

void frmSearchHelp::reject() {}
