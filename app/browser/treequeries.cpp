/*
 * Reads the CDS and PATHS rows behind the disk index window and writes notes and keywords back to
 * single rows. A caller walks the tree by passing a folder's rootId back as the parent of
 * subFolders or the folder of filesOf, and asks kindColumn first for the text that filesOf and
 * folderDetails need. Both writers go through writeItem, which ties the row number to the disk's
 * serial. The code keeps no state of its own between calls.
 */
#include "app/browser/treequeries.h"

#include "app/catalogue/globals.h"
#include "app/catalogue/schema.h"
#include "platform/core/error.h"
#include "platform/db/database.h"

namespace tarnell::browser {

using db::Statement;

namespace {

// folderOf reads these columns by position, 0 to 4, so the two must change together. An empty note
// counts as no note, the same as Null.
const char* const kFolderColumns =
    "SELECT RootID, Path, HasChilds, (Note IS NOT NULL AND length(Note) > 0), rowid FROM PATHS "
    "WHERE SerialNO = ? AND ISFolder = -1 AND ParentID = ? ORDER BY Path COLLATE LOCALE";

// The statement must already stand on a row: the caller has stepped it.
FolderRow folderOf(const Statement& s)
{
    FolderRow r;
    r.rootId = qint32(s.integer(0));
    r.path = s.text(1);
    r.hasChilds = s.boolean(2);
    r.hasNote = s.integer(3) != 0;
    r.rowid = s.integer(4);
    return r;
}

// The ORDER BY column of each sort key; never text from outside. Texts sort
// in the order lists show them in, dates and sizes by their stored values.
const char* orderColumn(int sortKey)
{
    static const char* const columns[] = {"Filename COLLATE LOCALE", "EXT COLLATE LOCALE", "SIZE", "CreatedDate",
                                          "ModifiedDate", "FileVersion COLLATE LOCALE"};
    // A key outside 0 to 5 sorts by file name: 2 gives SIZE, while 6 and -1 both give Filename.
    return columns[sortKey >= 0 && sortKey < 6 ? sortKey : 0];
}

// One column of an item's row, in one statement that also makes sure the row
// still belongs to the disk and the disk is still in the catalogue.
void writeItem(db::Connection& c, const char* column, qint64 rowid, qint32 serial, const QVariant& value)
{
    // A column name cannot be bound, so it is joined into the text; both callers pass a literal.
    // ?3 stands twice but is bound once, so the row and the CDS entry are tested against the same
    // serial.
    c.prepare(QStringLiteral("UPDATE PATHS SET ") + QString::fromLatin1(column)
              + QStringLiteral(" = ?1 WHERE rowid = ?2 AND SerialNO = ?3 AND EXISTS "
                               "(SELECT 1 FROM CDS WHERE SerialNO = ?3)"))
        .bindAll(value, rowid, serial)
        .run();
    // A row number is unique, so the count is 1 or 0. SQLite counts the rows an UPDATE matched, so
    // writing the value already stored is still a success.
    if (c.changes() == 1)
        return;
    // Nothing was written by now; this second query only chooses the error, and a missing disk is
    // named before a missing row.
    if (!Globals::DiskExists(c, serial))
        throw Globals::DiskNotInCatalogue();
    throw noCurrentRecord();
}

} // namespace

QString GetLastFolder(const QString& path)
{
    // The last "\" before the last character; the text after it without any "\".
    if (path.size() < 2)
        return {};
    // Starting at size - 2 passes over a closing "\". For "\A\B\" (size 5) the search starts at 3
    // and finds the one at 2; mid(3) is "B\", and removing the "\" leaves "B". "\A\B" gives "B"
    // too.
    const qsizetype p = path.lastIndexOf(QLatin1Char('\\'), path.size() - 2);
    // A text such as "AB\" has no "\" before its last character and gives the empty text.
    if (p < 0)
        return {};
    return path.mid(p + 1).remove(QLatin1Char('\\'));
}

Error noCurrentRecord()
{
    // Only builds the error. readDiskRow and writeItem throw it themselves, so both report a
    // missing row with the same number and text.
    return Error(kNoCurrentRecord, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                                  "Requested operation requires a current record."));
}

DiskRow readDiskRow(db::Connection& c, qint32 serial)
{
    Statement s = c.prepare(QStringLiteral("SELECT DiskType, Description FROM CDS WHERE SerialNO = ? LIMIT 1"));
    s.bind(1, serial);
    // A missing disk is an error here, where isAudioCD and diskExists answer false.
    if (!s.step())
        throw noCurrentRecord();
    return {s.text(0), s.text(1)};
}

bool isAudioCD(db::Connection& c, qint32 diskNumber)
{
    Statement s = c.prepare(QStringLiteral("SELECT ISAUDIODISC FROM CDS WHERE nID = ? LIMIT 1"));
    s.bind(1, diskNumber);
    // A missing disk, a Null and any stored number other than 1 all answer false.
    return s.step() && !s.isNull(0) && s.integer(0) == 1;
}

bool diskExists(db::Connection& c, qint32 diskNumber, qint32 serial)
{
    // Both numbers must be found in the same row, so a disk number that now carries another serial
    // answers false.
    Statement s = c.prepare(QStringLiteral("SELECT 1 FROM CDS WHERE nID = ? AND SerialNO = ? LIMIT 1"));
    s.bindAll(diskNumber, serial);
    return s.step();
}

QList<FolderRow> subFolders(db::Connection& c, qint32 serial, qint32 parent)
{
    Statement s = c.prepare(QString::fromLatin1(kFolderColumns));
    s.bindAll(serial, parent);
    QList<FolderRow> out;
    while (s.step())
        out << folderOf(s);
    return out;
}

std::optional<FolderRow> firstSubFolder(db::Connection& c, qint32 serial, qint32 parent)
{
    // LIMIT is joined after the shared text, which must therefore go on ending with its ORDER BY.
    // The order is that of subFolders.
    Statement s = c.prepare(QString::fromLatin1(kFolderColumns) + QStringLiteral(" LIMIT 1"));
    s.bindAll(serial, parent);
    if (!s.step())
        return std::nullopt;
    return folderOf(s);
}

// The kind is joined into the SQL and not bound, so it must be one of the two texts kindColumn
// returns. When several folder rows share the number, the lowest rowid is taken.
std::optional<FolderDetails> folderDetails(db::Connection& c, qint32 serial, qint32 rootId, const QString& kind)
{
    // The folder's own row, not the first file row that shares its number.
    Statement s = c.prepare(QStringLiteral("SELECT Path, CreatedDate, ModifiedDate FROM PATHS WHERE SerialNO = ? "
                                           "AND RootID = ? AND ")
                            + kind + QStringLiteral(" = -1 ORDER BY rowid LIMIT 1"));
    s.bindAll(serial, rootId);
    if (!s.step())
        return std::nullopt;
    return FolderDetails{s.text(0), DisplayText::dateFromStored(s.text(1)), DisplayText::dateFromStored(s.text(2))};
}

QString kindColumn(db::Connection& c)
{
    // SQLite ignores case in index names, but sqlite_master keeps the spelling used when the index
    // was made, hence NOCASE.
    Statement s = c.prepare(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE LIMIT 1"));
    s.bind(1, catalogue::schema::folderKindIndex());
    return s.step() ? QStringLiteral("ISFolder") : QStringLiteral("+ISFolder");
}

QString filesSql(int sortKey, bool descending, const QString& kind)
{
    // filesOf reads these columns by position, 0 to 8, and binds the serial before the folder
    // number. DESC applies to the sort column alone: equal values stay in rising rowid order in
    // both directions, so the list does not shuffle between reads.
    return QStringLiteral("SELECT rowid, Filename, EXT, SIZE, CreatedDate, ModifiedDate, FileVersion, TRACKINFO, "
                          "(Note IS NOT NULL AND length(Note) > 0) FROM PATHS WHERE SerialNO = ? AND ")
        + kind + QStringLiteral(" = 0 AND RootID = ? ORDER BY ") + QString::fromLatin1(orderColumn(sortKey))
        + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")) + QStringLiteral(", rowid");
}

QList<FileRow> filesOf(db::Connection& c, qint32 serial, qint32 folder, int sortKey, bool descending,
                       const QString& kind)
{
    Statement s = c.prepare(filesSql(sortKey, descending, kind));
    s.bindAll(serial, folder);
    QList<FileRow> out;
    while (s.step()) {
        FileRow r;
        r.rowid = s.integer(0);
        r.filename = s.text(1);
        r.ext = s.text(2);
        r.size = s.real(3);
        r.created = s.text(4);
        r.modified = s.text(5);
        r.version = s.text(6);
        // Keeps Null apart from an empty text: a row whose TRACKINFO is empty still counts as
        // having it.
        r.hasTrackInfo = !s.isNull(7);
        if (r.hasTrackInfo)
            r.trackInfo = s.text(7);
        r.hasNote = s.integer(8) != 0;
        out.append(std::move(r));
    }
    return out;
}

std::optional<qint64> itemRow(db::Connection& c, qint64 rowid, qint32 serial, const QString& path,
                              const QString& name)
{
    // BINARY is spelled out so that a collation declared on the columns cannot loosen the match.
    // ifnull lets a row with a Null Filename match the empty name.
    Statement s = c.prepare(QStringLiteral("SELECT rowid FROM PATHS WHERE rowid = ? AND SerialNO = ? AND "
                                           "Path = ? COLLATE BINARY AND ifnull(Filename, '') = ? COLLATE BINARY"));
    s.bindAll(rowid, serial, path, name);
    if (!s.step())
        return std::nullopt;
    return s.integer(0);
}

QVariant readNote(db::Connection& c, qint64 rowid)
{
    Statement s = c.prepare(QStringLiteral("SELECT Note FROM PATHS WHERE rowid = ?"));
    s.bind(1, rowid);
    // A missing row looks the same as a Null note. An empty note comes back as a valid, empty
    // text.
    if (!s.step() || s.isNull(0))
        return {};
    return s.text(0);
}

void writeNote(db::Connection& c, qint64 rowid, qint32 serial, const QVariant& note)
{
    writeItem(c, "Note", rowid, serial, note);
}

QString readKeywords(db::Connection& c, qint64 rowid)
{
    Statement s = c.prepare(QStringLiteral("SELECT Keywords FROM PATHS WHERE rowid = ?"));
    s.bind(1, rowid);
    // A missing row gives the empty text, so the caller cannot tell it from a row without
    // keywords.
    return s.step() ? s.text(0) : QString();
}

void writeKeywords(db::Connection& c, qint64 rowid, qint32 serial, const QString& keywords)
{
    writeItem(c, "Keywords", rowid, serial, keywords);
}

} // namespace tarnell::browser
