#pragma once

#include "app/browser/fileicons.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class SplitterPane;

namespace tarnell::windows {
class WindowRules;
}

namespace tarnell::browser {
class FileListModel;
class FileListView;
struct FolderRow;
} // namespace tarnell::browser

// The disk index window: one disk's folder tree on the left, the files of the
// chosen folder on the right, counts and the path below. One per disk, found
// again by its caption "DISK #n - [title]". It copies the disk's serial, number
// and title from MainState::TreeDisk* while it loads and uses only its own
// copies afterwards. From it the user opens items on the inserted medium,
// edits notes and keywords, shows properties and exports a folder to text.
class frmTree : public QMainWindow {
    Q_OBJECT
public:
    explicit frmTree(QWidget* mainWindow = nullptr);
    ~frmTree() override;

    // Creates and shows a new window for MainState::TreeDisk* (not modal); the
    // main window's "Open disk index" calls it when no window of the disk is
    // open. A pending folder and item (Globals::PendingTreePath and
    // PendingTreeItem) are opened once the window shows.
    static frmTree* OpenForCurrentDisk(QWidget* mainWindow);
    // After disks were deleted: closes the index windows whose disk (number
    // and serial) is no longer in the catalogue, with their item-properties
    // windows, and the disk details windows of serials that no disk has any
    // more. Failures to read the catalogue close nothing.
    static void CloseWindowsOfMissingDisks();

    // The disk, fixed for the life of the window.
    QString pViewDisk;        // title
    QString pViewNumber;      // disk number
    QString pViewSerialNo;    // serial number, signed decimal
    QString pViewDiskType;    // "" for Null
    QString pViewDescription; // "" for Null
    qint32 serialNo() const { return serial_; }

    // The caption for a disk: "DISK #12 - [Backup]".
    static QString captionFor(qint32 number, const QString& title);

    // True when the disk is marked as an audio CD. Throws tarnell::Error.
    bool IsAudioCD() const;
    void AutoSizeItems();
    int GetCheckedMenuIndex() const;
    // The saved layout; unloading saves it only when LoadPos ran at load.
    void SavePos();
    void LoadPos();
    static QString GetLastFolder(const QString& path);
    // Hands the selected folder (and with isFile the selected row's file) to the
    // note and keyword windows through Globals::TreeItemRow, TreeItemPath and
    // TreeItemName.
    void SetCurFullPath(bool isFile);

    // --- folder tree -----------------------------------------------------------------
    void GetFirstChildNode(const QString& parentKey, qint32 folder);
    void GetRestOfChilds(const QString& parentKey, qint32 folder);
    void TreeView1_Expand(QTreeWidgetItem* node);
    void TreeView1_NodeClick(QTreeWidgetItem* node);
    void mnuExpandAll_Click();
    void mnuCollapseAll_Click();
    // Opens the tree at a stored folder path ("\A\B\") and selects the list row
    // whose text is item (case-sensitive).
    void ExpandTree(const QString& path, const QString& item);
    QTreeWidgetItem* nodeByKey(const QString& key) const { return keys_.value(key); }
    // The nodes in the order they were added (the root first).
    const QList<QTreeWidgetItem*>& nodes() const { return nodes_; }
    static QString keyOf(const QTreeWidgetItem* node);
    static QString tagOf(const QTreeWidgetItem* node);
    static QString storedPathOf(const QTreeWidgetItem* node);
    // "\title\A\B": the texts of the node and its ancestors.
    static QString fullPath(const QTreeWidgetItem* node);

    // --- file list ---------------------------------------------------------------------
    void LoadFilesFromSelectedFolder(QTreeWidgetItem* node, bool force);
    void List1_ColumnClick(int header); // 1-based
    void List1_ItemClick(int row);
    void mnuVType_Click(int index);
    const QString& ListedFolderTag() const { return listedFolderTag_; }
    int SortColumn() const { return sortColumn_; }

    // --- items -------------------------------------------------------------------------
    void ExecuteSelectedFile();
    void OpenSelectedFolder(bool selectFile);
    void mnufNote_Click();
    void mnuEditNote_Click();
    void mnuNote_Click();
    void mnuEditNote2_Click();
    // The keywords of the item's row (confirmed by its path and name, as the
    // note window does); an empty path stands for the disk's own keywords.
    bool EditKeywords(qint32 serialNo, qint64 row, const QString& path, const QString& name);
    void mnuFKeywords_Click();
    void mnuKeywords_Click();
    void mnuFolderProperties_Click();
    void mnuFileProperties_Click();
    void mnuSaveDirAs_Click();

    // The time the export writes into its header; the clock when unset.
    static inline std::function<QDateTime()> ExportClock;

    // Controls, named as the window has always named them.
    QTreeWidget* TreeView1 = nullptr;
    tarnell::browser::FileListView* List1 = nullptr;
    tarnell::browser::FileListModel* listModel = nullptr;
    SplitterPane* SplitterPane1 = nullptr;
    QLabel* StatusPanel[3] = {};
    QMenu* mnuF = nullptr;   // tree popup
    QMenu* mnuMnu = nullptr; // list popup
    QAction* mnuVType[4] = {};
    QHash<QString, QAction*> actions; // by name ("mnuOpenF" ...)
    tarnell::browser::FileIcons icons;

private:
    void buildWidgets();
    void buildMenus();
    void Form_Load();
    void Form_Unload();
    void placePanes();
    QTreeWidgetItem* addFolderNode(QTreeWidgetItem* parent, const tarnell::browser::FolderRow& row);
    static qint64 rowOf(const QTreeWidgetItem* node);
    QTreeWidgetItem* selectedNode() const;
    void setNodeBold(QTreeWidgetItem* node, bool bold);
    void showListPopup(const QPoint& globalPos);
    void showTreePopup(const QPoint& globalPos);
    void fillRowStatus(int row);
    // Asks for the disk until it is found or the user cancels; empty then.
    QString findOnMedium(const std::function<QString()>& search);
    void guarded(const char* procedure, const std::function<void()>& f);
    int twipsX(double twips) const;
    int twipsY(double twips) const;
    double toTwipsX(int pixels) const;
    double toTwipsY(int pixels) const;

    QPointer<QWidget> mainWindow_;
    tarnell::windows::WindowRules* rules_ = nullptr;
    qint32 serial_ = 0;
    qint32 number_ = 0;
    // How the folder statements test a row's kind (kindColumn), for the
    // catalogue the window was opened on.
    QString kind_ = QStringLiteral("ISFolder");
    QString pendingPath_;
    QString pendingItem_;
    QHash<QString, QTreeWidgetItem*> keys_;
    QList<QTreeWidgetItem*> nodes_;
    QTreeWidgetItem* shownOpen_ = nullptr; // the node showing the open-folder picture
    bool ExpandingToPath = false;
    bool ExpandingAll = false;
    QString listedFolderTag_;
    int sortColumn_ = 1;
    bool sortDescending_ = false;
    bool sizeLimit_ = false;
    bool layoutLoaded_ = false; // LoadPos ran to its end; only then is the layout saved
};
