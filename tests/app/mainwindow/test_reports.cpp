// The Reports menu of the main window on the offscreen platform: the Plugins
// submenu built from descriptor fixtures and the test plug-in, the enabling as
// the menu opens, and a click that reaches the plug-in's ShowReport with
// every disk of the catalogue.

#include "app/catalogue/globals.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/frmmain.h"
#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "platform/report/preview.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/app/pluginhost/pluginfixture.h"
#include "tests/platform/report/reporttest.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QPrintPreviewDialog>

#include <gtest/gtest.h>

using namespace catalogtest;
using pluginfixture::PluginFolderFixture;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

namespace {

// One entry of the Plugins submenu reduced to what a test compares. The defaulted equality lets a
// whole submenu be checked with a single EXPECT_EQ over a list.
struct Item {
    QString text;
    // Two zero-based numbers, the plug-in's and then the report's within it: "1,0" is the first
    // report of the second plug-in that took an index. Empty for a separator.
    QString tag;
    bool separator;
    bool operator==(const Item&) const = default;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Item. Without it
// a failed comparison would print raw bytes instead of texts and tags.
void PrintTo(const Item& i, std::ostream* os)
{
    *os << (i.separator ? "separator" : (i.text + " [" + i.tag + "]").toStdString());
}

// Each test first adds its plug-ins to the fixture and queues the answers for the message boxes it
// expects, then calls load(), because the submenu is built and a plug-in's complaint shown while
// the window loads.
class ReportsMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings kept on disk would carry over from one test to the next, so the file goes as
        // well as the values in memory.
        QFile::remove(tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")).filePath());
        appSettings() = AppSettings();
        MainState::AppName = QStringLiteral("Tarnell");
        path = newCatalogue(dir, QStringLiteral("films.kvr"));
        auto c = tarnell::catalogue::ConnectCatalog(path, QString());
        c->exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Films', '2026-01-01 00:00:00', '', 13)"));
        // A new catalogue already has a category with CatID 1, so this one becomes CatID 2, which
        // the disk "Second" refers to.
        c->exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('Drama')"));
        // The rows are chosen for their differences. "Second" is inserted before "First", so row
        // order is the reverse of title order and of nID order. "Second" carries the eight bytes
        // of a GIF header, "First" a two-byte text and no size, and "Gone" names category 77,
        // which does not exist, so reports and data objects leave it out.
        c->exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID, TotalSize, FILENAME, FILE) VALUES "
                               "(2, 200, 'Second', 2, 2048, 'cover.Gif', X'4749463839610001'), "
                               "(1, 100, 'First', 1, NULL, 'notes.txt', X'6869'), "
                               "(3, 300, 'Gone', 77, 1, NULL, NULL)"));
        // Taking the reports also empties the record, so a report left by an earlier test cannot
        // be counted in this one.
        pluginfixture::takeReports();
    }
    void TearDown() override
    {
        // A test may stop before load() has made a window. The window goes before the shared state
        // is reset, since it works on that state, and the sort field is a global that would
        // otherwise reach the next test.
        if (w)
            w->close();
        w.reset();
        resetShared();
        Globals::ReportSortField.clear();
    }

    // The window loaded with the catalogue (or none) and the fixture's plug-ins.
    void load(const QString& catalogue)
    {
        // The plug-in folder has to be in place before Form_Load, which reads it to fill the
        // submenu.
        fixture.install();
        w = std::make_unique<frmMain>();
        w->Form_Load(catalogue);
    }
    // Five plug-ins, each a different case: no class in the descriptor, two working reports, the
    // same with an overlong description, one that fails when asked, and one without reports. The
    // letters that begin the file names fix their order and so the numbers in the tags.
    void standardPlugins()
    {
        fixture.addLibrary(QStringLiteral("a_incomplete.so"));
        fixture.writeFile(QStringLiteral("a_incomplete.so.ini"), "[SYS]\nNAME=Incomplete\nDESCRIPTION=no class\n");
        fixture.addPlugin(QStringLiteral("b_reports.so"), "Reports", "TarnellTest.Reports");
        fixture.addPlugin(QStringLiteral("c_long.so"), "Long", "TarnellTest.Reports", QByteArray(5000, 'L'));
        fixture.addPlugin(QStringLiteral("d_broken.so"), "Broken", "TarnellTest.Broken");
        fixture.addPlugin(QStringLiteral("e_description.so"), "Description only", "TarnellTest.NoReports");
    }
    // Reads the submenu back as plain values. A separator's text is blanked so that it compares
    // equal to an empty one.
    QList<Item> items() const
    {
        QList<Item> list;
        for (QAction* a : w->pluginItems())
            list << Item{a->isSeparator() ? QString() : a->text(), a->data().toString(), a->isSeparator()};
        return list;
    }
    // Emits the signal directly, so the enabling code runs without a menu popping up and waiting
    // for input.
    void openReportsMenu() const { Q_EMIT w->findChild<QMenu*>(QStringLiteral("mnuReports"))->aboutToShow(); }
    bool enabled(const char* name) const { return w->menuItem(QString::fromLatin1(name))->isEnabled(); }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the window
    // and the plug-in fixture that may still use files.
    QTemporaryDir dir;
    QString path;
    PluginFolderFixture fixture;
    std::unique_ptr<frmMain> w;
};

} // namespace

TEST_F(ReportsMenuTest, ThePluginsSubmenuFromTheDescriptors)
{
    standardPlugins();
    ScriptedDialogs script;
    script.answer(Answer::OK);
    load(path);

    // Reports and Long give two reports and a separator each. The failing plug-in and the one
    // without reports add nothing, not even a separator.
    EXPECT_EQ(items(), (QList<Item>{{"Disks by number", "0,0", false}, {"Failing report", "0,1", false}, {"", "", true},
                                    {"Disks by number", "1,0", false}, {"Failing report", "1,1", false}, {"", "", true}}))
        << "the incomplete descriptor takes no index; the broken plug-in hides only its own reports";
    ASSERT_EQ(script.shown().size(), 1) << "the plug-in that cannot be asked is told once";
    EXPECT_EQ(script.shown()[0].text, QStringLiteral("This plug-in is out of order"));
    EXPECT_EQ(script.shown()[0].icon, tarnell::dialogs::Icon::None);
    EXPECT_EQ(script.shown()[0].title, QStringLiteral("Tarnell"));
    // Four of the five descriptors become entries: the one without a class is dropped, while the
    // failing plug-in and the one without reports keep theirs.
    ASSERT_EQ(w->pluginEntries().size(), 4);
    // Entry 1 is Long, whose description of 5000 characters is cut to 2047.
    EXPECT_EQ(w->pluginEntries()[1].PluginDescription.size(), 2047);
    EXPECT_TRUE(w->menuItem(QStringLiteral("mnuPlugin"))->isEnabled());
}

TEST_F(ReportsMenuTest, APluginBeyondTheLimitsIsNamedAtStartAndTheProgramStarts)
{
    fixture.addPlugin(QStringLiteral("many.so"), "Many", "TarnellTest.Many");
    ScriptedDialogs script;
    script.answer(Answer::OK);
    load(path);

    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.contains(QLatin1String("The plug-in \"Many\" offers 2000000000 reports")))
        << script.shown()[0].text.toStdString();
    // The plug-in claims 2000000000 reports, so the number of items is bound by the limit and not
    // by what the plug-in says. Titles are cut in the same way.
    EXPECT_EQ(w->pluginItems().size(), PluginHost::kMaxReports + 1) << "the first reports and a separator";
    EXPECT_EQ(w->pluginItems()[0]->text().size(), PluginHost::kMaxTitleLength);
}

TEST_F(ReportsMenuTest, AClickHandsEveryDiskToThePluginsReport)
{
    fixture.addPlugin(QStringLiteral("reports.so"), "Reports", "TarnellTest.Reports");
    load(path);
    openReportsMenu();
    ASSERT_TRUE(w->pluginItems()[0]->isEnabled());

    w->pluginItems()[0]->trigger();
    QVariantList reports = pluginfixture::takeReports();
    ASSERT_EQ(reports.size(), 1);
    QVariantMap r = reports[0].toMap();
    // The report's number within its plug-in, the second half of the tag "0,0".
    EXPECT_EQ(r.value("index").toInt(), 0);
    EXPECT_EQ(r.value("count").toInt(), 2) << "every disk whose category exists";
    EXPECT_EQ(r.value("title").toString(), QStringLiteral("Films"));
    EXPECT_EQ(r.value("path").toString(), path);
    QVariantList disks = r.value("disks").toList();
    ASSERT_EQ(disks.size(), 2);
    EXPECT_EQ(disks[0].toMap().value("sTitle").toString(), QStringLiteral("First"));
    // The size is NULL in the row and arrives as zero, not as an empty text.
    EXPECT_EQ(disks[0].toMap().value("sSize").toString(), QStringLiteral("0.00 Bytes"));
    EXPECT_TRUE(disks[0].toMap().value("picture").toByteArray().isEmpty()) << "not a picture";
    EXPECT_EQ(disks[1].toMap().value("sCategory").toString(), QStringLiteral("Drama"));
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    EXPECT_EQ(disks[1].toMap().value("picture").toByteArray(), QByteArray("GIF89a\0\1", 8)) << "with its picture";

    // A second choice gathers the disks anew.
    db().exec(QStringLiteral("UPDATE CDS SET Title = 'Renamed' WHERE nID = 1"));
    // The record was emptied by the first take, so a single report here comes from this click
    // alone.
    w->pluginItems()[0]->trigger();
    reports = pluginfixture::takeReports();
    ASSERT_EQ(reports.size(), 1);
    disks = reports[0].toMap().value("disks").toList();
    ASSERT_EQ(disks.size(), 2);
    EXPECT_EQ(disks[0].toMap().value("sTitle").toString(), QStringLiteral("Renamed"));
}

TEST_F(ReportsMenuTest, AFailingReportIsShownAndTheProgramGoesOn)
{
    fixture.addPlugin(QStringLiteral("reports.so"), "Reports", "TarnellTest.Reports");
    load(path);
    ScriptedDialogs script;
    script.answer(Answer::OK);
    // The argument is the position in the submenu: 0 and 1 are the two reports, 2 is the
    // separator, and 99 lies past the end.
    w->mnuPlugins_Click(1);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text, QStringLiteral("the report broke down: ShowReport\nCode 440"));
    EXPECT_EQ(script.shown()[0].icon, tarnell::dialogs::Icon::Critical);

    w->mnuPlugins_Click(0);
    // A count of one also shows that the failed report left no record of its own.
    EXPECT_EQ(pluginfixture::takeReports().size(), 1) << "the next report runs as before";
    w->mnuPlugins_Click(2); // a separator
    w->mnuPlugins_Click(99);
    EXPECT_TRUE(pluginfixture::takeReports().isEmpty());
}

TEST_F(ReportsMenuTest, NoneDetectedRunsNothing)
{
    load(path);
    ASSERT_EQ(w->pluginItems().size(), 1);
    QAction* none = w->pluginItems()[0];
    EXPECT_EQ(none->text(), QStringLiteral("none detected!"));
    EXPECT_FALSE(none->isEnabled());
    openReportsMenu();
    // The placeholder is enabled before it is triggered, so what keeps a report from running is
    // the handling of the click and not a disabled item.
    EXPECT_TRUE(none->isEnabled()) << "enabled while a catalogue is open";
    none->trigger();
    EXPECT_TRUE(pluginfixture::takeReports().isEmpty());
}

TEST_F(ReportsMenuTest, ThePlaceholderNeverRunsTheFirstPlugin)
{
    fixture.addPlugin(QStringLiteral("a_reports.so"), "Reports", "TarnellTest.Reports");
    fixture.addPlugin(QStringLiteral("b_broken.so"), "Broken", "TarnellTest.Broken");
    ScriptedDialogs script;
    script.answer(Answer::OK);
    load(path);
    // Whatever the list holds, an item without a tag stands for no report.
    w->pluginItems()[0]->setData(QVariant());
    // An empty tag read as a number would give 0, which is the first plug-in's first report. The
    // click must therefore tell a missing tag from "0,0".
    w->mnuPlugins_Click(0);
    EXPECT_TRUE(pluginfixture::takeReports().isEmpty());
}

TEST_F(ReportsMenuTest, OpeningTheMenuFollowsTheCatalogue)
{
    fixture.addPlugin(QStringLiteral("reports.so"), "Reports", "TarnellTest.Reports");
    load(path);
    const QList<QAction*> plugins = w->pluginItems();
    // Two reports and their separator.
    ASSERT_EQ(plugins.size(), 3);

    openReportsMenu();
    EXPECT_TRUE(plugins[0]->isEnabled());
    EXPECT_TRUE(plugins[1]->isEnabled());
    for (const char* n : {"mnuRepListOfDisks(0)", "mnuRepListOfDisks(1)", "mnuRepListOfLoanedDisks(0)",
                          "mnuRepListOfLoanedDisks(1)", "mnuReportListLoanerMedias", "mnuReportLoanHistory"})
        EXPECT_TRUE(enabled(n)) << n;

    // Dropping the shared connection stands for a closed catalogue. The items change at the next
    // opening of the menu, not at this moment.
    Globals::CatalogConnection.reset();
    openReportsMenu();
    EXPECT_FALSE(plugins[0]->isEnabled());
    EXPECT_FALSE(plugins[1]->isEnabled());
    for (const char* n : {"mnuRepListOfDisks(0)", "mnuRepListOfDisks(1)", "mnuRepListOfLoanedDisks(0)",
                          "mnuRepListOfLoanedDisks(1)", "mnuReportListLoanerMedias", "mnuReportLoanHistory"})
        EXPECT_FALSE(enabled(n)) << n;
    EXPECT_TRUE(w->menuItem(QStringLiteral("mnuPlugin"))->isEnabled()) << "the submenu itself is not touched";
}

TEST_F(ReportsMenuTest, AReadOnlyCatalogueCountsAsOpen)
{
    fixture.addPlugin(QStringLiteral("reports.so"), "Reports", "TarnellTest.Reports");
    // The permission has to change before load(), because the way the file is opened decides
    // whether the catalogue is read-only.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    load(path);
    ASSERT_EQ(Globals::CurrentCatalogPath, path);
    ASSERT_TRUE(Globals::IsDatabaseReadOnly());
    // Disabled by hand first, so that finding it enabled proves that opening the menu did it.
    w->pluginItems()[0]->setEnabled(false);
    openReportsMenu();
    EXPECT_TRUE(w->pluginItems()[0]->isEnabled());
    w->pluginItems()[0]->trigger();
    EXPECT_EQ(pluginfixture::takeReports().size(), 1);
}

TEST_F(ReportsMenuTest, TheDiskListCommandsSetTheSortField)
{
    load(path);
    QStringList order;
    // The hook replaces the report window and notes the sort field at the moment of the call,
    // which shows that the field is set before the report starts.
    w->showDisksReport = [&] { order << Globals::ReportSortField; };
    w->mnuRepListOfDisks_Click(0);
    w->mnuRepListOfDisks_Click(1);
    w->showLoanedDisksReport = [&] { order << QStringLiteral("loaned ") + Globals::ReportSortField; };
    w->mnuRepListOfLoanedDisks_Click(0);
    w->mnuRepListOfLoanedDisks_Click(1);
    // The field still holds "ID" from the call before, so "loaned ID" appears twice.
    w->mnuRepListOfLoanedDisks_Click(5);
    EXPECT_EQ(order, (QStringList{"Title", "ID", "loaned Title", "loaned ID", "loaned ID"}))
        << "another index leaves the field as it was";

    // The toolbar's Print runs the list of disks by title.
    order.clear();
    // The field is "ID" at this point, so getting "Title" shows that the button sets it and does
    // not reuse the last choice.
    w->Toolbar1_ButtonClick(QStringLiteral("tbPrint"));
    EXPECT_EQ(order, (QStringList{"Title"}));
}

TEST_F(ReportsMenuTest, TheLoanersMediasWindowReloadsTheListAfterwards)
{
    load(path);
    bool shown = false;
    w->showListLoanerMedias = [&] {
        shown = true;
        // The row is added while the window would be open, so the list can show it only if it is
        // reloaded after the hook returns.
        db().exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (9, 900, 'Added meanwhile', 1)"));
    };
    const int before = w->diskModel()->rowCount();
    w->mnuReportListLoanerMedias_Click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(w->diskModel()->rowCount(), before + 1);

    bool history = false;
    w->showLoanHistory = [&] {
        history = true;
        db().exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (10, 1000, 'Not listed yet', 1)"));
    };
    w->mnuReportLoanHistory_Click();
    EXPECT_TRUE(history);
    // The table now has two more rows than at the start, but the list still shows one more.
    EXPECT_EQ(w->diskModel()->rowCount(), before + 1) << "the loan history reloads nothing";
}

TEST_F(ReportsMenuTest, TheDataObjectsOfTheMainWindow)
{
    load(path);
    const auto all = w->GetKVRDataObjects(false);
    ASSERT_EQ(all->Count(), 2);
    // Called with false, the objects come without their files: index 1 is "Second", which does
    // have a picture, as the next lookup shows.
    EXPECT_TRUE(all->GetKVRData(1)->GetSFile().isEmpty());
    EXPECT_EQ(all->sDBTitle(), QStringLiteral("Films"));
    // The number is the nID and not the row's own ID: "Second" has nID 2 although it was inserted
    // first.
    const auto second = w->GetKVRDataObject(2, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetSFile(), QByteArray("GIF89a\0\1", 8));
    // The row with nID 3 exists, but its category does not, so it counts as not found.
    EXPECT_EQ(w->GetKVRDataObject(3, true), nullptr);
    EXPECT_EQ(w->GetKVRDataObjectsTitleOnly()->GetKVRData(0)->sTitle(), QStringLiteral("First"));

    Globals::CatalogConnection.reset();
    EXPECT_THROW(w->GetKVRDataObjects(true), tarnell::Error);
}

TEST_F(ReportsMenuTest, TheCoverMakerTakesItsDisksFromTheMainWindow)
{
    load(path);
    const auto openArtWork = [this] { Q_EMIT w->findChild<QMenu*>(QStringLiteral("mnuArtWork"))->aboutToShow(); };
    openArtWork();
    ASSERT_TRUE(enabled("mnuCovers"));
    QStringList entries;
    QString caption;
    ModalScript script;
    // Queued before the trigger, which does not return until the dialog closes. The handler reads
    // the list while the dialog is alive and then closes it; without that the test would hang.
    script.then([&](QDialog* d) {
        caption = d->windowTitle();
        if (auto* list = d->findChild<QListWidget*>())
            for (int i = 0; i < list->count(); ++i)
                entries << list->item(i)->text();
        d->close();
    });
    w->menuItem(QStringLiteral("mnuCovers"))->trigger();
    EXPECT_EQ(caption, QStringLiteral("Tarnell - Cover Maker"));
    // The nID is padded to four digits, so nID 1 gives "0001 - First". The disk without a category
    // is missing here too.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("0001 - First"), QStringLiteral("0002 - Second")}));
    EXPECT_EQ(Globals::OpenDialogCount, 0);

    Globals::CatalogConnection.reset();
    openArtWork();
    EXPECT_FALSE(enabled("mnuCovers"));
}

TEST_F(ReportsMenuTest, TheDiskListsPrintByTitleOrByRowOrder)
{
    load(path);
    openReportsMenu();
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    reporttest::PrintToPdf dialogs(pdf);
    QStringList captions;
    QStringList orders;
    // Runs one command through preview and printing, then tells the order from which title comes
    // first in the PDF's text. The handler must exist before the command, which opens the preview.
    const auto print = [&](const std::function<void()>& command) {
        // A file left by the previous command could pass for this one's output.
        QFile::remove(pdf);
        reporttest::WhenPreview when([&](QPrintPreviewDialog* preview) {
            captions << preview->windowTitle();
            // The answer to the print dialog has to be ready before the action that opens it.
            dialogs.answerPrint(true);
            tarnell::report::printAction(*preview)->trigger();
        });
        command();
        const QString text = reporttest::pdfText(pdf);
        const qsizetype first = text.indexOf(QStringLiteral("First"));
        const qsizetype second = text.indexOf(QStringLiteral("Second"));
        // If either title is missing the result is "none", so an empty or partial list cannot pass
        // for an order.
        orders << (first < 0 || second < 0 ? QStringLiteral("none") : first < second ? QStringLiteral("First") : QStringLiteral("Second"));
        EXPECT_FALSE(text.contains(QStringLiteral("Gone"))) << "a disk of a deleted category";
        EXPECT_EQ(when.shown, 1);
    };
    print([&] { w->menuItem(QStringLiteral("mnuRepListOfDisks(0)"))->trigger(); });
    print([&] { w->menuItem(QStringLiteral("mnuRepListOfDisks(1)"))->trigger(); });
    print([&] { w->Toolbar1_ButtonClick(QStringLiteral("tbPrint")); });
    EXPECT_EQ(Globals::ReportSortField, QStringLiteral("Title"));
    // "Second" comes first in the middle run because its row was inserted first.
    EXPECT_EQ(orders, (QStringList{"First", "Second", "First"})) << "by title, then by the rows' own order";
    EXPECT_EQ(captions, QStringList(3, QStringLiteral("Tarnell - List of Medias (All Medias)")));

    // The lent disks, once both are lent.
    db().exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES ('Ann', 'Lee')"));
    // All three disks are lent, including the one without a category, so the check for "Gone"
    // inside print still means something for these lists. The loaner is the address just added,
    // the first in a new catalogue.
    db().exec(QStringLiteral("UPDATE CDS SET LOANERID = 1"));
    captions.clear();
    orders.clear();
    print([&] { w->menuItem(QStringLiteral("mnuRepListOfLoanedDisks(0)"))->trigger(); });
    print([&] { w->menuItem(QStringLiteral("mnuRepListOfLoanedDisks(1)"))->trigger(); });
    EXPECT_EQ(orders, (QStringList{"First", "Second"}));
    EXPECT_EQ(captions, QStringList(2, QStringLiteral("Tarnell - List of loaned Medias (all Medias)")));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}
