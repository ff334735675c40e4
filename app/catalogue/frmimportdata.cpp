/*
 * Shows how far a data import has come and passes the user's wish to stop back to it. The merge
 * reports through the MergeObserver overrides, which hand each value straight to a label or a bar.
 * In the other direction there is just a flag: the Cancel button and the title bar's close button
 * both end in Command1_Click, which may set Globals::MergeCancelled. Nothing here stops the merge
 * or takes the window down.
 */
#include "app/catalogue/frmimportdata.h"

#include "app/catalogue/globals.h"
#include "app/controls/filecopier.h"
#include "app/controls/twips.h"
#include "app/windows/windowrules.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

using tarnell::controls::nearest;
using tarnell::controls::twipsPerPixelX;
using tarnell::controls::twipsPerPixelY;

namespace {

// Layout figures are in twips, converted for the widget's screen: at 15 twips per pixel, 7020
// becomes 468.
int px(const QWidget* w, double twips) { return int(nearest(twips / twipsPerPixelX(w))); }
int py(const QWidget* w, double twips) { return int(nearest(twips / twipsPerPixelY(w))); }

QLabel* label(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    // Without this Qt would guess the format, and a text that looks like markup would be rendered
    // as such.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

frmImportData::frmImportData(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Import Data"));
    setFixedSize(px(this, 7020), py(this, 2205));

    Label1 = label(this, QStringLiteral("Importing"));
    Label1->adjustSize();
    Label1->move(px(this, 300), py(this, 315));
    lbTitle = label(this, QStringLiteral("[CATEGORIES]..."));
    // Beside "Importing", also where the desktop's font makes that word wider.
    lbTitle->move(std::max(px(this, 1065), Label1->geometry().right() + px(this, 90)), py(this, 315));
    lbTitle->adjustSize();
    for (int i = 0; i < 2; ++i) {
        FileCopier1[i] = new FileCopier(this);
        FileCopier1[i]->setGeometry(px(this, 270), py(this, i == 0 ? 570 : 1140), px(this, 6405), py(this, 255));
    }
    Label2 = label(this, QStringLiteral("Over all progress:"));
    Label2->adjustSize();
    Label2->move(px(this, 300), py(this, 900));
    Command1 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command1->setGeometry(px(this, 5475), py(this, 1605), px(this, 1215), py(this, 360));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press
    // Cancel.
    Command1->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &frmImportData::Command1_Click);
    // No key closes the window while the merge runs, Esc included.
    new tarnell::windows::WindowRules(this, {.counted = false, .help = false});
}

// Any answer but OK leaves MergeCancelled as it was; the flag is raised here but not lowered
// again.
void frmImportData::Command1_Click()
{
    // The question may wait long: the catalogue is not held meanwhile.
    if (release)
        release();
    if (tarnell::dialogs::msgBox(QStringLiteral("Cancel data import?"), tarnell::dialogs::Icon::Exclamation,
                                 tarnell::dialogs::Buttons::OKCancel, QString(), this)
        == tarnell::dialogs::Answer::OK)
        Globals::MergeCancelled = true;
}

void frmImportData::phase(const QString& title)
{
    lbTitle->setText(title);
    // No layout manages this label, so it must be resized by hand or a longer title would be cut
    // off.
    lbTitle->adjustSize();
}

void frmImportData::rowBar(qint16 percent) { FileCopier1[0]->UpdateDisplay(percent, QStringLiteral("done")); }

void frmImportData::overallBar(qint16 percent) { FileCopier1[1]->UpdateDisplay(percent, QStringLiteral("done")); }

void frmImportData::closeEvent(QCloseEvent* event)
{
    // The window goes when the merge ends; closing it asks to cancel.
    event->ignore();
    Command1_Click();
}
