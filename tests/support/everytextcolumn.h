#pragma once

// Every text column of the catalogue holding the same words typed two ways
// (accents composed and in lower case; decomposed and in upper case), and a
// condition in the catalogue's query dialect that holds only where each column
// compares, groups and de-duplicates the two as one text, as the user sees
// them: for tests of every road that runs what users type.

#include "app/catalogue/schema.h"
#include "platform/db/database.h"

#include <QStringList>

namespace tarnell::test::everytextcolumn {

inline const QString kComposed = QStringLiteral(u"ève éclair");
inline const QString kDecomposed = QStringLiteral(u"E\u0300VE E\u0301CLAIR");

struct Column {
    QString table;
    QString name;
};

// Adds two rows to every table, one per form, each text column holding it;
// gives the text columns.
inline QList<Column> fill(db::Connection& c)
{
    QList<Column> columns;
    for (const QString& table : catalogue::schema::tableNames()) {
        QStringList names;
        for (const catalogue::schema::ColumnDef& d : catalogue::schema::columnsOf(table)) {
            if (d.kind == catalogue::schema::Kind::Text || d.kind == catalogue::schema::Kind::Memo) {
                names << d.name;
                columns.append({table, d.name});
            }
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table, names.join(QStringLiteral(", ")),
                                     QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        for (const QString& form : {kComposed, kDecomposed}) {
            db::Statement s = c.prepare(sql);
            for (int i = 1; i <= names.size(); ++i)
                s.bind(i, form);
            s.run();
        }
    }
    return columns;
}

// Holds when the column finds both rows by either form ("=", "IN"), and counts,
// groups and de-duplicates them as one text.
inline QString condition(const Column& column)
{
    const QString c = column.name;
    const QString t = column.table;
    return QStringLiteral(u"((SELECT count(*) FROM %1 WHERE %2 = 'ÈVE ÉCLAIR') = 2"
                          " AND (SELECT count(*) FROM %1 WHERE %2 IN ('e\u0300ve e\u0301clair', 'x')) = 2"
                          " AND (SELECT count(DISTINCT %2) FROM %1 WHERE %2 LIKE '%éclair') = 1"
                          " AND (SELECT count(*) FROM (SELECT DISTINCT %2 FROM %1 WHERE %2 LIKE '%ÉCLAIR')) = 1"
                          " AND (SELECT count(*) FROM (SELECT %2, count(*) FROM %1 WHERE %2 LIKE '%ÉCLAIR' GROUP BY %2)) = 1)")
        .arg(t, c);
}

} // namespace tarnell::test::everytextcolumn
