/*
 * Shows the window that builds a search statement on one of three tabs, runs it and lists the
 * hits. Form_Load fills the widgets, restores the stored settings and can reload the last results;
 * Form_Unload stores both again. The three search buttons meet in SearchNow, which hands the
 * records found by runner_ to model_, and the list, the export and the cache work from that model.
 * Many steps let window messages run, so busy_, searching_, loadingResults_ and the disabled parts
 * keep a second action or a deletion from cutting in.
 */
#include "app/search/frmfindfiles.h"

#include "app/catalogue/inputblock.h"

#include "app/catalogue/globals.h"
#include "app/controls/twips.h"
#include "app/search/criteria.h"
#include "app/search/frmsearchhelp.h"
#include "app/search/frmsql.h"
#include "app/search/layouts.h"
#include "app/search/medium.h"
#include "app/search/resultcache.h"
#include "app/search/resultstore.h"
#include "app/search/statusstrip.h"
#include "app/shared/shared.h"
#include "app/toolkit/qltmodule.h"
#include "app/windows/windowrules.h"
#include "platform/core/fileio.h"
#include "platform/core/textcodec.h"
#include "platform/dialogs/dialogs.h"
#include "platform/settings/settingsstore.h"
#include "platform/settings/valueforms.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using tarnell::dialogs::Answer;
using tarnell::dialogs::Buttons;
using tarnell::dialogs::Icon;
using tarnell::dialogs::msgBox;

// The one open window, or null. Form_Unload and the destructor clear it only while it still names
// their own window, since a new one may have been opened while the old one waits to be deleted.
QPointer<frmFindFiles> loaded;

const QString kSection = QStringLiteral("General");

// The keys of the "Look in field(s)" boxes, in their order. The "Keywords"
// box keeps its state under a key of its own: the search text lives in
// fFKeywords.
const char* const kFieldKeys[] = {"fFFilename",    "fFPath",          "fFNote",       "fFTitle", "fFTrackInfo",
                                  "fFDescription", "fFKeywordsField", "fFFileVersion"};

tarnell::SettingsStore& settings() { return tarnell::SettingsStore::forApp(); }

// A write that fails is skipped, as every step of these handlers is.
void store(const QString& key, const QString& value)
{
    try {
        settings().setValue(kSection, key, value);
    } catch (const tarnell::Error&) {
    }
}

QString checkValue(const QCheckBox* box)
{
    // These are the numbers setCheckValue() reads back, so a grayed box is restored as grayed and
    // not as checked.
    switch (box->checkState()) {
    case Qt::Checked:
        return QStringLiteral("1");
    case Qt::PartiallyChecked:
        return QStringLiteral("2");
    default:
        return QStringLiteral("0");
    }
}

// A grayed box counts as not checked here, whereas QCheckBox::isChecked() reports it as checked.
// The searches rely on this: a grayed field box is not searched.
bool isChecked(const QCheckBox* box) { return box->checkState() == Qt::Checked; }

// A check box's stored value: 0 unchecked, 1 checked, 2 grayed; false for
// any other number.
bool setCheckValue(QCheckBox* box, int value)
{
    switch (value) {
    case 0:
        box->setCheckState(Qt::Unchecked);
        return true;
    case 1:
        box->setCheckState(Qt::Checked);
        return true;
    case 2:
        box->setCheckState(Qt::PartiallyChecked);
        return true;
    default:
        return false;
    }
}

// Selects or clears an option; clearing the selected one leaves its group
// without a selection, as the options always could.
void setOption(QRadioButton* option, bool selected)
{
    if (selected) {
        option->setChecked(true);
        return;
    }
    if (!option->isChecked())
        return;
    // An exclusive QButtonGroup does not let its selected button be cleared, so the exclusivity is
    // lifted for the one call below and then put back as it was.
    QButtonGroup* group = option->group();
    const bool exclusive = group && group->exclusive();
    if (group)
        group->setExclusive(false);
    option->setChecked(false);
    if (group)
        group->setExclusive(exclusive);
}

// While a search runs, the window repaints and the Stop button (or Esc) is
// the only input anywhere in the program; nothing else can start meanwhile.
// It also counts as an open dialog, so no scan starts in the middle of it.
class SearchGuard : public QObject {
public:
    SearchGuard(frmFindFiles* window, SearchRunner& runner) : window_(window), runner_(runner)
    {
        // The filter sits on the application, not on the window, so it sees the events of other
        // windows as well. Filter and dialog count are both taken back in the destructor, so they
        // end with the block that holds the guard.
        qApp->installEventFilter(this);
        ++Globals::OpenDialogCount;
    }
    ~SearchGuard() override
    {
        qApp->removeEventFilter(this);
        --Globals::OpenDialogCount;
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // What does not count as user input goes on to its receiver, so painting and timers keep
        // working during a search.
        if (!tarnell::catalogue::isUserInput(e->type()))
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (e->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && w && w->window() == window_)
                runner_.stop();
            return true;
        }
        const QWidget* stop = window_ ? window_->stopButton : nullptr;
        return !(w && stop && (w == stop || stop->isAncestorOf(w)) && e->type() != QEvent::Close);
    }

private:
    QPointer<frmFindFiles> window_;
    SearchRunner& runner_;
};

// The list's columns as they stand, and its sort.
ListLayouts::Arrangement arrangementOf(const frmFindFiles& w)
{
    ListLayouts::Arrangement a;
    for (int c = 1; c <= ListLayouts::kColumns; ++c) {
        // Columns count from 1 and the arrays from 0, so column 1 goes into slot 0. Widths are in
        // twips and places count from 1, just as applyArrangement() takes them, so an arrangement
        // read here can be put back unchanged.
        a.widths[size_t(c - 1)] = w.columnWidthTwips(c);
        a.positions[size_t(c - 1)] = w.columnPosition(c);
    }
    a.sortKey = w.results()->sortKey();
    a.sortOrder = w.results()->sortOrder();
    return a;
}

} // namespace

// --- opening and closing ---------------------------------------------------------------

frmFindFiles* frmFindFiles::ShowSearchWindow(QWidget* mainWindow)
{
    // Callers have to allow for null, which they get when no database is open.
    if (!Data::IsDatabaseOpen(true))
        return nullptr;
    // An open window is brought to the front as it is: its settings are not read again and its
    // results stay listed.
    if (loaded) {
        loaded->show();
        loaded->raise();
        loaded->activateWindow();
        return loaded;
    }
    auto* w = new frmFindFiles(mainWindow);
    // Set before Form_Load(), which lets window messages run: a second request arriving during the
    // load must find this window and not create another.
    loaded = w;
    w->Form_Load();
    return w;
}

frmFindFiles* frmFindFiles::instance() { return loaded; }

frmFindFiles::frmFindFiles(QWidget* mainWindow) : QDialog(mainWindow), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("frmFindFiles"));
    // The usual way out. closeEvent() switches this off while a Busy exists and leaves the
    // deletion to that object.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // With CustomizeWindowHint the window has just the parts named here, a title and a close
    // button, and not the platform's default set.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Find Item"));
    // Has to exist before buildWidgets(), which gives it to List1; the header sections that the
    // width and position methods address come from this model.
    model_ = new ResultModel(this);
    buildWidgets();
    // Not an open dialog (a scan may start while it is open). Keys reach the
    // window first; Esc is "&Close" while that is enabled.
    rules_ = new tarnell::windows::WindowRules(this, {.counted = false,
                                                      .esc = tarnell::windows::Esc::Closes,
                                                      .keyPreview = true,
                                                      .cancel = [this] {
                                                          // Command1 belongs to the parts SetEnabled()
                                                          // switches off, so Esc does not close the window
                                                          // while a search, a cache load or an export has them
                                                          // disabled.
                                                          if (Command1->isEnabled())
                                                              Command1_Click();
                                                      }});
    rules_->onUnload([this] { Form_Unload(); });
    Timer1.setSingleShot(true);
    Timer1.setInterval(20);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
}

frmFindFiles::~frmFindFiles()
{
    if (loaded == this)
        loaded = nullptr;
}

void frmFindFiles::buildWidgets()
{
    const double tx = tarnell::controls::twipsPerPixelX(this);
    const double ty = tarnell::controls::twipsPerPixelY(this);
    // The design size is in twips, and dividing by the twips per pixel gives pixels: at 15 twips
    // per pixel, 9000 twips become 600 pixels.
    resize(qRound(kDesignWidth / tx), qRound(kDesignHeight / ty));

    auto* outer = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(top, 1);

    const auto button = [](const QString& caption, QWidget* parent) {
        auto* b = new QPushButton(caption, parent);
        // Push buttons in a QDialog are auto-default, so Return in a text box would click one of
        // them. With this off, Return is left to eventFilter(), which picks the search that
        // belongs to the box.
        b->setAutoDefault(false);
        return b;
    };
    const auto boldLabel = [](const QString& caption, QWidget* parent) {
        auto* l = new QLabel(caption, parent);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };

    SSTab1 = new QTabWidget(top);
    topLayout->addWidget(SSTab1);

    // Tab 0: free text.
    auto* tab0 = new QWidget;
    auto* g0 = new QGridLayout(tab0);
    auto* fieldsFrame = new QGroupBox(QStringLiteral("Look in field(s)"), tab0);
    auto* fieldsGrid = new QGridLayout(fieldsFrame);
    // These captions, kFieldKeys, SearchCriteria::fieldColumns() and the field flags of the
    // presets share one index: box 3 is Title, with the key fFTitle and the column CDS.Title. A
    // change of order has to be made in all of them.
    const char* fieldCaptions[8] = {"Filename", "Path", "Note", "Title", "Track info", "Disk Description", "Keywords",
                                    "File Version"};
    for (int i = 0; i < 8; ++i) {
        Check1[size_t(i)] = new QCheckBox(QString::fromLatin1(fieldCaptions[i]), fieldsFrame);
        Check1[size_t(i)]->setObjectName(QStringLiteral("Check1_%1").arg(i));
        // The first six boxes start checked, so Keywords and File Version stay off until a stored
        // setting, a preset or the user turns them on. The grid fills downwards in fours: box 5
        // lands in row 1 of the second column.
        Check1[size_t(i)]->setChecked(i < 6);
        fieldsGrid->addWidget(Check1[size_t(i)], i % 4, i / 4);
    }
    auto* matchFrame = new QGroupBox(QStringLiteral("Match type"), tab0);
    auto* matchGrid = new QGridLayout(matchFrame);
    Option1[0] = new QRadioButton(QStringLiteral("Like"), matchFrame);
    Option1[0]->setToolTip(QStringLiteral("All letters entered must exist somewhere in the fields."));
    Option1[1] = new QRadioButton(QStringLiteral("Exact"), matchFrame);
    Option1[1]->setToolTip(QStringLiteral("One or more fields contains the exact entered letters (sentence)."));
    Option2[0] = new QRadioButton(QStringLiteral("Or"), matchFrame);
    Option2[0]->setToolTip(QStringLiteral("The searched letters is contained in one of the checked field(s)."));
    Option2[1] = new QRadioButton(QStringLiteral("And"), matchFrame);
    Option2[1]->setToolTip(QStringLiteral("All the field(s) contains the match criteria."));
    // Radio buttons with the same parent exclude one another. Two groups split the four, so that
    // Like or Exact can be chosen independently of Or or And.
    auto* group1 = new QButtonGroup(matchFrame);
    group1->addButton(Option1[0]);
    group1->addButton(Option1[1]);
    auto* group2 = new QButtonGroup(matchFrame);
    group2->addButton(Option2[0]);
    group2->addButton(Option2[1]);
    Option1[0]->setChecked(true);
    Option2[0]->setChecked(true);
    Check2 = new QCheckBox(QStringLiteral("Exclude empty folders"), matchFrame);
    Check2->setChecked(true);
    matchGrid->addWidget(Option1[0], 0, 0);
    matchGrid->addWidget(Option1[1], 0, 1);
    matchGrid->addWidget(Option2[0], 1, 0);
    matchGrid->addWidget(Option2[1], 1, 1);
    matchGrid->addWidget(Check2, 2, 0, 1, 2);
    auto* advancedFrame = new QGroupBox(QStringLiteral("Advanced"), tab0);
    auto* advancedLayout = new QVBoxLayout(advancedFrame);
    Check4 = new QCheckBox(QStringLiteral("Modify SQL before searching"), advancedFrame);
    advancedLayout->addWidget(Check4);
    advancedLayout->addStretch();
    auto* side = new QVBoxLayout;
    Command4 = button(QStringLiteral("Filter Presets..."), tab0);
    Command3 = button(QStringLiteral("&Help"), tab0);
    chkSyncToLayout = new QCheckBox(QStringLiteral("Sync to Layout"), tab0);
    chkSyncToLayout->setChecked(true);
    side->addWidget(Command4);
    side->addWidget(chkSyncToLayout);
    side->addStretch();
    side->addWidget(Command3);
    g0->addWidget(fieldsFrame, 0, 0);
    g0->addWidget(matchFrame, 0, 1);
    g0->addWidget(advancedFrame, 0, 2);
    g0->addLayout(side, 0, 3);
    auto* row0 = new QHBoxLayout;
    row0->addWidget(boldLabel(QStringLiteral("Enter search text:"), tab0));
    Text1 = new QLineEdit(tab0);
    Text1->setObjectName(QStringLiteral("Text1"));
    row0->addWidget(Text1, 1);
    Command2 = button(QStringLiteral("SEARCH"), tab0);
    row0->addWidget(Command2);
    g0->addLayout(row0, 1, 0, 1, 4);
    SSTab1->addTab(tab0, QStringLiteral("Free Text Search (Advanced)"));

    // Tab 1: keywords.
    auto* tab1 = new QWidget;
    auto* l1 = new QVBoxLayout(tab1);
    auto* Label3 = new QLabel(
        QStringLiteral(
            "Enter keywords to look for. You can use % as wildcard. Example: looking for file \"Demofiles.exe\" will "
            "not return any matches if you search for \"Demofile.exe\". Instead you should use \"+%Demofile% +.exe\". "
            "Searching for keywords will only work with files/items with keywords specified. (This is done in the "
            "treeview for a disc). However, keywords are automatically added to some file types (CD Tracks, MP3 Files "
            "etc.). You can specify which files to auto-add keywords for (and how) in the settings dialog (main window). "
            "Under \"Plugins\"."),
        tab1);
    Label3->setTextFormat(Qt::PlainText);
    Label3->setWordWrap(true);
    l1->addWidget(Label3);
    l1->addStretch();
    auto* row1 = new QHBoxLayout;
    row1->addWidget(boldLabel(QStringLiteral("Enter search text:"), tab1));
    Text2 = new QLineEdit(tab1);
    Text2->setObjectName(QStringLiteral("Text2"));
    row1->addWidget(Text2, 1);
    Command5 = button(QStringLiteral("SEARCH"), tab1);
    row1->addWidget(Command5);
    l1->addLayout(row1);
    SSTab1->addTab(tab1, QStringLiteral("Using Keywords"));

    // Tab 2: the builder.
    auto* tab2 = new QWidget;
    auto* g2 = new QGridLayout(tab2);
    Combo3 = new QComboBox(tab2);
    Combo1 = new QComboBox(tab2);
    Combo2 = new QComboBox(tab2);
    Text4 = new QLineEdit(tab2);
    Text4->setObjectName(QStringLiteral("Text4"));
    Command7 = button(QStringLiteral("ADD"), tab2);
    Command8 = button(QStringLiteral("Clear"), tab2);
    g2->addWidget(Combo3, 0, 0);
    g2->addWidget(Combo1, 0, 1);
    g2->addWidget(Combo2, 0, 2);
    g2->addWidget(Text4, 0, 3);
    g2->addWidget(Command7, 0, 4);
    g2->addWidget(Command8, 1, 4);
    g2->addWidget(new QLabel(QStringLiteral("Generated SQL:"), tab2), 1, 0);
    Text3 = new QPlainTextEdit(tab2);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    g2->addWidget(Text3, 2, 0, 1, 4);
    Command6 = button(QStringLiteral("SEARCH"), tab2);
    g2->addWidget(Command6, 2, 4, Qt::AlignTop);
    auto* Label6 = new QLabel(
        QStringLiteral("If you know SQL you may modify the generated SQL or write your own in the text-box above."), tab2);
    // The label stays enabled and only borrows the colour of disabled text, so it follows the
    // system's palette.
    QPalette grey = Label6->palette();
    grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
    Label6->setPalette(grey);
    g2->addWidget(Label6, 3, 0, 1, 4);
    g2->setColumnStretch(3, 1);
    SSTab1->addTab(tab2, QStringLiteral("SQL Builder"));

    // The results.
    auto* resultsRow = new QHBoxLayout;
    auto* Label2 = new QLabel(QStringLiteral("RESULTS:"), top);
    QFont big = Label2->font();
    // Scaled by a ratio and not set to a fixed size, so the heading grows with the system font: 9
    // points become about 15.5.
    big.setPointSizeF(big.pointSizeF() * 14.25 / 8.25);
    big.setBold(true);
    Label2->setFont(big);
    QPalette shadow = Label2->palette();
    shadow.setColor(QPalette::WindowText, shadow.color(QPalette::Dark));
    Label2->setPalette(shadow);
    resultsRow->addWidget(Label2);
    resultsRow->addStretch();
    resultsRow->addWidget(new QLabel(QStringLiteral("List Layout:"), top));
    Combo4 = new QComboBox(top);
    resultsRow->addWidget(Combo4);
    topLayout->addLayout(resultsRow);

    List1 = new QTreeView(top);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setModel(model_);
    List1->setRootIsDecorated(false);
    List1->setItemsExpandable(false);
    // The view then measures one row and takes its height for all, which keeps long result lists
    // quick. It holds only as long as all rows really have the same height.
    List1->setUniformRowHeights(true);
    List1->setAllColumnsShowFocus(true);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setSelectionBehavior(QAbstractItemView::SelectRows);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setContextMenuPolicy(Qt::CustomContextMenu);
    List1->setIconSize(QSize(16, 16));
    // Otherwise the header would widen the last column to fill the list, and the width read back
    // for a stored layout would not be the one that was set.
    List1->header()->setStretchLastSection(false);
    List1->header()->setSectionsMovable(true);
    List1->header()->setSectionsClickable(true);
    // Lets the user drag a column narrower than the minimum the style would set.
    List1->header()->setMinimumSectionSize(0);
    topLayout->addWidget(List1, 1);

    // The status line lives outside the parts a search disables: its Stop
    // button must stay usable.
    auto* statusRow = new QHBoxLayout;
    Picture1 = new StatusStrip(this);
    statusRow->addWidget(Picture1, 1);
    stopButton = button(QStringLiteral("Stop"), this);
    stopButton->hide();
    statusRow->addWidget(stopButton);
    outer->addLayout(statusRow);

    auto* bottom = new QWidget(this);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    chkLoadResults = new QCheckBox(QStringLiteral("Load last search-results automatically"), bottom);
    bottomRow->addWidget(chkLoadResults);
    bottomRow->addStretch();
    Command9 = button(QStringLiteral("&Save result as to file..."), bottom);
    Command1 = button(QStringLiteral("&Close"), bottom);
    bottomRow->addWidget(Command9);
    bottomRow->addWidget(Command1);
    outer->addWidget(bottom);
    // The parts SetEnabled() switches: the tabs with the list, and the bottom row with the Save
    // and Close buttons. A widget that starts work or closes the window belongs inside one of
    // them.
    enabledParts_ = {top, bottom};

    mnuFile = new QMenu(this);
    QAction* run = mnuFile->addAction(QStringLiteral("Run"));
    QAction* folder = mnuFile->addAction(QStringLiteral("Open containing folder"));
    mnuFile->addSeparator();
    QAction* index = mnuFile->addAction(QStringLiteral("Open disk index"));
    mnuFile->addSeparator();
    QAction* divide = mnuFile->addAction(QStringLiteral("Devide columns width"));
    run->setObjectName(QStringLiteral("mnuExecuteFile"));
    folder->setObjectName(QStringLiteral("mnuOpenFolder"));
    index->setObjectName(QStringLiteral("mnuOpenDiskIndex"));
    divide->setObjectName(QStringLiteral("mnuDevideColumns"));
    connect(run, &QAction::triggered, this, [this] { ExecuteSelectedFile(); });
    connect(folder, &QAction::triggered, this, [this] { OpenSelectedFolder(); });
    connect(index, &QAction::triggered, this, [this] { mnuOpenDiskIndex_Click(); });
    connect(divide, &QAction::triggered, this, [this] { AutoSizeItems(); });

    mnuPresets = new QMenu(this);
    const QStringList presets = FilterPresets::names();
    // The index is captured by value, as the loop variable is gone when the action fires. It is
    // the preset's number, so names() and the presets must keep the same order; SetFilterPreset()
    // takes 0 to 2.
    for (int i = 0; i < presets.size(); ++i) {
        QAction* a = mnuPresets->addAction(presets[i]);
        a->setObjectName(QStringLiteral("mnuFilterPreset_%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { SetFilterPreset(i); });
    }

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(Command9, &QPushButton::clicked, this, [this] { SaveResultToFile(); });
    connect(stopButton, &QPushButton::clicked, this, [this] { runner_.stop(); });
    // activated is sent when the user picks an entry, not on setCurrentIndex(). Filling the box in
    // Form_Load() therefore applies no layout, and selectLayout() has to call Combo4_Click()
    // itself.
    connect(Combo4, &QComboBox::activated, this, [this] { Combo4_Click(); });
    // Both tab signals can come from one click. Starting a running timer only begins its 20 ms
    // anew, so the focus is set once, after the tab has changed. The click signal also covers a
    // click on the tab that is already in front.
    connect(SSTab1->tabBar(), &QTabBar::tabBarClicked, this, [this] { Timer1.start(); });
    connect(SSTab1, &QTabWidget::currentChanged, this, [this] { Timer1.start(); });
    // Header sections count from 0, the column methods of this window from 1.
    connect(List1->header(), &QHeaderView::sectionClicked, this, [this](int logical) { List1_ColumnClick(logical + 1); });
    connect(List1, &QTreeView::doubleClicked, this, [this] { mnuOpenDiskIndex_Click(); });
    connect(List1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { showFilePopup(at); });

    // Key preview: the window sees every key before the control with the focus.
    installEventFilter(this);
    // Has to stay at the end: findChildren() returns the widgets that exist by now, and one
    // created later would not have its keys previewed.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// Work that lets window messages run: a window closed meanwhile is deleted
// only when the work is over, not under it.
frmFindFiles::Busy::Busy(frmFindFiles* window) : window_(window) { ++window_->busy_; }

frmFindFiles::Busy::~Busy()
{
    // Busy objects nest: Form_Load() holds one while LoadResult() takes its own. Only when the
    // count is back at 0 is a window marked by closeEvent() deleted, and deleteLater() puts that
    // off until control is back in the event loop, so the method that held the last one can still
    // return normally.
    if (--window_->busy_ == 0 && window_->deleteWhenIdle_)
        window_->deleteLater();
}

void frmFindFiles::Form_Load()
{
    // Keeps the window object alive to the end of this method, even if the user closes it during
    // one of the message runs below.
    const Busy busy(this);
    // No layout has been applied yet. With 0 here, choosing a fixed layout first would save the
    // present columns as the custom one.
    LastLayoutIndex = -1;
    applyFirstSize();
    // Released by the call with nullptr further down, once the columns and settings are in place,
    // so no early return may come between the two.
    QLTModule::LockWindow(List1);
    model_->setSort(0, 0);
    QCoreApplication::processEvents();

    // The default makes a missing key read like a stored -1, and both mean that there are no
    // widths to use and the columns are divided evenly. The value is kept, as it is tested again
    // once the window is shown.
    const QString col0 = settings().value(kSection, QStringLiteral("fFCol0"), QStringLiteral("-1"));
    if (tarnell::settings::leadingValue(col0) == -1)
        AutoSizeItems();

    Combo3->addItems({QStringLiteral("OR"), QStringLiteral("AND")});
    Combo1->addItems(SearchCriteria::builderFields());  // BuildFieldsCombo
    Combo2->addItems(SearchCriteria::builderOperators()); // BuildOperatorCombo
    // A combo box selects its first entry when it is filled. That is cleared, so restoreSettings()
    // alone decides; it falls back to index 0 where no key is stored. The entries have to be there
    // before it runs, since it drops an index beyond their count.
    for (QComboBox* c : {Combo3, Combo1, Combo2})
        c->setCurrentIndex(-1);
    restoreSettings();

    QLTModule::LockWindow(nullptr);
    List1->viewport()->update();
    QCoreApplication::processEvents();

    if (settings().contains(kSection, QStringLiteral("fFTab"))) {
        try {
            const int tab = tarnell::settings::toLeadingNumber(settings().value(kSection, QStringLiteral("fFTab")));
            // A stored number outside the tabs, such as 3 with three tabs, leaves the tab that is
            // in front.
            if (tab >= 0 && tab < SSTab1->count())
                SSTab1->setCurrentIndex(tab);
        } catch (const tarnell::Error&) {
        }
    }

    // Shown before the cache is read, so that the progress of LoadResult() can be seen on the
    // status line.
    show();
    QCoreApplication::processEvents();
    // Before the window is shown its list has no real width yet: the first time
    // (no widths stored) the columns are divided again over the shown list.
    if (tarnell::settings::leadingValue(col0) == -1 && !settings().contains(kSection, QStringLiteral("fFCol1")))
        AutoSizeItems();

    try {
        // Without a stored value the box is checked, so the first opening already tries to load
        // the cache.
        const QString autoLoad = settings().value(kSection, QStringLiteral("fFAutoLoad"), QStringLiteral("1"));
        setCheckValue(chkLoadResults, tarnell::settings::toLeadingNumber(autoLoad));
    } catch (const tarnell::Error&) {
    }
    if (isChecked(chkLoadResults))
        LoadResult();
    if (rules_->unloaded())
        return; // closed while the results were loading

    Combo4->addItems(ListLayouts::names());
    Combo4->setCurrentIndex(-1);
    try {
        // Without a stored key this is 0, the custom layout. A layout brings its sort with it, so
        // it is applied after LoadResult() has filled the list. An index out of range changes
        // nothing.
        selectLayout(tarnell::settings::toLeadingNumber(settings().value(kSection, QStringLiteral("FFLayout"), QStringLiteral("0"))));
    } catch (const tarnell::Error&) {
    }

    Timer1.start();
}

int frmFindFiles::listHeightFor(int rows) const
{
    // An estimate made before there are rows to measure: the larger of icon and font height plus 6
    // pixels. With the 16 pixel icons and a font of 15 pixels a row counts 22, so ten rows take
    // 220, and the header, both frame edges and a horizontal scroll bar come on top.
    const int row = std::max(List1->iconSize().height(), List1->fontMetrics().height()) + 6;
    return List1->header()->sizeHint().height() + rows * row + 2 * List1->frameWidth()
        + List1->horizontalScrollBar()->sizeHint().height();
}

void frmFindFiles::applyFirstSize()
{
    // The design size, grown to what the captions need in this system's font
    // and to a result list of ten rows at least; then the size the user gave
    // the window last time. Never beyond the screen (made to fit now, so the
    // list is laid out for the size the window shows at).
    if (!layout())
        return;
    resize(size().expandedTo(layout()->totalMinimumSize()));
    // Lays the widgets out at once. Without it List1->height() below would still be the height
    // from before the resize, and the missing part would be worked out wrongly.
    layout()->activate();
    const int missing = listHeightFor(kFirstRows) - List1->height();
    if (missing > 0)
        resize(width(), height() + missing);
    const tarnell::SettingsStore& s = settings();
    if (s.contains(kSection, QStringLiteral("fFWidth")) && s.contains(kSection, QStringLiteral("fFHeight"))) {
        // A stored size that is no number (or none that fits a screen) leaves the first size.
        const double w = tarnell::settings::leadingValue(s.value(kSection, QStringLiteral("fFWidth")));
        const double h = tarnell::settings::leadingValue(s.value(kSection, QStringLiteral("fFHeight")));
        // The sizes are stored in twips, so they keep their meaning at another scale: 9000 twips
        // are 600 pixels at 15 twips per pixel and 750 at 12. The upper bound also keeps the value
        // qRound() gets well within an int.
        if (w > 0 && h > 0 && w < 1e6 && h < 1e6)
            resize(QSize(qRound(w / tarnell::controls::twipsPerPixelX(this)),
                         qRound(h / tarnell::controls::twipsPerPixelY(this)))
                       .expandedTo(minimumSizeHint()));
    }
    rules_->place();
    // Form_Load() may divide the columns next by List1->width(), so the list must already have
    // followed the last change of size.
    layout()->activate();
}

void frmFindFiles::restoreSettings()
{
    const tarnell::SettingsStore& s = settings();
    // A missing key leaves the control as buildWidgets() set it. The combo boxes are the
    // exception: index() below gives them a default of 0, because Form_Load() has cleared their
    // selection.
    const auto read = [&](const char* key, auto apply) {
        const QString k = QString::fromLatin1(key);
        if (!s.contains(kSection, k))
            return;
        try {
            apply(s.value(kSection, k));
        } catch (const tarnell::Error&) {
            // a value the control does not take leaves it as it was
        }
    };
    const auto check = [&](const char* key, QCheckBox* box) {
        read(key, [box](const QString& v) { setCheckValue(box, tarnell::settings::toLeadingNumber(v)); });
    };
    const auto option = [&](const char* key, QRadioButton* o) {
        // Each option has a key of its own, so both of a pair can be stored as cleared.
        // setOption() is used because setChecked(false) would have no effect on the selected one.
        read(key, [o](const QString& v) { setOption(o, tarnell::settings::toBoolean(v)); });
    };
    const auto index = [&](const char* key, QComboBox* c) {
        const QString k = QString::fromLatin1(key);
        try {
            const int n = tarnell::settings::toLeadingNumber(s.value(kSection, k, QStringLiteral("0")));
            if (n >= 0 && n < c->count())
                c->setCurrentIndex(n);
        } catch (const tarnell::Error&) {
        }
    };
    const auto text = [&](const char* key, auto* box) { read(key, [box](const QString& v) { box->setText(v); }); };

    // Boxes and keys are walked with one index, so a box added without its key, or a key without
    // its box, stops the build.
    static_assert(std::size(kFieldKeys) == std::tuple_size_v<decltype(Check1)>);
    for (size_t i = 0; i < Check1.size(); ++i)
        check(kFieldKeys[i], Check1[i]);
    option("fFLike", Option1[0]);
    option("fFExact", Option1[1]);
    // Form_Unload() writes these two keys crossed in the same way. Changing one side alone would
    // turn a stored Or into And at the next opening.
    option("fFAnd", Option2[0]); // the option captioned "Or"
    option("fFOr", Option2[1]);  // the option captioned "And"
    check("fFExEf", Check2);
    check("fSSQL", Check4);
    // Despite its name fFKeywords holds the text of the free-text tab; the text of the Keywords
    // tab is under fFKeywords2, and the Keywords field box under fFKeywordsField.
    text("fFKeywords", Text1);
    text("fFKeywords2", Text2);
    index("fFCMBFields", Combo1);
    index("fFCMBMatchType", Combo2);
    index("fFCMBCombineType", Combo3);
    text("fFSBAddWord", Text4);
    // QPlainTextEdit has no setText(), so this box cannot go through the text helper above.
    read("fFSBSQL", [this](const QString& v) { Text3->setPlainText(v); });
    check("ffSyncLayout", chkSyncToLayout);
}

void frmFindFiles::Form_Unload()
{
    // Cleared before the message run below: a request for the window arriving there has to get a
    // new one and not this one, which is closing.
    if (loaded == this)
        loaded = nullptr;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    {
        // Scoped to this block, so the batch of settings has ended before SaveResult() writes the
        // cache.
        tarnell::SettingsStore::Batch batch(settings());
        // The size the user gave the window, for its next opening.
        store(QStringLiteral("fFWidth"), QString::number(qRound(width() * tarnell::controls::twipsPerPixelX(this))));
        store(QStringLiteral("fFHeight"), QString::number(qRound(height() * tarnell::controls::twipsPerPixelY(this))));
        store(QStringLiteral("fFTab"), QString::number(SSTab1->currentIndex()));
        store(QStringLiteral("ffSyncLayout"), checkValue(chkSyncToLayout));
        // Index 0 is the custom layout, and only then are the columns on screen the user's own.
        // Under a fixed layout they are left out, so the stored custom layout is not overwritten
        // with a fixed one.
        if (Combo4->currentIndex() == 0)
            SaveCustomLayout();
        store(QStringLiteral("ffLayout"), QString::number(Combo4->currentIndex()));
        store(QStringLiteral("fFCMBFields"), QString::number(Combo1->currentIndex()));
        store(QStringLiteral("fFCMBMatchType"), QString::number(Combo2->currentIndex()));
        store(QStringLiteral("fFCMBCombineType"), QString::number(Combo3->currentIndex()));
        store(QStringLiteral("fFSBAddWord"), Text4->text());
        store(QStringLiteral("fFSBSQL"), Text3->toPlainText());
        store(QStringLiteral("fFKeywords2"), Text2->text());
        store(QStringLiteral("fFAutoLoad"), checkValue(chkLoadResults));
        for (size_t i = 0; i < Check1.size(); ++i)
            store(QString::fromLatin1(kFieldKeys[i]), checkValue(Check1[i]));
        store(QStringLiteral("fFLike"), tarnell::settings::fromBoolean(Option1[0]->isChecked()));
        store(QStringLiteral("fFExact"), tarnell::settings::fromBoolean(Option1[1]->isChecked()));
        store(QStringLiteral("fFAnd"), tarnell::settings::fromBoolean(Option2[0]->isChecked()));
        store(QStringLiteral("fFOr"), tarnell::settings::fromBoolean(Option2[1]->isChecked()));
        store(QStringLiteral("fFExEf"), checkValue(Check2));
        store(QStringLiteral("fSSQL"), checkValue(Check4));
        store(QStringLiteral("fFKeywords"), Text1->text());
    }
    SaveResult();
    runner_.close();
    QApplication::restoreOverrideCursor();
    QCoreApplication::processEvents();
}

void frmFindFiles::closeEvent(QCloseEvent* e)
{
    // Never in the middle of a search (its input guard holds the window's
    // closing back anyway). Accepted, the close unloads the window.
    if (runner_.running() || searching_) {
        e->ignore();
        return;
    }
    // Work further down the call stack, such as a cache load, is still using this window. The
    // close goes through and unloads it, but with the attribute off the object stays, and the last
    // Busy to end deletes it.
    if (busy_ > 0) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        deleteWhenIdle_ = true;
    }
    e->accept();
}

void frmFindFiles::Command1_Click() { close(); }

bool frmFindFiles::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, e);
    // Popups (the context and preset menus, a combo's list) are windows of
    // their own and handle their keys themselves: Esc there closes only them.
    if (const auto* w = qobject_cast<QWidget*>(watched); w && w->window() != this)
        return QDialog::eventFilter(watched, e);
    try {
        const auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        // Return acts like the button beside the three single-line boxes. In other controls it
        // passes on, so a line break can still be typed into Text3.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Text1) {
                Command2_Click();
                return true;
            }
            if (watched == Text2) {
                Command5_Click();
                return true;
            }
            if (watched == Text4) {
                Command7_Click();
                return true;
            }
        }
        if (key == Qt::Key_F2 && watched == List1) {
            startLabelEdit();
            return true;
        }
    } catch (...) {
        // Qt does not support exceptions that leave an event handler, so whatever a click handler
        // throws ends here and the key counts as handled.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void frmFindFiles::Timer1_Timer()
{
    Timer1.stop();
    switch (SSTab1->currentIndex()) {
    case 0:
        // With the whole text selected, the next key typed replaces the last search.
        Text1->selectAll();
        Text1->setFocus();
        break;
    case 1:
        Text2->selectAll();
        Text2->setFocus();
        break;
    case 2:
        Combo3->setFocus();
        break;
    default:
        break;
    }
}

void frmFindFiles::SetEnabled(bool enabled)
{
    // A plain switch and not a counter: the first call with true enables the parts again, whoever
    // disabled them. Steps that disable the parts should therefore not be nested.
    for (QWidget* w : enabledParts_)
        w->setEnabled(enabled);
}

// --- the three searches ---------------------------------------------------------------

void frmFindFiles::Command2_Click()
{
    // The cleaned text goes back into the box, so the user sees what is searched: *.mp3 turns into
    // .mp3. Form_Unload() later stores it in this form.
    Text1->setText(SearchCriteria::withoutStarDot(Text1->text()));
    SearchCriteria::FreeText c;
    c.text = Text1->text();
    for (int i = 0; i < SearchCriteria::kFieldCount; ++i)
        c.fields[size_t(i)] = isChecked(Check1[size_t(i)]);
    c.like = Option1[0]->isChecked();
    // Or and And are one flag, taken from the option captioned "Or". If neither option is selected
    // this gives And, and in the same way neither Like nor Exact gives Exact.
    c.orJoin = Option2[0]->isChecked();
    c.excludeEmpty = isChecked(Check2);
    switch (SearchCriteria::check(c)) {
    case SearchCriteria::Check::NoField:
        msgBox(QStringLiteral("Please choose one or more filed(s) to search in!"), Icon::Exclamation);
        return;
    case SearchCriteria::Check::NoText:
        msgBox(QStringLiteral("Please enter search criteria!"), Icon::Exclamation);
        return;
    case SearchCriteria::Check::ShortText:
        // The one result that may go on: OK leaves the switch and searches with one or two
        // characters, Cancel ends here before the status line or CurrentSearchSQL has changed.
        if (msgBox(QStringLiteral("Warning!\nThe search string is so small that it could result in LARGE amount of "
                                  "data, are you sure you want to continue?"),
                   Icon::Exclamation, Buttons::OKCancel)
            == Answer::Cancel)
            return;
        break;
    case SearchCriteria::Check::Ok:
        break;
    }
    Picture1->clear();
    Picture1->print(QStringLiteral("Searching, please wait..."));
    QCoreApplication::processEvents();
    SearchCriteria::CurrentSearchSQL = SearchCriteria::freeTextStatement(c);
    if (isChecked(Check4)) {
        {
            // The editor exchanges the statement through CurrentSearchSQL and not through a return
            // value. The inner block destroys it before the search begins.
            frmSQL editor(this);
            editor.exec();
        }
        if (SearchCriteria::CurrentSearchSQL.isEmpty()) {
            // Takes away the waiting text printed above, since no search follows that would
            // replace it.
            Picture1->clear();
            return;
        }
    }
    SearchNow(SearchCriteria::CurrentSearchSQL);
    QCoreApplication::processEvents();
}

void frmFindFiles::Command5_Click()
{
    Text2->setText(SearchCriteria::withoutStarDot(Text2->text()));
    // Only an empty text is refused. The question about short texts belongs to the free-text
    // search, so a single letter is searched here without asking.
    if (Text2->text().isEmpty()) {
        msgBox(QStringLiteral("Please enter one or more keywords!"), Icon::Exclamation);
        return;
    }
    Picture1->clear();
    Picture1->print(QStringLiteral("Searching, please wait..."));
    QCoreApplication::processEvents();
    SearchCriteria::CurrentSearchSQL = SearchCriteria::keywordStatement(Text2->text());
    SearchNow(SearchCriteria::CurrentSearchSQL);
    // Form_Unload() stores this key too. Writing it here as well means the keywords outlast a run
    // of the program that ends without this window being closed.
    store(QStringLiteral("fFKeywords2"), Text2->text());
    QCoreApplication::processEvents();
}

void frmFindFiles::Command7_Click()
{
    // Appends to whatever is in the box, including what the user typed there, so comparisons pile
    // up until Command8 clears it. An operator list without a selection passes -1, which builds
    // the same comparison as Contains.
    Text3->setPlainText(SearchCriteria::builderAdd(Text3->toPlainText(), Combo3->currentText(), Combo1->currentText(),
                                                   Combo2->currentIndex(), Text4->text()));
    // The join word comes first in the next comparison, so the focus goes back there.
    Combo3->setFocus();
}

void frmFindFiles::Command8_Click() { Text3->clear(); }

void frmFindFiles::Command6_Click()
{
    // The text of the box becomes the condition after WHERE. Unlike the other two searches this
    // one leaves CurrentSearchSQL alone, so that still holds the last free-text or keyword
    // statement.
    SearchNow(SearchCriteria::builderStatement(Text3->toPlainText()));
    QCoreApplication::processEvents();
}

void frmFindFiles::Command3_Click() { frmSearchHelp::showFor(this); }

void frmFindFiles::Command4_Click() { mnuPresets->popup(QCursor::pos()); }

// --- running a search and the list ------------------------------------------------------

void frmFindFiles::SearchNow(const QString& sql)
{
    // Both are tested because searching_ also covers the sort that follows the run. A second
    // request is dropped and not queued.
    if (runner_.running() || searching_)
        return;
    SetEnabled(false);
    // From here on the previous hits are gone, whatever the search brings; an error does not bring
    // them back.
    model_->clear();
    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();

    SearchRunner::Outcome outcome;
    QElapsedTimer fill;
    bool sorted = true;
    {
        // Flag and guard span the run and the sort, as both let window messages run. closeEvent()
        // refuses to close while the flag is set, so this window cannot go away in the middle of
        // the block.
        searching_ = true;
        SearchGuard guard(this, runner_);
        // The Stop button appears once the reported time reaches 1000 ms, so a quick search does
        // not make it flash. The message run keeps the window painted while the search goes on in
        // this same thread.
        runner_.onBusy = [this](qint64 ms) {
            if (ms >= 1000 && stopButton->isHidden())
                stopButton->show();
            QCoreApplication::processEvents();
        };
        outcome = runner_.run(sql);
        // The list's sort of many hits takes its turns too, and Stop ends it:
        // the hits then stay in the order they were found.
        fill.start();
        sorted = model_->setStore(std::move(outcome.records), [this] { return runner_.turn(); });
        // Dropped before the guard ends, so that no later turn of runner_ can show the button or
        // run messages outside a search.
        runner_.onBusy = nullptr;
        stopButton->hide();
        searching_ = false;
    }
    // The fill time joins what the runner measured with the time the list took here, nanoseconds
    // turned into seconds: 250000000 add 0.25. Only outcome.records was moved away above, so the
    // times and the error can still be read.
    const double fillSeconds = outcome.fillSeconds + double(fill.nsecsElapsed()) / 1e9;
    QApplication::restoreOverrideCursor();

    // A search the user stopped did not fail: the status line says so, and
    // what it found until then stays listed.
    if ((outcome.error && outcome.error->number() == SearchRunner::kStopped) || (!sorted && !outcome.error)) {
        Picture1->clear();
        Picture1->print(ResultText::stoppedText(model_->rowCount()));
        SetEnabled(true);
        return;
    }
    if (outcome.error) {
        msgBox(outcome.error->boxText(), Icon::Exclamation);
        SetEnabled(true);
        return;
    }
    Picture1->clear();
    Picture1->print(ResultText::statusText(model_->rowCount(), outcome.sqlSeconds, fillSeconds));
    QLTModule::PlaySound(0, QString(), model_->rowCount() > 0 ? QStringLiteral("Notify")
                                                              : QStringLiteral("SystemExclamation"));
    SetEnabled(true);
}

void frmFindFiles::ShowProcess(const QString& text, double percent)
{
    // Each call lets window messages run, so the window may have been closed when it returns. Both
    // users of it here, LoadResult() and SaveResultToFile(), hold a Busy and have the parts
    // disabled.
    Picture1->showProcess(text, percent);
    Q_EMIT processShown(text, percent);
    QCoreApplication::processEvents();
}

void frmFindFiles::AutoSizeItems()
{
    const double tx = tarnell::controls::twipsPerPixelX(this);
    const double listWidth = List1->width() * tx;
    // An equal share for each column less 60 twips. With twelve columns and a list 12600 twips
    // wide that is 1050 - 60 = 990 each, which leaves 720 twips free.
    for (int c = 1; c <= model_->columnCount(); ++c)
        setColumnWidthTwips(c, listWidth / model_->columnCount() - 60);
}

void frmFindFiles::UpdateSortIcon() { model_->setSortIcon(model_->sortKey(), model_->sortOrder() == 0); }

void frmFindFiles::List1_ColumnClick(int column)
{
    if (column < 1 || column > ResultModel::kColumns)
        return;
    model_->setSortIcon(-1, true);
    // Another column starts with order 0, and the same one again switches between 0 and 1: two
    // clicks on column 3 give 0, then 1. The comparison is with the last column clicked and not
    // with the model's key, so a sort set by a layout does not count as a click.
    const int order = column != lastClickedColumn_ ? 0 : (model_->sortOrder() == 0 ? 1 : 0);
    model_->setSort(column - 1, order);
    lastClickedColumn_ = column;
    {
        tarnell::SettingsStore::Batch batch(settings());
        store(QStringLiteral("fFsKey"), QString::number(column - 1));
        store(QStringLiteral("fFsT"), QString::number(order));
    }
    UpdateSortIcon();
}

int frmFindFiles::selectedRow() const
{
    // A view without a model has no selection model. selectedRows() lists rows that are selected
    // as a whole, which the SelectRows behaviour of the list provides. -1 means no selection, and
    // the callers test for it.
    const QModelIndexList rows = List1->selectionModel() ? List1->selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void frmFindFiles::startLabelEdit()
{
    const int row = selectedRow();
    // Asks for an editor in the first column, whichever cell was clicked. The edit triggers of the
    // list are off, so it takes this explicit call.
    if (row >= 0)
        List1->edit(model_->index(row, 0));
}

void frmFindFiles::showFilePopup(const QPoint& at)
{
    // Without a selected row the menu stays away, as Run and the other file commands need one. The
    // position is relative to the viewport and not to the whole list, so the viewport has to
    // convert it.
    if (selectedRow() >= 0)
        mnuFile->popup(List1->viewport()->mapToGlobal(at));
}

double frmFindFiles::columnWidthTwips(int column) const
{
    return List1->header()->sectionSize(column - 1) * tarnell::controls::twipsPerPixelX(this);
}

// The column number stays with its contents while the place follows the user's dragging: column 1
// dragged to third place gives 3.
int frmFindFiles::columnPosition(int column) const { return List1->header()->visualIndex(column - 1) + 1; }

void frmFindFiles::setColumnWidthTwips(int column, double twips)
{
    // Written as a negation so that a NaN is refused too; twips < 0 would let it through to
    // qRound().
    if (column < 1 || column > ResultModel::kColumns || !(twips >= 0))
        return;
    List1->header()->resizeSection(column - 1, qRound(twips / tarnell::controls::twipsPerPixelX(this)));
}

void frmFindFiles::setColumnPosition(int column, int position)
{
    if (column < 1 || column > ResultModel::kColumns || position < 1 || position > ResultModel::kColumns)
        return;
    QHeaderView* h = List1->header();
    // moveSection() takes places and not column numbers, so the present place is looked up first.
    // The columns in between shift by one, which means that a move can change places set earlier;
    // applyArrangement() chooses its order with that in mind.
    const int from = h->visualIndex(column - 1);
    if (from != position - 1)
        h->moveSection(from, position - 1);
}

// --- the result cache and the export -------------------------------------------------

void frmFindFiles::SaveResult()
{
    // Closed while the cache was still loading: the list holds only part of
    // it, and the cache stays as it is.
    if (loadingResults_)
        return;
    ResultCache::save(model_->store());
}

void frmFindFiles::LoadResult()
{
    const Busy busy(this);
    SetEnabled(false);
    loadingResults_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    // Takes back all the steps above in one place. The early return and the normal end both have
    // to call it: with loadingResults_ left set, SaveResult() would skip the cache when the window
    // closes.
    const auto done = [this] {
        QApplication::restoreOverrideCursor();
        QCoreApplication::processEvents();
        loadingResults_ = false;
        SetEnabled(true);
    };
    // The index of the last record and not a count: 0 means one record, a negative number none.
    // Without records or without the file the list stays as it is, and nothing is reported.
    const qint64 last = ResultCache::storedLastIndex();
    const QString file = ResultCache::path();
    if (last < 0 || !QFileInfo::exists(file)) {
        done();
        return;
    }
    ResultStore records;
    try {
        QCoreApplication::processEvents();
        const QByteArray bytes = tarnell::fileio::readAll(file);
        ResultCache::Reader reader(bytes);
        model_->clear();
        const qint64 total = last + 1;
        SearchResultRecord r;
        // Ends at the stored count or when the reader has no further record, whichever comes
        // first, so a file shorter than its count still gives the records it holds.
        for (qint64 i = 0; i < total && reader.next(r); ++i) {
            records.append(r);
            // The status line is updated once in 500 records, because each update also runs window
            // messages. With 2000 records the first one shows 100 / 2000 * 500 = 25 percent.
            if ((i + 1) % 500 == 0) {
                const double percent = 100.0 / double(total) * double(i + 1);
                ShowProcess(QStringLiteral("Loading line: ") + ResultText::countText(i + 1) + QLatin1Char('/')
                                + ResultText::countText(total) + QStringLiteral(". (")
                                + QLocale().toString(percent, 'f', 1) + QStringLiteral(" % Done.)"),
                            percent);
            }
        }
        // The records are gathered outside the model and handed over in one step, so the list is
        // filled once and not record by record.
        model_->setStore(std::move(records));
        ShowProcess(QString(), 0);
    } catch (const tarnell::Error& e) {
        // What was read before the error is still listed.
        model_->setStore(std::move(records));
        // Override cursors form a stack. This takes the wait cursor off while the box is open, and
        // the one set after it is the one done() takes off again.
        QApplication::restoreOverrideCursor();
        msgBox(e.boxText(), Icon::Critical);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    done();
}

void frmFindFiles::SaveResultToFile()
{
    const Busy busy(this);
    try {
        const QString separator = ResultExport::separator();
        const int rows = model_->rowCount();
        if (rows == 0) {
            msgBox(QStringLiteral("List is empty, nothing to save!"), Icon::Exclamation);
            return;
        }
        QString path;
        QString previous;
        int filterIndex = 1;
        // Runs until a path is settled. Refusing to overwrite opens the dialog again with the
        // refused name passed along, and an empty answer, a cancelled dialog, ends the export
        // without a message.
        for (;;) {
            const QString answer = QLTModule::ShowFileDialog(
                QString::fromLatin1(ResultExport::kFilter), this, QString(), QStringLiteral("Save result to file"), 0,
                true, filterIndex, previous.isEmpty() ? QString() : QLTModule::GetFileName(previous));
            if (answer.isEmpty())
                return;
            // Completed before the test below, so the question about overwriting is about the name
            // that will really be written.
            path = ResultExport::completedPath(answer, filterIndex);
            if (QLTModule::FileExists(path)
                && msgBox(QStringLiteral("File ") + path + QStringLiteral(" already exists!\n\nOverwrite?"),
                          Icon::Exclamation, Buttons::OKCancel, QStringLiteral("Overwirte?"))
                    == Answer::Cancel) {
                previous = path;
                continue;
            }
            break;
        }
        // The rows as they are shown now: the progress lets window messages
        // run, and nothing done meanwhile may reorder what is written.
        std::vector<qsizetype> shown(static_cast<size_t>(rows));
        for (int row = 0; row < rows; ++row)
            shown[size_t(row)] = model_->recordOf(row);
        // A share in the store and not a reference to the model: the record numbers in shown stay
        // valid for it even if the model is given another store during a message run.
        const std::shared_ptr<const ResultStore> store = model_->sharedStore();
        // Written as it goes beside the file and then put in place, so a
        // failure never leaves a half-written file (nor loses the one that
        // was there).
        {
            // No input meanwhile, as during a search.
            SetEnabled(false);
            // A local object, so the parts are enabled again when a write throws as well. It is
            // declared before out and therefore destroyed after it, when the file work is over.
            struct Enable {
                frmFindFiles* w;
                ~Enable() { w->SetEnabled(true); }
            } enableAgain{this};
            tarnell::fileio::Replacement out(path);
            QByteArray piece = tarnell::text::encode(ResultExport::line(ResultModel::captions(), separator)
                                                     + QStringLiteral("\r\n"));
            QStringList values;
            for (int row = 0; row < rows; ++row) {
                values.clear();
                for (int c = 0; c < ResultModel::kColumns; ++c)
                    values << store->text(shown[size_t(row)], ResultModel::fieldOf(c));
                piece += tarnell::text::encode(ResultExport::line(values, separator) + QStringLiteral("\r\n"));
                // Lines are gathered to at least 1 << 20 bytes, one mebibyte, before they are
                // written. The second test writes the rest at the last row. As an empty list has
                // returned above, the loop runs at least once and the captions are written too.
                if (piece.size() >= (1 << 20) || row + 1 == rows) {
                    out.write(piece);
                    piece.clear();
                }
                if ((row + 1) % 500 == 0)
                    ShowProcess(QStringLiteral("Writing line ") + QString::number(row + 1) + QStringLiteral(" of ")
                                    + QString::number(rows) + QStringLiteral(" to file.... "),
                                100.0 / rows * (row + 1));
            }
            // Reached only when all rows have been written; an error before this goes to the catch
            // below without putting the new file in place.
            out.commit();
        }
        msgBox(QStringLiteral("File successfully written."), Icon::Information);
    } catch (const tarnell::Error& e) {
        msgBox(e.boxText(), Icon::Exclamation);
    }
}

// --- opening and locating results ------------------------------------------------------

void frmFindFiles::openOnMedium(bool folder)
{
    try {
        const int row = selectedRow();
        if (row < 0)
            throw tarnell::Error(91, QStringLiteral("Object variable or With block variable not set"));
        // A local record, so the question and a retry do not depend on the row still being in the
        // list.
        const SearchResultRecord r = model_->recordAt(row);
        const qint32 serial = ResultMedium::serialOf(r[SearchResultRecord::DiskSerial]);
        // Ends when the item has been found and handed on, or when the user does not choose Retry.
        // Each Retry calls locate() again, so a disc inserted in the meantime can be found.
        for (;;) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const QString found = tarnell::medium::locate(
                serial,
                ResultMedium::itemOf(r[SearchResultRecord::Path], r[SearchResultRecord::FileName],
                                     r[SearchResultRecord::TrackInfo]),
                folder ? tarnell::medium::Target::Folder : tarnell::medium::Target::File);
            QApplication::restoreOverrideCursor();
            if (!found.isEmpty()) {
                // Tested before the folder case: an address goes to the shell as it is for both
                // commands, as there is no folder on disk to explore. A file is started with its
                // own folder passed along.
                if (tarnell::medium::isAddress(found)) // an audio disc or one of its tracks
                    QLTModule::ShellExecuteVerb(found, QString(), this, QString(), QString());
                else if (folder)
                    Globals::ExploreFolder(found, this, r[SearchResultRecord::FileName]);
                else
                    QLTModule::ShellExecuteVerb(found, QFileInfo(found).absolutePath(), this, QString(), QString());
                return;
            }
            if (msgBox(tarnell::medium::insertDiskText(r[SearchResultRecord::DiskId], r[SearchResultRecord::DiskTitle],
                                                       r[SearchResultRecord::DiskSerial]),
                       Icon::Exclamation, Buttons::RetryCancel, QStringLiteral("Insert disk"))
                != Answer::Retry)
                return;
        }
    } catch (const tarnell::Error& e) {
        // Only the number is shown here, not the error's own text as in the other handlers.
        msgBox((folder ? QStringLiteral("Unable to open folder!") : QStringLiteral("Unable to execute file!"))
                   + QStringLiteral("\nCode ") + QString::number(e.number()),
               Icon::Critical);
    }
}

void frmFindFiles::ExecuteSelectedFile() { openOnMedium(false); }

void frmFindFiles::OpenSelectedFolder() { openOnMedium(true); }

void frmFindFiles::mnuOpenDiskIndex_Click()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const SearchResultRecord r = model_->recordAt(row);
    const auto& main = Globals::MainWindow;
    if (main.SelectDiskRow)
        main.SelectDiskRow(-1); // no disk row stays selected unless this one is found
    // The functions of the main window may be unset, so each is tested before it is called.
    // Without a way to look the disc up it counts as not found.
    const int position = main.FindDiskRowBySerial ? main.FindDiskRowBySerial(r[SearchResultRecord::DiskSerial]) : -1;
    if (position < 0) {
        msgBox(QStringLiteral("The disc could not be found. It might be deleted (if the search result is from cache, "
                              "and the disc was deleted after last search!)"),
               Icon::Exclamation);
        return;
    }
    if (main.SelectDiskRow)
        main.SelectDiskRow(position);
    // Path and item are handed over through globals because ShowRecordIndex() takes no arguments,
    // so they have to be set before the call. For a hit with track information the track is the
    // item, otherwise the file name. The path is cleared afterwards, so it does not carry over to
    // a later opening.
    Globals::PendingTreePath = r[SearchResultRecord::Path];
    Globals::PendingTreeItem = r[SearchResultRecord::TrackInfo].isEmpty() ? r[SearchResultRecord::FileName]
                                                                          : r[SearchResultRecord::TrackInfo];
    if (main.ShowRecordIndex)
        main.ShowRecordIndex();
    Globals::PendingTreePath.clear();
}

// --- layouts and presets ----------------------------------------------------------------

void frmFindFiles::selectLayout(int index)
{
    // Guards against a stored or preset number that has no entry in the box; the present layout
    // then stays.
    if (index < 0 || index >= Combo4->count())
        return;
    Combo4->setCurrentIndex(index);
    Combo4_Click();
}

void frmFindFiles::applyArrangement(const std::array<double, 12>& widths, const std::array<int, 12>& positions,
                                    int passes)
{
    // Widths go by column number and not by place, so they can be set before the columns are
    // moved.
    for (int c = 1; c <= 12; ++c)
        setColumnWidthTwips(c, widths[size_t(c - 1)]);
    // Places that name every column once are taken as the arrangement itself,
    // filled from the left, so a layout comes out the same whatever order the
    // columns were in before; other places are given one by one.
    std::array<int, 12> columnAt{};
    bool permutation = true;
    for (int c = 1; c <= 12 && permutation; ++c) {
        // Turns "column to place" into "place to column". Places 3, 1, 2 for the first three
        // columns give columnAt 2, 3, 1. A place outside 1 to 12, or one already taken, ends the
        // test, and the list counts as no permutation.
        const int p = positions[size_t(c - 1)];
        permutation = p >= 1 && p <= 12 && columnAt[size_t(p - 1)] == 0;
        if (permutation)
            columnAt[size_t(p - 1)] = c;
    }
    if (permutation) {
        // From the left, a column moved to place p can only shift those at p or further right, so
        // the places already filled stay as they are.
        for (int p = 1; p <= 12; ++p)
            setColumnPosition(columnAt[size_t(p - 1)], p);
        return;
    }
    // Here a later move can shift a column placed before it. The caller sets the number of rounds:
    // 1 for a fixed layout, 2 for the custom one.
    for (int pass = 0; pass < passes; ++pass) {
        for (int c = 1; c <= 12; ++c)
            setColumnPosition(c, positions[size_t(c - 1)]);
    }
}

void frmFindFiles::Combo4_Click()
{
    const int index = Combo4->currentIndex();
    // Leaving the custom layout for a fixed one stores the user's columns first, since the lines
    // below overwrite them. That is why LastLayoutIndex may change only after this test.
    if (index > 0 && LastLayoutIndex == 0)
        SaveCustomLayout();
    if (index == 0) {
        LoadCustomLayout();
    } else if (index >= 1 && index <= 4) {
        const ListLayouts::Arrangement& a = ListLayouts::fixedLayout(index);
        applyArrangement(a.widths, a.positions, 1);
        model_->setSort(a.sortKey, a.sortOrder);
    }
    LastLayoutIndex = index;
    UpdateSortIcon();
}

void frmFindFiles::SaveCustomLayout()
{
    try {
        // A failed write is skipped, so it cannot stop the change of layout or the unloading that
        // called for it.
        ListLayouts::saveCustom(arrangementOf(*this));
    } catch (const tarnell::Error&) {
    }
}

void frmFindFiles::LoadCustomLayout()
{
    const ListLayouts::Arrangement a = ListLayouts::loadCustom(arrangementOf(*this));
    applyArrangement(a.widths, a.positions, 2);
    // Sets the order first and the key second. The second call reads the order back from the
    // model, so it works with the order as the model took it and not with the stored number.
    model_->setSort(model_->sortKey(), a.sortOrder);
    model_->setSort(a.sortKey, model_->sortOrder());
    UpdateSortIcon();
}

void frmFindFiles::SetFilterPreset(int index)
{
    // Cleared before the index is tested, so a number outside 0 to 2 leaves all field boxes
    // unchecked and changes nothing else.
    for (QCheckBox* box : Check1)
        box->setChecked(false);
    if (index < 0 || index > 2)
        return;
    const FilterPresets::Preset& p = FilterPresets::preset(index);
    for (int i = 0; i < 8; ++i) {
        if (p.fields[size_t(i)])
            Check1[size_t(i)]->setChecked(true);
    }
    // A preset searches with Like and without the SQL editor. The choice between Or and And and
    // the search text are not part of it and stay as the user left them.
    Option1[0]->setChecked(true);
    Check2->setChecked(p.excludeEmptyFolders);
    Check4->setChecked(false);
    SetFilterPresetLayout(index);
}

void frmFindFiles::SetFilterPresetLayout(int index)
{
    // A grayed box counts as off here. The index is tested before preset() is asked for it, since
    // this method can also be reached without SetFilterPreset().
    if (!isChecked(chkSyncToLayout) || index < 0 || index > 2)
        return;
    // Goes through the layout box, so the box shows the new layout, and a custom layout in use is
    // saved before a fixed one replaces it.
    selectLayout(FilterPresets::preset(index).layout);
}
