#pragma once

// What a user writes in SQL compares the catalogue's texts as the program does
// wherever it names them. The yardstick is SQLite itself: a copy of the same
// catalogue whose text columns are declared COLLATE JET_NOCASE, where the
// engine's own name resolution gives every reference the program's comparison.
// Each query here must give the same column names and the same rows in the same
// order on the catalogue and on its copy, on every road that runs user SQL.
//
// The catalogue holds the same words typed several ways (accents composed and
// decomposed, "É" and "é", upper and lower case), a disk whose category is
// missing, one without files, a file whose disk is gone, and a table of
// another tool with a column named like one of the catalogue's.

#include "app/catalogue/schema.h"
#include "platform/db/database.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tarnell::test::usersql {

// More files than a table on the right of a LEFT JOIN is copied with whole
// (userqueries.cpp): with them such a table is read row by row.
inline constexpr int kManyFiles = 12000;

// Writes the catalogue at `path`, with that many more files of the disk that
// is gone (none of a disk's queries lists them).
inline void writeCatalogue(const QString& path, int orphans = 0)
{
    catalogue::schema::writeTemplate(path);
    db::Connection c;
    c.open(path, db::Access::ReadWrite);
    {
        db::Transaction t(c);
        db::Statement more = c.prepare(QStringLiteral(
            "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, SIZE) VALUES (99, ?, '\\', 0, 0, 0, 1)"));
        for (int i = 0; i < orphans; ++i) {
            more.bind(1, QStringLiteral("more %1.txt").arg(i)).run();
            more.reset();
        }
        t.commit();
    }
    c.exec(QStringLiteral(
        u"INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (2, 'Éclair'), (3, 'E\u0301CLAIR'), (4, 'eclair');"
        "INSERT INTO CDS (nID, SerialNO, Title, Description, DiskType, CatID, FILENAME, Added, TotalSize, ItemsCount)"
        " VALUES (1, 10, 'Été', 'Vacances d''été', 'CD-ROM', 2, 'café.jpg', '2024-01-01 00:00:00', 105, 2),"
        " (2, 20, 'E\u0301TE\u0301', 'VACANCES D''E\u0301TE\u0301', 'cd-rom', 3, 'CAFE\u0301.JPG',"
        "  '2024-01-02 00:00:00', 500, 2),"
        " (3, 30, 'ete', NULL, 'HARDDISK', 4, NULL, '2024-01-03 00:00:00', 16, 2),"
        " (4, 40, 'Zoë', 'zoë', 'Cd-Rom', 99, 'x.png', '2024-01-04 00:00:00', 11, 1),"
        " (5, 50, 'ZOE\u0308', 'ZOË', 'harddisk', 1, NULL, '2024-01-05 00:00:00', 13, 1),"
        " (6, 60, 'éclair', NULL, 'CD-ROM', 2, NULL, '2024-01-06 00:00:00', 0, 0);"
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, SIZE, EXT, Note) VALUES"
        " (10, '', '\\', -1, -1, 0, 0, NULL, NULL),"
        " (10, '', '\\Été\\', -1, 0, 1, 0, NULL, NULL),"
        " (20, '', '\\', -1, -1, 0, 0, NULL, NULL),"
        " (20, '', '\\E\u0301TE\u0301\\', -1, 0, 1, 0, NULL, NULL),"
        " (30, '', '\\', -1, -1, 0, 0, NULL, NULL),"
        " (30, '', '\\été\\', -1, 0, 1, 0, NULL, NULL),"
        " (50, '', '\\ÉTÉ\\', -1, 0, 1, 0, NULL, NULL),"
        " (10, 'café.mp3', '\\Été\\', 0, 0, 1, 100, 'mp3', 'Vacances'),"
        " (10, 'Zoë.txt', '\\', 0, 0, 0, 5, 'txt', NULL),"
        " (20, 'CAFE\u0301.MP3', '\\E\u0301TE\u0301\\', 0, 0, 1, 200, 'MP3', 'vacances'),"
        " (20, 'cafe.mp3', '\\', 0, 0, 0, 300, 'mp3', NULL),"
        " (30, 'ZOE\u0308.TXT', '\\été\\', 0, 0, 1, 7, 'TXT', NULL),"
        " (30, 'Ärger.doc', '\\', 0, 0, 0, 9, 'doc', 'ärger'),"
        " (40, 'a\u0308rger.DOC', '\\', 0, 0, 0, 11, 'DOC', NULL),"
        " (50, 'Café.mp3', '\\ÉTÉ\\', 0, 0, 1, 13, 'mp3', NULL),"
        " (99, 'orphan.mp3', '\\', 0, 0, 0, 1, 'mp3', NULL);"
        // Another tool's table: Title as any text (SQLite's BINARY), Name in NOCASE.
        "CREATE TABLE Notes (Title TEXT, Name VARCHAR(50) COLLATE NOCASE, SerialNO INTEGER);"
        "INSERT INTO Notes VALUES ('été', 'Café', 10), ('ÉTÉ', 'CAFE\u0301', 20), ('été', 'café', 10),"
        " ('Zoë', 'zoe\u0308', 40);"
        // Indexes another tool made over the texts, in SQLite's NOCASE order.
        "CREATE INDEX ByTitle ON CDS (Title); CREATE INDEX ByName ON PATHS (Filename);"
        "CREATE INDEX ByNoteName ON Notes (Name);"));
}

// Writes the yardstick: the catalogue at `from` copied to `to` with every text
// column declared COLLATE JET_NOCASE and only the indexes over numbers.
inline void writeReference(const QString& from, const QString& to)
{
    db::Connection c;
    c.create(to);
    QStringList tables, indexes;
    {
        db::Connection source;
        source.open(from, db::Access::ReadOnly);
        db::Statement s = source.prepare(QStringLiteral(
            "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite%' ORDER BY rowid"));
        while (s.step()) {
            QString sql = s.text(2);
            if (s.text(0) == QLatin1String("table")) {
                sql.replace(QStringLiteral("COLLATE NOCASE"), QStringLiteral("COLLATE JET_NOCASE"));
                c.exec(sql);
                tables << s.text(1);
            } else if (s.text(0) == QLatin1String("index") && !s.text(1).startsWith(QLatin1String("By"))) {
                indexes << sql;
            }
        }
    }
    c.exec(QStringLiteral("ATTACH DATABASE '") + QString(from).replace(QLatin1Char('\''), QStringLiteral("''"))
           + QStringLiteral("' AS source"));
    for (const QString& t : tables)
        c.exec(QStringLiteral("INSERT INTO main.\"%1\" SELECT * FROM source.\"%1\" ORDER BY rowid").arg(t));
    c.exec(QStringLiteral("DETACH DATABASE source"));
    for (const QString& i : indexes)
        c.exec(i);
}

// What a statement gives: its column names, then each row's values ("<null>"
// for Null), one line each.
inline QStringList rows(db::Statement s)
{
    QStringList out;
    QStringList names;
    for (int i = 0; i < s.columnCount(); ++i)
        names << s.columnName(i);
    out << names.join(QLatin1Char('|'));
    while (s.step()) {
        QStringList values;
        for (int i = 0; i < s.columnCount(); ++i)
            values << (s.isNull(i) ? QStringLiteral("<null>") : s.text(i));
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

// The queries, in the catalogue's dialect. Each orders its rows fully, or
// gives a single one.
inline const QStringList& queries()
{
    static const QStringList all = {
        // Names a result column is given, or keeps.
        QStringLiteral("SELECT Title AS \"Disk\" FROM CDS ORDER BY nID"),
        QStringLiteral("SELECT Title AS 'Disk' FROM CDS ORDER BY nID"),
        QStringLiteral("SELECT CDS.Title 'Disk', CDS.Title, c.Title FROM CDS, CDS AS c WHERE c.ID = CDS.ID ORDER BY CDS.nID"),
        QStringLiteral("SELECT (Title), (CDS.FILENAME) FROM CDS WHERE (Title) = 'ÉTÉ' ORDER BY nID"),
        QStringLiteral("SELECT [CDS.Title], max(Title), Title || '' FROM CDS GROUP BY nID ORDER BY nID"),
        // Aliases and ordinals in GROUP BY, ORDER BY and WHERE.
        QStringLiteral("SELECT Title AS T, count(*) AS n FROM CDS GROUP BY T ORDER BY T"),
        QStringLiteral("SELECT Title, count(*) FROM CDS GROUP BY 1 ORDER BY 1"),
        QStringLiteral("SELECT Filename AS f, SerialNO FROM PATHS WHERE f = 'café.MP3' ORDER BY SerialNO"),
        QStringLiteral("SELECT Filename, SIZE FROM PATHS ORDER BY 1, 2"),
        QStringLiteral("SELECT CATEGORY AS c FROM CATEGORIES ORDER BY c DESC, CatID"),
        // DISTINCT, DISTINCT * and compound queries.
        QStringLiteral("SELECT DISTINCT Title FROM CDS ORDER BY Title"),
        QStringLiteral("SELECT DISTINCT * FROM Notes ORDER BY SerialNO"),
        QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT * FROM (SELECT Title, DiskType FROM CDS))"),
        QStringLiteral("SELECT * FROM Notes UNION SELECT * FROM Notes WHERE SerialNO = 10"),
        QStringLiteral("SELECT DISTINCT * FROM (SELECT Title, Name FROM Notes) ORDER BY 1, 2"),
        QStringLiteral("SELECT * FROM (SELECT CATEGORY FROM CATEGORIES) UNION SELECT * FROM (SELECT Title FROM CDS) "
                       "ORDER BY 1"),
        QStringLiteral("SELECT Title FROM CDS EXCEPT SELECT CATEGORY FROM CATEGORIES"),
        // USING, NATURAL, joins with ON and a table of another tool.
        QStringLiteral("SELECT CDS.nID, x.n FROM CDS JOIN (SELECT Title, nID AS n FROM CDS) AS x USING (Title) "
                       "ORDER BY CDS.nID, x.n"),
        QStringLiteral("SELECT count(*) FROM (SELECT Title FROM CDS) NATURAL JOIN (SELECT CATEGORY AS Title FROM "
                       "CATEGORIES)"),
        QStringLiteral("SELECT CDS.nID, CATEGORIES.CATEGORY FROM CDS JOIN CATEGORIES ON CDS.CatID = CATEGORIES.CatID "
                       "WHERE CATEGORY = 'ÉCLAIR' ORDER BY CDS.nID"),
        QStringLiteral("SELECT c.nID, Notes.Title FROM CDS c, Notes WHERE c.Title = 'ÉTÉ' AND Notes.SerialNO = c.SerialNO "
                       "ORDER BY c.nID, Notes.Title"),
        QStringLiteral("SELECT CDS.Title FROM Notes AS CDS WHERE CDS.Title = 'ÉTÉ'"),
        QStringLiteral("SELECT Name, count(*) FROM Notes GROUP BY Name ORDER BY Name"),
        // Left joins: the table on the right read row by row.
        QStringLiteral("SELECT CDS.nID, Paths.Filename FROM CDS LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO "
                       "WHERE Paths.Filename = 'CAFÉ.mp3' OR CDS.nID = 6 ORDER BY CDS.nID"),
        QStringLiteral("SELECT CATEGORY, count(*) FROM CDS LEFT JOIN CATEGORIES ON CDS.CatID = CATEGORIES.CatID "
                       "GROUP BY CATEGORY ORDER BY CATEGORY"),
        QStringLiteral("SELECT CDS.nID, p.Path FROM CDS LEFT OUTER JOIN PATHS AS p ON p.SerialNO = CDS.SerialNO AND "
                       "p.Path = '\\ÉTÉ\\' ORDER BY CDS.nID"),
        QStringLiteral("SELECT CDS.nID, count(PATHS.Filename) FROM CDS LEFT JOIN PATHS USING (SerialNO) WHERE "
                       "PATHS.Filename LIKE 'CAF%' OR PATHS.Filename IS NULL GROUP BY CDS.nID ORDER BY CDS.nID"),
        QStringLiteral("SELECT Paths.Filename, CDS.nID FROM Paths RIGHT JOIN CDS ON CDS.SerialNO = Paths.SerialNO "
                       "WHERE CDS.Title = 'été' ORDER BY CDS.nID, Paths.SIZE"),
        QStringLiteral("SELECT CDS.nID, x.Filename FROM CDS LEFT JOIN PATHS x ON x.Filename = CDS.FILENAME "
                       "ORDER BY CDS.nID"),
        // What holds with any comparison named once: IN, BETWEEN, subqueries,
        // common tables, HAVING, count(DISTINCT).
        QStringLiteral("SELECT nID FROM CDS WHERE Title IN ('ÉTÉ', 'zoë') ORDER BY nID"),
        QStringLiteral("SELECT nID FROM CDS WHERE Title BETWEEN 'E' AND 'F' ORDER BY nID"),
        QStringLiteral("SELECT nID FROM CDS WHERE Title = (SELECT max(Title) FROM CDS) ORDER BY nID"),
        QStringLiteral("SELECT nID FROM CDS WHERE SerialNO IN (SELECT SerialNO FROM PATHS WHERE Filename = 'CAFÉ.MP3') "
                       "ORDER BY nID"),
        QStringLiteral("WITH t AS (SELECT Title AS x FROM CDS) SELECT count(DISTINCT x), count(*) FROM t WHERE x = 'ÉTÉ'"),
        QStringLiteral("WITH PATHS AS (SELECT Title AS Filename FROM CDS) SELECT CDS.nID FROM CDS LEFT JOIN PATHS ON "
                       "PATHS.Filename = CDS.Title ORDER BY CDS.nID"),
        QStringLiteral("SELECT Title, count(*) FROM CDS GROUP BY Title HAVING Title = 'ÉTÉ'"),
        QStringLiteral("SELECT count(DISTINCT Filename), count(DISTINCT Path), count(DISTINCT EXT) FROM PATHS"),
        QStringLiteral("SELECT Description, count(*) FROM CDS WHERE Description LIKE 'vacances%' GROUP BY Description"),
        QStringLiteral("SELECT Path, count(*) FROM PATHS GROUP BY Path ORDER BY Path"),
        QStringLiteral("SELECT min(Title), max(Title) FROM CDS"),
        QStringLiteral("SELECT TOP 2 Title & '/' & CATEGORY FROM CDS INNER JOIN CATEGORIES ON CDS.CatID = "
                       "CATEGORIES.CatID ORDER BY CATEGORY, Title DESC, nID"),
    };
    return all;
}

} // namespace tarnell::test::usersql
