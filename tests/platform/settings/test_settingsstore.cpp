/*
 * Checks a settings store that keeps named texts in a profile file and shares that file with other
 * stores and programs. Most tests write through one store and then read through a second one on
 * the same path, or read the raw bytes, so that a value held only in memory cannot pass for a
 * saved one. Three concerns run through them: when a write happens (at once, or at the end of a
 * batch), what happens when the file or its folder refuses access, and how texts that the profile
 * rules would alter are escaped. A file that could not be read is left as it is, whereas a change
 * that could not be written stays in memory for the next write.
 */
#include "platform/settings/settingsstore.h"

#include "platform/core/error.h"
#include "tests/support/unreadablefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using tarnell::SettingsStore;

TEST(SettingsStore, LivesInThePrivateConfigFolder)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_TRUE(config.startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")))) << "tests never touch the user's files";
    EXPECT_EQ(SettingsStore::defaultPath(QStringLiteral("Tarnell")), config + QStringLiteral("/Tarnell/settings.ini"));
    // The addresses are compared, not the contents: names that differ only in case must lead to
    // one shared store object.
    EXPECT_EQ(&SettingsStore::forApp(QStringLiteral("tarnell")), &SettingsStore::forApp(QStringLiteral("Tarnell")));
}

TEST(SettingsStore, ValuesPersistAndMatchWithoutCase)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the first write has to create it.
    const QString path = dir.filePath(QStringLiteral("sub/settings.ini"));
    {
        SettingsStore store(path);
        // The fallback is returned but not stored, which is why contains() still says no on the
        // next check.
        EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("LoadLast"), QStringLiteral("-1")),
                  QStringLiteral("-1"));
        EXPECT_FALSE(store.contains(QStringLiteral("General"), QStringLiteral("LoadLast")));
        store.setValue(QStringLiteral("Update"), QStringLiteral("VersionString"), QStringLiteral("1022"));
        store.setValue(QStringLiteral("General"), QStringLiteral("DB"), QStringLiteral("/home/u/a.kvr"));
        store.setValue(QStringLiteral("General"), QStringLiteral("Gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("general"), QStringLiteral("GONE"));
    }
    // A new store on the same path can know these values only from the file, so this proves that
    // they were saved.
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
        // The batch holds back the write until its destructor runs at the closing brace; reads
        // through the same store see the new values before that.
        SettingsStore::Batch batch(store);
        for (int i = 0; i < 100; ++i)
            store.setValue(QStringLiteral("General"), QStringLiteral("Key%1").arg(i), QString::number(i));
        EXPECT_FALSE(QFileInfo::exists(path)) << "nothing written while the batch is open";
        EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("Key7")), QStringLiteral("7"));
    }
    // The file is read by a fresh store after the batch has closed; Key99 is the last of the
    // hundred values, so the one write must hold them through to the end.
    EXPECT_EQ(SettingsStore(path).value(QStringLiteral("General"), QStringLiteral("Key99")), QStringLiteral("99"));
}

TEST(SettingsStore, SeesChangesMadeByAnotherProgram)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    SettingsStore store(path);
    store.setValue(QStringLiteral("General"), QStringLiteral("A"), QStringLiteral("1"));
    SettingsStore other(path);
    // The first store already holds "1" in memory and has to notice that the file changed under
    // it. The new text is longer, so the file differs in size too and not only in its time, which
    // could be equal for two quick writes.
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
    // The store outlives the lock below, so one and the same object meets the file first
    // unreadable and then readable again.
    SettingsStore store(path);
    {
        tarnell::test::UnreadableFile locked(path);
        ASSERT_TRUE(locked.active());
        EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("DB"), QStringLiteral("none")),
                  QStringLiteral("none"));
        EXPECT_THROW(store.setValue(QStringLiteral("General"), QStringLiteral("DB"), QStringLiteral("x")),
                     tarnell::Error);
        // LoadLast does exist in the file, but the store cannot know that while the file is
        // locked, so removing has to throw instead of passing as nothing to do.
        EXPECT_THROW(store.remove(QStringLiteral("General"), QStringLiteral("LoadLast")), tarnell::Error);
        {
            // Inside a batch the calls only collect changes and do not throw. The write at its end
            // fails as well, and no exception may leave the batch's scope, or the test would fail
            // here.
            SettingsStore::Batch batch(store);
            store.setValue(QStringLiteral("General"), QStringLiteral("DB"), QStringLiteral("x"));
            store.setValue(QStringLiteral("General"), QStringLiteral("Other"), QStringLiteral("y"));
        }
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Byte equality shows that neither the two throwing calls nor the batch touched the file.
    EXPECT_EQ(f.readAll(), kept);
    // The refused "x" must be gone: changes made on top of an unread file are dropped and the
    // file's own value counts again.
    EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("DB")), QStringLiteral("/home/u/a.kvr"))
        << "read again once it is readable";
    store.setValue(QStringLiteral("General"), QStringLiteral("Other"), QStringLiteral("y"));
    // The write of "Other" has to start from the file as it was read, so LoadLast, which this
    // store never set, is still there afterwards.
    EXPECT_EQ(SettingsStore(path).value(QStringLiteral("General"), QStringLiteral("LoadLast")), QStringLiteral("1"));
}

// Texts come back exactly, whatever the profile rules would do to them; texts
// they leave alone are written as they are, and files written by hand (or by
// an older version) still read by those rules.
TEST(SettingsStore, EveryTextComesBackAsItWasStored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // Blanks at the ends, enclosing quotes and line breaks are what the profile rules would strip
    // or flatten. The backslash texts check that escaping neither eats a backslash nor turns a
    // literal \n into a line break. The position in the list gives the key name, T0 to T13, and
    // the checks on T0 and T10 below depend on that order.
    const QStringList texts{
        QStringLiteral("plain words"),
        QStringLiteral("  leading blanks"),
        QStringLiteral("trailing blanks  "),
        QStringLiteral("\ttabbed\t"),
        QStringLiteral("\"an exact phrase\""),
        QStringLiteral("'single quoted'"),
        QStringLiteral("\""),
        QStringLiteral("\"half quoted"),
        QStringLiteral("SELECT *\r\nFROM PATHS\r\nWHERE Filename LIKE '%.txt'"),
        QStringLiteral("one\ntwo\n"),
        QStringLiteral("C:\\new\\readme \"x\""),
        QStringLiteral("\"\\n is not a line break\""),
        QStringLiteral("ends in a backslash\\"),
        QString(),
    };
    {
        SettingsStore store(path);
        for (int i = 0; i < texts.size(); ++i)
            store.setValue(QStringLiteral("General"), QStringLiteral("T%1").arg(i), texts[i]);
    }
    SettingsStore again(path);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(again.value(QStringLiteral("General"), QStringLiteral("T%1").arg(i)), texts[i]) << i;

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting after the final line feed leaves one empty piece. With 14 texts, the [General]
    // header and that piece there are 16 entries, hence size() + 2; a line break written raw would
    // raise the count.
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines.contains("T0=plain words"));
    EXPECT_TRUE(lines.contains("T10=C:\\new\\readme \"x\"")) << "a text the rules keep is written as it is";
    EXPECT_EQ(lines.size(), texts.size() + 2) << "one line per text";
    f.close();

    // Written elsewhere: the profile rules hold.
    {
        QFile hand(path);
        // Opening for writing only empties the file, so nothing of the store's own output remains
        // beside the hand-written lines.
        ASSERT_TRUE(hand.open(QIODevice::WriteOnly));
        hand.write("[General]\nA=  spaced  \nB='quoted'\nC=\"  kept  \"\nD=x\\ny\n");
    }
    SettingsStore byHand(path);
    EXPECT_EQ(byHand.value(QStringLiteral("General"), QStringLiteral("A")), QStringLiteral("spaced"));
    EXPECT_EQ(byHand.value(QStringLiteral("General"), QStringLiteral("B")), QStringLiteral("quoted"));
    EXPECT_EQ(byHand.value(QStringLiteral("General"), QStringLiteral("C")), QStringLiteral("  kept  "));
    // Without the marker a backslash followed by n stays two characters, even though the store
    // writes line breaks that way in its escaped form.
    EXPECT_EQ(byHand.value(QStringLiteral("General"), QStringLiteral("D")), QStringLiteral("x\\ny"));
}

// The escaped form carries a marker: a value in quotes typed by hand reads by
// the profile rules alone and keeps its backslashes ("\\nas\new" is no line
// break), beside the store's own escaped texts with their line breaks.
TEST(SettingsStore, OnlyMarkedValuesAreReadAsEscaped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // The line break and the blank at the end each rule out the plain form, so this text has to be
    // written escaped.
    const QString escapedText = QStringLiteral("\\\\server\\new\nfilms ");
    // This text looks like an escaped value itself: written as it is, it would come back as x and
    // a line break. The store therefore has to escape it too.
    const QString markerLike = QStringLiteral("@\"x\\n\"");
    {
        SettingsStore store(path);
        store.setValue(QStringLiteral("General"), QStringLiteral("Escaped"), escapedText);
        store.setValue(QStringLiteral("General"), QStringLiteral("MarkerLike"), markerLike);
        store.setValue(QStringLiteral("General"), QStringLiteral("Plain"), QStringLiteral("\\\\server\\new\\films"));
    }
    {
        QFile f(path);
        // [General] is the only section in the file, so lines appended at the end belong to it.
        ASSERT_TRUE(f.open(QIODevice::Append));
        // The C++ literals double each backslash; the first line in the file reads
        // Typed="\\server\new\films". Sequences such as \n, \f and \r occur in these paths on
        // purpose, because unescaping by mistake would change them.
        f.write("Typed=\"\\\\server\\new\\films\"\n"
                "TypedSingle='\\\\server\\new\\films'\n"
                "TypedDrive=\"C:\\Program Files\\Tarnell\"\n"
                "TypedNew=\"\\\\nas\\new\"\n"
                "TypedRecordings=\"\\\\nas\\recordings\"\n"
                "TypedDriveNew=\"C:\\new\"\n"
                "TypedEscapes=\" C:\\\\new\\r\\n \"\n");
    }
    SettingsStore store(path);
    const auto value = [&](const char* key) { return store.value(QStringLiteral("General"), QString::fromLatin1(key)); };
    EXPECT_EQ(value("Escaped"), escapedText);
    EXPECT_EQ(value("MarkerLike"), markerLike);
    EXPECT_EQ(value("Plain"), QStringLiteral("\\\\server\\new\\films"));
    EXPECT_EQ(value("Typed"), QStringLiteral("\\\\server\\new\\films"));
    EXPECT_EQ(value("TypedSingle"), QStringLiteral("\\\\server\\new\\films"));
    EXPECT_EQ(value("TypedDrive"), QStringLiteral("C:\\Program Files\\Tarnell"));
    EXPECT_EQ(value("TypedNew"), QStringLiteral("\\\\nas\\new"));
    EXPECT_EQ(value("TypedRecordings"), QStringLiteral("\\\\nas\\recordings"));
    EXPECT_EQ(value("TypedDriveNew"), QStringLiteral("C:\\new"));
    // Only the outer quotes go: the blanks inside them, the doubled backslash and the typed \r\n
    // are kept character for character.
    EXPECT_EQ(value("TypedEscapes"), QStringLiteral(" C:\\\\new\\r\\n "));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // In the escaped form a marker stands before the quotes, each backslash is doubled and the
    // line break becomes \n, so \\server turns into \\\\server. If the line is not found, the
    // message shows all lines joined by bars.
    EXPECT_TRUE(lines.contains("Escaped=@\"\\\\\\\\server\\\\new\\nfilms \"")) << lines.join('|').constData();
    EXPECT_TRUE(lines.contains("Plain=\\\\server\\new\\films")) << "a text the rules keep is written as it is";
}

// A value equal to the stored one is not written again, so a settings folder
// that cannot be written costs nothing as long as nothing changes; what does
// change stays in memory, is told by writeFailure() and reaches the file with
// the next write that can be made.
TEST(SettingsStore, UnchangedValuesAreNotRewrittenAndFailedWritesAreKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // Saving by putting a new file in place of the old one changes the inode number, so an equal
    // number means that no such save took place. A failed stat gives 0.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    SettingsStore store(path);
    store.setValue(QStringLiteral("General"), QStringLiteral("ToolbarCaptions"), QStringLiteral("1"));
    // " padded " is stored in escaped form, so the repeat below passes only if the store compares
    // the texts and not the raw line.
    store.setValue(QStringLiteral("General"), QStringLiteral("Text"), QStringLiteral(" padded "));
    const auto written = inode();
    // The name differs in case only, and so must find the stored entry and count as unchanged.
    store.setValue(QStringLiteral("general"), QStringLiteral("toolbarcaptions"), QStringLiteral("1"));
    store.setValue(QStringLiteral("General"), QStringLiteral("Text"), QStringLiteral(" padded "));
    EXPECT_EQ(inode(), written) << "the file was not replaced";
    EXPECT_FALSE(store.writeFailure());

    {
        // From here to the closing brace the folder refuses new files; the store's unchanged
        // values must still pass without an attempt to write.
        tarnell::test::ReadOnlyFolder locked(dir.path());
        ASSERT_TRUE(locked.active());
        store.setValue(QStringLiteral("General"), QStringLiteral("ToolbarCaptions"), QStringLiteral("1"));
        EXPECT_FALSE(store.writeFailure()) << "nothing to write";
        EXPECT_THROW(store.setValue(QStringLiteral("General"), QStringLiteral("MainKey"), QStringLiteral("3")),
                     tarnell::Error);
        ASSERT_TRUE(store.writeFailure());
        {
            // The batch does not throw when its write fails at the end, so writeFailure() is the
            // only sign of it. MainT joins MainKey among the changes waiting in memory.
            SettingsStore::Batch batch(store);
            store.setValue(QStringLiteral("General"), QStringLiteral("MainT"), QStringLiteral("1"));
        }
        EXPECT_TRUE(store.writeFailure());
        EXPECT_EQ(store.value(QStringLiteral("General"), QStringLiteral("MainKey")), QStringLiteral("3"))
            << "kept in memory";
    }
    // A fresh store sees what is on disk, and the refused value has not reached it.
    EXPECT_FALSE(SettingsStore(path).contains(QStringLiteral("General"), QStringLiteral("MainKey")));
    // One write for an unrelated key carries the waiting MainKey and MainT along and clears the
    // recorded failure.
    store.setValue(QStringLiteral("General"), QStringLiteral("Other"), QStringLiteral("x"));
    EXPECT_FALSE(store.writeFailure());
    SettingsStore again(path);
    EXPECT_EQ(again.value(QStringLiteral("General"), QStringLiteral("MainKey")), QStringLiteral("3"));
    EXPECT_EQ(again.value(QStringLiteral("General"), QStringLiteral("MainT")), QStringLiteral("1"));
}
