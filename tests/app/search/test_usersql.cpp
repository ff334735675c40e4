// SQL a user writes, on the one entry every such query takes and on the
// search's road (the SQL editor's statement run as the search), against the
// same catalogue with its text columns declared in the program's comparison.

#include "app/search/criteria.h"
#include "app/search/searchrunner.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/support/usersqlcases.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarnell;
namespace usersql = tarnell::test::usersql;

namespace {

struct UserSql : ::testing::Test {
    QTemporaryDir dir;
    QString catalogue = dir.filePath(QStringLiteral("user.kvr"));
    QString reference = dir.filePath(QStringLiteral("reference.kvr"));
    // The same with so many files that a table on the right of a LEFT JOIN
    // is read row by row.
    QString large = dir.filePath(QStringLiteral("large.kvr"));
    QString largeReference = dir.filePath(QStringLiteral("largereference.kvr"));
    void SetUp() override
    {
        usersql::writeCatalogue(catalogue);
        usersql::writeReference(catalogue, reference);
        usersql::writeCatalogue(large, usersql::kManyFiles);
        usersql::writeReference(large, largeReference);
    }
    void TearDown() override { catalogtest::resetShared(); }

    // What a statement gives, or the error it fails with.
    static QStringList outcome(db::Connection& c, const QString& sql)
    {
        try {
            return usersql::rows(c.prepareUserQuery(sql));
        } catch (const Error& e) {
            return {QStringLiteral("error: ") + e.description()};
        }
    }

    // The details of a statement's plan, one line each.
    static QString plan(db::Connection& c, const QString& sql)
    {
        db::Statement s = c.prepareUserQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        QStringList lines;
        while (s.step())
            lines << s.text(3);
        return lines.join(QLatin1Char('\n'));
    }
};

} // namespace

// Each query gives the reference's column names and rows in its order, with
// its texts typed composed or decomposed; numbers are still found through
// their indexes, also in the table on the right of a left join.
TEST_F(UserSql, EveryQueryGivesWhatTheReferenceCopyGives)
{
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes(catalogue);
    db::Connection c, r, cl, rl;
    c.open(catalogue, db::Access::UserQueries);
    r.open(reference, db::Access::UserQueries);
    cl.open(large, db::Access::UserQueries);
    rl.open(largeReference, db::Access::UserQueries);
    for (const QString& query : usersql::queries()) {
        // The large catalogue's files of no disk would only lengthen what
        // the other queries list.
        const bool joins = query.contains(QLatin1String("LEFT JOIN")) || query.contains(QLatin1String("RIGHT JOIN"))
            || query.contains(QLatin1String("LEFT OUTER JOIN"));
        for (const QString& sql : {query, query.normalized(QString::NormalizationForm_D)}) {
            for (const bool many : {false, true}) {
                if (many && !joins)
                    continue;
                SCOPED_TRACE((many ? "large: " : "") + sql.toStdString());
                const QStringList expected = outcome(many ? rl : r, sql);
                ASSERT_FALSE(expected.value(0).startsWith(QLatin1String("error:"))) << qPrintable(expected.value(0));
                const QStringList got = outcome(many ? cl : c, sql);
                EXPECT_TRUE(got == expected) << "gives:\n" << qPrintable(got.join(QLatin1Char('\n'))) << "\nreference:\n"
                                             << qPrintable(expected.join(QLatin1Char('\n')));
            }
        }
    }

    EXPECT_TRUE(plan(c, QStringLiteral("SELECT Title FROM CDS WHERE nID = 5")).contains(QLatin1String("USING INDEX CDS_nID")));
    EXPECT_TRUE(plan(c, QStringLiteral("SELECT Filename FROM PATHS WHERE SerialNO IN (10, 20)"))
                    .contains(QLatin1String("SEARCH TABLE PATHS USING INDEX")));
    // On the right of a LEFT JOIN: the files of one disk, not a copy of every
    // file, once there are more than a few thousand (a few categories are
    // copied once: faster than a look-up for each row).
    const QString leftJoin = QStringLiteral("SELECT CDS.Title, Paths.Filename, CATEGORY FROM CDS LEFT JOIN Paths ON "
                                            "CDS.SerialNO = Paths.SerialNO LEFT JOIN CATEGORIES ON CATEGORIES.CatID = "
                                            "CDS.CatID WHERE CDS.nID = 5 ORDER BY Paths.Filename");
    EXPECT_EQ(plan(c, leftJoin).count(QLatin1String("SUBQUERY")), 2) << qPrintable(plan(c, leftJoin));
    const QString many = plan(cl, leftJoin);
    EXPECT_TRUE(many.contains(QLatin1String("USING INDEX CDS_nID"))) << qPrintable(many);
    EXPECT_EQ(many.count(QLatin1String("SUBQUERY")), 1) << qPrintable(many);
    EXPECT_TRUE(many.contains(QLatin1String("SCAN TABLE jet_lookup_PATHS AS Paths VIRTUAL TABLE"))) << qPrintable(many);
    EXPECT_EQ(usersql::rows(cl.prepareUserQuery(leftJoin)),
              (QStringList{QStringLiteral("Title|Filename|CATEGORY"), QStringLiteral(u"ZOE\u0308||Default"),
                           QStringLiteral(u"ZOE\u0308|Café.mp3|Default")}))
        << "the default category's name";
    // Nothing of it is stored in the file.
    c.close();
    EXPECT_EQ(bytes(catalogue), before);
}

// The search's own statements, and ones written in the SQL editor, give the
// reference's records in its order.
TEST_F(UserSql, TheSearchGivesWhatTheReferenceCopyGives)
{
    const QString all = SearchCriteria::resultColumns();
    const QString order = QStringLiteral(" ORDER BY Paths.Filename, CDS.nID, Paths.SIZE");
    const QStringList statements = {
        SearchCriteria::builderStatement(QStringLiteral("CDS.Title = 'ÉTÉ'")),
        SearchCriteria::builderStatement(QStringLiteral("Paths.Filename = 'café.MP3'")),
        SearchCriteria::builderStatement(QStringLiteral("CATEGORIES.CATEGORY = 'éclair' OR Paths.Path = '\\ÉTÉ\\'")),
        QString(all).replace(QStringLiteral("SELECT "), QStringLiteral("SELECT DISTINCT "))
            + QStringLiteral("WHERE Paths.Path LIKE '%été%'") + order,
        QString(all).replace(QStringLiteral("SELECT "), QStringLiteral("SELECT DISTINCT ")) + order,
        QStringLiteral("SELECT CATEGORIES.CATEGORY, Paths.*, CDS.*, CDS.Title AS T FROM (CATEGORIES RIGHT JOIN CDS ON "
                       "CATEGORIES.CatID = CDS.CatID) LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO WHERE "
                       "T = 'ÉTÉ' OR CATEGORY = 'ÉCLAIR' ORDER BY 1, 3, CDS.nID, SIZE"),
        QStringLiteral("SELECT CATEGORIES.CATEGORY, Paths.*, CDS.* FROM CDS, Paths, CATEGORIES WHERE CDS.SerialNO = "
                       "Paths.SerialNO AND CDS.CatID = CATEGORIES.CatID AND Paths.Note IN ('VACANCES', 'x') ORDER BY "
                       "CDS.nID"),
    };
    const auto records = [&](const QString& path, const QString& sql) {
        catalogtest::openShared(path);
        SearchRunner runner;
        const SearchRunner::Outcome out = runner.run(sql);
        QStringList lines;
        if (out.error)
            lines << QStringLiteral("error: ") + out.error->boxText();
        for (const SearchResultRecord& r : out.records) {
            QStringList fields;
            for (int i = 0; i < SearchResultRecord::FieldCount; ++i)
                fields << r[i];
            lines << fields.join(QLatin1Char('|'));
        }
        return lines;
    };
    for (const QString& statement : statements) {
        for (const QString& sql : {statement, statement.normalized(QString::NormalizationForm_D)}) {
            for (const bool many : {false, true}) {
                SCOPED_TRACE((many ? "large: " : "") + sql.toStdString());
                const QStringList expected = records(many ? largeReference : reference, sql);
                ASSERT_FALSE(expected.isEmpty());
                ASSERT_FALSE(expected.value(0).startsWith(QLatin1String("error:"))) << qPrintable(expected.value(0));
                const QStringList got = records(many ? large : catalogue, sql);
                EXPECT_TRUE(got == expected) << "gives:\n" << qPrintable(got.join(QLatin1Char('\n'))) << "\nreference:\n"
                                             << qPrintable(expected.join(QLatin1Char('\n')));
            }
        }
    }
}

// What stays as SQLite has it: the table written out with its schema, a view
// another tool made (it reads the tables themselves), and a COLLATE on the
// value side, which yields to the column's (after the column it counts).
TEST_F(UserSql, WhatStaysAsSQLiteHasIt)
{
    {
        db::Connection w;
        w.open(catalogue, db::Access::ReadWrite);
        w.exec(QStringLiteral("CREATE VIEW TitlesOf AS SELECT nID, Title FROM CDS"));
    }
    db::Connection c;
    c.open(catalogue, db::Access::UserQueries);
    const auto first = [&](const QString& sql) { return usersql::rows(c.prepareUserQuery(sql)).mid(1); };
    const QString ascii = QStringLiteral("1"); // Été alone: SQLite's NOCASE folds ASCII letters only
    EXPECT_EQ(first(QStringLiteral(u"SELECT count(*) FROM CDS WHERE Title = 'été'")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(first(QStringLiteral(u"SELECT count(*) FROM main.CDS WHERE Title = 'Été'")), QStringList{ascii});
    EXPECT_EQ(first(QStringLiteral(u"SELECT count(*) FROM TitlesOf WHERE Title = 'Été'")), QStringList{ascii});
    EXPECT_EQ(first(QStringLiteral(u"SELECT count(*) FROM CDS WHERE Title = 'Été' COLLATE BINARY")),
              QStringList{QStringLiteral("2")});
    EXPECT_EQ(first(QStringLiteral(u"SELECT count(*) FROM CDS WHERE Title COLLATE BINARY = 'Été'")), QStringList{ascii});
    // Another tool's text column beside a catalogue one, on either side: the
    // catalogue's comparison (SQLite would take the left one's).
    for (const char* sql : {"SELECT count(*) FROM CDS, Notes WHERE Notes.Title = CDS.Title",
                            "SELECT count(*) FROM CDS, Notes WHERE CDS.Title = Notes.Title"})
        EXPECT_EQ(first(QString::fromLatin1(sql)), QStringList{QStringLiteral("8")}) << sql;
}
