// The update check of the main window: the Help menu's command, the silent
// check after start, and the two events of the update component.

#include "app/catalogue/globals.h"
#include "app/mainwindow/frmautoupdate.h"
#include "app/mainwindow/frmmain.h"
#include "app/shared/appsettings.h"
#include "platform/core/programend.h"
#include "platform/dialogs/dialogs.h"
#include "platform/settings/settingsstore.h"

#include <QLabel>

using namespace tarnell;
using tarnell::update::QLXAutoUpdate;

namespace {

SettingsStore& store() { return SettingsStore::forApp(QStringLiteral("Tarnell")); }

// Builds the component used when no newAutoUpdate factory is set. Its online test keeps just the
// yes or no of IsInternetConnected and drops the flags and the connection name.
std::unique_ptr<QLXAutoUpdate> networkAutoUpdate()
{
    update::NetworkAutoUpdate::Options options;
    options.online = [] {
        qint32 flags = 0;
        QString name;
        return Globals::IsInternetConnected(flags, name);
    };
    return std::make_unique<update::NetworkAutoUpdate>(std::move(options));
}

} // namespace

// Asks the component at UpdateAddress; its events arrive (and the offer window
// runs) before this returns. Failures of the check itself show nothing.
void frmMain::runUpdateCheck(bool interactive)
{
    // Lets the end of the program abort a running check. It is set up before QLU is filled and
    // outlives the reset below, hence the null test.
    const programend::CancelOnEnd onEnd([this] {
        if (QLU)
            QLU->abort();
    });
    try {
        QLU = newAutoUpdate ? newAutoUpdate() : networkAutoUpdate();
        connect(QLU.get(), &QLXAutoUpdate::Error, this, &frmMain::QLU_Error);
        connect(QLU.get(), &QLXAutoUpdate::NewUpdate, this, &frmMain::QLU_NewUpdate);
        QLU->CheckUpdate(MainState::UpdateAddress, interactive);
    } catch (const std::exception&) {
    }
    // QLU also serves as the busy mark: both callers refuse to start while it is set. It is
    // cleared after a swallowed exception too, or no further check could start.
    QLU.reset();
}

void frmMain::mnuCheckProductUpdates_Click()
{
    if (QLU)
        return; // one check at a time
    if (!updateAddressSet()) {
        dialogs::msgBox(QStringLiteral("No update address is set, so ") + MainState::AppName
                            + QStringLiteral(" cannot check for updates.\n\nSet the address of your update server under "
                                             "Advanced > Settings..., General Settings, \"Update address\"."),
                        dialogs::Icon::Information, dialogs::Buttons::OK, QString(), this);
        return;
    }
    // A version dismissed before is offered again on demand.
    try {
        // A settings store that fails here does not stop the check the user asked for.
        store().remove(QStringLiteral("Update"), QStringLiteral("VersionString"));
    } catch (const std::exception&) {
    }
    runUpdateCheck(true);
}

void frmMain::Timer_Autoupdate_Timer()
{
    // Stopped first so that it fires once: the check can open the offer window, whose event loop
    // would otherwise let the timer tick again.
    Timer_Autoupdate.stop();
    // Without an address nothing is asked at all.
    if (!appSettings().AutoUpdate || QLU || !updateAddressSet() || unloaded_ || programend::requested())
        return;
    // The event handlers run inside runUpdateCheck and read this flag to keep quiet, so it must be
    // set before the call and cleared only after it.
    SilentUpdateCheck = true;
    QLabel* panel = statusPanel(1);
    const QString before = panel->text();
    panel->setText(QStringLiteral("Checking for updates..."));
    runUpdateCheck(false);
    panel->setText(before);
    SilentUpdateCheck = false;
}

// An address made up of blanks counts as none.
bool frmMain::updateAddressSet() { return !MainState::UpdateAddress.trimmed().isEmpty(); }

// Speaks up only for a check the user started, and not once the window is unloaded or the program
// is ending.
void frmMain::QLU_Error(const QString& sDescription, qint32 sErrorCode)
{
    if (SilentUpdateCheck || unloaded_ || programend::requested())
        return;
    dialogs::msgBox(MainState::AppName + QStringLiteral(" was unable to check for updates\nErorr:") + sDescription
                        + QStringLiteral(" Code ") + QString::number(sErrorCode)
                        + QStringLiteral("\n\nThe server may be busy. Please try again later."),
                    dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), this);
}

void frmMain::QLU_NewUpdate(const QString& fileURL, const QString& FileSize, const QString& fileDate, qint32 fileMajor,
                            qint32 fileMinor, qint32 fileRevision, bool /*CanAutoRun*/, const QString& fileDescription)
{
    if (unloaded_)
        return;
    const update::Version offered{fileMajor, fileMinor, fileRevision};
    const QString dismissed = store().value(QStringLiteral("Update"), QStringLiteral("Versionstring"));
    // A dismissed version is dropped without a word, and a newer one opens the offer window even
    // during the silent check. Only the "no new updates" message depends on who started the check.
    switch (update::judge(offered, programVersion(), dismissed)) {
    case update::Offer::Dismissed:
        return;
    case update::Offer::Newer: {
        // Stored before the window is built, because the window is given nothing but its parent.
        MainState::UpdateInfo = {fileURL, FileSize, fileDate, fileMajor, fileMinor, fileRevision, fileDescription};
        frmAutoUpdate offer(this);
        offer.exec();
        return;
    }
    case update::Offer::NotNewer:
        if (!SilentUpdateCheck)
            dialogs::msgBox(QStringLiteral("No new updates is available, you already have the most recent version."),
                            dialogs::Icon::Information, dialogs::Buttons::OK, QString(), this);
        return;
    }
}
