#pragma once

#include "app/shared/displaytext.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>

#include <optional>

namespace tarnell {
class Error;
}
namespace tarnell::db {
class Connection;
}

// The catalogue statements of the disk index window. Every value is a bound
// parameter; each statement reads only the columns its caller shows (the tree
// never reads the notes' texts, only whether there is one). Failures are
// tarnell::Error.
namespace tarnell::browser {

// The last folder name of a stored path: "\A\B\" gives "B", "\" gives "".
QString GetLastFolder(const QString& path);

// The number a missing current row has always carried.
inline constexpr qint32 kNoCurrentRecord = 3021;
Error noCurrentRecord();

struct DiskRow {
    QString diskType;    // "" for Null
    QString description; // "" for Null
};
// The disk's CDS row by serial; kNoCurrentRecord when there is none.
DiskRow readDiskRow(db::Connection& c, qint32 serial);
// True when the disk with that number is marked as an audio CD (ISAUDIODISC 1).
bool isAudioCD(db::Connection& c, qint32 diskNumber);
// True while the catalogue has the disk of that number with that serial (a
// window's disk).
bool diskExists(db::Connection& c, qint32 diskNumber, qint32 serial);

struct FolderRow {
    qint64 rowid = 0;
    qint32 rootId = 0;   // the folder's own number
    QString path;        // "\A\B\"
    bool hasChilds = false; // Null counts as false
    bool hasNote = false;
};
// The folders whose parent is the folder (0: the top folders), in Path order.
QList<FolderRow> subFolders(db::Connection& c, qint32 serial, qint32 parent);
// Only the first of them.
std::optional<FolderRow> firstSubFolder(db::Connection& c, qint32 serial, qint32 parent);

// The column by which the statements that find a folder's rows by serial and
// folder number test the rows' kind: "ISFolder", so that the index on all three
// serves them; "+ISFolder" (kept out of every index) in a catalogue without that
// index, one that could only be read since before it came, where the engine
// would otherwise read every file of the disk by serial and kind.
QString kindColumn(db::Connection& c);

// What the properties of a folder show.
struct FolderDetails {
    QString path;
    DateValue created;
    DateValue modified;
};
// The folder's own row (kind: as kindColumn gives it); nullopt when there is none.
std::optional<FolderDetails> folderDetails(db::Connection& c, qint32 serial, qint32 rootId, const QString& kind);

// One file row as the file list shows it.
struct FileRow {
    qint64 rowid = 0;
    QString filename;
    QString ext;
    QString version;
    QString trackInfo;
    bool hasTrackInfo = false;
    double size = 0;     // 0 for Null
    QString created;     // the stored texts; dates are made only when shown
    QString modified;
    bool hasNote = false;
};
// The file rows of a folder, ordered by the sort column (0 File ... 5 Version)
// (kind: as kindColumn gives it).
QList<FileRow> filesOf(db::Connection& c, qint32 serial, qint32 folder, int sortKey, bool descending,
                       const QString& kind);
// The statement filesOf runs (for the benchmark's bare comparison).
QString filesSql(int sortKey, bool descending, const QString& kind);

// The row of one folder or file (a folder has the empty name) as the note and
// keyword windows address it: by its row number, as the window listed it, and
// only while that row is still the item (same disk, path and name compared
// exactly: a re-scan may have given the number to another item). A name that
// differs from another only in case is another item. nullopt when it is gone.
std::optional<qint64> itemRow(db::Connection& c, qint64 rowid, qint32 serial, const QString& path,
                              const QString& name);
// The note (invalid for Null) and writing it (an invalid value stores Null).
QVariant readNote(db::Connection& c, qint64 rowid);
// The writes go to the row only while it still belongs to the disk with that
// serial and the disk is in the catalogue: else nothing is written and they
// throw (Globals::DiskNotInCatalogue, or noCurrentRecord for a row gone).
void writeNote(db::Connection& c, qint64 rowid, qint32 serial, const QVariant& note);
// The keywords ("" for Null) and writing them (the empty text stays empty).
QString readKeywords(db::Connection& c, qint64 rowid);
void writeKeywords(db::Connection& c, qint64 rowid, qint32 serial, const QString& keywords);

} // namespace tarnell::browser
