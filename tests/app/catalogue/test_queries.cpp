/*
 * Runs the catalogue's query helpers against temporary catalogue files and pins what they answer
 * for odd input such as Nulls, gaps, duplicates, over-long texts and missing files. The fixture
 * makes a new catalogue and opens it as the shared connection, because the helpers read that
 * connection and other global state instead of taking them as arguments. The database tests put
 * rows in through db(), call a helper and compare its result, its error number or the rows then
 * stored.
 */
#include "tests/app/catalogue/catalogtest.h"

#include "tests/support/scripteddialogs.h"

#include <QLocale>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace catalogtest;
using tarnell::Error;
using tarnell::db::Statement;
using tarnell::test::ScriptedDialogs;

namespace {

struct Queries : ::testing::Test {
    QTemporaryDir dir;
    // Declared after dir because members are built in order and the file is made in that
    // directory. TearDown runs before either is destroyed.
    QString path = newCatalogue(dir);
    void SetUp() override { openShared(path); }
    void TearDown() override { resetShared(); }

    // Replaces the whole CDS table, so that a case does not see the rows of the one before. An
    // invalid QVariant puts Null in nID.
    void disks(std::initializer_list<QVariant> numbers)
    {
        db().exec(QStringLiteral("DELETE FROM CDS"));
        for (const QVariant& n : numbers)
            db().prepare(QStringLiteral("INSERT INTO CDS (SerialNO, Title, nID, CatID) VALUES (?, 'x', ?, 1)"))
                .bindAll(qint64(1000 + db().lastInsertRowId()), n)
                .run();
    }
    // Returns a list so that a second root row for the same disk would show up in the comparison.
    // A Null file name is spelled out to keep it apart from an empty one.
    QStringList rootRows(qint32 serial)
    {
        Statement s = db().prepare(QStringLiteral(
            "SELECT Filename, Path, ISFolder, HasChilds, Keywords FROM PATHS WHERE SerialNO = ? AND RootID = 0 AND ParentID = -1"));
        s.bind(1, serial);
        QStringList out;
        while (s.step())
            out << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(s.isNull(0) ? QStringLiteral("<null>") : s.text(0), s.text(1))
                       .arg(s.integer(2))
                       .arg(s.integer(3))
                       .arg(s.text(4));
        return out;
    }
};

// Gives 0 when the call returns, else the number of the Error it threw. Exceptions of other types
// pass through and fail the test.
qint32 errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

} // namespace

TEST(OpenState, IsDatabaseOpenWarnsOnlyWhenNoneWasEverOpened)
{
    resetShared();
    {
        ScriptedDialogs boxes;
        boxes.answer(tarnell::dialogs::Answer::OK);
        EXPECT_FALSE(Data::IsDatabaseOpen(true));
        EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral(
                                        "No database is currently open!\nPlease open/create a databse from the file menu.")});
        EXPECT_EQ(boxes.shown().at(0).icon, tarnell::dialogs::Icon::Exclamation);
        EXPECT_FALSE(Data::IsDatabaseOpen(false));
    }
    // After a failed open the connection object exists but is closed: no message.
    Globals::CatalogConnection = std::make_unique<tarnell::db::Connection>();
    ScriptedDialogs none;
    EXPECT_FALSE(Data::IsDatabaseOpen(true));
    QTemporaryDir dir;
    openShared(newCatalogue(dir));
    EXPECT_TRUE(Data::IsDatabaseOpen(true));
    resetShared();
    EXPECT_EQ(errorOf([] { Globals::CategoryExists(QStringLiteral("x")); }), 91);
}

TEST_F(Queries, ReadOnlyByModeBitsOrMissingFile)
{
    EXPECT_FALSE(Globals::IsDatabaseReadOnly());
    // The root user may write to a file of mode 0444, so trying to open it for writing would prove
    // nothing there; the answer has to come from the mode bits.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    EXPECT_TRUE(Globals::IsDatabaseReadOnly()) << "also for root";
    ::chmod(QFile::encodeName(path).constData(), 0600);
    Globals::CurrentCatalogPath.clear();
    EXPECT_TRUE(Globals::IsDatabaseReadOnly());
    Globals::CurrentCatalogPath = dir.filePath(QStringLiteral("gone.kvr"));
    EXPECT_TRUE(Globals::IsDatabaseReadOnly());
}

TEST_F(Queries, CategoryNamesMatchWithoutCaseAndWithoutWildcards)
{
    for (const char* name : {"O'Brien", "Jazz", "Ärger", "50% off", "a_b"})
        db().prepare(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES (?)")).bind(1, name).run();
    // As a LIKE pattern _azz would match Jazz, and the stored a_b would match axb. Both must fail,
    // so wildcards are plain characters in the argument and in the stored name. A trailing space
    // counts, and Default is there from the start.
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {"O'Brien", true}, {"JAZZ", true}, {"jazz", true},    {"ärger", true}, {"ÄRGER", true},
        {"J%", false},     {"_azz", false}, {"%", false},     {"50% OFF", true}, {"axb", false},
        {"Jazz ", false},  {"", false},     {"Default", true},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Globals::CategoryExists(QString::fromUtf8(k.name)), k.found) << k.name;
}

TEST_F(Queries, DeletedAndNextDiskNumbers)
{
    // Deleted means that a number between 1 and the highest is missing, in whatever order the rows
    // come; the next number is the highest plus 1 and fills no gap. So 1, 2, 4 gives true and 5,
    // not 3. Comparing the row count with the highest number would not do: 1, 1, 3 has three rows,
    // yet 2 is missing. A Null beside numbers is ignored.
    const struct {
        std::initializer_list<QVariant> numbers;
        bool deleted;
        qint32 next;
    } cases[] = {
        {{1, 2, 4}, true, 5},
        {{1, 2, 3}, false, 4},
        {{}, false, 1},
        {{3, 1, 2, 7}, true, 8},
        {{2}, true, 3},
        {{1, 1, 3}, true, 4},
        {{QVariant(), 1, 2}, false, 3},
    };
    for (const auto& k : cases) {
        disks(k.numbers);
        EXPECT_EQ(Globals::HasDeletedDisks(), k.deleted) << k.next;
        EXPECT_EQ(Globals::GetNextDiskID(), k.next);
    }
    // Rows without a single number are not the same as no rows: the empty table gives false and 1,
    // this one an error from both methods.
    disks({QVariant(), QVariant()});
    EXPECT_EQ(errorOf([] { Globals::HasDeletedDisks(); }), tarnell::db::kInvalidUseOfNull);
    EXPECT_EQ(errorOf([] { Globals::GetNextDiskID(); }), tarnell::db::kInvalidUseOfNull);
}

TEST_F(Queries, DiskKeywordsGoOnTheRootRowMadeWhenMissing)
{
    db().exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title) VALUES (1, 4711, 'Jazz')"));
    Globals::SaveDiskKeywords(QStringLiteral("jazz, live"), 4711);
    EXPECT_EQ(rootRows(4711), QStringList{QStringLiteral("|\\|-1|-1|jazz, live")});
    Globals::SaveDiskKeywords(QStringLiteral("bebop"), 4711);
    EXPECT_EQ(rootRows(4711), QStringList{QStringLiteral("|\\|-1|-1|bebop")}) << "the second call only replaces";
    Globals::SaveDiskKeywords(QString(256, QLatin1Char('k')), 4711);
    EXPECT_EQ(rootRows(4711), QStringList{QStringLiteral("|\\|-1|-1|bebop")}) << "too long: unchanged, not reported";
    // No row for a serial that no disk has: the write is refused, so that
    // nothing else of its caller is stored either.
    EXPECT_EQ(errorOf([] { Globals::SaveDiskKeywords(QString(256, QLatin1Char('k')), 4712); }), 3021);
    // The over-long text passes silently for disk 4711 but gives the missing disk's error for
    // 4712, so the disk is checked whatever the length.
    EXPECT_TRUE(rootRows(4712).isEmpty());
    EXPECT_EQ(errorOf([] { Globals::SaveDiskKeywords(QStringLiteral("orphan"), 4712); }), 3021);
    EXPECT_TRUE(rootRows(4712).isEmpty());
    EXPECT_EQ(errorOf([] { Globals::DiskRootRow(4712); }), 3021);
}

TEST_F(Queries, LoanHistoryAndAddresses)
{
    const QDateTime lent(QDate(2004, 2, 1), QTime(10, 0));
    EXPECT_TRUE(Globals::AddLoanerHistory(3, QStringLiteral("Ann O'Neil"), lent, QDateTime(), QStringLiteral("late"),
                                          -123456, lent.addDays(40)));
    Statement s = db().prepare(QStringLiteral("SELECT * FROM LoanerHistory"));
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(QStringLiteral("loanername")), QStringLiteral("Ann O'Neil"));
    EXPECT_EQ(s.text(QStringLiteral("LOANEDDATE")), QStringLiteral("2004-02-01 10:00:00"));
    EXPECT_TRUE(s.isNull(QStringLiteral("RETURNDATE")));
    EXPECT_EQ(s.integer(QStringLiteral("SERIALNO")), -123456);
    EXPECT_EQ(s.integer(QStringLiteral("LOANERID")), 3);
    s = Statement();
    EXPECT_FALSE(Globals::AddLoanerHistory(3, QString(300, QLatin1Char('n')), lent, lent, {}, 1, lent));

    db().exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME, EMAIL) VALUES ('Ann', NULL, 'ann@example.org')"));
    const qint32 id = qint32(db().lastInsertRowId());
    Globals::AddressRecord a;
    // A mark to tell the two outcomes apart: an id that is not found leaves the record as it was,
    // a found one overwrites it, with Null columns read as empty texts.
    a.CITY = QStringLiteral("kept");
    EXPECT_FALSE(Globals::GetAddress(id + 1, a));
    EXPECT_EQ(a.CITY, QStringLiteral("kept"));
    EXPECT_TRUE(Globals::GetAddress(id, a));
    EXPECT_EQ(a.FIRSTNAME, QStringLiteral("Ann"));
    EXPECT_EQ(a.LASTNAME, QString());
    EXPECT_EQ(a.CITY, QString());
    EXPECT_EQ(a.EMAIL, QStringLiteral("ann@example.org"));
    EXPECT_EQ(a.LOANERID, id);
}

TEST_F(Queries, CatalogueNames)
{
    EXPECT_EQ(Globals::GetDatabaseName(), QString());
    db().exec(QStringLiteral("INSERT INTO DBINFO (NAME, VERSION) VALUES ('My Discs', 13)"));
    EXPECT_EQ(Globals::GetDatabaseName(), QStringLiteral("My Discs"));
    EXPECT_EQ(Globals::GetDatabaseNameOf(path), QStringLiteral("My Discs"));
    // GetDatabaseNameOf depends on this option: with a wrong password it gives the same empty name
    // as for a missing file, and no exception.
    Globals::PasswordOption = QStringLiteral("wrong");
    EXPECT_EQ(Globals::GetDatabaseNameOf(path), QString());
    EXPECT_EQ(Globals::GetDatabaseNameOf(dir.filePath(QStringLiteral("gone.kvr"))), QString());
}

TEST(General, FitToBoxKeepsProportions)
{
    const struct {
        qint32 w, h, bw, bh, outW, outH;
    } cases[] = {
        {200, 100, 100, 100, 100, 50},
        {100, 200, 100, 100, 50, 100},
        {10, 20, 100, 100, 50, 100},   // enlarged
        {3, 2, 5, 5, 5, 3},            // 3.333 -> 3
        {5, 2, 25, 1, 2, 1},           // 5 * 0.5 = 2.5 -> 2: halves go to the even neighbour
        {7, 2, 100, 1, 4, 1},          // 3.5 -> 4
        {0, 100, 50, 50, 0, 50},
        {100, 0, 50, 50, -1, 50},      // width step divides by zero: kept
        {100, 100, 50, 0, 0, 0},       // the test fails: the first branch, whose division works
    };
    for (const auto& k : cases) {
        // -1 marks an output that was not written. For 100 x 0 in 50 x 50 the height becomes 50,
        // while the width keeps its -1.
        qint32 w = -1, h = -1;
        Globals::FitToBox(k.w, k.h, k.bw, k.bh, w, h);
        EXPECT_EQ(w, k.outW) << k.w << "x" << k.h << " in " << k.bw << "x" << k.bh;
        EXPECT_EQ(h, k.outH) << k.w << "x" << k.h << " in " << k.bw << "x" << k.bh;
    }
}

TEST(General, EmailAddressesAndSmallTexts)
{
    // Something must stand before the first @, and a dot must follow it, though not directly. A
    // dot before the @ does not count, as in a.b@c; a final dot and a second @ are let through.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"@b.c", false}, {"a@b.c", true}, {"a@.b.c", false}, {"a@b", false}, {"a@bc.", true},
        {"", false},     {"ab", false},   {"a.b@c", false},  {"x@@y.z", true},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Globals::IsValidEmail(QString::fromUtf8(k.text)), k.valid) << k.text;
    EXPECT_FALSE(Globals::IsValidEmail(QString(40000, QLatin1Char('a')) + QStringLiteral("@b.c")));

    EXPECT_EQ(Globals::GetThousandSeparator(), QStringLiteral(","));
    EXPECT_EQ(Globals::GetLocaleString(Globals::LOCALE_SLIST), QStringLiteral(","));
    EXPECT_EQ(Globals::GetLocaleString(Globals::LOCALE_SDECIMAL), QStringLiteral("."));
    // The default locale belongs to the whole process, so it is set back below; later tests would
    // otherwise get German separators.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Globals::GetLocaleString(Globals::LOCALE_SLIST), QStringLiteral(";"));
    EXPECT_EQ(Globals::GetLocaleString(Globals::LOCALE_STHOUSAND), QStringLiteral("."));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Globals::GetLocaleString(0x7fff), QString());

    qint32 flags = 0;
    QString name = QStringLiteral("old");
    // Whether the machine is online is not known here, so the result is compared with the offline
    // flag returned beside it and not with a fixed value.
    const bool online = Globals::IsInternetConnected(flags, name);
    EXPECT_EQ(online, (flags & Globals::INTERNET_CONNECTION_OFFLINE) == 0);
    EXPECT_EQ(name, QString());
}
