// User SQL (the SQL editor, saved searches, the automation library's filters)
// is translated from the Windows engine's dialect and run read-only. For any
// text: translating never crashes, a translation translates to itself again,
// and whatever runs never changes the catalogue.

#include "platform/db/database.h"
#include "platform/db/jetsql.h"

#include <sqlite3.h>

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Catalogue {
    QTemporaryDir dir;
    tarnell::db::Connection c;
    Catalogue()
    {
        c.create(dir.filePath(QStringLiteral("fuzz.kvr")));
        c.exec(QStringLiteral(
            "CREATE TABLE CDS (ID INTEGER PRIMARY KEY AUTOINCREMENT, SerialNO INTEGER, Title VARCHAR(255) COLLATE NOCASE, nID INTEGER);"
            "CREATE TABLE PATHS (SerialNO INTEGER, Filename VARCHAR(255) COLLATE NOCASE, Path VARCHAR(255) COLLATE NOCASE,"
            " ISFolder INTEGER NOT NULL DEFAULT 0, RootID INTEGER DEFAULT 0, SIZE REAL, Note TEXT COLLATE NOCASE);"
            "INSERT INTO CDS (SerialNO, Title, nID) VALUES (1, 'Jazz', 1), (2, 'Ärger', 2);"
            "INSERT INTO PATHS VALUES (1, '', '\\', -1, 0, 0, NULL), (1, 'a.mp3', '\\', 0, 0, 10, 'x'), (2, 'B.TXT', '\\', 0, 0, 2, NULL);"));
        // What users write runs on a connection of its own, which only reads.
        c.close();
        c.open(dir.filePath(QStringLiteral("fuzz.kvr")), tarnell::db::Access::UserQueries);
        // Bounded work and memory per input: long loops and huge values end in an error.
        sqlite3_limit(c.handle(), SQLITE_LIMIT_LENGTH, 1 << 20);
        sqlite3_progress_handler(c.handle(), 1000, [](void* steps) { return ++*static_cast<int*>(steps) > 200 ? 1 : 0; },
                                 &steps);
        changes = sqlite3_total_changes(c.handle());
    }
    int steps = 0;
    int changes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Catalogue cat;
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    QString once;
    try {
        once = tarnell::db::jetsql::translate(sql);
    } catch (const tarnell::Error&) {
        return 0;
    }
    if (tarnell::db::jetsql::translate(once) != once)
        std::abort();

    cat.steps = 0;
    try {
        tarnell::db::Statement s = cat.c.prepareUserQuery(sql);
        for (int rows = 0; rows < 100 && s.step(); ++rows) {
            for (int i = 0; i < s.columnCount(); ++i)
                (void)s.value(i);
        }
    } catch (const tarnell::Error&) {
    }
    if (sqlite3_total_changes(cat.c.handle()) != cat.changes || !sqlite3_get_autocommit(cat.c.handle()))
        std::abort();
    return 0;
}
