// The disks of a catalogue as data objects: a fixture catalogue with the
// awkward rows (a missing category, Null title, number and sizes, negative
// sizes, picture names in several cases, every kind of loan) gives the
// expected objects, field by field.

#include "app/pluginhost/kvrdata.h"
#include "tests/app/catalogue/catalogtest.h"

#include <gtest/gtest.h>

using namespace catalogtest;
using TarnellDataObjects::_kvrDataObject;
using TarnellDataObjects::kvrDataObjects;

namespace {

// The lengths are given because both texts hold a zero byte, at which a QByteArray built from the
// bare literal would end. Here 4 marker bytes, 5 for " jpeg", the zero and 5 for "bytes" make 15.
const QByteArray kJpeg("\xFF\xD8\xFF\xE0 jpeg\0bytes", 15);
const QByteArray kGif("GIF89a\0\1", 8);

// One row of CDS. The columns are QVariants so that a default-constructed one can stand for Null;
// the category number is a plain integer because every row gives one. The rows in SetUp are
// positional, so the order of the fields must not change without them.
struct Row {
    QVariant nID, serial, title, added, size, items;
    qint32 catId;
    QVariant description, fileName, file, diskType, loanerId;
};

void addDisk(const Row& r)
{
    // Every loaner that is not Null gets both dates, even -1 and 0. Disks 3 and 4 therefore have
    // loan dates stored, and their empty expected fields show that the dates are dropped for a
    // loaner not above 0.
    const bool dated = r.loanerId.isValid();
    db().prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, Added, TotalSize, ItemsCount, CatID, Description, "
                                "FILENAME, FILE, DiskType, LOANERID, LOANDATE, RETURNDATE) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))
        .bindAll(r.nID, r.serial, r.title, r.added, r.size, r.items, r.catId, r.description, r.fileName, r.file,
                 r.diskType, r.loanerId, dated ? QVariant(QStringLiteral("2026-05-06 00:00:00")) : QVariant(),
                 dated ? QVariant(QStringLiteral("2026-06-07 18:30:05")) : QVariant())
        .run();
}

// What a data object holds, in a form tests compare and print.
QStringList fields(const _kvrDataObject& o)
{
    // The expected rows below follow this order. The picture bytes are not among the fields, so
    // tests compare them separately through GetSFile.
    return {QString::number(o.sID()), o.sSerialNumber(), o.sTitle(),  o.sDate(),      o.sSize(),
            o.sFiles(),               o.sCategory(),     o.sDescription(), o.sFileName(), o.sDiskType(),
            o.sKeywords(),            o.sLoanedTo(),     o.sLoanedDate(),  o.sReturnDate()};
}

// Gives each test a new catalogue in a folder of its own, opened as the shared one that db()
// returns, and a loaner lookup that keeps a log of what it was asked.
class KvrDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        openShared(newCatalogue(dir));
        // Music becomes category 2, since the new catalogue already has Default as number 1; the
        // rows below rely on both numbers.
        db().exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('Music')"));
        db().exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES ('Ann', 'O''Brien')"));
        // The Null last name reads as an empty text, so the lookup gives "Bob " with the space
        // still at the end.
        db().exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES ('Bob', NULL)"));
        const QVariant null;
        const QString movie = QStringLiteral("<QLXMovieDescriptor>\r\n<TITLE>Film</TITLE>\r\n</QLXMovieDescriptor>");
        addDisk({1, 1001, "Holiday", "2026-03-04 10:20:30", 1536.0, 3, 2, movie, "Photo.JPG", kJpeg, "CD-ROM", 1});
        // The bytes are a JPEG's, yet no picture is expected for this disk: the name ends in
        // "jpeg", and it is the file name that decides.
        addDisk({2, -5, null, null, null, null, 1, null, "photo.jpeg", kJpeg, null, null});
        // The size loses its sign: -2048 is shown as 2.00 KB. The file name "gif" has no dot and
        // still yields its picture.
        addDisk({3, 1003, "Negative", "2026-01-02 00:00:00", -2048.0, 0, 1, "", "gif", kGif, "audiodisc", -1});
        addDisk({4, 1004, "Png", "2026-01-02 00:00:00", 10.0, 1, 1, "", "scan.png", kJpeg, "HARDDISK", 0});
        // 3 * 1024 * 1024 bytes are shown as 3.00 MB. Loaner 9 has no row in ADDRESSES, so the
        // lookup returns an empty name.
        addDisk({5, 1005, "No bytes", "2026-01-02 00:00:00", 3.0 * 1024 * 1024, 7, 1, "", "cover.BMP", null, "CUSTOM", 9});
        // No category has the number 99. This is the row that both the list and the lookup by
        // number must leave out.
        addDisk({6, 1006, "Lost category", "2026-01-02 00:00:00", 1.0, 1, 99, "", "x.gif", kGif, "CD-ROM", 1});
        addDisk({null, 1007, "No number", "garbage", 1.0, 2, 2, "", null, null, "NETWORK", 2});
        addDisk({8, 1008, "Also Ann's", "2026-01-02 00:00:00", 0.0, 1, 1, "", "a.gif", kGif, "RAMDISK", 1});
    }
    // Runs before the fixture's members are destroyed, so the shared catalogue is let go before
    // its temporary folder is deleted.
    void TearDown() override { resetShared(); }

    // The returned function holds a pointer to the fixture and must not outlive the test. It logs
    // the number before the query, so loaners that are not found are logged too.
    KvrData::LoanerName loaners()
    {
        return [this](qint64 id) {
            asked << id;
            tarnell::db::Statement q = db().prepare(QStringLiteral("SELECT FIRSTNAME, LASTNAME FROM ADDRESSES WHERE LOANERID = ?"));
            q.bind(1, id);
            return q.step() ? q.text(0) + QLatin1Char(' ') + q.text(1) : QString();
        };
    }

    QTemporaryDir dir;
    // Keeps order and repeats, so a test can tell how often and in which sequence names were
    // looked up.
    QList<qint64> asked;
};

} // namespace

TEST_F(KvrDataTest, EveryDiskWithACategoryByNumberFieldByField)
{
    const auto list = KvrData::GetKVRDataObjects(db(), true, loaners(), QStringLiteral("/data/discs.kvr"),
                                                 QStringLiteral("Discs"));
    ASSERT_EQ(list->Count(), 7) << "the disk whose category is gone is left out";
    EXPECT_EQ(list->sDBPath(), QStringLiteral("/data/discs.kvr"));
    EXPECT_EQ(list->sDBTitle(), QStringLiteral("Discs"));

    // Tests run in English (United States): dates in its general form.
    const QStringList expected[] = {
        // A Null disk number is 0 (and sorts first); a stored date that is no date stays as it is.
        {"0", "1007", "No number", "garbage", "1.00 Bytes", "2", "Music", "", "", "NETWORK", "", "Bob ", "5/6/2026",
         "6/7/2026 6:30:05 PM"},
        {"1", "1001", "Holiday", "3/4/2026 10:20:30 AM", "1.50 KB", "3", "Music",
         "<QLXMovieDescriptor>\r\n<TITLE>Film</TITLE>\r\n</QLXMovieDescriptor>", "Photo.JPG", "CD-ROM", "",
         "Ann O'Brien", "5/6/2026", "6/7/2026 6:30:05 PM"},
        // Null size counts as 0; a Null number gives an empty text.
        {"2", "-5", "", "", "0.00 Bytes", "", "Default", "", "photo.jpeg", "", "", "", "", ""},
        {"3", "1003", "Negative", "1/2/2026", "2.00 KB", "0", "Default", "", "gif", "audiodisc", "", "", "", ""},
        {"4", "1004", "Png", "1/2/2026", "10.00 Bytes", "1", "Default", "", "scan.png", "HARDDISK", "", "", "", ""},
        // A loaner that no longer exists: no name, the dates still.
        {"5", "1005", "No bytes", "1/2/2026", "3.00 MB", "7", "Default", "", "cover.BMP", "CUSTOM", "", "", "5/6/2026",
         "6/7/2026 6:30:05 PM"},
        {"8", "1008", "Also Ann's", "1/2/2026", "0.00 Bytes", "1", "Default", "", "a.gif", "RAMDISK", "", "Ann O'Brien",
         "5/6/2026", "6/7/2026 6:30:05 PM"},
    };
    // In list order, where index 0 is the disk with the Null number. Disk 1 (.JPG), disk 3 (gif)
    // and disk 8 (.gif) give bytes; .jpeg and .png names give none, and the .BMP disk has none
    // stored.
    const QByteArray pictures[] = {{}, kJpeg, {}, kGif, {}, {}, kGif};
    for (qint32 i = 0; i < 7; ++i) {
        const auto o = list->GetKVRData(i);
        ASSERT_TRUE(o);
        EXPECT_EQ(fields(*o), expected[i]) << "disk " << i;
        EXPECT_EQ(o->GetSFile(), pictures[i]) << "picture bytes of disk " << i;
    }
    // The numbers come in list order: 2 from the disk with the Null number, 1 from disk 1, 9 from
    // disk 5 and 1 again from disk 8. Names are not remembered between disks, so loaner 1 is asked
    // for twice.
    EXPECT_EQ(asked, (QList<qint64>{2, 1, 9, 1})) << "only loans above 0 ask for a name";
}

TEST_F(KvrDataTest, PictureBytesOnlyWhenAskedFor)
{
    const auto list = KvrData::GetKVRDataObjects(db(), false, loaners(), QString(), QString());
    ASSERT_EQ(list->Count(), 7);
    for (qint32 i = 0; i < list->Count(); ++i)
        EXPECT_TRUE(list->GetKVRData(i)->GetSFile().isEmpty()) << i;
    // Leaving out the bytes does not clear the file name.
    EXPECT_EQ(list->GetKVRData(1)->sFileName(), QStringLiteral("Photo.JPG"));
}

TEST_F(KvrDataTest, OneDiskByNumber)
{
    const auto holiday = KvrData::GetKVRDataObject(db(), 1, true, loaners());
    ASSERT_TRUE(holiday);
    EXPECT_EQ(holiday->sTitle(), QStringLiteral("Holiday"));
    EXPECT_EQ(holiday->sLoanedTo(), QStringLiteral("Ann O'Brien"));
    EXPECT_EQ(holiday->GetSFile(), kJpeg);
    EXPECT_TRUE(KvrData::GetKVRDataObject(db(), 1, false, loaners())->GetSFile().isEmpty());
    // Disk 6 does exist in CDS, but it is treated like the unknown number 404 below: a null
    // pointer, not an error.
    EXPECT_EQ(KvrData::GetKVRDataObject(db(), 6, true, loaners()), nullptr) << "its category is gone";
    EXPECT_EQ(KvrData::GetKVRDataObject(db(), 404, true, loaners()), nullptr);
}

TEST_F(KvrDataTest, TitlesOnly)
{
    const auto list = KvrData::GetKVRDataObjectsTitleOnly(db(), QStringLiteral("/p.kvr"), QStringLiteral("T"));
    ASSERT_EQ(list->Count(), 7);
    EXPECT_EQ(list->sDBPath(), QStringLiteral("/p.kvr"));
    EXPECT_EQ(list->sDBTitle(), QStringLiteral("T"));
    // Index 1 is disk 1, because the Null number sorts first. Apart from number and title every
    // field stays empty, including those this disk has values for in the catalogue.
    EXPECT_EQ(fields(*list->GetKVRData(1)),
              (QStringList{"1", "", "Holiday", "", "", "", "", "", "", "", "", "", "", ""}));
    // Seven entries with disk 8 at the end: disk 6 is left out of this list as well.
    EXPECT_EQ(list->GetKVRData(6)->sID(), 8);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(KvrDataTest, AnEmptyCatalogueGivesAnEmptyListWithItsNames)
{
    // Only the disks go; categories and addresses stay. The result must still be a list object,
    // not a null pointer.
    db().exec(QStringLiteral("DELETE FROM CDS"));
    const auto list = KvrData::GetKVRDataObjects(db(), true, loaners(), QStringLiteral("/e.kvr"), QStringLiteral("Empty"));
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->sDBPath(), QStringLiteral("/e.kvr"));
    EXPECT_EQ(list->sDBTitle(), QStringLiteral("Empty"));
}
