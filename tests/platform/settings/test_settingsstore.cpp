#include "platform/settings/settingsstore.h"

#include "platform/core/error.h"
#include "tests/support/unreadablefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tarnell::SettingsStore;

TEST(SettingsStore, LivesInThePrivateConfigFolder)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_TRUE(config.startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")))) << "tests never touch the user's files";
    EXPECT_EQ(SettingsStore::defaultPath(QStringLiteral("Tarnell")), config + QStringLiteral("/Tarnell/settings.ini"));
    EXPECT_EQ(&SettingsStore::forApp(QStringLiteral("tarnell")), &SettingsStore::forApp(QStringLiteral("Tarnell")));
}

TEST(SettingsStore, ValuesPersistAndMatchWithoutCase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/settings.ini"));
    {
        SettingsStore store(path);
        EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("LoadLast"), QStringLiteral("-1")),
                  QStringLiteral("-1"));
        EXPECT_FALSE(store.contains(QStringLiteral("General"), QStringLiteral("LoadLast")));
        store.setValue(QStringLiteral("Update"), QStringLiteral("VersionString"), QStringLiteral("1022"));
        store.setValue(QStringLiteral("General"), QStringLiteral("DB"), QStringLiteral("/home/u/a.kvr"));
        store.setValue(QStringLiteral("General"), QStringLiteral("Gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("general"), QStringLiteral("GONE"));
    }
    SettingsStore again(path);
    EXPECT_EQ(again.value(QStringLiteral("update"), QStringLiteral("Versionstring")), QStringLiteral("1022"));
    EXPECT_EQ(again.value(QStringLiteral("General"), QStringLiteral("DB")), QStringLiteral("/home/u/a.kvr"));
    EXPECT_EQ(again.value(QStringLiteral("General"), QStringLiteral("Gone"), QStringLiteral("default")),
              QStringLiteral("default"));
}

TEST(SettingsStore, BatchWritesOnceAtItsEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    SettingsStore store(path);
    {
        SettingsStore::Batch batch(store);
        for (int i = 0; i < 100; ++i)
            store.setValue(QStringLiteral("General"), QStringLiteral("Key%1").arg(i), QString::number(i));
        EXPECT_FALSE(QFileInfo::exists(path)) << "nothing written while the batch is open";
        EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("Key7")), QStringLiteral("7"));
    }
    EXPECT_EQ(SettingsStore(path).value(QStringLiteral("General"), QStringLiteral("Key99")), QStringLiteral("99"));
}

TEST(SettingsStore, SeesChangesMadeByAnotherProgram)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    SettingsStore store(path);
    store.setValue(QStringLiteral("General"), QStringLiteral("A"), QStringLiteral("1"));
    SettingsStore other(path);
    other.setValue(QStringLiteral("General"), QStringLiteral("A"), QStringLiteral("changed elsewhere, longer"));
    EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("A")),
              QStringLiteral("changed elsewhere, longer"));
}

// A settings file that cannot be read gives the defaults, and no write may
// replace it with a file holding only the new value.
TEST(SettingsStore, AnUnreadableFileIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray kept("[General]\nDB=/home/u/a.kvr\nLoadLast=1\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kept);
    }
    SettingsStore store(path);
    {
        tarnell::test::UnreadableFile locked(path);
        ASSERT_TRUE(locked.active());
        EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("DB"), QStringLiteral("none")),
                  QStringLiteral("none"));
        EXPECT_THROW(store.setValue(QStringLiteral("General"), QStringLiteral("DB"), QStringLiteral("x")),
                     tarnell::Error);
        EXPECT_THROW(store.remove(QStringLiteral("General"), QStringLiteral("LoadLast")), tarnell::Error);
        {
            SettingsStore::Batch batch(store);
            store.setValue(QStringLiteral("General"), QStringLiteral("DB"), QStringLiteral("x"));
            store.setValue(QStringLiteral("General"), QStringLiteral("Other"), QStringLiteral("y"));
        }
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kept);
    EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("DB")), QStringLiteral("/home/u/a.kvr"))
        << "read again once it is readable";
    store.setValue(QStringLiteral("General"), QStringLiteral("Other"), QStringLiteral("y"));
    EXPECT_EQ(SettingsStore(path).value(QStringLiteral("General"), QStringLiteral("LoadLast")), QStringLiteral("1"));
}
