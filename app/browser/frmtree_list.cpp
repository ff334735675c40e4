// The disk index window's file list and opening items from the medium.

#include "app/browser/frmtree.h"

#include "app/browser/browserglobals.h"
#include "app/browser/filelist.h"
#include "app/browser/filelistview.h"
#include "app/browser/frmtree_internal.h"
#include "app/catalogue/globals.h"
#include "app/shared/medium.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/storedpath.h"
#include "platform/dialogs/dialogs.h"
#include "platform/settings/settingsstore.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

using namespace tarnell;
using namespace tarnell::browser;
using namespace tarnell::browser::detail;

void frmTree::LoadFilesFromSelectedFolder(QTreeWidgetItem* node, bool force)
{
    if (!node)
        return;
    const QString tag = tagOf(node);
    if (tag == listedFolderTag_ && !force)
        return;
    listedFolderTag_ = tag;
    bool numeric = false;
    const qint32 folder = tag.toInt(&numeric);
    if (!numeric)
        return;
    listModel->clear();
    WaitCursor wait;
    QList<FileRow> rows;
    try {
        rows = filesOf(catalog(), serial_, folder, sortColumn_ - 1, sortDescending_, kind_);
    } catch (const Error& e) {
        wait.restore();
        dialogs::msgBox(e.boxText(), dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
        return;
    }
    // The stored sizes as they are: an unknown track size of -1 lowers the sum.
    double total = 0;
    for (const FileRow& r : std::as_const(rows))
        total += r.size;
    const qsizetype count = rows.size();
    listModel->setRows(std::move(rows));
    StatusPanel[0]->setText(QString::number(count) + QStringLiteral(" File(s)"));
    StatusPanel[1]->setText(QLTModule::FormatBytes(total));
    StatusPanel[2]->setText(fullPath(selectedNode()));
}

void frmTree::List1_ColumnClick(int header)
{
    if (header < 1 || header > kFileColumns)
        return;
    // The same column flips its direction; another one sorts ascending.
    sortDescending_ = header == sortColumn_ ? !sortDescending_ : false;
    sortColumn_ = header;
    listModel->setSortIcon(header - 1, sortDescending_);
    SettingsStore& st = SettingsStore::forApp(QStringLiteral("Tarnell"));
    SettingsStore::Batch batch(st);
    st.setValue(QStringLiteral("General"), QStringLiteral("TreeKey"), QString::number(sortColumn_ - 1));
    st.setValue(QStringLiteral("General"), QStringLiteral("TreeT"),
                sortDescending_ ? QStringLiteral("1") : QStringLiteral("0"));
    if (QTreeWidgetItem* node = selectedNode())
        LoadFilesFromSelectedFolder(node, true);
}

void frmTree::fillRowStatus(int row)
{
    if (row < 0 || row >= listModel->rowCount())
        return;
    StatusPanel[0]->setText(listModel->text(row, 2));
    StatusPanel[1]->setText(listModel->text(row, 0));
    StatusPanel[2]->setText(fullPath(selectedNode()));
}

void frmTree::List1_ItemClick(int row) { fillRowStatus(row); }

void frmTree::showListPopup(const QPoint& globalPos)
{
    if (listModel->rowCount() == 0 || List1->selectedRow() < 0)
        return;
    mnuMnu->popup(globalPos);
}

void frmTree::SetCurFullPath(bool isFile)
{
    // The folder's own stored path finds its row whatever the disk's title holds.
    Globals::TreeItemPath = storedPathOf(selectedNode());
    if (Globals::TreeItemPath.isEmpty())
        Globals::TreeItemPath = QStringLiteral("\\");
    const int row = List1->selectedRow();
    // A track is named by its own stored file name, not looked up by its text.
    Globals::TreeItemName = isFile && row >= 0 ? listModel->fileRow(row).filename : QString();
    Globals::TreeItemRow = isFile ? (row >= 0 ? listModel->fileRow(row).rowid : 0) : rowOf(selectedNode());
}

QString frmTree::findOnMedium(const std::function<QString()>& search)
{
    const QPointer<frmTree> self(this);
    for (;;) {
        QString target;
        {
            WaitCursor wait;
            target = search();
        }
        if (!target.isEmpty())
            return target;
        const dialogs::Answer answer =
            dialogs::msgBox(medium::insertDiskText(pViewNumber, pViewDisk, pViewSerialNo), dialogs::Icon::Exclamation,
                            dialogs::Buttons::RetryCancel, QStringLiteral("Insert disk"), this);
        if (answer != dialogs::Answer::Retry || !self)
            return {};
    }
}

namespace {

// A track row is its track (on a mounted medium its file "track03.cda" in the
// root); another row is its file, or, when that is missing and its name is a
// track's, that track.
medium::Item itemOf(const QString& folderPath, const FileRow& r, int row)
{
    medium::Item item{folderPath, r.filename, r.hasTrackInfo, medium::trackNumberOf(r.filename, r.trackInfo), {}};
    if (item.trackOnly && item.trackNumber == 0)
        item.trackNumber = row + 1; // a track without a number of its own: its place in the list
    if (item.trackNumber > 0)
        item.trackFile = QStringLiteral("\\") + medium::trackFile(item.trackNumber);
    return item;
}

} // namespace

void frmTree::ExecuteSelectedFile()
{
    const int row = List1->selectedRow();
    QTreeWidgetItem* node = selectedNode();
    if (row < 0 || !node)
        return;
    const medium::Item item = itemOf(storedPathOf(node), listModel->fileRow(row), row);
    const QString target = findOnMedium([&] { return medium::locate(serial_, item, medium::Target::File); });
    if (target.isEmpty())
        return;
    WaitCursor wait;
    QLTModule::ShellExecuteVerb(target, QLTModule::GetFolderPartSafe(target), this, QString(), QString());
}

void frmTree::OpenSelectedFolder(bool selectFile)
{
    QTreeWidgetItem* node = selectedNode();
    if (!node)
        return;
    const QString folderPath = storedPathOf(node);
    const QString target = findOnMedium([&] {
        return medium::locate(serial_, {folderPath, {}, false, 0, {}}, medium::Target::Folder);
    });
    if (target.isEmpty())
        return;
    QString keys;
    const int row = List1->selectedRow();
    if (selectFile && row >= 0 && !listModel->text(row, 0).isEmpty()) {
        const medium::Item item = itemOf(folderPath, listModel->fileRow(row), row);
        keys = item.trackOnly ? medium::trackFile(item.trackNumber) : storedpath::toNative(item.fileName);
    }
    WaitCursor wait;
    if (medium::isAddress(target)) {
        // An audio disc has no folder of files: the desktop opens the disc.
        QLTModule::ShellExecuteVerb(target, QString(), this, QString(), QString());
        return;
    }
    Globals::ExploreFolder(target, this, keys);
}
