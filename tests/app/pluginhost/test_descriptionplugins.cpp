// Description plug-ins: listed from descriptors alone, created for one call,
// EditDescription's cancel rules, and the menu of the disk windows.

#include "app/pluginhost/descriptionplugins.h"
#include "platform/core/error.h"
#include "tests/app/pluginhost/pluginfixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <gtest/gtest.h>

using namespace PluginHost;
using pluginfixture::PluginFolderFixture;
using pluginfixture::takeDescriptions;

namespace {

// Runs f and returns the number of the Error it throws, or 0 if it throws none, so that expecting
// a nonzero number also proves the throw. Exceptions of other types pass through and fail the
// test.
qint32 errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const tarnell::Error& e) {
        return e.number();
    }
    return 0;
}

} // namespace

TEST(DescriptionPlugins, ListedFromTheirDescriptorsWithoutBeingMade)
{
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("a.so"), "Movies", "TarnellTest.Describe", "Films and their casts");
    f.addPlugin(QStringLiteral("b.so"), "Never made", "TarnellTest.Unmade"); // would fail if made
    f.addPlugin(QStringLiteral("c.so"), "Reports & lists", "TarnellTest.Reports");
    // This library's descriptor has no DESCRIPTION line, so it is left out: four libraries, three
    // entries.
    f.addLibrary(QStringLiteral("d.so"));
    f.writeFile(QStringLiteral("d.so.ini"), "[SYS]\r\nNAME=Incomplete\r\nCLASS=TarnellTest.Describe\r\n");
    // install() comes after all files are written, as the fixture requires.
    const QList<DescriptionPlugin> list = ListDescriptionPlugins(f.install());
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].PluginName, QStringLiteral("Movies"));
    EXPECT_EQ(list[0].PluginDescription, QStringLiteral("Films and their casts"));
    EXPECT_EQ(list[0].ClassName, QStringLiteral("TarnellTest.Describe"));
    // Only the end is compared, since the folder is a temporary one with a varying name.
    EXPECT_TRUE(list[0].library.endsWith(QStringLiteral("/a.so")));
    EXPECT_EQ(list[1].PluginName, QStringLiteral("Never made"));
    EXPECT_EQ(list[2].PluginName, QStringLiteral("Reports & lists")) << "a report plug-in is listed too";

    // The menu: one item per plug-in in list order, captions as named.
    QMenu menu;
    QList<int> chosen;
    // The callback receives the position in the list, which the caller uses to find the plug-in
    // again.
    const QList<QAction*> items = FillDescriptionMenu(&menu, list, [&](int i) { chosen << i; });
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(menu.actions().size(), 3) << "no separators";
    EXPECT_EQ(items[0]->text(), QStringLiteral("Movies"));
    // Qt takes a single & in a caption as the mark of a shortcut letter, so it has to be doubled
    // to be shown.
    EXPECT_EQ(items[2]->text(), QStringLiteral("Reports && lists")) << "the name as written, no mnemonic";
    for (QAction* a : items)
        EXPECT_TRUE(a->isEnabled());
    // Triggered out of order, so that 2, 0 proves that each item carries its own index.
    items[2]->trigger();
    items[0]->trigger();
    EXPECT_EQ(chosen, (QList<int>{2, 0}));

    // Filled again: the old items go.
    const QList<QAction*> none = FillDescriptionMenu(&menu, {}, [&](int i) { chosen << i; });
    // An empty list still leaves one item, a disabled one that tells the user why there is nothing
    // to choose.
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(none.value(0)->text(), QStringLiteral("none detected!"));
    EXPECT_FALSE(none.value(0)->isEnabled());
}

TEST(DescriptionPlugins, EditDescriptionFollowsTheCancelRules)
{
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("movies.so"), "Movies", "TarnellTest.Describe");
    const PluginFolder plugins = f.install();
    const DescriptionPlugin movies = ListDescriptionPlugins(plugins).value(0);
    // The records are kept in a property of the application, shared by all tests in the process.
    // Emptying it here makes the count of one call below hold.
    takeDescriptions();

    struct Case {
        const char* what;
        QVariantMap answer;
        // No value means cancelled, so the caller keeps its text; an empty string is a valid new
        // text. Mixing up the two would wipe a description on cancel or ignore a cleared one.
        std::optional<QString> result;
    };
    // In the last case no answer is prepared, so the plug-in forms its own from the text it was
    // given: "typed, not saved" comes back in capitals.
    const Case cases[] = {
        {"OK with a new text", {{"text", "<Movie>\r\nnew"}}, QStringLiteral("<Movie>\r\nnew")},
        {"cancelled", {{"cancel", true}}, std::nullopt},
        {"an empty text, not cancelled", {{"text", ""}}, QString()},
        {"the plug-in's own answer", {}, QStringLiteral("TYPED, NOT SAVED")},
    };
    for (const Case& c : cases) {
        // The plug-in is made anew inside the call, so its answer is left where it can find it: in
        // a property of the application.
        qApp->setProperty("testEditAnswer", c.answer);
        const std::optional<QString> r = EditDescription(plugins, movies, QStringLiteral("typed, not saved"));
        EXPECT_EQ(r.has_value(), c.result.has_value()) << c.what;
        // Both sides are tested before they are read, as a cancelled case holds no text.
        if (r && c.result) {
            EXPECT_EQ(*r, *c.result) << c.what;
        }
        const QVariantList calls = takeDescriptions();
        ASSERT_EQ(calls.size(), 1) << c.what;
        const QVariantMap call = calls[0].toMap();
        EXPECT_EQ(call.value("source").toString(), QStringLiteral("typed, not saved")) << c.what;
        // Cancel goes in as false, so a plug-in that leaves it alone counts as having accepted.
        EXPECT_EQ(call.value("cancelIn"), QVariant(false)) << c.what;
    }
    // An invalid QVariant removes the property, so no prepared answer reaches a later test.
    qApp->setProperty("testEditAnswer", QVariant());

    // This call gives nothing back, so the record is the only proof of which member ran and with
    // what text.
    ShowDescription(plugins, movies, QStringLiteral("shown"));
    const QVariantList shown = takeDescriptions();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].toMap().value("member").toString(), QStringLiteral("ShowDescription"));
    EXPECT_EQ(shown[0].toMap().value("source").toString(), QStringLiteral("shown"));
}

TEST(DescriptionPlugins, FailuresReachTheCallerAsErrors)
{
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("a.so"), "Fails", "TarnellTest.DescribeFails");
    f.addPlugin(QStringLiteral("b.so"), "Reports only", "TarnellTest.Reports");
    f.addPlugin(QStringLiteral("c.so"), "Unmade", "TarnellTest.Unmade");
    const PluginFolder plugins = f.install();
    const QList<DescriptionPlugin> list = ListDescriptionPlugins(plugins);
    // All three are listed although each will fail: errors come up only when a plug-in is used.
    ASSERT_EQ(list.size(), 3);
    // The two members fail with different numbers, 440 and 5, so the caller gets the error of the
    // member it called and not one common code.
    EXPECT_EQ(errorOf([&] { EditDescription(plugins, list[0], QStringLiteral("x")); }), 440);
    EXPECT_EQ(errorOf([&] { ShowDescription(plugins, list[0], QStringLiteral("x")); }), 5);
    // A report plug-in is listed too, but both description calls on it end in 438.
    EXPECT_EQ(errorOf([&] { EditDescription(plugins, list[1], QStringLiteral("x")); }), 438);
    EXPECT_EQ(errorOf([&] { ShowDescription(plugins, list[1], QStringLiteral("x")); }), 438);
    EXPECT_EQ(errorOf([&] { EditDescription(plugins, list[2], QStringLiteral("x")); }), 429);
    // Drops what calls recorded before they failed, so that nothing is left for another test.
    takeDescriptions();
}
