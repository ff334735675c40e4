#pragma once

#include "app/mainwindow/disklist.h"
#include "app/mainwindow/favorites.h"
#include "app/pluginhost/reportplugins.h"
#include "app/shared/shared.h"
#include "app/toolkit/shellnotify.h"
#include "platform/update/autoupdate.h"

#include <QHash>
#include <QComboBox>
#include <QSet>
#include <QMainWindow>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QToolBar;
class QTreeView;
class DiskListModel;
class ScrollBar;
class DriveBar;
class line3d;
namespace tarnell::components {
class Registry;
}
class frmSplash;

// The main window: toolbar, "Add New Media" panel with the drive bar, the disk
// list and the status bar. Most commands start a short one-shot timer and do
// their work after the handler has returned, as the program always has.
class frmMain : public QMainWindow, public mShellNotify::ShellNotifyHandler {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Builds the window as the program starts: settings, toolbar, drives,
    // the start catalogue (from the command line or the last one), plug-ins,
    // media notifications, favourites. A failing step shows "MAIN_LOAD():" and
    // ends the program 50 ms later without saving anything.
    void Form_Load(const QString& commandLine);
    // Lays out the panes now and once more 100 ms later.
    void Form_Resize();
    void ScalePanes();

    void LoadSetup();
    void SaveSetup();
    // After the options dialog: offers the catalogue of the last save when another is open.
    void CheckLoadLast();
    void AddToolbarButtons();
    void AutoSizeItems();

    // Menu items and toolbar buttons by their names ("mnuFindDisk", "tbAutoScan" ...).
    QAction* menuItem(const QString& name) const { return actions_.value(name); }
    QAction* toolbarButton(const QString& key) const { return buttons_.value(key); }
    QTreeView* diskList() const { return List1; }
    DiskListModel* diskModel() const { return model_; }
    // The row the list reports as its current one; -1 when none.
    int currentRow() const;
    ScrollBar* driveScrollBar() const { return ScrollBar1; }
    QLabel* statusPanel(int index) const; // 1..7
    QGroupBox* diskFrame() const { return Frame2; }
    DriveBar* driveBar() const { return tbDrives; }
    QComboBox* driveBox() const { return listDrives; }
    const QStringList& savedButtonCaptions() const { return SavedButtonCaptions; }

    // True once a failed start asked the program to end (without saving).
    bool endRequested() const { return endRequested_; }
    // The program is asked to end (a signal, the desktop session): the work that
    // runs is cancelled as its Cancel cancels it, no box waits for an answer, and
    // every loop of windows returns; then the window is closed, which unloads it
    // as File > Exit does. Nothing while a failed start ends the program or once
    // the window has unloaded.
    void EndSession();
    // The session manager asks to save before logout: the settings and the
    // favourites are written now, and the program goes on.
    void SaveSession();
    bool unloaded() const { return unloaded_; }
    // Tests make a start-up step fail by throwing from here (called with each step's number).
    void setLoadStepHook(std::function<void(int)> hook) { loadStepHook_ = std::move(hook); }

    void Toolbar1_ButtonClick(const QString& key);
    void mnuShowTextLabels_Click();
    void List1_ColumnClick(int column); // 0-based

    // The disk list and the catalogue's figures, refilled after every change.
    void LoadListOfDisks();
    void LoadDatabaseInfo();
    // "FIRSTNAME LASTNAME" of a loaner, remembered until the next fill.
    QString GetLoaner(qint64 loanerId);
    qint64 GetLoanerIDFor(qint32 nID);
    bool MultiSelection() const;
    // Closes every other window of the program; the splash window too when asked.
    void UnloadAllForms(bool includeSpecialForms);
    // The invisible picture box the cover maker draws and decodes pictures in.
    QLabel* pictureBox() const { return tmpPic; }

    // The drive bar and the drive box, rebuilt from the drives; drive: the root
    // of a drive to select (a newly inserted medium), or empty.
    void InitDrives(const QString& drive);
    void UpdateTBDrives();
    void ClearTBDrives();
    // A volume name cut to fit a drive button.
    QString ShortenCaption(const QString& caption) const;
    void listDrives_Click();
    void tbDrives_Click(const QString& key);
    void tbDrives_RightClick(const QString& key);
    // The medium commands: Add, Show, Refresh, Add Virtual Media.
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    // Starts a scan of the selected drive (or a virtual medium); with messages
    // the user is told why a scan cannot start and asked before adding.
    void ScanSelectedDriveNow(bool messages);
    // True when the catalogue holds a titled disk with the serial of the medium
    // in the drive; its number goes to diskID (else -1).
    bool DiskExist(const QString& drive, qint32& diskID);
    void HandleShellNotify(const mShellDefs::ItemIdList* const* items, qint32 event) override;
    // Favourites: the items of the Favorites menu, read from and written to
    // "favorites.ini" at start and at shut-down.
    void LoadFavorites();
    void SaveFavorites();
    void AddFavorite();
    void mnuOrganizeFavorites_Click();
    void mnuFav_Click(int index);
    void mnuTimer_Timer();
    QList<QAction*> favoriteItems() const { return favItems_; }

    // Finds the next disk whose title matches the remembered pattern (F3) or
    // asks for a new one (Ctrl+D).
    void FindDiskTitle(bool findNext);
    void mnuDeleteRecord_Click();
    void mnuEdit_Click();
    // "Edit Categories...": the category editor, modal, then the disk list again.
    void mnuEditCat_Click();
    // "Set/Clear Loaner..." (F8): hands the selected disks' numbers to the lend
    // dialog in SelectedDiskIDs, shows it, refills the list and selects them again.
    void mnuLoaner_Click();
    // Shows the lend dialog; set when the loan windows are part of the program.
    std::function<void()> showLoanerDialog;
    // "Edit Loaners...": the address book, then the disk list refilled.
    void mnuLoaners_Click();
    // "List all medias loaned by ...": the disks of the current disk's loaner,
    // that disk preselected; afterwards the list is refilled and the disk selected.
    void mnuListOfMediasLoanedBy_Click();
    // Opens the help pages (helpFile()) in the browser.
    void mnuHelpFile_Click();
    // "Quick Guide... (Internet)": the quick guide among the help pages shipped with the program.
    void mnuQuickGuide_Click();
    // "About..." and the About button: the About box, modal; nothing while the
    // splash or the About box is up.
    void mnuAbout_Click();
    // The splash shown at start, until the removal timer (or a click) takes it away.
    frmSplash* splashWindow() const;
    QTimer& splashRemovalTimer() { return RmSplashTimer; }
    static QString helpFile();
    void mnuSettings_Click();
    // Where the options dialog and the scanning window create the
    // file-information plug-ins from (the program's own plug-in folders unless
    // a test gives another).
    tarnell::components::Registry* pluginRegistry = nullptr;
    void mnuClearRecentFiles_Click();

    // The recent-catalogue submenu, rebuilt from its list file.
    void LoadRecentMenu();
    void mnuRecentFile_Click(const QString& path);

    // Opens (or brings forward) the disk index window of the current row.
    void mnuShowRecordIndex_Click();
    // "Show description..." (F2): the description window of the current row,
    // once the handler has returned.
    void mnuShowDescription_Click();
    // The disk list's popup as a right click on the current row shows it.
    void prepareRecordPopup();
    QMenu* recordPopup() const { return mnuRecord; }

    // Creates a disk index window for MainState::TreeDisk*; set by the disk browser.
    std::function<void()> openDiskIndex;

    // The Reports menu (frmmain_reports.cpp). The Plugins submenu is built once,
    // while the window loads, from the report plug-ins of the program's folder.
    void LoadPluginList();
    // Runs the report of a Plugins item (by its index) with every disk and its
    // picture; the placeholder items run nothing.
    void mnuPlugins_Click(int Index);
    // As the menu opens: its report items are enabled only while a catalogue is open.
    void mnuReports_Click();
    // Index 0 orders by "Title", 1 by "ID" (ReportSortField).
    void mnuRepListOfDisks_Click(int Index);
    void mnuRepListOfLoanedDisks_Click(int Index);
    void mnuReportListLoanerMedias_Click();
    void mnuReportLoanHistory_Click();
    // The printed disk lists and the loan windows; set when they are part of the program.
    std::function<void()> showDisksReport;
    std::function<void()> showLoanedDisksReport;
    std::function<void()> showListLoanerMedias;
    std::function<void()> showLoanHistory;
    const QList<PluginHost::PluginEntry>& pluginEntries() const { return PluginEntries; }
    // The items of the Plugins submenu in index order, separators included.
    const QList<QAction*>& pluginItems() const { return pluginItems_; }

    // The disks of the open catalogue as data objects (sDBTitle: the catalogue's
    // name, sDBPath: its path); failures are thrown.
    std::shared_ptr<TarnellDataObjects::kvrDataObjects> GetKVRDataObjects(bool FileData);
    std::shared_ptr<TarnellDataObjects::kvrDataObject> GetKVRDataObject(qint32 nID, bool FileData);
    std::shared_ptr<TarnellDataObjects::kvrDataObjects> GetKVRDataObjectsTitleOnly();

    // The update check: Help > "Check Product Updates..." and, half a second
    // after start when "AutoUpdate" is on, the silent one.
    void mnuCheckProductUpdates_Click();
    void Timer_Autoupdate_Timer();
    void QLU_Error(const QString& sDescription, qint32 sErrorCode);
    void QLU_NewUpdate(const QString& fileURL, const QString& FileSize, const QString& fileDate, qint32 fileMajor,
                       qint32 fileMinor, qint32 fileRevision, bool CanAutoRun, const QString& fileDescription);
    bool updateCheckRunning() const { return QLU != nullptr; }
    // An update address is set (the options dialog sets it; it is empty at first).
    static bool updateAddressSet();
    // Makes the update component of one check; tests make one that asks their own server.
    std::function<std::unique_ptr<tarnell::update::QLXAutoUpdate>()> newAutoUpdate;

Q_SIGNALS:
    // The program ends after a failed start; the main function quits its loop.
    void programEnd(int code);

public:
    // No menu of toolbars: the toolbar's right click has the program's own.
    QMenu* createPopupMenu() override { return nullptr; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void setItemEnabled(const QString& name, bool enabled);
    void wireReportsMenu();
    void wireLoans();
    void setItemVisible(const QString& name, bool visible);
    void enableMenusOnOpen();
    void buildWidgets();
    void buildMenus();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut = {});
    void loadFailed(const QString& description, qint32 number);
    void writeSettings(const QList<std::pair<QString, QString>>& values);
    void Form_Unload();
    void EnableToolbarButtonsTimer_Timer();
    void EndTimer_Timer();
    void RmSplashTimer_Timer();
    QString currentCatalogPathForDisplay() const;
    // The scanning window and, after a scan that wrote a disk, its details window (modal).
    void showScanningWindow(const QString& driveCaption);
    void showDiskInfoWindow();
    void EditDiskTimer_Timer();
    void ShowDiskTimer_Timer();
    void runUpdateCheck(bool interactive);
    void buildFavoriteItem(int index, const QString& title, const QString& path);
    QList<Favorites::Favorite> favoriteList() const;
    // The first disk-list row of the disk with that serial; -1 when none.
    int rowOfSerial(qint32 serial) const;
    void selectOnly(int row);
    // A drive of an included type: its root ("E:\"), volume name, icon and
    // where it is on this system (mount point and device).
    struct ListedDrive {
        QString root;
        QString volumeName;
        int icon;
        QString where;
    };
    // The drives of the included types, in letter order.
    static QList<ListedDrive> listedDrives();
    void UpdateTBDrives(const QList<ListedDrive>& drives);
    // InitDrives within a drive snapshot that the caller holds.
    void refreshDrives(const QString& drive);
    int twipsX(double twips) const;
    int twipsY(double twips) const;
    double toTwipsX(int pixels) const;
    double toTwipsY(int pixels) const;

    // controls, named as the program has always named them
    QToolBar* Toolbar1 = nullptr;
    line3d* line3d1 = nullptr;
    QFrame* picFrame = nullptr;
    line3d* fmLine[4] = {};
    QLabel* Label2 = nullptr;
    DriveBar* tbDrives = nullptr;
    ScrollBar* ScrollBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Picture3 = nullptr;
    QLabel* tmpPic = nullptr;
    QGroupBox* Frame2 = nullptr;
    QTreeView* List1 = nullptr;
    DiskListModel* model_ = nullptr;
    QComboBox* listDrives = nullptr;
    QList<QLabel*> panels_;
    QMenu* mnuRecord = nullptr;
    QMenu* mnuToolbar = nullptr;
    QHash<QString, QAction*> actions_;
    QHash<QString, QAction*> buttons_;
    DiskList::LoanerNames loanerNames_;
    QList<PluginHost::PluginEntry> PluginEntries;
    QList<QAction*> pluginItems_;

    QTimer EnableToolbarButtonsTimer;
    QTimer EndTimer;
    QTimer Timer1;
    QTimer RmSplashTimer;
    QTimer Timer_Autoupdate;
    QTimer ButtonTimer;
    QTimer EditDiskTimer;
    QTimer ShowDiskTimer;
    QTimer mnuTimer;
    QPointer<QDialog> splash_; // a frmSplash

    QStringList SavedButtonCaptions;
    int LastDriveIndex = 0;
    QList<QAction*> favItems_;
    QString findPattern_;
    int findPosition_ = 0; // 1-based row to search from; 0 before the first search
    QMenu* recentMenu_ = nullptr;
    int rememberedSortColumn_ = 0; // 1-based header clicked last in this run
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool setupLoaded_ = false;
    // The last catalogue as the settings named it at start, kept there while a
    // start that could not open its catalogue has left none open.
    QString keptLastCatalogue_;
    std::function<void(int)> loadStepHook_;
    bool endRequested_ = false;
    bool unloaded_ = false;
    // The update component while a check runs; SilentUpdateCheck while the silent one does.
    std::unique_ptr<tarnell::update::QLXAutoUpdate> QLU;
    bool SilentUpdateCheck = false;
};
