// The main window's disk commands and menus: favourites, finding a disk by its
// title, deleting and editing disks, help, the options dialog.

#include "app/browser/frmtree.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/lifecycle.h"
#include "app/catalogue/passwords.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/favorites.h"
#include "app/mainwindow/frmfavorites.h"
#include "app/mainwindow/frmfinddisk.h"
#include "app/mainwindow/frmsettings.h"
#include "app/mainwindow/frmmain.h"
#include "app/mainwindow/likepattern.h"
#include "app/mainwindow/recentfiles.h"
#include "app/scanning/frmeditcat.h"
#include "app/shared/appsettings.h"
#include "app/toolkit/qltmodule.h"
#include "platform/components/registry.h"
#include "platform/core/error.h"
#include "platform/db/database.h"
#include "platform/core/programend.h"
#include "platform/dialogs/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

using namespace tarnell;
using dialogs::Answer;
using dialogs::Buttons;
using dialogs::Icon;

// --- favourites ---------------------------------------------------------------------------

void frmMain::buildFavoriteItem(int index, const QString& title, const QString& path)
{
    // Fills the menu up to the wanted position, so with one item and index 3 the items 1, 2 and 3
    // are made. Each item's lambda keeps its own position, which stays right because items are
    // removed only from the end of the list.
    while (favItems_.size() <= index) {
        QMenu* menu = findChild<QMenu*>(QStringLiteral("mnuFavorites"));
        auto* a = new QAction(menu);
        const int i = int(favItems_.size());
        a->setObjectName(QStringLiteral("mnuFav(%1)").arg(i));
        a->setCheckable(true);
        menu->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { mnuFav_Click(i); });
        favItems_ << a;
    }
    QAction* a = favItems_[index];
    a->setText(title);
    a->setData(path);
    a->setVisible(true);
    // An item that is used again may have been disabled by mnuTimer_Timer() for its former path.
    a->setEnabled(true);
}

// The favourites as the menu holds them; none while its first item has no path.
QList<Favorites::Favorite> frmMain::favoriteList() const
{
    QList<Favorites::Favorite> list;
    // The first item outlives an empty list, so the number of items cannot tell whether there are
    // favourites; its path does.
    if (!favItems_.front()->data().toString().isEmpty()) {
        for (QAction* a : favItems_)
            list.append({a->text(), a->data().toString()});
    }
    return list;
}

void frmMain::LoadFavorites()
{
    // The first item is emptied and hidden but never deleted, as favoriteList() and AddFavorite()
    // call front() without asking whether the list holds anything. Deleting the other actions also
    // takes them out of the menu.
    favItems_.front()->setData(QString());
    favItems_.front()->setVisible(false);
    while (favItems_.size() > 1)
        delete favItems_.takeLast();
    const QList<Favorites::Favorite> list = Favorites::load(Favorites::listFile());
    for (int i = 0; i < list.size(); ++i)
        buildFavoriteItem(i, list[i].title, list[i].path);
    favItems_.front()->setVisible(!list.isEmpty());
    setItemVisible(QStringLiteral("splfav"), !list.isEmpty());
}

void frmMain::SaveFavorites()
{
    try {
        Favorites::save(Favorites::listFile(), favoriteList());
    } catch (const tarnell::Error&) {
        // the favourites stay as they were in the file
    }
}

void frmMain::AddFavorite()
{
    // Each round asks for a name. The loop ends when the name is left empty or the favourite is
    // stored; refusing to replace an existing one asks again, with the refused name as the
    // proposal.
    QString proposal = MainState::CatalogTitle;
    for (;;) {
        const QString name = dialogs::inputBox(QStringLiteral("Name:"), QStringLiteral("Enter Favorite Name"), proposal, this);
        if (name.isEmpty())
            return;
        int match = -1;
        // A hidden first item means there are no favourites, so its leftover text must not count
        // as a match. Names that differ only in case are the same favourite.
        if (favItems_.front()->isVisible()) {
            for (int i = 0; i < favItems_.size() && match < 0; ++i) {
                if (favItems_[i]->text().compare(name, Qt::CaseInsensitive) == 0)
                    match = i;
            }
        }
        if (match >= 0
            && dialogs::msgBox(QStringLiteral("There is already a favorite named \"") + name
                                   + QStringLiteral("\"\n\nDo you want to replace it?"),
                               Icon::Exclamation, Buttons::OKCancel)
                   != Answer::OK) {
            proposal = name;
            continue;
        }
        // A match is overwritten in place, otherwise the favourite goes to the end. With three
        // favourites a new name gets index 3; with none it takes the hidden first item, index 0.
        const int target = match >= 0 ? match : (favItems_.front()->isVisible() ? int(favItems_.size()) : 0);
        // Only the menu changes here; SaveFavorites() is what writes the list to its file.
        buildFavoriteItem(target, name, Globals::CurrentCatalogPath);
        setItemVisible(QStringLiteral("splfav"), true);
        return;
    }
}

void frmMain::mnuOrganizeFavorites_Click()
{
    frmFavorites dlg(favoriteList(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The menu is rebuilt from the dialog's result, in its order. As in LoadFavorites(), the first
    // item is kept and written over.
    const QList<Favorites::Favorite> result = dlg.result();
    while (favItems_.size() > 1)
        delete favItems_.takeLast();
    for (int i = 0; i < result.size(); ++i)
        buildFavoriteItem(i, result[i].title, result[i].path);
    if (result.isEmpty()) {
        // The path has to be cleared, not just the item hidden: favoriteList() goes by the path,
        // and SaveFavorites() would otherwise write the removed favourite back.
        favItems_.front()->setData(QString());
        favItems_.front()->setText(QString());
        favItems_.front()->setVisible(false);
    }
    setItemVisible(QStringLiteral("splfav"), !result.isEmpty());
}

void frmMain::mnuFav_Click(int index)
{
    if (index < 0 || index >= favItems_.size())
        return;
    const QString path = favItems_[index]->data().toString();
    // Choosing the open catalogue does not open it again. The click still toggles the checkable
    // item, and the next mnuTimer_Timer() sets the mark right again.
    if (tarnell::catalogue::IsCurrentCatalogue(path))
        return;
    tarnell::catalogue::OpenDatabase(path, QString(), this);
}

void frmMain::mnuTimer_Timer()
{
    // Brings the items in line with the disk and the open catalogue: a favourite whose file is
    // gone is greyed, and the one that is open is ticked. The empty path of the hidden first item
    // is never ticked.
    for (QAction* a : std::as_const(favItems_)) {
        const QString path = a->data().toString();
        a->setEnabled(QLTModule::FileExists(path));
        a->setChecked(!path.isEmpty() && tarnell::catalogue::IsCurrentCatalogue(path));
    }
}

// --- finding a disk by its title -------------------------------------------------------------

int frmMain::rowOfSerial(qint32 serial) const
{
    // Several disks can share a serial, in which case the first row in the list's present order is
    // the answer. The result is -1 when no row has it.
    for (int i = 0; i < model_->rowCount(); ++i) {
        if (model_->diskRow(i).serial == serial)
            return i;
    }
    return -1;
}

void frmMain::selectOnly(int row)
{
    const QModelIndex index = model_->index(row, 0);
    // Making the row current and selecting it in one step drops every other selection. The callers
    // pass only rows they have just found or checked against the row count.
    List1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    List1->scrollTo(index);
}

void frmMain::FindDiskTitle(bool findNext)
{
    // findPosition_ is the row to start from, counted from 1, and 0 stands for no usable search so
    // far. Find Next then has nothing to continue and becomes a new search.
    if (findNext && findPosition_ == 0)
        findNext = false;
    if (!Data::IsDatabaseOpen(true)) {
        List1->setFocus();
        return;
    }
    // Only a new search that finds nothing comes round again, back to the dialog. A hit, a bad
    // pattern, a cancelled dialog and the end of a Find Next all return.
    for (;;) {
        if (!findNext) {
            MainState::DiskSearchText.clear();
            // The answer is read from this shared flag and not from exec(), so a value left by an
            // earlier dialog must be cleared first.
            Globals::DialogAccepted = false;
            {
                frmFindDisk dlg(this);
                dlg.exec();
            }
            if (!Globals::DialogAccepted)
                return;
            // Stars at both ends let the text stand anywhere in the title: "jazz" becomes
            // "*jazz*", and "jazz*" gets only the leading one. Empty text ends up as a single "*",
            // since the star put in front also counts as the one at the end.
            findPattern_ = MainState::DiskSearchText;
            if (!findPattern_.startsWith(QLatin1Char('*')))
                findPattern_.prepend(QLatin1Char('*'));
            if (!findPattern_.endsWith(QLatin1Char('*')))
                findPattern_.append(QLatin1Char('*'));
            findPosition_ = 1;
        }
        // Pattern and title are both turned to upper case, which makes the search ignore case.
        // Find Next compiles the stored pattern afresh.
        const std::optional<LikePattern> pattern = LikePattern::compile(findPattern_.toUpper());
        if (!pattern) {
            dialogs::msgBox(QStringLiteral("The search text is not a valid pattern: every \"[\" needs its \"]\", and a "
                                           "range such as \"[a-z]\" runs upwards."),
                            Icon::Exclamation, Buttons::OK, QStringLiteral("Disk search"));
            // With the position at 0 the next Find Next opens the dialog instead of trying the
            // same bad pattern again.
            findPosition_ = 0;
            List1->setFocus();
            return;
        }
        // The list may have become shorter since the last hit, or that hit was its last row. With
        // 5 rows, a hit at index 4 stores 6, which is beyond the end and goes back to 1.
        if (findPosition_ > model_->rowCount() || findPosition_ <= 0)
            findPosition_ = 1;
        for (int row = findPosition_ - 1; row < model_->rowCount(); ++row) {
            if (pattern->matches(model_->text(row, 2).toUpper())) {
                selectOnly(row);
                // One is added because rows count from 0 and the position from 1, and one more to
                // move past the hit: a hit at index 3 stores 5, and the next search begins at
                // index 4.
                findPosition_ = row + 2;
                List1->setFocus();
                return;
            }
        }
        if (findNext) {
            dialogs::msgBox(QStringLiteral("Reached end of list.\n\nPress CTRL+D or click [Find Disk] in the menu, to search "
                                           "from the beginning of list."),
                            Icon::Exclamation, Buttons::OK, QStringLiteral("Disk search"));
            List1->setFocus();
            return;
        }
        dialogs::msgBox(QStringLiteral("Not found!"), Icon::Exclamation, Buttons::OK, QStringLiteral("Disk search"));
        findPosition_ = 1;
    }
}

// --- deleting and editing disks ------------------------------------------------------------------

void frmMain::mnuDeleteRecord_Click()
{
    if (!Data::IsDatabaseOpen(true))
        return;
    if (Globals::IsDatabaseReadOnly()) {
        dialogs::msgBox(QStringLiteral("Database is write protected and cannot be modified!"), Icon::Exclamation);
        return;
    }
    QList<int> rows;
    if (MultiSelection()) {
        for (const QModelIndex& i : List1->selectionModel()->selectedRows())
            rows << i.row();
        // The rows come in the order of selection; sorting makes the disks go in list order.
        std::sort(rows.begin(), rows.end());
        if (dialogs::msgBox(QStringLiteral("Do you want to delete \"") + QString::number(rows.size())
                                + QStringLiteral("\" records?"),
                            Icon::Exclamation, Buttons::OKCancel, QStringLiteral("Delete?"))
            != Answer::OK)
            return;
    } else {
        const int row = currentRow();
        if (row < 0)
            return;
        if (dialogs::msgBox(QStringLiteral("Do you want to delete \"") + model_->text(row, 2) + QStringLiteral("\"?"),
                            Icon::Exclamation, Buttons::OKCancel, QStringLiteral("Delete?"))
            != Answer::OK)
            return;
        rows << row;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    // A disk is deleted by its number; its folder and file rows go only when no
    // other disk keeps the same serial. All of it or nothing.
    try {
        db::Connection& db = *Globals::CatalogConnection;
        db::Transaction t(db);
        db::Statement deleteDisk = db.prepare(QStringLiteral("DELETE FROM CDS WHERE nID = ?"));
        db::Statement others = db.prepare(QStringLiteral("SELECT 1 FROM CDS WHERE SerialNO = ? LIMIT 1"));
        db::Statement deleteRows = db.prepare(QStringLiteral("DELETE FROM PATHS WHERE SerialNO = ?"));
        for (int row : std::as_const(rows)) {
            const DiskList::DiskRow& disk = model_->diskRow(row);
            // The disk's own row has to go before the serial is looked up, or it would count as
            // another user of it. If two disks with serial 77 are both deleted, the first still
            // finds the second and leaves the PATHS rows; the second finds none and removes them.
            deleteDisk.bindAll(disk.nID).run();
            deleteDisk.reset();
            others.bindAll(disk.serial);
            const bool shared = others.step();
            // Each statement is reset before its next turn in the loop, so that it can be bound
            // and run again.
            others.reset();
            if (!shared) {
                deleteRows.bindAll(disk.serial).run();
                deleteRows.reset();
            }
        }
        t.commit();
    } catch (const tarnell::Error& e) {
        // Nothing was deleted: nothing to compact or refill.
        QApplication::restoreOverrideCursor();
        dialogs::errorBox(e.boxText());
        return;
    }
    QApplication::restoreOverrideCursor();
    // The windows of the deleted disks go with them, as closing the catalogue
    // for the compaction below would close every window.
    frmTree::CloseWindowsOfMissingDisks();
    QCoreApplication::processEvents();
    if (appSettings().AutoCompact && !tarnell::programend::requested()) {
        // The catalogue is closed before it is compacted and opened again afterwards.
        // CurrentCatalogPath is read after CloseDB(), so closing must leave it in place. This
        // comes before the reloads below, which need the catalogue open.
        tarnell::catalogue::CloseDB();
        tarnell::catalogue::CompactNow(QString(), this);
        tarnell::catalogue::OpenDatabase(Globals::CurrentCatalogPath, QString(), this);
    }
    LoadListOfDisks();
    LoadDatabaseInfo();
    InitDrives(QString());
}

void frmMain::mnuEdit_Click()
{
    // The editing is left to the timer, so it starts after this menu handler has returned.
    EditDiskTimer.start();
}

// --- help, options, recent files -------------------------------------------------------------------

QString frmMain::helpFile()
{
    // The name is appended directly, so AppPath() has to end with a separator.
    return QLTModule::AppPath() + QStringLiteral("help/index.html");
}

void frmMain::mnuHelpFile_Click()
{
    QLTModule::StartProcess(helpFile(), QLTModule::AppPath(), this, QString(), 3);
}

void frmMain::mnuQuickGuide_Click()
{
    // The guide ships with the program; what the desktop makes of it is not looked at.
    QLTModule::ShellExecuteVerb(QLTModule::AppPath() + QStringLiteral("help/quickguide.html"), QString(), this, QString(),
                                QString());
}

void frmMain::mnuClearRecentFiles_Click()
{
    if (dialogs::msgBox(QStringLiteral("Do you want to clear the Recent Files menu?"), Icon::Exclamation, Buttons::OKCancel)
        != Answer::OK)
        return;
    RecentFiles::ClearRecentFiles(RecentFiles::listFile());
    LoadRecentMenu();
}

void frmMain::mnuSettings_Click()
{
    const QModelIndexList selected = List1->selectionModel()->selectedRows();
    // Only the row number is kept, not the disk. After the reload the same position is selected
    // again, or nothing if the list has become shorter.
    const int remembered = selected.isEmpty() ? -1 : selected.front().row();
    try {
        frmSettings dlg(this, pluginRegistry ? *pluginRegistry : tarnell::components::Registry::program());
        dlg.exec();
    } catch (const tarnell::Error& e) {
        // A plug-in that cannot be created keeps the dialog shut: the user is
        // told why, and the rest goes on.
        dialogs::msgBox(e.boxText(), Icon::Critical);
    } catch (const std::exception&) {
    }
    try {
        // This runs however the dialog ended, as its result is not looked at. If SaveSetup()
        // throws, CheckLoadLast() is skipped, but the lists below are still reloaded.
        SaveSetup();
        CheckLoadLast();
    } catch (const std::exception&) {
        // the settings stay in memory
    }
    LoadListOfDisks();
    InitDrives(QString());
    // The buttons have to follow the settings, because refreshDrives() and HandleShellNotify() ask
    // the buttons and not the settings whether to scan or to react.
    buttons_.value(QStringLiteral("tbAutoNotify"))->setChecked(appSettings().AutoNotify);
    buttons_.value(QStringLiteral("tbAutoScan"))->setChecked(appSettings().AutoScan);
    buttons_.value(QStringLiteral("tbScanFiles"))->setChecked(appSettings().ScanFiles);
    if (remembered >= 0 && remembered < model_->rowCount())
        selectOnly(remembered);
}

void frmMain::mnuEditCat_Click()
{
    if (!Data::IsDatabaseOpen(true))
        return;
    frmEditCat::showModal(this);
    LoadListOfDisks();
}

void frmMain::mnuLoaner_Click()
{
    QList<int> rows;
    for (const QModelIndex& i : List1->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    QStringList ids;
    for (int row : std::as_const(rows))
        ids << QString::number(model_->diskRow(row).nID);
    // The numbers are handed over as text in list order, such as "12,7,30". This happens before
    // the checks, so an empty selection also clears what an earlier call left.
    Globals::SelectedDiskIDs = ids.join(QLatin1Char(','));
    if (ids.isEmpty() || !showLoanerDialog || !Data::IsDatabaseOpen(true))
        return;
    showLoanerDialog();
    LoadListOfDisks();
    // The reload may move the rows, so the disks are found again by number. Select without
    // clearing adds each row to those already selected; a disk no longer listed is passed over.
    for (const QString& id : std::as_const(ids)) {
        for (int row = 0; row < model_->rowCount(); ++row) {
            if (model_->diskRow(row).nID == id.toInt()) {
                const QModelIndex index = model_->index(row, 0);
                List1->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                List1->scrollTo(index);
                break;
            }
        }
    }
}
