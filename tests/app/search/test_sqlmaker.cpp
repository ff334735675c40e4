// The free-text query language and the statements of the three tabs: the
// texts exactly, and what they find in a fixture catalogue through the
// catalogue engine's dialect.

#include "tests/app/search/searchtest.h"

#include "app/search/criteria.h"
#include "app/search/searchrunner.h"
#include "app/search/sqlmaker.h"
#include "tests/support/everytextcolumn.h"

#include <QRandomGenerator>

using SQLMaker::BuildSearchSQL;
using namespace SearchCriteria;

namespace {

// The order matters: the builder emits its LIKE terms in list order, so the first expected text
// below breaks if two entries swap. These are also the columns that the first six FreeText flags
// switch on.
const QStringList kSixFields = {QStringLiteral("Paths.Filename"), QStringLiteral("Paths.Path"),
                                QStringLiteral("Paths.Note"),     QStringLiteral("CDS.Title"),
                                QStringLiteral("Paths.TrackInfo"), QStringLiteral("CDS.Description")};
// Two fields are enough to show how terms are grouped: signed words get one parenthesis per field,
// while plain words form a single flat chain.
const QStringList kNameAndPath = {QStringLiteral("Paths.Filename"), QStringLiteral("Paths.Path")};
const QString kSort = QStringLiteral("Paths.Filename");

// The file names a statement finds, in its order (sorted when it has none).
QStringList found(const QString& sql, bool sort = false)
{
    // A statement that the engine refuses leaves this helper as a tarnell::Error, which the
    // empty-condition check further down relies on.
    tarnell::db::Statement s = catalogtest::userQueries().prepareUserQuery(sql);
    QStringList names;
    // Looking the column up by name lets the helper serve both the resultColumns() statements and
    // the plain SELECT *, whatever position Filename has in each.
    const int name = s.column(QStringLiteral("Filename"));
    while (s.step())
        names << s.text(name);
    // Without ORDER BY the engine may return rows in any order. Ignoring case keeps O'Brien.mp3
    // between best of 2001.mp3 and orphan.mp3; a sort by character code would put the capital O
    // first.
    if (sort)
        names.sort(Qt::CaseInsensitive);
    return names;
}

// Tests on this fixture run statements against the catalogue. The two plain TEST suites only
// compare built texts and do without it.
struct Language : searchtest::Catalogue {};

} // namespace

TEST(SQLMaker, BuildsTheStatementTextsExactly)
{
    // How a line turns into a condition: +mp3 must match and -live must not, while plain words and
    // quoted phrases form a group of their own, and the groups are joined with AND. The exclusion
    // asks NOT ... IS NULL first because a NULL name LIKE '%live%' is NULL, and NOT NULL is NULL
    // too, which would lose the row. With the extra test the inner part is false, so NOT makes it
    // true and the row stays.
    const struct {
        QString text;
        QStringList fields;
        // Put on both sides of each word: "%" makes a word match anywhere in the value, an empty
        // one makes it match the whole value. The operator stays LIKE in both cases.
        QString wildcard;
        // Lands inside the outer parentheses, after the group of words, so it limits the whole
        // match and not just the last OR term.
        QString extra;
        // Chooses the word between terms and between fields. For "a b" on two fields, false
        // demands both words in both fields, so a file with both words in its name alone is not
        // found. A line with nothing but excluded words, such as "-tmp", becomes a comparison of
        // each field with '-', joined the same way.
        bool orFlag;
        const char* where;
    } cases[] = {
        {QStringLiteral("holiday"), kSixFields, QStringLiteral("%"), excludeEmptyFolders(), true,
         "WHERE ((Paths.Filename LIKE '%holiday%' OR Paths.Path LIKE '%holiday%' OR Paths.Note LIKE '%holiday%' OR "
         "CDS.Title LIKE '%holiday%' OR Paths.TrackInfo LIKE '%holiday%' OR CDS.Description LIKE '%holiday%') AND NOT "
         "(LEN(Paths.Filename) = 0 OR Paths.Filename IS NULL)) ORDER BY Paths.Filename;"},
        {QStringLiteral("+mp3 -live \"best of\""), kNameAndPath, QStringLiteral("%"), {}, true,
         "WHERE (((Paths.Filename LIKE '%mp3%') OR (Paths.Path LIKE '%mp3%')) AND (Paths.Filename LIKE '%best of%' OR "
         "Paths.Path LIKE '%best of%') AND NOT ((NOT Paths.Filename IS NULL AND Paths.Filename LIKE '%live%') OR (NOT "
         "Paths.Path IS NULL AND Paths.Path LIKE '%live%'))) ORDER BY Paths.Filename;"},
        {QStringLiteral("-tmp"), kNameAndPath, {}, {}, false,
         "WHERE ( Paths.Filename ='-' AND Paths.Path ='-') ORDER BY Paths.Filename;"},
        {QStringLiteral("+a +b"), kNameAndPath, QStringLiteral("%"), {}, false,
         "WHERE (((Paths.Filename LIKE '%a%' AND Paths.Filename LIKE '%b%') AND (Paths.Path LIKE '%a%' AND Paths.Path "
         "LIKE '%b%'))) ORDER BY Paths.Filename;"},
        {QStringLiteral("a b"), kNameAndPath, QStringLiteral("%"), {}, false,
         "WHERE ((Paths.Filename LIKE '%a%' AND Paths.Filename LIKE '%b%' AND Paths.Path LIKE '%a%' AND Paths.Path LIKE "
         "'%b%')) ORDER BY Paths.Filename;"},
        {QStringLiteral("O'Brien"), {QStringLiteral("Paths.Filename")}, QStringLiteral("%"), {}, true,
         "WHERE ((Paths.Filename LIKE '%O''Brien%')) ORDER BY Paths.Filename;"},
        // Two blanks: an empty word between; a blank at the very end starts none.
        {QStringLiteral("a  b "), {QStringLiteral("Paths.Filename")}, QStringLiteral("%"), {}, true,
         "WHERE ((Paths.Filename LIKE '%a%' OR Paths.Filename LIKE '%%' OR Paths.Filename LIKE '%b%')) ORDER BY "
         "Paths.Filename;"},
        {QStringLiteral(" a"), {QStringLiteral("Paths.Filename")}, {}, {}, true,
         "WHERE ((Paths.Filename LIKE '' OR Paths.Filename LIKE 'a')) ORDER BY Paths.Filename;"},
        // A lone sign is an empty word of its list; a sign inside quotes is kept.
        {QStringLiteral("+ \"+x\""), {QStringLiteral("Paths.Filename")}, QStringLiteral("%"), {}, true,
         "WHERE (((Paths.Filename LIKE '%%')) AND (Paths.Filename LIKE '%+x%')) ORDER BY Paths.Filename;"},
        // An unclosed quote keeps the rest of the line as one word.
        {QStringLiteral("x \"a b -c"), {QStringLiteral("Paths.Filename")}, QStringLiteral("%"), {}, true,
         "WHERE ((Paths.Filename LIKE '%x%' OR Paths.Filename LIKE '%a b -c%')) ORDER BY Paths.Filename;"},
    };
    // The seventh argument, true, makes the builder return the text from WHERE onwards, so that a
    // caller can put its own column list in front.
    for (const auto& k : cases)
        EXPECT_EQ(BuildSearchSQL(k.text, QStringLiteral("Paths"), k.fields, kSort, k.wildcard, k.extra, true, k.orFlag),
                  QString::fromUtf8(k.where))
            << qPrintable(k.text);

    // With that argument false the builder writes the SELECT itself and puts the table name before
    // the bare field name. An empty sort field leaves out ORDER BY together with the closing
    // semicolon, and the outer parentheses are missing as well. The two blanks after the table
    // name are part of the expected text.
    EXPECT_EQ(BuildSearchSQL(QStringLiteral("+mp3 -live"), QStringLiteral("Paths"), {QStringLiteral("Filename")}, {},
                             QStringLiteral("%"), {}, false, true),
              QStringLiteral("SELECT * FROM Paths  WHERE ((Paths.Filename LIKE '%mp3%')) AND NOT ((NOT Paths.Filename "
                             "IS NULL AND Paths.Filename LIKE '%live%'))"));
    // Text mode ignores case, so both X and x are replaced; Binary mode below leaves the capital X
    // alone. The replacement is longer than the match, which also checks that the search goes on
    // at the right place afterwards.
    EXPECT_EQ(SQLMaker::ReplaceText(QStringLiteral("aXbxc"), QStringLiteral("x"), QStringLiteral("--"),
                                    SQLMaker::CompareMode::Text),
              QStringLiteral("a--b--c"));
    EXPECT_EQ(SQLMaker::ReplaceText(QStringLiteral("aXbxc"), QStringLiteral("x"), QStringLiteral("--"),
                                    SQLMaker::CompareMode::Binary),
              QStringLiteral("aXb--c"));
}

TEST(SearchCriteria, BuildsTheStatementsOfTheThreeTabs)
{
    // Pins the length of the column list, so that an accidental change to it shows up here even
    // though the other checks use resultColumns() on both sides.
    EXPECT_EQ(resultColumns().size(), 242);
    // The WHERE text is appended directly, so without this last blank the two parts would run
    // together.
    EXPECT_TRUE(resultColumns().endsWith(QLatin1Char(' ')));

    FreeText initial;
    // The star goes but the dot stays: "*.mp3" becomes ".mp3", which the search then wraps in its
    // own wildcards.
    initial.text = withoutStarDot(QStringLiteral("*.mp3"));
    initial.fields = {true, true, true, true, true, true, false, false};
    EXPECT_EQ(initial.text, QStringLiteral(".mp3"));
    // The switches not set above show their defaults here: wildcards on, terms joined with OR, and
    // rows with an empty name excluded.
    EXPECT_EQ(freeTextStatement(initial),
              resultColumns()
                  + QStringLiteral("WHERE ((Paths.Filename LIKE '%.mp3%' OR Paths.Path LIKE '%.mp3%' OR Paths.Note LIKE "
                                   "'%.mp3%' OR CDS.Title LIKE '%.mp3%' OR Paths.TrackInfo LIKE '%.mp3%' OR "
                                   "CDS.Description LIKE '%.mp3%') AND NOT (LEN(Paths.Filename) = 0 OR Paths.Filename "
                                   "IS NULL)) ORDER BY Paths.Filename;"));

    // Turns each default round: no wildcards, AND between the fields, and no condition on empty
    // names. The fourth flag stands for CDS.Title.
    FreeText exact;
    exact.text = QStringLiteral("holiday");
    exact.fields = {true, false, false, true, false, false, false, false};
    exact.like = false;
    exact.orJoin = false;
    exact.excludeEmpty = false;
    EXPECT_EQ(freeTextStatement(exact),
              resultColumns()
                  + QStringLiteral("WHERE ((Paths.Filename LIKE 'holiday' AND CDS.Title LIKE 'holiday')) ORDER BY "
                                   "Paths.Filename;"));

    // The keyword tab splits its line into words in the same way but searches one column, joins
    // with OR and adds no condition on empty names.
    EXPECT_EQ(keywordStatement(QStringLiteral("rock 1990")),
              resultColumns()
                  + QStringLiteral("WHERE ((Paths.keywords LIKE '%rock%' OR Paths.keywords LIKE '%1990%')) ORDER BY "
                                   "Paths.Filename;"));

    // The checks run in this order, before anything is built.
    FreeText none;
    // The text is empty too at this point, so this result proves that the field check comes first.
    EXPECT_EQ(check(none), Check::NoField);
    // A single flag is enough, even the last one.
    none.fields[7] = true;
    EXPECT_EQ(check(none), Check::NoText);
    // Two characters are refused and three are accepted, which puts the limit at three.
    none.text = QStringLiteral("ab");
    EXPECT_EQ(check(none), Check::ShortText);
    none.text = QStringLiteral("abc");
    EXPECT_EQ(check(none), Check::Ok);

    // The first condition has nothing to join to, so the given "OR" is dropped and just the
    // leading blank remains. Mode 1 searches for the value anywhere in the column.
    QString condition = builderAdd({}, QStringLiteral("OR"), QStringLiteral("Paths.Filename"), 1, QStringLiteral("abc"));
    EXPECT_EQ(condition, QStringLiteral(" [Paths.Filename] LIKE '%abc%'"));
    // Now the join word is used, and mode 0 compares the whole value without wildcards.
    condition = builderAdd(condition, QStringLiteral("AND"), QStringLiteral("CDS.Title"), 0, QStringLiteral("Best of"));
    EXPECT_EQ(condition, QStringLiteral(" [Paths.Filename] LIKE '%abc%' AND [CDS.Title] LIKE 'Best of'"));
    // Mode -1 gives the same text as mode 1. The apostrophe is doubled so that it does not end the
    // literal.
    EXPECT_EQ(builderAdd({}, {}, QStringLiteral("Paths.Note"), -1, QStringLiteral("it's")),
              QStringLiteral(" [Paths.Note] LIKE '%it''s%'"));
    EXPECT_EQ(builderStatement({}), resultColumns() + QStringLiteral("WHERE  ORDER BY Paths.Filename"));
}

TEST_F(Language, TheStatementsFindTheExpectedRows)
{
    const auto where = [](const QString& text, const QStringList& fields, const QString& wildcard,
                          const QString& extra, bool orFlag) {
        return resultColumns() + BuildSearchSQL(text, QStringLiteral("Paths"), fields, kSort, wildcard, extra, true, orFlag);
    };
    // Every file of the disk whose description says holiday; folders drop out.
    EXPECT_EQ(found(where(QStringLiteral("holiday"), kSixFields, QStringLiteral("%"), excludeEmptyFolders(), true)),
              (QStringList{QStringLiteral("beach.JPG"), QStringLiteral("holiday.jpg"), QStringLiteral("live mp3 list.txt"),
                           QStringLiteral("O'Brien.mp3"), QStringLiteral("README")}));
    // "live mp3 list.txt" contains mp3 but falls to -live, and a.mp3 lacks the phrase "best of".
    EXPECT_EQ(found(where(QStringLiteral("+mp3 -live \"best of\""), kNameAndPath, QStringLiteral("%"), {}, true)),
              QStringList{QStringLiteral("best of 2001.mp3")});
    EXPECT_EQ(found(where(QStringLiteral("-tmp"), kNameAndPath, {}, {}, false)), QStringList{});
    EXPECT_EQ(found(where(QStringLiteral("+a +b"), kNameAndPath, QStringLiteral("%"), {}, false)),
              QStringList{QStringLiteral("tab.txt")});
    EXPECT_EQ(found(where(QStringLiteral("a b"), kNameAndPath, QStringLiteral("%"), {}, false)),
              QStringList{QStringLiteral("tab.txt")});
    EXPECT_EQ(found(where(QStringLiteral("O'Brien"), {QStringLiteral("Paths.Filename")}, QStringLiteral("%"), {}, true)),
              QStringList{QStringLiteral("O'Brien.mp3")});
    // An empty word with the empty wildcard finds the empty names: the folder rows.
    EXPECT_EQ(found(where(QStringLiteral(" "), {QStringLiteral("Paths.Filename")}, {}, {}, true)).size(), 4);
    // Straight on the table: the row without a disk is there too.
    EXPECT_EQ(found(BuildSearchSQL(QStringLiteral("+mp3 -live"), QStringLiteral("Paths"), {QStringLiteral("Filename")},
                                   {}, QStringLiteral("%"), {}, false, true),
                    true),
              (QStringList{QStringLiteral("a.mp3"), QStringLiteral("best of 2001.mp3"), QStringLiteral("O'Brien.mp3"),
                           QStringLiteral("orphan.mp3")}));

    FreeText initial;
    initial.text = QStringLiteral(".mp3");
    initial.fields = {true, true, true, true, true, true, false, false};
    // orphan.mp3 is missing here although its name matches, because the result columns are read
    // through the file's disk.
    EXPECT_EQ(found(freeTextStatement(initial)),
              (QStringList{QStringLiteral("a.mp3"), QStringLiteral("best of 2001.mp3"), QStringLiteral("O'Brien.mp3")}));
    // The name is typed in capitals without wildcards and still finds holiday.jpg, so a
    // whole-value comparison ignores case as well.
    FreeText exact;
    exact.text = QStringLiteral("HOLIDAY.JPG");
    exact.fields = {true, false, false, false, false, false, false, false};
    exact.like = false;
    EXPECT_EQ(found(freeTextStatement(exact)), QStringList{QStringLiteral("holiday.jpg")});
    EXPECT_EQ(found(keywordStatement(QStringLiteral("rock 1990"))),
              (QStringList{QStringLiteral("a.mp3"), QStringLiteral("setup.exe")}));
    // Letters fold beyond ASCII; character lists work as the engine's.
    EXPECT_EQ(found(keywordStatement(QStringLiteral("ROCK"))), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("setup.exe")}));
    // [!1] stands for one character other than 1, so TRACK02.cda matches and TRACK01.cda does not.
    EXPECT_EQ(found(builderStatement(QStringLiteral(" [Paths.Filename] LIKE 'TRACK0[!1].cda' OR [Paths.Filename] LIKE "
                                                    "'[s]etup%'"))),
              (QStringList{QStringLiteral("setup.exe"), QStringLiteral("TRACK02.cda")}));
    // A disk without its category still lists its rows.
    EXPECT_EQ(found(builderStatement(builderAdd({}, {}, QStringLiteral("CDS.Title"), 0, QStringLiteral("best of jazz")))),
              (QStringList{QStringLiteral(""), QStringLiteral("TRACK01.cda"), QStringLiteral("TRACK02.cda")}));

    // The builder does not reject an empty condition; the engine does. If no error is thrown,
    // ADD_FAILURE makes the test fail instead of letting it pass unnoticed.
    try {
        found(builderStatement({}));
        ADD_FAILURE() << "an empty condition ran";
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.number(), tarnell::db::kStatementError);
    }

    // Two disk rows with one serial list a matching file once per disk row.
    catalogtest::db().exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (14, -5, 'Copy', 1)"));
    // The second disk row is inserted last because it would double setup.exe in the keyword checks
    // above.
    EXPECT_EQ(found(keywordStatement(QStringLiteral("1990"))), (QStringList{QStringLiteral("setup.exe"), QStringLiteral("setup.exe")}));
}

// Names stored with decomposed accents (as files from a Mac have them) are
// found by the same name typed with composed ones, and the other way round, in
// every tab and in hand-written SQL; the results show the names as stored.
TEST_F(Language, AccentsTypedEitherWayFindTheSameNames)
{
    const QString stone = QStringLiteral(u"Zoe\u0308 Stone.mp3");
    // The plain "Zoe Stone.mp3" with the keyword 'ete' is the counterpart: a search with accents
    // must leave it out. The disk title is stored composed and the file name decomposed, so both
    // directions are covered.
    catalogtest::db().exec(QStringLiteral(
        u"INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (20, 2020, 'Café del Mar', 1);"
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, Keywords) VALUES"
        " (2020, 'Zoe\u0308 Stone.mp3', '\\Chanson\\', 0, 'e\u0301te\u0301'),"
        " (2020, 'Zoe Stone.mp3', '\\', 0, 'ete');"));
    // Runs through SearchRunner, which hands back a failure in the outcome instead of throwing it.
    const auto names = [](const QString& sql) {
        SearchRunner runner;
        const SearchRunner::Outcome out = runner.run(sql);
        EXPECT_FALSE(out.error) << qPrintable(out.error ? out.error->boxText() : QString());
        QStringList n;
        for (const SearchResultRecord& r : out.records)
            n << r[SearchResultRecord::FileName];
        // Sorts by character code: the blank after "Zoe" comes before the combining mark, so the
        // plain name precedes the accented one in the expected lists.
        n.sort();
        return n;
    };
    FreeText byName;
    byName.text = QStringLiteral(u"zoë");
    byName.fields = {true, false, false, false, false, false, false, false};
    FreeText exact = byName;
    // The quotes keep the name together as one word. Without them the exact search would look for
    // files named just ZOË or just STONE.MP3.
    exact.text = QStringLiteral(u"\"ZOË STONE.MP3\"");
    exact.like = false;
    FreeText byTitle = byName;
    byTitle.text = QStringLiteral(u"\"cafe\u0301 del\"");
    byTitle.fields = {false, false, false, true, false, false, false, false};
    // The title cases find both files, since both belong to the disk. In the last case "_" has to
    // take the decomposed ë as one character, and it takes the plain e as well.
    const struct {
        QString sql;
        QStringList found;
    } cases[] = {
        {freeTextStatement(byName), {stone}},
        {freeTextStatement(exact), {stone}},
        {freeTextStatement(byTitle), {QStringLiteral("Zoe Stone.mp3"), stone}},
        {keywordStatement(QStringLiteral(u"ÉTÉ")), {stone}},
        {builderStatement(builderAdd({}, {}, QStringLiteral("CDS.Title"), 0, QStringLiteral(u"CAFE\u0301 DEL MAR"))),
         {QStringLiteral("Zoe Stone.mp3"), stone}},
        {builderStatement(QStringLiteral(u"[Paths.Filename] = 'zoë stone.mp3'")), {stone}},
        {builderStatement(QStringLiteral(u"[Paths.Filename] LIKE 'zo_ stone%'")),
         {QStringLiteral("Zoe Stone.mp3"), stone}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(names(k.sql), k.found) << qPrintable(k.sql);
}

// Hand-written SQL compares every text column of the catalogue as the
// program does: the same words with their accents typed either way, in either
// case, are one text to "=", IN, DISTINCT and GROUP BY.
TEST_F(Language, HandWrittenSqlComparesEveryTextColumnAsTheUserSeesIt)
{
    namespace every = tarnell::test::everytextcolumn;
    const QList<every::Column> columns = every::fill(catalogtest::db());
    // Guards against a list that has shrunk or come back empty, with which the loop below would
    // pass without testing much.
    ASSERT_GT(columns.size(), 25);
    SearchRunner runner;
    // A condition that is true for each row gives the number that the column conditions have to
    // reach. It is taken after fill(), so both counts see the same data.
    const qsizetype all = runner.run(builderStatement(QStringLiteral("1 = 1"))).records.size();
    // With no rows at all, the comparisons below would be 0 against 0 and prove nothing.
    ASSERT_GT(all, 0);
    for (const every::Column& column : columns) {
        const SearchRunner::Outcome out = runner.run(builderStatement(every::condition(column)));
        ASSERT_FALSE(out.error) << qPrintable(out.error->boxText());
        EXPECT_EQ(out.records.size(), all) << qPrintable(column.table + QLatin1Char('.') + column.name);
    }
}

// Whatever a user types, the words stay inside their text literals: every
// statement built from a random line prepares and runs. And it finds the same
// rows whether or not the engine's adapter puts the files' table first (" OR 0"
// keeps every join where it stands).
TEST_F(Language, RandomLinesAlwaysGiveStatementsThatRun)
{
    // Compares complete rows, not just names. NULL gets a marker of its own so that it differs
    // from an empty text, and the sort removes differences in order between rows with equal file
    // names.
    const auto rows = [](const QString& sql) {
        tarnell::db::Statement s = catalogtest::userQueries().prepareUserQuery(sql);
        QStringList out;
        while (s.step()) {
            QStringList row;
            for (int i = 0; i < s.columnCount(); ++i)
                row << (s.isNull(i) ? QStringLiteral("<null>") : s.text(i));
            out << row.join(QLatin1Char('|'));
        }
        out.sort();
        return out;
    };
    // OR 0 leaves the truth of the condition unchanged, NULL included. It has to stand at the end
    // of the WHERE part, hence the search for the last ORDER BY, which all three statement
    // builders write.
    const auto unmoved = [](QString sql) {
        const qsizetype order = sql.lastIndexOf(QStringLiteral(" ORDER BY"));
        return sql.insert(order, QStringLiteral(" OR 0"));
    };
    // The fixed seed produces the same lines on each run, so a failure can be repeated.
    QRandomGenerator rng(4242);
    // Mixes the signs of the query language with quotes, LIKE wildcards, comment and statement
    // separators. The two characters added at the end are a NUL and 0xD87D, a high surrogate that
    // never gets its low half.
    const QString alphabet = QStringLiteral("ab +-\"'%_[]()!;\\#&*.,=<>|/é`") + QChar(0) + QChar(0x1F600 >> 10 | 0xD800);
    for (int round = 0; round < 1500; ++round) {
        QString line;
        // Lengths run from 0 to 23. The lines do not pass through check(), so empty and very short
        // ones are built and run too.
        const int length = int(rng.bounded(24));
        for (int i = 0; i < length; ++i)
            line += alphabet.at(int(rng.bounded(int(alphabet.size()))));
        FreeText c;
        c.text = line;
        for (bool& f : c.fields)
            f = rng.bounded(2) == 1;
        // Makes sure that at least one field is on, since check() refuses a search without fields.
        c.fields[size_t(rng.bounded(8))] = true;
        c.like = rng.bounded(2) == 1;
        c.orJoin = rng.bounded(2) == 1;
        c.excludeEmpty = rng.bounded(2) == 1;
        for (const QString& sql : {freeTextStatement(c), keywordStatement(line),
                                   builderStatement(builderAdd({}, QStringLiteral("OR"), QStringLiteral("Paths.Note"),
                                                               int(rng.bounded(2)), line))}) {
            try {
                // Each statement runs twice, as built and with its joins held in place, and both
                // runs must give the same rows.
                ASSERT_EQ(rows(sql), rows(unmoved(sql))) << qPrintable(sql);
            } catch (const tarnell::Error& e) {
                // Reports the line and the statement, then ends the test, so one fault does not
                // repeat itself through the remaining rounds.
                ADD_FAILURE() << "line " << qPrintable(line) << ": " << qPrintable(e.boxText()) << "\n" << qPrintable(sql);
                return;
            }
        }
    }
}
