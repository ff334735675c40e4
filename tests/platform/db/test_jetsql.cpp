/*
 * Holds the query translation to exact texts: a statement in the engine's dialect goes in, and the
 * SQLite text that comes out is compared with a written answer. Most checks translate the result a
 * second time and expect it unchanged, so a statement already translated may pass through again
 * without harm. Input the translation can't read must raise Error, with a known number or message.
 * The last test covers a separate rewrite, which asks a callback for the name of a table to read
 * in place of a left-joined one. No database is opened here; the statements are compared as text
 * and never run.
 */
#include "platform/db/database.h"
#include "platform/db/jetsql.h"

#include <gtest/gtest.h>

using tarnell::Error;
using tarnell::db::jetsql::translate;

// Each row isolates one rule of the dialect or a place where that rule must hold back, such as a
// keyword inside a quoted text, a comment or a qualified column name. The whole output is
// compared, so a change in spacing fails as surely as a change in meaning.
TEST(JetSql, TranslatesTheEngineDialect)
{
    // The row count of TOP moves to the end of its own SELECT: before a closing parenthesis, a
    // semicolon or a trailing comment. Put after "-- two", LIMIT 2 would be part of the comment
    // and limit nothing. Chained right joins turn from the inside out: A RIGHT JOIN B gives B LEFT
    // JOIN A, which then becomes the parenthesized right side of C LEFT JOIN, and that in turn of
    // D LEFT JOIN.
    const struct {
        // Dates between # signs are read month first when written with slashes, so #1/2/2004
        // 3:04:05 PM# is the second of January at 15:04:05; a missing time becomes midnight.
        const char* jet;
        // Blanks around removed words stay, so "SELECT TOP 1 *" leaves two spaces before the star,
        // and an "&" turned into a comma keeps the blank on either side of it.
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
        {"SELECT * FROM A RIGHT JOIN B ON a1 RIGHT JOIN C ON a2 RIGHT OUTER JOIN D ON a3, E RIGHT JOIN F ON a4",
         "SELECT * FROM D LEFT JOIN (C LEFT JOIN (B LEFT JOIN A ON a1) ON a2) ON a3, F LEFT JOIN E ON a4"},
        {"SELECT * FROM A RIGHT JOIN (B RIGHT JOIN C ON b) ON a", "SELECT * FROM (C LEFT JOIN B ON b) LEFT JOIN A ON a"},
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
        {"SELECT a & (b & c) & f(d & e) & (g) FROM T",
         "SELECT jetconcat(jetconcat(jetconcat(a , (jetconcat(b , c))) , f(jetconcat(d , e))) , (g)) FROM T"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(translate(QString::fromUtf8(k.jet)), QString::fromUtf8(k.sqlite)) << k.jet;
        // The second pass meets the first one's output: LIMIT, jet_left, jetconcat and
        // [Paths].[Filename] must be taken as they stand and not be rewritten once more.
        EXPECT_EQ(translate(translate(QString::fromUtf8(k.jet))), QString::fromUtf8(k.sqlite)) << "again: " << k.jet;
    }
}

// A LEFT JOIN whose table the WHERE clause never lets be Null becomes an inner
// join that goes first; anything else keeps its order.
TEST(JetSql, PutsFirstAJoinTheConditionMakesInner)
{
    // The condition comes last, so each case only has to append its own WHERE text. The result
    // columns are listed by table, so their order doesn't depend on the order of the joins.
    const QString from = QStringLiteral(
        "SELECT CATEGORIES.CATEGORY, Paths.*, CDS.* FROM (CATEGORIES RIGHT JOIN CDS ON CATEGORIES.CatID = CDS.CatID) "
        "LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO WHERE ");
    // A CDS row without a match in Paths has only Nulls for Paths. If the condition can't be true
    // for such a row, WHERE drops it anyway, and an inner join starting from Paths gives the same
    // rows. The join to CATEGORIES depends on CDS alone, so it can follow.
    const QString reordered = QStringLiteral(
        "SELECT CATEGORIES.CATEGORY, Paths.*, CDS.* FROM Paths INNER JOIN CDS ON CDS.SerialNO = Paths.SerialNO "
        "LEFT JOIN CATEGORIES ON CATEGORIES.CatID = CDS.CatID WHERE ");
    // This differs from the input even when nothing moves, because the RIGHT JOIN is still turned
    // into a LEFT JOIN.
    const QString kept = QStringLiteral(
        "SELECT CATEGORIES.CATEGORY, Paths.*, CDS.* FROM (CDS LEFT JOIN CATEGORIES ON CATEGORIES.CatID = CDS.CatID) "
        "LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO WHERE ");
    const struct {
        const char* where;
        // True when the Paths join must go first. For a Null Filename, NOT (LEN(Paths.Filename) =
        // 0 OR Paths.Filename IS NULL) is NOT (Null OR true), which is false, so the join moves.
        // An OR with CDS.Title can still be true for such a row, so the order stays. False doesn't
        // prove that a Null row passes: BETWEEN would reject it too, yet the order is kept.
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
        // The condition is translated alone for the expected text, since it may hold dialect of
        // its own, such as [Paths.Keywords]. Runs of blanks are collapsed on both sides, so
        // spacing left by the moved joins doesn't count.
        EXPECT_EQ(translate(from + where).simplified(), ((k.moves ? reordered : kept) + translate(where)).simplified()) << k.where;
        // Here the spacing does count: a statement whose joins were already reordered must come
        // back character for character.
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
        // None of these holds anything else to translate, so the input is its own expected answer.
        // The comma list and the grouped count are kept as well, though their conditions also
        // compare the joined table with a value.
        EXPECT_EQ(translate(QString::fromLatin1(sql)), QString::fromLatin1(sql)) << sql;
    }
    // An alias travels with its table: "[B] q" moves to the front as a unit, and the condition is
    // matched through q, not B. The OUTER keyword goes away with LEFT.
    EXPECT_EQ(translate(QStringLiteral("SELECT A.x FROM A AS p LEFT OUTER JOIN [B] q ON p.k = q.k WHERE q.x = 1")).simplified(),
              QStringLiteral("SELECT A.x FROM [B] q INNER JOIN A AS p ON p.k = q.k WHERE q.x = 1"));
}

// SQLite stops reading a statement at a NUL, so the character can't be sent inside a quoted text.
// The text is cut there and joined again with char(0).
TEST(JetSql, KeepsANulCharacterInsideItsText)
{
    const QString sql = QStringLiteral("SELECT * FROM T WHERE a LIKE '%x") + QChar(0) + QStringLiteral("y%'");
    // The parentheses keep the three joined parts together as the one operand of LIKE.
    EXPECT_EQ(translate(sql), QStringLiteral("SELECT * FROM T WHERE a LIKE ('%x' || char(0) || 'y%')"));
    // The first result holds no NUL any more, only the call char(0), so a second pass has nothing
    // left to cut.
    EXPECT_EQ(translate(translate(sql)), translate(sql));
    // After a name the parentheses would make a call of it (Left('...')).
    for (const char* before : {"SELECT Title ", "SELECT * FROM T LEFT", "SELECT [a] "})
        EXPECT_THROW(translate(QString::fromLatin1(before) + QStringLiteral("'a") + QChar(0) + QStringLiteral("b'")), Error)
            << before;
}

TEST(JetSql, RefusesWhatItCannotRead)
{
    // These cover texts, names and dates left open, a date that isn't one, TOP without a plain row
    // count, "&" lacking an operand, and a RIGHT JOIN without its condition or its left side.
    // PERCENT is refused because LIMIT takes a number of rows, not a share of them.
    for (const char* bad : {"SELECT 'open", "SELECT [open", "SELECT * FROM T WHERE d = #1/2/2003",
                            "SELECT * FROM T WHERE d = #yesterday#", "SELECT TOP x * FROM T",
                            "SELECT TOP 10 PERCENT * FROM T", "SELECT TOP 1 DISTINCT TOP 2 a FROM T", "SELECT \"open",
                            "SELECT & a FROM T", "SELECT a & FROM T", "SELECT * FROM A RIGHT JOIN B",
                            "SELECT * FROM RIGHT JOIN B ON x"}) {
        try {
            translate(QString::fromUtf8(bad));
            // Reached only when translate returned normally. It records the failure without
            // leaving the loop, so the remaining statements are still tried.
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), tarnell::db::kStatementError) << bad;
        }
    }
    // A NUL would end the statement early, where it stands: refused with the
    // same message in a comment and in a name as anywhere else outside a text.
    const QString nul(QChar(0));
    // The message is compared rather than the number, because an Error for another reason, such as
    // an unreadable date, would otherwise pass for a refusal of the NUL.
    const QString outside = QStringLiteral("Syntax error in query: a NUL character outside a text");
    for (const QString& bad :
         {QStringLiteral("SELECT 1") + nul + QStringLiteral(" OR 1"), QStringLiteral("SELECT * FROM CDS WHERE 1 /*") + nul
              + QStringLiteral("*/ AND 0"),
          QStringLiteral("SELECT * FROM CDS WHERE 1 --") + nul + QStringLiteral("\nAND 0"),
          QStringLiteral("SELECT [Ti") + nul + QStringLiteral("tle] FROM CDS"),
          QStringLiteral("SELECT `Ti") + nul + QStringLiteral("tle` FROM CDS"),
          QStringLiteral("SELECT * FROM CDS WHERE Added > #1/2/2003") + nul + QStringLiteral("#")}) {
        try {
            translate(bad);
            ADD_FAILURE() << "accepted: " << qPrintable(QString(bad).replace(QChar(0), QStringLiteral("<NUL>")));
        } catch (const Error& e) {
            // The NUL is replaced in a copy for display, since a C string printed as it is would
            // end at that character and hide the rest of the statement.
            EXPECT_EQ(e.description(), outside) << qPrintable(QString(bad).replace(QChar(0), QStringLiteral("<NUL>")));
        }
    }
}

// Names are the engine's to resolve, so the adapter leaves every reference
// and every result column as written: no collation is added to a column and
// no alias to a result column (the catalogue's texts get the program's
// comparison from the connection, database.h); only the dialect is translated.
TEST(JetSql, LeavesNamesAndCollationsToTheEngine)
{
    // Most rows expect their input back unchanged. Where a row differs, only dialect has been
    // replaced: a date, True, TOP, a double-quoted text, a function name or a bracketed pair.
    // UCase(Path) becomes jet_ucase(Path) and gets no alias, though its column heading may change
    // with it.
    const struct {
        const char* jet;
        const char* sqlite;
    } cases[] = {
        {"SELECT * FROM CDS WHERE Title = 'x' AND nID = 5 AND Added > #1/2/2003#",
         "SELECT * FROM CDS WHERE Title = 'x' AND nID = 5 AND Added > '2003-01-02 00:00:00'"},
        {"SELECT TOP 2 Title, nID FROM CDS WHERE ISAUDIODISC = True ORDER BY Title DESC",
         "SELECT  Title, nID FROM CDS WHERE ISAUDIODISC = -1 ORDER BY Title DESC LIMIT 2"},
        {"SELECT DISTINCT Title, title t, CDS.FILENAME AS f, nID FROM CDS",
         "SELECT DISTINCT Title, title t, CDS.FILENAME AS f, nID FROM CDS"},
        {"SELECT Title AS \"Disk\", Title AS 'Disk', Title 'Disk', (Title) FROM CDS",
         "SELECT Title AS 'Disk', Title AS 'Disk', Title 'Disk', (Title) FROM CDS"},
        {"SELECT max(Title), count(DISTINCT Paths.Filename) AS n, UCase(Path) FROM CDS, Paths",
         "SELECT max(Title), count(DISTINCT Paths.Filename) AS n, jet_ucase(Path) FROM CDS, Paths"},
        {"SELECT Title FROM CDS UNION SELECT Filename FROM PATHS ORDER BY 1",
         "SELECT Title FROM CDS UNION SELECT Filename FROM PATHS ORDER BY 1"},
        {"SELECT * FROM Paths WHERE [Paths.Filename] = 'a' AND `Path` = 'b' AND Filename COLLATE BINARY = 'c'",
         "SELECT * FROM Paths WHERE [Paths].[Filename] = 'a' AND `Path` = 'b' AND Filename COLLATE BINARY = 'c'"},
        {"WITH t(x) AS (SELECT Title FROM CDS) SELECT x FROM t WHERE x = 'a'",
         "WITH t(x) AS (SELECT Title FROM CDS) SELECT x FROM t WHERE x = 'a'"},
        {"SELECT (SELECT TOP 1 Title FROM CDS WHERE nID = 1), nID FROM CDS /* one */ -- two",
         "SELECT (SELECT  Title FROM CDS WHERE nID = 1 LIMIT 1), nID FROM CDS /* one */ -- two"},
    };
    for (const auto& k : cases) {
        const QString once = translate(QString::fromUtf8(k.jet));
        EXPECT_EQ(once.toStdString(), std::string(k.sqlite)) << k.jet;
        EXPECT_EQ(translate(once), once) << "again: " << k.jet;
    }

    // Parentheses far deeper than the engine reads (it refuses the statement):
    // nothing runs out of stack.
    const int depth = 100000;
    // There are 100000 parentheses on each side, so code that called itself once for each level
    // could exhaust the stack. The "&" sits at the innermost level to make sure the translation
    // really gets there.
    const QString deep = QStringLiteral("SELECT * FROM CDS WHERE ") + QString(depth, QLatin1Char('('))
        + QStringLiteral("Title & 'a' = 'b'") + QString(depth, QLatin1Char(')'));
    const QString read = translate(deep);
    // The growth is "jetconcat(" with 10 characters and its closing parenthesis with 1; the comma
    // takes the place of the "&".
    EXPECT_EQ(read.size(), deep.size() + 11);
    EXPECT_TRUE(read.contains(QLatin1String("(jetconcat(Title , 'a') = 'b')")));
}

// A table on the right of a LEFT JOIN whose condition sets a column of it
// equal to a value that does not come from the table itself is read through
// the reader's table, named as before; anything else is left as it is.
TEST(JetSql, ReadsLeftJoinedTablesThroughTheReader)
{
    using tarnell::db::jetsql::readLeftJoinedTablesThrough;
    // Records every call of the reader as the table, a colon and the key columns, so a test can
    // tell "not asked" from "asked and declined".
    QStringList asked;
    // Stands in for the caller's choice: it offers a table for Paths, in any case of letters, when
    // SerialNO is among the keys. The null string it returns otherwise means that the table stays
    // as written.
    const auto reader = [&](const QString& table, const QStringList& keys) {
        asked << table + QLatin1Char(':') + keys.join(QLatin1Char(','));
        return table.compare(QLatin1String("Paths"), Qt::CaseInsensitive) == 0 && keys.contains(QStringLiteral("SerialNO"))
            ? QStringLiteral("reader")
            : QString();
    };
    const struct {
        const char* sql;
        // Null when the statement must come back unchanged. Without an alias the replacement is
        // written "reader AS Paths", so that Paths.SerialNO in the conditions still finds its
        // table; with an alias p, only the table's name changes.
        const char* read;
        // Keys are listed in the order the condition names them, as in "PATHS:RootID,SerialNO".
        // Empty means the reader must not be called at all, while "PATHS:Filename" with a null
        // read is a call that was declined.
        const char* asked;
    } cases[] = {
        {"SELECT * FROM CDS LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO WHERE CDS.nID = 5",
         "SELECT * FROM CDS LEFT JOIN reader AS Paths ON CDS.SerialNO = Paths.SerialNO WHERE CDS.nID = 5", "Paths:SerialNO"},
        {"SELECT * FROM CDS LEFT OUTER JOIN PATHS p ON p.RootID = 0 AND p.[SerialNO] = CDS.SerialNO + 0",
         "SELECT * FROM CDS LEFT OUTER JOIN reader p ON p.RootID = 0 AND p.[SerialNO] = CDS.SerialNO + 0",
         "PATHS:RootID,SerialNO"},
        {"SELECT * FROM CDS LEFT JOIN PATHS USING (SerialNO, RootID)",
         "SELECT * FROM CDS LEFT JOIN reader AS PATHS USING (SerialNO, RootID)", "PATHS:SerialNO,RootID"},
        // Not a value of the tables before it, or not a plain equality.
        {"SELECT * FROM CDS LEFT JOIN PATHS ON PATHS.SerialNO = RootID", nullptr, ""},
        {"SELECT * FROM CDS LEFT JOIN PATHS ON PATHS.SerialNO = PATHS.RootID OR CDS.SerialNO = 1", nullptr, ""},
        {"SELECT * FROM CDS LEFT JOIN PATHS ON PATHS.SerialNO > CDS.SerialNO", nullptr, ""},
        {"SELECT * FROM CDS LEFT JOIN PATHS ON PATHS.Filename = CDS.FILENAME", nullptr, "PATHS:Filename"},
        // Not the catalogue's table: a common table, another schema, NATURAL.
        {"WITH Paths AS (SELECT 1 AS SerialNO) SELECT * FROM CDS LEFT JOIN Paths ON Paths.SerialNO = CDS.SerialNO",
         nullptr, ""},
        {"SELECT * FROM CDS LEFT JOIN main.Paths ON Paths.SerialNO = CDS.SerialNO", nullptr, ""},
        {"SELECT * FROM CDS NATURAL LEFT JOIN Paths", nullptr, ""},
        {"SELECT * FROM CDS INNER JOIN Paths ON CDS.SerialNO = Paths.SerialNO", nullptr, ""},
        {"SELECT * FROM CDS LEFT JOIN (SELECT * FROM Paths) AS Paths ON CDS.SerialNO = Paths.SerialNO", nullptr, ""},
    };
    for (const auto& k : cases) {
        // The reader's lambda holds this list by reference, so calls from the case before would
        // otherwise show up in this one.
        asked.clear();
        const QString sql = QString::fromUtf8(k.sql);
        EXPECT_EQ(readLeftJoinedTablesThrough(sql, reader).toStdString(), std::string(k.read ? k.read : k.sql));
        // Calls are joined with a bar, so asking twice for one table would fail the comparison
        // too.
        EXPECT_EQ(asked.join(QLatin1Char('|')).toStdString(), std::string(k.asked)) << k.sql;
    }
}
