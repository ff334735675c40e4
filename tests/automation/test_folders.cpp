// A folder's files, and the Folders and Files collections.

#include "tests/automation/support.h"

using namespace TarnellAutomation;
using namespace tarnell::test::automation;

namespace {

QStringList names(const std::shared_ptr<Files>& files)
{
    QStringList out;
    for (qint32 i = 0; i < files->Count(); ++i)
        out << files->File(i)->FileName();
    return out;
}

std::shared_ptr<Folder> folder(kvrIData& data, qint32 disk, qint32 index)
{
    return data.GetDisk(disk)->Folders()->Folder(index);
}

} // namespace

using FolderFiles = Catalogues;

TEST_F(FolderFiles, InNameOrderWithEveryField)
{
    auto data = open(locked, kPassword);
    const auto root = folder(*data, 1, 0);
    const auto files = root->Files();
    ASSERT_EQ(files->Count(), 1) << "the root lists the files of folder number 0";
    const File& readme = *files->File(0);
    EXPECT_EQ(readme.FileName(), QStringLiteral("readme.txt"));
    EXPECT_EQ(readme.Path(), QStringLiteral("\\"));
    EXPECT_EQ(readme.FileVersion(), QStringLiteral("1.2.3"));
    EXPECT_DOUBLE_EQ(readme.Size(), 12);
    EXPECT_DOUBLE_EQ(readme.CreatedDate(), 43831 + 10 / 24.0);
    EXPECT_DOUBLE_EQ(readme.ModifiedDate(), 43832 + 11.5 / 24.0);
    EXPECT_EQ(readme.Note(), QStringLiteral("a note"));
    EXPECT_EQ(readme.TrackInfo(), QString());
    EXPECT_EQ(readme.Keywords(), QStringLiteral("docs"));

    EXPECT_EQ(names(folder(*data, 1, 1)->Files()),
              (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("C.mp3")}))
        << "by name, without regard to case";

    const auto track = folder(*data, 1, 2)->Files()->File(0);
    EXPECT_EQ(track->FileName(), QStringLiteral("track.flac"));
    EXPECT_DOUBLE_EQ(track->Size(), -1) << "a track whose length was not read";
    EXPECT_EQ(track->CreatedDate(), 0) << "an empty date";
    EXPECT_EQ(track->ModifiedDate(), 0);
    EXPECT_EQ(track->FileVersion(), QString());
    EXPECT_EQ(track->Note(), QString());
    EXPECT_EQ(track->Keywords(), QString());
    EXPECT_EQ(track->TrackInfo(), QStringLiteral("Track 1 - Blue Train"));

    EXPECT_EQ(folder(*data, 5, 0)->Files()->Count(), 0) << "the stand-in root of a disk without folders";
}

TEST_F(FolderFiles, TheFileFilterJoinsInParenthesesAndTheSortReplacesTheOrder)
{
    auto data = open();
    const auto jazz = folder(*data, 1, 1);
    struct Case {
        const char* filter;
        const char* sort;
        QStringList names;
    };
    const Case cases[] = {
        {"", "FILENAME DESC", {QStringLiteral("C.mp3"), QStringLiteral("b.mp3"), QStringLiteral("a.mp3")}},
        {"Filename LIKE 'b%'", "", {QStringLiteral("b.mp3")}},
        // Outside parentheses the OR would reach every file of the catalogue.
        {"1 = 0 OR 1 = 1", "", {QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("C.mp3")}},
        {"SIZE > 5000", "", {}},
    };
    for (const Case& c : cases) {
        data->setFilter(clsFile, QString::fromUtf8(c.filter));
        data->setSortString(clsFile, QString::fromUtf8(c.sort));
        EXPECT_EQ(names(jazz->Files()), c.names) << c.filter << " / " << c.sort;
    }
}

TEST_F(FolderFiles, EmptyColumnsWhereAValueIsNeeded)
{
    auto data = open();
    const auto jazz = folder(*data, 1, 1);
    const auto first = jazz->Files();
    tarnell::test::automation::exec(plain, QStringLiteral("UPDATE PATHS SET SIZE = NULL WHERE Filename = 'b.mp3'"));
    const Thrown size = thrown([&] { jazz->Files(); });
    EXPECT_EQ(size.number, 13) << "the size passes through its text form";
    EXPECT_EQ(size.description, QStringLiteral("Type mismatch"));
    tarnell::test::automation::exec(plain, QStringLiteral("UPDATE PATHS SET SIZE = 1, Filename = NULL "
                                                          "WHERE Filename = 'b.mp3'"));
    EXPECT_EQ(thrown([&] { jazz->Files(); }).number, 94);
    EXPECT_EQ(names(first), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("C.mp3")}))
        << "a collection read before stays as it was";
}

TEST_F(FolderFiles, AFolderOfOtherNumbersListsWhatItsNumbersName)
{
    auto data = open();
    Folders made;
    made.Add(1111, QStringLiteral("\\Somewhere\\"));
    const auto f = made.Folder(0);
    EXPECT_EQ(f->RootID(), -2);
    EXPECT_EQ(f->ParentID(), -2);
    EXPECT_EQ(f->Files()->Count(), 0);
    f->setRootID(1);
    EXPECT_EQ(f->Files()->Count(), 3) << "the files of folder 1 of serial 1111, whatever the path";
    f->setSerialNO(2222);
    EXPECT_EQ(names(f->Files()), QStringList{QStringLiteral("beach.jpg")});
}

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
    files.setFile(1, replacement);
    EXPECT_EQ(files.File(1)->FileName(), QStringLiteral("new"));
    EXPECT_EQ(files.Count(), 3);
    EXPECT_EQ(thrown([&] { files.setFile(3, replacement); }).number, 9);

    const auto kept = files.File(0);
    files.Clear();
    EXPECT_EQ(files.Count(), 0);
    EXPECT_EQ(files.File(0), nullptr) << "one empty slot";
    EXPECT_EQ(thrown([&] { files.File(1); }).number, 9);
    files.setFile(0, replacement);
    EXPECT_EQ(files.Count(), 0);
    EXPECT_EQ(kept->FileName(), QStringLiteral("one")) << "an item a caller holds outlives the collection's clear";
    files.Add(QStringLiteral("after"), QString(), QString(), 0, 0, 0, QString(), QString(), QString());
    EXPECT_EQ(files.Count(), 1);
    EXPECT_EQ(files.File(0)->FileName(), QStringLiteral("after"));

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
