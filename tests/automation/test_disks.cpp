// The disk list, the disk lookup, attachments and a disk's folders.

#include "tests/automation/support.h"

using namespace TarnellAutomation;
using namespace tarnell::test::automation;

namespace {

// Day numbers of the fixture's dates, counted from 1899-12-30.
constexpr double k20200506_070809 = 43957 + (7 * 3600 + 8 * 60 + 9) / 86400.0;
// The fraction is the part of the day since midnight: .5 is 12:00, .75 in the next constant is
// 18:00, and a whole number is midnight.
constexpr double k20210203_1200 = 44230.5;
constexpr double k20210301_1800 = 44256.75;
constexpr double k20210401 = 44287;

QStringList titles(const std::vector<std::shared_ptr<Disk>>& disks)
{
    QStringList out;
    for (const auto& d : disks)
        out << d->Title();
    return out;
}

QStringList paths(const std::shared_ptr<Folders>& folders)
{
    QStringList out;
    for (qint32 i = 0; i < folders->Count(); ++i) {
        const auto f = folders->Folder(i);
        out << QStringLiteral("%1 %2 %3 %4").arg(f->Path()).arg(f->RootID()).arg(f->ParentID()).arg(f->SerialNO());
    }
    return out;
}

} // namespace

using DiskList = Catalogues;

TEST_F(DiskList, ListsEveryDiskByNumberWithItsFields)
{
    // The same checks run on both catalogues, so a password must change nothing in what is read.
    for (const auto& [path, password] : {std::pair{plain, QString()}, std::pair{locked, kPassword}}) {
        auto data = open(path, password);
        qint32 last = 99;
        const auto disks = data->GetDiskList(&last);
        ASSERT_EQ(disks.size(), 4u);
        EXPECT_EQ(last, 3) << "the last index, not the count";
        // Disk 3 was written before disk 1 and shares its serial, so this order can only come from
        // the disk numbers, not from storage or serials.
        EXPECT_EQ(titles(disks), (QStringList{QStringLiteral("Blue Train"), QStringLiteral("Holiday Ünïcødé ✓"),
                                              QStringLiteral("Shared Serial"), QStringLiteral("Empty")}));

        const Disk& blue = *disks[0];
        EXPECT_EQ(blue.ID(), 1);
        EXPECT_EQ(blue.SerialNO(), 1111);
        EXPECT_DOUBLE_EQ(blue.Added(), k20200506_070809);
        // 7:08:09 is 25689 seconds, a fraction of a day that a double cannot hold exactly. The
        // conversion has to round it back to the whole second.
        EXPECT_EQ(toDateTime(blue.Added()), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
        EXPECT_EQ(blue.Description(), QStringLiteral("<movie>x</movie>"));
        EXPECT_EQ(blue.DiskType(), QStringLiteral("CD-ROM"));
        EXPECT_EQ(blue.NumberOfItems(), 3);
        EXPECT_DOUBLE_EQ(blue.TotalSize(), 1536);
        EXPECT_EQ(blue.CatID(), 2);
        EXPECT_EQ(blue.Category(), QStringLiteral("Music"));
        EXPECT_EQ(blue.LoanerID(), -1) << "never lent";
        EXPECT_EQ(blue.LoanDate(), 0);
        EXPECT_EQ(blue.ReturnDate(), 0);
        EXPECT_FALSE(blue.IsAudioDisc());

        const Disk& holiday = *disks[1];
        EXPECT_EQ(holiday.LoanerID(), 4);
        EXPECT_DOUBLE_EQ(holiday.LoanDate(), k20210301_1800);
        EXPECT_DOUBLE_EQ(holiday.ReturnDate(), k20210401);
        EXPECT_DOUBLE_EQ(holiday.Added(), k20210203_1200);
        EXPECT_TRUE(holiday.IsAudioDisc());
        // Larger than 2147483647, so the size must not pass through a signed 32-bit number on its
        // way out.
        EXPECT_DOUBLE_EQ(holiday.TotalSize(), 3.0e9);
        EXPECT_EQ(holiday.Description(), QString());
        EXPECT_EQ(disks[3]->DiskType(), QString());
        EXPECT_EQ(disks[3]->LoanerID(), -1);
    }
}

// A category number without a row must neither drop the disk nor change its number: CatID stays 99
// and only the name is empty. The list and the lookup by number are both checked.
TEST_F(DiskList, ADiskWithoutItsCategoryIsListedWithItsOwnNumber)
{
    auto data = open();
    const auto disks = data->GetDiskList();
    ASSERT_EQ(disks.size(), 4u);
    EXPECT_EQ(disks[2]->Title(), QStringLiteral("Shared Serial"));
    EXPECT_EQ(disks[2]->CatID(), 99);
    EXPECT_EQ(disks[2]->Category(), QString());
    const auto shared = data->GetDisk(3);
    EXPECT_EQ(shared->CatID(), 99);
    EXPECT_EQ(shared->Category(), QString());
}

TEST_F(DiskList, FiltersAndSortOrdersOfTheThread)
{
    auto data = open();
    struct Case {
        const char* filter;
        const char* sort;
        QStringList titles;
    };
    const QString blue = QStringLiteral("Blue Train"), holiday = QStringLiteral("Holiday Ünïcødé ✓"),
                  shared = QStringLiteral("Shared Serial"), empty = QStringLiteral("Empty");
    // Each case sets both texts, so nothing carries over from the one before. In the second,
    // serials fall from 5555 to 2222 to 1111, and nID DESC then puts disk 3 ahead of disk 1.
    const Case cases[] = {
        {"", "Title", {blue, empty, holiday, shared}},
        {"", "SerialNO DESC, nID DESC", {empty, holiday, shared, blue}},
        {"SerialNO = 1111", "", {blue, shared}},
        {"CATEGORIES.CATEGORY IN ('Music', 'Photos')", "CATEGORY DESC", {holiday, blue}},
        {"Title LIKE '%ü%'", "", {holiday}}, // without regard to case, beyond ASCII
        {"Title LIKE '%U\u0308N%'", "", {holiday}}, // an accent typed as a letter and a mark
        {"Title = 'holiday u\u0308ni\u0308cødé ✓'", "", {holiday}},
        {"nID > 100", "", {}},
    };
    for (const Case& c : cases) {
        data->setFilter(clsDisk, QString::fromUtf8(c.filter));
        data->setSortString(clsDisk, QString::fromUtf8(c.sort));
        qint32 last = 99;
        EXPECT_EQ(titles(data->GetDiskList(&last)), c.titles) << c.filter << " / " << c.sort;
        // For the case that matches no disk this expects -1, so a loop from 0 to last runs zero
        // times.
        EXPECT_EQ(last, c.titles.size() - 1);
    }
    data->setFilter(clsDisk, QString());
    data->setSortString(clsDisk, QString());
    data->setFilter(clsFolder, QStringLiteral("1 = 0"));
    data->setFilter(clsFile, QStringLiteral("1 = 0"));
    // This is no column name, so the list below would fail if it used the file order by mistake.
    data->setSortString(clsFile, QStringLiteral("Nonsense"));
    EXPECT_EQ(titles(data->GetDiskList()), (QStringList{blue, holiday, shared, empty}))
        << "folder and file texts do not touch the list";
    // Setting a bad order is accepted; the error comes when the list is read. That is why only
    // GetDiskList stands inside thrown.
    data->setSortString(clsDisk, QStringLiteral("NoSuchColumn"));
    EXPECT_NE(thrown([&] { data->GetDiskList(); }).number, 0);
}

TEST_F(DiskList, GetDiskFindsByNumberWithoutFilter)
{
    auto data = open();
    // Hides disk 2 from the list, yet the lookup below must still find it.
    data->setFilter(clsDisk, QStringLiteral("nID <> 2"));
    const auto holiday = data->GetDisk(2);
    EXPECT_EQ(holiday->Title(), QStringLiteral("Holiday Ünïcødé ✓"));
    EXPECT_EQ(holiday->CatID(), 3);
    EXPECT_EQ(holiday->Category(), QStringLiteral("Photos"));
    EXPECT_EQ(holiday->Attachment()->FileName(), QStringLiteral("notes.txt"));

    // An unknown number gives an empty disk, not a null pointer or an error. Callers recognise it
    // by ID -1, and even its attachment can be asked for.
    const auto none = data->GetDisk(42);
    EXPECT_EQ(none->ID(), -1);
    EXPECT_EQ(none->Title(), QString());
    EXPECT_EQ(none->SerialNO(), 0);
    EXPECT_EQ(none->Attachment()->FileName(), QString());

    addDisk(plain, 2, 9999, QStringLiteral("Second number two"));
    EXPECT_EQ(data->GetDisk(2)->Title(), QStringLiteral("Holiday Ünïcødé ✓")) << "the first disk of a number";
}

TEST_F(DiskList, AnEmptyValueWhereANumberIsNeededFailsTheList)
{
    tarnell::test::automation::exec(plain, QStringLiteral("UPDATE CDS SET ItemsCount = NULL WHERE nID = 5"));
    auto data = open();
    const Thrown e = thrown([&] { data->GetDiskList(); });
    // A single disk with an empty count fails the whole list instead of being skipped or read as
    // 0. Once the filter below leaves disk 5 out, the other three are listed again.
    EXPECT_EQ(e.number, 94);
    EXPECT_EQ(e.description, QStringLiteral("Invalid use of Null"));
    data->setFilter(clsDisk, QStringLiteral("nID < 5"));
    EXPECT_EQ(data->GetDiskList().size(), 3u);
}

using Attachments = Catalogues;

TEST_F(Attachments, BytesAndSizesOfEachListedDisk)
{
    auto data = open(locked, kPassword);
    const auto disks = data->GetDiskList();
    struct Case {
        QString fileName;
        QString mimeType;
        QByteArray bytes;
    };
    // In list order, so index i fits disks 1, 2 and 3. The first and the last share serial 1111
    // but must give different bytes: a listed attachment belongs to its disk, not to its serial.
    const Case cases[] = {
        {QStringLiteral("cover.jpg"), QStringLiteral("image/jpeg"), coverBytes()},
        {QStringLiteral("notes.txt"), QStringLiteral("text/plain"), notesBytes()},
        {QStringLiteral("other.bin"), QStringLiteral("exe/x-binary"), otherBytes()},
    };
    for (int i = 0; i < 3; ++i) {
        const auto a = disks[std::size_t(i)]->Attachment();
        EXPECT_EQ(a->FileName(), cases[i].fileName);
        EXPECT_EQ(a->MimeType(), cases[i].mimeType);
        EXPECT_EQ(a->SerialNO(), disks[std::size_t(i)]->SerialNO());
        EXPECT_EQ(a->Size(), cases[i].bytes.size()) << "two disks sharing a serial keep their own files";
        bool has = false;
        EXPECT_EQ(a->GetData(&has), cases[i].bytes);
        EXPECT_TRUE(has);
        EXPECT_EQ(a->GetData(), cases[i].bytes) << "the flag may be left out";
    }

    const auto gone = disks[3]->Attachment(); // a name without bytes
    EXPECT_EQ(gone->FileName(), QStringLiteral("gone.png"));
    EXPECT_EQ(gone->Size(), -1);
    // Starts as true to prove that the call clears it. A file name alone does not count as data.
    bool has = true;
    EXPECT_TRUE(gone->GetData(&has).isEmpty());
    EXPECT_FALSE(has);
}

TEST_F(Attachments, AnEmptyAttachmentAnswersNoDataWithoutAQuery)
{
    tarnell::test::automation::exec(plain, QStringLiteral("UPDATE CDS SET FILENAME = NULL, SerialNO = 0 WHERE nID = 1"));
    auto data = open();
    const auto disk = data->GetDisk(1);
    const auto empty = disk->Attachment();
    EXPECT_EQ(empty, disk->Attachment()) << "made once";
    EXPECT_EQ(empty->FileName(), QString());
    EXPECT_EQ(empty->MimeType(), QString());
    EXPECT_EQ(empty->SerialNO(), 0);
    // With the database closed a lookup would have no connection to use, so the calm answers below
    // show that none was tried.
    data->CloseDatabase();
    // Disk 1 still holds its bytes under serial 0, yet nothing is looked up.
    bool has = true;
    EXPECT_TRUE(empty->GetData(&has).isEmpty());
    EXPECT_FALSE(has);
    EXPECT_EQ(empty->Size(), -1);

    data->OpenDatabase();
    // The value is 0 as before; it is the act of setting it that turns on the lookup by serial.
    // Disk 1 is the row with serial 0, so its bytes come back.
    empty->setSerialNO(0); // given a serial number by the caller: looked up by it
    EXPECT_EQ(empty->GetData(), coverBytes());
    disk->setAttachment(nullptr);
    // The variable empty still holds the old attachment, so the new one cannot happen to get the
    // same address.
    EXPECT_NE(disk->Attachment(), empty) << "a fresh one after it was dropped";
}

TEST_F(Attachments, ChangingTheSerialNumberLooksUpAnotherFileAndItsSize)
{
    auto data = open();
    const auto a = data->GetDisk(1)->Attachment();
    EXPECT_EQ(a->Size(), coverBytes().size());
    // A new serial must also discard the size found for the old one, or the next line would still
    // give the cover's length.
    a->setSerialNO(2222);
    EXPECT_EQ(a->Size(), notesBytes().size());
    EXPECT_EQ(a->GetData(), notesBytes());
    a->setSerialNO(1111); // set by the caller: the first disk of that serial number
    // Before any serial was set, this attachment gave disk 1's own file. Going back to 1111 does
    // not restore that: the lookup now finds disk 3, which was stored first.
    EXPECT_EQ(a->GetData(), otherBytes());
    a->setSerialNO(4242);
    EXPECT_EQ(a->Size(), -1);
    EXPECT_TRUE(a->GetData().isEmpty());

    // Built on its own, not taken from a disk, yet its lookup works while data has the catalogue
    // open. Until it gets a serial its size is -1.
    Attachment made;
    EXPECT_EQ(made.Size(), -1);
    made.setSerialNO(2222);
    EXPECT_EQ(made.Size(), notesBytes().size());
    tarnell::test::automation::exec(plain, QStringLiteral("UPDATE CDS SET FILE = x'00' WHERE SerialNO = 2222"));
    EXPECT_EQ(made.Size(), notesBytes().size()) << "a size once found is kept";
    // Size and bytes may disagree after a change: the size is remembered, while GetData reads
    // again and returns the single new byte.
    EXPECT_EQ(made.GetData(), QByteArray(1, '\0'));
}

using DiskFolders = Catalogues;

TEST_F(DiskFolders, InFolderOrderWithTheRootFallback)
{
    auto data = open();
    const auto blue = data->GetDisk(1);
    EXPECT_EQ(paths(blue->Folders()), (QStringList{QStringLiteral("\\ 0 -1 1111"), QStringLiteral("\\Jazz\\ 1 0 1111"),
                                                   QStringLiteral("\\Jazz\\Coltrane\\ 2 1 1111")}));
    const QStringList root{QStringLiteral("\\ 0 0 5555")};
    EXPECT_EQ(paths(data->GetDisk(5)->Folders()), root) << "no folder rows: the root alone";

    data->setFilter(clsFolder, QStringLiteral("PATH LIKE '%Nothing%'"));
    EXPECT_EQ(paths(data->GetDisk(5)->Folders()), root);
    EXPECT_EQ(paths(blue->Folders()), QStringList{QStringLiteral("\\ 0 0 1111")}) << "a filter matching none";
    // AND binds tighter than OR, so without parentheses the second half would apply to the whole
    // catalogue and bring in the root of serial 2222 as a fourth folder.
    data->setFilter(clsFolder, QStringLiteral("ROOTID > 0 OR ROOTID = 0"));
    EXPECT_EQ(blue->Folders()->Count(), 3) << "the filter stands in parentheses";
    data->setFilter(clsFolder, QString());
    data->setSortString(clsFolder, QStringLiteral("PATH DESC"));
    EXPECT_EQ(blue->Folders()->Folder(0)->Path(), QStringLiteral("\\Jazz\\Coltrane\\"));
    data->setSortString(clsFolder, QString());

    const auto first = blue->Folders();
    const auto second = blue->Folders();
    EXPECT_NE(first, second);
    EXPECT_EQ(paths(first), paths(second));
    blue->setFolders(std::make_shared<Folders>());
    EXPECT_EQ(blue->Folders()->Count(), 3) << "read anew, whatever was set";

    // Folders are found by the disk object's current serial, not by its number, so disk 1 now
    // shows the folders of disk 2.
    blue->setSerialNO(2222);
    EXPECT_EQ(paths(blue->Folders()), (QStringList{QStringLiteral("\\ 0 -1 2222"), QStringLiteral("\\Pics\\ 1 0 2222")}));
    Disk made;
    EXPECT_EQ(made.Folders()->Count(), 1) << "serial 0 has no folders";

    tarnell::test::automation::exec(plain, QStringLiteral("UPDATE PATHS SET Path = NULL WHERE SerialNO = 2222 AND ISFolder"));
    // blue still carries serial 2222 here, so it meets the folder rows just emptied. A missing
    // path is an error, not an empty text.
    EXPECT_EQ(thrown([&] { blue->Folders(); }).number, 94);
}

TEST(Dates, DayNumbersFromEighteenNinetyNine)
{
    // In the negative case the whole part counts days back and the fraction still counts forward
    // from midnight: -1.25 is 29 December at 6:00, where plain subtraction would give 28 December
    // at 18:00.
    const std::pair<double, QDateTime> cases[] = {
        {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2.5, QDateTime(QDate(1900, 1, 1), QTime(12, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {43957.75, QDateTime(QDate(2020, 5, 6), QTime(18, 0))},
    };
    for (const auto& [day, time] : cases) {
        EXPECT_EQ(toDateTime(day), time) << day;
        EXPECT_DOUBLE_EQ(fromDateTime(time), day) << day;
    }
    EXPECT_FALSE(toDateTime(1e12).isValid());
    // An invalid time becomes 0, the same number as midnight on 1899-12-30, so the way back cannot
    // tell the two apart.
    EXPECT_EQ(fromDateTime(QDateTime()), 0);
}
