// Plug-in descriptors: which libraries of the folder are listed, and that a
// plug-in's class comes from its own trusted library only.

#include "app/pluginhost/plugindescriptors.h"
#include "platform/components/latebinding.h"
#include "platform/core/error.h"
#include "tests/app/pluginhost/pluginfixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace PluginHost;
using pluginfixture::PluginFolderFixture;

namespace {

// Runs f and returns the description of the tarnell::Error it throws, or an empty text when it
// throws nothing. The number is written only when such an error was caught, so a caller that
// reuses its variable sets it back to 0 first; otherwise a 429 left from the call before would
// satisfy the next check. Exceptions of other types pass through to the test.
QString errorOf(const std::function<void()>& f, qint32* number = nullptr)
{
    try {
        f();
    } catch (const tarnell::Error& e) {
        if (number)
            *number = e.number();
        return e.description();
    }
    return {};
}

} // namespace

TEST(PluginDescriptors, TheDescriptorAddsIniToEveryLowerCaseSo)
{
    // Each ".so" in the file name becomes ".so.ini", wherever it stands. In tools.so.so both are
    // replaced, and in a.sox.so the match inside ".sox" counts too, which leaves the x behind the
    // inserted text. The match is case-sensitive, so MOVIE.SO comes back unchanged.
    const struct {
        const char* library;
        const char* descriptor;
    } cases[] = {
        {"/opt/t/plugins/movie.so", "/opt/t/plugins/movie.so.ini"},
        {"/opt/t/plugins/tools.so.so", "/opt/t/plugins/tools.so.ini.so.ini"},
        {"/opt/t/plugins/a.sox.so", "/opt/t/plugins/a.so.inix.so.ini"},
        {"/opt/t.so/plugins/x.so", "/opt/t.so/plugins/x.so.ini"}, // the folder is not the name
        {"/opt/t/plugins/MOVIE.SO", "/opt/t/plugins/MOVIE.SO"},   // none: the library itself
        {"/opt/t/plugins/Movie.So", "/opt/t/plugins/Movie.So"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescriptorPath(QString::fromLatin1(c.library)), QString::fromLatin1(c.descriptor)) << c.library;
}

// The leading letters of the file names fix the expected order. Of all the files set up here only
// b, d and g pass; each of the others breaks one condition, so a change that loosens a condition
// shows up as a wrong list size.
TEST(PluginDescriptors, ListsOnlyCompleteDescriptorsInNameOrder)
{
    PluginFolderFixture f;
    f.addLibrary(QStringLiteral("a_incomplete.so"));
    f.writeFile(QStringLiteral("a_incomplete.so.ini"), "[SYS]\nNAME=No description\nCLASS=TarnellTest.Reports\n");
    f.addPlugin(QStringLiteral("b_movies.so"), "Movies", "TarnellTest.Reports", "Films of the collection");
    // The name is present but empty, which counts as incomplete just like a missing key.
    f.addPlugin(QStringLiteral("c_empty.so"), "", "TarnellTest.Reports");
    f.addPlugin(QStringLiteral("d_long.so"), "Long", "TarnellTest.NoReports", QByteArray(3000, 'd'));
    f.addLibrary(QStringLiteral("E_UPPER.SO"));
    // This descriptor is complete, but the path derived from E_UPPER.SO is the library itself, so
    // the file is not consulted.
    f.writeFile(QStringLiteral("E_UPPER.SO.ini"), "[SYS]\nNAME=Upper\nCLASS=TarnellTest.Reports\nDESCRIPTION=x\n");
    f.addLibrary(QStringLiteral("f_nodescriptor.so"));
    f.addPlugin(QStringLiteral(".hidden.so"), "Hidden", "TarnellTest.Reports");
    f.addLibrary(QStringLiteral("g.so.so"));
    // The descriptor's name follows the replacement rule: both ".so" of g.so.so are extended.
    f.writeFile(QStringLiteral("g.so.ini.so.ini"), "[sys]\nname=Twice\nclass=TarnellTest.Reports\ndescription=y\n");
    f.addLibrary(QStringLiteral("h_other.so"));
    f.writeFile(QStringLiteral("h_other.so.ini"), "[OTHER]\nNAME=Wrong section\nCLASS=TarnellTest.Reports\nDESCRIPTION=z\n");
    // A complete descriptor without a library beside it adds nothing to the list.
    f.writeFile(QStringLiteral("readme.txt.ini"), "[SYS]\nNAME=n\nCLASS=c\nDESCRIPTION=d\n");
    const PluginFolder plugins = f.install();

    const QList<PluginDescriptor> list = ListDescriptors(plugins);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].PluginName, QStringLiteral("Movies"));
    EXPECT_EQ(list[0].ClassName, QStringLiteral("TarnellTest.Reports"));
    EXPECT_EQ(list[0].PluginDescription, QStringLiteral("Films of the collection"));
    EXPECT_EQ(list[0].library, f.folder + QStringLiteral("/b_movies.so"));
    EXPECT_EQ(list[1].PluginName, QStringLiteral("Long"));
    EXPECT_EQ(list[1].PluginDescription, QString(2047, QLatin1Char('d'))) << "a value is read up to 2047 characters";
    EXPECT_EQ(list[2].PluginName, QStringLiteral("Twice")) << "sections and keys match without regard to case";

    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ListDescriptors({f.folder + QStringLiteral("/missing/"), plugins.registry}).isEmpty());
}

TEST(PluginDescriptors, AClassComesFromItsOwnTrustedLibraryOnly)
{
    PluginFolderFixture f;
    const QString one = f.addLibrary(QStringLiteral("one.so"));
    const QString open = f.addLibrary(QStringLiteral("open.so"));
    ::chmod(QFile::encodeName(open).constData(), 0777); // anyone may change it
    const PluginFolder plugins = f.install();

    // The class is asked for in other letter case than the factory spells it, and is still found.
    std::unique_ptr<QObject> made = CreatePlugin(plugins, one, QStringLiteral("tarnelltest.REPORTS"));
    ASSERT_TRUE(made);
    // The member is called by name, because the test does not know the plug-in's C++ class. 2 is
    // the count the factory passes for TarnellTest.Reports.
    EXPECT_EQ(tarnell::components::call(*made, QStringLiteral("ReportsCount")).toInt(), 2);

    qint32 number = 0;
    EXPECT_TRUE(errorOf([&] { CreatePlugin(plugins, one, QStringLiteral("KVRDEF.FileINFO")); }, &number)
                    .contains(QStringLiteral("does not list it")));
    EXPECT_EQ(number, 429);
    number = 0;
    errorOf([&] { CreatePlugin(plugins, one, one); }, &number);
    EXPECT_EQ(number, 429) << "a class is never taken as a path";
    number = 0;
    // The same class was made from one.so above, so the refusal comes from the file mode of this
    // library and not from the class.
    EXPECT_TRUE(errorOf([&] { CreatePlugin(plugins, open, QStringLiteral("TarnellTest.Reports")); }, &number)
                    .contains(QStringLiteral("refused")));
    EXPECT_EQ(number, 429);
    number = 0;
    // TarnellTest.Unmade is in the library's metadata, so it gets past the list check; the factory
    // then returns a null pointer, which must become an error and not an empty result.
    EXPECT_TRUE(errorOf([&] { CreatePlugin(plugins, one, QStringLiteral("TarnellTest.Unmade")); }, &number)
                    .contains(QStringLiteral("does not make it")));
    EXPECT_EQ(number, 429);
    number = 0;
    // A library that is not there gives the same number as the other failures; its text is left
    // open here.
    errorOf([&] { CreatePlugin(plugins, f.folder + QStringLiteral("/missing.so"), QStringLiteral("TarnellTest.Reports")); },
            &number);
    EXPECT_EQ(number, 429);
}

// one.so keeps the mode it was added with. The mode of the folder alone is enough to refuse a
// library that would otherwise be accepted.
TEST(PluginDescriptors, AFolderOthersCanWriteIsRefusedAsAWhole)
{
    PluginFolderFixture f;
    const QString one = f.addLibrary(QStringLiteral("one.so"));
    ::chmod(QFile::encodeName(f.folder).constData(), 0777);
    const PluginFolder plugins = f.install();
    qint32 number = 0;
    EXPECT_TRUE(errorOf([&] { CreatePlugin(plugins, one, QStringLiteral("TarnellTest.Reports")); }, &number)
                    .contains(QStringLiteral("refused")));
    EXPECT_EQ(number, 429);
}
