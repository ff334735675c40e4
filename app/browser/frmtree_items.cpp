// The disk index window's notes, keywords, item properties and folder export.

#include "app/browser/frmtree.h"

#include "app/browser/browserglobals.h"
#include "app/browser/filelist.h"
#include "app/browser/filelistview.h"
#include "app/browser/folderexport.h"
#include "app/browser/frmitemproperties.h"
#include "app/browser/frmkeywords.h"
#include "app/browser/frmnote.h"
#include "app/browser/frmtree_internal.h"
#include "app/browser/treequeries.h"
#include "app/catalogue/frmconvert.h"
#include "app/catalogue/frmprogress.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/inputblock.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/shared/shared.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/fileio.h"
#include "platform/dialogs/dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QDebug>
#include <QScopeGuard>
#include <QTreeWidget>

using namespace tarnell;
using namespace tarnell::browser;
using namespace tarnell::browser::detail;

// --- notes -------------------------------------------------------------------------------

void frmTree::mnufNote_Click()
{
    // showModal is given the serial number and the disk's title, not the item, so the mode and the
    // item are put into Globals before the call.
    Globals::DiskEditMode = false;
    SetCurFullPath(false);
    frmNote::showModal(this, serial_, pViewDisk);
}

// NotePresent goes in as the node's bold state, and whatever it holds once the modal window has
// closed becomes the new bold mark. The tree thus follows an added or removed note without reading
// the catalogue again.
void frmTree::mnuEditNote_Click()
{
    QTreeWidgetItem* node = selectedNode();
    if (!node)
        return;
    // The bold font is the tree's own record of a note: addFolderNode sets it from the row's
    // hasNote.
    Globals::NotePresent = node->font(0).bold();
    Globals::DiskEditMode = true;
    SetCurFullPath(false);
    frmNote::showModal(this, serial_, pViewDisk);
    setNodeBold(node, Globals::NotePresent);
}

void frmTree::mnuNote_Click()
{
    Globals::DiskEditMode = false;
    // With true, the selected file's stored name and row id go into Globals; with no row selected
    // the name is empty and the row id 0.
    SetCurFullPath(true);
    frmNote::showModal(this, serial_, pViewDisk);
}

// The counterpart of mnuEditNote_Click for a file. The row number is read before the window opens
// and used again after it, for the note mark and for the status line.
void frmTree::mnuEditNote2_Click()
{
    const int row = List1->selectedRow();
    if (row < 0)
        return;
    Globals::NotePresent = listModel->fileRow(row).hasNote;
    Globals::DiskEditMode = true;
    SetCurFullPath(true);
    frmNote::showModal(this, serial_, pViewDisk);
    listModel->setHasNote(row, Globals::NotePresent);
    fillRowStatus(row);
}

// --- keywords ----------------------------------------------------------------------------

bool frmTree::EditKeywords(qint32 serialNo, qint64 itemRowNumber, const QString& path, const QString& name)
{
    try {
        // The disk's own keywords live on its root row, made here when missing.
        qint64 row = 0;
        // An empty path stands for the disk itself. SetCurFullPath turns an empty stored path into
        // "\", so a folder or file passed on from there does not end up in this branch.
        if (path.isEmpty()) {
            row = Globals::DiskRootRow(serialNo);
        } else {
            // An item without a row is raised as an error here, so it ends in the message box
            // below and nothing is written.
            const std::optional<qint64> found = itemRow(catalog(), itemRowNumber, serialNo, path, name);
            if (!found)
                throw noCurrentRecord();
            row = *found;
        }
        Globals::KeywordsText = readKeywords(catalog(), row);
        // Cleared first, so that a true left over from an earlier dialog cannot cause a write
        // after this one is cancelled.
        Globals::DialogAccepted = false;
        QTreeWidgetItem* node = selectedNode();
        Globals::KeywordsItemText = node ? node->text(0) : QString();
        frmKeywords::showModal(this);
        if (Globals::DialogAccepted)
            writeKeywords(catalog(), row, serialNo, Globals::KeywordsText);
        // Cancelling counts as success too; false means that the catalogue raised an error, which
        // the user has then already seen.
        return true;
    } catch (const Error& e) {
        dialogs::msgBox(e.boxText(), dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
        return false;
    }
}

void frmTree::mnuFKeywords_Click()
{
    QTreeWidgetItem* node = selectedNode();
    if (!node)
        return;
    // The first entry of nodes_ is taken as the disk's own node. Its keywords are reached through
    // the empty path, not through a folder's row.
    if (node == nodes_.value(0)) {
        EditKeywords(serial_, 0, QString(), QString());
        return;
    }
    SetCurFullPath(false);
    // A folder is found by its row id and path; the empty name tells it from a file.
    EditKeywords(serial_, Globals::TreeItemRow, Globals::TreeItemPath, QString());
}

void frmTree::mnuKeywords_Click()
{
    SetCurFullPath(true);
    EditKeywords(serial_, Globals::TreeItemRow, Globals::TreeItemPath, Globals::TreeItemName);
}

// --- properties --------------------------------------------------------------------------

void frmTree::mnuFolderProperties_Click()
{
    QTreeWidgetItem* node = selectedNode();
    if (!node)
        return;
    if (node == nodes_.value(0)) {
        // The disk itself, in the disk details window with its fields locked.
        const bool saved = Globals::DiskEditMode;
        // The mode is shared by the whole program, so it is false just while the window is
        // created, shown and given one round of events. The former value is then put back.
        Globals::DiskEditMode = false;
        Globals::CurrentDiskSerial = serial_;
        // Owned by the main window, not by this one: closing the browser closes
        // only the item-properties windows of its disk.
        auto* details = new frmDiskInfo(mainWindow_ ? mainWindow_->window() : nullptr, this);
        details->setAttribute(Qt::WA_DeleteOnClose);
        details->show();
        QCoreApplication::processEvents();
        Globals::DiskEditMode = saved;
        return;
    }
    ItemPropValues v;
    // This is the path for display, made from the node texts and beginning with the root node's
    // text. Catalogue look-ups take the stored path or the folder number instead.
    v.Path = fullPath(node) + QLatin1Char('\\');
    v.Name = node->text(0);
    v.Version = QStringLiteral("N/A");
    // If the look-up finds no row, the window still opens, with the node's text as the name and
    // the dates left unset.
    if (const std::optional<FolderDetails> row = folderDetails(catalog(), serial_, tagOf(node).toInt(), kind_)) {
        v.Name = GetLastFolder(row->path);
        v.Created = DisplayText::generalDate(row->created);
        v.Modified = DisplayText::generalDate(row->modified);
    }
    v.DiskName = pViewDisk;
    v.SerialNo = pViewSerialNo;
    v.DiskNumber = pViewNumber;
    (new frmItemProperties(this, v))->show();
}

void frmTree::mnuFileProperties_Click()
{
    const int row = List1->selectedRow();
    QTreeWidgetItem* node = selectedNode();
    if (row < 0 || !node)
        return;
    ItemPropValues v;
    v.Path = fullPath(node) + QLatin1Char('\\');
    // The values are the list's displayed texts: column 0 is the name, 2 the size, 3 the creation
    // date, 4 the modification date and 5 the version. A change in the column order must be
    // repeated here.
    v.Name = listModel->text(row, 0);
    v.Size = listModel->text(row, 2);
    v.Version = listModel->text(row, 5);
    if (v.Version.isEmpty())
        v.Version = QStringLiteral("N/A");
    v.Created = listModel->text(row, 3);
    v.Modified = listModel->text(row, 4);
    v.Picture = icons.large(listModel->iconIndex(row));
    v.DiskName = pViewDisk;
    v.SerialNo = pViewSerialNo;
    v.DiskNumber = pViewNumber;
    (new frmItemProperties(this, v))->show();
}

// --- export ------------------------------------------------------------------------------

void frmTree::mnuSaveDirAs_Click()
{
    using namespace tarnell::browser::folderexport;
    // Puts the name of the failed step before the error text, as in "GetListOfFiles::" followed by
    // the message.
    const auto report = [this](const char* procedure, const Error& e) {
        dialogs::msgBox(QString::fromLatin1(procedure) + QStringLiteral("::") + e.boxText(), dialogs::Icon::Critical,
                        dialogs::Buttons::OK, QString(), this);
    };
    QTreeWidgetItem* node = selectedNode();
    if (!node)
        return;
    try {
        // A disk "Music" with the folder "Live" selected proposes "Music_Live.txt"; an audio CD
        // proposes just "Music.txt". The whole name goes through makeFat32Legal because titles and
        // folder names may hold characters that a file name cannot.
        const QString proposed = makeFat32Legal(
            IsAudioCD() ? pViewDisk + QStringLiteral(".txt")
                        : pViewDisk + QLatin1Char('_') + node->text(0) + QStringLiteral(".txt"));
        const qint32 folder = tagOf(node).toInt();
        int filterIndex = 1;
        QString path = QLTModule::ShowFileDialog(QStringLiteral("Text Document|*.txt"), this, Globals::ExportFolder,
                                                 QStringLiteral("Export Disk Information"), 2, true, filterIndex,
                                                 proposed);
        if (path.isEmpty())
            return;
        // "list.dat" becomes "list.dat.txt", while "LIST.TXT" is kept as it is. The lengthened
        // name is not the one chosen in the file dialog, so it needs its own question about
        // overwriting.
        if (QLTModule::GetExtension(path, true).toLower() != QLatin1String(".txt")) {
            path += QStringLiteral(".txt");
            if (QFileInfo::exists(path)
                && dialogs::msgBox(QStringLiteral("File \"") + path + QStringLiteral("\" already exists!\n\nOverwrite?"),
                                   dialogs::Icon::Exclamation, dialogs::Buttons::OKCancel, QString(), this)
                    != dialogs::Answer::OK)
                return;
        }
        // The old file stays until the new one is written whole.
        Globals::ExportFolder = QLTModule::GetFolderPart(path);
        const dialogs::Answer layout = dialogs::msgBox(
            QStringLiteral("Generate Detailed veiw or simple tree?\n\nYES = Detailed view, NO = Simple tree"),
            dialogs::Icon::Question, dialogs::Buttons::YesNoCancel, QString(), this);
        if (layout != dialogs::Answer::Yes && layout != dialogs::Answer::No)
            return;
        const bool detailed = layout == dialogs::Answer::Yes;

        // Created after the last question, so that the dialogs above appear with the normal
        // pointer.
        WaitCursor wait;
        // A long export keeps the windows painting, and nothing else: the
        // user's input, timers and notifications wait until it ends. After a
        // second it shows its progress, whose Cancel is then all the input
        // taken. It stops without a word at Cancel, or when its window or the
        // catalogue went meanwhile; the file that was there stays as it was.
        struct Stopped {};
        const QPointer<frmTree> self(this);
        // Kept for comparing addresses: a different address later means that the catalogue was
        // closed or replaced during the export.
        const db::Connection* const connection = &catalog();
        // At least 1, because the progress percentage divides by it.
        const qint64 rows = std::max<qint64>(1, RowsBelow(catalog(), serial_, storedPathOf(node)));
        QPointer<WorkProgress> progress;
        std::optional<catalogue::InputBlock> block;
        // The input block was made for the progress window, so it is lifted before that window is
        // deleted. A second call does no harm: the optional is then empty and the QPointer null,
        // and deleting null does nothing.
        const auto endProgress = [&] {
            block.reset();
            delete progress.data();
        };
        // Covers the exits that do not call endProgress themselves, such as Stopped. The paths
        // that show a message call it first, as the box could not be answered while input is
        // blocked.
        const auto ended = qScopeGuard(endProgress);
        QElapsedTimer started;
        started.start();
        QElapsedTimer painted; // not started: the first folder paints
        // Called during the export with the number of folders done. Calls less than 100 ms after
        // the last round return at once, so a quick export is not slowed by event handling, and
        // Cancel is noticed at the next round.
        const Busy busy = [&](qint64 done) {
            if (painted.isValid() && painted.elapsed() < 100)
                return;
            if (!progress && started.elapsed() >= 1000) {
                progress = new WorkProgress(QStringLiteral("Export Disk Information"),
                                            QStringLiteral("Exporting the folder \"") + storedPathOf(node)
                                                + QStringLiteral("\" of the disk \"") + pViewDisk
                                                + QStringLiteral("\" and every folder below it to \"") + path
                                                + QStringLiteral("\"."),
                                            this);
                block.emplace(progress.data());
                progress->show();
            }
            if (progress) {
                // The total was counted before the export and may be passed if the catalogue
                // grows. With 200 rows, 50 done shows 25 percent, and 210 done is shown as 200 and
                // 100 percent.
                const qint64 shown = std::min(done, rows);
                progress->showProgress(float(100.0 * double(shown) / double(rows)),
                                       catalogue::exportProgressText(shown, rows));
                // User input is let through here because the block confines it to the progress
                // window; in the branch below no block exists yet, so input is held back
                // altogether.
                QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
            } else {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers
                                                | QEventLoop::X11ExcludeTimers);
            }
            // Restarted after the events were handled, so the time they took does not count
            // towards the next 100 ms.
            painted.start();
            // The events just handled may have destroyed this window, so self is tested before
            // anything is called on it. The handler for Stopped returns without using the window
            // again.
            if (!self || !self->isVisible() || Globals::CatalogConnection.get() != connection
                || (progress && progress->cancelRequested()))
                throw Stopped{};
        };
        // Wraps the error so that the handler for Error below does not take it and report it as
        // "GetListOfFolders". It is unwrapped there and rethrown to the outer handler, which
        // reports it as "mnuSaveDirAs".
        struct Gone {
            Error error;
        };
        // ExportClock, when set, supplies the time for the header in place of the system clock.
        const QDateTime now = ExportClock ? ExportClock() : QDateTime::currentDateTime();
        const Header header{pViewDisk, serial_, number_, DisplayText::generalDate(now.date(), now.time())};
        try {
            ExportToFile(catalog(), serial_, folder, detailed, header, path, busy, [&] {
                // A disk deleted meanwhile (by another program) has nothing to export.
                if (!diskExists(catalog(), number_, serial_))
                    throw Gone{Globals::DiskNotInCatalogue()};
            });
        } catch (const Stopped&) {
            return;
        } catch (const Gone& g) {
            endProgress();
            // A throw from a handler passes by its sibling handlers and leaves the outer try
            // block. That destroys the wait cursor, so the pointer is normal again before the
            // message appears.
            throw g.error;
        } catch (const WriteError& e) {
            // The handlers for the special errors must stand before the one for Error, which would
            // otherwise catch them and name the wrong step. In each, the progress and the
            // hourglass go before the message box opens.
            endProgress();
            wait.restore();
            report(detailed ? "MakeDosDirText" : "MakeTextTree", e);
            return;
        } catch (const FilesReadError& e) {
            endProgress();
            wait.restore();
            report("GetListOfFiles", e);
            return;
        } catch (const Error& e) {
            // Nothing is written from a subtree that could not be read whole.
            endProgress();
            wait.restore();
            report("GetListOfFolders", e);
            return;
        }
        endProgress();
        wait.restore();
        dialogs::msgBox(QStringLiteral("Directory successfully exported\n\nReleasing Memory!\nThis can take a while!"),
                        dialogs::Icon::Information, dialogs::Buttons::OK, QString(), this);
    } catch (const Error& e) {
        report("mnuSaveDirAs", e);
    }
}
