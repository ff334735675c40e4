/*
 * Hands out a single notice window: load makes it when needed, loaded looks it up and unload
 * destroys it.
 */
#include "app/catalogue/frminfo.h"

#include "app/windows/windowrules.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// Becomes null by itself when the window is destroyed, also by its owner, so load then builds a
// new one instead of returning a dangling pointer.
QPointer<frmInfo> instance;
}

frmInfo::frmInfo(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Adding files to database, please wait..."));
    Label1 = new QLabel(this);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    adjustSize();
    new tarnell::windows::WindowRules(this, {.counted = false, .help = false});
}

frmInfo* frmInfo::load(QWidget* owner)
{
    if (!instance)
        instance = new frmInfo(owner);
    return instance;
}

frmInfo* frmInfo::loaded() { return instance; }

void frmInfo::unload()
{
    delete instance.data();
}
