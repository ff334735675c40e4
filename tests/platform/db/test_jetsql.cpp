#include "platform/db/database.h"
#include "platform/db/jetsql.h"

#include <gtest/gtest.h>

using tarnell::Error;
using tarnell::db::jetsql::translate;

TEST(JetSql, TranslatesTheEngineDialect)
{
    const struct {
        const char* jet;
        const char* sqlite;
    } cases[] = {
        {"SELECT * FROM PATHS WHERE IsFolder = true AND ParentID = 0 ORDER BY Path",
         "SELECT * FROM PATHS WHERE IsFolder = -1 AND ParentID = 0 ORDER BY Path"},
        {"SELECT * FROM PATHS WHERE IsFolder = FALSE AND RootID = 3", "SELECT * FROM PATHS WHERE IsFolder = 0 AND RootID = 3"},
        {"SELECT TOP 1 * FROM PATHS", "SELECT  * FROM PATHS LIMIT 1"},
        {"SELECT DISTINCT TOP 5 Title FROM CDS ORDER BY Title;", "SELECT DISTINCT  Title FROM CDS ORDER BY Title LIMIT 5;"},
        {"SELECT a FROM (SELECT TOP 2 a FROM T ORDER BY a) WHERE a > 1",
         "SELECT a FROM (SELECT  a FROM T ORDER BY a LIMIT 2) WHERE a > 1"},
        {"SELECT [Paths.Filename], [CDS].[Title] FROM Paths", "SELECT [Paths].[Filename], [CDS].[Title] FROM Paths"},
        {"SELECT * FROM CDS WHERE Title = \"It's \"\"new\"\"\"", "SELECT * FROM CDS WHERE Title = 'It''s \"new\"'"},
        {"SELECT * FROM CDS WHERE Title = 'true TOP 1 [a.b] #1/1/2000#'",
         "SELECT * FROM CDS WHERE Title = 'true TOP 1 [a.b] #1/1/2000#'"},
        {"SELECT * FROM CDS WHERE Added > #7/14/2003# AND Added < #2003-07-15 18:30#",
         "SELECT * FROM CDS WHERE Added > '2003-07-14 00:00:00' AND Added < '2003-07-15 18:30:00'"},
        {"SELECT * FROM CDS WHERE LOANDATE = #1/2/2004 3:04:05 PM#", "SELECT * FROM CDS WHERE LOANDATE = '2004-01-02 15:04:05'"},
        {"SELECT T.True FROM T -- TRUE stays in comments\n", "SELECT T.True FROM T -- TRUE stays in comments\n"},
        {"SELECT TOP 2 * FROM T -- two", "SELECT  * FROM T LIMIT 2 -- two"},
        {"SELECT TOP 2 * FROM T /* open", "SELECT  * FROM T LIMIT 2 /* open"},
        {"SELECT LEN(FILENAME) FROM PATHS WHERE ((LEN(FILENAME) > 0) and (ext is null))",
         "SELECT LEN(FILENAME) FROM PATHS WHERE ((LEN(FILENAME) > 0) and (ext is null))"},
        // RIGHT JOIN: the sides change places around LEFT JOIN.
        {"SELECT * FROM (CATEGORIES RIGHT JOIN CDS ON CATEGORIES.CatID = CDS.CatID) LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO",
         "SELECT * FROM (CDS LEFT JOIN CATEGORIES ON CATEGORIES.CatID = CDS.CatID) LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO"},
        {"SELECT * FROM A right outer join B AS b ON A.x = b.x WHERE (1)", "SELECT * FROM B AS b LEFT JOIN A ON A.x = b.x WHERE (1)"},
        {"SELECT * FROM A INNER JOIN B ON A.x = B.x RIGHT JOIN (C INNER JOIN D ON C.z = D.z) ON B.y = C.y",
         "SELECT * FROM (C INNER JOIN D ON C.z = D.z) LEFT JOIN (A INNER JOIN B ON A.x = B.x) ON B.y = C.y"},
        {"SELECT * FROM T WHERE a IN (SELECT a FROM A RIGHT JOIN B ON A.k = B.k)",
         "SELECT * FROM T WHERE a IN (SELECT a FROM B LEFT JOIN A ON A.k = B.k)"},
        {"SELECT RIGHT(Title, 2) FROM CDS", "SELECT jet_right(Title, 2) FROM CDS"},
        // The dialect's functions under their own names; a column of such a name stays.
        {"SELECT Left(Title, 2), CDS.Date, Trim (x) FROM CDS WHERE IsNull(Note) AND Date() > D AND Len(x) > 0",
         "SELECT jet_left(Title, 2), CDS.Date, jet_trim (x) FROM CDS WHERE jet_isnull(Note) AND jet_date() > D AND Len(x) > 0"},
        {"SELECT Format(Added, 'yyyy') & Nz(Title) FROM CDS", "SELECT jetconcat(jet_format(Added, 'yyyy') , jet_nz(Title)) FROM CDS"},
        // & joins texts; arithmetic binds tighter, comparisons looser.
        {"SELECT Title & ' (' & nID & ')' FROM CDS",
         "SELECT jetconcat(jetconcat(jetconcat(Title , ' (') , nID) , ')') FROM CDS"},
        {"SELECT * FROM T WHERE a + 1 & -b * 2 = 'x' AND c", "SELECT * FROM T WHERE jetconcat(a + 1 , -b * 2) = 'x' AND c"},
        {"SELECT LEN(a) & [T.b] & (c) FROM T", "SELECT jetconcat(jetconcat(LEN(a) , [T].[b]) , (c)) FROM T"},
        {"SELECT TOP 3 T.a & \"&\" FROM T", "SELECT  jetconcat(T.a , '&') FROM T LIMIT 3"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(translate(QString::fromUtf8(k.jet)), QString::fromUtf8(k.sqlite)) << k.jet;
        EXPECT_EQ(translate(translate(QString::fromUtf8(k.jet))), QString::fromUtf8(k.sqlite)) << "again: " << k.jet;
    }
}

// A LEFT JOIN whose table the WHERE clause never lets be Null becomes an inner
// join that goes first; anything else keeps its order.
TEST(JetSql, PutsFirstAJoinTheConditionMakesInner)
{
    const QString from = QStringLiteral(
        "SELECT CATEGORIES.CATEGORY, Paths.*, CDS.* FROM (CATEGORIES RIGHT JOIN CDS ON CATEGORIES.CatID = CDS.CatID) "
        "LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO WHERE ");
    const QString reordered = QStringLiteral(
        "SELECT CATEGORIES.CATEGORY, Paths.*, CDS.* FROM Paths INNER JOIN CDS ON CDS.SerialNO = Paths.SerialNO "
        "LEFT JOIN CATEGORIES ON CATEGORIES.CatID = CDS.CatID WHERE ");
    const QString kept = QStringLiteral(
        "SELECT CATEGORIES.CATEGORY, Paths.*, CDS.* FROM (CDS LEFT JOIN CATEGORIES ON CATEGORIES.CatID = CDS.CatID) "
        "LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO WHERE ");
    const struct {
        const char* where;
        bool moves;
    } cases[] = {
        {"((Paths.Filename LIKE '%a%')) ORDER BY Paths.Filename;", true},
        {"[Paths.Keywords] LIKE 'x' AND CDS.Title LIKE 'y'", true},
        {"((Paths.Note LIKE '%a%' OR CDS.Title LIKE '%a%') AND NOT (LEN(Paths.Filename) = 0 OR Paths.Filename IS NULL))", true},
        {"NOT Paths.Filename IS NULL", true},
        {"Paths.Size > 10 OR 5 < Paths.Size", true},
        {"((Paths.Note LIKE '%a%' OR CDS.Title LIKE '%a%'))", false},
        {"CDS.Title LIKE 'a' AND (CDS.Description LIKE 'b')", false},
        {"Paths.Filename IS NULL", false},
        {"NOT (Paths.Filename LIKE 'a')", false},
        {"ifnull(Paths.Filename, '') = ''", false},
        {"Paths.Size BETWEEN 1 AND 5", false},
        // A test after the comparison can make its Null true.
        {"Paths.Filename LIKE 'x' IS NULL", false},
        {"Paths.Size = 1 IS NOT 1", false},
        {"1 IS 2 < Paths.Size", false},
        {"Paths.Size = 1 NOT IN (2)", false},
        {"Paths.Size = (SELECT 1 WHERE 2 IS NULL)", true},
        {"CATEGORIES.CATEGORY = 'x'", false},
    };
    for (const auto& k : cases) {
        const QString where = QString::fromUtf8(k.where);
        EXPECT_EQ(translate(from + where).simplified(), ((k.moves ? reordered : kept) + translate(where)).simplified()) << k.where;
        EXPECT_EQ(translate(translate(from + where)), translate(from + where)) << k.where;
    }
    // Only the plain shape: the columns of "*" come in FROM order; a condition
    // naming the middle table, or a column without its table, keeps the order.
    for (const char* sql : {
             "SELECT * FROM A LEFT JOIN B ON A.k = B.k WHERE B.x = 1",
             "SELECT A.* FROM (A LEFT JOIN C ON A.c = C.c) LEFT JOIN B ON C.k = B.k WHERE B.x = 1",
             "SELECT A.* FROM A LEFT JOIN B ON k = B.k WHERE B.x = 1",
             "SELECT A.* FROM A, B LEFT JOIN C ON A.k = C.k WHERE C.x = 1",
             "SELECT count(A.x) FROM A LEFT JOIN B ON A.k = B.k WHERE B.x = 1 GROUP BY A.y",
         }) {
        EXPECT_EQ(translate(QString::fromLatin1(sql)), QString::fromLatin1(sql)) << sql;
    }
    EXPECT_EQ(translate(QStringLiteral("SELECT A.x FROM A AS p LEFT OUTER JOIN [B] q ON p.k = q.k WHERE q.x = 1")).simplified(),
              QStringLiteral("SELECT A.x FROM [B] q INNER JOIN A AS p ON p.k = q.k WHERE q.x = 1"));
}

TEST(JetSql, KeepsANulCharacterInsideItsText)
{
    const QString sql = QStringLiteral("SELECT * FROM T WHERE a LIKE '%x") + QChar(0) + QStringLiteral("y%'");
    EXPECT_EQ(translate(sql), QStringLiteral("SELECT * FROM T WHERE a LIKE ('%x' || char(0) || 'y%')"));
    EXPECT_EQ(translate(translate(sql)), translate(sql));
    // After a name the parentheses would make a call of it (Left('...')).
    for (const char* before : {"SELECT Title ", "SELECT * FROM T LEFT", "SELECT [a] "})
        EXPECT_THROW(translate(QString::fromLatin1(before) + QStringLiteral("'a") + QChar(0) + QStringLiteral("b'")), Error)
            << before;
}

TEST(JetSql, RefusesWhatItCannotRead)
{
    for (const char* bad : {"SELECT 'open", "SELECT [open", "SELECT * FROM T WHERE d = #1/2/2003",
                            "SELECT * FROM T WHERE d = #yesterday#", "SELECT TOP x * FROM T",
                            "SELECT TOP 10 PERCENT * FROM T", "SELECT TOP 1 DISTINCT TOP 2 a FROM T", "SELECT \"open",
                            "SELECT & a FROM T", "SELECT a & FROM T", "SELECT * FROM A RIGHT JOIN B",
                            "SELECT * FROM RIGHT JOIN B ON x"}) {
        try {
            translate(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), tarnell::db::kStatementError) << bad;
        }
    }
    EXPECT_THROW(translate(QStringLiteral("SELECT 1") + QChar(0) + QStringLiteral(" OR 1")), Error)
        << "a NUL would end the statement early";
}

// The catalogue's texts in a query compare as the program compares them: the
// program's collation on every reference to a text column where it decides
// something, never on number columns (their indexes still serve), names of
// result columns as the engine gave them before.
TEST(JetSql, NamesTheProgramsCollationOnTextColumns)
{
    using tarnell::db::jetsql::TextColumns;
    TextColumns columns;
    for (const char* c : {"ID", "SerialNO", "nID", "CatID", "Added"})
        columns.add(QStringLiteral("CDS"), QString::fromLatin1(c), false);
    for (const char* c : {"Title", "Description", "FILENAME"})
        columns.add(QStringLiteral("CDS"), QString::fromLatin1(c), true);
    for (const char* c : {"SerialNO", "SIZE"})
        columns.add(QStringLiteral("PATHS"), QString::fromLatin1(c), false);
    for (const char* c : {"Filename", "Path"})
        columns.add(QStringLiteral("PATHS"), QString::fromLatin1(c), true);
    columns.add(QStringLiteral("CATEGORIES"), QStringLiteral("CatID"), false);
    columns.add(QStringLiteral("CATEGORIES"), QStringLiteral("CATEGORY"), true);
    columns.add(QStringLiteral("Scores"), QStringLiteral("Title"), false); // another tool's table

    const struct {
        const char* jet;
        const char* sqlite;
    } cases[] = {
        {"SELECT * FROM CDS WHERE Title = 'x' AND nID = 5 AND Added > #1/2/2003#",
         "SELECT * FROM CDS WHERE Title COLLATE JET_NOCASE = 'x' AND nID = 5 AND Added > '2003-01-02 00:00:00'"},
        {"SELECT TOP 2 Title, nID FROM CDS WHERE ISAUDIODISC = True ORDER BY Title DESC",
         "SELECT  Title, nID FROM CDS WHERE ISAUDIODISC = -1 ORDER BY Title COLLATE JET_NOCASE DESC LIMIT 2"},
        {"SELECT DISTINCT Title, title t, CDS.FILENAME AS f, nID FROM CDS",
         "SELECT DISTINCT Title COLLATE JET_NOCASE AS `Title`, title COLLATE JET_NOCASE t, CDS.FILENAME COLLATE "
         "JET_NOCASE AS f, nID FROM CDS"},
        {"SELECT max(Title), count(DISTINCT Paths.Filename) AS n, UCase(Path) FROM CDS, Paths",
         "SELECT max(Title COLLATE JET_NOCASE) AS `max(Title)`, count(DISTINCT Paths.Filename COLLATE JET_NOCASE) AS "
         "n, jet_ucase(Path COLLATE JET_NOCASE) AS `jet_ucase(Path)` FROM CDS, Paths"},
        {"SELECT * FROM PATHS WHERE Filename IN (SELECT Title FROM CDS WHERE nID IN (1, 2)) OR Path IN ('a', 'b')",
         "SELECT * FROM PATHS WHERE Filename COLLATE JET_NOCASE IN (SELECT Title COLLATE JET_NOCASE AS `Title` FROM "
         "CDS WHERE nID IN (1, 2)) OR Path COLLATE JET_NOCASE IN ('a', 'b')"},
        {"SELECT CATEGORY, count(*) FROM CATEGORIES GROUP BY CATEGORY HAVING CATEGORY <> 'x'",
         "SELECT CATEGORY, count(*) FROM CATEGORIES GROUP BY CATEGORY COLLATE JET_NOCASE HAVING CATEGORY COLLATE "
         "JET_NOCASE <> 'x'"},
        {"SELECT p.Filename FROM PATHS AS p WHERE p.Filename LIKE 'a%' AND p.SIZE > 3",
         "SELECT p.Filename FROM PATHS AS p WHERE p.Filename COLLATE JET_NOCASE LIKE 'a%' AND p.SIZE > 3"},
        {"SELECT * FROM Paths WHERE [Paths.Filename] = 'a' AND `Path` = 'b' AND Filename COLLATE BINARY = 'c'",
         "SELECT * FROM Paths WHERE [Paths].[Filename] COLLATE JET_NOCASE = 'a' AND `Path` COLLATE JET_NOCASE = 'b' AND "
         "Filename COLLATE BINARY = 'c'"},
        {"SELECT Title FROM CDS UNION SELECT Filename FROM PATHS ORDER BY 1",
         "SELECT Title COLLATE JET_NOCASE AS `Title` FROM CDS UNION SELECT Filename COLLATE JET_NOCASE AS "
         "`Filename` FROM PATHS ORDER BY 1"},
        {"SELECT CDS.*, PATHS.Path FROM CDS INNER JOIN PATHS ON CDS.Title = PATHS.Filename AND CDS.SerialNO = "
         "PATHS.SerialNO LEFT JOIN CATEGORIES c ON c.CatID = CDS.CatID WHERE PATHS.Path = '\\'",
         "SELECT CDS.*, PATHS.Path FROM CDS INNER JOIN PATHS ON CDS.Title COLLATE JET_NOCASE = PATHS.Filename COLLATE "
         "JET_NOCASE AND CDS.SerialNO = PATHS.SerialNO LEFT JOIN CATEGORIES c ON c.CatID = CDS.CatID WHERE PATHS.Path "
         "COLLATE JET_NOCASE = '\\'"},
        // The same name as a number in another tool's table: as that table has it.
        {"SELECT * FROM Scores WHERE Title = 1", "SELECT * FROM Scores WHERE Title = 1"},
        {"SELECT * FROM CDS, Scores s WHERE CDS.Title = 'a' AND s.Title > 1",
         "SELECT * FROM CDS, Scores s WHERE CDS.Title COLLATE JET_NOCASE = 'a' AND s.Title > 1"},
        {"SELECT CAST(Title AS TEXT) AS t, CASE Title WHEN 'a' THEN 1 END AS k FROM CDS",
         "SELECT CAST(Title COLLATE JET_NOCASE AS TEXT) AS t, CASE Title COLLATE JET_NOCASE WHEN 'a' THEN 1 END AS k "
         "FROM CDS"},
        {"WITH t(x) AS (SELECT Title FROM CDS) SELECT x FROM t WHERE x = 'a'",
         "WITH t(x) AS (SELECT Title COLLATE JET_NOCASE AS `Title` FROM CDS) SELECT x FROM t WHERE x = 'a'"},
        {"SELECT * FROM (SELECT Title AS T FROM CDS) WHERE T = 'a'",
         "SELECT * FROM (SELECT Title COLLATE JET_NOCASE AS T FROM CDS) WHERE T = 'a'"},
        {"SELECT (SELECT Title FROM CDS WHERE nID = 1), nID FROM CDS",
         "SELECT (SELECT Title COLLATE JET_NOCASE AS `Title` FROM CDS WHERE nID = 1) AS `(SELECT Title FROM CDS WHERE "
         "nID = 1)`, nID FROM CDS"},
        {"EXPLAIN QUERY PLAN SELECT nID FROM CDS WHERE Title = 'a'",
         "EXPLAIN QUERY PLAN SELECT nID FROM CDS WHERE Title COLLATE JET_NOCASE = 'a'"},
        {"INSERT INTO CDS (Title) VALUES ('a')", "INSERT INTO CDS (Title) VALUES ('a')"},
    };
    for (const auto& k : cases) {
        const QString once = translate(QString::fromUtf8(k.jet), columns);
        EXPECT_EQ(once.toStdString(), std::string(k.sqlite)) << k.jet;
        EXPECT_EQ(translate(once, columns), once) << "again: " << k.jet;
    }

    // Parentheses far deeper than the engine reads are read no deeper (the
    // engine refuses the statement); nothing runs out of stack.
    const int depth = 100000;
    const QString deep = QStringLiteral("SELECT * FROM CDS WHERE ") + QString(depth, QLatin1Char('('))
        + QStringLiteral("Title = 'a'") + QString(depth, QLatin1Char(')'));
    const QString read = translate(deep, columns);
    EXPECT_EQ(read.size(), deep.size());
    const QString shallow = QStringLiteral("SELECT * FROM CDS WHERE ((Title = 'a'))");
    EXPECT_EQ(translate(shallow, columns), QStringLiteral("SELECT * FROM CDS WHERE ((Title COLLATE JET_NOCASE = 'a'))"));
}
