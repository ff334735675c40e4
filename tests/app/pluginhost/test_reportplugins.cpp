// Report plug-ins: asking each one for its reports, the submenu's items and
// tags, and a report run through the test plug-in.

#include "app/pluginhost/reportplugins.h"
#include "platform/core/error.h"
#include "tests/app/pluginhost/pluginfixture.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace PluginHost;
using pluginfixture::PluginFolderFixture;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

namespace {

// A comparable copy of a menu item. As an aggregate with a defaulted comparison it lets the tests
// write whole expected menus as literals.
struct Item {
    QString caption;
    QString tag;
    bool separator;
    bool operator==(const Item&) const = default;
};

QList<Item> itemsOf(const QList<PluginEntry>& entries)
{
    QList<Item> items;
    for (const PluginMenuItem& i : PluginMenuItems(entries))
        items << Item{i.caption, i.tag, i.separator};
    return items;
}

// GoogleTest finds this through the namespace of Item, so it has to stay beside the type. Without
// it a failed comparison would print raw bytes in place of captions and tags.
void PrintTo(const Item& i, std::ostream* os)
{
    *os << (i.separator ? "separator" : (i.caption + " [" + i.tag + "]").toStdString());
}

// Builds an entry without any library behind it. A count of zero or below skips the loop and
// leaves the titles empty; a count of 2 gives R0 and R1.
PluginEntry entry(qint32 count)
{
    PluginEntry e;
    e.ReportCount = count;
    for (qint32 i = 0; i < count; ++i)
        e.ReportTitles << QStringLiteral("R%1").arg(i);
    return e;
}

} // namespace

// The failing plug-ins stand between two working ones, so the test covers both what comes before a
// failure and what comes after it.
TEST(ReportPlugins, OnePluginThatFailsHidesOnlyItsOwnReports)
{
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("a.so"), "Reports", "TarnellTest.Reports");
    f.addPlugin(QStringLiteral("b.so"), "Broken", "TarnellTest.Broken");
    f.addPlugin(QStringLiteral("c.so"), "Unmade", "TarnellTest.Unmade");
    f.addPlugin(QStringLiteral("d.so"), "Description only", "TarnellTest.NoReports");
    f.addPlugin(QStringLiteral("e.so"), "Negative", "TarnellTest.Negative");
    f.addPlugin(QStringLiteral("f.so"), "Reports again", "TarnellTest.Reports");
    const ReportPluginList list = ReadReportPlugins(f.install());

    ASSERT_EQ(list.entries.size(), 6) << "a plug-in that fails keeps its place";
    EXPECT_EQ(list.entries[0].ReportTitles, (QStringList{"Disks by number", "Failing report"}));
    EXPECT_EQ(list.entries[0].ReportCount, 2);
    EXPECT_EQ(list.entries[0].ClassName, QStringLiteral("TarnellTest.Reports"));
    EXPECT_EQ(list.entries[1].ReportCount, 0);
    EXPECT_EQ(list.entries[3].ReportCount, 0);
    // The negative count is kept as the plug-in gave it. Code that uses ReportCount has to treat
    // values below zero as no reports and must not take it as a size.
    EXPECT_EQ(list.entries[4].ReportCount, -3);
    EXPECT_TRUE(list.entries[4].ReportTitles.isEmpty());
    EXPECT_EQ(list.entries[5].ReportCount, 2);

    // Broken and Unmade are the two failures, in the order of their files. Having no reports, or a
    // negative count, is not reported as one.
    ASSERT_EQ(list.failures.size(), 2);
    EXPECT_EQ(list.failures[0], QStringLiteral("This plug-in is out of order"));
    EXPECT_TRUE(list.failures[1].contains(QStringLiteral("TarnellTest.Unmade"))) << list.failures[1].toStdString();

    // The first number of a tag is the index in entries, with plug-ins that have no reports
    // counted in, so "Reports again" has 5 and not 1. This is why a failed plug-in must keep its
    // place. Each group ends with a separator, the last one too.
    EXPECT_EQ(itemsOf(list.entries),
              (QList<Item>{{"Disks by number", "0,0", false}, {"Failing report", "0,1", false}, {"-", "", true},
                           {"Disks by number", "5,0", false}, {"Failing report", "5,1", false}, {"-", "", true}}));
}

TEST(ReportPlugins, AnAnswerBeyondTheLimitsIsCutAndThePluginNamed)
{
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("a.so"), "Many", "TarnellTest.Many");
    f.addPlugin(QStringLiteral("b.so"), "Reports", "TarnellTest.Reports");
    const ReportPluginList list = ReadReportPlugins(f.install());

    ASSERT_EQ(list.entries.size(), 2);
    const PluginEntry& many = list.entries[0];
    // The plug-in claims 2,000,000,000 reports, and the stored count is lowered along with the
    // titles, so that later loops over it stay short.
    EXPECT_EQ(many.ReportCount, kMaxReports);
    ASSERT_EQ(many.ReportTitles.size(), kMaxReports);
    EXPECT_EQ(many.ReportTitles[0], QString(kMaxTitleLength, QLatin1Char('T')));
    // The last title is a real answer, so the host did ask up to the limit. The plug-in throws
    // from index 1000 on, which means this holds only while kMaxReports is not above 1000.
    EXPECT_EQ(many.ReportTitles[kMaxReports - 1], QStringLiteral("Report %1").arg(kMaxReports - 1));
    EXPECT_EQ(list.entries[1].ReportCount, 2) << "the next plug-in is asked as usual";
    // The cut plug-in gives kMaxReports items and one separator; the next one gives two items and
    // a separator, hence the 3.
    EXPECT_EQ(PluginMenuItems(list.entries).size(), kMaxReports + 1 + 3);

    // One message for the count and one for the titles; a plug-in can cause both and still have
    // its reports listed.
    ASSERT_EQ(list.failures.size(), 2) << qPrintable(list.failures.join(QLatin1Char('\n')));
    EXPECT_EQ(list.failures[0], QStringLiteral("The plug-in \"Many\" offers 2000000000 reports: only the first %1 are listed.")
                                    .arg(kMaxReports));
    EXPECT_EQ(list.failures[1], QStringLiteral("The plug-in \"Many\" gives report titles longer than %1 characters: "
                                               "they are cut.").arg(kMaxTitleLength));
}

TEST(ReportPlugins, ItemsAndTags)
{
    EXPECT_TRUE(itemsOf({}).isEmpty());
    EXPECT_TRUE(itemsOf({entry(0), entry(-1)}).isEmpty()) << "no report, no separator either";
    // Entries 1 and 2 have no reports and add neither items nor separators, but they still use up
    // their indexes: the last entry's report has the tag "3,0".
    EXPECT_EQ(itemsOf({entry(2), entry(0), entry(-1), entry(1)}),
              (QList<Item>{{"R0", "0,0", false}, {"R1", "0,1", false}, {"-", "", true}, {"R0", "3,0", false},
                           {"-", "", true}}));

    // A part that is not a number, or is missing, reads as 0: "x,2" gives plug-in 0 and report 2,
    // "4" gives plug-in 4 and report 0. Only the empty tag is turned down.
    const struct {
        const char* tag;
        bool parsed;
        int plugin;
        int report;
    } tags[] = {
        {"0,3", true, 0, 3}, {"12,0", true, 12, 0}, {"x,2", true, 0, 2}, {"4", true, 4, 0}, {"", false, 0, 0},
    };
    for (const auto& t : tags) {
        // Starting from -1 shows that both results are written on every path: the empty tag
        // returns false and still sets them to 0.
        int plugin = -1;
        int report = -1;
        EXPECT_EQ(ParseTag(QString::fromLatin1(t.tag), plugin, report), t.parsed) << t.tag;
        EXPECT_EQ(plugin, t.plugin) << t.tag;
        EXPECT_EQ(report, t.report) << t.tag;
    }
}

TEST(ReportPlugins, AReportGetsTheDisksThroughTheRealPlugin)
{
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("reports.so"), "Reports", "TarnellTest.Reports");
    const PluginFolder plugins = f.install();
    const ReportPluginList list = ReadReportPlugins(plugins);
    ASSERT_EQ(list.entries.size(), 1);
    // The records live in a property of the application, which outlasts a single test, so whatever
    // an earlier test left is taken out first.
    pluginfixture::takeReports();

    int gathered = 0;
    // Counts its calls, so the test can tell when ShowReport gathers the disks and when it does
    // not.
    const GatherDisks gather = [&] {
        ++gathered;
        auto disks = std::make_shared<TarnellDataObjects::kvrDataObjects>();
        auto one = std::make_shared<TarnellDataObjects::kvrDataObject>();
        one->setSID(1);
        one->setSTitle(QStringLiteral("One"));
        one->SetSFile(QByteArray("BM picture"));
        auto two = std::make_shared<TarnellDataObjects::kvrDataObject>();
        two->setSID(2);
        disks->Add(one);
        disks->Add(two);
        disks->setSDBTitle(QStringLiteral("Discs"));
        disks->setSDBPath(QStringLiteral("/data/discs.kvr"));
        return disks;
    };
    // The plug-in writes its record during this call, so the result can be read as soon as it
    // returns.
    ShowReport(plugins, list.entries[0], 0, gather);
    const QVariantList reports = pluginfixture::takeReports();
    ASSERT_EQ(reports.size(), 1);
    const QVariantMap r = reports[0].toMap();
    EXPECT_TRUE(r.value("bound").toBool()) << "the plug-in binds to the list's interface";
    EXPECT_EQ(r.value("count").toInt(), 2);
    // The same count fetched by member name, which checks the second way a plug-in can reach the
    // list.
    EXPECT_EQ(r.value("countByName").toInt(), 2);
    EXPECT_EQ(r.value("title").toString(), QStringLiteral("Discs"));
    EXPECT_EQ(r.value("path").toString(), QStringLiteral("/data/discs.kvr"));
    const QVariantList disks = r.value("disks").toList();
    ASSERT_EQ(disks.size(), 2);
    EXPECT_EQ(disks[0].toMap().value("sTitle").toString(), QStringLiteral("One"));
    EXPECT_EQ(disks[0].toMap().value("picture").toByteArray(), QByteArray("BM picture"));
    EXPECT_EQ(disks[1].toMap().value("sID").toInt(), 2);

    // Failures inside the report come back as errors.
    try {
        // Report 1 throws a std::runtime_error inside the plug-in. It reaches the caller as a
        // tarnell::Error with number 440 and the name of the member added to its text.
        ShowReport(plugins, list.entries[0], 1, gather);
        ADD_FAILURE() << "the failing report raised nothing";
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.number(), 440);
        EXPECT_EQ(e.description(), QStringLiteral("the report broke down: ShowReport")) << "named with its member";
    }
    try {
        // Index 7 makes the plug-in throw a tarnell::Error of its own, whose description arrives
        // without the member's name.
        ShowReport(plugins, list.entries[0], 7, gather);
        ADD_FAILURE() << "an unknown report raised nothing";
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Index not found!"));
    }
    // One good run and two failing ones. The disks are gathered before the plug-in looks at the
    // index, so an unknown report costs a gathering too.
    EXPECT_EQ(gathered, 3) << "every run gathers the disks anew";

    // A plug-in that cannot be made costs no gathering.
    PluginEntry unmade = list.entries[0];
    // Only the class differs from the working entry, so the error can come from nothing but making
    // the plug-in. That has to happen before gather is called, or the count below would be 4.
    unmade.ClassName = QStringLiteral("TarnellTest.Unmade");
    EXPECT_THROW(ShowReport(plugins, unmade, 0, gather), tarnell::Error);
    EXPECT_EQ(gathered, 3);
    // Both failing reports throw before they write a record, and the plug-in that was not made has
    // none to write.
    EXPECT_TRUE(pluginfixture::takeReports().isEmpty());
}

TEST(ReportPlugins, TheExampleOfThePluginAuthorsPageShowsItsReport)
{
    PluginFolderFixture f;
    // The library goes into the folder under the name DiskSummary.so, and the descriptor below has
    // to be named to match or the plug-in would not be listed.
    f.addLibrary(QStringLiteral("DiskSummary.so"), QStringLiteral(EXAMPLE_PLUGIN));
    QFile descriptor(QStringLiteral(EXAMPLE_DESCRIPTOR));
    ASSERT_TRUE(descriptor.open(QIODevice::ReadOnly));
    f.writeFile(QStringLiteral("DiskSummary.so.ini"), descriptor.readAll());
    const PluginFolder plugins = f.install();
    const ReportPluginList list = ReadReportPlugins(plugins);
    ASSERT_EQ(list.entries.size(), 1);
    EXPECT_TRUE(list.failures.isEmpty()) << qPrintable(list.failures.join(QLatin1Char('\n')));
    EXPECT_EQ(list.entries[0].PluginName, QStringLiteral("Disk summary"));
    EXPECT_EQ(list.entries[0].ReportTitles, QStringList{QStringLiteral("Disk summary")});

    // The report's window, read and closed as soon as it shows.
    QString shown;
    // ShowReport does not return while the report's modal window is open, so the window has to be
    // handled from a timer that fires inside its event loop. The timer must be running before the
    // call, or the test would hang.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // There is no modal window until the report shows one; ticks before that do nothing. The
        // text is read before the window is closed, while the view still exists.
        if (QWidget* window = QApplication::activeModalWidget()) {
            if (auto* view = window->findChild<QPlainTextEdit*>())
                shown = view->toPlainText();
            window->close();
        }
    });
    poll.start(10);
    ShowReport(plugins, list.entries[0], 0, [] {
        auto disks = std::make_shared<TarnellDataObjects::kvrDataObjects>();
        auto one = std::make_shared<TarnellDataObjects::kvrDataObject>();
        one->setSID(7);
        one->setSTitle(QStringLiteral("Holidays"));
        one->setSCategory(QStringLiteral("Photos"));
        one->setSFiles(QStringLiteral("12"));
        one->setSSize(QStringLiteral("3.5 MB"));
        one->setSFileName(QStringLiteral("cover.jpg"));
        one->SetSFile(QByteArray(10, 'p'));
        disks->Add(one);
        disks->setSDBTitle(QStringLiteral("Discs"));
        disks->setSDBPath(QStringLiteral("/data/discs.kvr"));
        return disks;
    });
    // The values come from the object above: number 7 is padded to 0007, and the 10 bytes are the
    // length of the picture passed to SetSFile.
    EXPECT_EQ(shown, QStringLiteral("Discs\n/data/discs.kvr\n1 disks\n\n"
                                    "0007  Holidays  [Photos]  12 files, 3.5 MB  picture cover.jpg (10 bytes)\n"));

    try {
        // The example has one report, so index 1 is the first unknown one. Its failure arrives as
        // number 440 with the member's name added, unlike the unknown index in the test plug-in.
        ShowReport(plugins, list.entries[0], 1, [] { return std::make_shared<TarnellDataObjects::kvrDataObjects>(); });
        ADD_FAILURE() << "an unknown report raised nothing";
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.number(), 440);
        EXPECT_EQ(e.description(), QStringLiteral("Index not found!: ShowReport"));
    }
}

TEST(ReportPlugins, AGuardedCallShowsTheFailureAndGoesOn)
{
    ScriptedDialogs script;
    // One answer for each of the three calls that fail. The fourth call succeeds and must not ask
    // for any.
    script.answer(Answer::OK).answer(Answer::OK).answer(Answer::OK);
    EXPECT_FALSE(GuardedPluginCall([] { throw tarnell::Error(9, QStringLiteral("Index not found!")); }));
    // An exception without a number of its own is shown with 440, and the markup in its text stays
    // as written.
    EXPECT_FALSE(GuardedPluginCall([] { throw std::runtime_error("bad <b>text</b>"); }));
    // A thrown value that is no exception carries no text, so a fixed message stands in for it.
    EXPECT_FALSE(GuardedPluginCall([] { throw 42; }));
    EXPECT_TRUE(GuardedPluginCall([] {}));
    ASSERT_EQ(script.shown().size(), 3);
    EXPECT_EQ(script.messages(), (QStringList{"Index not found!\nCode 9", "bad <b>text</b>\nCode 440",
                                              "The plug-in failed.\nCode 440"}));
    EXPECT_EQ(script.shown()[0].icon, tarnell::dialogs::Icon::Critical);
}
