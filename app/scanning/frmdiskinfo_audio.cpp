// The disk details window's audio-CD part: the start step after a scan (to the
// front, the FreeDB lookup, the eject), the lookup and its overlay, the
// re-query instructions and the track rows written at OK.

#include "app/scanning/frmdiskinfo.h"

#include "app/controls/plainlabel.h"
#include "app/scanning/audiocd.h"
#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "app/toolkit/qltmodule.h"
#include "app/windows/windowrules.h"
#include "platform/cddb/freedb.h"
#include "platform/core/programend.h"
#include "platform/dialogs/dialogs.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace tarnell;
namespace audiocd = tarnell::scanning::audiocd;

// Creates the lookup object and its hidden overlay for every window, audio CD or not, so that done
// can ask FREEDB at any time and the overlay methods need no null tests.
void frmDiskInfo::createAudioParts()
{
    FREEDB = new cddb::FreeDB(this);
    connect(FREEDB, &cddb::FreeDB::QueryFailed, this,
            [this](qint32 number, const QString& description) { FREEDB_QueryFailed(number, description); });

    // The overlay covers the whole window while the lookup runs.
    Picture3 = new QFrame(this);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->setFrameShape(QFrame::Box);
    Picture3->setAutoFillBackground(true);
    lbQuery = controls::plainLabel(QStringLiteral("Query Disc Information..."), Picture3);
    QFont bold = lbQuery->font();
    bold.setBold(true);
    lbQuery->setFont(bold);
    lbLocalDB = controls::plainLabel(QString(), Picture3);
    lbSource = controls::plainLabel(QString(), Picture3);
    cmdStopQuery = new QPushButton(QStringLiteral("Cancel"), Picture3);
    cmdStopQuery->setAutoDefault(false);
    // Only asks the lookup to stop. The overlay goes away once GetFreeDB has returned to
    // StartTimer_Timer.
    connect(cmdStopQuery, &QPushButton::clicked, this, [this] { FREEDB->Cancel(); });
    auto* overlay = new QVBoxLayout(Picture3);
    overlay->addStretch();
    for (QLabel* l : {lbQuery, lbLocalDB, lbSource}) {
        l->setAlignment(Qt::AlignHCenter);
        overlay->addWidget(l, 0, Qt::AlignHCenter);
    }
    overlay->addSpacing(12);
    overlay->addWidget(cmdStopQuery, 0, Qt::AlignHCenter);
    overlay->addStretch();
    Picture3->hide();
}

// The postponed close is carried out at the very end, when GetFreeDB has returned and nothing
// further down needs the window.
void frmDiskInfo::StartTimer_Timer()
{
    StartTimer.stop();
    const AppSettings& s = appSettings();
    if (Globals::AfterScanMode) {
        // After a scan the window comes in front of every other window.
        QLTModule::SetTopMost(this, true);
        // Dropping the topmost state straight away leaves the window in front without pinning it
        // above windows the user activates later.
        QLTModule::SetTopMost(this, false);
        raise();
        QLTModule::ActivateWindow(this);
    }
    if (s.GetFreeDB) {
        // Nothing further down applies without a scan: the eject has the same condition, and no
        // lookup has run that could have postponed a close.
        if (!Globals::AfterScanMode)
            return;
        if (Globals::IsAudioCD(Globals::ScanDrivePath)) {
            QCoreApplication::processEvents();
            // Handling events may have let the user close the window, so this is tested before
            // going on.
            if (rules_->unloaded())
                return;
            // A local copy needs no connection, so the online test is skipped for it.
            if (s.FreeDBUseLocalDB || audiocd::environment().online()) {
                showQueryOverlay(s.FreeDBUseLocalDB);
                QCoreApplication::processEvents(); // the overlay paints
                if (!rules_->unloaded() && !closeAfterLookup_)
                    GetFreeDB();
                // Done here and not in GetFreeDB, which has several early returns; the held
                // widgets get their state back after each of them.
                hideQueryOverlay();
            }
        }
    }
    // A CD or DVD comes out when the user asked for that.
    const QString drive = Globals::ScanDrivePath;
    // Comes after the lookup, which needs the disc in the drive. Only the first character of the
    // path is used, so "D:\Music" gives "D"; an empty path is ruled out first.
    if (Globals::AfterScanMode && !Globals::VirtualMediaMode && appSettings().AutoEject && !drive.isEmpty()
        && QLTModule::GetDriveType(drive.left(1)) == 5)
        QLTModule::EjectMedia(drive.left(1));
    // The request is copied and cleared before done runs, so it is used once. The query is over by
    // now, and deferCloseDuringLookup lets the close through.
    if (closeAfterLookup_) {
        const int result = *closeAfterLookup_;
        closeAfterLookup_.reset();
        done(result);
    }
}

void frmDiskInfo::showQueryOverlay(bool local)
{
    const AppSettings& s = appSettings();
    lbLocalDB->setText(local ? QStringLiteral("Query information locally!")
                             : QStringLiteral("Query information from the internet!"));
    lbSource->setText(QStringLiteral("Source: ") + (local ? s.FreeDBLocalDBPath : s.FreeDBServer));
    // Nothing under the overlay takes input meanwhile (its shortcuts neither).
    heldDuringLookup_.clear();
    for (QWidget* w : std::initializer_list<QWidget*>{MenuBar, FrameCustom, Command1, Command2, Command3}) {
        // The earlier state is kept instead of assuming enabled, so a widget that was already
        // disabled stays so afterwards.
        heldDuringLookup_.append({w, w->isEnabled()});
        w->setEnabled(false);
    }
    // The window has a fixed size, so covering its rectangle once is enough.
    Picture3->setGeometry(rect());
    Picture3->show();
    Picture3->raise();
    // The control that had the focus may just have been disabled; this gives the keyboard to
    // Cancel.
    cmdStopQuery->setFocus();
}

void frmDiskInfo::hideQueryOverlay()
{
    Picture3->hide();
    for (const auto& [w, enabled] : std::as_const(heldDuringLookup_))
        w->setEnabled(enabled);
    heldDuringLookup_.clear();
}

// Returns true when the close has been put off. Closing with Rejected, which is 0, during a query
// stores 0 and cancels; StartTimer_Timer later calls done(0). The optional is what tells that 0
// from no request, and a later request replaces an earlier one.
bool frmDiskInfo::deferCloseDuringLookup(int result)
{
    if (!FREEDB || !FREEDB->IsQuerying())
        return false;
    closeAfterLookup_ = result;
    FREEDB->Cancel();
    return true;
}

// Only the path that reaches the end fills the boxes and sets AudioLookupDone. Each early return
// leaves what LoadData showed, and OK then saves an ordinary disk.
void frmDiskInfo::GetFreeDB()
{
    AppSettings& s = appSettings();
    if (s.FreeDBEmail.isEmpty()) {
        const QString email = audiocd::askEmail(this);
        if (email.isEmpty()) {
            AudioLookupDone = false;
            return;
        }
        s.FreeDBEmail = email; // stored with the other settings
    }
    FREEDB->UseLocalDB = s.FreeDBUseLocalDB;
    FREEDB->LocalDBPath = s.FreeDBLocalDBPath;
    FREEDB->ServerName = s.FreeDBServer;
    FREEDB->EmailAddress = s.FreeDBEmail;
    FREEDB->QueryOption = true;
    FREEDB->options = audiocd::environment().options;

    const QString drive = Globals::ScanDrivePath.left(1).toUpper();
    const QString toc = FREEDB->ReadTOC(drive);
    if (toc.isEmpty()) {
        dialogs::msgBox(QStringLiteral("Unable to read AUDIO-DISC TOC."), dialogs::Icon::Information,
                        dialogs::Buttons::OK, QString(), this);
        return;
    }
    // The program asked to end stops the lookup as Stop does.
    const programend::CancelOnEnd onEnd([this] { FREEDB->Cancel(); });
    // The Cancel button, a close of the window and the end of the program can all cancel while
    // this runs, so cancellation is tested before the result is judged; a stopped query would
    // otherwise be reported as an error.
    const qint32 result = FREEDB->QueryDisc(toc);
    QCoreApplication::processEvents();
    if (FREEDB->WasCancelled() || closeAfterLookup_)
        return; // the user stopped it: nothing to tell
    if (result == 0) {
        dialogs::msgBox(QStringLiteral("Audio CD Query error.\n")
                            + (s.FreeDBUseLocalDB ? QStringLiteral("Check Local Database Path.")
                                                  : QStringLiteral("Check email address!")),
                        dialogs::Icon::Information, dialogs::Buttons::OK, QString(), this);
        return;
    }
    const audiocd::LookupResult r = audiocd::resultOf(*FREEDB);
    // Typing stops at 250 characters; a looked-up title is kept whole, up to the column's 255.
    const QString title = audiocd::titleText(r);
    // Never lowers the limit: from 250, a title of 30 characters leaves 250 and one of 255 raises
    // it to 255. It must precede setText, which would cut the title.
    Text1_0->setMaxLength(std::max<int>(Text1_0->maxLength(), int(title.size())));
    Text1_0->setText(title);
    // Fills the text box without touching the list. If the catalogue lacks this category, OK
    // offers to add it.
    Text2->setText(audiocd::categoryText(r.genre, s.AUDIO_CD_AutoCategory));
    setDescription(audiocd::descriptionText(r));
    // Remembered because the track sizes are read only at OK, and the global path may name another
    // drive by then.
    lookupDrive_ = drive.isEmpty() ? QChar() : drive.at(0);
    AudioLookupDone = true;
}

// Reports and changes no state; GetFreeDB still judges the lookup by what QueryDisc returns.
void frmDiskInfo::FREEDB_QueryFailed(qint32 number, const QString& description)
{
    dialogs::msgBox(QStringLiteral("FREEDB FAILED!\n\n") + description + QStringLiteral("\nCode ")
                        + QString::number(number),
                    dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
}

// Starts no lookup itself, since that happens only in the start step after a scan; the user is
// told how to get there.
void frmDiskInfo::Command3_Click()
{
    const QStringList lines{
        QStringLiteral("To re-query an Audio CD:"),
        QString(24, QLatin1Char('-')),
        QStringLiteral("1) Close this dialog."),
        QStringLiteral("2) Choose [Settings] from the [Advanced] menu."),
        QStringLiteral("3) Select the tab [FreeDB], and check [Enable FreeDB]."),
        QStringLiteral("4) Insert the Audio CD, select it from the drives list, and click [Add]"),
        QStringLiteral("5) Answer \"Yes\" when prompted to \"Re-Scan\" the CD."),
        QString(),
        QStringLiteral("The Audio-CD is now re-scanned, and re-quired from FreeDB (internet or locally, dep. on "
                       "settings in [FreeDB] tab in [Settings] dialog!"),
    };
    dialogs::msgBox(lines.join(QLatin1Char('\n')), dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), this);
}

// Called only when AudioLookupDone is set, so the drive and the track count belong to the disc
// that was looked up. The sizes wait in trackSizes_ for SaveAudioData.
void frmDiskInfo::readTrackSizesBeforeSave()
{
    trackSizes_ = audiocd::readTrackSizes(lookupDrive_, FREEDB->TrackCount(), serial_, this);
}

// Runs inside the transaction of Command1_Click and needs readTrackSizesBeforeSave to have run.
// The disc data is taken from FREEDB again, the keywords from the box as the user left it.
void frmDiskInfo::SaveAudioData()
{
    audiocd::writeAudioDisk(connection(), serial_, Text1_4->text(), audiocd::resultOf(*FREEDB), trackSizes_);
}
