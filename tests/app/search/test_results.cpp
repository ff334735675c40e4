// The result list's texts, reading rows into records, sorting, the result
// cache file and the export's line form.

#include "tests/app/search/searchtest.h"

#include "app/search/criteria.h"
#include "app/search/resultcache.h"
#include "app/search/results.h"
#include "app/search/resultstore.h"
#include "app/search/searchrunner.h"
#include "app/shared/displaytext.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/displayorder.h"
#include "platform/core/fileio.h"
#include "tests/support/localescope.h"
#include "tests/support/timezonescope.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QStyle>
#include <QTextDocument>

#include <numeric>

namespace {

// Fills a record's fields in their declared order, starting at index 0. A shorter list leaves the
// remaining fields empty; a longer one than the record has fields would write past them. As the
// position decides the field, a change in the order of the fields changes what the lists below
// mean.
SearchResultRecord record(std::initializer_list<QString> fields)
{
    SearchResultRecord r;
    int i = 0;
    for (const QString& f : fields)
        r[i++] = f;
    return r;
}

// Adds nothing to the catalogue fixture but a name of its own for the tests that read from the
// database.
struct Reading : searchtest::Catalogue {};

} // namespace

TEST(ResultText, SizesAndTheStatusLine)
{
    // Zero and negative sizes show a bare "0" without a unit. 10240 bytes are 10 times 1024, hence
    // "10.00 KB". 5e9 does not fit in 32 bits and is checked against FormatBytes itself.
    EXPECT_EQ(ResultText::sizeText(0), QStringLiteral("0"));
    EXPECT_EQ(ResultText::sizeText(-1), QStringLiteral("0"));
    EXPECT_EQ(ResultText::sizeText(10240), QStringLiteral("10.00 KB"));
    EXPECT_EQ(ResultText::sizeText(5e9), QLTModule::FormatBytes(5e9));

    EXPECT_EQ(ResultText::statusText(0, 0.1, 0.2), QStringLiteral(" No match found."));
    // The time shown is the sum of the two parts, each with two decimals: 0.004 rounds to 0.00
    // here, and below 0.10 and 0.42 make 0.52. A count from 1,000 on gets a thousands separator,
    // and without a match no times are given.
    EXPECT_EQ(ResultText::statusText(999, 0.004, 0.0), QStringLiteral(" 999 matching records found. Time:0.00 seconds. (SQL:0.00, VISUALIZATION:0.00)"));
    EXPECT_EQ(ResultText::statusText(1234, 0.10, 0.42),
              QStringLiteral(" 1,234 matching records found. Time:0.52 seconds. (SQL:0.10, VISUALIZATION:0.42)"));
    EXPECT_EQ(ResultText::stoppedText(0), QStringLiteral(" Search stopped. No match found."));
    EXPECT_EQ(ResultText::stoppedText(1234), QStringLiteral(" Search stopped. 1,234 matching records found until then."));
}

// A condition on constants is asked once, before any row: where Stop cuts a
// comparison short there, its answer may end the statement as if it were done
// (no row, or every row). The search ends as stopped all the same.
TEST_F(Reading, AStopInsideAComparisonEndsTheSearchAsStopped)
{
    // The conditions below call pause, which SQLite does not have by itself, so this object lives
    // as long as the searches do.
    const searchtest::TestFunctions functions;
    SearchRunner runner;
    runner.onBusy = [&](qint64) { runner.stop(); }; // from the first turn after the pause
    // Hex of 150,000 zero bytes is a text of 300,000 zeros, which Replace turns into letters. Both
    // operands are equally long and differ in case only, so a comparison that ignores case finds
    // no early difference and has to go through to the end, which leaves time for the stop to
    // arrive inside it.
    const QString a = QStringLiteral("(Replace(Hex(ZeroBlob(150000)), '0', 'a') & 'b')");
    const QString b = QStringLiteral("(Replace(Hex(ZeroBlob(150000)), '0', 'A') & 'B')");
    // The two operators turn one and the same cut-short answer into opposite conditions, so that
    // between them both the empty and the full result are covered.
    for (const char* op : {" = ", " <> "}) {
        SCOPED_TRACE(op);
        const SearchRunner::Outcome out = runner.run(SearchCriteria::builderStatement(
            QStringLiteral("pause(150) = 0 AND ") + a + QLatin1String(op) + b + QStringLiteral(" COLLATE JET_NOCASE")));
        ASSERT_TRUE(out.error);
        // A stop comes back as an error with a number of its own, which is how a caller tells it
        // from a search that found nothing.
        EXPECT_EQ(out.error->number(), SearchRunner::kStopped);
        EXPECT_TRUE(out.records.isEmpty());
    }
}

TEST_F(Reading, RowsBecomeRecordsAsTheListShowsThem)
{
    SearchRunner runner;
    const SearchRunner::Outcome out = runner.run(SearchCriteria::builderStatement(QStringLiteral("1 = 1")));
    ASSERT_FALSE(out.error) << qPrintable(out.error->boxText());
    // The path belongs to the key because a name may occur in several folders. Folder rows have no
    // name and are found as "@" and their path; the row of the empty disk has neither and is found
    // as "@" alone. The count is taken from the records, since the hash would merge equal keys.
    QHash<QString, SearchResultRecord> byName;
    for (const SearchResultRecord& r : out.records)
        byName.insert(r[SearchResultRecord::FileName] + QLatin1Char('@') + r[SearchResultRecord::Path], r);
    // Every row of every disk, and one empty row for the disk without rows;
    // never the row without a disk.
    EXPECT_EQ(out.records.size(), 16);
    EXPECT_FALSE(byName.contains(QStringLiteral("orphan.mp3@\\")));

    const QString created = DisplayText::generalDate(QDate(2003, 7, 14), QTime(18, 30));
    // value gives an empty record for a key that is missing, so a lost row shows up as a failed
    // comparison.
    const SearchResultRecord holiday = byName.value(QStringLiteral("holiday.jpg@\\Photos\\"));
    // The created date is shown with its time of 18:30, the modified date falls on midnight and is
    // shown as a date alone. Disk number 1 is padded to "0001".
    EXPECT_EQ(holiday.fields,
              record({QStringLiteral("holiday.jpg"), QStringLiteral("10.00 KB"), created, QStringLiteral("7/14/2003"), {},
                      QStringLiteral("jpg"), QStringLiteral("\\Photos\\"), QStringLiteral("0001"),
                      QStringLiteral("Holiday Photos"), QStringLiteral("1001"), QStringLiteral("Default"),
                      QStringLiteral("CD-ROM"), {}})
                  .fields);
    // Beside the texts, the stored values the list sorts by.
    EXPECT_EQ(holiday.values, (SearchResultRecord::Values{10240, {QDate(2003, 7, 14), QTime(18, 30)},
                                                          {QDate(2003, 7, 14), QTime(0, 0)}}));
    // A track without a measured size, on a disk whose category is missing.
    const SearchResultRecord track = byName.value(QStringLiteral("TRACK01.cda@\\"));
    EXPECT_EQ(track.fields,
              record({QStringLiteral("TRACK01.cda"), QStringLiteral("0"), {}, {}, {}, QStringLiteral("cda"),
                      QStringLiteral("\\"), QStringLiteral("0012"), QStringLiteral("Best of Jazz"), QStringLiteral("3003"),
                      {}, QStringLiteral("audiodisc"), QStringLiteral("So What")})
                  .fields);
    // The record does carry values, all at their defaults: a record without values would not
    // compare equal to Values{}. Such a track therefore has a size of 0 and two invalid dates.
    EXPECT_EQ(track.values, SearchResultRecord::Values{});
    const SearchResultRecord setup = byName.value(QStringLiteral("setup.exe@\\"));
    EXPECT_EQ(setup[SearchResultRecord::DiskSerial], QStringLiteral("-5"));
    EXPECT_EQ(setup[SearchResultRecord::DiskId], QStringLiteral("0007"));
    EXPECT_EQ(setup[SearchResultRecord::Version], QStringLiteral("1.0.22"));
    EXPECT_EQ(setup[SearchResultRecord::Category], QStringLiteral("Music"));
    // A name without a dot is its own extension in the list.
    EXPECT_EQ(byName.value(QStringLiteral("README@\\"))[SearchResultRecord::Ext], QStringLiteral("README"));
    EXPECT_EQ(byName.value(QStringLiteral("O'Brien.mp3@\\"))[SearchResultRecord::Size], QStringLiteral("0"));
    EXPECT_EQ(byName.value(QStringLiteral("best of 2001.mp3@\\"))[SearchResultRecord::Size], QLTModule::FormatBytes(5e9));
    const SearchResultRecord folder = byName.value(QStringLiteral("@\\Photos\\"));
    EXPECT_TRUE(folder[SearchResultRecord::FileName].isEmpty() && folder[SearchResultRecord::Ext].isEmpty());
    // The disk without rows still gives one record, which has the disk's own fields and an empty
    // file name and path.
    const SearchResultRecord empty = byName.value(QStringLiteral("@"));
    EXPECT_EQ(empty[SearchResultRecord::DiskTitle], QStringLiteral("Empty disk"));

    // A hand-written statement without a field the list needs fails at its
    // first row, and only when there is one.
    const SearchRunner::Outcome missing = runner.run(QStringLiteral("SELECT Paths.* FROM Paths"));
    // The statement selects from PATHS alone, so the disk's fields the list reads are not among
    // its columns. The same statement with WHERE 0 returns no row, nothing is read, and no error
    // arises.
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->number(), tarnell::db::kItemNotFound);
    EXPECT_FALSE(runner.run(QStringLiteral("SELECT Paths.* FROM Paths WHERE 0")).error);
    // Only reading.
    const SearchRunner::Outcome write = runner.run(QStringLiteral("DELETE FROM PATHS"));
    // The DELETE is refused as a failed statement. The search after it still finds 16 records,
    // which shows both that nothing was deleted and that the same runner can be used again after
    // an error.
    ASSERT_TRUE(write.error);
    EXPECT_EQ(write.error->number(), tarnell::db::kStatementError);
    EXPECT_EQ(runner.run(SearchCriteria::builderStatement(QStringLiteral("1 = 1"))).records.size(), 16);
}

TEST(ResultModel, SortsByWhatAColumnShowsAndNeverRenames)
{
    ResultModel model;
    QList<SearchResultRecord> records;
    // Sorted as texts, "10.00 KB" and "2.00 MB" would come before "9.00 KB". f1 and f3 have the
    // same size, which shows what happens to equal rows.
    const char* sizes[] = {"9.00 KB", "10.00 KB", "2.00 MB", "10.00 KB"};
    for (int i = 0; i < 4; ++i)
        records << record({QStringLiteral("f%1").arg(i), QString::fromLatin1(sizes[i]), {}, {}, {}, {}, {}, {}, {}, {},
                           {}, QStringLiteral("CD-ROM"), QStringLiteral("t%1").arg(3 - i)});
    model.setRecords(records);
    // Reads one column from top to bottom in the order shown. The track information is field 12 of
    // a record but column 11 of the list, so columns and fields must not be mixed up;
    // ResultModel::fieldOf translates between them.
    const auto column = [&](int c) {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.text(row, c);
        return out;
    };
    model.setSort(1, 0);
    // Sizes, not texts: 9 KB before 10 KB; equal sizes keep the order they were found in.
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("f0"), QStringLiteral("f1"), QStringLiteral("f3"), QStringLiteral("f2")}));
    model.setSort(1, 1);
    // Descending is a stable sort of its own and not the ascending list turned round: f1 still
    // comes before f3, where a plain reversal would give f2, f3, f1, f0.
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("f2"), QStringLiteral("f1"), QStringLiteral("f3"), QStringLiteral("f0")}));
    model.setSort(11, 0);
    EXPECT_EQ(column(11), (QStringList{QStringLiteral("t0"), QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}));
    // Sorting changes the order of the rows shown and leaves the records where they are.
    EXPECT_EQ(model.records(), records) << "the records keep the order they were found in";

    // The flag lets a view open its editor on the cell, while setData turns the new text down. Row
    // 0 is f3 at this point, because the last sort put its t0 on top.
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("renamed"), Qt::EditRole));
    EXPECT_EQ(model.text(0, 0), QStringLiteral("f3"));
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Size"));
    // There is one sort icon at a time: with it on column 11, column 1 has none.
    model.setSortIcon(11, false);
    EXPECT_TRUE(model.headerData(11, Qt::Horizontal, Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::DecorationRole).isValid());
}

// The store gives back every record as it came: texts the values stand for,
// texts of any length (beyond the short length form too), the texts records
// of one disk and folder share, records with and without values.
TEST(ResultStore, GivesBackEveryRecordAsItCame)
{
    QList<SearchResultRecord> records;
    SearchResultRecord a = record({QStringLiteral("a.mp3"), {}, {}, {}, QStringLiteral("1.2"), QStringLiteral("mp3"),
                                   QStringLiteral("\\Music\\"), QStringLiteral("0007"), QStringLiteral("Disk"),
                                   QStringLiteral("-5"), QStringLiteral("Music"), QStringLiteral("CD-ROM"), {}});
    a.values = SearchResultRecord::Values{1234.0, {QDate(2024, 1, 2), QTime(3, 4, 5)}, {}};
    // The modified value is left invalid, so showValues has no date to write there and this text
    // must come through as it is.
    a[SearchResultRecord::Modified] = QStringLiteral("not a date");
    // Brings the size and date texts into line with the values, as they are in a record read from
    // the database. It has to follow the setting of the values; the store is compared with these
    // texts further down.
    ResultText::showValues(a);
    records << a;
    SearchResultRecord b = a; // another file of the same disk and folder
    // 40,000 characters of two UTF-8 bytes each are 80,000 bytes, more than the 65,535 a 16-bit
    // length can tell. The track information passes that limit with 70,000 single-byte characters.
    b[SearchResultRecord::FileName] = QString(40000, QChar(0x00E9)) + QStringLiteral(".txt");
    b[SearchResultRecord::TrackInfo] = QString(70000, QLatin1Char('t'));
    // 30 December 1899 is day zero of OLE dates, and the size is 0 as well: both are real values
    // that must not be taken for missing ones.
    b.values = SearchResultRecord::Values{0, {}, {QDate(1899, 12, 30), QTime()}};
    // The text copied from a is cleared, because b has no created value and showValues would leave
    // the old date standing.
    b[SearchResultRecord::Created] = QString();
    ResultText::showValues(b);
    records << b;
    // A record of an older cache: its texts alone.
    records << record({QStringLiteral("old"), QStringLiteral("9.00 KB"), QStringLiteral("1/2/2024 3:04:05 AM"), {}, {},
                       {}, QStringLiteral("\\"), QStringLiteral("12345"), QStringLiteral("Other"), QStringLiteral("1"),
                       {}, QStringLiteral("floppydisk"), QStringLiteral("Track")});
    // A record with nothing in it has to keep its place, or the positions after it would shift.
    records << SearchResultRecord();
    ResultStore store;
    for (const SearchResultRecord& r : records)
        store.append(r);
    ASSERT_EQ(store.size(), 4);
    EXPECT_EQ(store.toList(), records);
    // The store can also give one field without building the whole record. That way has to agree
    // with toList for each field, the long texts and the empty record included.
    for (qsizetype i = 0; i < store.size(); ++i) {
        for (int f = 0; f < SearchResultRecord::FieldCount; ++f)
            EXPECT_EQ(store.text(i, f), records[i][f]) << i << " " << f;
        EXPECT_EQ(store.diskType(i), records[i][SearchResultRecord::DiskType]);
    }
    ResultModel model;
    model.setRecords(records);
    EXPECT_EQ(model.records(), records);
    store.clear();
    EXPECT_TRUE(store.isEmpty());
}

// The list's sort is a stable sort by what each cell shows (empty cells
// first, then values, then texts in the locale's order), whatever order the
// records come in: checked against a plain stable sort by the cells' keys over
// records with many equal values, in every column and both directions, from
// the order found and from orders other sorts left. A turn that says stop
// leaves the order as it was.
TEST(ResultStore, SortsAsAStableSortByWhatTheCellsShow)
{
    // German gives the decimal comma of "1,00 KB" below and the order in which umlauts and case
    // are compared.
    tarnell::test::LocaleScope scope{QLocale(QStringLiteral("de_DE"))};
    using tarnell::text::ListSortKey;
    // The fixed seed makes the same records in each run, so a failure can be repeated.
    QRandomGenerator random(62);
    const QStringList names = {QStringLiteral("apfel"), QStringLiteral("Äpfel"), QStringLiteral("zebra"),
                               QStringLiteral("Öl"), QStringLiteral("ol"), QStringLiteral("10 b"), QString(),
                               QStringLiteral("b"), QStringLiteral("B")};
    QList<SearchResultRecord> records;
    // 3000 records draw from a few names, sizes, days and disks, so most comparisons in a column
    // meet equal values somewhere, which is where an unstable sort would show.
    for (int i = 0; i < 3000; ++i) {
        SearchResultRecord r;
        r[SearchResultRecord::FileName] = names[int(random.bounded(names.size()))] + QString::number(random.bounded(4));
        r[SearchResultRecord::Version] = names[int(random.bounded(names.size()))];
        r[SearchResultRecord::Path] = QStringLiteral("\\%1\\").arg(names[int(random.bounded(names.size()))]);
        const int disk = int(random.bounded(6));
        // Disks 0 to 4 get the numbers 0, 2, 4, 1 and 3 (for disk 3, 21 modulo 5 is 1), so the
        // order by number differs from the order by title or serial. Disk 5 gets a text that is no
        // number and must sort after the numbers.
        r[SearchResultRecord::DiskId] = disk == 5 ? QStringLiteral("x") : QString::number(disk * 7 % 5);
        r[SearchResultRecord::DiskTitle] = names[disk];
        // Negative serials show whether the column is sorted by number: -5 comes before -1, while
        // as plain texts "-1" would come first.
        r[SearchResultRecord::DiskSerial] = QString::number(-disk);
        // One record in seven has texts alone, its size being either readable or the plain text
        // "x". Of the others, those with i divisible by 3 have no modified date, which leaves that
        // cell empty.
        if (i % 7 == 0) {
            r[SearchResultRecord::Size] = i % 2 ? QStringLiteral("1,00 KB") : QStringLiteral("x");
        } else {
            const QDate day = QDate(2020, 1, 1).addDays(random.bounded(5));
            r.values = SearchResultRecord::Values{double(random.bounded(5)) * 1000, {day, QTime(1, 2)},
                                                  i % 3 ? DateValue{day, QTime()} : DateValue{}};
            ResultText::showValues(r);
        }
        records << r;
    }
    ResultStore store;
    for (const SearchResultRecord& r : records)
        store.append(r);
    // The rule the store is measured against, written out plainly: the stored value if there is
    // one, else a number read from the text, else the text itself. A break in the switch leads to
    // the text key at the end.
    const auto keyOf = [](const SearchResultRecord& r, int field) {
        const QString& text = r[field];
        switch (field) {
        case SearchResultRecord::Size:
            if (r.values)
                return ListSortKey::value(r.values->bytes);
            if (const std::optional<double> bytes = ResultText::bytesOf(text))
                return ListSortKey::value(*bytes);
            break;
        case SearchResultRecord::Created:
        case SearchResultRecord::Modified: {
            if (!r.values)
                break;
            const DateValue& when = field == SearchResultRecord::Created ? r.values->created : r.values->modified;
            // An invalid date gives the key of its text, which is empty here and so sorts before
            // the valid dates.
            if (when.isValid())
                return ListSortKey::date(when.date, when.time);
            break;
        }
        case SearchResultRecord::DiskId:
        case SearchResultRecord::DiskSerial: {
            bool ok = false;
            const double n = text.toDouble(&ok);
            if (ok)
                return ListSortKey::value(n);
            break;
        }
        default:
            break;
        }
        return ListSortKey::text(text);
    };
    std::vector<quint32> from(size_t(store.size()));
    // The order is a list of positions in the store, at first 0, 1, 2 and so on; sorting moves the
    // positions and not the records.
    std::iota(from.begin(), from.end(), quint32(0));
    for (const bool descending : {false, true}) {
        for (int column = 0; column < ResultModel::kColumns; ++column) {
            const int field = ResultModel::fieldOf(column);
            if ((field == SearchResultRecord::Created || field == SearchResultRecord::Modified))
                continue; // below, on the records with values
            SCOPED_TRACE(column);
            std::vector<ListSortKey> keys;
            for (const SearchResultRecord& r : records)
                keys.push_back(keyOf(r, field));
            // Both sorts start from the same order, since rows with equal keys stay as they came
            // in and another start would give another correct result.
            std::vector<quint32> expected = from;
            std::stable_sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) {
                const int c = keys[a].compare(keys[b]);
                // For descending order the test is turned round and not the finished list, so
                // equal rows keep their incoming order in this direction too.
                return descending ? c > 0 : c < 0;
            });
            std::vector<quint32> sorted = from;
            // sort rearranges the vector it is given and returns true when it got to the end.
            ASSERT_TRUE(store.sort(sorted, field, descending));
            EXPECT_EQ(sorted, expected);
            from = sorted; // the next column starts from this order
        }
    }
    // The dates, on the records that carry them.
    ResultStore dated;
    QList<SearchResultRecord> withValues;
    for (const SearchResultRecord& r : records) {
        // keyOf makes date keys from stored values alone, so the comparison is held to records
        // that have them. The store and the list grow together, so a position means the same
        // record in both.
        if (r.values) {
            dated.append(r);
            withValues << r;
        }
    }
    for (const int field : {int(SearchResultRecord::Created), int(SearchResultRecord::Modified)}) {
        std::vector<ListSortKey> keys;
        for (const SearchResultRecord& r : withValues)
            keys.push_back(keyOf(r, field));
        std::vector<quint32> expected(size_t(dated.size()));
        std::iota(expected.begin(), expected.end(), quint32(0));
        // Copied before expected is sorted on the next line; taken after it, the store would start
        // from the finished order and the check would show little.
        std::vector<quint32> sorted = expected;
        std::stable_sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]) < 0; });
        ASSERT_TRUE(dated.sort(sorted, field, false));
        EXPECT_EQ(sorted, expected) << field;
    }

    std::vector<quint32> kept = from;
    int turns = 0;
    // The callback answers true on its first turn (1 < 2) and false on its second, so the sort is
    // stopped after it has begun. The records have to be numerous enough for the sort to ask
    // twice.
    EXPECT_FALSE(store.sort(kept, SearchResultRecord::FileName, false, [&] { return ++turns < 2; }));
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(kept, from) << "a stopped sort leaves the order it was given";
}

TEST(ResultModel, SortsTitlesInTheLocalesOrder)
{
    // Accented titles among their letters, case ignored; equal texts in the order found.
    ResultModel model;
    QList<SearchResultRecord> records;
    // The title goes into the file name and into field 8, the disk title, which is the column
    // sorted here.
    for (const char* title : {"Zebra", "émile", "Eagle", "apple", "Émile", "Ölfeld", "Oase"})
        records << record({QString::fromUtf8(title), {}, {}, {}, {}, {}, {}, {}, QString::fromUtf8(title), {}, {},
                           QStringLiteral("CD-ROM"), {}});
    model.setRecords(records);
    model.setSort(8, 0);
    QStringList titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles << model.text(row, 8);
    // By character codes "Zebra" would come before "apple", and the accented names after all
    // others. Here é counts as e and Ö as o. "émile" and "Émile" are equal when case is ignored,
    // so the one found first comes first.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("apple"), QStringLiteral("Eagle"), QStringLiteral("émile"),
                                   QStringLiteral("Émile"), QStringLiteral("Oase"), QStringLiteral("Ölfeld"),
                                   QStringLiteral("Zebra")}));
    model.setSort(8, 1);
    EXPECT_EQ(model.text(0, 8), QStringLiteral("Zebra"));
    EXPECT_EQ(model.text(model.rowCount() - 1, 8), QStringLiteral("apple"));

    // A name that looks like markup is shown, and tipped, as the name it is.
    model.setRecords({record({QStringLiteral("<h1>x</h1>.txt"), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}})});
    // Qt shows a tooltip that looks like markup as rich text, so the name has to be escaped in it.
    // Rendering the tip as HTML and reading the plain text back gives what the user would see.
    const QString tip = model.data(model.index(0, 0), Qt::ToolTipRole).toString();
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("<h1>x</h1>.txt")) << qPrintable(tip);
}

TEST(ResultCache, RecordsRoundTripByteForByte)
{
    SearchResultRecord one;
    one[SearchResultRecord::FileName] = QStringLiteral("a.txt");
    // Each text is a 16-bit length, low byte first, and then its UTF-8 bytes: 05 00 and the five
    // letters of "a.txt". fromHex skips the blank.
    QByteArray expected = QByteArray::fromHex("050061 2e747874");
    // The other 12 of the 13 fields are empty, and each takes the two zero bytes of its length.
    // There is no record count in front, so decode has to be told how many to read.
    expected += QByteArray(24, '\0');
    ASSERT_EQ(ResultCache::encode({one}), expected);

    QList<SearchResultRecord> records;
    for (int i = 0; i < 3; ++i) {
        SearchResultRecord r;
        // Ä takes two bytes in UTF-8 and ✓ three, so a length counted in characters instead of
        // bytes would be noticed.
        for (int f = 0; f < SearchResultRecord::FieldCount; ++f)
            r[f] = QStringLiteral("%1-%2 Ärger ✓").arg(i).arg(f);
        records << r;
    }
    records << one;
    const QByteArray bytes = ResultCache::encode(records);
    EXPECT_EQ(ResultCache::decode(bytes, 100), records);
    EXPECT_EQ(ResultCache::encode(ResultCache::decode(bytes, 100)), bytes);
    EXPECT_EQ(ResultCache::decode(bytes, 2).size(), 2) << "never more than the stored count";
    // A file cut short gives its whole records only; lengths never run past the end.
    for (qsizetype cut = 0; cut < bytes.size(); cut += 7) {
        // The count is far beyond what the bytes hold, so it is the end of the data that has to
        // stop the reading. Steps of 7 let the cuts fall on lengths, within characters and between
        // fields.
        const QList<SearchResultRecord> got = ResultCache::decode(bytes.left(cut), 1000000000);
        EXPECT_EQ(got, records.mid(0, got.size()));
        // What was read, written again, takes no more room than the bytes that were there, so
        // nothing was made up beyond the cut.
        EXPECT_LT(ResultCache::encode(got).size(), cut + 1);
    }
    // The length claims 65,535 bytes and one follows, so not even the first text is complete.
    EXPECT_TRUE(ResultCache::decode(QByteArray::fromHex("ffff61"), 5).isEmpty());

    // With their stored values after them; a tail that does not fit its
    // records is left aside, and the records keep their texts.
    QList<SearchResultRecord> valued = records;
    // The modified date is left invalid, while size and created date get values that differ from
    // the record's made-up texts. This shows which of the two wins on loading.
    for (SearchResultRecord& r : valued)
        r.values = SearchResultRecord::Values{12345.5, {QDate(2026, 2, 10), QTime(18, 45)}, {}};
    const QByteArray withValues = ResultCache::encode(valued);
    // The values of all records come together after the last text. A reader that takes the counted
    // records and stops there is not disturbed by them.
    EXPECT_TRUE(withValues.startsWith(bytes)) << "read as before by whoever counts the records";
    // Their sizes and dates are shown from the values, a date that is none keeps its text.
    QList<SearchResultRecord> shown = valued;
    for (SearchResultRecord& r : shown) {
        r[SearchResultRecord::Size] = ResultText::sizeText(12345.5);
        r[SearchResultRecord::Created] = DisplayText::generalDate(QDate(2026, 2, 10), QTime(18, 45));
    }
    EXPECT_EQ(ResultCache::decode(withValues, 100), shown);
    EXPECT_TRUE(ResultCache::encode(shown).endsWith(withValues.mid(bytes.size()))) << "the same values";
    EXPECT_EQ(ResultCache::decode(ResultCache::encode(shown), 100), shown);
    // The tail lacks its last byte in one case and has five bytes in the other. Neither fits four
    // records, so they come back with their texts and without values.
    for (const qsizetype cut : {withValues.size() - 1, bytes.size() + 5})
        EXPECT_EQ(ResultCache::decode(withValues.left(cut), records.size()), records);
    // The first record is written without values, the other three with theirs. The texts make four
    // whole records, but the tail is one entry short, and pairing it up anyway would give records
    // the values of others.
    const QByteArray oneShort = ResultCache::encode({records[0]}) + ResultCache::encode(valued.mid(1));
    EXPECT_EQ(ResultCache::decode(oneShort, 4), records) << "three values for four records";

    // Too long for 16 bits: cut at a character, never wrapped.
    SearchResultRecord big;
    big[SearchResultRecord::Path] = QString(40000, QChar(0xE9)); // 80,000 bytes of UTF-8
    const QList<SearchResultRecord> back = ResultCache::decode(ResultCache::encode({big}), 1);
    ASSERT_EQ(back.size(), 1);
    // At most 65,535 bytes fit the length. At two bytes a character that makes 32,767 characters
    // in 65,534 bytes; the odd byte left over is not filled with half a character.
    EXPECT_EQ(back[0][SearchResultRecord::Path], QString(32767, QChar(0xE9)));
}

TEST_F(Reading, DatesSortByTheirValueInEveryLocaleAlsoFromTheCache)
{
    // a and c are created on the same day and differ in the time, as do c and b in their modified
    // dates. The created dates also cross a new year, where a sort by texts that begin with the
    // month or day would go wrong.
    catalogtest::db().exec(QStringLiteral(
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, CreatedDate,"
        " ModifiedDate, SIZE, EXT) VALUES"
        " (4004, 'b.txt', '\\', 0, 0, 0, 0, '2026-01-10 00:00:00', '2026-02-10 18:45:00', 1, 'txt'),"
        " (4004, 'a.txt', '\\', 0, 0, 0, 0, '2025-12-02 00:00:00', '2026-02-11 00:00:00', 1, 'txt'),"
        " (4004, 'c.txt', '\\', 0, 0, 0, 0, '2025-12-02 09:00:00', '2026-02-10 00:00:00', 1, 'txt')"));
    // A fresh model for each call, so no earlier sort has a say in the order of equal rows. The
    // result is the file names from top to bottom.
    const auto sorted = [](const QList<SearchResultRecord>& records, int column) {
        ResultModel model;
        model.setRecords(records);
        model.setSort(column, 0);
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.text(row, 0);
        return names.join(QLatin1Char(' '));
    };
    // As the file was before: the 13 texts of each record and nothing else.
    const auto textsOnly = [](const QList<SearchResultRecord>& records) {
        QByteArray out;
        for (const SearchResultRecord& r : records) {
            for (const QString& f : r.fields) {
                const QByteArray b = f.toUtf8();
                // The same layout encode uses for its texts: low byte of the length, high byte,
                // then UTF-8. The texts here are far shorter than 65,536 bytes, so two bytes are
                // enough.
                out += char(b.size() & 0xFF);
                out += char(b.size() >> 8);
                out += b;
            }
        }
        return out;
    };
    QList<SearchResultRecord> cached;
    for (const char* name : {"ar_EG", "ja_JP", "de_DE"}) {
        SCOPED_TRACE(name);
        // Set before the search, because the texts of the records are made in the locale that
        // holds while the rows are read.
        tarnell::test::LocaleScope scope{QLocale(QString::fromLatin1(name))};
        SearchRunner runner;
        const SearchRunner::Outcome out =
            runner.run(SearchCriteria::builderStatement(QStringLiteral("Paths.SerialNO = 4004 AND Paths.Filename <> ''")));
        ASSERT_FALSE(out.error) << qPrintable(out.error->boxText());
        const QList<SearchResultRecord> found = out.records.toList();
        // By creation a is first with midnight of 2 December, then c at 9:00, then b in January.
        // By modification c leads with midnight of 10 February, b follows at 18:45 and a is a day
        // later.
        EXPECT_EQ(sorted(found, 2), QStringLiteral("a.txt c.txt b.txt"));
        EXPECT_EQ(sorted(found, 3), QStringLiteral("c.txt b.txt a.txt"));
        const QList<SearchResultRecord> back = ResultCache::decode(ResultCache::encode(found), 100);
        EXPECT_EQ(back, found);
        EXPECT_EQ(sorted(back, 3), QStringLiteral("c.txt b.txt a.txt"));
        // A cache written without the values still loads, and sorts by what it shows.
        const QList<SearchResultRecord> old = ResultCache::decode(textsOnly(found), 100);
        ASSERT_EQ(old.size(), 3);
        EXPECT_EQ(old[1].fields, found[1].fields);
        // There is no stored value to go by, so the order has to come from the date texts, which
        // are still read in the locale that wrote them.
        EXPECT_EQ(sorted(old, 3), QStringLiteral("c.txt b.txt a.txt"));
        // The records of the first locale, ar_EG, are kept for the check after the loop, when
        // another locale holds.
        if (cached.isEmpty())
            cached = back;
    }
    // Written in one locale and read in another: still by the stored value.
    tarnell::test::LocaleScope scope{QLocale(QStringLiteral("ko_KR"))};
    EXPECT_EQ(sorted(cached, 2), QStringLiteral("a.txt c.txt b.txt"));
    EXPECT_EQ(sorted(cached, 3), QStringLiteral("c.txt b.txt a.txt"));
}

// A condition written with a date as the result list shows it finds it:
// Format's named dates and "c" are the list's texts, without a time zone, for
// a July and a January date and for a time that summer time skips, in every
// zone, and in every locale Qt knows.
TEST_F(Reading, FormatsNamedDatesAreTheTextsTheListShows)
{
    // The times cover a summer and a winter date, 02:30 on the day in March when Central European
    // clocks skip that hour, and a midnight, for which the general date shows no time.
    catalogtest::db().exec(QStringLiteral(
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, CreatedDate,"
        " ModifiedDate, SIZE, EXT) VALUES"
        " (4004, 'july.txt', '\\', 0, 0, 0, 0, '2026-07-14 18:30:05', '2026-07-14 18:30:05', 1, 'txt'),"
        " (4004, 'january.txt', '\\', 0, 0, 0, 0, '2026-01-14 06:05:00', '2026-01-14 06:05:00', 1, 'txt'),"
        " (4004, 'spring.txt', '\\', 0, 0, 0, 0, '2026-03-29 02:30:00', '2026-03-29 02:30:00', 1, 'txt'),"
        " (4004, 'midnight.txt', '\\', 0, 0, 0, 0, '2026-07-15 00:00:00', '2026-07-15 00:00:00', 1, 'txt')"));
    // Some locale's text may contain an apostrophe, which has to be doubled inside an SQL literal.
    // The text is taken by value because replace changes it in place.
    const auto quoted = [](QString text) { return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
    const auto names = [](const ResultStore& records) {
        QStringList out;
        for (const SearchResultRecord& r : records)
            out << r[SearchResultRecord::FileName];
        // Sorted, because the search is asked which rows match and not in which order they come.
        out.sort();
        return out.join(QLatin1Char(' '));
    };
    // The condition that a row as the list shows it matches, each of the texts
    // written with the row's date.
    const auto shownAs = [&](const SearchResultRecord& r) {
        const QString shown = r[SearchResultRecord::Modified];
        const DateValue value = r.values->modified;
        // "General Date" and "c" both have to give the text of the cell. Long time and short date
        // are made from the stored value, as the cell may leave the time out. The parts are joined
        // with AND, so one text that differs loses the row.
        return QStringLiteral("Format(Paths.ModifiedDate, 'General Date') = ") + quoted(shown)
            + QStringLiteral(" AND Format(Paths.ModifiedDate, 'c') = ") + quoted(shown)
            + QStringLiteral(" AND Format(Paths.ModifiedDate, 'Long Time') = ") + quoted(DisplayText::longTime(value.time))
            + QStringLiteral(" AND Format(Paths.ModifiedDate, 'Short Date') = ") + quoted(DisplayText::shortDate(value.date));
    };
    const QString every = QStringLiteral("Paths.SerialNO = 4004 AND Paths.Filename <> ''");
    SearchRunner runner;
    for (const char* zone : tarnell::test::kZones) {
        SCOPED_TRACE(zone);
        // Search, text making and condition all run inside both scopes, since Format has to work
        // under the same zone and locale as the list.
        tarnell::test::TimeZoneScope scope(zone);
        for (const char* name : {"en_US", "en_GB", "de_DE", "en_CA", "zh_TW", "ar_EG", "my_MM", "ca_ES"}) {
            SCOPED_TRACE(name);
            tarnell::test::LocaleScope locale{QLocale(QString::fromLatin1(name))};
            // Read anew for each pair of zone and locale, so the texts compared are those the
            // runner itself makes there.
            const SearchRunner::Outcome all = runner.run(SearchCriteria::builderStatement(every));
            ASSERT_FALSE(all.error) << qPrintable(all.error->boxText());
            ASSERT_EQ(all.records.size(), 4);
            // Each row by its own texts, and only it.
            for (const SearchResultRecord& r : all.records) {
                const QString condition = QStringLiteral("Paths.SerialNO = 4004 AND ") + shownAs(r);
                const SearchRunner::Outcome found = runner.run(SearchCriteria::builderStatement(condition));
                ASSERT_FALSE(found.error) << qPrintable(found.error->boxText());
                // The four rows have different dates, so a condition made from one row's texts
                // must bring back that name and no other.
                EXPECT_EQ(names(found.records), r[SearchResultRecord::FileName]) << qPrintable(condition);
            }
        }
    }
    // Every locale Qt knows: the rows as the list shows them there (as it shows
    // the rows it read, or loads from its cache), each by its texts, all in one
    // search.
    const SearchRunner::Outcome rows = runner.run(SearchCriteria::builderStatement(every));
    ASSERT_FALSE(rows.error) << qPrintable(rows.error->boxText());
    ASSERT_EQ(rows.records.size(), 4);
    const QList<QLocale> locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Guards the loop below, which would pass without checking anything if the list of locales
    // were empty.
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& l : locales) {
        tarnell::test::LocaleScope locale{l};
        QStringList eachByItsOwn;
        // A copy, because showValues rewrites its texts for the locale now set. The stored values
        // stay the same, which is why one search before the loop is enough for all locales.
        for (SearchResultRecord r : rows.records) {
            ResultText::showValues(r);
            eachByItsOwn << QStringLiteral("(Paths.Filename = ") + quoted(r[SearchResultRecord::FileName]) + QStringLiteral(" AND ")
                    + shownAs(r) + QLatin1Char(')');
        }
        // Each part ties a file name to that row's own texts, so a row cannot be found by the
        // texts of another, and a name missing from the result tells which row failed.
        const QString condition = QStringLiteral("Paths.SerialNO = 4004 AND (") + eachByItsOwn.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        const SearchRunner::Outcome found = runner.run(SearchCriteria::builderStatement(condition));
        ASSERT_FALSE(found.error) << qPrintable(found.error->boxText());
        EXPECT_EQ(names(found.records), names(rows.records))
            << qPrintable(l.name()) << " (" << qPrintable(l.bcp47Name()) << "): " << qPrintable(condition);
    }
}

TEST(ResultCache, TheStoredCountFollowsTheFile)
{
    // The settings file outlives a test, so it is removed to start without a count from earlier.
    QFile::remove(tarnell::SettingsStore::forApp().filePath());
    QList<SearchResultRecord> records{record({QStringLiteral("x")}), record({QStringLiteral("y")})};
    ResultCache::save(records);
    // The last index is stored and not the count: two records give 1. An empty list gives -1, and
    // its cache file is removed instead of being left behind empty.
    EXPECT_EQ(ResultCache::storedLastIndex(), 1);
    EXPECT_EQ(tarnell::fileio::readAll(ResultCache::path()), ResultCache::encode(records));
    ResultCache::save(QList<SearchResultRecord>());
    EXPECT_EQ(ResultCache::storedLastIndex(), -1);
    EXPECT_FALSE(QFile::exists(ResultCache::path()));
    tarnell::SettingsStore::forApp().setValue(QStringLiteral("General"), QStringLiteral("lSearchIndex"), QStringLiteral("x"));
    EXPECT_EQ(ResultCache::storedLastIndex(), 0) << "a text without a number reads as 0";
}

TEST(ResultExport, LinesPathsAndTheSeparator)
{
    // Each field is put in quotes, an empty one too, and a quote inside a field is doubled. The
    // separator is put in as it is and may be longer than one character.
    EXPECT_EQ(ResultExport::line({QStringLiteral("a"), QStringLiteral("Best \"of\""), QString()}, QStringLiteral(";")),
              QStringLiteral("\"a\";\"Best \"\"of\"\"\";\"\""));
    EXPECT_EQ(ResultExport::line({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral(" | ")),
              QStringLiteral("\"a\" | \"b\""));
    // Filter 1 adds .csv and filter 2 .txt, but only to a name that ends in neither. An ending the
    // user typed is kept in any case of letters and against the filter, and only the last ending
    // counts, so x.txt.bak still gets .csv.
    const struct {
        const char* answer;
        int filter;
        const char* path;
    } cases[] = {{"report", 2, "report.txt"}, {"report", 1, "report.csv"}, {"report.CSV", 2, "report.CSV"},
                 {"/tmp/a.txt", 1, "/tmp/a.txt"}, {"x.txt.bak", 1, "x.txt.bak.csv"}};
    for (const auto& k : cases)
        EXPECT_EQ(ResultExport::completedPath(QString::fromLatin1(k.answer), k.filter), QString::fromLatin1(k.path));

    // Without the settings file there is no ListSeparator entry, which shows the comma used in its
    // absence.
    QFile::remove(tarnell::SettingsStore::forApp().filePath());
    EXPECT_EQ(ResultExport::separator(), QStringLiteral(","));
    tarnell::SettingsStore::forApp().setValue(QStringLiteral("General"), QStringLiteral("ListSeparator"), QStringLiteral(";"));
    EXPECT_EQ(ResultExport::separator(), QStringLiteral(";"));
}
