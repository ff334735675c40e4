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
    };
    for (const auto& k : cases) {
        EXPECT_EQ(translate(QString::fromUtf8(k.jet)), QString::fromUtf8(k.sqlite)) << k.jet;
        EXPECT_EQ(translate(translate(QString::fromUtf8(k.jet))), QString::fromUtf8(k.sqlite)) << "again: " << k.jet;
    }
}

TEST(JetSql, RefusesWhatItCannotRead)
{
    for (const char* bad : {"SELECT 'open", "SELECT [open", "SELECT * FROM T WHERE d = #1/2/2003",
                            "SELECT * FROM T WHERE d = #yesterday#", "SELECT TOP x * FROM T",
                            "SELECT TOP 10 PERCENT * FROM T", "SELECT TOP 1 DISTINCT TOP 2 a FROM T", "SELECT \"open"}) {
        try {
            translate(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), tarnell::db::kStatementError) << bad;
        }
    }
}
