// The template against the catalogue's tables at version 13, and the rules the
// readers of the tree rely on.

#include "tests/app/catalogue/catalogtest.h"

#include "app/catalogue/schema.h"
#include "platform/core/storedpath.h"
#include "platform/db/catalogfile.h"
#include "platform/db/jetsql.h"

#include <QFile>
#include <QTemporaryDir>

using namespace catalogtest;
using tarnell::Error;
using tarnell::db::Statement;

namespace {

// The tables as the catalogue defines them: name, declared type, not Null,
// default, identity. Written out here, not taken from the code.
struct Col {
    const char* name;
    const char* type;
    bool notNull;
    const char* dflt;
    bool identity;
};
// SQLite itself does not enforce the length in a declared type; the tests further down check that
// longer texts are refused.
const char* const V255 = "VARCHAR(255)";
const char* const V50 = "VARCHAR(50)";
const char* const MEMO = "TEXT";
const char* const DATE = "DATETIME";

// The order of the columns is part of the expectation: the comparison goes by position, so a
// column added or moved in the template must be added or moved at the same place here.
const std::vector<std::pair<const char*, std::vector<Col>>> expected = {
    {"CDS",
     {{"ID", "INTEGER", false, nullptr, true},       {"SerialNO", "INTEGER", false, nullptr, false},
      {"Title", V255, false, nullptr, false},         {"Description", MEMO, false, nullptr, false},
      {"DiskType", V255, false, nullptr, false},      {"CatID", "INTEGER", false, nullptr, false},
      {"TotalSize", "REAL", false, nullptr, false},   {"ItemsCount", "INTEGER", false, nullptr, false},
      {"Added", DATE, false, nullptr, false},         {"LOANERID", "INTEGER", false, nullptr, false},
      {"LOANDATE", DATE, false, nullptr, false},      {"RETURNDATE", DATE, false, nullptr, false},
      {"FILE", "BLOB", false, nullptr, false},        {"FILENAME", V255, false, nullptr, false},
      {"ISAUDIODISC", "INTEGER", false, nullptr, false}, {"nID", "INTEGER", false, nullptr, false},
      {"LOANERNOTE", MEMO, false, nullptr, false}}},
    {"PATHS",
     {{"SerialNO", "INTEGER", false, nullptr, false},   {"Filename", V255, false, nullptr, false},
      {"Path", V255, false, nullptr, false},             {"ISFolder", "INTEGER", true, "0", false},
      {"ParentID", "INTEGER", false, "0", false},        {"RootID", "INTEGER", false, "0", false},
      {"HasChilds", "INTEGER", true, "0", false},        {"Note", MEMO, false, nullptr, false},
      {"CreatedDate", DATE, false, nullptr, false},      {"ModifiedDate", DATE, false, nullptr, false},
      {"FileVersion", V255, false, nullptr, false},      {"SIZE", "REAL", false, nullptr, false},
      {"TRACKINFO", V255, false, nullptr, false},        {"Keywords", V255, false, nullptr, false},
      {"EXT", V255, false, nullptr, false}}},
    {"CATEGORIES", {{"CatID", "INTEGER", false, nullptr, true}, {"CATEGORY", V255, false, nullptr, false}}},
    {"DBINFO",
     {{"NAME", V255, false, nullptr, false},
      {"Created", DATE, false, nullptr, false},
      {"Description", MEMO, false, nullptr, false},
      {"VERSION", "INTEGER", false, nullptr, false}}},
    {"ADDRESSES",
     {{"LOANERID", "INTEGER", false, nullptr, true}, {"FIRSTNAME", V50, true, nullptr, false},
      {"LASTNAME", V50, false, nullptr, false},      {"PHONE", V50, false, nullptr, false},
      {"MOBILEPHONE", V50, false, nullptr, false},   {"ADDRESS1", V50, false, nullptr, false},
      {"ADDRESS2", V50, false, nullptr, false},      {"ZIP", V50, false, nullptr, false},
      {"CITY", V50, false, nullptr, false},          {"COUNTRY", V50, false, nullptr, false},
      {"EMAIL", V50, false, nullptr, false},         {"WEBSITE", V50, false, nullptr, false}}},
    {"CustomProperties",
     {{"SerialNO", "INTEGER", false, nullptr, false},
      {"PropName", V50, false, nullptr, false},
      {"eValue", V255, false, nullptr, false}}},
    {"LoanerHistory",
     {{"ID", "INTEGER", false, nullptr, true},        {"LOANERNAME", V255, false, nullptr, false},
      {"LOANEDDATE", DATE, false, nullptr, false},     {"RETURNDATE", DATE, false, nullptr, false},
      {"COMMENTS", MEMO, false, nullptr, false},       {"SERIALNO", "INTEGER", false, nullptr, false},
      {"ACTUALRETURNDATE", DATE, false, nullptr, false}, {"LOANERID", "INTEGER", false, nullptr, false}}},
};

// Runs the SQL on db() as it stands, without going through prepareUserQuery, and returns the first
// number. It is meant for SELECT count(*), which yields a row even for an empty table; that is why
// the result of step is not looked at.
qint64 count(const QString& sql)
{
    Statement s = db().prepare(sql);
    s.step();
    return s.integer(0);
}

struct Template : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override { openShared(newCatalogue(dir)); }
    void TearDown() override { resetShared(); }
};

} // namespace

TEST_F(Template, HoldsEveryTableOfVersion13ColumnByColumn)
{
    for (const auto& [table, columns] : expected) {
        SCOPED_TRACE(table);
        Statement info = db().prepare(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
        // Lives outside the loop because its final value is compared with the length of the list:
        // a column too many stops at the ASSERT inside, a column too few shows after the loop.
        size_t i = 0;
        for (; info.step(); ++i) {
            // Has to end the test and not just record a failure, since columns[i] would otherwise
            // read past the end.
            ASSERT_LT(i, columns.size()) << "extra column " << info.text(QStringLiteral("name")).toStdString();
            const Col& c = columns[i];
            EXPECT_EQ(info.text(QStringLiteral("name")), QLatin1String(c.name));
            EXPECT_EQ(info.text(QStringLiteral("type")), QLatin1String(c.type)) << c.name;
            EXPECT_EQ(info.integer(QStringLiteral("notnull")) != 0, c.notNull) << c.name;
            EXPECT_EQ(info.isNull(QStringLiteral("dflt_value")), c.dflt == nullptr) << c.name;
            if (c.dflt) {
                EXPECT_EQ(info.text(QStringLiteral("dflt_value")), QLatin1String(c.dflt)) << c.name;
            }
            EXPECT_EQ(info.integer(QStringLiteral("pk")) == 1, c.identity) << c.name;
        }
        EXPECT_EQ(i, columns.size()) << "columns missing";
        Statement sql = db().prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"));
        sql.bind(1, QString::fromLatin1(table));
        ASSERT_TRUE(sql.step());
        EXPECT_EQ(sql.text(0).contains(QStringLiteral("AUTOINCREMENT")),
                  std::any_of(columns.begin(), columns.end(), [](const Col& c) { return c.identity; }))
            << "identities count up and are never reused";
    }

    // Category 1 and nothing else; no DBINFO row, so the properties window adds it.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CATEGORIES WHERE CatID = 1")), 1);
    for (const char* t : {"CDS", "PATHS", "ADDRESSES", "LoanerHistory", "CustomProperties", "DBINFO"})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(t)), 0) << t;
    db().exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('Jazz')"));
    EXPECT_EQ(db().lastInsertRowId(), 2);

    // Plain file with the default password: opens as such and "has no password".
    EXPECT_FALSE(tarnell::catalogue::DBHasPassword(Globals::CurrentCatalogPath));
    QFile f(Globals::CurrentCatalogPath);
    f.open(QIODevice::ReadOnly);
    // The header is 15 characters and a zero byte. The size 16 is passed because a QByteArray made
    // from the bare literal would end before the zero.
    EXPECT_EQ(f.read(16), QByteArray("SQLite format 3\0", 16));
}

TEST_F(Template, TextsHoldAtMostTheirLengthAndCompareWithoutCase)
{
    const auto add = [](const QString& keywords) {
        db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, Keywords) VALUES (1, 'f', '\\', ?)"))
            .bind(1, keywords)
            .run();
    };
    // This letter takes two bytes in UTF-8, so the text has 510 bytes and still fits: the limit
    // counts characters.
    add(QString(255, QChar(0x00E9)));
    try {
        add(QString(256, QLatin1Char('k')));
        ADD_FAILURE() << "a 256-character keyword text was stored";
    } catch (const Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("Keywords"))) << e.description().toStdString();
    }
    // The columns are SQLite's NOCASE, which folds ASCII letters in every
    // tool; the program and what users type compare every letter folded.
    db().exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('Ärger')"));
    db().exec(QStringLiteral("INSERT INTO CDS (Title, Description) VALUES ('x', 'Live in Montréal')"));
    // The same count through prepareUserQuery, to set the two ways of folding case side by side;
    // -1, which no count can be, marks a query without a row.
    const auto users = [](const QString& sql) {
        tarnell::db::Statement s = userQueries().prepareUserQuery(sql);
        return s.step() ? s.integer(0) : -1;
    };
    // Ärger and ÄRGER differ in ASCII letters alone, so NOCASE finds the row. With a small ä the
    // first letter differs outside ASCII: the plain query gives 0, the user's query 1.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CATEGORIES WHERE CATEGORY = 'ÄRGER'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CATEGORIES WHERE CATEGORY = 'äRGER'")), 0);
    EXPECT_EQ(users(QStringLiteral("SELECT count(*) FROM CATEGORIES WHERE CATEGORY = 'äRGER'")), 1);
    // Description, declared TEXT, follows the same rule: MONTRéAL keeps the small é and matches on
    // db(), while MONTRÉAL needs the full folding.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CDS WHERE Description = 'LIVE IN MONTRéAL'")), 1);
    EXPECT_EQ(users(QStringLiteral("SELECT count(*) FROM CDS WHERE Description = 'LIVE IN MONTRÉAL'")), 1);
}

// A text column holds as many characters as SQLite counts; the columns that
// hold names from a medium twice as many, for the longest name the file
// system holds with no byte of UTF-8 (each kept as the character shown and its
// tag). One more is refused, naming the column.
TEST_F(Template, NameColumnsHoldTheLongestNameTheFileSystemHolds)
{
    // 0xE9 opens a multi-byte sequence in UTF-8 but is never followed by a continuation byte here,
    // so none of the 255 bytes is valid. Each becomes three QChars, 765 in all, two of which form
    // one character for SQLite: 2 * 255 = 510, the limit of the name columns.
    const QString longest = tarnell::storedpath::nameFromNative(QByteArray(255, '\xE9'));
    ASSERT_EQ(longest.size(), 3 * 255);
    const struct {
        const char* table;
        const char* column;
        int most;
    } cases[] = {
        {"PATHS", "Filename", 510}, {"PATHS", "Path", 510},     {"PATHS", "EXT", 510},
        {"PATHS", "Keywords", 255}, {"PATHS", "TRACKINFO", 255}, {"CDS", "FILENAME", 255},
        {"CDS", "Title", 255},      {"ADDRESSES", "CITY", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // FIRSTNAME may not be Null, so an insert into ADDRESSES has to fill it too; otherwise it
        // would fail for that reason and not for the length of CITY.
        const QString insert = QStringLiteral("INSERT INTO %1 (%2%3) VALUES (?%4)")
                                   .arg(QLatin1String(c.table), QLatin1String(c.column),
                                        QLatin1String(c.table == QLatin1String("ADDRESSES") ? ", FIRSTNAME" : ""),
                                        QLatin1String(c.table == QLatin1String("ADDRESSES") ? ", 'x'" : ""));
        if (c.most == 510)
            db().prepare(insert).bind(1, longest).run();
        // 510 of these letters are 1020 bytes in UTF-8 and must be stored, while the 511 ASCII
        // letters after them are refused. A limit counted in bytes would turn that round.
        db().prepare(insert).bind(1, QString(c.most, QChar(0x00FC))).run();
        try {
            db().prepare(insert).bind(1, QString(c.most + 1, QLatin1Char('k'))).run();
            ADD_FAILURE() << "a text of " << c.most + 1 << " characters was stored";
        } catch (const Error& e) {
            EXPECT_TRUE(e.description().contains(QLatin1String(c.column))) << e.description().toStdString();
        }
    }
}

TEST_F(Template, TreeSelectionsGiveTheRowsOfTheTree)
{
    // A disk: \ (0) with \Music\ (1), \Music\Jazz\ (2), \Docs\ (3); files in
    // the root, in Music and in Jazz; and an audio disc's track rows, which set
    // neither ISFolder nor RootID nor ParentID.
    const qint32 disk = 7001;
    // A folder row carries its own number in root and the number of the folder above in parent, -1
    // for the root folder. A file row carries the number of its folder in root and 0 in parent,
    // wherever it lies: so what.mp3 in folder 2 has root 2 and parent 0.
    struct Row {
        const char* filename;
        const char* path;
        bool folder;
        int parent;
        int root;
    };
    const Row rows[] = {
        {"", "\\", true, -1, 0},           {"", "\\Music\\", true, 0, 1},     {"", "\\Music\\Jazz\\", true, 1, 2},
        {"", "\\Docs\\", true, 0, 3},      {"readme.txt", "\\", false, 0, 0}, {"a.mp3", "\\Music\\", false, 0, 1},
        {"b.mp3", "\\Music\\", false, 0, 1}, {"so what.mp3", "\\Music\\Jazz\\", false, 0, 2},
    };
    Statement add = db().prepare(QStringLiteral(
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, SIZE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Row& r : rows) {
        add.bindAll(disk, QString::fromUtf8(r.filename), QString::fromUtf8(r.path), r.folder, r.parent, r.root,
                    r.folder && r.root < 2, r.folder ? 0.0 : 1234.0);
        add.run();
        // A statement that has been stepped takes no new values in SQLite until it is reset.
        add.reset();
    }
    for (const char* track : {"TRACK01.cda", "TRACK02.cda"})
        db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, SIZE, TRACKINFO) VALUES (7002, ?, '\\', 10, 'x')"))
            .bind(1, track)
            .run();

    // Gives the rows as Filename@Path and goes through prepareUserQuery, so that the conditions
    // may say true and false. In plain SQLite true is 1, and IsFolder = true would miss folders
    // stored as -1.
    const auto select = [&](qint32 serial, const QString& where) {
        Statement s = userQueries().prepareUserQuery(QStringLiteral("SELECT Filename, Path FROM PATHS WHERE SerialNO = ")
                                            + QString::number(serial) + QStringLiteral(" AND ") + where);
        QStringList out;
        while (s.step())
            out << s.text(0) + QLatin1Char('@') + s.text(1);
        return out;
    };
    // Subfolders are found by ParentID, files by RootID. The root folder has ParentID -1, so it
    // does not turn up among its own children; it shares RootID 0 with the files in it, so these
    // need the IsFolder test as well. The audio tracks come out as files of the root because the
    // columns they leave unset take the default 0.
    const struct {
        qint32 serial;
        const char* where;
        QStringList rows;
    } cases[] = {
        {disk, "IsFolder = true AND ParentID = 0 ORDER BY Path", {"@\\Docs\\", "@\\Music\\"}},
        {disk, "IsFolder = true AND ParentID = 1 ORDER BY Path", {"@\\Music\\Jazz\\"}},
        {disk, "IsFolder = FALSE AND RootID = 1 ORDER BY Filename", {"a.mp3@\\Music\\", "b.mp3@\\Music\\"}},
        {disk, "IsFolder = FALSE AND RootID = 0", {"readme.txt@\\"}},
        {disk, "ISFOLDER = TRUE ORDER BY ROOTID,PATH", {"@\\", "@\\Music\\", "@\\Music\\Jazz\\", "@\\Docs\\"}},
        {disk, "RootID = 0 AND ParentID = -1", {"@\\"}},
        {disk, "Path = '\\music\\' AND Filename = ''", {"@\\Music\\"}},
        {7002, "IsFolder = FALSE AND RootID = 0 ORDER BY Filename", {"TRACK01.cda@\\", "TRACK02.cda@\\"}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(select(k.serial, QString::fromUtf8(k.where)), k.rows) << k.where;

    // All rows in tree order, and the YESNO values as stored.
    EXPECT_EQ(select(disk, QStringLiteral("1 = 1 ORDER BY ROOTID,FILENAME")).size(), 8);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM PATHS WHERE ISFolder NOT IN (-1, 0) OR HasChilds NOT IN (-1, 0)")), 0);
    // EXT: the text after the last dot, the whole name without a dot, the empty
    // text (not Null) after a final dot; rows that write none keep Null.
    Statement file = db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, RootID, EXT) VALUES (7003, ?, '\\', 0, ?)"));
    for (const char* name : {"a.tar.gz", "README", "ends."}) {
        const QString n = QString::fromUtf8(name);
        file.bindAll(n, QLTModule::GetExtension(n, false)).run();
        file.reset();
    }
    Statement ext = db().prepare(QStringLiteral("SELECT Filename, EXT FROM PATHS WHERE SerialNO IN (7002, 7003) ORDER BY SerialNO, Filename"));
    QStringList exts;
    while (ext.step())
        exts << ext.text(0) + QLatin1Char('=') + (ext.isNull(1) ? QStringLiteral("<null>") : ext.text(1));
    // That ends. comes before README is due to the NOCASE column; compared by bytes, the capital R
    // would come first of the three.
    EXPECT_EQ(exts, (QStringList{"TRACK01.cda=<null>", "TRACK02.cda=<null>", "a.tar.gz=gz", "ends.=", "README=README"}));

    // A folder row copied with Null in Filename is not found by the empty name.
    db().exec(QStringLiteral("UPDATE PATHS SET Filename = NULL WHERE RootID = 3 AND ISFolder"));
    EXPECT_TRUE(select(disk, QStringLiteral("Path = '\\Docs\\' AND Filename = ''")).isEmpty());
}
