// A folder's files, and the Folders and Files collections.

#include "tests/automation/support.h"

#include "platform/db/database.h"

using namespace TarnellAutomation;
using namespace tarnell::test::automation;

namespace {

// The file names in the order of the collection, whose indexes run from 0 to Count() - 1.
QStringList names(const std::shared_ptr<Files>& files)
{
    QStringList out;
    for (qint32 i = 0; i < files->Count(); ++i)
        out << files->File(i)->FileName();
    return out;
}

// The index is the position in the disk's collection, not a folder number. The disk and the
// collection are temporary, and the shared pointer keeps the folder alive after they are gone.
std::shared_ptr<Folder> folder(kvrIData& data, qint32 disk, qint32 index)
{
    return data.GetDisk(disk)->Folders()->Folder(index);
}

} // namespace

using FolderFiles = Catalogues;

TEST_F(FolderFiles, InNameOrderWithEveryField)
{
    auto data = open(locked, kPassword);
    // Position 0 is the root of the disk.
    const auto root = folder(*data, 1, 0);
    const auto files = root->Files();
    ASSERT_EQ(files->Count(), 1) << "the root lists the files of folder number 0";
    // The reference stays valid because the collection in "files" still holds the item.
    const File& readme = *files->File(0);
    EXPECT_EQ(readme.FileName(), QStringLiteral("readme.txt"));
    EXPECT_EQ(readme.Path(), QStringLiteral("\\"));
    EXPECT_EQ(readme.FileVersion(), QStringLiteral("1.2.3"));
    EXPECT_DOUBLE_EQ(readme.Size(), 12);
    // Dates are days with the time as a fraction: 10 / 24 is 10:00, and 11.5 / 24 below is 11:30.
    EXPECT_DOUBLE_EQ(readme.CreatedDate(), 43831 + 10 / 24.0);
    EXPECT_DOUBLE_EQ(readme.ModifiedDate(), 43832 + 11.5 / 24.0);
    EXPECT_EQ(readme.Note(), QStringLiteral("a note"));
    EXPECT_EQ(readme.TrackInfo(), QString());
    EXPECT_EQ(readme.Keywords(), QStringLiteral("docs"));

    EXPECT_EQ(names(folder(*data, 1, 1)->Files()),
              (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("C.mp3")}))
        << "by name, without regard to case";

    // A row with most columns empty. Empty texts come back as empty strings and empty dates as 0,
    // while the length that was not read is given as -1, which can't be mistaken for an empty
    // file.
    const auto track = folder(*data, 1, 2)->Files()->File(0);
    EXPECT_EQ(track->FileName(), QStringLiteral("track.flac"));
    EXPECT_DOUBLE_EQ(track->Size(), -1) << "a track whose length was not read";
    EXPECT_EQ(track->CreatedDate(), 0) << "an empty date";
    EXPECT_EQ(track->ModifiedDate(), 0);
    EXPECT_EQ(track->FileVersion(), QString());
    EXPECT_EQ(track->Note(), QString());
    EXPECT_EQ(track->Keywords(), QString());
    EXPECT_EQ(track->TrackInfo(), QStringLiteral("Track 1 - Blue Train"));

    // Disk 5 has no folder rows, but its collection still has an item at position 0 that can be
    // asked for files.
    EXPECT_EQ(folder(*data, 5, 0)->Files()->Count(), 0) << "the stand-in root of a disk without folders";
}

TEST_F(FolderFiles, TheFileFilterJoinsInParenthesesAndTheSortReplacesTheOrder)
{
    auto data = open();
    // Read once for all cases: the folder object holds no files, and each call of Files() uses the
    // texts in force at that moment.
    const auto jazz = folder(*data, 1, 1);
    struct Case {
        const char* filter;
        const char* sort;
        QStringList names;
    };
    // AND binds tighter than OR. Without parentheses, "folder condition AND 1 = 0 OR 1 = 1" would
    // be true for every row, but the case must give only the three files of this folder.
    const Case cases[] = {
        {"", "FILENAME DESC", {QStringLiteral("C.mp3"), QStringLiteral("b.mp3"), QStringLiteral("a.mp3")}},
        {"Filename LIKE 'b%'", "", {QStringLiteral("b.mp3")}},
        // Outside parentheses the OR would reach every file of the catalogue.
        {"1 = 0 OR 1 = 1", "", {QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("C.mp3")}},
        {"SIZE > 5000", "", {}},
    };
    for (const Case& c : cases) {
        // Both texts are set in every round, so an empty one also clears what the case before had
        // set.
        data->setFilter(clsFile, QString::fromUtf8(c.filter));
        data->setSortString(clsFile, QString::fromUtf8(c.sort));
        EXPECT_EQ(names(jazz->Files()), c.names) << c.filter << " / " << c.sort;
    }
}

// Empties columns behind an open catalogue. A missing size and a missing name fail with different
// numbers, and the error comes from Files() itself, not from reading the item later.
TEST_F(FolderFiles, EmptyColumnsWhereAValueIsNeeded)
{
    auto data = open();
    const auto jazz = folder(*data, 1, 1);
    // Read while all values are still there, to be compared once the rows have changed.
    const auto first = jazz->Files();
    tarnell::test::automation::exec(plain, QStringLiteral("UPDATE PATHS SET SIZE = NULL WHERE Filename = 'b.mp3'"));
    const Thrown size = thrown([&] { jazz->Files(); });
    EXPECT_EQ(size.number, 13) << "the size passes through its text form";
    EXPECT_EQ(size.description, QStringLiteral("Type mismatch"));
    // Gives the row a size again, so that the empty name is the only thing left to fail on.
    tarnell::test::automation::exec(plain, QStringLiteral("UPDATE PATHS SET SIZE = 1, Filename = NULL "
                                                          "WHERE Filename = 'b.mp3'"));
    EXPECT_EQ(thrown([&] { jazz->Files(); }).number, 94);
    EXPECT_EQ(names(first), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("C.mp3")}))
        << "a collection read before stays as it was";
}

// A folder made by the caller finds its files through its serial number and RootID alone. Changing
// either one redirects the next Files() call, and the path plays no part.
TEST_F(FolderFiles, AFolderOfOtherNumbersListsWhatItsNumbersName)
{
    auto data = open();
    Folders made;
    // RootID and ParentID are left out here and become -2. The serial 1111 has no files under that
    // number, so the list is empty and no error is raised.
    made.Add(1111, QStringLiteral("\\Somewhere\\"));
    const auto f = made.Folder(0);
    EXPECT_EQ(f->RootID(), -2);
    EXPECT_EQ(f->ParentID(), -2);
    EXPECT_EQ(f->Files()->Count(), 0);
    f->setRootID(1);
    EXPECT_EQ(f->Files()->Count(), 3) << "the files of folder 1 of serial 1111, whatever the path";
    // RootID is still 1, so this now means folder 1 of the other serial.
    f->setSerialNO(2222);
    EXPECT_EQ(names(f->Files()), QStringList{QStringLiteral("beach.jpg")});
}

// Needs no catalogue, since the collections can be filled by hand. An index outside the slots
// fails with 9, and a cleared collection differs from a new one: it has one empty slot where the
// new one has none.
TEST(Collections, IndexesCountAndClear)
{
    Files files;
    EXPECT_EQ(files.Count(), 0);
    EXPECT_EQ(thrown([&] { files.File(0); }).number, 9) << "a new collection has no slot";
    for (const char* name : {"one", "two", "three"})
        files.Add(QString::fromLatin1(name), QStringLiteral("\\"), QString(), 1, 0, 0, QString(), QString(), QString());
    EXPECT_EQ(files.Count(), 3);
    EXPECT_EQ(files.File(2)->FileName(), QStringLiteral("three"));
    for (const qint32 bad : {3, -1, 1000})
        EXPECT_EQ(thrown([&] { files.File(bad); }).number, 9) << bad;

    auto replacement = std::make_shared<File>();
    replacement->setFileName(QStringLiteral("new"));
    // Replaces the item at position 1. An existing slot is needed, so position 3 of three items is
    // refused below, and setFile can't be used to append.
    files.setFile(1, replacement);
    EXPECT_EQ(files.File(1)->FileName(), QStringLiteral("new"));
    EXPECT_EQ(files.Count(), 3);
    EXPECT_EQ(thrown([&] { files.setFile(3, replacement); }).number, 9);

    const auto kept = files.File(0);
    // After this, position 0 gives a null pointer instead of error 9, so a caller has to look at
    // Count() before using an item.
    files.Clear();
    EXPECT_EQ(files.Count(), 0);
    EXPECT_EQ(files.File(0), nullptr) << "one empty slot";
    EXPECT_EQ(thrown([&] { files.File(1); }).number, 9);
    // The empty slot accepts an item, but that does not raise the count.
    files.setFile(0, replacement);
    EXPECT_EQ(files.Count(), 0);
    EXPECT_EQ(kept->FileName(), QStringLiteral("one")) << "an item a caller holds outlives the collection's clear";
    // The first Add after a Clear goes into the slot at position 0, replacing what setFile put
    // there, and the count starts from 1 again.
    files.Add(QStringLiteral("after"), QString(), QString(), 0, 0, 0, QString(), QString(), QString());
    EXPECT_EQ(files.Count(), 1);
    EXPECT_EQ(files.File(0)->FileName(), QStringLiteral("after"));

    // Folders follows the same rules: no slot when new, one empty slot after Clear.
    Folders folders;
    EXPECT_EQ(thrown([&] { folders.Folder(0); }).number, 9);
    folders.Add(7, QStringLiteral("\\a\\"), 3, 1);
    EXPECT_EQ(folders.Count(), 1);
    EXPECT_EQ(folders.Folder(0)->SerialNO(), 7);
    EXPECT_EQ(folders.Folder(0)->RootID(), 3);
    EXPECT_EQ(folders.Folder(0)->ParentID(), 1);
    folders.Clear();
    EXPECT_EQ(folders.Count(), 0);
    EXPECT_EQ(folders.Folder(0), nullptr);
}

// --- walks over many folders ---------------------------------------------------------------

namespace {

// What one folder of the walk disks lists: its files in name order, each with its own row's values.
void expectWalkFolder(const std::shared_ptr<Folder>& folder, const std::string& where)
{
    // The serial and folder number come from the folder object, and all expected values are
    // computed from them, so the same check works for any folder of either walk disk.
    const int serial = folder->SerialNO();
    const int root = folder->RootID();
    const auto files = folder->Files();
    const int count = walkFileCount(serial, root);
    // Ends only this function, before the loop can ask for files that aren't there. The calling
    // test goes on with its next folder.
    ASSERT_EQ(files->Count(), count) << where << ", folder " << root;
    for (int k = 0; k < count; ++k) {
        const File& file = *files->File(k);
        EXPECT_EQ(file.FileName(), walkFileName(root, k)) << where << ", folder " << root;
        EXPECT_EQ(file.Path(), walkFolderPath(root)) << where << ", folder " << root;
        // The size names its own row: file 3 of folder 12 has 12003. A value taken from a
        // neighbouring file or folder would not match.
        EXPECT_EQ(file.Size(), root * 1000 + k) << where << ", folder " << root;
        EXPECT_EQ(file.Note(), walkNote(root, k)) << where << ", folder " << root;
        // The optional columns are filled at different steps: keywords in every fourth file,
        // versions in every fifth, dates in every second. File 0 has all three and file 1 none, so
        // a value left over from the row before would show.
        EXPECT_EQ(file.Keywords(), k % 4 ? QString() : QStringLiteral("kw"));
        EXPECT_EQ(file.FileVersion(), k % 5 ? QString() : QStringLiteral("1.%1").arg(k));
        // The fraction is the time 03:04:05 as seconds of a day, 11045 / 86400.
        EXPECT_EQ(file.CreatedDate(), k % 2 ? 0 : 43832 + (3 * 3600 + 4 * 60 + 5) / 86400.0);
    }
}

// The numbers from "from" to "to", with "to" included when a step lands on it. A negative "by"
// counts down: steps(69, 0, -1) gives 70 numbers. It must not be 0, or the loop would never
// advance.
std::vector<int> steps(int from, int to, int by)
{
    std::vector<int> out;
    for (int i = from; by > 0 ? i <= to : i >= to; i += by)
        out.push_back(i);
    return out;
}

} // namespace

using FolderWalks = Catalogues;

// Files may be read for several folders in one batch, which suits a forward walk. The result must
// not depend on that, so the same folders are read in many orders and each is checked on its own.
TEST_F(FolderWalks, EveryOrderListsEachFolderAsItsOwnQueryWould)
{
    addWalkDisks(plain);
    auto data = open();
    const auto disk = data->GetDisk(10)->Folders();
    // A second collection of the same disk, with its own folder objects, for the walk that takes
    // turns between the two.
    const auto sameDisk = data->GetDisk(10)->Folders();
    const auto other = data->GetDisk(11)->Folders();
    ASSERT_EQ(disk->Count(), 70);
    ASSERT_EQ(other->Count(), 30);

    struct Case {
        const char* walk;
        // Each step names its collection as well as the index, so one walk can move between
        // collections and disks.
        std::vector<std::pair<std::shared_ptr<Folders>, int>> steps;
    };
    std::vector<Case> cases;
    // Joins the parts into one list of steps, in the order given. One walk can thus have several
    // runs over the same collection.
    const auto add = [&](const char* walk, std::initializer_list<std::pair<std::shared_ptr<Folders>, std::vector<int>>> parts) {
        Case c{walk, {}};
        for (const auto& [folders, indexes] : parts)
            for (const int i : indexes)
                c.steps.emplace_back(folders, i);
        cases.push_back(std::move(c));
    };
    add("forward", {{disk, steps(0, 69, 1)}});
    add("backward", {{disk, steps(69, 0, -1)}});
    // The three runs have 24, 23 and 23 steps and together visit each of the 70 folders once,
    // always with a gap of two folders.
    add("every third, then the others", {{disk, steps(0, 69, 3)}, {disk, steps(1, 69, 3)}, {disk, steps(2, 69, 3)}});
    add("part of the way, then from the start", {{disk, steps(0, 25, 1)}, {disk, steps(0, 69, 1)}});
    add("the other disk", {{other, steps(0, 29, 1)}});
    // Two collections of one disk, and two disks, taking turns.
    Case turns{"two collections of one disk in turns", {}};
    Case disks{"two disks in turns", {}};
    // One collection goes up while the other comes down, so they meet in the middle. The second
    // disk has only 30 folders and starts over: at i = 35 its folder 5 is read.
    for (int i = 0; i < 70; ++i) {
        turns.steps.emplace_back(disk, i);
        turns.steps.emplace_back(sameDisk, 69 - i);
        disks.steps.emplace_back(disk, i);
        disks.steps.emplace_back(other, i % 30);
    }
    cases.push_back(std::move(turns));
    cases.push_back(std::move(disks));

    // All walks use the same open catalogue, so each one starts from whatever state the walk
    // before has left behind.
    for (const Case& c : cases)
        for (const auto& [folders, index] : c.steps)
            expectWalkFolder(folders->Folder(index), c.walk);
}

// Changes rows while a walk is under way. Folders not asked for yet must show the new rows, even
// if they could have been read ahead, while files already handed out must keep their old values.
TEST_F(FolderWalks, WritesBetweenTwoFoldersAreSeenAndFilesHeldKeepTheirValues)
{
    addWalkDisks(plain);
    auto data = open();
    const auto folders = data->GetDisk(10)->Folders();
    const auto held = folders->Folder(1)->Files()->File(0); // no value read yet
    // Several folders in a row, so that reading ahead has a reason to start before the writes
    // come.
    for (int i = 2; i <= 10; ++i)
        expectWalkFolder(folders->Folder(i), "before the writes");

    // Another program writes while the walk is under way, to the folders just ahead.
    const auto write = [&](const QString& sql) { tarnell::test::automation::exec(plain, sql); };
    // Folder 11 has no files on the walk disk, so the new row must be the only one listed.
    write(QStringLiteral("INSERT INTO PATHS (SerialNO, ISFolder, RootID, ParentID, Path, Filename, SIZE) "
                         "VALUES (7001, 0, 11, 0, '\\F11\\', 'new.dat', 5)"));
    // Takes the first name of folder 12 and makes it the last one, so both the name and the place
    // in the order have to change.
    write(QStringLiteral("UPDATE PATHS SET Filename = 'zz renamed.dat' WHERE SerialNO = 7001 AND RootID = 12 "
                         "AND Filename = 'track 000.dat'"));
    write(QStringLiteral("DELETE FROM PATHS WHERE SerialNO = 7001 AND RootID = 13 AND Filename = 'Track 001.dat'"));
    // The row that will make folder 15 fail. Folders 14 and 16 are left alone, to show that the
    // failure stays with its own folder.
    write(QStringLiteral("UPDATE PATHS SET SIZE = NULL WHERE SerialNO = 7001 AND RootID = 15 AND Filename = 'track 002.dat'"));

    EXPECT_EQ(names(folders->Folder(11)->Files()), QStringList{QStringLiteral("new.dat")});
    // The expected names: all but file 0, then the renamed one, since "zz" sorts after the track
    // names.
    QStringList renamed;
    for (int k = 1; k < walkFileCount(7001, 12); ++k)
        renamed << walkFileName(12, k);
    renamed << QStringLiteral("zz renamed.dat");
    EXPECT_EQ(names(folders->Folder(12)->Files()), renamed);
    EXPECT_EQ(names(folders->Folder(13)->Files()), (QStringList{walkFileName(13, 0), walkFileName(13, 2)}));
    expectWalkFolder(folders->Folder(14), "after the writes");
    // The error must come when folder 15 itself is asked for, not with folder 14 just before it,
    // and the folders after it must still be readable.
    EXPECT_EQ(thrown([&] { folders->Folder(15)->Files(); }).number, 13) << "a file row without a size";
    for (int i = 16; i <= 69; ++i)
        expectWalkFolder(folders->Folder(i), "after the failing folder");

    // None of its values were read before the writes, so these checks also cover a file that works
    // out its values late. It must show what its row held when the folder was listed.
    EXPECT_EQ(held->FileName(), walkFileName(1, 0)) << "a file kept from the start of the walk";
    EXPECT_EQ(held->Path(), walkFolderPath(1));
    EXPECT_EQ(held->Note(), walkNote(1, 0));
    EXPECT_EQ(held->Size(), 1000);
    // Setting one value must not disturb the others, read from the row or not.
    held->setFileName(QStringLiteral("set by the caller"));
    EXPECT_EQ(held->FileName(), QStringLiteral("set by the caller"));
    EXPECT_EQ(held->Path(), walkFolderPath(1));
}

// In this mode a commit can leave the catalogue file itself unchanged, so a test for changes that
// looked only at that file would miss it. The walk must still see each commit at the next folder.
TEST_F(FolderWalks, CommitsOfAWriterInWalModeBetweenTwoFoldersAreSeen)
{
    addWalkDisks(plain);
    // A writer in write-ahead-log mode commits into the log, not into the file,
    // for as long as it keeps the catalogue open.
    tarnell::db::Connection writer;
    // Stays open until the test ends, since closing the last connection would normally bring the
    // log back into the file.
    writer.open(plain, tarnell::db::Access::ReadWrite);
    writer.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    auto data = open();
    const auto folders = data->GetDisk(10)->Folders();
    expectWalkFolder(folders->Folder(1), "before the commits");
    expectWalkFolder(folders->Folder(2), "before the commits");
    // Each commit comes directly before its folder is read, and the second one after the walk has
    // already noticed the first.
    for (const int root : {3, 4}) {
        writer.exec(QStringLiteral("UPDATE PATHS SET Filename = 'committed.dat' WHERE SerialNO = 7001 AND RootID = %1 "
                                   "AND ISFolder = 0")
                        .arg(root));
        // All files of the folder now have the same name, so the expected list is that name
        // repeated once for each file.
        EXPECT_EQ(names(folders->Folder(root)->Files()), QStringList(walkFileCount(7001, root), QStringLiteral("committed.dat")))
            << "folder " << root;
    }
    // Folder 5 was not written to and must come out unchanged after the reads around the commits.
    expectWalkFolder(folders->Folder(5), "after the commits");
}

// Folder objects are tied to numbers, not to the catalogue they were read from. Whichever
// catalogue is open on the thread when Files() is called is the one that answers.
TEST_F(FolderWalks, AnotherCatalogueOpenedBetweenTwoFoldersIsTheOneRead)
{
    addWalkDisks(plain);
    const QString copy = dir.filePath(QStringLiteral("copy.kvr"));
    // Copied before the library opens the original. The copy then differs in folder 3 only, so the
    // names in that folder tell which of the two was read.
    ASSERT_TRUE(QFile::copy(plain, copy));
    tarnell::test::automation::exec(copy, QStringLiteral("UPDATE PATHS SET Filename = 'in the copy.dat' "
                                                         "WHERE SerialNO = 7001 AND RootID = 3 AND ISFolder = 0"));
    auto data = open();
    const auto folders = data->GetDisk(10)->Folders();
    expectWalkFolder(folders->Folder(1), "the first catalogue");
    expectWalkFolder(folders->Folder(2), "the first catalogue");
    // Opening the copy replaces the thread's connection in the middle of the walk. Anything read
    // ahead from the first catalogue must not be used for folder 3.
    data->setDatabasePath(copy);
    ASSERT_TRUE(data->OpenDatabase());
    const QStringList renamed(walkFileCount(7001, 3), QStringLiteral("in the copy.dat"));
    EXPECT_EQ(names(folders->Folder(3)->Files()), renamed) << "the folders of a disk read before the other was opened";
    // And back again: the names from the copy must not be kept for the original either.
    data->setDatabasePath(plain);
    ASSERT_TRUE(data->OpenDatabase());
    expectWalkFolder(folders->Folder(3), "the first catalogue again");
}

TEST_F(FolderWalks, NameOrderIsTheEnginesOwnTiesIncluded)
{
    // Names that differ only in case count as equal in the order by name, so their order among
    // themselves is left to the engine. The default way of listing must reproduce even that,
    // because callers may rely on positions.
    addWalkDisks(plain);
    // Names equal but for case, in small folders and in the big one, stored out of name order.
    for (const int root : {3, 40})
        for (const char* name : {"same.dat", "SAME.dat", "a.dat", "Same.dat", "zz.dat", "sAme.dat"})
            tarnell::test::automation::exec(
                plain, QStringLiteral("INSERT INTO PATHS (SerialNO, ISFolder, RootID, ParentID, Path, Filename, SIZE) "
                                      "VALUES (7001, 0, %1, 0, '\\F%1\\', '%2', 1)")
                           .arg(root)
                           .arg(QString::fromLatin1(name)));
    auto data = open();
    for (const qint32 disk : {10, 11}) {
        const auto folders = data->GetDisk(disk)->Folders();
        for (qint32 i = 0; i < folders->Count(); ++i) {
            // The caller's sort text takes the one-query-per-folder way: the engine sorts.
            data->setSortString(clsFile, QStringLiteral("ROOTID,FILENAME"));
            // Within one folder ROOTID has one value, so this text sorts by name alone and gives
            // the order to compare with.
            const QStringList engine = names(folders->Folder(i)->Files());
            // An empty sort text brings back the default way of reading, which is the one being
            // tested.
            data->setSortString(clsFile, QString());
            EXPECT_EQ(names(folders->Folder(i)->Files()), engine) << "disk " << disk << ", folder " << i;
        }
    }
}

// Covers folder numbers below zero, which sort before the root, where a batch boundary falls
// between -2 and -1. The statement below adds 43 files: 1 to 40 go to folder -2, and 41 to 43 to
// folder -1.
TEST_F(FolderWalks, FoldersOfNegativeNumbersAtABatchsEnd)
{
    // More files in folder -2 than a first batch reads, then folder -1: the batch ends at -1.
    tarnell::test::automation::exec(
        plain, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 43) "
                              "INSERT INTO PATHS (SerialNO, ISFolder, RootID, ParentID, Path, Filename, SIZE) "
                              "SELECT 2222, 0, CASE WHEN i <= 40 THEN -2 ELSE -1 END, 0, '\\', 'f' || i, i FROM n"));
    auto data = open();
    Folders made;
    // Goes up through the numbers and then returns to the two negative ones, so they are read once
    // in the forward walk and once out of order.
    for (const qint32 root : {-2, -1, 0, 1, -1, -2})
        made.Add(2222, QStringLiteral("\\"), root, 0);
    // One count for each folder above: 40 and 3 from the added rows, none in folder 0, one in
    // folder 1, then 3 and 40 again on the way back.
    const qint32 expected[] = {40, 3, 0, 1, 3, 40};
    for (qint32 i = 0; i < made.Count(); ++i)
        EXPECT_EQ(made.Folder(i)->Files()->Count(), expected[i]) << "folder " << made.Folder(i)->RootID();
}
