// The entry object: opening, passwords, filters and sort texts, the disk count
// and its cache, the thread's connection states, categories, MIME types.

#include "tests/automation/support.h"

#include "platform/db/catalogfile.h"
#include "platform/settings/settingsstore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <thread>

using namespace TarnellAutomation;
using namespace tarnell::test::automation;

namespace {

// Hashes every byte of the file, so comparing a digest taken before with one taken after shows a
// change anywhere in the catalogue, even one that no query would list.
QByteArray digest(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

using Opening = Catalogues;

// Runs a table of opens that must fail. Some cases are refused before the engine reads anything
// (no path, no such file, a folder), some over the password, and the last by the engine itself.
// After each one the object must report that it is not open.
TEST_F(Opening, FailsWithTheLibraryNumbersAndTheDatabaseLayers)
{
    // A file that exists gets past the "not found" check, so its content has to be what makes the
    // open fail.
    QFile text(dir.filePath(QStringLiteral("notes.kvr")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a catalogue at all");
    // Closing writes the buffered bytes out. Without it the library could meet an empty file
    // instead of this text.
    text.close();
    struct Case {
        QString path;
        QString password;
        qint32 number;
        // Left empty where the wording is the engine's own. The loop then compares only the
        // number.
        QString description;
    };
    // The last password case is the reverse of the two before it: a catalogue under the default
    // password, opened with a user password, fails with the same number as a locked one opened
    // with none.
    const Case cases[] = {
        {QString(), QString(), 10, QStringLiteral("Please specify database path.")},
        {dir.filePath(QStringLiteral("missing.kvr")), QString(), 11, QStringLiteral("Database file not found.")},
        {dir.path(), QString(), 11, QStringLiteral("Database file not found.")}, // a folder is no file
        {locked, QString(), kErrWrongPassword, QStringLiteral("Not a valid password.")},
        {locked, QStringLiteral("wrong"), kErrWrongPassword, QStringLiteral("Not a valid password.")},
        {plain, QStringLiteral("a user password"), kErrWrongPassword, QStringLiteral("Not a valid password.")},
        {text.fileName(), QString(), tarnell::db::kEngineError, {}},
    };
    // Taken once before the loop, so a change made by any case would also show in the cases after
    // it.
    const QString workingFolder = QDir::currentPath();
    for (const Case& c : cases) {
        // A new object for each case, so no path, password or connection is carried over from the
        // case before.
        kvrIData data;
        data.setDatabasePath(c.path);
        data.setDatabasePassword(c.password);
        const Thrown e = thrown([&] { data.OpenDatabase(); });
        EXPECT_EQ(e.number, c.number) << c.path.toStdString();
        if (!c.description.isEmpty()) {
            EXPECT_EQ(e.description, c.description) << c.path.toStdString();
        }
        EXPECT_FALSE(data.IsOpen());
        EXPECT_EQ(QDir::currentPath(), workingFolder) << "testing a path never changes the working folder";
    }
}

// Goes through three opens on one object. The path and password set on it take effect at the next
// OpenDatabase, and no CloseDatabase is needed between two catalogues.
TEST_F(Opening, OpensWithTheDefaultOrTheUserPasswordAndAFailedOpenClosesTheOldCatalogue)
{
    auto a = open();
    EXPECT_TRUE(a->IsOpen());
    EXPECT_EQ(a->DiskCount(), 4);
    // The fixture opened this catalogue without naming a password. Giving the default password
    // explicitly must lead to the same result as leaving it out.
    a->setDatabasePassword(tarnell::db::defaultCatalogPassword()); // the default, given by name
    EXPECT_TRUE(a->OpenDatabase());

    a->setDatabasePath(locked);
    a->setDatabasePassword(kPassword);
    EXPECT_TRUE(a->OpenDatabase());
    EXPECT_EQ(a->GetDiskList().size(), 4u);

    // An empty path is refused with 10, but only after the locked catalogue has been let go. A
    // caller can't count on the old catalogue still being there when an open fails.
    a->setDatabasePath(QString());
    EXPECT_EQ(thrown([&] { a->OpenDatabase(); }).number, 10);
    EXPECT_FALSE(a->IsOpen()) << "the catalogue that was open is closed first";
}

// Changes the stored default password and watches both the connection string and a real open
// follow it. The setting is read at each use, not once when the object is made.
TEST_F(Opening, TheDefaultPasswordIsTheProgramsSetting)
{
    tarnell::SettingsStore& store = tarnell::SettingsStore::forApp();
    const QString section = QString::fromLatin1(tarnell::db::kDefaultPasswordSection);
    const QString key = QString::fromLatin1(tarnell::db::kDefaultPasswordKey);
    kvrIData data;
    // No such file is needed here, because GetConnectionString only puts together a text from the
    // path and the password.
    data.setDatabasePath(QStringLiteral("/x/cat.kvr"));
    const QString prefix = QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=/x/cat.kvr;"
                                          "Jet OLEDB:Database Password=");
    // No password was set on the object, so the default stands in its place in the text.
    EXPECT_EQ(data.GetConnectionString(), prefix + tarnell::db::defaultCatalogPassword() + QLatin1Char(';'));

    // The object already exists when the setting changes, and its next connection string must show
    // the new value.
    store.setValue(section, key, QStringLiteral("changed"));
    EXPECT_EQ(data.GetConnectionString(), prefix + QStringLiteral("changed;"));
    data.setDatabasePath(plain);
    // With the setting at "changed", giving "changed" counts as giving the default, so the plain
    // catalogue opens although its file was not touched.
    data.setDatabasePassword(QStringLiteral("changed"));
    EXPECT_TRUE(data.OpenDatabase()) << "the setting's value stands for the default";
    // Takes the test's value out again, so that whatever reads this setting later in the same
    // process gets the usual default.
    store.remove(section, key);

    // Spaces and semicolons in a path appear in the text as they are, and a password set by the
    // caller takes the place of the default. The two getters return the values exactly as they
    // were set.
    data.setDatabasePath(QStringLiteral("C:\\a b;c.kvr"));
    data.setDatabasePassword(QStringLiteral("pw"));
    EXPECT_EQ(data.GetConnectionString(), QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a b;c.kvr;"
                                                         "Jet OLEDB:Database Password=pw;"));
    EXPECT_EQ(data.DatabasePath(), QStringLiteral("C:\\a b;c.kvr"));
    EXPECT_EQ(data.DatabasePassword(), QStringLiteral("pw"));
}

using Texts = Catalogues;

// Both setters and both getters must refuse a type index that is not one of the three kinds, and a
// refused call must leave the stored texts and the kept disk count as they were.
TEST_F(Texts, TypeIndexesOutsideTheThreeFailWithNineAndChangeNothing)
{
    auto data = open();
    data->setFilter(clsDisk, QStringLiteral("nID < 3"));
    data->setSortString(clsFile, QStringLiteral("FILENAME DESC"));
    // Makes the object count once, under the filter, so that there is a kept value for the later
    // check to find. Disks 1 and 2 match.
    EXPECT_EQ(data->DiskCount(), 2);
    // The new disk has the ID 0, which also satisfies nID < 3. A fresh count would give 3, so the
    // 2 at the end of the test can only be the kept value.
    tarnell::test::automation::addDisk(plain, 0, 7, QStringLiteral("new"));
    for (const qint16 index : {qint16(3), qint16(-1), qint16(100)}) {
        EXPECT_EQ(thrown([&] { data->setFilter(index, QStringLiteral("x")); }).number, 9);
        EXPECT_EQ(thrown([&] { data->setSortString(index, QStringLiteral("x")); }).number, 9);
        EXPECT_EQ(thrown([&] { data->Filter(index); }).number, 9);
        EXPECT_EQ(thrown([&] { data->SortString(index); }).number, 9);
    }
    EXPECT_EQ(data->Filter(clsDisk), QStringLiteral("nID < 3"));
    EXPECT_EQ(data->SortString(clsFile), QStringLiteral("FILENAME DESC"));
    EXPECT_EQ(data->DiskCount(), 2) << "the count kept: a refused filter did not reset it";
}

using Count = Catalogues;

// Follows one kept count through writes, sort orders, filters and a close. The catalogue starts
// with the disks 1, 2, 3 and 5, and each added row makes a kept count differ from a fresh one.
TEST_F(Count, IsKeptUntilTheFilterOrTheConnectionChanges)
{
    kvrIData other; // made first: making an entry object replaces the thread's connection
    auto data = open();
    EXPECT_EQ(data->DiskCount(), 4);
    // There are five disks in the file now, so a count of 4 shows that the table was not read
    // again.
    addDisk(plain, 6, 6666, QStringLiteral("Sixth"));
    EXPECT_EQ(data->DiskCount(), 4) << "kept";
    data->setSortString(clsDisk, QStringLiteral("Title"));
    EXPECT_EQ(data->DiskCount(), 4) << "a sort order does not change a count";
    // The filters belong to the thread, not to the object, so a filter set through one entry
    // object also applies to the others on this thread.
    other.setFilter(clsFolder, QStringLiteral("ROOTID > 0"));
    EXPECT_EQ(data->DiskCount(), 4) << "another kind's filter set elsewhere does not change a disk count";

    other.setFilter(clsDisk, QStringLiteral("nID >= 3"));
    EXPECT_EQ(data->DiskCount(), 3) << "counted again under the thread's new filter (nID 3, 5, 6)";
    // Under nID >= 3 the matching disks are now 3, 5, 6 and 7. A kept count would still be 3.
    addDisk(plain, 7, 7777, QStringLiteral("Seventh"));
    // This is a file filter and has no bearing on disks, yet setting it through the object that
    // holds the count is enough to make that object count again.
    data->setFilter(clsFile, QStringLiteral("x"));
    EXPECT_EQ(data->DiskCount(), 4) << "a filter set through this object drops its count";

    EXPECT_TRUE(data->CloseDatabase());
    // A count had been kept just before the close, but it must not be handed out: the missing
    // connection is reported instead.
    const Thrown closed = thrown([&] { data->DiskCount(); });
    EXPECT_EQ(closed.number, 1) << "no count of a catalogue that is closed";
    EXPECT_EQ(closed.description, kNoConnection);

    // A filter can be changed while no catalogue is open. With the condition gone, the reopened
    // catalogue counts all of 1, 2, 3, 5, 6 and 7.
    other.setFilter(clsDisk, QString());
    EXPECT_TRUE(data->OpenDatabase());
    EXPECT_EQ(data->DiskCount(), 6);
}

// Filters are written in the Jet dialect and have to work on the engine underneath. The cases
// cover a wildcard, a date between # signs, a bracketed name with its table inside the brackets,
// and a test for an empty column.
TEST_F(Count, FiltersAreTheCallersJetConditionOverTheDiskTable)
{
    auto data = open();
    struct Case {
        const char* filter;
        qint32 count;
    };
    const Case cases[] = {
        {"Title LIKE 'B%'", 1},                 // the dialect's wildcard
        {"ISAUDIODISC = 1 OR LOANERID = -1", 2},
        {"Added >= #1/1/2021#", 2},
        {"[CDS.SerialNO] = 1111", 2},
        {"FILE IS NULL", 1},
    };
    for (const Case& c : cases) {
        data->setFilter(clsDisk, QString::fromUtf8(c.filter));
        EXPECT_EQ(data->DiskCount(), c.count) << c.filter;
    }
    // setFilter takes any text without checking it. A name the query doesn't know becomes an error
    // only when a query runs, so the same filter can fail in the count and work in the list.
    data->setFilter(clsDisk, QStringLiteral("CATEGORIES.CATEGORY = 'Music'"));
    EXPECT_NE(thrown([&] { data->DiskCount(); }).number, 0) << "the count reads the disk table alone";
    EXPECT_EQ(data->GetDiskList().size(), 1u) << "the list joins the categories";
}

using Refused = Catalogues;

// Puts texts that would write to the catalogue into filters and a sort order. Each must end in an
// error, and the file must have the same bytes afterwards.
TEST_F(Refused, CallerTextsOnlyEverRead)
{
    // Taken before the catalogue is opened, so the comparison also covers anything that opening
    // and closing might write.
    const QByteArray before = digest(plain);
    auto data = open();
    // The disk texts add a second statement or call an engine function. The folder and file texts
    // first close the parenthesis that a filter is placed in, then go on with a statement of their
    // own.
    const std::pair<qint16, const char*> filters[] = {
        {clsDisk, "1=1; DELETE FROM CDS"},
        {clsDisk, "1=1; DROP TABLE CDS; --"},
        {clsDisk, "sqlcipher_export('main') IS NULL"},
        {clsFolder, "1=1); DELETE FROM PATHS; SELECT (1"},
        {clsFile, "1=1); UPDATE PATHS SET Note = 'x'; SELECT (1"},
    };
    // Read while no filter is set, so the loop has a working disk object whatever text is being
    // tried.
    auto disk = data->GetDisk(1);
    for (const auto& [type, text] : filters) {
        // Setting the filter through this object also drops its kept count, so DiskCount has to
        // run its query with the new text.
        data->setFilter(type, QString::fromUtf8(text));
        // The calls run in turn until one throws. Together they reach the disk, folder and file
        // queries, so a text of any of the three kinds is used at least once.
        const Thrown e = thrown([&] {
            data->DiskCount();
            data->GetDiskList();
            disk->Folders()->Folder(0)->Files();
        });
        EXPECT_NE(e.number, 0) << text;
        // Cleared after each round, so that an error in the next round comes from the next text
        // and not from this one.
        data->setFilter(type, QString());
    }
    data->setSortString(clsDisk, QStringLiteral("nID; DELETE FROM CDS"));
    EXPECT_NE(thrown([&] { data->GetDiskList(); }).number, 0);
    data->setSortString(clsDisk, QString());

    // The refused texts leave the connection usable, and the same four disks are still listed.
    EXPECT_EQ(data->GetDiskList().size(), 4u);
    // Releasing the entry object closes the catalogue first, so the digest is taken of the file as
    // it is left behind.
    data.reset();
    EXPECT_EQ(digest(plain), before) << "the catalogue file is unchanged";
}

using States = Catalogues;

// Closes the catalogue while objects read from it are still held, then calls everything that needs
// the database. None of these objects has a connection of its own, so all of them fail alike with
// error 1.
TEST_F(States, AThreadWithoutAConnectionAnswersWithDefaultsAndErrorOne)
{
    auto data = open();
    auto disk = data->GetDisk(1);
    auto folder = disk->Folders()->Folder(1);
    auto attachment = disk->Attachment();
    EXPECT_TRUE(data->CloseDatabase());
    EXPECT_FALSE(data->IsOpen());

    // Closing is in the list too: a second CloseDatabase fails because the first one left the
    // thread without a connection.
    const std::function<void()> calls[] = {
        [&] { data->DiskCount(); },        [&] { data->GetDiskList(); },
        [&] { data->GetDisk(1); },         [&] { data->GetCategory(2); },
        [&] { data->CloseDatabase(); },    [&] { disk->Folders(); },
        [&] { folder->Files(); },          [&] { attachment->GetData(); },
        [&] { attachment->Size(); },
    };
    for (const auto& call : calls) {
        const Thrown e = thrown(call);
        EXPECT_EQ(e.number, 1);
        EXPECT_EQ(e.description, kNoConnection);
    }
    // The MIME type depends on the name alone, so it is still answered with nothing open.
    EXPECT_EQ(data->GetMimeType(QStringLiteral("a.txt")), QStringLiteral("text/plain"));
    // The object kept its path and password through the close, so it can open the same catalogue
    // again without being given them.
    EXPECT_TRUE(data->OpenDatabase()) << "a thread without a connection gets a new one";
    EXPECT_EQ(data->GetDisk(1)->Title(), QStringLiteral("Blue Train"));
}

// Separates two states of a thread: having a closed connection and having none. Both give error 1
// when something is read, and only the description tells them apart.
TEST_F(States, ANewEntryObjectClosesTheThreadsCatalogueForAllObjects)
{
    auto first = open();
    auto disk = first->GetDisk(1);
    // Making the second object closes the connection the first one opened, but leaves the closed
    // connection in place for the thread.
    auto second = std::make_unique<kvrIData>();
    EXPECT_FALSE(first->IsOpen());
    for (const auto& call : std::vector<std::function<void()>>{[&] { first->GetDiskList(); },
                                                               [&] { first->GetDisk(1); },
                                                               [&] { disk->Folders(); }}) {
        const Thrown e = thrown(call);
        EXPECT_EQ(e.number, 1);
        EXPECT_EQ(e.description, kClosed);
    }
    // In the closed state a close fails with 3704. In the state without a connection it fails with
    // 1, as the test before this one shows.
    const Thrown close = thrown([&] { first->CloseDatabase(); });
    EXPECT_EQ(close.number, 3704) << "closing a closed connection";
    second.reset(); // never opened: it closes nothing and leaves the closed connection
    EXPECT_EQ(thrown([&] { disk->Folders(); }).description, kClosed);

    // The disk object was read before the connection was closed, and it works again once any
    // connection of the thread is open, because it looks for the thread's connection at each call.
    EXPECT_TRUE(first->OpenDatabase());
    EXPECT_EQ(disk->Folders()->Count(), 3);
    first.reset(); // open: releasing it closes and drops the thread's connection
    EXPECT_EQ(thrown([&] { disk->Folders(); }).description, kNoConnection);
}

using Lookups = Catalogues;

TEST_F(Lookups, CategoriesMimeTypesAndByteSizes)
{
    auto data = open();
    // A category row whose name is NULL. It must read as an empty text, the same answer as for the
    // numbers 99 and -1, which have no row.
    tarnell::test::automation::exec(plain, QStringLiteral("INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (8, NULL)"));
    EXPECT_EQ(data->GetCategory(2), QStringLiteral("Music"));
    EXPECT_EQ(data->GetCategory(99), QString());
    EXPECT_EQ(data->GetCategory(8), QString());
    EXPECT_EQ(data->GetCategory(-1), QString());

    // The lookup ignores case and uses what follows the last dot. An unknown, empty or missing
    // extension gives the fallback type exe/x-binary.
    const std::pair<const char*, const char*> types[] = {
        {"cover.jpg", "image/jpeg"},
        {"COVER.JPG", "image/jpeg"},
        {"C:\\scans\\page.png", "image/png"},
        {"notes.txt", "text/plain"},
        {"backup.tar.gz", "application/gzip"}, // the last extension counts
        {"data.unknownextension", "exe/x-binary"},
        {"name.", "exe/x-binary"},
        {"C:\\dir.d\\noextension", "exe/x-binary"},
        {"txt", "text/plain"}, // a bare name is taken whole as the extension
        {"", "exe/x-binary"},
    };
    for (const auto& [name, type] : types)
        EXPECT_EQ(data->GetMimeType(QString::fromUtf8(name)), QString::fromUtf8(type)) << name;

    // The step to the next unit comes only above 1024: exactly 1024 is still shown in bytes, while
    // 1025 / 1024 = 1.00098 is shown as 1.00 KB.
    EXPECT_EQ(data->FormatedBytes(1024), QStringLiteral("1,024.00 Bytes"));
    EXPECT_EQ(data->FormatedBytes(1025), QStringLiteral("1.00 KB"));
    EXPECT_EQ(data->FormatedBytes(3.0 * 1024 * 1024 * 1024), QStringLiteral("3.00 GB"));
}

using Threads = Catalogues;

TEST_F(Threads, EachThreadHasItsOwnConnectionFiltersAndSortOrders)
{
    // One thread reads the plain catalogue under one filter, the other the
    // locked one under another, both at once and many times over.
    const auto worker = [](QString path, QString password, QString filter, QString sort, QStringList* titles,
                           qint32* count, int* failures) {
        // An exception that leaves a std::thread's function ends the whole process, so an error is
        // caught here and counted as a failure.
        try {
            // Made inside the worker, because an entry object acts on the connection of the thread
            // it is made on. Made outside, it would replace the main thread's connection.
            kvrIData data;
            data.setDatabasePath(path);
            data.setDatabasePassword(password);
            data.OpenDatabase();
            data.setFilter(clsDisk, filter);
            data.setSortString(clsDisk, sort);
            // The first round records the titles and the later ones are compared with it. A filter
            // or connection leaking in from the other thread in any round would change the list or
            // the texts read back.
            for (int round = 0; round < 50; ++round) {
                QStringList seen;
                for (const auto& disk : data.GetDiskList())
                    seen << disk->Title();
                if (round == 0)
                    *titles = seen;
                else if (seen != *titles)
                    ++*failures;
                if (data.Filter(clsDisk) != filter || data.SortString(clsDisk) != sort || !data.IsOpen())
                    ++*failures;
                *count = data.DiskCount();
            }
        } catch (const Error&) {
            ++*failures;
        }
    };
    // Each worker writes only to its own set of these, and they are read after both joins, so they
    // need no lock.
    QStringList titlesA, titlesB;
    qint32 countA = 0, countB = 0;
    int failuresA = 0, failuresB = 0;
    auto mine = open(); // this thread's own connection stays open throughout
    // A third filter, set before the workers start. It matches only disk 5, so the count of 1 at
    // the end shows that neither worker's filter reached this thread.
    mine->setFilter(clsDisk, QStringLiteral("nID = 5"));
    std::thread a(worker, plain, QString(), QStringLiteral("nID < 3"), QStringLiteral("Title DESC"), &titlesA, &countA,
                  &failuresA);
    // Without a sort text the disks come in ID order, so nID > 1 gives the disks 2, 3 and 5.
    std::thread b(worker, locked, kPassword, QStringLiteral("nID > 1"), QString(), &titlesB, &countB, &failuresB);
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
    EXPECT_EQ(titlesA, (QStringList{QStringLiteral("Holiday Ünïcødé ✓"), QStringLiteral("Blue Train")}));
    EXPECT_EQ(countA, 2);
    EXPECT_EQ(titlesB,
              (QStringList{QStringLiteral("Holiday Ünïcødé ✓"), QStringLiteral("Shared Serial"), QStringLiteral("Empty")}));
    EXPECT_EQ(countB, 3);
    EXPECT_TRUE(mine->IsOpen()) << "the other threads' entry objects left this thread's connection alone";
    EXPECT_EQ(mine->DiskCount(), 1);
    EXPECT_EQ(mine->Filter(clsDisk), QStringLiteral("nID = 5"));
}
