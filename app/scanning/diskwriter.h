#pragma once

#include "platform/db/database.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <optional>

// The catalogue side of a scan: which disk number and serial the medium is
// stored under, the disk row, and the folder and file rows of the walk.
//
// Rows go through one prepared insert inside transactions that are committed in
// batches (by count and by time), each batch together with the disk's totals;
// so a walk is fast, whatever was written before a Cancel or a failure stays,
// and a crash loses at most the last batch.
namespace tarnell::scanning {

struct DiskRequest {
    qint32 mediumSerial = -1; // the medium's volume serial; -1 for a virtual medium
    QString title;            // the volume name ("Custom" for a virtual medium)
    QString diskType;         // "CD-ROM", "CUSTOM" ...
    bool virtualSerial = false; // the disk number serves as serial (virtual medium or chosen)
    bool rescanDisk = false;
    qint32 rescanDiskID = -1; // the disk to scan again, or the deleted number to reuse; -1 none
};

struct DiskPlace {
    qint32 serial = -1;
    qint32 nID = 0;
};

// The serial and the disk number the medium is stored under. Reads only.
// Throws tarnell::Error (3021 when the disk of a re-scan is not there).
DiskPlace decidePlace(db::Connection& c, const DiskRequest& r);

// A folder or file row of PATHS; an unset value is not written.
struct PathRow {
    QString path;
    QString filename;
    bool isFolder = false;
    double size = 0;
    QDateTime created;
    QDateTime modified;
    qint32 rootId = 0;
    qint32 parentId = 0;
    bool hasChilds = false;
    std::optional<QString> ext;
    std::optional<QString> note;
    std::optional<QString> keywords;
    std::optional<QString> fileVersion;
};

// The row of a folder the scanner announced (its path "E:\a\", its number
// and its parent's).
PathRow folderRow(const QString& ePath, const QDateTime& created, const QDateTime& modified, qint32 eParent,
                  qint32 eRoot, bool hasChilds);
// The row of a file in the folder ePath with that number; note and keywords
// are the plug-ins' (unset: not asked).
PathRow fileRow(const QString& ePath, const QString& eName, double size, const QDateTime& created,
                const QDateTime& modified, qint32 eRoot, const QString& fileVersion);

class DiskWriter {
public:
    // A batch ends after this many rows or this many milliseconds.
    static constexpr int kBatchRows = 20000;
    static constexpr qint64 kBatchMs = 1000;

    explicit DiskWriter(db::Connection& c, int batchRows = kBatchRows, qint64 batchMs = kBatchMs);
    // Commits what was written (a failure then is not reported).
    ~DiskWriter();
    DiskWriter(const DiskWriter&) = delete;
    DiskWriter& operator=(const DiskWriter&) = delete;

    // Writes the disk, in one transaction: removes the folder and file rows
    // stored under the place's serial and adds the disk row (title, "NoName"
    // when empty; type; now; category 1; totals 0). A re-scan keeps the disk's
    // row and everything the user gave it (title, description, category,
    // attachment, loan, date added) and only gives it the place's serial and
    // new totals; its keywords move to the new root row. Throws tarnell::Error;
    // nothing is changed then.
    void writeDisk(const DiskRequest& r, const DiskPlace& place);

    // Adds a row of the walk under the disk's serial. Counts it only once it is
    // stored. Throws tarnell::Error; the row is not stored then.
    void add(const PathRow& row);
    // Commits the open batch with the totals so far. Throws tarnell::Error.
    void commit();
    // After the walk: commits, puts the kept keywords on the root row when the
    // walk wrote none, and writes the totals. Throws tarnell::Error.
    void finish();

    qint32 serial() const { return place_.serial; }
    qint32 nID() const { return place_.nID; }
    qint64 diskRowId() const { return rowId_; }
    qint32 folderCount() const { return folders_; }
    qint32 fileCount() const { return files_; }
    double byteTotal() const { return bytes_; }

private:
    void writeTotals();
    void keepKeywordsOnRoot();

    db::Connection& c_;
    const int batchLimit_;
    const qint64 batchMs_;
    DiskPlace place_;
    qint64 rowId_ = 0;
    std::optional<QString> keptKeywords_;
    bool rootWritten_ = false;
    db::Statement insert_;
    std::optional<db::Transaction> batch_;
    int batchRows_ = 0;
    QElapsedTimer batchClock_;
    qint32 folders_ = 0;
    qint32 files_ = 0;
    double bytes_ = 0;
};

} // namespace tarnell::scanning
