// The search line a user types becomes the statements of the find window's
// tabs. For any line: every statement prepares and runs through the catalogue
// engine's adapter, read-only. The first two bytes choose the field boxes and
// the match options; the rest, up to 96 bytes, is the line.

#include "app/catalogue/schema.h"
#include "app/search/criteria.h"
#include "platform/db/database.h"

#include <sqlite3.h>

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Catalogue {
    QTemporaryDir dir;
    tarnell::db::Connection c;
    Catalogue()
    {
        const QString path = dir.filePath(QStringLiteral("fuzz.kvr"));
        tarnell::catalogue::schema::writeTemplate(path);
        c.open(path, tarnell::db::Access::ReadWrite);
        c.exec(QStringLiteral(
            "INSERT INTO CDS (nID, SerialNO, Title, Description, DiskType, CatID) VALUES"
            " (1, 10, 'Jazz', 'best of', 'CD-ROM', 1), (2, 20, 'Ärger', NULL, 'audiodisc', 9);"
            "INSERT INTO PATHS (SerialNO, Filename, Path, Note, Keywords, TRACKINFO, FileVersion, SIZE) VALUES"
            " (10, '', '\\', NULL, NULL, NULL, NULL, 0), (10, 'a.mp3', '\\x\\', 'n''o', 'rock', NULL, '1.0', 5),"
            " (20, 'TRACK01.cda', '\\', NULL, NULL, 'So [What]', NULL, -1);"));
        // What users write runs on a connection of its own, which only reads.
        c.close();
        c.open(path, tarnell::db::Access::UserQueries);
        changes = sqlite3_total_changes(c.handle());
    }
    int changes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Catalogue cat;
    if (size < 2)
        return 0;
    const uint8_t fieldBits = data[0] ? data[0] : 1;
    const uint8_t options = data[1];
    const size_t n = size - 2 < 96 ? size - 2 : 96;
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(n));

    SearchCriteria::FreeText c;
    c.text = line;
    for (int i = 0; i < SearchCriteria::kFieldCount; ++i)
        c.fields[size_t(i)] = (fieldBits >> i) & 1;
    c.like = options & 1;
    c.orJoin = options & 2;
    c.excludeEmpty = options & 4;
    const QString statements[] = {
        SearchCriteria::freeTextStatement(c),
        SearchCriteria::keywordStatement(line),
        SearchCriteria::builderStatement(SearchCriteria::builderAdd({}, QStringLiteral("OR"), QStringLiteral("Paths.Note"),
                                                                    (options >> 3) & 1, line)),
    };
    for (const QString& sql : statements) {
        try {
            tarnell::db::Statement s = cat.c.prepareUserQuery(sql);
            while (s.step()) {
            }
        } catch (const tarnell::Error& e) {
            std::fprintf(stderr, "%s\n%s\n", qPrintable(e.boxText()), qPrintable(sql));
            std::abort();
        }
    }
    if (sqlite3_total_changes(cat.c.handle()) != cat.changes)
        std::abort();
    return 0;
}
