/*
 * Shows the update held in MainState::UpdateInfo and lets the user hand its address to the browser
 * or dismiss it. The constructor copies the offer's texts into the widgets, so the offer must be
 * filled before the dialog is made; the handlers read the same global again when they run. Both
 * answers lead to storeVersion, but the download answer gets there only when the browser could be
 * started.
 */
#include "app/mainwindow/frmautoupdate.h"

#include "app/controls/line3d.h"
#include "app/controls/plainlabel.h"
#include "app/shared/shared.h"
#include "app/windows/windowrules.h"
#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"
#include "platform/settings/settingsstore.h"
#include "platform/shell/shell.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using tarnell::controls::plainLabel;
using tarnell::dialogs::Icon;

tarnell::update::Version programVersion()
{
    return {TARNELL_VERSION_MAJOR, TARNELL_VERSION_MINOR, TARNELL_VERSION_REVISION};
}

frmAutoUpdate::frmAutoUpdate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAutoUpdate"));
    setWindowTitle(MainState::AppName);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);
    const UpdateOffer& offer = MainState::UpdateInfo;

    auto* Picture1 = new QWidget(this);
    // A child widget paints its Window colour only with this switch on; without it the grey band
    // would not show.
    Picture1->setAutoFillBackground(true);
    QPalette band = Picture1->palette();
    band.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    band.setColor(QPalette::WindowText, Qt::black);
    Picture1->setPalette(band);
    auto* Label1 = new QLabel(QStringLiteral("A new update is available!"), Picture1);
    QFont big(QStringLiteral("Tahoma"));
    big.setPointSizeF(14.25);
    big.setBold(true);
    Label1->setFont(big);
    auto* bandLayout = new QHBoxLayout(Picture1);
    bandLayout->setContentsMargins(12, 10, 12, 10);
    bandLayout->addWidget(Label1);

    lbCurrentVersion = plainLabel(programVersion().display(), this);
    lbNewVersion =
        plainLabel(tarnell::update::Version{offer.fileMajor, offer.fileMinor, offer.fileRevision}.display(), this);
    lbFileSize = plainLabel(offer.FileSize, this);
    // Where the browser will be sent, shown whole before anything is opened.
    lbFileURL = new QLineEdit(offer.fileURL, this);
    lbFileURL->setReadOnly(true);
    // After the text is set the cursor stands at its end, and a long address would show only its
    // tail. Position 0 shows the scheme and host first.
    lbFileURL->setCursorPosition(0);
    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(12);
    const auto row = [&](int r, const QString& caption, QWidget* value) {
        facts->addWidget(new QLabel(caption, this), r, 0);
        facts->addWidget(value, r, 1);
    };
    row(0, QStringLiteral("Current version:"), lbCurrentVersion);
    row(1, QStringLiteral("New version:"), lbNewVersion);
    row(2, QStringLiteral("File size:"), lbFileSize);
    row(3, QStringLiteral("Download from:"), lbFileURL);
    facts->setColumnStretch(1, 1);

    Text1 = new QPlainTextEdit(this);
    Text1->setReadOnly(true);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setPlainText(offer.fileDescription);
    Text1->setMinimumSize(420, 140);

    auto* Label7 = new QLabel(QStringLiteral("Warning! Some updates cannot be executed while Tarnell is running. It is always "
                                             "good practice to exit Tarnell before running the update or replacing files."),
                              this);
    Label7->setWordWrap(true);
    auto* Label4 = new QLabel(QStringLiteral("What would you like to do?"), this);
    Command1 = new QPushButton(QStringLiteral("Download now..."), this);
    Command2 = new QPushButton(QStringLiteral("Ignore"), this);
    // Enter presses the download button. Ignore gives up autoDefault, so it does not become the
    // default button when it gets the focus.
    Command1->setDefault(true);
    Command2->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &frmAutoUpdate::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmAutoUpdate::Command2_Click);
    auto* actions = new QHBoxLayout;
    actions->addWidget(Label4, 1);
    actions->addWidget(Command1);
    actions->addWidget(Command2);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    body->setSpacing(8);
    body->addLayout(facts);
    body->addWidget(new line3d(this));
    body->addWidget(new QLabel(QStringLiteral("What's new:"), this));
    body->addWidget(Text1, 1);
    body->addWidget(new line3d(this));
    body->addWidget(Label7);
    body->addLayout(actions);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Picture1);
    layout->addWidget(new line3d(this));
    layout->addLayout(body);
    // The dialog keeps the size its layout asks for, so long notes scroll inside Text1 instead of
    // widening the window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Command1->setFocus();
    // Not counted; Esc is the Ignore button (the close box dismisses nothing).
    using namespace tarnell::windows;
    new WindowRules(this, {.counted = false,
                           .help = false,
                           .esc = Esc::Closes,
                           .place = Place::OnScreen,
                           .cancel = [this] { Command2_Click(); }});
}

void frmAutoUpdate::storeVersion()
{
    const UpdateOffer& offer = MainState::UpdateInfo;
    // A failed write is told to the user and goes no further, so the calling handler still closes
    // the dialog.
    try {
        tarnell::SettingsStore::forApp(QStringLiteral("Tarnell"))
            .setValue(QStringLiteral("Update"), QStringLiteral("VersionString"),
                      tarnell::update::Version{offer.fileMajor, offer.fileMinor, offer.fileRevision}.text());
    } catch (const tarnell::Error& e) {
        tarnell::dialogs::errorBox(e.boxText(), QString(), this);
    }
}

// The notice comes first and holds the browser back until it is dismissed. The version is
// remembered only when the address parses in strict mode and the launcher reports success;
// otherwise the error box appears and nothing is stored. The dialog ends with accept() in both
// cases, so the result code does not tell whether the browser was started.
void frmAutoUpdate::Command1_Click()
{
    tarnell::dialogs::msgBox(QStringLiteral("Please do not exit ") + tarnell::dialogs::defaultTitle()
                                 + QStringLiteral(" before the download has complete. Otherwise the download will be canceled."),
                             Icon::Exclamation, tarnell::dialogs::Buttons::OK, QString(), this);
    // The browser downloads; the address was checked when the offer was read.
    const QUrl url(MainState::UpdateInfo.fileURL, QUrl::StrictMode);
    // The order of the test keeps an address that does not parse from reaching the launcher.
    if (url.isValid() && tarnell::shell::launcher().openUrl(url))
        storeVersion();
    else
        tarnell::dialogs::msgBox(QStringLiteral("Error downloading file!"), Icon::Exclamation,
                                 tarnell::dialogs::Buttons::OK, QString(), this);
    accept();
}

void frmAutoUpdate::Command2_Click()
{
    // Stored before reject(), while the dialog is still up to be the parent of a possible error
    // box.
    storeVersion();
    reject();
}
