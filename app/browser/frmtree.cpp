// The disk index window: loading, layout, saved layout, menus, keys, unloading.

#include "app/browser/frmtree.h"

#include "app/browser/filelist.h"
#include "app/browser/filelistview.h"
#include "app/browser/frmitemproperties.h"
#include "app/browser/frmtree_internal.h"
#include "app/browser/treequeries.h"
#include "app/catalogue/globals.h"
#include "app/controls/splitterpane.h"
#include "app/controls/twips.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/shared/imagelist.h"
#include "app/shared/shared.h"
#include "app/toolkit/qltmodule.h"
#include "app/toolkit/shellnotify.h"
#include "app/windows/windowrules.h"
#include "platform/dialogs/dialogs.h"
#include "platform/settings/settingsstore.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenuBar>
#include <QPointer>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>

#include <cmath>

using namespace tarnell;
using namespace tarnell::browser;

namespace {

SettingsStore& store() { return SettingsStore::forApp(QStringLiteral("Tarnell")); }

// Reads from the same "General" section that SavePos writes, so the keys used here and there must
// stay the same.
QString setting(const char* key, const QString& defaultValue)
{
    return store().value(QStringLiteral("General"), QString::fromLatin1(key), defaultValue);
}

// A number from a setting; the default when the text is none.
double number(const QString& text, double defaultValue)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : defaultValue;
}

// The whole number of twips as text (the settings have always held numbers).
QString twipsText(double twips) { return QString::number(qint64(std::llround(twips))); }

// The central area: the splitter keeps 30 twips from each edge.
class Pane : public QWidget {
public:
    // Empty until buildWidgets assigns it, hence the test before the call.
    std::function<void()> resized;
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (resized)
            resized();
    }
};

} // namespace

namespace tarnell::browser::detail {

QIcon folderPicture(bool open)
{
    return QApplication::style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
}

// Turns a missing connection into an Error, so callers handle a closed catalogue in the same
// handler as a failed query instead of dereferencing null.
db::Connection& catalog()
{
    if (!Globals::CatalogConnection)
        throw Error(91, QStringLiteral("Object variable or With block variable not set"));
    return *Globals::CatalogConnection;
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { restore(); }

// Qt keeps override cursors on a stack, so one set must be matched by one restore. The flag allows
// an early call, as in the error path of Form_Load, without the destructor popping a second
// cursor.
void WaitCursor::restore()
{
    if (active_)
        QApplication::restoreOverrideCursor();
    active_ = false;
}

} // namespace tarnell::browser::detail

using namespace tarnell::browser::detail;

// The order of the steps matters. Form_Load fills the widgets, sets a view through the menu
// actions and calls rules_->place(), so the widgets, the menus and the rules must all exist before
// it runs.
frmTree::frmTree(QWidget* mainWindow) : QMainWindow(nullptr), mainWindow_(mainWindow)
{
    // The window deletes itself when it is closed and has no parent, so it has to be created with
    // new, and nobody may keep a plain pointer to it beyond the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmTree"));
    // The disk is copied now: the main window overwrites the shared values
    // whenever it opens another disk.
    serial_ = MainState::TreeDiskSerial;
    number_ = MainState::TreeDiskNumber;
    pViewDisk = MainState::TreeDiskTitle;
    pViewNumber = QString::number(number_);
    pViewSerialNo = QString::number(serial_);
    pendingPath_ = Globals::PendingTreePath;
    pendingItem_ = Globals::PendingTreeItem;
    setWindowTitle(captionFor(number_, pViewDisk));

    buildWidgets();
    buildMenus();
    resize(twipsX(8265), twipsY(5985));
    // Not an open dialog; F1 and Esc reach the window before its controls.
    rules_ = new windows::WindowRules(this, {.counted = false, .esc = windows::Esc::Closes, .keyPreview = true},
                                      mainWindow ? mainWindow->window() : nullptr);
    // Registered before the load, so Form_Unload is in place even for a window whose load stops
    // early.
    rules_->onUnload([this] { Form_Unload(); });
    Form_Load();
}

// Form_Unload reads the list header, the splitter and the menu actions. It has to run here, before
// the base class destroys the child widgets.
frmTree::~frmTree() { rules_->unload(); }

QString frmTree::captionFor(qint32 number, const QString& title)
{
    return QStringLiteral("DISK #") + QString::number(number) + QStringLiteral(" - [") + title + QLatin1Char(']');
}

frmTree* frmTree::OpenForCurrentDisk(QWidget* mainWindow)
{
    auto* w = new frmTree(mainWindow);
    w->show();
    // There are no nodes when the load failed before the root was made, for example because the
    // disk's row could not be read. The window then stays open without a selection.
    if (!w->nodes_.isEmpty()) {
        w->TreeView1->setCurrentItem(w->nodes_.first());
        w->TreeView1->setFocus();
    }
    // A pending item is consumed by this load only.
    if (!w->pendingPath_.isEmpty())
        w->ExpandTree(w->pendingPath_, w->pendingItem_);
    return w;
}

// Sizes are kept in twips, so the layout does not depend on the pixel density. At 15 twips per
// pixel the starting size of 8265 by 5985 twips becomes 551 by 399 pixels.
int frmTree::twipsX(double twips) const { return int(std::lround(twips / controls::twipsPerPixelX(this))); }
int frmTree::twipsY(double twips) const { return int(std::lround(twips / controls::twipsPerPixelY(this))); }
double frmTree::toTwipsX(int pixels) const { return pixels * controls::twipsPerPixelX(this); }
double frmTree::toTwipsY(int pixels) const { return pixels * controls::twipsPerPixelY(this); }

void frmTree::buildWidgets()
{
    auto* pane = new Pane(this);
    setCentralWidget(pane);
    SplitterPane1 = new SplitterPane(pane);
    SplitterPane1->setDefLeftProc(30);
    TreeView1 = new QTreeWidget(SplitterPane1);
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView1->setExpandsOnDoubleClick(true);
    listModel = new FileListModel(icons, this);
    List1 = new FileListView(listModel, SplitterPane1);

    // placePanes only sets the splitter's rectangle; the tree and the list get theirs from the
    // SizeChanged handler below.
    pane->resized = [this] { placePanes(); };
    connect(SplitterPane1, &SplitterPane::SizeChanged, this, [this] {
        // The panes follow the bar; its pixel position is exact also where the
        // twips values would not fit their 16 bits.
        const int h = SplitterPane1->height();
        // With the bar at 200.4, a splitter width of 4 and a total width of 600, the tree gets 200
        // pixels and the list starts at 204 with 396. The lower limit of 0 keeps a very narrow
        // window from producing negative widths.
        const int left = int(std::lround(SplitterPane1->barLeft()));
        const int right = left + SplitterPane1->SplitterWidth();
        TreeView1->setGeometry(0, 0, std::max(0, left), h);
        List1->setGeometry(right, 0, std::max(0, SplitterPane1->width() - right), h);
    });

    for (int i = 0; i < 3; ++i) {
        StatusPanel[i] = new QLabel(this);
        // Without this a label guesses the format, and text that looks like markup would be
        // rendered instead of shown as it is.
        StatusPanel[i]->setTextFormat(Qt::PlainText);
        StatusPanel[i]->setFrameShape(QFrame::StyledPanel);
        statusBar()->addWidget(StatusPanel[i], i == 2 ? 1 : 0);
    }
    StatusPanel[0]->setMinimumWidth(110);
    StatusPanel[1]->setMinimumWidth(160);
    statusBar()->setFixedHeight(twipsY(255) + 4);
    statusBar()->setSizeGripEnabled(true);

    connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        guarded("TreeView1_Expand", [&] { TreeView1_Expand(node); });
    });
    // shownOpen_ remembers which node carries the open picture so that it can be put back on the
    // next change. The root, nodes_.value(0), is left out both times because it shows the picture
    // of the disk type. The node is null when the tree has no current item, and then nothing is
    // listed.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node, QTreeWidgetItem*) {
        // The open-folder picture follows the selection.
        if (shownOpen_ && shownOpen_ != nodes_.value(0))
            shownOpen_->setIcon(0, folderPicture(false));
        shownOpen_ = node;
        if (node && node != nodes_.value(0))
            node->setIcon(0, folderPicture(true));
        if (node)
            guarded("TreeView1_NodeClick", [&] { TreeView1_NodeClick(node); });
    });
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { showTreePopup(TreeView1->viewport()->mapToGlobal(p)); });
    connect(List1, &FileListView::rowClicked, this, [this](int row) { List1_ItemClick(row); });
    connect(List1, &FileListView::rowDoubleClicked, this,
            [this](int) { guarded("ExecuteSelectedFile", [this] { ExecuteSelectedFile(); }); });
    // Sections count from 0 but List1_ColumnClick from 1, as sortColumn_ does: a click on the
    // first header passes 1.
    connect(List1, &FileListView::headerClicked, this,
            [this](int section) { guarded("List1_ColumnClick", [&] { List1_ColumnClick(section + 1); }); });
    connect(List1, &FileListView::popupRequested, this, [this](const QPoint& p) { showListPopup(p); });
}

void frmTree::buildMenus()
{
    // The name serves as object name, as key in actions and as the procedure shown in an error
    // box. The slot keeps the bare pointer, so it must be a string literal or something else that
    // outlives the action.
    const auto add = [this](QMenu* menu, const char* name, const QString& caption,
                            std::function<void()> f) -> QAction* {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        actions.insert(QString::fromLatin1(name), a);
        connect(a, &QAction::triggered, this, [this, name, f] { guarded(name, f); });
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    add(file, "mnuClose", QStringLiteral("Close"), [this] { close(); });
    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    const QString views[] = {QStringLiteral("Large Icons"), QStringLiteral("Small Icons"), QStringLiteral("List"),
                             QStringLiteral("Details")};
    // The position in this array is also the number given to List1->setView and stored as
    // "TreeView", so the order of the captions must not change.
    for (int i = 0; i < 4; ++i) {
        mnuVType[i] = view->addAction(views[i]);
        mnuVType[i]->setObjectName(QStringLiteral("mnuVType%1").arg(i));
        mnuVType[i]->setCheckable(true);
        connect(mnuVType[i], &QAction::triggered, this, [this, i] { guarded("mnuVType", [&] { mnuVType_Click(i); }); });
    }
    mnuVType[3]->setChecked(true);
    QMenu* folders = menuBar()->addMenu(QStringLiteral("Folders"));
    add(folders, "mnuExpandAll", QStringLiteral("Expand all folders"), [this] { mnuExpandAll_Click(); });
    add(folders, "mnuCollapseAll", QStringLiteral("Collapse all folders"), [this] { mnuCollapseAll_Click(); });

    mnuF = new QMenu(this);
    mnuF->setObjectName(QStringLiteral("mnuF"));
    add(mnuF, "mnuOpenF", QStringLiteral("Open folder..."), [this] { OpenSelectedFolder(false); });
    add(mnuF, "mnufNote", QStringLiteral("Show note..."), [this] { mnufNote_Click(); });
    mnuF->addSeparator();
    add(mnuF, "mnuEditNote", QStringLiteral("Edit note..."), [this] { mnuEditNote_Click(); });
    mnuF->addSeparator();
    add(mnuF, "mnuExpandAll2", QStringLiteral("Expand all folders"), [this] { mnuExpandAll_Click(); });
    add(mnuF, "mnuCollapse2", QStringLiteral("Collapse All folders"), [this] { mnuCollapseAll_Click(); });
    mnuF->addSeparator();
    add(mnuF, "mnuSaveDirAs", QStringLiteral("Export..."), [this] { mnuSaveDirAs_Click(); });
    mnuF->addSeparator();
    add(mnuF, "mnuFKeywords", QStringLiteral("Keywords..."), [this] { mnuFKeywords_Click(); });
    add(mnuF, "mnuFolderProperties", QStringLiteral("Properties..."), [this] { mnuFolderProperties_Click(); });

    mnuMnu = new QMenu(this);
    mnuMnu->setObjectName(QStringLiteral("mnuMnu"));
    add(mnuMnu, "mnuOpenFile", QStringLiteral("Run..."), [this] { ExecuteSelectedFile(); });
    add(mnuMnu, "mnuOpenFolder", QStringLiteral("Open containing folder..."), [this] { OpenSelectedFolder(true); });
    add(mnuMnu, "mnuNote", QStringLiteral("Show note..."), [this] { mnuNote_Click(); });
    mnuMnu->addSeparator();
    add(mnuMnu, "mnuEditNote2", QStringLiteral("Edit note..."), [this] { mnuEditNote2_Click(); });
    mnuMnu->addSeparator();
    add(mnuMnu, "mnuDevideColumns", QStringLiteral("Devide columns width"), [this] { AutoSizeItems(); });
    mnuMnu->addSeparator();
    add(mnuMnu, "mnuKeywords", QStringLiteral("Keywords..."), [this] { mnuKeywords_Click(); });
    add(mnuMnu, "mnuFileProperties", QStringLiteral("Properties..."), [this] { mnuFileProperties_Click(); });
}

// Slots run their work through here because an exception must not escape into Qt's event loop. An
// Error brings its own text; other standard exceptions are prefixed with the procedure, as in
// "mnuNote::" followed by the message.
void frmTree::guarded(const char* procedure, const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        dialogs::errorBox(e.boxText(), QString(), this);
    } catch (const std::exception& e) {
        dialogs::errorBox(QString::fromLatin1(procedure) + QStringLiteral("::") + QString::fromLocal8Bit(e.what()),
                          QString(), this);
    }
}

void frmTree::Form_Load()
{
    // The flag records whether the limit was installed, so that Form_Unload removes it only in
    // that case.
    if (!MainState::DebugMode)
        sizeLimit_ = RestrictSize::Install(this);
    WaitCursor wait;
    icons.LoadIcons(QLTModule::AppPath() + QStringLiteral("icons"));
    // Matched by LockWindow(nullptr) on the normal path and in the Error handler below, where it
    // comes before the message box.
    QLTModule::LockWindow(TreeView1);
    try {
        const DiskRow disk = readDiskRow(catalog(), serial_);
        pViewDiskType = disk.diskType;
        pViewDescription = disk.description;
        kind_ = kindColumn(catalog());

        // The root stands for the drive root's own row; the top folders below it.
        auto* root = new QTreeWidgetItem(TreeView1, {QStringLiteral("\\") + pViewDisk});
        root->setData(0, Qt::UserRole, QStringLiteral("ROOT"));
        root->setData(0, Qt::UserRole + 1, QStringLiteral("0"));
        root->setData(0, Qt::UserRole + 2, QStringLiteral("\\"));
        root->setIcon(0, ImageList1::icon(GetIconIndexFromText(pViewDiskType)));
        // "ROOT" is also the prefix of the top folders' keys: the folder with number 12 is looked
        // up as "ROOT12" in the loop below.
        keys_.insert(QStringLiteral("ROOT"), root);
        // The root must be the first entry, since the picture handler and OpenForCurrentDisk take
        // the first node for it.
        nodes_ << root;
        for (const FolderRow& row : subFolders(catalog(), serial_, 0)) {
            // A second top folder of the same number (two media sharing one
            // serial) is passed over instead of ending the load.
            if (keys_.contains(QStringLiteral("ROOT") + QString::number(row.rootId)))
                continue;
            QTreeWidgetItem* node = addFolderNode(root, row);
            if (row.hasChilds)
                GetFirstChildNode(keyOf(node), row.rootId);
        }
        {
            const QSignalBlocker building(TreeView1); // its top folders are read already
            root->setExpanded(true);
        }

        bool ok = false;
        // The stored key counts from 0. "2" puts the sort icon on section 2 and makes sortColumn_
        // 3; "9", a negative number or text that is no number falls back to 0 and column 1.
        int key = setting("TreeKey", QStringLiteral("0")).trimmed().toInt(&ok);
        if (!ok || key < 0 || key > 5)
            key = 0;
        sortDescending_ = setting("TreeT", QStringLiteral("0")).trimmed() == QLatin1String("1");
        sortColumn_ = key + 1;
        listModel->setSortIcon(key, sortDescending_);

        // The signals are no longer blocked here, so this also runs the currentItemChanged handler
        // and with it TreeView1_NodeClick.
        TreeView1->setCurrentItem(root);
        LoadFilesFromSelectedFolder(root, false);
        QLTModule::LockWindow(nullptr);
        placePanes();
        QCoreApplication::processEvents();
        // Comes last on purpose: an Error in a step before it leaves layoutLoaded_ false, and the
        // saved layout is then not overwritten at unload.
        LoadPos();
    } catch (const Error& e) {
        QLTModule::LockWindow(nullptr);
        // The wait cursor would otherwise stay up while the message box waits for an answer.
        wait.restore();
        dialogs::msgBox(e.boxText(), dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
    }
}

void frmTree::placePanes()
{
    QWidget* pane = centralWidget();
    // A minimized window is left alone, so the panes keep the sizes they had.
    if (!pane || isMinimized())
        return;
    // At 15 twips per pixel the margin is 2 pixels, so a central area 600 pixels wide leaves 596
    // for the splitter.
    const int x = twipsX(30);
    const int y = twipsY(30);
    SplitterPane1->setGeometry(x, y, std::max(0, pane->width() - 2 * x), std::max(0, pane->height() - 2 * y));
}

void frmTree::AutoSizeItems()
{
    QHeaderView* h = List1->header();
    const int columns = h->count();
    if (columns == 0)
        return;
    // Each column gets an equal share less 60 twips. With 620 pixels, 6 columns and 15 twips per
    // pixel that is 103 - 4 = 99 pixels. A list too narrow for this still gives each column one
    // pixel.
    const int width = List1->width() / columns - twipsX(60);
    for (int i = 0; i < columns; ++i)
        h->resizeSection(i, std::max(1, width));
}

int frmTree::GetCheckedMenuIndex() const
{
    for (int i = 0; i < 4; ++i)
        if (mnuVType[i]->isChecked())
            return i;
    return 0;
}

void frmTree::mnuVType_Click(int index)
{
    // Clicking a checkable action toggles it before this runs. Clearing all four and checking the
    // chosen one keeps exactly one checked, also when the user picks the current view again.
    for (QAction* a : mnuVType)
        a->setChecked(false);
    mnuVType[index]->setChecked(true);
    List1->setView(index);
}

void frmTree::SavePos()
{
    SettingsStore& st = store();
    SettingsStore::Batch batch(st);
    const QString general = QStringLiteral("General");
    QHeaderView* h = List1->header();
    // The key number belongs to the column itself, the value of TreeColPos to its place on screen.
    // If the first column was dragged to the third place, TreeCol1 holds its width and TreeColPos1
    // holds "3".
    for (int i = 0; i < h->count(); ++i) {
        st.setValue(general, QStringLiteral("TreeCol%1").arg(i + 1), twipsText(toTwipsX(h->sectionSize(i))));
        st.setValue(general, QStringLiteral("TreeColPos%1").arg(i + 1), QString::number(h->visualIndex(i) + 1));
    }
    const Qt::WindowStates state = windowState();
    // Only the normal size is remembered. While the window is maximized the earlier TreeWidth and
    // TreeHeight stay in the store, so the screen's size does not replace them.
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        st.setValue(general, QStringLiteral("TreeWidth"), twipsText(toTwipsX(width())));
        st.setValue(general, QStringLiteral("TreeHeight"), twipsText(toTwipsY(height())));
    }
    // A minimized window leaves the earlier TreeWs value untouched, so it does not come back
    // minimized.
    if (!(state & Qt::WindowMinimized))
        st.setValue(general, QStringLiteral("TreeWs"),
                    state & Qt::WindowMaximized ? QStringLiteral("2") : QStringLiteral("0"));
    st.setValue(general, QStringLiteral("TreeProc"), QString::number(SplitterPane1->DefLeftProc()));
    st.setValue(general, QStringLiteral("TreeView"), QString::number(GetCheckedMenuIndex()));
}

// The steps depend on each other: the window size decides the room for the splitter, the splitter
// the width of the list, and that width the default column widths. Only then are the saved widths,
// the column order and the view applied.
void frmTree::LoadPos()
{
    const bool maximized = setting("TreeWs", QStringLiteral("0")).trimmed() == QLatin1String("2");
    if (maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        // A missing or unreadable value falls back to the present size, so a first start keeps the
        // size set in the constructor.
        const double w = number(setting("TreeWidth", QString()), toTwipsX(width()));
        const double h = number(setting("TreeHeight", QString()), toTwipsY(height()));
        resize(twipsX(w), twipsY(h));
        // A size remembered on a larger screen is made to fit this one now, so
        // the panes below are laid out for the size the window shows at.
        rules_->place();
    }
    // Not shown yet: lay the window out now so the panes get their real sizes.
    if (layout())
        layout()->activate();
    placePanes();
    const double proc = number(setting("TreeProc", QString()), SplitterPane1->DefLeftProc());
    // The value is limited before the cast because converting a double outside the range of qint16
    // is undefined.
    SplitterPane1->setDefLeftProc(qint16(std::clamp(proc, -32768.0, 32767.0)));
    QCoreApplication::processEvents();
    // Gives the columns equal widths first; a column without a stored width keeps this one,
    // because the loop below uses the present width as its default.
    AutoSizeItems();
    QCoreApplication::processEvents();
    QHeaderView* header = List1->header();
    for (int i = 0; i < header->count(); ++i) {
        const QString key = QStringLiteral("TreeCol%1").arg(i + 1);
        // At 15 twips per pixel "1500" gives 100 pixels. "-5" is raised to 1 twip, which rounds to
        // 0 pixels and is then raised to 1, so a column cannot vanish.
        const double twips = number(store().value(QStringLiteral("General"), key), toTwipsX(header->sectionSize(i)));
        header->resizeSection(i, std::max(1, twipsX(std::max(1.0, twips))));
    }
    // Positions are placed from the first to the last, so a saved order comes back whole.
    QList<std::pair<int, int>> places; // position, column
    for (int i = 0; i < header->count(); ++i) {
        const QString key = QStringLiteral("TreeColPos%1").arg(i + 1);
        const double pos = number(store().value(QStringLiteral("General"), key), header->visualIndex(i) + 1);
        // Positions outside 1 to the number of columns are dropped, and such a column simply ends
        // up where the moves of the others leave it.
        if (pos >= 1 && pos <= header->count())
            places.append({int(pos) - 1, i});
    }
    std::sort(places.begin(), places.end());
    // The visual index is asked for anew each time, because earlier moves shift the other columns.
    // With three columns stored at places 3, 1 and 2, the order goes from 0 1 2 to 1 0 2 and then
    // to 1 2 0.
    for (const auto& [to, column] : places)
        header->moveSection(header->visualIndex(column), to);
    const QString view = setting("TreeView", QStringLiteral("3")).trimmed();
    // Exactly one digit from 0 to 3 is accepted, which keeps the index within mnuVType. Anything
    // else leaves Details checked, as buildMenus set it.
    if (view.size() == 1 && view[0] >= QLatin1Char('0') && view[0] <= QLatin1Char('3'))
        mnuVType_Click(view[0].unicode() - '0');
    layoutLoaded_ = true;
}

void frmTree::Form_Unload()
{
    // Each step runs even when one before it failed.
    try {
        // Item-properties windows opened from this disk are found by comparing their opener's
        // serial text with this window's.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* props = qobject_cast<frmItemProperties*>(w);
            if (props && props->OpenerSerial == pViewSerialNo)
                props->close();
        }
    } catch (...) {
    }
    // A window whose load stopped early never took the saved layout; its
    // half-built defaults must not replace it.
    if (layoutLoaded_) {
        try {
            SavePos();
        } catch (...) {
        }
    }
    if (sizeLimit_)
        RestrictSize::Remove(this);
    // Cleared so that a second run would not remove the limit again.
    sizeLimit_ = false;
}

void frmTree::CloseWindowsOfMissingDisks()
{
    // The windows are collected first and closed afterwards, so a read failure halfway through
    // closes none of them. Closing an index window closes others too, through its Form_Unload, so
    // the list holds guarded pointers, and a window destroyed in the meantime is skipped.
    QList<QPointer<QWidget>> gone;
    try {
        db::Connection& c = catalog();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* tree = qobject_cast<frmTree*>(w);
            auto* details = qobject_cast<frmDiskInfo*>(w);
            if ((tree && !diskExists(c, tree->number_, tree->serial_))
                || (details && !Globals::DiskExists(c, details->diskSerial())))
                gone << w;
        }
    } catch (const Error&) {
        return;
    }
    for (const QPointer<QWidget>& w : std::as_const(gone)) {
        if (w)
            w->close();
    }
}

// The full qualification is needed: a plain GetLastFolder would name this member again and recurse
// without end.
QString frmTree::GetLastFolder(const QString& path) { return tarnell::browser::GetLastFolder(path); }

// Asks by disk number, not by serial. Without an open catalogue the call to catalog() throws, so
// callers need a handler such as guarded.
bool frmTree::IsAudioCD() const
{
    return isAudioCD(catalog(), number_);
}
