// The Reports menu of the main window: the printed lists and loan windows it
// opens, and the Plugins submenu with the report plug-ins and their hand-over
// of every disk.

#include "app/mainwindow/frmmain.h"

#include "app/catalogue/globals.h"
#include "app/covers/coverhooks.h"
#include "app/covers/frmcovers.h"
#include "app/loans/loanglobals.h"
#include "app/pluginhost/kvrdata.h"
#include "app/reports/diskreports.h"
#include "app/shared/shared.h"
#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"

#include <QAction>
#include <QMenu>

using namespace tarnell;

namespace {

QString pluginItemName(int index) { return QStringLiteral("mnuPlugins(%1)").arg(index); }

// Returns a reference, so a closed database cannot be reported as null and ends in an exception
// instead. 3704 and its text are ADO's error for using a closed object, and callers must be ready
// for it.
tarnell::db::Connection& openCatalogue()
{
    if (!Data::IsDatabaseOpen(false))
        throw Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
    return *Globals::CatalogConnection;
}

} // namespace

void frmMain::wireReportsMenu()
{
    // Connects a handler by action name. A name that is not in actions_ is skipped without an
    // error, so a misspelt one shows up only as a menu item that does nothing.
    const auto wire = [this](const QString& name, std::function<void()> f) {
        if (QAction* a = actions_.value(name))
            connect(a, &QAction::triggered, this, std::move(f));
    };
    // The index is captured by value, so each action keeps its own: 0 sorts by Title, 1 by ID.
    for (int i = 0; i < 2; ++i) {
        wire(QStringLiteral("mnuRepListOfDisks(%1)").arg(i), [this, i] { mnuRepListOfDisks_Click(i); });
        wire(QStringLiteral("mnuRepListOfLoanedDisks(%1)").arg(i), [this, i] { mnuRepListOfLoanedDisks_Click(i); });
    }
    // The two printed disk lists; the toolbar's Print is the list by title.
    showDisksReport = [this] { Reports::ShowDisksList(this, Globals::ReportSortField); };
    // Globals::ReportSortField is read when the hook runs, not when it is wired, so the click
    // handler has to set it before calling.
    showLoanedDisksReport = [this] { Reports::ShowLoanedDisks(this, Globals::ReportSortField); };
    // "Print Report..." of the loaner view and "Print..." of the loan history.
    Loans::Reports.showLoanerMedias = [](QWidget* owner) { Reports::PrintLoanerMedias(owner, Globals::ReportLoanerID); };
    Loans::Reports.showLoanerHistory = [](QWidget* owner) {
        Reports::PrintLoanerHistory(owner, Globals::ReportByMedia, Globals::ReportSerial, Globals::ReportLoanerID);
    };
    wire(QStringLiteral("mnuReportListLoanerMedias"), [this] { mnuReportListLoanerMedias_Click(); });
    wire(QStringLiteral("mnuReportLoanHistory"), [this] { mnuReportLoanHistory_Click(); });
    // Unlike the names given to wire, this action must exist, as it is used without a null test.
    // It stays entry 0 of pluginItems_ for good, and LoadPluginList reuses it instead of deleting
    // it.
    QAction* first = actions_.value(pluginItemName(0));
    pluginItems_ = {first};
    connect(first, &QAction::triggered, this, [this] { mnuPlugins_Click(0); });

    // The cover maker ("Art work" menu) takes its disks from here.
    Covers::MainWindow.GetKVRDataObjects = [this](bool FileData) { return GetKVRDataObjects(FileData); };
    Covers::MainWindow.GetKVRDataObject = [this](qint32 nID, bool FileData) { return GetKVRDataObject(nID, FileData); };
    wire(QStringLiteral("mnuCovers"), [this] { frmCovers::showModal(this); });
}

// Rebuilds the Plugins submenu from the installed report plug-ins. wireReportsMenu must have run
// before, because the first entry of pluginItems_ is taken as given.
void frmMain::LoadPluginList()
{
    auto* menu = findChild<QMenu*>(QStringLiteral("mnuPlugin"));
    QAction* first = pluginItems_.front();
    // Back to the design state: "No plugins", enabled, without a tag.
    for (qsizetype i = 1; i < pluginItems_.size(); ++i) {
        // The name leaves actions_ before the action is deleted, so no later lookup can return a
        // dangling pointer.
        actions_.remove(pluginItemName(int(i)));
        menu->removeAction(pluginItems_[i]);
        delete pluginItems_[i];
    }
    pluginItems_ = {first};
    first->setText(QStringLiteral("No plugins"));
    first->setData(QVariant());
    first->setEnabled(true);
    // Emptied before the read, so if that fails the menu stays at "No plugins" and no old entry
    // can be reached through it.
    PluginEntries.clear();

    PluginHost::ReportPluginList list;
    try {
        list = PluginHost::ReadReportPlugins(PluginHost::programPlugins());
    } catch (const Error& e) {
        dialogs::msgBox(e.description(), dialogs::Icon::None, dialogs::Buttons::OK, MainState::AppName);
        return;
    }
    // Kept for mnuPlugins_Click, which uses the plug-in number in an item's tag as an index into
    // this list. Entries and tags must therefore come from the same load.
    PluginEntries = list.entries;

    const QList<PluginHost::PluginMenuItem> items = PluginHost::PluginMenuItems(PluginEntries);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PluginHost::PluginMenuItem& item = items[i];
        // Item 0 takes over the permanent action and later items get new ones. Three items give
        // the existing mnuPlugins(0) plus new actions mnuPlugins(1) and mnuPlugins(2), each also
        // entered in actions_ so it can be found by name.
        QAction* a = first;
        if (i > 0) {
            a = new QAction(menu);
            a->setObjectName(pluginItemName(int(i)));
            menu->addAction(a);
            actions_.insert(a->objectName(), a);
            pluginItems_ << a;
            connect(a, &QAction::triggered, this, [this, index = int(i)] { mnuPlugins_Click(index); });
        }
        if (item.separator) {
            a->setSeparator(true);
        } else {
            a->setText(item.caption);
            a->setData(item.tag);
        }
        a->setVisible(true);
    }
    if (items.isEmpty()) {
        first->setText(QStringLiteral("none detected!"));
        first->setEnabled(false);
    }
    // A plug-in that cannot be asked hides only its own reports; all such
    // failures are told once.
    if (!list.failures.isEmpty())
        dialogs::msgBox(list.failures.join(QLatin1Char('\n')), dialogs::Icon::None, dialogs::Buttons::OK,
                        MainState::AppName);
}

void frmMain::mnuPlugins_Click(int Index)
{
    // value() gives null for an index outside the list, so a click without a matching item ends
    // here.
    QAction* item = pluginItems_.value(Index);
    if (!item || item->isSeparator())
        return;
    int plugin = 0;
    int report = 0;
    if (!PluginHost::ParseTag(item->data().toString(), plugin, report))
        return; // "No plugins", "none detected!"
    if (plugin < 0 || plugin >= PluginEntries.size())
        return;
    // Taken as a copy, so the entry stays valid even if PluginEntries is rebuilt while the report
    // is open.
    const PluginHost::PluginEntry entry = PluginEntries[plugin];
    // The disks are passed as a callback, so they are gathered only when ShowReport asks for them,
    // with file data included.
    PluginHost::GuardedPluginCall(
        [&] { PluginHost::ShowReport(PluginHost::programPlugins(), entry, report, [this] { return GetKVRDataObjects(true); }); },
        this);
}

// Matches the menu's items to the state of the database. Plug-in items are reached by object name,
// and separators are left out.
void frmMain::mnuReports_Click()
{
    const bool open = Data::IsDatabaseOpen(false);
    for (const char* name : {"mnuRepListOfDisks(0)", "mnuRepListOfDisks(1)", "mnuRepListOfLoanedDisks(0)",
                             "mnuRepListOfLoanedDisks(1)", "mnuReportListLoanerMedias", "mnuReportLoanHistory"})
        setItemEnabled(QString::fromLatin1(name), open);
    for (QAction* item : std::as_const(pluginItems_)) {
        if (!item->isSeparator())
            setItemEnabled(item->objectName(), open);
    }
}

// Stores the sort field first, since the hook takes no argument and reads it from Globals. An
// index other than 0 or 1 would keep the field of the previous report.
void frmMain::mnuRepListOfDisks_Click(int Index)
{
    if (Index == 0)
        Globals::ReportSortField = QStringLiteral("Title");
    else if (Index == 1)
        Globals::ReportSortField = QStringLiteral("ID");
    if (showDisksReport)
        showDisksReport();
}

void frmMain::mnuRepListOfLoanedDisks_Click(int Index)
{
    if (Index == 0)
        Globals::ReportSortField = QStringLiteral("Title");
    else if (Index == 1)
        Globals::ReportSortField = QStringLiteral("ID");
    if (showLoanedDisksReport)
        showLoanedDisksReport();
}

void frmMain::mnuReportListLoanerMedias_Click()
{
    if (!showListLoanerMedias)
        return;
    // The loaner and disk globals are not set here, so the window opens with whatever they hold,
    // which is -1 after the disk list's own command has finished. The disk list is reloaded
    // afterwards to pick up changes made meanwhile.
    showListLoanerMedias();
    LoadListOfDisks();
}

void frmMain::mnuReportLoanHistory_Click()
{
    if (showLoanHistory)
        showLoanHistory();
}

std::shared_ptr<TarnellDataObjects::kvrDataObjects> frmMain::GetKVRDataObjects(bool FileData)
{
    // The loaner lookup is passed in as a callback to this window's GetLoaner. A closed database
    // makes openCatalogue throw before any disk is read.
    return KvrData::GetKVRDataObjects(openCatalogue(), FileData, [this](qint64 id) { return GetLoaner(id); },
                                      Globals::CurrentCatalogPath, MainState::CatalogTitle);
}

std::shared_ptr<TarnellDataObjects::kvrDataObject> frmMain::GetKVRDataObject(qint32 nID, bool FileData)
{
    return KvrData::GetKVRDataObject(openCatalogue(), nID, FileData, [this](qint64 id) { return GetLoaner(id); });
}

std::shared_ptr<TarnellDataObjects::kvrDataObjects> frmMain::GetKVRDataObjectsTitleOnly()
{
    return KvrData::GetKVRDataObjectsTitleOnly(openCatalogue(), Globals::CurrentCatalogPath, MainState::CatalogTitle);
}
