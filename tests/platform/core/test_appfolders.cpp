/*
 * Checks how the program's folders are worked out from the folder of its executable, first for the
 * running tests and then for a made-up tree in a temporary folder. The presence of a share/tarnell
 * folder beside bin decides between the two layouts. Without it, assets and plug-ins are expected
 * beside the executable; with it, they move to share/tarnell and lib/tarnell.
 */
#include "platform/core/appfolders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tarnell;

// The running tests are a build tree: everything beside the executable.
TEST(AppFolders, TheBuildTreeKeepsEverythingBesideTheProgram)
{
    // The slash at the end is part of the expected value, since file names are appended to these
    // folders directly.
    const QString bin = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    EXPECT_FALSE(appfolders::installed());
    EXPECT_EQ(appfolders::executable(), bin);
    EXPECT_EQ(appfolders::assets(), bin);
    EXPECT_EQ(appfolders::plugins(), bin);
    EXPECT_TRUE(QFile::exists(appfolders::assets() + QStringLiteral("ndb.dat")));
}

TEST(AppFolders, AnInstalledTreeIsFoundBesideTheProgramsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = dir.path() + QStringLiteral("/usr");
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));

    // Without share/tarnell (or with a file of that name) it is a build tree.
    for (bool asFile : {false, true}) {
        // The first pass has no share folder at all; the second puts a plain file where the folder
        // would be, so mere existence of the name must not count.
        if (asFile) {
            ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share")));
            QFile f(prefix + QStringLiteral("/share/tarnell"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        const appfolders::Folders f = appfolders::foldersFor(prefix + QStringLiteral("/bin"));
        EXPECT_FALSE(f.installed) << asFile;
        EXPECT_EQ(f.assets, prefix + QStringLiteral("/bin/")) << asFile;
        EXPECT_EQ(f.plugins, prefix + QStringLiteral("/bin/")) << asFile;
    }

    // The file left by the second pass has to go first, as mkpath cannot make a folder where a
    // file stands.
    ASSERT_TRUE(QFile::remove(prefix + QStringLiteral("/share/tarnell")));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/tarnell")));
    // The same however the folder is named: trailing "/", "." and "..".
    for (const QString& bin : {prefix + QStringLiteral("/bin"), prefix + QStringLiteral("/bin/"),
                               prefix + QStringLiteral("/share/../bin/.")}) {
        const appfolders::Folders f = appfolders::foldersFor(bin);
        EXPECT_TRUE(f.installed) << bin.toStdString();
        EXPECT_EQ(f.executable, prefix + QStringLiteral("/bin/")) << bin.toStdString();
        EXPECT_EQ(f.assets, prefix + QStringLiteral("/share/tarnell/")) << bin.toStdString();
        // No lib folder is ever made here, so the plug-in path must follow from the layout without
        // existing.
        EXPECT_EQ(f.plugins, prefix + QStringLiteral("/lib/tarnell/")) << bin.toStdString();
    }
}
