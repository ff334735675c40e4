// The main window's drive bar and drive box, the medium commands, the start
// of a scan and the media notifications.

#include "app/catalogue/globals.h"
#include "app/catalogue/lifecycle.h"
#include "app/catalogue/passwords.h"
#include "app/mainwindow/drivebar.h"
#include "app/mainwindow/frmmain.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/recentfiles.h"
#include "app/shared/appsettings.h"
#include "app/shared/imagelist.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"
#include "platform/core/programend.h"
#include "platform/dialogs/dialogs.h"
#include "platform/volumes/volumes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeView>

using namespace tarnell;
using dialogs::Answer;
using dialogs::Buttons;
using dialogs::Icon;

namespace {

const QString kWriteProtected = QStringLiteral("Database is write protected and cannot be modified!");

// Listed drive types and the setting that hides each.
bool isListed(int type)
{
    // A setting that is true hides its type. The index does not simply follow the type: type 5
    // uses entry 2 and type 4 entry 3. A type without a case is never listed.
    const AppSettings& s = appSettings();
    switch (type) {
    case 2: return !s.ExDrvTyp[0];
    case 3: return !s.ExDrvTyp[1];
    case 5: return !s.ExDrvTyp[2];
    case 4: return !s.ExDrvTyp[3];
    case 6: return !s.ExDrvTyp[4];
    default: return false;
    }
}

} // namespace

// Where a drive is on this system: its mount point and device, or the device
// alone (an audio CD, an empty drive).
static QString whereOnThisSystem(const volumes::Drive& d)
{
    // An audio disc is named by its device even if it has a mount point. With both parts known the
    // text reads like "/media/usb (/dev/sdb1)".
    if (d.mountPoint.isEmpty() || d.audioDisc)
        return d.device;
    if (d.device.isEmpty())
        return d.mountPoint;
    return d.mountPoint + QStringLiteral(" (") + d.device + QLatin1Char(')');
}

QList<frmMain::ListedDrive> frmMain::listedDrives()
{
    QList<ListedDrive> out;
    // Hidden types are dropped before volumeInfo(), so the volume of a drive that is not shown is
    // not read for its label here.
    for (const volumes::Drive& d : volumes::drives()) {
        if (!isListed(d.type))
            continue;
        out.append({d.root(), volumes::volumeInfo(d).label, GetIconIndexFromText(diskTypeTextOf(d.type)),
                    whereOnThisSystem(d)});
    }
    return out;
}

QString frmMain::ShortenCaption(const QString& caption) const
{
    if (caption.isEmpty())
        return {};
    const QFontMetrics fm(tbDrives->captionFont());
    // Cuts one more character from the end until the text fits beside the 28 kept free. At a
    // button width of 80, uncut text may be 50 wide, and from the second cut on 46, as 4 more are
    // reserved. Ten letters of 6 each fit after three cuts, at 42, and come back as seven letters
    // and "..".
    for (qsizetype k = 0; k <= caption.size(); ++k) {
        const QString candidate = caption.left(caption.size() - k);
        const int reserve = k >= 2 ? 4 : 0;
        if (tbDrives->buttonWidth() - 2 - reserve >= fm.horizontalAdvance(candidate) + 28)
            return k == 0 ? candidate : candidate + QStringLiteral("..");
    }
    // Reached when the button is too narrow even for an empty text with its reserve.
    return QStringLiteral("..");
}

void frmMain::ClearTBDrives()
{
    // The keys must cover all that UpdateTBDrives() adds, or a rebuild would leave old buttons
    // standing. Every letter is tried whether or not it has a button, so removeButton() has to put
    // up with unknown keys.
    for (const char* key : {"Z0", "Z1", "Z2", "KC"})
        tbDrives->removeButton(QString::fromLatin1(key));
    for (char c = 'A'; c <= 'Z'; ++c)
        tbDrives->removeButton(QStringLiteral("K") + QLatin1Char(c));
}

void frmMain::UpdateTBDrives()
{
    // The snapshot must be a named variable: it has to live until the bar is filled, so that
    // listing and filling share one reading of the drives.
    const volumes::Snapshot once;
    UpdateTBDrives(listedDrives());
}

void frmMain::UpdateTBDrives(const QList<ListedDrive>& drives)
{
    ClearTBDrives();
    tbDrives->addButton(QStringLiteral("Z0"), DriveBar::Button, ImageList1::icon(25), QStringLiteral("Refresh drives list"),
                        QStringLiteral("Refresh"));
    tbDrives->addButton(QStringLiteral("Z1"), DriveBar::Button, ImageList1::icon(24),
                        QStringLiteral("Add virtual media (Books, VHS movies etc.)"), QStringLiteral("Virtual"));
    tbDrives->addButton(QStringLiteral("Z2"), DriveBar::Separator);
    const bool labels = appSettings().TBDrivesShowVolumeLabels;
    for (const ListedDrive& d : drives) {
        // The root's first letter forms the key, so "E:\" gives "KE". A click handler gets the
        // drive back from the key's last character, and ClearTBDrives() removes the button by the
        // same key.
        const QString letter = d.root.left(1);
        const QString caption = labels ? ShortenCaption(d.volumeName) + QStringLiteral(" (") + letter + QStringLiteral(":)")
                                       : QStringLiteral("(") + letter + QStringLiteral(":)");
        // The second line tells what "E:" is on this system.
        QString toolTip = QStringLiteral("Add ") + d.volumeName + QStringLiteral(" (") + d.root.left(2) + QLatin1Char(')');
        if (!d.where.isEmpty())
            toolTip += QLatin1Char('\n') + d.where;
        tbDrives->addButton(QStringLiteral("K") + letter, DriveBar::Button, ImageList1::icon(d.icon), toolTip, caption);
    }
    // The 2 counts the Refresh and Virtual buttons. Three drives at a button width of 60 give 5 *
    // 60 + 14 = 314. Form_Resize() then fits the window's layout to the new width.
    tbDrives->resize(tbDrives->buttonWidth() * (int(drives.size()) + 2) + 14, tbDrives->height());
    Form_Resize();
}

void frmMain::InitDrives(const QString& drive)
{
    // The drives are listed once, and each drive's volume read at most once,
    // for the bar, the box and the medium shown or scanned; a refresh started
    // from within (after a scan) looks afresh.
    const volumes::Snapshot once;
    refreshDrives(drive);
}

void frmMain::refreshDrives(const QString& drive)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Qt stacks override cursors, so each one set must be restored exactly once. The flag lets the
    // error handlers call normalCursor() even when the normal path has already done so.
    bool busy = true;
    const auto normalCursor = [&busy] {
        if (busy)
            QApplication::restoreOverrideCursor();
        busy = false;
    };
    QCoreApplication::processEvents();
    // The rebuild's own selection changes are not the user's.
    const QSignalBlocker quiet(listDrives);
    try {
        // Each drive is asked once, for the drive bar and the drive box alike.
        const QList<ListedDrive> drives = listedDrives();
        // The bar is filled even when no catalogue is open, whereas the box then stays empty and
        // shows a hint.
        UpdateTBDrives(drives);
        if (!Data::IsDatabaseOpen(false)) {
            listDrives->clear();
            listDrives->setPlaceholderText(QStringLiteral("Please open or create a database!"));
            normalCursor();
            return;
        }
        listDrives->setPlaceholderText(QString());
        listDrives->clear();
        int match = -1;
        for (const ListedDrive& d : drives) {
            QString text = d.root.left(2);
            if (!d.volumeName.isEmpty())
                text += QStringLiteral(" [") + d.volumeName + QLatin1Char(']');
            listDrives->addItem(ImageList1::icon(d.icon), text, d.root);
            // The drive is compared with the whole root, so it has to be spelled like one, "E:\"
            // for instance; only the case may differ.
            if (!drive.isEmpty() && drive.compare(d.root, Qt::CaseInsensitive) == 0)
                match = listDrives->count() - 1;
        }
        // The cursor goes back before the steps below, which can open the scanning window or a
        // message.
        normalCursor();
        QCoreApplication::processEvents();

        if (listDrives->count() == 0) {
            listDrives->setEnabled(false);
        } else {
            // Without a match the last used position is taken, cut to the present count: position
            // 4 with three drives becomes 2. The box's signals are blocked, so LastDriveIndex is
            // updated by hand.
            const int index = match >= 0 ? match : std::min(LastDriveIndex, listDrives->count() - 1);
            listDrives->setCurrentIndex(index);
            LastDriveIndex = listDrives->currentIndex();
            listDrives->setEnabled(true);
        }
        // Only a call that names a drive goes on to show or scan a disk. ScanSelectedDriveNow()
        // itself ends with a refresh that names none, which keeps a scan from setting off the next
        // one.
        if (!drive.isEmpty() && listDrives->count() > 0) {
            const QString root = listDrives->currentText().left(2) + QLatin1Char('\\');
            if (QLTModule::GetDriveType(root) == 5) {
                qint32 id = -1;
                // A disk already in the catalogue is selected in the list. An unknown one is
                // scanned, without the question whether to add it, if the auto-scan button is down
                // and the window is not minimized. While a dialog is counted as open, DiskExist()
                // says no, but the scan then refuses to start as well.
                if (DiskExist(root, id))
                    Command2_Click();
                else if (buttons_.value(QStringLiteral("tbAutoScan"))->isChecked() && !isMinimized())
                    ScanSelectedDriveNow(false);
            }
        }
        listDrives_Click();
    } catch (const tarnell::Error& e) {
        normalCursor();
        dialogs::errorBox(QStringLiteral("InitDrives():\n") + e.description() + QStringLiteral("\nCode:")
                          + QString::number(e.number()));
    } catch (const std::exception& e) {
        normalCursor();
        dialogs::errorBox(QStringLiteral("InitDrives():\n") + QString::fromLocal8Bit(e.what()));
    }
}

void frmMain::listDrives_Click()
{
    // An empty box leaves the last position alone, so it is still there when a catalogue is opened
    // again.
    if (listDrives->count() > 0)
        LastDriveIndex = std::max(0, listDrives->currentIndex());
}

// Selects the drive box items of the button's drive letter and runs the command for each.
static void forMatchingItems(QComboBox* box, const QString& key, const std::function<void()>& command)
{
    // The last character of the key is compared with the first of the item text: "KE" matches "E:
    // [MUSIC]". "Z0" and "Z1" end in a digit and match no drive letter, so a right click on those
    // buttons runs no command.
    const QChar letter = key.isEmpty() ? QChar() : key.back().toLower();
    for (int i = 0; i < box->count(); ++i) {
        if (!box->itemText(i).isEmpty() && box->itemText(i).front().toLower() == letter) {
            box->setCurrentIndex(i);
            command();
        }
    }
}

void frmMain::tbDrives_Click(const QString& key)
{
    const QString k = key.toLower();
    // Refresh and Virtual are handled before the check for an open catalogue: refreshing works
    // without one, and Command4_Click() does its own check.
    if (k == QLatin1String("z0")) {
        Command3_Click();
        return;
    }
    if (k == QLatin1String("z1")) {
        Command4_Click();
        return;
    }
    if (!Data::IsDatabaseOpen(true))
        return;
    forMatchingItems(listDrives, key, [this] { Command1_Click(); });
}

void frmMain::tbDrives_RightClick(const QString& key)
{
    try {
        forMatchingItems(listDrives, key, [this] { Command2_Click(); });
    } catch (const std::exception&) {
        // a right click that fails changes nothing
    }
}

void frmMain::Command1_Click()
{
    if (!Data::IsDatabaseOpen(true))
        return;
    if (Globals::IsDatabaseReadOnly()) {
        dialogs::msgBox(kWriteProtected, Icon::Exclamation);
        return;
    }
    if (listDrives->currentIndex() >= 0) {
        // The position is stored so that a refresh before the timer fires selects the same drive
        // again. The timer lets the click handler finish before the work starts.
        LastDriveIndex = listDrives->currentIndex();
        ButtonTimer.start();
    }
}

void frmMain::Command2_Click()
{
    // The selection is cleared first, so a disk that is not in the list leaves nothing selected
    // instead of the previous disk.
    List1->clearSelection();
    // The item text "E: [MUSIC]" is cut back to the root "E:\".
    const QString root = listDrives->currentText().left(2) + QLatin1Char('\\');
    if (const int row = rowOfSerial(QLTModule::GetVolumeInfo(root).sSerialNo); row >= 0)
        selectOnly(row);
}

void frmMain::Command3_Click()
{
    InitDrives(QString());
}

void frmMain::Command4_Click()
{
    if (!Data::IsDatabaseOpen(true))
        return;
    if (Globals::IsDatabaseReadOnly()) {
        dialogs::msgBox(kWriteProtected, Icon::Exclamation);
        return;
    }
    if (dialogs::msgBox(QStringLiteral("Add custom (virtual) media?"), Icon::Question, Buttons::OKCancel) == Answer::OK) {
        // Tells ScanSelectedDriveNow() to leave the drive box's medium alone and add a virtual
        // one; that method lowers the flag when it gets to its end.
        Globals::VirtualMediaMode = true;
        ButtonTimer.start();
    }
}

bool frmMain::DiskExist(const QString& drive, qint32& diskID)
{
    bool found = false;
    // This return, like a failed query, leaves diskID as the caller set it, so callers start with
    // -1 and go by the result.
    if (!Data::IsDatabaseOpen(true) || Globals::OpenDialogCount > 0)
        return false;
    try {
        const qint32 serial = QLTModule::GetVolumeInfo(drive).sSerialNo;
        // Rows without a title do not count as a disk. If several disks share the serial, the
        // number of the first row returned is used.
        db::Statement q = Globals::CatalogConnection->prepare(
            QStringLiteral("SELECT SerialNO, nID FROM CDS WHERE SerialNO = ? AND Title IS NOT NULL"));
        q.bind(1, serial);
        found = q.step();
        // Columns count from 0, so 1 is nID, while the parameter bound above counts from 1.
        diskID = found ? qint32(q.integer(1)) : -1;
    } catch (const tarnell::Error& e) {
        dialogs::msgBox(e.description(), Icon::Exclamation);
    }
    return found;
}

void frmMain::HandleShellNotify(const mShellDefs::ItemIdList* const* items, qint32 event)
{
    try {
        // The button's state decides, not the stored setting. With the button up, media changes
        // are ignored altogether.
        QAction* detect = buttons_.value(QStringLiteral("tbAutoNotify"));
        if (!detect || !detect->isChecked())
            return;
        if (event != mShellNotify::SHCNE_MEDIAINSERTED && event != mShellNotify::SHCNE_MEDIAREMOVED)
            return;
        // The item's name and the refresh read the drive once between them.
        const volumes::Snapshot once;
        QString path;
        // Only an insertion names a drive. A removal keeps the path empty, so the bar and the box
        // are refreshed but no disk is selected or scanned.
        if (event == mShellNotify::SHCNE_MEDIAINSERTED && items && items[0]
            && !mShellDefs::GetPidlDisplayName(items[0]).isEmpty())
            path = mShellDefs::GetPidlPath(items[0]);
        // Called directly, because InitDrives() would take a snapshot of its own instead of using
        // the one above.
        refreshDrives(path);
    } catch (const std::exception&) {
        // a notification that cannot be read changes nothing
    }
}

void frmMain::LoadRecentMenu()
{
    if (!recentMenu_)
        return;
    // Only the entries added here are deleted, known by their object name; the menu's fixed items
    // stay. actions() returns a copy of the list, so deleting during the loop does not disturb it.
    for (QAction* a : recentMenu_->actions()) {
        if (a->objectName().startsWith(QLatin1String("mnuRecentFile(")))
            delete a;
    }
    QAction* separator = actions_.value(QStringLiteral("resclsp"));
    const QStringList entries = RecentFiles::entries(RecentFiles::listFile(), RecentFiles::section());
    const QFontMetrics fm(font());
    for (int n = 0; n < entries.size(); ++n) {
        const QString path = entries[n];
        // The text carries a running number from 0 and a shortened path. The click gets the full
        // path from the lambda, so the text is never read back.
        auto* a = new QAction(QString::number(n) + QLatin1Char(' ') + QLTModule::CompactPath(path, 150, fm), recentMenu_);
        a->setObjectName(QStringLiteral("mnuRecentFile(%1)").arg(n));
        a->setData(path);
        // Each entry goes in front of the same separator, which keeps the entries in the order of
        // the file.
        recentMenu_->insertAction(separator, a);
        connect(a, &QAction::triggered, this, [this, path] { mnuRecentFile_Click(path); });
    }
}

void frmMain::mnuRecentFile_Click(const QString& path)
{
    if (tarnell::catalogue::IsCurrentCatalogue(path))
        return;
    // A file that is gone is only reported; its entry stays in the menu.
    if (QLTModule::FileExists(path)) {
        tarnell::catalogue::OpenDatabase(path, QString(), this);
        return;
    }
    dialogs::msgBox(QStringLiteral("The selected file:\n") + path + QStringLiteral("\ndoes not exist!"), Icon::Exclamation);
}

void frmMain::ScanSelectedDriveNow(bool messages)
{
    if (Globals::OpenDialogCount > 0)
        return;
    if (!Data::IsDatabaseOpen(true))
        return;
    // These globals tell the scanning window what to do, so the values of an earlier scan are
    // cleared before the choices below set them.
    Globals::RescanDiskID = -1;
    Globals::RescanDisk = false;
    Globals::UseVirtualSerial = false;
    // Only a disk this scan writes leads on to the details window.
    Globals::DialogAccepted = false;
    try {
        // The scanning window names the drive box's item, for a virtual medium too.
        const QString caption = listDrives->currentText();
        if (Globals::VirtualMediaMode) {
            // A virtual medium has no drive to read, so the path is empty and a virtual serial is
            // used. The serial and duplicate checks below do not apply to it.
            Globals::ScanDrivePath.clear();
            Globals::UseVirtualSerial = true;
        } else {
            const QString tag = listDrives->currentData().toString();
            // A serial of -1 means that none could be read. If the folder still exists, a medium
            // is there and its serial is at fault; otherwise the drive counts as empty. Returning
            // here skips the reloads, as nothing has changed.
            if (QLTModule::GetVolumeInfo(tag).sSerialNo == -1) {
                if (messages) {
                    if (QLTModule::FolderExists(volumes::localPath(tag)))
                        dialogs::errorBox(QStringLiteral("Invalid Serial number.\n\nThe inserted media has an invalid serial number!"));
                    else
                        dialogs::msgBox(QStringLiteral("Please insert media into drive, then try again. Or use \"Add Virtual Media\" feature."),
                                        Icon::Exclamation);
                }
                return;
            }
            qint32 id = -1;
            if (DiskExist(tag, id)) {
                const QString question = QStringLiteral(
                    "A Media with the same Serial Number is allready in the Database!\n\n"
                    "Warning! You might have dublicate serial numbered medias in the database.\n"
                    "Make sure that the inserted disk is the same as the one Tarnell found matching, before you Re-Scan.\n"
                    "Otherwise you might overwrite another Media. To ensure that the inserted Media is the one that Tarnell\n"
                    "suggest, cancel, and then click on the \"Show this disk\" button, then you can see if the disk Tarnell "
                    "finds, match the inserted disk.\n\n"
                    "Some DVD companies produces several DVD titles with the same Serial Number! In this case you might want "
                    "to use a Virtual Serial Number (the media's ID as Serial Number).\n\n"
                    "Do you want to Re-Scan the inserted Media?");
                const Answer a = dialogs::msgBox(question, Icon::Exclamation, Buttons::YesNoCancel,
                                                 QStringLiteral("Media [") + tag + QStringLiteral("] already exists!"));
                // Yes scans again into the existing disk's number. No goes on to offer a virtual
                // serial and leaves RescanDiskID at -1, so no existing disk is named as the
                // target. Cancel in either box ends the scan before it starts.
                if (a == Answer::Cancel)
                    return;
                if (a == Answer::Yes) {
                    Globals::RescanDisk = true;
                    Globals::RescanDiskID = id;
                } else {
                    const QString virtualSerial = QStringLiteral(
                        "Do you want to use a Vertual Serial Number?\n\n"
                        "A Virtual Serial Number is used if several medias has the same Serial Number.\n"
                        "This mostly happens if the inserted media is a DVD movie from a DVD producer that uses the same "
                        "Serial Number for several Discs.\n\n"
                        "The Media vill not be recognized automatically by Tarnell when a Virtual Serial Number is used. "
                        "However, this is the only difference between Orginal Serial Number and Virtual Serial Number.");
                    if (dialogs::msgBox(virtualSerial, Icon::Question, Buttons::OKCancel) != Answer::OK)
                        return;
                    Globals::UseVirtualSerial = true;
                }
            } else {
                Globals::RescanDisk = false;
                // An automatic scan passes false and starts without this question. The question
                // about a known serial above is asked in either case.
                if (messages
                    && dialogs::msgBox(QStringLiteral("Add ") + caption + QStringLiteral(" to database now?"), Icon::Question,
                                       Buttons::OKCancel, QStringLiteral("Add ?"))
                           != Answer::OK)
                    return;
            }
            Globals::ScanDrivePath = tag;
        }

        showScanningWindow(caption);
        QCoreApplication::processEvents();
        // Asked to end meanwhile, the program opens no details and compacts nothing.
        if (Globals::DialogAccepted && !tarnell::programend::requested()) {
            // Both flags are up while showDiskInfoWindow() runs and go down before any compaction.
            // Compacting is reached only after a scan that was accepted.
            Globals::DiskEditMode = true;
            Globals::AfterScanMode = true;
            showDiskInfoWindow();
            Globals::DiskEditMode = false;
            Globals::AfterScanMode = false;
            QCoreApplication::processEvents();
            if (appSettings().AutoCompact) {
                tarnell::catalogue::CloseDB();
                tarnell::catalogue::CompactNow(QString(), this);
                tarnell::catalogue::OpenDatabase(Globals::CurrentCatalogPath, QString(), this);
            }
        }
    } catch (const std::exception&) {
        // a failure the windows did not report ends here; the lists are reloaded below
    }
    // Lowered for the virtual and the normal case alike, so that the next scan reads the drive box
    // again.
    Globals::VirtualMediaMode = false;
    LoadListOfDisks();
    LoadDatabaseInfo();
    // The empty name refreshes the bar and the box without looking for a disk to show or scan.
    InitDrives(QString());
}
