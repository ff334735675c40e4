#pragma once

#include "platform/db/database.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;

// What a connection for SQL users write (Access::UserQueries) adds to the
// file it reads, in its temporary schema only (nothing is stored in the file):
// for each table with NOCASE text columns a view of the same name whose text
// columns compare in the program's way (jet::kNoCase). Unqualified names
// resolve to the temporary schema first, so SQLite's own name resolution hands
// the program's comparison to every reference. SQLite 3.15 flattens such a view
// into the query (an index over a number column still serves), except on the
// right of a LEFT JOIN, where it would copy the whole table for each query:
// there a virtual table with the same columns, declared in the same collation,
// finds the rows through the real table's indexes (jetsql.h,
// readLeftJoinedTablesThrough). Result columns are described as SQLite
// describes them on the file's own tables, from a copy of its schema in memory.
namespace tarnell::db::userqueries {

class Shadows {
public:
    explicit Shadows(sqlite3* db);
    ~Shadows();
    Shadows(const Shadows&) = delete;
    Shadows& operator=(const Shadows&) = delete;

    // Makes the views, the virtual tables and the copy of the schema anew when
    // the file's schema changed since they were made (another tool may add
    // tables or columns). Throws tarnell::Error.
    void update();
    // The statement (SQLite's dialect) as it runs here.
    QString forRunning(const QString& sql) const;
    // Its result columns as on the file's own tables; null when the copy of
    // the schema cannot read the statement (it then keeps SQLite's names).
    std::shared_ptr<const QList<ResultColumn>> describe(const QString& sql) const;

private:
    struct Table {
        QString lookup;             // the virtual table on the right of a LEFT JOIN, quoted; empty for none
        QStringList keys;           // the columns an index finds rows by, in lower case
    };
    void drop();

    sqlite3* db_;
    sqlite3* schema_ = nullptr; // the copy, in memory
    qint64 version_ = -1;
    QStringList made_;           // "view" or "table" and the name, of what it made
    QHash<QString, Table> tables_; // by name in lower case
};

// Registers the virtual table module on a connection; an SQLite result code.
int registerModule(sqlite3* db);

} // namespace tarnell::db::userqueries
