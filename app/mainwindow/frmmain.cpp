/*
 * Runs the main window: its widgets and menus, the list of disks, the stored settings, and the
 * start and end of a session. The constructor builds the widgets and menus, connects commands by
 * looking up their actions by name in actions_, and fills the Globals::MainWindow callbacks
 * through which catalogue code reaches the window. Form_Load then starts the session in numbered
 * steps, from settings and toolbar to the last catalogue and show(). Form_Unload ends it by
 * stopping timers, saving and closing the other windows. Settings, Globals and MainState are
 * shared with the rest of the program, so the order of these steps matters.
 */
#include "app/mainwindow/frmmain.h"

#include "app/about/appversion.h"
#include "app/about/frmsplash.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/lifecycle.h"
#include "app/catalogue/merge.h"
#include "app/controls/line3d.h"
#include "app/controls/olecolor.h"
#include "app/controls/scrollbar.h"
#include "app/controls/twips.h"
#include "app/covers/coverfolders.h"
#include "app/covers/coverhooks.h"
#include "app/loans/loanglobals.h"
#include "app/shared/appsettings.h"
#include "app/browser/frmtree.h"
#include "app/search/frmfindfiles.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/drivebar.h"
#include "app/mainwindow/recentfiles.h"
#include "app/mainwindow/favorites.h"
#include "app/shared/imagelist.h"
#include "app/toolkit/qltmodule.h"
#include "app/toolkit/shellnotify.h"
#include "app/windows/windowrules.h"
#include "platform/core/error.h"
#include "platform/core/programend.h"
#include "platform/dialogs/dialogs.h"
#include "platform/settings/settingsstore.h"
#include "platform/settings/valueforms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QItemSelectionModel>
#include <QTreeView>

using namespace tarnell;
using tarnell::controls::nearest;
using tarnell::controls::twipsPerPixelX;
using tarnell::controls::twipsPerPixelY;

namespace {

// Reads, writes and the writeFailure check at the end all go through this accessor, so they
// concern the same store.
SettingsStore& store() { return SettingsStore::forApp(QStringLiteral("Tarnell")); }

// The order is fixed: other code here reads the ID at column 0, the serial text at 1, the title at
// 2 and the loaner at 7. Dragging a header changes only its visual position, not these numbers.
const char* const kColumnHeaders[] = {"ID", "SN", "Title", "Date", "Size", "Files", "Category",
                                      "Loaned to", "Loaned Date", "Return Date"};

// The picture beside the "Add New Media" panel.
QPixmap makeLogo(const QSize& size)
{
    // A new pixmap has undefined content; the gradient below covers all of it before the text is
    // drawn.
    QPixmap pix(size);
    QPainter p(&pix);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0x1d, 0x3f, 0x72));
    g.setColorAt(1, QColor(0x4f, 0x8f, 0xc9));
    p.fillRect(pix.rect(), g);
    QFont f = p.font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 2.2);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pix.rect(), Qt::AlignCenter, QStringLiteral("Tarnell"));
    return pix;
}

} // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    // In the middle of the screen, and on it whatever size was remembered; F1
    // is the Help menu's.
    new windows::WindowRules(this, {.counted = false, .help = false, .place = windows::Place::OnScreen});
    // Both builders must run before the connections below: buildMenus fills actions_, which wire()
    // searches, and the signals of List1 need the list to exist.
    buildWidgets();
    buildMenus();
    // favItems_ needs an entry from here on, because front() is called on the next line and each
    // time the Favorites menu opens. Empty data in that entry means that there are no favourites.
    buildFavoriteItem(0, QStringLiteral("Fav0"), QString());
    favItems_.front()->setVisible(false);
    EditDiskTimer.setSingleShot(true);
    connect(&EditDiskTimer, &QTimer::timeout, this, &frmMain::EditDiskTimer_Timer);
    ShowDiskTimer.setSingleShot(true);
    connect(&ShowDiskTimer, &QTimer::timeout, this, &frmMain::ShowDiskTimer_Timer);

    // Finds the menus by object name, so it has to follow buildMenus.
    enableMenusOnOpen();

    // The catalogue commands.
    namespace cat = tarnell::catalogue;
    // Connects a command to an action by name. The name must be one registered in actions_; for an
    // unknown name value() gives null, and Qt makes no connection and only logs a warning.
    const auto wire = [this](const char* name, std::function<void()> f) {
        connect(actions_.value(QString::fromLatin1(name)), &QAction::triggered, this, std::move(f));
    };
    wire("mnuNew", [this] { cat::mnuNew_Click(this); });
    wire("mnuOpenDatabase", [this] { cat::mnuOpenDatabase_Click(this); });
    wire("mnuCompactDB", [this] { cat::mnuCompactDB_Click(this); });
    wire("mnuSetPassword", [this] { cat::mnuSetPassword_Click(this); });
    wire("mnuEditDatabase", [this] { cat::mnuEditDatabase_Click(this); });
    wire("mnuMerge", [this] {
        const AppVersion v = appVersion();
        cat::MergeOptions options;
        // The numbers 2, 1 and 0 would give "2.1.0".
        options.programVersion = QStringLiteral("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Revision);
        cat::mnuMerge_Click(this, options);
    });
    wire("mnuShowMergeLog", [this] { cat::mnuShowMergeLog_Click(this); });
    wire("mnuEditCat", [this] { mnuEditCat_Click(); });
    wire("mnuAddToFavorites", [this] { AddFavorite(); });
    wire("mnuOrganizeFavorites", [this] { mnuOrganizeFavorites_Click(); });
    wire("mnuFindDisk", [this] { FindDiskTitle(false); });
    wire("mnuFindNextDisk", [this] { FindDiskTitle(true); });
    wire("mnuDeleteRecord", [this] { mnuDeleteRecord_Click(); });
    wire("mnuEdit", [this] { mnuEdit_Click(); });
    wire("mnuHelpFile", [this] { mnuHelpFile_Click(); });
    wire("mnuQuickGuide", [this] { mnuQuickGuide_Click(); });
    wire("mnuClearRecentFiles", [this] { mnuClearRecentFiles_Click(); });
    wire("mnuSettings", [this] { mnuSettings_Click(); });
    wire("mnuFindFile", [this] { frmFindFiles::ShowSearchWindow(this); });
    wire("mnuLoaner", [this] { mnuLoaner_Click(); });
    wire("mnuAbout", [this] { mnuAbout_Click(); });
    wireReportsMenu();
    wireLoans();
    wire("mnuCheckProductUpdates", [this] { mnuCheckProductUpdates_Click(); });
    connect(&mnuTimer, &QTimer::timeout, this, &frmMain::mnuTimer_Timer);
    // This callback and those of Globals::MainWindow below capture the window, which is why the
    // destructor resets them.
    Globals::ShowHelp = [this] { mnuHelpFile_Click(); };
    if (QMenu* fav = findChild<QMenu*>(QStringLiteral("mnuFavorites"))) {
        connect(fav, &QMenu::aboutToShow, this, [this] {
            setItemEnabled(QStringLiteral("mnuAddToFavorites"), Data::IsDatabaseOpen(false));
            if (!favItems_.front()->data().toString().isEmpty()) {
                setItemEnabled(QStringLiteral("mnuOrganizeFavorites"), true);
            } else {
                favItems_.front()->setVisible(false);
                setItemEnabled(QStringLiteral("mnuOrganizeFavorites"), false);
            }
        });
    }
    // The disk list's keys work wherever the focus is in the window, and do not
    // depend on what the record popup last enabled: the popup's items only show them.
    const auto key = [this](const QKeySequence& sequence, std::function<void()> f) {
        // The action belongs to the window itself and sits in no menu, so its key stays enabled
        // whatever prepareRecordPopup does to the popup's items.
        auto* a = new QAction(this);
        a->setShortcut(sequence);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, std::move(f));
        addAction(a);
    };
    key(QKeySequence(Qt::Key_F2), [this] { mnuShowDescription_Click(); });
    key(QKeySequence(Qt::Key_Delete), [this] {
        if (currentRow() >= 0)
            mnuDeleteRecord_Click();
    });
    key(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { mnuEdit_Click(); });
    key(QKeySequence(Qt::Key_F8), [this] { mnuLoaner_Click(); });

    // What the catalogue store asks of the main window.
    Globals::MainWindow.LoadListOfDisks = [this] { LoadListOfDisks(); };
    Globals::MainWindow.LoadDatabaseInfo = [this] { LoadDatabaseInfo(); };
    Globals::MainWindow.InitDrives = [this](const QString& drive) { InitDrives(drive); };
    Globals::MainWindow.AddRecentFile = [this](const QString& path) {
        RecentFiles::AddRecentFile(RecentFiles::listFile(), RecentFiles::section(), path);
        // The menu is filled again at once, so it agrees with the file just written.
        LoadRecentMenu();
    };
    Globals::MainWindow.UnloadAllForms = [this](bool includeSpecial) { UnloadAllForms(includeSpecial); };
    // Gives -1 when nothing is selected, the same value that SelectDiskRow takes as "clear the
    // selection". With several rows selected, the first one in the selection model's list counts,
    // which need not be the topmost.
    Globals::MainWindow.SelectedDiskRow = [this] {
        const QModelIndexList rows = List1->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.front().row();
    };
    // A position outside the rows leaves the selection as it is. The list gets the focus in each
    // case.
    Globals::MainWindow.SelectDiskRow = [this](int position) {
        if (position == -1)
            List1->clearSelection();
        else if (model_->rowCount() > 0 && position >= 0 && position < model_->rowCount())
            List1->selectionModel()->setCurrentIndex(model_->index(position, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        List1->setFocus();
    };
    // Compares the serial column as exact text and gives -1 when no row matches. The result is a
    // row of the present order, so it holds only until the next sort or reload.
    Globals::MainWindow.FindDiskRowBySerial = [this](const QString& serialText) {
        for (int i = 0; i < model_->rowCount(); ++i) {
            if (model_->text(i, 1) == serialText)
                return i;
        }
        return -1;
    };
    Globals::MainWindow.ShowRecordIndex = [this] { mnuShowRecordIndex_Click(); };
    // Held as a replaceable function. mnuShowRecordIndex_Click sets the MainState::TreeDisk values
    // first, since the call itself passes nothing but the parent window.
    openDiskIndex = [this] { frmTree::OpenForCurrentDisk(this); };
    ButtonTimer.setSingleShot(true);
    connect(&ButtonTimer, &QTimer::timeout, this, [this] { ScanSelectedDriveNow(true); });

    connect(List1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (currentRow() < 0)
            return;
        prepareRecordPopup();
        QCoreApplication::processEvents();
        mnuRecord->popup(List1->viewport()->mapToGlobal(pos));
    });
    connect(List1, &QAbstractItemView::doubleClicked, this, [this] { mnuShowRecordIndex_Click(); });
    // Enter of the main keys and of the keypad alike.
    for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Enter}) {
        // The widget context limits the key to the moments when the list itself has the focus, so
        // Enter elsewhere in the window keeps its own meaning.
        auto* enter = new QShortcut(QKeySequence(k), List1, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] { mnuShowRecordIndex_Click(); });
    }
    connect(actions_.value(QStringLiteral("mnuShowRecordIndex")), &QAction::triggered, this,
            &frmMain::mnuShowRecordIndex_Click);
    connect(actions_.value(QStringLiteral("mnuShowDescription")), &QAction::triggered, this,
            &frmMain::mnuShowDescription_Click);
    connect(actions_.value(QStringLiteral("mnuWhatsNew")), &QAction::triggered, this, [this] {
        QLTModule::ShellExecuteVerb(QLTModule::AppPath() + QStringLiteral("what's new.txt"), QLTModule::AppPath(), this,
                                    QString(), QString());
    });

    // Repeats for as long as the window lives: whether a catalogue is open and writable is polled
    // here, four times a second.
    EnableToolbarButtonsTimer.setInterval(250);
    connect(&EnableToolbarButtonsTimer, &QTimer::timeout, this, &frmMain::EnableToolbarButtonsTimer_Timer);
    // A repeating timer that its handler stops at the first tick. EndSession and SaveSession also
    // read isActive() as the sign that the program is about to end.
    EndTimer.setInterval(50);
    connect(&EndTimer, &QTimer::timeout, this, &frmMain::EndTimer_Timer);
    // Lays the panes out once more after a resize. Each Form_Resize starts the 100 ms anew, so
    // dragging the window border ends in one late pass, when the size has settled.
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        Timer1.stop();
        ScalePanes();
    });
    RmSplashTimer.setInterval(10);
    RmSplashTimer.setSingleShot(true);
    connect(&RmSplashTimer, &QTimer::timeout, this, &frmMain::RmSplashTimer_Timer);
    Timer_Autoupdate.setInterval(500);
    connect(&Timer_Autoupdate, &QTimer::timeout, this, &frmMain::Timer_Autoupdate_Timer);
    ButtonTimer.setInterval(50);
    EditDiskTimer.setInterval(10);
    ShowDiskTimer.setInterval(10);
    mnuTimer.setInterval(500);
    // These two run from here on, before Form_Load has made the toolbar buttons, so their handlers
    // must cope with a window that is only partly set up.
    EnableToolbarButtonsTimer.start();
    mnuTimer.start();
}

frmMain::~frmMain()
{
    delete splash_; // still up when the window goes without unloading
    // These hold functions that capture this window. Once emptied, they no longer lead other code
    // to a window that is gone.
    Globals::MainWindow = {};
    Globals::ShowHelp = nullptr;
    Covers::MainWindow = {};
    Loans::Reports = {};
}

// The window's measures are kept in twips and turned into whole pixels by rounding. Where a pixel
// is 15 twips, 75 twips become 5 pixels; toTwipsX and toTwipsY go the other way without rounding.
int frmMain::twipsX(double twips) const { return int(nearest(twips / twipsPerPixelX(this))); }
int frmMain::twipsY(double twips) const { return int(nearest(twips / twipsPerPixelY(this))); }
double frmMain::toTwipsX(int pixels) const { return pixels * twipsPerPixelX(this); }
double frmMain::toTwipsY(int pixels) const { return pixels * twipsPerPixelY(this); }

// Numbers start at 1 here, so statusPanel(1) is panels_[0]; a number out of range gives null. The
// other code in this class indexes panels_ directly, from 0.
QLabel* frmMain::statusPanel(int index) const
{
    return index >= 1 && index <= panels_.size() ? panels_[index - 1] : nullptr;
}

void frmMain::buildWidgets()
{
    // Where a pixel is 15 twips this is 690 by 532 pixels. It holds only until LoadSetup applies
    // the stored size.
    resize(twipsX(10350), twipsY(7980));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);

    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // With this policy a right click opens mnuToolbar instead of QMainWindow's own menu of
    // toolbars. That menu is made later, in buildMenus; the handler reads the pointer only when
    // the click comes.
    Toolbar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Toolbar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { mnuToolbar->popup(Toolbar1->mapToGlobal(pos)); });

    // The children of this widget are placed by hand, without a layout. ScalePanes moves and
    // stretches them afterwards, and takes the x given here as the margin on both sides.
    auto* client = new QWidget(this);
    setCentralWidget(client);

    line3d1 = new line3d(client);
    line3d1->setGeometry(twipsX(-15), 0, twipsX(3135), twipsY(30));

    picFrame = new QFrame(client);
    picFrame->setObjectName(QStringLiteral("picFrame"));
    picFrame->setAutoFillBackground(true);
    picFrame->setGeometry(twipsX(75), twipsY(870), twipsX(6375), twipsY(1500));
    const struct { int l, t, w, h; } lines[4] = {
        {0, 75, 30, 1410}, {15, 75, 6345, 30}, {6345, 90, 30, 1410}, {15, 1470, 6345, 30}};
    for (int i = 0; i < 4; ++i) {
        fmLine[i] = new line3d(picFrame);
        fmLine[i]->setColor1(controls::kButtonShadow);
        fmLine[i]->setColor2(controls::kButtonHighlight);
        fmLine[i]->setGeometry(twipsX(lines[i].l), twipsY(lines[i].t), twipsX(lines[i].w), twipsY(lines[i].h));
    }
    Label2 = new QLabel(QStringLiteral("Add New Media"), picFrame);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    // The label lies over the top line and is filled, so the caption interrupts the border as in a
    // group box.
    Label2->setAutoFillBackground(true);
    Label2->move(twipsX(120), 0);
    Label2->adjustSize();

    tbDrives = new DriveBar(picFrame);
    tbDrives->setObjectName(QStringLiteral("tbDrives"));
    tbDrives->setGeometry(twipsX(105), twipsY(255), twipsX(1440), twipsY(630));
    tbDrives->setButtonWidth(80);
    tbDrives->addButton(QStringLiteral("KC"), DriveBar::Button, QIcon(), QString(), QStringLiteral("Initializing..."));
    connect(tbDrives, &DriveBar::buttonClick, this, &frmMain::tbDrives_Click);
    connect(tbDrives, &DriveBar::buttonRightClick, this, &frmMain::tbDrives_RightClick);

    // The bar as the window stores it: read from its property set, so its
    // timers take the stored delays from the start (setters hand them over
    // only at the next release).
    ScrollBar1 = new ScrollBar(picFrame);
    ScrollBar1->setGeometry(twipsX(105), twipsY(930), twipsX(6135), twipsY(240));
    {
        controls::PropertyBag bag;
        bag.write(QStringLiteral("Max"), 50, 32767);
        bag.write(QStringLiteral("LargeChange"), 1170, 1);
        bag.write(QStringLiteral("SmallChange"), 15, 1);
        bag.write(QStringLiteral("RepeatDelay"), 100, 250);
        bag.write(QStringLiteral("RepeatSpeedDelay"), 10, 50);
        bag.write(QStringLiteral("WheelScroll"), true, false);
        bag.write(QStringLiteral("ShowFocus"), false, true);
        bag.write(QStringLiteral("Orientation"), 1, 0);
        bag.write(QStringLiteral("FillColor"), controls::kButtonFace, 0xFFFFFF);
        bag.write(QStringLiteral("BarDownColor"), controls::kButtonLight, 0xC0C0C0);
        ScrollBar1->readProperties(bag);
    }
    // The bar's value is in twips.
    const auto followBar = [this](qint32 value) { tbDrives->move(ScrollBar1->x() - twipsX(value), tbDrives->y()); };
    // At value 1500 and 15 twips to a pixel, the drive buttons stand 100 pixels left of the scroll
    // bar's own x; at 0 the two are flush.
    connect(ScrollBar1, &ScrollBar::Scroll, this, followBar);
    connect(ScrollBar1, &ScrollBar::Change, this, followBar);

    Label1 = new QLabel(QStringLiteral("Click drive button or \"Virtual\" to add media. Right-click to show media in list."),
                        picFrame);
    QPalette dark = Label1->palette();
    dark.setColor(QPalette::WindowText, dark.color(QPalette::Shadow));
    Label1->setPalette(dark);
    Label1->move(twipsX(120), twipsY(1230));
    Label1->adjustSize();

    Picture3 = new QLabel(client);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->setGeometry(twipsX(6465), twipsY(945), twipsX(3285), twipsY(1425));
    Picture3->setPixmap(makeLogo(Picture3->size()));
    Picture3->setCursor(Qt::PointingHandCursor);

    Frame2 = new QGroupBox(QStringLiteral("Noname database"), client);
    QFont frameFont = Frame2->font();
    frameFont.setBold(true);
    Frame2->setFont(frameFont);
    Frame2->setGeometry(twipsX(75), twipsY(3660), twipsX(8970), twipsY(2565));

    List1 = new QTreeView(Frame2);
    model_ = new DiskListModel(List1);
    List1->setModel(model_);
    List1->setObjectName(QStringLiteral("List1"));
    QFont listFont = font();
    listFont.setBold(false); // not the frame's bold caption
    List1->setFont(listFont);
    List1->setRootIsDecorated(false);
    // Lets the view compute scroll positions without measuring each row, which counts in a list of
    // many thousand disks.
    List1->setUniformRowHeights(true);
    List1->setAllColumnsShowFocus(true);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setContextMenuPolicy(Qt::CustomContextMenu);
    List1->header()->setSectionsMovable(true);
    List1->header()->setSectionsClickable(true);
    // A stretched last column would follow the window's width; without it the width that SaveSetup
    // stores is the one the user set.
    List1->header()->setStretchLastSection(false);
    List1->header()->setMinimumSectionSize(1);
    List1->setGeometry(twipsX(105), twipsY(240), twipsX(3345), twipsY(2265));
    // The view's own sorting stays off. The click goes to List1_ColumnClick, which chooses the
    // order and sorts the model itself.
    connect(List1->header(), &QHeaderView::sectionClicked, this, &frmMain::List1_ColumnClick);

    tmpPic = new QLabel(client);
    tmpPic->setObjectName(QStringLiteral("tmpPic"));
    tmpPic->hide();

    listDrives = new QComboBox(client);
    listDrives->setObjectName(QStringLiteral("listDrives"));
    listDrives->setGeometry(twipsX(945), twipsY(7095), twipsX(3225), twipsY(330));
    listDrives->hide();
    // Selecting a drive, by the user or by code, is remembered (listDrives_Click).
    connect(listDrives, &QComboBox::currentIndexChanged, this, [this] { listDrives_Click(); });

    // Seven panels, of which the first takes the spare width and shows the catalogue's path. The
    // others are as wide as their texts need, so a longer text in one of them leaves less room for
    // the path.
    for (int i = 0; i < 7; ++i) {
        auto* panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panels_ << panel;
        statusBar()->addWidget(panel, i == 0 ? 1 : 0);
    }
    statusBar()->setSizeGripEnabled(true);
}

// Registers the item in actions_ under its name, through which wire(), setItemEnabled and
// setItemVisible find it. A second item of the same name would replace the first there, so names
// must be unique.
QAction* frmMain::addItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    actions_.insert(name, a);
    return a;
}

// The object names given here are lookup keys. The menus are found again by findChild, the items
// and separators through actions_. A name changed here must be changed at each of its uses too,
// because the compiler cannot notice a mismatch.
void frmMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    const auto top = [&](const QString& name, const QString& caption) {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(name);
        actions_.insert(name, m->menuAction());
        return m;
    };
    const auto sep = [&](QMenu* m, const QString& name) {
        QAction* s = m->addSeparator();
        s->setObjectName(name);
        actions_.insert(name, s);
    };

    QMenu* file = top(QStringLiteral("mnuFile"), QStringLiteral("File"));
    addItem(file, QStringLiteral("mnuNew"), QStringLiteral("New Database..."));
    addItem(file, QStringLiteral("mnuOpenDatabase"), QStringLiteral("Open Database..."));
    QMenu* recent = file->addMenu(QStringLiteral("Recent Database Files"));
    recentMenu_ = recent;
    // The submenu is filled each time it opens, in addition to the refill after a file was added
    // to the list.
    connect(recent, &QMenu::aboutToShow, this, &frmMain::LoadRecentMenu);
    recent->setObjectName(QStringLiteral("mnuRecentFiles"));
    actions_.insert(QStringLiteral("mnuRecentFiles"), recent->menuAction());
    sep(recent, QStringLiteral("resclsp"));
    addItem(recent, QStringLiteral("mnuClearRecentFiles"), QStringLiteral("Clear recent files list"));
    sep(file, QStringLiteral("splmerge"));
    addItem(file, QStringLiteral("mnuMerge"), QStringLiteral("Merge Database..."));
    addItem(file, QStringLiteral("mnuShowMergeLog"), QStringLiteral("Show last merge-log..."));
    sep(file, QStringLiteral("splitter1"));
    // Exit goes through close(), so it takes the same way as the close box: closeEvent, and from
    // there Form_Unload.
    connect(addItem(file, QStringLiteral("mnuExit"), QStringLiteral("Exit")), &QAction::triggered, this,
            &QWidget::close);

    QMenu* fav = top(QStringLiteral("mnuFavorites"), QStringLiteral("Favorites"));
    addItem(fav, QStringLiteral("mnuAddToFavorites"), QStringLiteral("Add to Favorites..."));
    addItem(fav, QStringLiteral("mnuOrganizeFavorites"), QStringLiteral("Organize Favorites..."));
    sep(fav, QStringLiteral("splfav"));
    actions_.value(QStringLiteral("splfav"))->setVisible(false);

    QMenu* search = top(QStringLiteral("mnuSearch"), QStringLiteral("Search"));
    addItem(search, QStringLiteral("mnuFindDisk"), QStringLiteral("Find Media Title..."), QKeySequence(Qt::CTRL | Qt::Key_D));
    addItem(search, QStringLiteral("mnuFindNextDisk"), QStringLiteral("Find Next Media Title..."), QKeySequence(Qt::Key_F3));
    sep(search, QStringLiteral("spldisk"));
    addItem(search, QStringLiteral("mnuFindFile"), QStringLiteral("Find Item..."), QKeySequence(Qt::CTRL | Qt::Key_F));

    QMenu* tools = top(QStringLiteral("mnuTools"), QStringLiteral("Advanced"));
    addItem(tools, QStringLiteral("mnuEditDatabase"), QStringLiteral("Database Properties..."));
    sep(tools, QStringLiteral("splec"));
    addItem(tools, QStringLiteral("mnuEditCat"), QStringLiteral("Edit Categories..."));
    addItem(tools, QStringLiteral("mnuLoaners"), QStringLiteral("Edit Loaners..."));
    sep(tools, QStringLiteral("splitter4"));
    addItem(tools, QStringLiteral("mnuCompactDB"), QStringLiteral("Compact Database..."));
    sep(tools, QStringLiteral("splitter2"));
    addItem(tools, QStringLiteral("mnuSetPassword"), QStringLiteral("Set Database Password..."));
    sep(tools, QStringLiteral("splsettings"));
    addItem(tools, QStringLiteral("mnuSettings"), QStringLiteral("Settings..."));

    QMenu* reports = top(QStringLiteral("mnuReports"), QStringLiteral("Reports"));
    addItem(reports, QStringLiteral("mnuRepListOfDisks(0)"), QStringLiteral("Disks (A..Z)*..."));
    addItem(reports, QStringLiteral("mnuRepListOfDisks(1)"), QStringLiteral("Disks (0..9)"));
    sep(reports, QStringLiteral("splsort"));
    addItem(reports, QStringLiteral("mnuRepListOfLoanedDisks(0)"), QStringLiteral("Loaned Disks (A..Z)..."));
    addItem(reports, QStringLiteral("mnuRepListOfLoanedDisks(1)"), QStringLiteral("Loaned Disks (0..9)..."));
    sep(reports, QStringLiteral("spl03"));
    addItem(reports, QStringLiteral("mnuReportListLoanerMedias"), QStringLiteral("List Loaner Medias..."));
    addItem(reports, QStringLiteral("mnuReportLoanHistory"), QStringLiteral("Loan History..."));
    sep(reports, QStringLiteral("spl0"));
    QMenu* plugins = reports->addMenu(QStringLiteral("Plugins"));
    plugins->setObjectName(QStringLiteral("mnuPlugin"));
    actions_.insert(QStringLiteral("mnuPlugin"), plugins->menuAction());
    addItem(plugins, QStringLiteral("mnuPlugins(0)"), QStringLiteral("No plugins"));

    QMenu* art = top(QStringLiteral("mnuArtWork"), QStringLiteral("Art work"));
    addItem(art, QStringLiteral("mnuCovers"), QStringLiteral("Cover Maker..."));

    QMenu* help = top(QStringLiteral("mnuHelp"), QStringLiteral("Help"));
    addItem(help, QStringLiteral("mnuHelpFile"), QStringLiteral("Help..."), QKeySequence(Qt::Key_F1));
    addItem(help, QStringLiteral("mnuQuickGuide"), QStringLiteral("Quick Guide... (Internet)"));
    sep(help, QStringLiteral("splHlp01"));
    addItem(help, QStringLiteral("mnuCheckProductUpdates"), QStringLiteral("Check Product Updates..."));
    addItem(help, QStringLiteral("mnuWhatsNew"), QStringLiteral("What's new?..."));
    addItem(help, QStringLiteral("mnuAbout"), QStringLiteral("About..."));

    // The two popups stay out of the menu bar.
    mnuRecord = new QMenu(this);
    mnuRecord->setObjectName(QStringLiteral("mnuRecord"));
    addItem(mnuRecord, QStringLiteral("mnuShowRecordIndex"), QStringLiteral("Open disk index"));
    addItem(mnuRecord, QStringLiteral("mnuShowDescription"), QStringLiteral("Show description..."), QKeySequence(Qt::Key_F2));
    sep(mnuRecord, QStringLiteral("eSplit"));
    addItem(mnuRecord, QStringLiteral("mnuEdit"), QStringLiteral("Edit Disk Description..."), QKeySequence(Qt::CTRL | Qt::Key_E));
    sep(mnuRecord, QStringLiteral("splitter3"));
    addItem(mnuRecord, QStringLiteral("mnuDeleteRecord"), QStringLiteral("Delete this entry..."), QKeySequence(Qt::Key_Delete));
    sep(mnuRecord, QStringLiteral("mnuAlignSplitter"));
    connect(addItem(mnuRecord, QStringLiteral("mnuDivideWidths"), QStringLiteral("Divide columns width")),
            &QAction::triggered, this, &frmMain::AutoSizeItems);
    sep(mnuRecord, QStringLiteral("spl10"));
    addItem(mnuRecord, QStringLiteral("mnuLoaner"), QStringLiteral("Set/Clear Loaner..."), QKeySequence(Qt::Key_F8));
    sep(mnuRecord, QStringLiteral("mnuListOfMediasLoanedBySpl"));
    addItem(mnuRecord, QStringLiteral("mnuListOfMediasLoanedBy"), QStringLiteral("List all medias loaned by  ..."));

    mnuToolbar = new QMenu(this);
    mnuToolbar->setObjectName(QStringLiteral("mnuToolbar"));
    QAction* labels = addItem(mnuToolbar, QStringLiteral("mnuShowTextLabels"), QStringLiteral("Show textlabels"));
    labels->setCheckable(true);
    connect(labels, &QAction::triggered, this, [this] {
        // QAction flips its own check mark; the command flips it, so undo Qt's flip first.
        QAction* a = actions_.value(QStringLiteral("mnuShowTextLabels"));
        // Starting from checked, Qt clears the mark, this line sets it again, and the command
        // clears it for good. setChecked does not emit triggered, so the handler does not call
        // itself.
        a->setChecked(!a->isChecked());
        mnuShowTextLabels_Click();
    });
}

// Makes the toolbar from a table in which a row without a key stands for a separator. Each button
// is kept under its key in buttons_, where its check state is read, and in actions_, where
// setItemEnabled finds it. The same key chooses the branch in Toolbar1_ButtonClick, so a new row
// needs a branch there as well.
void frmMain::AddToolbarButtons()
{
    struct Button {
        const char* key;
        const char* caption;
        int image;
        bool check;
        const char* tip;
    };
    static const Button table[] = {
        {"tbNew", "New", 14, false, "Create new database..."},
        {"tbOpen", "Open", 15, false, "Open database..."},
        {nullptr, nullptr, 0, false, nullptr},
        {"tbPrint", "Print", 19, false, "Print Disks (A..Z)..."},
        {nullptr, nullptr, 0, false, nullptr},
        {"tbCompact", "Compact", 10, false, "Compact database."},
        {"tbDBEdit", "Properties", 13, false, "Edit database properties..."},
        {nullptr, nullptr, 0, false, nullptr},
        {"tbFindDisk", "Medias", 11, false, "Search for a disk..."},
        {"tbFindFile", "Items", 12, false, "Search for any items..."},
        {nullptr, nullptr, 0, false, nullptr},
        {"tbAutoNotify", "Detect!", 21, true, "Auto detect CD when inserted."},
        {"tbAutoScan", "Scan!", 18, true, "Auto scan Media upon insert."},
        {"tbScanFiles", "Files!", 20, true, "Scan files on disk."},
        {"tbForceAudioCD", "CDA!", 23, true, "Force Tarnell to detect inserted cd's as AUDIO CD's."},
        {nullptr, nullptr, 0, false, nullptr},
        {"tbAbout", "About", 16, false, "About Tarnell..."},
    };
    for (const Button& b : table) {
        if (!b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        QAction* a = Toolbar1->addAction(ImageList1::icon(b.image), QString::fromLatin1(b.caption));
        const QString key = QString::fromLatin1(b.key);
        a->setObjectName(key);
        a->setToolTip(QString::fromLatin1(b.tip));
        // Qt flips a checkable action before it emits triggered, so Toolbar1_ButtonClick reads the
        // new state.
        a->setCheckable(b.check);
        buttons_.insert(key, a);
        actions_.insert(key, a);
        connect(a, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
}

// The plain buttons start the same commands as the menu items. The check buttons only copy their
// new state into the settings in memory, and SaveSetup writes it to the store later.
void frmMain::Toolbar1_ButtonClick(const QString& key)
{
    AppSettings& s = appSettings();
    const auto pressed = [&] { return buttons_.value(key)->isChecked(); };
    namespace cat = tarnell::catalogue;
    if (key == QLatin1String("tbNew"))
        cat::mnuNew_Click(this);
    else if (key == QLatin1String("tbOpen"))
        cat::mnuOpenDatabase_Click(this);
    else if (key == QLatin1String("tbCompact"))
        cat::mnuCompactDB_Click(this);
    else if (key == QLatin1String("tbDBEdit"))
        cat::mnuEditDatabase_Click(this);
    else if (key == QLatin1String("tbFindDisk"))
        FindDiskTitle(false);
    else if (key == QLatin1String("tbFindFile"))
        frmFindFiles::ShowSearchWindow(this);
    else if (key == QLatin1String("tbPrint"))
        mnuRepListOfDisks_Click(0);
    else if (key == QLatin1String("tbAbout"))
        mnuAbout_Click();
    else if (key == QLatin1String("tbAutoNotify"))
        s.AutoNotify = pressed();
    else if (key == QLatin1String("tbAutoScan"))
        s.AutoScan = pressed();
    else if (key == QLatin1String("tbScanFiles"))
        s.ScanFiles = pressed();
    else if (key == QLatin1String("tbForceAudioCD"))
        s.sForceAudioCD = pressed();
}

// Flips the item's mark and then makes the toolbar match it: texts, button style and the stored
// "ToolbarCaptions". Since it always flips, a caller that wants a certain state has to set the
// opposite one first.
void frmMain::mnuShowTextLabels_Click()
{
    QAction* item = actions_.value(QStringLiteral("mnuShowTextLabels"));
    item->setChecked(!item->isChecked());
    const QList<QAction*> all = Toolbar1->actions();
    const bool show = item->isChecked();
    // Captions are matched by position, separators included, so SavedButtonCaptions must have been
    // taken from the same actions in the same order. The second bound stops the loop when fewer
    // captions were saved, for example none yet.
    for (int i = 0; i < all.size() && i < SavedButtonCaptions.size(); ++i) {
        if (!all[i]->isSeparator())
            all[i]->setText(show ? SavedButtonCaptions[i] : QString());
    }
    Toolbar1->setToolButtonStyle(show ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    writeSettings({{QStringLiteral("ToolbarCaptions"), settings::fromSwitch(show)}});
    // Lets the toolbar take its new height first, so that Form_Resize measures the client area as
    // it is afterwards.
    QCoreApplication::processEvents();
    Form_Resize();
}

// The header flips its own indicator on a click; the list keeps its order itself.
void frmMain::List1_ColumnClick(int column)
{
    // The remembered column counts from 1. A click on the title, column 2, remembers 3; the next
    // click finds 3 with ascending order and turns to descending, and a third one goes back to
    // ascending. Another column starts ascending.
    const int header = column + 1;
    const Qt::SortOrder order = (header == rememberedSortColumn_ && sortOrder_ == Qt::AscendingOrder)
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    sortColumn_ = column;
    sortOrder_ = order;
    model_->sort(column, order);
    List1->header()->setSortIndicator(column, order);
    rememberedSortColumn_ = header;
    // Stored counting from 0, with "0" for ascending, which is how LoadSetup reads both keys back.
    writeSettings({{QStringLiteral("MainKey"), QString::number(column)},
                   {QStringLiteral("MainT"), order == Qt::AscendingOrder ? QStringLiteral("0") : QStringLiteral("1")}});
}

// Keys of the main group written while the program runs. A store that cannot
// be written keeps them in memory (the next save takes them along); the
// program goes on, and shutting down tells the user when they never got out.
void frmMain::writeSettings(const QList<std::pair<QString, QString>>& values)
{
    SettingsStore::Batch batch(store());
    for (const auto& [key, value] : values)
        store().setValue(QStringLiteral("General"), key, value);
}

void frmMain::AutoSizeItems()
{
    // Gives each column the same share of the list's width, less 60 twips. At 9000 twips and ten
    // columns that is 840 twips, or 56 pixels of 15 twips each. The early return avoids dividing
    // by zero before the headers are set, and the lower limit of one pixel keeps a width from
    // becoming zero or negative in a narrow list.
    const int columns = model_->columnCount();
    if (columns == 0)
        return;
    const double width = toTwipsX(List1->width()) / columns - 60;
    for (int i = 0; i < columns; ++i)
        List1->setColumnWidth(i, std::max(1, twipsX(width)));
}

// --- layout ----------------------------------------------------------------------------

void frmMain::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    Form_Resize();
}

void frmMain::Form_Resize()
{
    ScalePanes();
    Timer1.start();
}

// Lengths as the window has always been laid out, in twips converted to pixels;
// the client area starts below the toolbar and ends above the status bar.
void frmMain::ScalePanes()
{
    QWidget* client = centralWidget();
    // A resize can arrive while the widgets are still being built; the central widget is made
    // before the list, so both are tested.
    if (!client || !List1)
        return;
    const int innerW = client->width();
    const int innerH = client->height();
    line3d1->resize(innerW, line3d1->height());
    // Line, panel and list frame are stacked from the top, each placed from the one above, so this
    // order must stay. At 15 twips to a pixel the line is at 1, the panel at 1 + 4 = 5, and the
    // frame at 5 + 100 + 3 = 108.
    line3d1->move(line3d1->x(), twipsY(15));
    picFrame->move(picFrame->x(), line3d1->y() + twipsY(60));
    Frame2->move(Frame2->x(), picFrame->y() + picFrame->height() + twipsY(45));
    Frame2->resize(Frame2->width(), std::max(0, innerH - Frame2->y()));

    QLabel* panel1 = panels_.front();
    // The path is fitted anew in each layout, because the room for it changes with the window and
    // with the texts of the other panels.
    const int fit = std::max(0, panel1->width() - 5);
    if (!SilentUpdateCheck) // meanwhile the panel says the check runs
        panel1->setText(QLTModule::CompactPath(currentCatalogPathForDisplay(), fit, panel1->fontMetrics()));

    // The picture keeps its size, so its width is taken off before the panel gets the rest. The
    // lower limit of 0 here and below keeps a very small window from asking for negative sizes.
    picFrame->resize(std::max(0, innerW - 2 * picFrame->x() - Picture3->width() - twipsX(60)), picFrame->height());
    Frame2->resize(std::max(0, innerW - 2 * Frame2->x()), Frame2->height());
    // One and a half times the top margin stays free: with the list at y = 16 that is 24 pixels,
    // 16 above and 8 below.
    List1->resize(std::max(0, Frame2->width() - 2 * List1->x()), std::max(0, Frame2->height() - int(1.5 * List1->y())));
    ScrollBar1->resize(std::max(0, picFrame->width() - 2 * ScrollBar1->x()), ScrollBar1->height());
    Picture3->move(picFrame->x() + picFrame->width() + twipsX(45), picFrame->y() + twipsY(75));
    fmLine[1]->resize(std::max(0, picFrame->width() - 2 * fmLine[1]->x()), fmLine[1]->height());
    fmLine[2]->move(picFrame->width() - fmLine[2]->width(), fmLine[2]->y());
    fmLine[3]->resize(std::max(0, picFrame->width() - 2 * fmLine[1]->x()), fmLine[3]->height());

    // The pixels by which the drive buttons exceed the visible room. With buttons 700 wide, a
    // panel of 600 and margins of 7, it is 700 - 586 = 114, which at 15 twips to a pixel sets the
    // maximum to 1710. Without an overflow the bar is disabled. Either way it returns to 0, so a
    // resize shows the first drives again.
    const int overflow = tbDrives->width() - (picFrame->width() - 2 * twipsX(105));
    try {
        if (overflow < 1) {
            ScrollBar1->setEnabledProperty(false);
            ScrollBar1->setValue(0);
        } else {
            ScrollBar1->setMax(int(nearest(toTwipsX(overflow))));
            ScrollBar1->setEnabledProperty(true);
            ScrollBar1->setValue(0);
        }
    } catch (const tarnell::Error&) {
        // a layout step that fails is skipped
    }
}

// --- settings ----------------------------------------------------------------------------

// Reads the main group and lays the window out from it. A value that does not
// convert takes its default and the rest is still read; the failures are told
// once, written to "debug.txt" and that file is opened.
void frmMain::LoadSetup()
{
    AppSettings& s = appSettings();
    SetupReader in(store());
    readMainGroup(in, s, Globals::LastDir);

    // Without a screen 1024 by 768 is assumed. The default size is two thirds of the screen: 1024
    // - 341 = 683 by 768 - 256 = 512 pixels.
    const QSize screen = this->screen() ? this->screen()->availableGeometry().size() : QSize(1024, 768);
    const double w = in.number(QStringLiteral("mWWidth"), toTwipsX(screen.width() - screen.width() / 3));
    const double h = in.number(QStringLiteral("mWHeight"), toTwipsY(screen.height() - screen.height() / 3));
    // Only 2, maximised, is acted on. The normal size is set before it, so the window has a size
    // to return to when it is restored.
    const int state = int(in.number(QStringLiteral("mWState"), isMaximized() ? 2 : 0));
    resize(std::max(1, twipsX(w)), std::max(1, twipsY(h)));
    if (state == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
    // A hidden window gets its resize event only when shown: lay it out now, as
    // the resize always did.
    if (layout())
        layout()->activate();
    ScalePanes();
    QCoreApplication::processEvents();

    // When this key is absent the columns are first divided evenly; the loop then applies the
    // widths and positions that are stored.
    if (in.number(QStringLiteral("MainCol0"), -1) == -1)
        AutoSizeItems();
    // Form_Load must have set the headers by now, or there would be no columns to restore.
    const int columns = model_->columnCount();
    QHeaderView* header = List1->header();
    // The keys count from 1: "mLW3" and "MainColPos3" belong to model column 2, the title. A width
    // below one pixel is raised to one, so no column disappears.
    for (int i = 1; i <= columns; ++i) {
        const double width = in.number(QStringLiteral("mLW%1").arg(i), toTwipsX(List1->width()) / columns - 30);
        List1->setColumnWidth(i - 1, std::max(1, twipsX(std::max(1.0, width))));
        // The default is the column's present place, so a missing key moves nothing; a place
        // outside the columns is ignored.
        const int position = in.leadingNumber(QStringLiteral("MainColPos%1").arg(i), qint16(header->visualIndex(i - 1)));
        if (position >= 0 && position < columns)
            header->moveSection(header->visualIndex(i - 1), position);
    }

    readPluginSwitches(in, s);
    // The recent-catalogue menu is filled by its own command.

    sortColumn_ = in.leadingNumber(QStringLiteral("MainKey"), 0);
    // A stored column that does not exist falls back to the first one, because this number is
    // passed on to the header and the model.
    if (sortColumn_ < 0 || sortColumn_ >= columns)
        sortColumn_ = 0;
    sortOrder_ = in.leadingNumber(QStringLiteral("MainT"), 0) == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    header->setSortIndicatorShown(true);
    header->setSortIndicator(sortColumn_, sortOrder_);
    // Form_Load opens a catalogue only later; the two members set above are what LoadListOfDisks
    // sorts by after each fill.
    model_->sort(sortColumn_, sortOrder_);

    readFont(in, s);
    readLastGroup(in, s);
    // From here on SaveSetup may write. The flag comes after the last group was read, so an
    // exception on the way leaves the stored values alone.
    setupLoaded_ = true;

    if (in.failures().isEmpty())
        return;
    // The box names just the first failure, while the file lists all of them, one to a line.
    const SetupReader::Failure& first = in.failures().front();
    QStringList log;
    for (const SetupReader::Failure& f : in.failures()) {
        log << QStringLiteral("[%1] %2=%3: %4 (%5); the default is used.")
                   .arg(f.section, f.key, f.value, f.description)
                   .arg(f.number);
    }
    const QString debugFile = QLTModule::UserDataPath() + QStringLiteral("debug.txt");
    QLTModule::WriteTextFile(log.join(QStringLiteral("\r\n")), debugFile, false);
    dialogs::errorBox(QStringLiteral("Error loading configuration.\n") + first.description + QStringLiteral("\nCode ")
                      + QString::number(first.number));
    QLTModule::ShellExecuteVerb(debugFile, QLTModule::UserDataPath(), this, QString(), QString());
}

// Offers the last catalogue only if the setting asks for it, the file exists and it is not the one
// already open. Unlike the start in Form_Load, it asks before opening.
void frmMain::CheckLoadLast()
{
    if (!appSettings().LoadLast)
        return;
    const QString last = store().value(QStringLiteral("General"), QStringLiteral("DB"));
    if (!QLTModule::FileExists(last) || tarnell::catalogue::IsCurrentCatalogue(last))
        return;
    if (dialogs::msgBox(QStringLiteral("[") + last + QStringLiteral("]\nLoad last database now?"),
                        dialogs::Icon::Question, dialogs::Buttons::YesNo)
        == dialogs::Answer::Yes)
        tarnell::catalogue::OpenDatabase(last, QString(), this);
}

// Writes the main group back. Nothing is written before the settings were
// loaded, so values never read cannot overwrite the stored ones.
void frmMain::SaveSetup()
{
    if (!setupLoaded_)
        return;
    using namespace tarnell::settings;
    const AppSettings& s = appSettings();
    SettingsStore& st = store();
    SettingsStore::Batch batch(st);
    const QString g = QStringLiteral("General");
    const auto put = [&](const QString& key, const QString& value) { st.setValue(g, key, value); };
    // With no catalogue open, the path kept by Form_Load is written instead, so a start that could
    // not open the last catalogue does not erase its entry.
    put(QStringLiteral("DB"),
        Globals::CurrentCatalogPath.isEmpty() ? keptLastCatalogue_ : currentCatalogPathForDisplay());
    put(QStringLiteral("LastDir"), Globals::LastDir);
    put(QStringLiteral("AutoEject"), fromBoolean(s.AutoEject));
    for (int i = 0; i < 5; ++i)
        put(QStringLiteral("ExDrvTyp%1").arg(i), fromBoolean(s.ExDrvTyp[i]));
    put(QStringLiteral("AutoNotify"), fromSwitch(s.AutoNotify));
    put(QStringLiteral("AutoScan"), fromSwitch(s.AutoScan));
    put(QStringLiteral("ScanFiles"), fromSwitch(s.ScanFiles));
    put(QStringLiteral("ScanID3"), fromBoolean(s.ScanID3));
    put(QStringLiteral("ScanWave"), fromBoolean(s.ScanWave));
    put(QStringLiteral("ScanAVI"), fromBoolean(s.ScanAVI));
    put(QStringLiteral("ShowSplash"), fromBoolean(s.ShowSplash));
    put(QStringLiteral("GetFreeDB"), fromBoolean(s.GetFreeDB));
    put(QStringLiteral("AUDIO_CD_AutoCategory"), s.AUDIO_CD_AutoCategory);
    put(QStringLiteral("FreeDBEmail"), s.FreeDBEmail);
    put(QStringLiteral("FreeDBServer"), s.FreeDBServer);
    put(QStringLiteral("FreeDBLocalDBPath"), s.FreeDBLocalDBPath);
    put(QStringLiteral("FreeDBUseLocalDB"), fromBoolean(s.FreeDBUseLocalDB));
    put(QStringLiteral("sNeedFocusToScan"), fromTrueFalse(s.sNeedFocusToScan));
    put(QStringLiteral("sForceAudioCD"), fromTrueFalse(s.sForceAudioCD));
    put(QStringLiteral("AutoUpdate"), fromBoolean(s.AutoUpdate));
    put(QStringLiteral("UpdateURL"), MainState::UpdateAddress);
    QHeaderView* header = List1->header();
    for (int i = 1; i <= model_->columnCount(); ++i) {
        // Widths go out in twips and come back through twipsX, so they keep their measure when the
        // screen's resolution changes.
        put(QStringLiteral("mLW%1").arg(i), fromNumber(nearest(toTwipsX(List1->columnWidth(i - 1)))));
        put(QStringLiteral("MainColPos%1").arg(i), QString::number(header->visualIndex(i - 1)));
    }
    // The size is written only in the normal state; otherwise the size of a maximised window would
    // replace the one to return to. A minimised window is stored as state 0, so the next start
    // does not come up minimised.
    const bool minimized = isMinimized();
    const bool maximized = isMaximized();
    if (!minimized && !maximized) {
        put(QStringLiteral("mWWidth"), fromNumber(nearest(toTwipsX(width()))));
        put(QStringLiteral("mWHeight"), fromNumber(nearest(toTwipsY(height()))));
    }
    put(QStringLiteral("mWState"), maximized ? QStringLiteral("2") : QStringLiteral("0"));
    put(QStringLiteral("LoadLast"), fromBoolean(s.LoadLast));
    put(QStringLiteral("AutoCompact"), fromBoolean(s.AutoCompact));
    // ScanID3 and ScanAVI go out under a second key as well, "ScanMp3" and "ScanMovie". Both keys
    // take the same member, so they always agree.
    put(QStringLiteral("ScanMp3"), fromBoolean(s.ScanID3));
    put(QStringLiteral("ScanWave"), fromBoolean(s.ScanWave));
    put(QStringLiteral("ScanMovie"), fromBoolean(s.ScanAVI));
    // Twenty switches, "FileType0" to "FileType19", in a section of their own; put() cannot serve
    // here because it writes to "General".
    for (int i = 0; i < 20; ++i)
        st.setValue(QStringLiteral("FileInfoPlugin"), QStringLiteral("FileType%1").arg(i), fromBoolean(s.FileInfoPlugin[i]));
    for (int i = 0; i < 20; ++i)
        st.setValue(QStringLiteral("AutoKeywordPlugin"), QStringLiteral("FileType%1").arg(i), fromBoolean(s.AutoKeywordPlugin[i]));
    const FontSettings& f = s.Font;
    put(QStringLiteral("font_FontBold"), fromBoolean(f.FontBold));
    put(QStringLiteral("font_CharSet"), fromNumber(f.CharSet));
    put(QStringLiteral("font_Italic"), fromBoolean(f.Italic));
    put(QStringLiteral("font_Name"), f.Name);
    put(QStringLiteral("font_Size"), fromNumber(f.Size, 4));
    put(QStringLiteral("font_Strikethrough"), fromBoolean(f.Strikethrough));
    put(QStringLiteral("font_Underline"), fromBoolean(f.Underline));
    put(QStringLiteral("font_Weight"), fromNumber(f.Weight));
    put(QStringLiteral("DiskSearchKey"), s.DiskSearchKey);
    put(QStringLiteral("TBDrivesShowVolumeLabels"), fromBoolean(s.TBDrivesShowVolumeLabels));
}

// --- loading and unloading -----------------------------------------------------------------

void frmMain::loadFailed(const QString& description, qint32 number)
{
    // Takes the wait cursor off so the box can be used normally; the later restore in Form_Load
    // then finds nothing to undo, which Qt allows. The program does not end here: the timer
    // started below fires from the event loop, and until then Form_Load goes on with its next
    // step.
    QApplication::restoreOverrideCursor();
    dialogs::errorBox(QStringLiteral("MAIN_LOAD():\n") + description + QStringLiteral("\nCode ") + QString::number(number)
                      + QStringLiteral("\n\nTIP:\nPlease check that the libraries Tarnell is built on (Qt 6 and SQLCipher) "
                                       "are properly installed.\n\nYou can get more info about them here :\n"
                                       "https://packages.debian.org/bookworm/libsqlcipher0"));
    EndTimer.start();
}

// Each step relies on earlier ones. The headers must be set before LoadSetup restores columns, the
// toolbar must exist before its captions are saved, and the captions must be saved before the
// label setting can hide them. The reader named direct serves the values needed ahead of LoadSetup
// or apart from it. The step numbers have gaps and serve only the hook.
void frmMain::Form_Load(const QString& commandLine)
{
    // Each step runs; a step that fails is told and ends the program shortly after.
    const auto step = [this](int number, const std::function<void()>& work) {
        try {
            // The hook runs inside the try block, so an exception it throws is handled like a
            // failure of the step itself.
            if (loadStepHook_)
                loadStepHook_(number);
            work();
        } catch (const tarnell::Error& e) {
            loadFailed(e.description(), e.number());
        } catch (const std::exception& e) {
            loadFailed(QString::fromLocal8Bit(e.what()), 0);
        }
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AppSettings& s = appSettings();
    SetupReader direct(store());

    step(2, [&] {
        QPalette pal = picFrame->palette();
        pal.setColor(QPalette::Window, controls::toQColor(controls::kButtonFace, pal));
        picFrame->setPalette(pal);
    });
    step(3, [&] { MainState::DebugMode = direct.text(QStringLiteral("Debug"), QString()) == QLatin1String("1"); });
    step(4, [&] {
        // Removes the report of an earlier run. This has to come before LoadSetup, which writes
        // the file anew when a stored value does not convert.
        const QString debugFile = QLTModule::UserDataPath() + QStringLiteral("debug.txt");
        if (QLTModule::FileExists(debugFile))
            QFile::remove(debugFile);
    });
    // Stays set across the processEvents calls below, so code that runs inside them can tell that
    // the start is still under way.
    MainState::MainLoading = true;
    QLTModule::WindowsVersionInfo version;
    step(6, [&] { version = QLTModule::GetWindowsVersion(); });
    // Read ahead of the other settings, because the splash window comes up before LoadSetup runs.
    step(7, [&] { s.ShowSplash = direct.boolean(QStringLiteral("ShowSplash"), true); });
    step(8, [&] {
        if (s.ShowSplash) {
            // True for platform "nt" from major version 5 on; 4 is not enough. It is set before
            // the splash window is made, which shows itself at once.
            MainState::SplashFade = version.Platform.toLower() == QLatin1String("nt") && version.Major > 4;
            splash_ = new frmSplash; // shows itself
        }
    });
    QCoreApplication::processEvents();
    step(10, [&] { setWindowTitle(MainState::AppName); });
    // A path with blanks arrives in quotes, and no quote may stay in the file name. A path given
    // here takes precedence over the last catalogue further down.
    step(11, [&] { MainState::StartCatalogPath = QString(commandLine).remove(QLatin1Char('"')); });
    step(13, [&] {
        QStringList headers;
        for (const char* h : kColumnHeaders)
            headers << QString::fromLatin1(h);
        model_->setHeaders(headers);
    });
    step(14, [&] { LoadSetup(); });
    step(15, [&] { AddToolbarButtons(); });
    step(16, [&] {
        // Taken while the buttons still have their texts, as hiding the labels empties them.
        // Separators are saved too, which keeps the positions equal to those of
        // Toolbar1->actions().
        SavedButtonCaptions.clear();
        for (QAction* a : Toolbar1->actions())
            SavedButtonCaptions << a->text();
    });
    step(17, [&] {
        const bool captions = direct.text(QStringLiteral("ToolbarCaptions"), QStringLiteral("1")) == QLatin1String("1");
        // Set to the opposite on purpose, because the command flips it: if captions are wanted,
        // the item is unchecked here and checked after the call.
        actions_.value(QStringLiteral("mnuShowTextLabels"))->setChecked(!captions);
        mnuShowTextLabels_Click();
    });
    step(18, [&] {
        // setChecked does not emit triggered, so the buttons take the loaded settings without
        // running Toolbar1_ButtonClick.
        buttons_.value(QStringLiteral("tbAutoNotify"))->setChecked(s.AutoNotify);
        buttons_.value(QStringLiteral("tbAutoScan"))->setChecked(s.AutoScan);
        buttons_.value(QStringLiteral("tbScanFiles"))->setChecked(s.ScanFiles);
        buttons_.value(QStringLiteral("tbForceAudioCD"))->setChecked(s.sForceAudioCD);
    });
    step(21, [&] { InitDrives(QString()); });
    QCoreApplication::processEvents();
    step(23, [&] {
        const QString last = direct.text(QStringLiteral("DB"), QString());
        // The catalogue of the command line comes first, then the last one if the setting asks for
        // it and the file is there. When neither applies, the step returns early, before
        // keptLastCatalogue_ can be set.
        if (!MainState::StartCatalogPath.isEmpty()) {
            tarnell::catalogue::OpenDatabase(MainState::StartCatalogPath, QString(), this);
        } else if (s.LoadLast && QLTModule::FileExists(last)) {
            tarnell::catalogue::OpenDatabase(last, QString(), this);
        } else {
            if (s.LoadLast)
                Globals::CurrentCatalogPath.clear();
            return;
        }
        // A start that opened nothing (another program holds the catalogue,
        // the password dialog was cancelled) forgets nothing: the next start
        // tries the last catalogue again. The open has told any failure.
        if (Globals::CurrentCatalogPath.isEmpty())
            keptLastCatalogue_ = last;
    });
    QCoreApplication::processEvents();
    MainState::MainLoading = false;
    QCoreApplication::processEvents();
    step(26, [&] { LoadPluginList(); });
    step(28, [&] {
        if (direct.text(QStringLiteral("nonotify"), QString()) == QLatin1String("1"))
            return;
        // Registration is tried only once the window has been hooked; Form_Unload takes the two
        // back in the opposite order.
        if (mShellNotify::SubclassWindow(this))
            mShellNotify::RegisterShellNotify(this);
        else
            dialogs::errorBox(QStringLiteral("ERROR! Unable to subclass shell notify event!"));
    });
    step(29, [&] {
        if (!MainState::DebugMode)
            RestrictSize::Install(this);
    });
    step(30, [&] { LoadFavorites(); });
    // Shown only now, with size, columns, toolbar, catalogue and favourites already in place, so
    // the user does not watch them change.
    step(31, [&] { show(); });
    step(32, [&] {
        if (s.ShowSplash)
            RmSplashTimer.start();
    });
    step(33, [&] { Timer_Autoupdate.start(); }); // the silent update check, when the setting wants it
    QApplication::restoreOverrideCursor();
}

void frmMain::closeEvent(QCloseEvent* e)
{
    if (QLU)
        QLU->abort(); // its Error finds the window unloaded and says nothing
    // After a failed start endRequested_ is set, and the window closes without unloading or
    // saving. unloaded_ keeps a second close event from doing the work twice.
    if (!unloaded_ && !endRequested_)
        Form_Unload();
    e->accept();
}

void frmMain::EndSession()
{
    // Does nothing when the end is already under way: unloaded, signalled, about to be signalled
    // by the timer, or requested before.
    if (unloaded_ || endRequested_ || EndTimer.isActive() || programend::requested())
        return;
    // Requested before the loops are left, so the code they return to can already ask
    // programend::requested().
    programend::request();
    // Every loop returns, the modal ones first, as their work has stopped; the
    // program's entry then closes the window.
    QCoreApplication::exit(0);
}

// Saves without ending anything: the window stays loaded, and Form_Unload saves again when it
// closes later.
void frmMain::SaveSession()
{
    if (unloaded_ || endRequested_ || EndTimer.isActive())
        return;
    SaveSetup();
    SaveFavorites();
}

void frmMain::Form_Unload()
{
    // Set before the work starts. UnloadAllForms lets events run, and a close event or a session
    // call arriving then must find the unloading already begun.
    unloaded_ = true;
    // A command armed just before no longer runs.
    for (QTimer* t : {&ButtonTimer, &EditDiskTimer, &ShowDiskTimer, &Timer_Autoupdate})
        t->stop();
    mShellNotify::UnregisterShellNotify();
    mWndProc::UnsubclassWindow(this);
    SaveSetup();
    const QString preview = Covers::PreviewPath();
    if (QLTModule::FileExists(preview)) {
        // On Windows a read-only file cannot be removed, so the owner's write permission is added
        // first.
        QFile::setPermissions(preview, QFile::permissions(preview) | QFileDevice::WriteOwner);
        QFile::remove(preview);
    }
    UnloadAllForms(true);
    SaveFavorites();
    // What the main window and the other windows saved: one box when it did
    // not reach the store.
    if (const std::optional<tarnell::Error>& failure = store().writeFailure())
        dialogs::msgBox(QStringLiteral("The settings could not be saved.\n") + failure->boxText(),
                        dialogs::Icon::Exclamation);
}

void frmMain::UnloadAllForms(bool includeSpecialForms)
{
    // Every loaded window, hidden ones too; popups and tool tips are no windows
    // of the program. Closing one may take others with it.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w == this || !w->isWindow() || qobject_cast<QMenu*>(w) || type == Qt::Popup || type == Qt::ToolTip
            || type == Qt::Desktop)
            continue;
        // The splash window stays open unless the caller asks for the special windows too.
        if (!includeSpecialForms && w->objectName() == QLatin1String("frmSplash"))
            continue;
        windows << w;
    }
    for (const QPointer<QWidget>& w : std::as_const(windows)) {
        // The pointer has become null if an earlier close took this window with it.
        if (w)
            w->close();
    }
    QCoreApplication::processEvents();
}


// The timer repeats, so it is stopped first and the signal goes out once. endRequested_ is set
// before the signal, so a close that the signal brings about skips Form_Unload.
void frmMain::EndTimer_Timer()
{
    EndTimer.stop();
    endRequested_ = true;
    Q_EMIT programEnd(1);
}

// --- catalogue state ---------------------------------------------------------------------

QString frmMain::currentCatalogPathForDisplay() const
{
    return Globals::CurrentCatalogPath;
}

// Print, properties and compact only while a writable catalogue is open.
void frmMain::EnableToolbarButtonsTimer_Timer()
{
    bool enabled = false;
    // A check that throws counts as "not available". No box is shown, because this runs every 250
    // ms and would bring the box back again and again.
    try {
        enabled = !Globals::IsDatabaseReadOnly() && Data::IsDatabaseOpen(false);
    } catch (const std::exception&) {
        enabled = false;
    }
    for (const char* key : {"tbPrint", "tbDBEdit", "tbCompact"})
        setItemEnabled(QString::fromLatin1(key), enabled);
}

// --- the disk list --------------------------------------------------------------------------

QString frmMain::GetLoaner(qint64 loanerId)
{
    // A failed lookup is told and gives an empty text, the same as for a disk that is not lent, so
    // the caller can carry on with its other rows.
    if (!Data::IsDatabaseOpen(false))
        return {};
    try {
        return loanerNames_.name(*Globals::CatalogConnection, loanerId);
    } catch (const tarnell::Error& e) {
        dialogs::msgBox(e.boxText());
        return {};
    }
}

// Goes by the current index, which can exist without a selection, and gives -1 when there is none.
// The number is a row of the present order and does not outlast a sort or reload.
int frmMain::currentRow() const
{
    const QModelIndex i = List1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Fills the list anew. Names and rows are cleared before the check for an open catalogue, so
// closing one leaves an empty list, and no loaner's name is carried over from another catalogue.
// Then the rows are read, paired with their loaners, sorted, and the disk added last is selected.
void frmMain::LoadListOfDisks()
{
    loanerNames_.clear();
    model_->clear();
    if (!Data::IsDatabaseOpen(false)) {
        panels_[1]->setText(QStringLiteral("NO DATABASE LOADED  "));
        return;
    }
    // Lets the emptied list be painted before the reading begins.
    QCoreApplication::processEvents();

    QList<DiskList::DiskRow> rows;
    QStringList loaners;
    try {
        rows = DiskList::readRows(*Globals::CatalogConnection);
        loaners.reserve(rows.size());
        // Adds exactly one text per row, in the same order, since setRows pairs the two lists by
        // position. An id of 0 or below means that the disk is not lent.
        for (const DiskList::DiskRow& row : std::as_const(rows))
            loaners << (row.loanerId > 0 ? GetLoaner(row.loanerId) : QString());
    } catch (const tarnell::Error& e) {
        // Gives the loaners one entry per row however far the reading came, so both lists have the
        // same length. When readRows itself failed, both are empty.
        loaners.resize(rows.size());
        model_->setRows(rows, loaners);
        dialogs::errorBox(QStringLiteral("LoadListOfDisks():\n") + e.description() + QStringLiteral("\nCode:")
                          + QString::number(e.number()));
        return;
    }
    model_->setRows(std::move(rows), std::move(loaners));
    // Has to come before the search for the last added disk, because sorting changes the row
    // numbers.
    model_->sort(sortColumn_, sortOrder_);

    List1->clearSelection();
    // The value -1 means that no disk was added. A serial not found in the list leaves it without
    // a selection.
    if (Globals::LastAddedSerial != -1) {
        if (const int row = rowOfSerial(Globals::LastAddedSerial); row >= 0) {
            selectOnly(row);
            List1->setFocus();
        }
    }
    List1->viewport()->update();
}

void frmMain::LoadDatabaseInfo()
{
    // A reopen after compaction may have been cancelled or failed.
    if (!Data::IsDatabaseOpen(false))
        return;
    try {
        const DiskList::CatalogInfo info =
            DiskList::readCatalogInfo(*Globals::CatalogConnection, Globals::CurrentCatalogPath);
        panels_[4]->setText(info.media);
        panels_[5]->setText(info.items);
        // A catalogue without an info row gets empty panels and the default frame title, so these
        // do not keep the texts of the catalogue shown before.
        if (info.hasInfoRow) {
            MainState::CatalogTitle = info.name;
            panels_[2]->setText(info.name + QStringLiteral("  "));
            Frame2->setTitle(info.name);
            panels_[3]->setText(info.created + QStringLiteral("  "));
        } else {
            panels_[2]->clear();
            panels_[3]->clear();
            Frame2->setTitle(QStringLiteral("Noname database"));
        }
        panels_[6]->setText(info.total);
        panels_[1]->setText(info.fileSize);
    } catch (const tarnell::Error& e) {
        dialogs::errorBox(QStringLiteral("LoadDatabaseInfo():\n") + e.description() + QStringLiteral("\nCode:")
                          + QString::number(e.number()));
        return;
    }
    // The new texts change the widths of the panels and with them the room for the path in the
    // first one, which ScalePanes fits again.
    Form_Resize();
}

// Gives -1 both when no catalogue is open and when no disk has this number. Parameters are bound
// counting from 1, while result columns are read counting from 0.
qint64 frmMain::GetLoanerIDFor(qint32 nID)
{
    if (!Data::IsDatabaseOpen(false))
        return -1;
    tarnell::db::Statement q = Globals::CatalogConnection->prepare(QStringLiteral("SELECT LOANERID FROM CDS WHERE nID = ?"));
    q.bind(1, nID);
    return q.step() ? q.integer(0) : -1;
}

bool frmMain::MultiSelection() const
{
    return List1->selectionModel()->selectedRows().size() > 1;
}

void frmMain::setItemEnabled(const QString& name, bool enabled)
{
    // An unknown name is skipped without a word. EnableToolbarButtonsTimer_Timer depends on this,
    // as it can ask for the toolbar buttons before they are made.
    if (QAction* a = actions_.value(name))
        a->setEnabled(enabled);
}

void frmMain::setItemVisible(const QString& name, bool visible)
{
    if (QAction* a = actions_.value(name))
        a->setVisible(visible);
}

void frmMain::prepareRecordPopup()
{
    const int current = currentRow();
    if (current < 0)
        return;
    const QStringList single = {QStringLiteral("mnuShowRecordIndex"), QStringLiteral("mnuShowDescription"),
                                QStringLiteral("mnuEdit")};
    QAction* loan = actions_.value(QStringLiteral("mnuListOfMediasLoanedBy"));
    // With several rows selected, only deletion stays on among the items set here: opening,
    // describing and editing need a single disk, and the loaner item could name only one person.
    if (MultiSelection()) {
        for (const QString& n : single)
            setItemEnabled(n, false);
        actions_.value(QStringLiteral("mnuDeleteRecord"))->setText(QStringLiteral("Delete these record's..."));
        setItemEnabled(QStringLiteral("mnuDeleteRecord"), true);
        loan->setVisible(false);
        setItemVisible(QStringLiteral("mnuListOfMediasLoanedBySpl"), false);
        return;
    }
    for (const QString& n : single)
        setItemEnabled(n, true);
    actions_.value(QStringLiteral("mnuDeleteRecord"))->setText(QStringLiteral("Delete this record..."));
    setItemEnabled(QStringLiteral("mnuDeleteRecord"), true);
    const QString loaner = model_->text(current, 7);
    const bool lent = !loaner.isEmpty();
    if (lent) {
        loan->setText(QStringLiteral("List all medias loaned by \"") + loaner + QStringLiteral("\"..."));
        try {
            // The list shows just the loaner's name, so the id is looked up by the disk's number
            // in column 0 and kept as text in the action's data.
            loan->setData(QString::number(GetLoanerIDFor(model_->text(current, 0).toInt())));
        } catch (const tarnell::Error& e) {
            dialogs::errorBox(e.boxText());
        }
    }
    // The item and its separator are switched together, so no line is left at the end of the popup
    // for a disk that is not lent.
    loan->setVisible(lent);
    setItemVisible(QStringLiteral("mnuListOfMediasLoanedBySpl"), lent);
}

void frmMain::mnuShowRecordIndex_Click()
{
    const int row = currentRow();
    if (row < 0 || !Data::IsDatabaseOpen(true))
        return;
    // These three must be set before openDiskIndex runs, as they are the only way it learns which
    // disk is meant.
    MainState::TreeDiskSerial = model_->diskRow(row).serial;
    MainState::TreeDiskTitle = model_->text(row, 2);
    MainState::TreeDiskNumber = model_->text(row, 0).toInt();
    // Also serves to recognise a window that is already open: disk 12 titled Music gives "DISK #12
    // - [Music]". An open one is brought forward instead of opened twice, which works only while
    // index windows carry exactly this caption.
    const QString caption = QStringLiteral("DISK #") + QString::number(MainState::TreeDiskNumber)
        + QStringLiteral(" - [") + MainState::TreeDiskTitle + QLatin1Char(']');
    if (QWidget* open = QLTModule::FindWindowByTitle(caption)) {
        QLTModule::ActivateWindow(open);
        return;
    }
    if (openDiskIndex)
        openDiskIndex();
}

// Opening a menu enables its catalogue commands only while a catalogue is open.
void frmMain::enableMenusOnOpen()
{
    // Connects a handler to a menu found by its object name; a name without a menu is passed over.
    const auto onShow = [this](const char* menu, std::function<void()> f) {
        if (QMenu* m = findChild<QMenu*>(QString::fromLatin1(menu)))
            connect(m, &QMenu::aboutToShow, this, std::move(f));
    };
    // This and the next function are copied into the handlers, which run long after this method
    // has returned. Both ask afresh each time a menu opens, so no state is kept that could grow
    // old.
    const auto open = [] { return Data::IsDatabaseOpen(false); };
    const auto writable = [] { return Data::IsDatabaseOpen(false) && !Globals::IsDatabaseReadOnly(); };
    // Merging changes the open catalogue, so it needs one that is writable; the searches below
    // need only an open one.
    onShow("mnuFile", [=, this] { setItemEnabled(QStringLiteral("mnuMerge"), writable()); });
    onShow("mnuSearch", [=, this] {
        for (const char* n : {"mnuFindDisk", "mnuFindNextDisk", "mnuFindFile"})
            setItemEnabled(QString::fromLatin1(n), open());
    });
    onShow("mnuTools", [=, this] {
        for (const char* n : {"mnuSetPassword", "mnuEditDatabase", "mnuEditCat", "mnuCompactDB", "mnuLoaners"})
            setItemEnabled(QString::fromLatin1(n), open());
        setItemEnabled(QStringLiteral("mnuSettings"), true);
    });
    onShow("mnuReports", [this] { mnuReports_Click(); });
    onShow("mnuArtWork", [=, this] { setItemEnabled(QStringLiteral("mnuCovers"), open()); });
}
