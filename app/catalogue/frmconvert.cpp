/*
 * Provides the progress window for long work, and a variant worded for converting a catalogue. The
 * work pushes its state in through setStep and showProgress and polls cancelRequested. The flag is
 * never cleared, so one window serves one run.
 */
#include "app/catalogue/frmconvert.h"

#include "app/catalogue/frmprogress.h"
#include "app/windows/windowrules.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// CustomizeWindowHint drops the default title bar buttons and only the title is added back, so no
// close button is asked for.
WorkProgress::WorkProgress(const QString& title, const QString& explanation, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    LB1 = new QLabel(explanation, this);
    // Plain text keeps a "<" in a catalogue's name from being read as markup.
    LB1->setTextFormat(Qt::PlainText);
    LB1->setWordWrap(true);
    LB2 = new QLabel(this);
    LB2->setTextFormat(Qt::PlainText);
    PicProgress = new ProgressPicture(this);
    PicProgress->setFixedHeight(18);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(cmdCancel, &QPushButton::clicked, this, &WorkProgress::requestCancel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LB1);
    layout->addWidget(LB2);
    layout->addWidget(PicProgress);
    layout->addLayout(buttons);
    setFixedWidth(440);
    PicProgress->draw(0, QString());
    new tarnell::windows::WindowRules(this, {.counted = false,
                                             .help = false,
                                             .esc = tarnell::windows::Esc::Closes,
                                             .cancel = [this] { requestCancel(); }});
}

void WorkProgress::setStep(const QString& step) { LB2->setText(step); }

void WorkProgress::showProgress(float percent, const QString& text) { PicProgress->draw(percent, text); }

void WorkProgress::setCancellable(bool cancellable) { cmdCancel->setEnabled(cancellable); }

// The button's enabled state is the one switch for every way to cancel: after
// setCancellable(false), Esc and closing the window do nothing either.
void WorkProgress::requestCancel()
{
    // The work sees the request and ends the window itself.
    if (cmdCancel->isEnabled())
        cancelRequested_ = true;
}

void WorkProgress::closeEvent(QCloseEvent* event)
{
    // The window must stay while the work runs. A close() from the program is refused in the same
    // way, so the owner has to hide or delete the window.
    event->ignore();
    requestCancel();
}

frmConvert::frmConvert(const QString& catalogue, QWidget* owner)
    : WorkProgress(QStringLiteral("Tarnell - Converting database, please wait..."),
                   QStringLiteral("Converting the catalogue \"") + catalogue
                       + QStringLiteral("\", made by the Windows version of Tarnell. This could take several "
                                        "minutes depending on the amount of files in it. The file itself is not "
                                        "changed until the conversion is complete."),
                   owner)
{
}
