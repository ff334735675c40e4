#pragma once

#include "platform/db/database.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// The catalogue side of a scan: which disk number and serial the medium is
// stored under, the disk row, and the folder and file rows of the walk.
//
// Rows go through one prepared insert inside transactions that are committed in
// batches (by count and by time), each batch together with the disk's totals;
// so a walk is fast, whatever was written before a Cancel or a failure stays,
// and a crash loses at most the last batch.
//
// The catalogue work runs on a writer thread of its own, so that the walk goes
// on while rows are stored and the caller never waits on the catalogue: add()
// only hands the rows over, a few dozen at a time (waiting while a few
// thousand rows are queued), the disk row, its replacement and the last
// commit run there too, and every other call first waits until the queue is
// empty and the writer idle; the
// connection is never used by both at once. While the caller waits it runs its
// pump (setPump) every few milliseconds, so a window keeps painting and takes
// its clicks. A row that cannot be stored drops the rows queued behind it, and
// its failure is thrown by the next add(), sync(), commit() or finish(), once.
// A write the file system refuses (a full disk, an input/output error) ends
// the open batch: gone with its rows, whether the engine rolled it back
// itself or only took back the statement, and never followed by a COMMIT of
// nothing; the counts go back to the rows committed, which the disk's totals
// already count. A run that met a failure and committed no row of a disk it
// added removes that disk when it finishes. A disk another program deleted
// meanwhile is noticed at the next commit (its totals change no row): that
// batch is rolled back, no further row is stored, the failure is
// Globals::DiskNotInCatalogue, and the run removes every row of the serial
// (when no other disk has it) as it ends.
// A row can be given a preparation step (the plug-ins' texts), run on threads
// of their own ahead of the writer, a few rows at a time, so that it too stays
// off the walk's thread, overlaps the inserts and can be stopped at once
// (stopPreparing). Several threads may prepare rows at once (rows are
// independent); they reach the writer in the order they were handed over. A
// step's failure is its row's and is thrown once the rows before it are
// stored.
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

// The serial and the disk number the medium is stored under: a re-scan keeps
// the disk's number and takes the medium's serial, or keeps the number it
// has as a virtual serial; another disk keeps a number chosen for reuse
// unless another disk has taken it (then the next number), and the medium's
// serial unless it is virtual or another disk carries it; a serial that is
// the number is one no disk has (Globals::FreeVirtualSerial). Reads only:
// writeDisk asks it inside the transaction that writes the disk, so that
// nothing another program writes comes between. Throws tarnell::Error (3021
// when the disk of a re-scan is not there).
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
    // Not stored: the folder ("E:\a\") and the extension the walk reported,
    // for the preparation step.
    QString walkFolder;
    QString walkExtension;

    // The texts as the catalogue keeps them (UTF-8, dates in their stored
    // form), packed by the writer's preparation threads so that the one
    // thread that stores only binds them. Once packed, the texts above may be
    // let go (releaseTexts): the row is stored from these alone.
    struct Stored {
        enum Text { Filename, Path, Note, Created, Modified, FileVersion, Keywords, Ext, Count };
        std::string bytes;
        std::array<std::pair<qint32, qint32>, Count> spans {}; // start and length; length -1: null
        bool packed = false;

        qint32 length(Text which) const { return spans[which].second; }
        std::optional<std::string_view> text(Text which) const
        {
            const auto [start, size] = spans[which];
            if (size < 0)
                return std::nullopt;
            return std::string_view(bytes).substr(std::size_t(start), std::size_t(size));
        }
    };
    Stored stored;

    void releaseTexts()
    {
        path = filename = walkFolder = walkExtension = QString();
        ext.reset();
        note.reset();
        keywords.reset();
        fileVersion.reset();
    }
};

// The row of a folder the scanner announced (its path "E:\a\", its number
// and its parent's).
PathRow folderRow(const QString& ePath, const QDateTime& created, const QDateTime& modified, qint32 eParent,
                  qint32 eRoot, bool hasChilds);
// The row of a file in the folder ePath with that number; note and keywords
// are the plug-ins' (unset: not asked).
PathRow fileRow(const QString& ePath, const QString& eName, double size, const QDateTime& created,
                const QDateTime& modified, qint32 eRoot, const QString& fileVersion);
// The same with the row's stored path (fileRowPath of its folder) and its EXT
// (fileRowExtension of its name) already made: a walk makes a folder's once.
PathRow fileRowWith(const QString& rowPath, const QString& eName, const QString& ext, double size,
                    const QDateTime& created, const QDateTime& modified, qint32 eRoot, const QString& fileVersion);

class DiskWriter {
public:
    // A batch ends after this many rows or this many milliseconds.
    static constexpr int kBatchRows = 200000;
    static constexpr qint64 kBatchMs = 1000;

    explicit DiskWriter(db::Connection& c, int batchRows = kBatchRows, qint64 batchMs = kBatchMs);
    // Stores what was handed over (without the preparation step) and commits
    // it; a failure then is not reported. It does not pump.
    ~DiskWriter();
    DiskWriter(const DiskWriter&) = delete;
    DiskWriter& operator=(const DiskWriter&) = delete;

    // Runs pump about every kPumpMs while a call waits for the writer or the
    // preparation step. The pump may call stopPreparing() and read the counts,
    // nothing else of this object.
    void setPump(std::function<void()> pump);

    // Writes the disk, in one transaction: decides its place (decidePlace;
    // returned), removes the folder and file rows stored under its serial and
    // adds the disk row (title, "NoName" when empty; type; now; category 1,
    // added to the catalogue when it lacks it; totals 0). A re-scan keeps the
    // disk's row and everything the user gave it (title, description, category,
    // attachment, loan, date added) and only gives it the place's serial and
    // new totals; the notes and keywords of its root, folders and files go to
    // the rows the walk gives the same path and name (compared exactly)
    // wherever the walk gives them none, and at no moment is one lost. Under
    // the disk's own serial its rows are refreshed in place, in one ordered
    // pass: each row the walk meets again in the order they were stored keeps
    // its place and what it had, and is written only where it changed; from the
    // first row that differs, the rest are kept aside in a temporary table and
    // removed in the same batch, and the walk's rows are inserted, each batch's
    // taking the kept texts by one statement before it is committed (so does a
    // re-scan under another serial, whose rows all go at once, the disk's
    // keywords staying on a root row the walk's root row takes over).
    // Throws tarnell::Error; nothing is changed then.
    DiskPlace writeDisk(const DiskRequest& r);

    // Runs step on every row handed over from now on before the row is
    // stored: on `threads` threads of their own, each with its own copy of
    // step, rows stored in the order handed over; or inside add() without the
    // writer thread.
    // An exception from it fails the row as a failed insert does.
    void setPrepare(std::function<void(PathRow&)> step, int threads = 1);
    // From now on rows are stored without the preparation step: those waiting
    // for it and those handed over later. A row the step is working on is
    // finished first. Rows are never dropped for it.
    void stopPreparing();

    // Hands a row of the walk over to be stored under the disk's serial. It is
    // counted only once it is stored. Throws the failure of an earlier row
    // (tarnell::Error); this row is not stored then.
    void add(PathRow&& row);
    void add(const PathRow& row) { add(PathRow(row)); }
    // Waits until every row handed over is stored (and the batches due are
    // committed). Throws the failure of a row.
    void sync();
    // Commits the open batch with the totals so far. Throws tarnell::Error.
    void commit();
    // After the walk (or when it stopped): a re-scan's old rows the walk did
    // not meet go (after a failure they stay, committed and counted), and the
    // open batch is committed with the totals; after a failure, a disk the run
    // added that has no row committed is removed, and so are the rows of a
    // disk deleted meanwhile. Throws tarnell::Error.
    void finish();
    // The disk is no longer in the catalogue: finish() removed it, or another
    // program deleted it meanwhile.
    bool diskRemoved() const { return diskRemoved_; }

    qint32 serial() const { return place_.serial; }
    qint32 nID() const { return place_.nID; }
    qint64 diskRowId() const { return rowId_; }
    // What is stored so far: during a walk it may lag behind add() by the
    // queued rows; exact after sync(), commit() and finish().
    qint32 folderCount() const { return folders_.load(std::memory_order_relaxed); }
    qint32 fileCount() const { return files_.load(std::memory_order_relaxed); }
    double byteTotal() const { return bytes_.load(std::memory_order_relaxed); }

    // The rows queued at most, and how many wake the writer.
    static constexpr std::size_t kQueueRows = 4096;
    static constexpr std::size_t kWakeRows = 256;
    // The preparation step takes this many rows at a time.
    static constexpr std::size_t kPrepareRows = 64;
    // add() hands rows to the threads this many at a time.
    static constexpr std::size_t kHandRows = 64;
    // How often a waiting caller pumps.
    static constexpr int kPumpMs = 10;
    // A re-scan's old rows are read, kept aside and removed this many at a time.
    static constexpr std::size_t kOldRows = 4096;

private:
    // Waits on cv until ready, pumping between slices of kPumpMs.
    template <typename Ready>
    void await(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Ready ready);
    // The connection is the caller's while the returned lock is held.
    std::unique_lock<std::mutex> drain();
    // Hands the rows gathered by add() to the threads; throws a row's failure.
    void handOver(std::unique_lock<std::mutex>& lock);
    // Runs job on the writer thread once everything before it is stored.
    void onWriter(const std::function<void()>& job);
    void startThreads();
    void writerLoop();
    void preparerLoop();
    void prepareAndStore(PathRow& row);
    void replaceDisk(db::Transaction& t, const DiskRequest& r, const DiskPlace& place);
    void beginBatch();
    // The end of a run: the refresh's old rows the walk did not meet go, and
    // the open batch is committed.
    void endRun();
    void store(PathRow& row);
    void insertRow(PathRow& row, bool ontoKept);
    // The refresh of a re-scanned disk's rows in place (see writeDisk).
    struct OldRow;
    // The last of the old rows read or removed together with oldRows_[first].
    std::size_t windowEnd(std::size_t first) const;
    const OldRow* nextOld();
    bool refreshRow(PathRow& row);
    void leaveRefresh();
    void endRefresh();
    // Removes the old rows from `from` on (their notes and keywords kept
    // aside first when keepTexts; a root row holding some spared when spareRoot).
    void removeOld(std::size_t from, bool keepTexts, bool spareRoot);
    void carryKept();
    void commitBatch();
    void writeTotals();
    void dropKept();
    // Work on the connection that may fail (see writeFailed).
    template <typename Work>
    void writing(Work work);
    // After a failed write; undo: the open batch is rolled back where the engine still holds it.
    void writeFailed(bool undo) noexcept;
    std::exception_ptr clearer(std::exception_ptr failure) const;
    void removeDiskWithoutRows();
    void removeRowsOfGoneDisk() noexcept;

    db::Connection& c_;
    const int batchLimit_;
    const qint64 batchMs_;
    DiskPlace place_;
    qint64 rowId_ = 0;
    std::function<void(PathRow&)> prepare_;
    int prepareThreads_ = 1;
    std::function<void()> pump_;
    std::atomic<bool> stopPreparing_ = false;
    db::Statement insert_;
    std::optional<std::string> boundPath_; // the path bound to insert_, read in place
    std::array<std::string, 2> keptTexts_;  // a note and keywords a re-scan kept, read in place
    db::Statement updateRoot_;
    db::Statement carryKept_;
    std::optional<db::Transaction> batch_;
    int batchRows_ = 0;
    qint64 batchFirstRow_ = 0; // the first row the open batch inserted (0: none yet)
    QElapsedTimer batchClock_;
    std::atomic<qint32> folders_ = 0;
    std::atomic<qint32> files_ = 0;
    std::atomic<double> bytes_ = 0;
    // The counts as the last commit left them.
    qint32 committedFolders_ = 0;
    qint32 committedFiles_ = 0;
    double committedBytes_ = 0;
    bool addedDisk_ = false;  // writeDisk added the disk row (not a re-scan)
    bool diskRemoved_ = false;
    bool diskGone_ = false;   // another program deleted the disk
    // The refresh in place: the old rows in the order they were stored, the
    // next one the walk should meet, and the old files not met yet (counted in
    // the totals); as the last commit left them too.
    struct Refresh {
        bool on = false;
        std::size_t next = 0;
        qint32 filesLeft = 0;
        double bytesLeft = 0;
    };
    struct OldRow {
        qint64 rowid = 0;
        bool plain = true; // its values have the types the scan stores
        // Its texts in readBytes_, as PathRow::Stored keeps a row's: start and length, -1 for null.
        std::array<std::pair<qint32, qint32>, PathRow::Stored::Count> spans {};
        std::optional<qint64> isFolder, parentId, rootId, hasChilds;
        std::optional<double> size;
        bool trackInfo = false;
    };
    std::optional<std::string_view> oldText(const OldRow& o, PathRow::Stored::Text which) const;
    std::string readBytes_;
    std::vector<qint64> oldRows_;
    Refresh refresh_;
    Refresh committedRefresh_;
    bool committedCarry_ = false;
    std::vector<OldRow> read_; // old rows read ahead, from refresh_.next on
    std::size_t readNext_ = 0;
    db::Statement readOld_;
    db::Statement refreshRow_;
    db::Statement keepOld_;
    db::Statement removeOld_;
    // A re-scan: the root row that holds the disk's keywords (0: none) with
    // what it holds, and whether the old rows left notes or keywords to carry.
    qint64 rootRow_ = 0;
    std::optional<QString> rootNote_;
    std::optional<QString> rootKeywords_;
    bool carry_ = false;
    bool keptTable_ = false;

    // The hand-over to the threads; everything below and the batch state
    // above are guarded by mutex_ (the batch while the writer is idle).
    const bool threaded_;
    std::mutex mutex_;
    std::condition_variable rowsReady_;
    std::condition_variable spaceFree_;
    std::condition_variable idle_;
    std::vector<PathRow> queue_;      // prepared rows, to be stored
    std::deque<PathRow> unprepared_;  // rows for the preparation step's threads
    std::condition_variable unpreparedReady_;
    int preparing_ = 0;               // preparers holding rows
    int preparersWaiting_ = 0;
    int preparersQueuing_ = 0;        // waiting for their turn to queue their rows
    bool preparersGoing_ = false;     // rows were left behind the last taken: no wait for more
    quint64 nextTicket_ = 0;          // the rows a preparer takes carry the next ticket ...
    quint64 nextToQueue_ = 0;         // ... and reach the writer in its turn
    std::exception_ptr heldFailure_;  // of a preparation, thrown once the rows before it are stored
    quint64 failures_ = 0;            // of the writer: rows the preparer holds then are dropped
    bool busy_ = false;           // the writer is using the connection
    bool flush_ = false;          // a caller waits for the queue to empty
    bool stop_ = false;
    bool writerWaiting_ = false;
    const std::function<void()>* job_ = nullptr; // for the writer thread; cleared when done
    std::exception_ptr jobFailure_;
    std::exception_ptr failure_;  // of a row, not yet thrown
    std::atomic<bool> runFailed_ = false; // a failure was met since writeDisk
    std::atomic<bool> failed_ = false; // failure_ is set: add() hands over at once
    std::vector<PathRow> handing_; // gathered by add() on the caller's thread
    std::thread writer_;
    std::vector<std::thread> preparers_;
};

} // namespace tarnell::scanning
