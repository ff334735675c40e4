#include "app/scanning/diskwriter.h"

#include "app/catalogue/globals.h"
#include "app/catalogue/schema.h"
#include "app/scanning/scanrules.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QStorageInfo>
#include <QStringEncoder>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>

namespace tarnell::scanning {

using db::Statement;

namespace {

constexpr qint32 kNoCurrentRecord = 3021;

Error noCurrentRecord()
{
    return Error(kNoCurrentRecord, QStringLiteral("Either BOF or EOF is True, or the current record has been "
                                                  "deleted. Requested operation requires a current record."));
}

// The next disk number on the connection (the shared query works on the
// shared connection only).
qint32 nextDiskId(db::Connection& c)
{
    Statement s = c.prepare(QStringLiteral("SELECT COUNT(*), MAX(nID) FROM CDS"));
    s.step();
    if (s.integer(0) == 0)
        return 1;
    if (s.isNull(1))
        throw Error(db::kInvalidUseOfNull, QStringLiteral("Invalid use of Null"));
    const qint64 next = s.integer(1) + 1;
    if (next > std::numeric_limits<qint32>::max())
        throw Error(6, QStringLiteral("Overflow"));
    return qint32(next);
}

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian).
void civilFromDays(qint64 z, qint64& y, int& m, int& d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// Appends a date in the stored form ("YYYY-MM-DD HH:MM:SS", the text the
// layer's own date binding writes) straight from its instant and offset: a
// walk stores two dates for every row, and a format string per value costs
// more than the row's insert.
void appendDate(std::string& out, const QDateTime& value)
{
    const qint64 local = value.toMSecsSinceEpoch() + qint64(value.offsetFromUtc()) * 1000;
    const qint64 secs = local >= 0 ? local / 1000 : (local - 999) / 1000;
    const qint64 days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    const int secondOfDay = int(secs - days * 86400);
    qint64 year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    if (year < 1 || year > 9999) {
        out += db::formatDateTime(value).toStdString();
        return;
    }
    char text[19];
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, int(year), 4);
    text[4] = '-';
    put(5, month, 2);
    text[7] = '-';
    put(8, day, 2);
    text[10] = ' ';
    put(11, secondOfDay / 3600, 2);
    text[13] = ':';
    put(14, secondOfDay / 60 % 60, 2);
    text[16] = ':';
    put(17, secondOfDay % 60, 2);
    out.append(text, sizeof text);
}

void appendUtf8(std::string& out, const QString& value)
{
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const std::size_t at = out.size();
    out.resize(at + std::size_t(utf8.requiredSpace(value.size())));
    char* const begin = out.data() + at;
    out.resize(at + std::size_t(utf8.appendToBuffer(begin, value) - begin));
}

template <typename T>
void bindOptional(Statement& s, int index, const std::optional<T>& v)
{
    if (v)
        s.bind(index, *v);
    else
        s.bind(index, nullptr);
}

// A text read in place when the statement runs: it must stay as it is until then.
void bindText(Statement& s, int index, std::string_view utf8)
{
    const int rc = sqlite3_bind_text(s.handle(), index, utf8.data(), int(utf8.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        throw db::errorFor(sqlite3_db_handle(s.handle()), rc);
}

// Holds the connection's own mutex while the writer stores a run of rows: the
// engine then takes it again for each call at the cost of a counter.
class ConnectionHeld {
public:
    explicit ConnectionHeld(sqlite3* db) : m_(db ? sqlite3_db_mutex(db) : nullptr) { sqlite3_mutex_enter(m_); }
    ~ConnectionHeld() { sqlite3_mutex_leave(m_); }
    ConnectionHeld(const ConnectionHeld&) = delete;
    ConnectionHeld& operator=(const ConnectionHeld&) = delete;

private:
    sqlite3_mutex* m_;
};

} // namespace

PathRow folderRow(const QString& ePath, const QDateTime& created, const QDateTime& modified, qint32 eParent,
                  qint32 eRoot, bool hasChilds)
{
    PathRow r;
    r.path = folderRowPath(ePath);
    r.filename = QStringLiteral("");
    r.isFolder = true;
    r.created = created;
    r.modified = modified;
    r.rootId = eRoot;
    r.parentId = eParent;
    r.hasChilds = hasChilds;
    return r;
}

PathRow fileRow(const QString& ePath, const QString& eName, double size, const QDateTime& created,
                const QDateTime& modified, qint32 eRoot, const QString& fileVersion)
{
    return fileRowWith(fileRowPath(ePath), eName, fileRowExtension(eName), size, created, modified, eRoot,
                       fileVersion);
}

PathRow fileRowWith(const QString& rowPath, const QString& eName, const QString& ext, double size,
                    const QDateTime& created, const QDateTime& modified, qint32 eRoot, const QString& fileVersion)
{
    PathRow r;
    r.path = rowPath;
    r.filename = eName;
    r.size = size;
    r.created = created;
    r.modified = modified;
    r.rootId = eRoot;
    r.parentId = 0;
    r.ext = ext;
    if (!fileVersion.isEmpty())
        r.fileVersion = fileVersion;
    return r;
}

namespace {

void packStored(PathRow& row)
{
    if (row.stored.packed)
        return;
    PathRow::Stored& p = row.stored;
    p.bytes.clear();
    // A null text and a null date stay null; a text like the layer's binding:
    // the engine keeps UTF-8.
    const auto text = [&p](PathRow::Stored::Text which, const QString* value) {
        auto& span = p.spans[which];
        span.first = qint32(p.bytes.size());
        if (value)
            appendUtf8(p.bytes, *value);
        span.second = value ? qint32(p.bytes.size()) - span.first : -1;
    };
    const auto date = [&p](PathRow::Stored::Text which, const QDateTime& value) {
        auto& span = p.spans[which];
        span.first = qint32(p.bytes.size());
        if (value.isValid())
            appendDate(p.bytes, value);
        span.second = value.isValid() ? qint32(p.bytes.size()) - span.first : -1;
    };
    const auto optional = [](const std::optional<QString>& v) { return v ? &*v : nullptr; };
    text(PathRow::Stored::Filename, &row.filename);
    text(PathRow::Stored::Path, &row.path);
    text(PathRow::Stored::Note, optional(row.note));
    date(PathRow::Stored::Created, row.created);
    date(PathRow::Stored::Modified, row.modified);
    text(PathRow::Stored::FileVersion, optional(row.fileVersion));
    text(PathRow::Stored::Keywords, optional(row.keywords));
    text(PathRow::Stored::Ext, optional(row.ext));
    p.packed = true;
}

void bindStored(Statement& s, int index, const PathRow::Stored& p, PathRow::Stored::Text which)
{
    if (const auto v = p.text(which))
        bindText(s, index, *v);
    else
        s.bind(index, nullptr);
}

} // namespace

DiskPlace decidePlace(db::Connection& c, const DiskRequest& r)
{
    const qint32 n = r.rescanDiskID;
    DiskPlace p;
    if (r.rescanDisk && n >= 0) {
        p.nID = n;
        Statement s = c.prepare(QStringLiteral("SELECT nID, SERIALNO FROM CDS WHERE nID = ? ORDER BY ID LIMIT 1"));
        s.bind(1, n);
        if (!s.step())
            throw noCurrentRecord();
        if (!s.isNull(1) && s.integer(1) == r.mediumSerial)
            p.serial = r.mediumSerial;
        else if (!s.isNull(1) && s.integer(1) == n)
            p.serial = n; // stored under its number as a virtual serial: it keeps it
        else
            p.serial = Globals::FreeVirtualSerial(c, n);
        return p;
    }
    // A number chosen for reuse that another disk took meanwhile gives way to the next one.
    bool taken = false;
    if (n >= 0) {
        Statement s = c.prepare(QStringLiteral("SELECT 1 FROM CDS WHERE nID = ? LIMIT 1"));
        s.bind(1, n);
        taken = s.step();
    }
    p.nID = n >= 0 && !taken ? n : nextDiskId(c);
    // The number serves as serial for a virtual medium, and where another disk
    // carries the medium's serial already.
    p.serial = r.virtualSerial || Globals::DiskExists(c, r.mediumSerial) ? Globals::FreeVirtualSerial(c, p.nID)
                                                                        : r.mediumSerial;
    return p;
}

DiskWriter::DiskWriter(db::Connection& c, int batchRows, qint64 batchMs)
    : c_(c), batchLimit_(batchRows), batchMs_(batchMs),
      // Another thread may use a connection that has its own mutex (the
      // library's serialized mode); without one the rows are stored inline.
      threaded_(c.handle() && sqlite3_db_mutex(c.handle()) != nullptr)
{
}

DiskWriter::~DiskWriter()
{
    // What is still queued is stored as it is, and nothing is drawn meanwhile.
    pump_ = nullptr;
    stopPreparing_ = true;
    try {
        drain();
    } catch (...) {
    }
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    unpreparedReady_.notify_all();
    rowsReady_.notify_one();
    for (std::thread& t : preparers_)
        t.join();
    if (writer_.joinable())
        writer_.join();
    try {
        writing([this] { endRun(); });
    } catch (...) {
    }
    if (diskGone_)
        removeRowsOfGoneDisk();
    try {
        dropKept();
    } catch (const Error&) {
    }
}

void DiskWriter::setPump(std::function<void()> pump)
{
    pump_ = std::move(pump);
}

template <typename Ready>
void DiskWriter::await(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Ready ready)
{
    if (!pump_) {
        cv.wait(lock, ready);
        return;
    }
    while (!cv.wait_for(lock, std::chrono::milliseconds(kPumpMs), ready)) {
        lock.unlock();
        pump_();
        lock.lock();
    }
}

std::unique_lock<std::mutex> DiskWriter::drain()
{
    std::unique_lock lock(mutex_);
    if (!handing_.empty() || failed_)
        handOver(lock);
    if (writer_.joinable()) {
        flush_ = true;
        unpreparedReady_.notify_all();
        rowsReady_.notify_one();
        await(lock, idle_, [this] {
            return !busy_ && queue_.empty() && preparing_ == 0 && unprepared_.empty() && !heldFailure_;
        });
        flush_ = false;
    }
    if (failure_) {
        failed_ = false;
        std::rethrow_exception(std::exchange(failure_, nullptr));
    }
    return lock;
}

void DiskWriter::startThreads()
{
    if (!writer_.joinable()) {
        queue_.reserve(kQueueRows);
        writer_ = std::thread([this] { writerLoop(); });
    }
    if (prepare_ && preparers_.empty()) {
        for (int i = 0; i < prepareThreads_; ++i)
            preparers_.emplace_back([this] { preparerLoop(); });
    }
}

void DiskWriter::onWriter(const std::function<void()>& job)
{
    auto lock = drain();
    if (!threaded_) {
        job();
        return;
    }
    startThreads();
    job_ = &job;
    writerWaiting_ = false;
    rowsReady_.notify_one();
    await(lock, idle_, [this] { return job_ == nullptr; });
    if (jobFailure_)
        std::rethrow_exception(std::exchange(jobFailure_, nullptr));
}

DiskPlace DiskWriter::writeDisk(const DiskRequest& r)
{
    DiskPlace place;
    onWriter([&] {
        if (batch_)
            commitBatch();
        carryKept_ = Statement();
        db::Transaction t(c_);
        try {
            // Decided while the catalogue is held for writing: another
            // program adds no disk between the decision and the row.
            place = decidePlace(c_, r);
            replaceDisk(t, r, place);
        } catch (...) {
            // Told before the transaction rolls back, while the connection still says why.
            std::rethrow_exception(clearer(std::current_exception()));
        }
    });
    return place;
}

void DiskWriter::replaceDisk(db::Transaction& t, const DiskRequest& r, const DiskPlace& place)
{
    qint64 rowId = 0;
    std::optional<QString> rootNote;
    std::optional<QString> rootKeywords;
    bool carry = false;
    bool refresh = false;
    oldRows_.clear();
    Refresh counted;
    // Each statement that reads is done with before the next one writes: one
    // let go in the middle of its rows clears what the connection says about
    // a failure since, and a full disk is told by that (clearer()).
    if (r.rescanDisk) {
        bool serialKnown = false;
        qint64 oldSerial = 0;
        {
            Statement find =
                c_.prepare(QStringLiteral("SELECT ID, SerialNO FROM CDS WHERE nID = ? ORDER BY ID LIMIT 1"));
            find.bind(1, place.nID);
            if (!find.step())
                throw noCurrentRecord();
            rowId = find.integer(0);
            serialKnown = !find.isNull(1);
            oldSerial = find.integer(1);
        }
        // What the user (or a plug-in) gave single folders and files, by
        // their exact path and name, for the rows the walk gives them again.
        c_.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS rescan_kept (Path TEXT COLLATE BINARY NOT NULL, "
                               "Filename TEXT COLLATE BINARY NOT NULL, Note TEXT, Keywords TEXT, "
                               "PRIMARY KEY (Path, Filename)); DELETE FROM temp.rescan_kept"));
        keptTable_ = true;
        refresh = serialKnown && oldSerial == place.serial;
        if (refresh) {
            // The rows stay where they are, counted in the totals until the walk meets them.
            Statement old = c_.prepare(QStringLiteral("SELECT rowid, ISFolder, SIZE FROM PATHS WHERE SerialNO = ?"));
            old.bind(1, place.serial);
            while (old.step()) {
                oldRows_.push_back(old.integer(0));
                if (!old.isNull(1) && old.integer(1) == 0) {
                    ++counted.filesLeft;
                    counted.bytesLeft += old.real(2);
                }
            }
            std::sort(oldRows_.begin(), oldRows_.end());
            counted.on = !oldRows_.empty();
        } else {
            {
                Statement root = c_.prepare(QStringLiteral(
                    "SELECT Note, Keywords FROM PATHS WHERE SerialNO = ? AND RootID = 0 AND ParentID = -1 LIMIT 1"));
                root.bind(1, oldSerial);
                if (root.step()) {
                    if (!root.text(0).isEmpty())
                        rootNote = root.text(0);
                    if (!root.text(1).isEmpty())
                        rootKeywords = root.text(1);
                }
            }
            c_.prepare(QStringLiteral("INSERT OR IGNORE INTO temp.rescan_kept SELECT COALESCE(Path, ''), "
                                      "COALESCE(Filename, ''), Note, Keywords FROM PATHS WHERE SerialNO = ? AND "
                                      "(length(Note) > 0 OR length(Keywords) > 0) ORDER BY rowid"))
                .bindAll(oldSerial)
                .run();
            carry = c_.changes() > 0;
        }
        c_.prepare(QStringLiteral("UPDATE CDS SET SerialNO = ?, ItemsCount = ?, TotalSize = ? WHERE ID = ?"))
            .bindAll(place.serial, counted.filesLeft, counted.bytesLeft, rowId)
            .run();
        // The number is the disk's: other rows under it went with a re-scan always.
        c_.prepare(QStringLiteral("DELETE FROM CDS WHERE nID = ? AND ID <> ?")).bindAll(place.nID, rowId).run();
    }
    if (!refresh)
        c_.prepare(QStringLiteral("DELETE FROM PATHS WHERE SerialNO = ?")).bindAll(place.serial).run();
    if (!r.rescanDisk) {
        // A disk of a category the catalogue lacks would be left out of the lists.
        catalogue::schema::ensureDefaultCategory(c_);
        c_.prepare(QStringLiteral("INSERT INTO CDS (SerialNO, nID, Title, DiskType, Added, CatID, ItemsCount, "
                                  "TotalSize) VALUES (?, ?, ?, ?, ?, ?, 0, 0)"))
            .bindAll(place.serial, place.nID, r.title.isEmpty() ? QStringLiteral("NoName") : r.title, r.diskType,
                     QDateTime::currentDateTime(), catalogue::schema::kDefaultCategory)
            .run();
        rowId = c_.lastInsertRowId();
    }
    qint64 rootRow = 0;
    if (rootNote || rootKeywords) {
        Statement keep = c_.prepare(QStringLiteral(
            "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, Note, Keywords) "
            "VALUES (?, '', '\\', -1, -1, 0, -1, ?, ?)"));
        keep.bind(1, place.serial);
        bindOptional(keep, 2, rootNote);
        bindOptional(keep, 3, rootKeywords);
        keep.run();
        rootRow = c_.lastInsertRowId();
    }
    t.commit();

    place_ = place;
    rowId_ = rowId;
    rootRow_ = rootRow;
    rootNote_ = rootNote;
    rootKeywords_ = rootKeywords;
    carry_ = committedCarry_ = carry;
    refresh_ = committedRefresh_ = counted;
    read_.clear();
    readNext_ = 0;
    folders_ = files_ = 0;
    bytes_ = 0;
    committedFolders_ = committedFiles_ = 0;
    committedBytes_ = 0;
    addedDisk_ = !r.rescanDisk;
    diskRemoved_ = false;
    diskGone_ = false;
    runFailed_ = false;
}

void DiskWriter::setPrepare(std::function<void(PathRow&)> step, int threads)
{
    const auto held = drain();
    prepare_ = std::move(step);
    prepareThreads_ = std::max(threads, 1);
}

void DiskWriter::stopPreparing()
{
    stopPreparing_ = true;
    std::lock_guard lock(mutex_);
    unpreparedReady_.notify_all();
}

void DiskWriter::prepareAndStore(PathRow& row)
{
    if (prepare_ && !stopPreparing_)
        prepare_(row);
    store(row);
}

void DiskWriter::add(PathRow&& row)
{
    if (!threaded_) {
        writing([&] { prepareAndStore(row); });
        return;
    }
    // Gathered, and handed over a few dozen at a time: the threads' lock is
    // taken once for them, not for every row.
    handing_.push_back(std::move(row));
    if (handing_.size() >= kHandRows || failed_.load(std::memory_order_relaxed)) {
        std::unique_lock lock(mutex_);
        handOver(lock);
    }
}

void DiskWriter::handOver(std::unique_lock<std::mutex>& lock)
{
    startThreads();
    const auto queued = [this] { return prepare_ ? unprepared_.size() : queue_.size(); };
    // A full queue is let go down to half, so the walk and the threads take
    // turns in long stretches rather than row by row.
    if (!failure_ && !handing_.empty() && queued() + handing_.size() > kQueueRows)
        await(lock, spaceFree_, [&] { return failure_ || queued() <= kQueueRows / 2; });
    if (failure_) {
        // The rows gathered behind a failed one go with it.
        handing_.clear();
        failed_ = false;
        std::rethrow_exception(std::exchange(failure_, nullptr));
    }
    if (handing_.empty())
        return;
    if (prepare_) {
        const std::size_t before = unprepared_.size();
        std::move(handing_.begin(), handing_.end(), std::back_inserter(unprepared_));
        if (before < kWakeRows && unprepared_.size() >= kWakeRows && preparersWaiting_ > 0)
            unpreparedReady_.notify_all();
    } else {
        const std::size_t before = queue_.size();
        std::move(handing_.begin(), handing_.end(), std::back_inserter(queue_));
        if (before < kWakeRows && queue_.size() >= kWakeRows && writerWaiting_) {
            writerWaiting_ = false;
            rowsReady_.notify_one();
        }
    }
    handing_.clear();
}

void DiskWriter::preparerLoop()
{
    // A copy of its own: a step may keep state between rows (the folder it
    // last looked up).
    std::function<void(PathRow&)> step;
    std::vector<PathRow> rows;
    rows.reserve(kPrepareRows);
    const auto ready = [this] {
        return stop_ ||
            (!unprepared_.empty() &&
             (preparersGoing_ || flush_ || stopPreparing_ || unprepared_.size() >= kWakeRows));
    };
    std::unique_lock lock(mutex_);
    step = prepare_;
    for (;;) {
        if (!ready()) {
            ++preparersWaiting_;
            unpreparedReady_.wait(lock, ready);
            --preparersWaiting_;
        }
        if (stop_ && unprepared_.empty())
            return;
        // A few rows at a time, so that they reach the writer (and the counts)
        // steadily and a stop is seen soon.
        const std::size_t n = std::min(kPrepareRows, unprepared_.size());
        for (std::size_t i = 0; i < n; ++i) {
            rows.push_back(std::move(unprepared_.front()));
            unprepared_.pop_front();
        }
        const quint64 ticket = nextTicket_++;
        preparersGoing_ = !unprepared_.empty();
        if (preparersGoing_ && preparersWaiting_ > 0)
            unpreparedReady_.notify_one(); // another thread takes the next rows meanwhile
        if (unprepared_.size() <= kQueueRows / 2)
            spaceFree_.notify_all();
        // Rows behind a failed one are not stored.
        const bool dropped = heldFailure_ != nullptr;
        const quint64 failures = failures_;
        ++preparing_;
        lock.unlock();

        std::exception_ptr failed;
        std::size_t prepared = 0;
        if (!dropped) {
            try {
                for (; prepared < rows.size(); ++prepared) {
                    PathRow& row = rows[prepared];
                    if (!stopPreparing_.load(std::memory_order_relaxed))
                        step(row);
                    // Packed for the writer here and its texts let go: they are
                    // shared with the rows still coming, and releasing them on
                    // the writer would have it wait on the counters the walk's
                    // thread keeps touching, besides encoding every text on the
                    // one thread that stores.
                    packStored(row);
                    row.releaseTexts();
                }
            } catch (...) {
                failed = std::current_exception();
            }
        }

        lock.lock();
        // In the order the rows were handed over, and only into a queue with room.
        const auto turn = [&] {
            return nextToQueue_ == ticket && (failures_ != failures || queue_.size() < kQueueRows);
        };
        if (!turn()) {
            ++preparersQueuing_;
            spaceFree_.wait(lock, turn);
            --preparersQueuing_;
        }
        // A row that failed meanwhile, in the writer or before these in a
        // preparer, drops these too.
        if (!dropped && failures_ == failures) {
            std::move(rows.begin(), rows.begin() + std::ptrdiff_t(prepared), std::back_inserter(queue_));
            if (failed) {
                // Reported once the rows before it are stored, as a failure of the writer would be.
                heldFailure_ = failed;
                ++failures_;
                unprepared_.clear();
                preparersGoing_ = false;
            }
            if (writerWaiting_ && (heldFailure_ || flush_ || queue_.size() >= kWakeRows)) {
                writerWaiting_ = false;
                rowsReady_.notify_one();
            }
        }
        rows.clear();
        ++nextToQueue_;
        --preparing_;
        if (preparersQueuing_ > 0)
            spaceFree_.notify_all();
        idle_.notify_all();
    }
}

void DiskWriter::writerLoop()
{
    // The rows being stored; it trades places with the queue, so neither grows
    // beyond the queue's bound.
    std::vector<PathRow> rows;
    rows.reserve(kQueueRows);
    const auto ready = [this] {
        return stop_ || job_ || heldFailure_ || (!queue_.empty() && (flush_ || queue_.size() >= kWakeRows));
    };
    // A batch left open by a pause of the walk is committed once it is due.
    const auto idleWait = std::chrono::milliseconds(std::clamp<qint64>(batchMs_, 10, 1000));
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!ready()) {
            writerWaiting_ = true;
            if (queue_.empty() && !batch_)
                rowsReady_.wait(lock, ready);
            else
                rowsReady_.wait_for(lock, idleWait, ready);
            writerWaiting_ = false;
        }
        if (job_) {
            // The caller's work on the connection, everything before it stored.
            busy_ = true;
            lock.unlock();
            std::exception_ptr failed;
            try {
                (*job_)();
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            busy_ = false;
            jobFailure_ = failed;
            job_ = nullptr;
            idle_.notify_all();
            continue;
        }
        if (stop_ && queue_.empty())
            return;
        if (heldFailure_ && queue_.empty()) {
            failure_ = std::exchange(heldFailure_, nullptr);
            failed_ = true;
            runFailed_ = true;
            unprepared_.clear();
            spaceFree_.notify_all();
            idle_.notify_all();
            continue;
        }
        const bool due = batch_ && batchClock_.elapsed() >= batchMs_;
        if (queue_.empty() && !due)
            continue;
        rows.swap(queue_);
        busy_ = true;
        lock.unlock();
        spaceFree_.notify_all();

        std::exception_ptr failed;
        try {
            writing([&] {
                const ConnectionHeld held(c_.handle());
                for (PathRow& row : rows)
                    store(row);
                if (batch_ && batchClock_.elapsed() >= batchMs_)
                    commitBatch();
            });
        } catch (...) {
            failed = std::current_exception();
        }
        rows.clear();

        lock.lock();
        busy_ = false;
        if (failed) {
            // The rows behind a failed one are not stored: the walk stops at it.
            failure_ = failed;
            failed_ = true;
            queue_.clear();
            unprepared_.clear();
            heldFailure_ = nullptr;
            ++failures_;
            spaceFree_.notify_all();
        }
        idle_.notify_all();
    }
}

void DiskWriter::store(PathRow& row)
{
    if (diskGone_)
        return;
    const bool root = row.isFolder && row.rootId == 0 && row.parentId == -1;
    const bool ontoKept = root && rootRow_ != 0;
    if (!insert_.isValid()) {
        insert_ = c_.prepare(QStringLiteral(
            "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, Note, CreatedDate, "
            "ModifiedDate, FileVersion, SIZE, Keywords, EXT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        boundPath_.reset();
    }
    if (ontoKept && !updateRoot_.isValid()) {
        // The same columns in the same order, onto the row that kept the disk's keywords.
        updateRoot_ = c_.prepare(QStringLiteral(
            "UPDATE PATHS SET SerialNO = ?, Filename = ?, Path = ?, ISFolder = ?, ParentID = ?, RootID = ?, "
            "HasChilds = ?, Note = ?, CreatedDate = ?, ModifiedDate = ?, FileVersion = ?, SIZE = ?, Keywords = ?, "
            "EXT = ? WHERE rowid = ?"));
    }
    if (!batch_)
        beginBatch();
    packStored(row);
    if (!refresh_.on || !refreshRow(row))
        insertRow(row, ontoKept);
    // One thread stores at a time; the atomics only let the window read them.
    if (row.isFolder) {
        folders_.store(folders_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    } else {
        files_.store(files_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        bytes_.store(bytes_.load(std::memory_order_relaxed) + row.size, std::memory_order_relaxed);
    }
    if (++batchRows_ >= batchLimit_ || batchClock_.elapsed() >= batchMs_)
        commitBatch();
}

void DiskWriter::insertRow(PathRow& row, bool ontoKept)
{
    const PathRow::Stored& p = row.stored;
    // The kept root row keeps the root's note and keywords where the walk
    // gives it none; other re-scanned rows get theirs when the batch ends.
    const bool ownNote = !ontoKept || p.length(PathRow::Stored::Note) > 0;
    const bool ownKeywords = !ontoKept || p.length(PathRow::Stored::Keywords) > 0;

    Statement& s = ontoKept ? updateRoot_ : insert_;
    s.reset();
    s.bind(1, place_.serial);
    bindStored(s, 2, p, PathRow::Stored::Filename);
    const std::string_view path = p.text(PathRow::Stored::Path).value_or(std::string_view());
    if (ontoKept) {
        bindText(s, 3, path);
    } else if (!boundPath_ || *boundPath_ != path) {
        // The files of a folder share its path: it stays bound from the row
        // before, read from a copy that lives as long as the binding.
        boundPath_.reset();
        boundPath_.emplace(path);
        bindText(s, 3, *boundPath_);
    }
    s.bind(4, row.isFolder);
    s.bind(5, row.parentId);
    s.bind(6, row.rootId);
    s.bind(7, row.hasChilds);
    // The row's own text, or the one kept for it (read in place from a buffer of the writer's).
    const auto bindOwnOrKept = [&](int index, bool own, PathRow::Stored::Text which,
                                   const std::optional<QString>& kept, std::string& buffer) {
        if (own) {
            bindStored(s, index, p, which);
        } else if (kept) {
            buffer = kept->toStdString();
            bindText(s, index, buffer);
        } else {
            s.bind(index, nullptr);
        }
    };
    bindOwnOrKept(8, ownNote, PathRow::Stored::Note, rootNote_, keptTexts_[0]);
    bindStored(s, 9, p, PathRow::Stored::Created);
    bindStored(s, 10, p, PathRow::Stored::Modified);
    bindStored(s, 11, p, PathRow::Stored::FileVersion);
    s.bind(12, row.size);
    bindOwnOrKept(13, ownKeywords, PathRow::Stored::Keywords, rootKeywords_, keptTexts_[1]);
    bindStored(s, 14, p, PathRow::Stored::Ext);
    if (ontoKept)
        s.bind(15, rootRow_);
    s.run();

    if (ontoKept)
        rootRow_ = 0;
    else if (batchFirstRow_ == 0)
        batchFirstRow_ = c_.lastInsertRowId();
}

namespace {

std::optional<qint64> integerColumn(sqlite3_stmt* s, int column, bool& plain)
{
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(s, column);
    default:
        plain = false;
        return std::nullopt;
    }
}

bool sameText(std::optional<std::string_view> stored, std::optional<std::string_view> given)
{
    return stored.has_value() == given.has_value() && (!stored || *stored == *given);
}

// The walk's text, or where it gives none the one the row had.
std::optional<std::string_view> ownOrKept(std::optional<std::string_view> own, std::optional<std::string_view> kept)
{
    if ((own && !own->empty()) || !kept || kept->empty())
        return own;
    return kept;
}

} // namespace

std::size_t DiskWriter::windowEnd(std::size_t first) const
{
    // By their rowid range, never more than twice as many rowids as rows, so
    // rows of other disks in between cost little.
    std::size_t last = first;
    const std::size_t end = std::min(oldRows_.size(), first + kOldRows);
    while (last + 1 < end && oldRows_[last + 1] - oldRows_[first] < qint64(2 * kOldRows))
        ++last;
    return last;
}

std::optional<std::string_view> DiskWriter::oldText(const OldRow& o, PathRow::Stored::Text which) const
{
    const auto [start, size] = o.spans[which];
    if (size < 0)
        return std::nullopt;
    return std::string_view(readBytes_).substr(std::size_t(start), std::size_t(size));
}

const DiskWriter::OldRow* DiskWriter::nextOld()
{
    if (readNext_ < read_.size())
        return &read_[readNext_];
    read_.clear();
    readBytes_.clear();
    readNext_ = 0;
    if (refresh_.next >= oldRows_.size())
        return nullptr;
    const std::size_t first = refresh_.next;
    const std::size_t last = windowEnd(first);
    if (!readOld_.isValid()) {
        readOld_ = c_.prepare(QStringLiteral(
            "SELECT rowid, Filename, Path, ISFolder, ParentID, RootID, HasChilds, Note, CreatedDate, ModifiedDate, "
            "FileVersion, SIZE, Keywords, EXT, TRACKINFO IS NOT NULL FROM PATHS WHERE rowid BETWEEN ? AND ? AND "
            "+SerialNO = ? ORDER BY rowid"));
    }
    readOld_.reset();
    readOld_.bindAll(oldRows_[first], oldRows_[last], place_.serial);
    sqlite3_stmt* const s = readOld_.handle();
    read_.reserve(last - first + 1);
    while (readOld_.step()) {
        OldRow& o = read_.emplace_back();
        const auto text = [&](PathRow::Stored::Text which, int column) {
            auto& span = o.spans[which];
            span = {qint32(readBytes_.size()), -1};
            switch (sqlite3_column_type(s, column)) {
            case SQLITE_NULL:
                return;
            case SQLITE_TEXT:
                break;
            default:
                o.plain = false;
                break;
            }
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
            const int size = sqlite3_column_bytes(s, column);
            readBytes_.append(bytes ? bytes : "", std::size_t(size));
            span.second = size;
        };
        o.rowid = sqlite3_column_int64(s, 0);
        text(PathRow::Stored::Filename, 1);
        text(PathRow::Stored::Path, 2);
        o.isFolder = integerColumn(s, 3, o.plain);
        o.parentId = integerColumn(s, 4, o.plain);
        o.rootId = integerColumn(s, 5, o.plain);
        o.hasChilds = integerColumn(s, 6, o.plain);
        text(PathRow::Stored::Note, 7);
        text(PathRow::Stored::Created, 8);
        text(PathRow::Stored::Modified, 9);
        text(PathRow::Stored::FileVersion, 10);
        if (sqlite3_column_type(s, 11) != SQLITE_NULL)
            o.size = sqlite3_column_double(s, 11);
        text(PathRow::Stored::Keywords, 12);
        text(PathRow::Stored::Ext, 13);
        o.trackInfo = sqlite3_column_int(s, 14) != 0;
    }
    readOld_.reset();
    if (read_.empty())
        return nullptr;
    return &read_[0];
}

bool DiskWriter::refreshRow(PathRow& row)
{
    const OldRow* o = nextOld();
    const PathRow::Stored& p = row.stored;
    const auto flag = [](bool on) { return qint64(on ? -1 : 0); };
    // The same item in the same place of the tree: the row stays and keeps
    // what it had where the walk gives nothing.
    using T = PathRow::Stored;
    if (!o || o->rowid != oldRows_[refresh_.next] || !o->plain || !sameText(oldText(*o, T::Path), p.text(T::Path))
        || !sameText(oldText(*o, T::Filename), p.text(T::Filename)) || o->isFolder != flag(row.isFolder)
        || o->rootId != row.rootId || o->parentId != row.parentId) {
        leaveRefresh();
        return false;
    }
    const auto note = ownOrKept(p.text(T::Note), oldText(*o, T::Note));
    const auto keywords = ownOrKept(p.text(T::Keywords), oldText(*o, T::Keywords));
    const auto sameAs = [&](T::Text which) { return sameText(oldText(*o, which), p.text(which)); };
    const bool same = o->hasChilds == flag(row.hasChilds) && sameText(oldText(*o, T::Note), note)
        && sameAs(T::Created) && sameAs(T::Modified) && sameAs(T::FileVersion) && o->size == row.size
        && sameText(oldText(*o, T::Keywords), keywords) && sameAs(T::Ext) && !o->trackInfo;
    if (!same) {
        if (!refreshRow_.isValid()) {
            refreshRow_ = c_.prepare(QStringLiteral(
                "UPDATE PATHS SET HasChilds = ?, Note = ?, CreatedDate = ?, ModifiedDate = ?, FileVersion = ?, "
                "SIZE = ?, Keywords = ?, EXT = ?, TRACKINFO = NULL WHERE rowid = ?"));
        }
        Statement& s = refreshRow_;
        s.reset();
        s.bind(1, row.hasChilds);
        const auto bindView = [&s](int index, std::optional<std::string_view> text) {
            if (text)
                bindText(s, index, *text);
            else
                s.bind(index, nullptr);
        };
        bindView(2, note);
        bindStored(s, 3, p, T::Created);
        bindStored(s, 4, p, T::Modified);
        bindStored(s, 5, p, T::FileVersion);
        s.bind(6, row.size);
        bindView(7, keywords);
        bindStored(s, 8, p, T::Ext);
        s.bind(9, o->rowid);
        s.run();
    }
    if (o->isFolder == 0) {
        --refresh_.filesLeft;
        refresh_.bytesLeft -= o->size.value_or(0);
    }
    ++refresh_.next;
    ++readNext_;
    if (refresh_.next >= oldRows_.size())
        refresh_ = {};
    return true;
}

void DiskWriter::leaveRefresh()
{
    // From here on the walk's rows are new ones: the rest go, their texts kept aside.
    removeOld(refresh_.next, true, false);
    refresh_ = {};
    read_.clear();
    readNext_ = 0;
}

void DiskWriter::endRefresh()
{
    // The old rows the walk did not meet (it was stopped, or not made) go; a
    // root that holds the disk's keywords stays.
    if (!refresh_.on)
        return;
    removeOld(refresh_.next, false, true);
    refresh_ = {};
    read_.clear();
    readNext_ = 0;
}

void DiskWriter::removeOld(std::size_t from, bool keepTexts, bool spareRoot)
{
    if (!keepOld_.isValid()) {
        keepOld_ = c_.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO temp.rescan_kept SELECT COALESCE(Path, ''), COALESCE(Filename, ''), Note, "
            "Keywords FROM PATHS WHERE rowid BETWEEN ? AND ? AND +SerialNO = ? AND "
            "(length(Note) > 0 OR length(Keywords) > 0) ORDER BY rowid"));
        removeOld_ = c_.prepare(QStringLiteral(
            "DELETE FROM PATHS WHERE rowid BETWEEN ? AND ? AND +SerialNO = ? AND NOT (?4 AND Path = '\\' AND "
            "Filename = '' AND RootID = 0 AND ParentID = -1 AND (length(Note) > 0 OR length(Keywords) > 0))"));
    }
    for (std::size_t first = from; first < oldRows_.size();) {
        const std::size_t last = windowEnd(first);
        if (keepTexts) {
            keepOld_.reset();
            keepOld_.bindAll(oldRows_[first], oldRows_[last], place_.serial);
            keepOld_.run();
            carry_ = carry_ || c_.changes() > 0;
        }
        removeOld_.reset();
        removeOld_.bindAll(oldRows_[first], oldRows_[last], place_.serial, spareRoot);
        removeOld_.run();
        first = last + 1;
    }
}

void DiskWriter::writeTotals()
{
    // The old rows a refresh has not met yet are still the disk's.
    c_.prepare(QStringLiteral("UPDATE CDS SET ItemsCount = ?, TotalSize = ? WHERE ID = ?"))
        .bindAll(fileCount() + refresh_.filesLeft, byteTotal() + refresh_.bytesLeft, rowId_)
        .run();
    // Another program deleted the disk since the last commit: none of its rows may stay.
    if (c_.changes() == 0) {
        diskGone_ = true;
        throw Globals::DiskNotInCatalogue();
    }
}

void DiskWriter::sync()
{
    drain();
}

void DiskWriter::commit()
{
    onWriter([this] { writing([this] { commitBatch(); }); });
}

void DiskWriter::carryKept()
{
    if (!carry_ || batchFirstRow_ == 0)
        return;
    // One pass over the batch's rows, each looked up in the kept table by its
    // exact path and name; only rows the walk gave no note (or no keywords)
    // of their own and that have kept ones are written again.
    if (!carryKept_.isValid()) {
        carryKept_ = c_.prepare(QStringLiteral(
            "UPDATE PATHS SET "
            "Note = CASE WHEN length(Note) > 0 THEN Note ELSE coalesce((SELECT k.Note FROM temp.rescan_kept k "
            "WHERE k.Path = PATHS.Path AND k.Filename = PATHS.Filename AND length(k.Note) > 0), Note) END, "
            "Keywords = CASE WHEN length(Keywords) > 0 THEN Keywords ELSE coalesce((SELECT k.Keywords FROM "
            "temp.rescan_kept k WHERE k.Path = PATHS.Path AND k.Filename = PATHS.Filename AND "
            "length(k.Keywords) > 0), Keywords) END "
            "WHERE rowid IN (SELECT p.rowid FROM PATHS p CROSS JOIN temp.rescan_kept k WHERE p.rowid >= ? AND "
            "k.Path = p.Path AND k.Filename = p.Filename AND "
            "((length(p.Note) > 0) IS NOT 1 AND length(k.Note) > 0 OR "
            "(length(p.Keywords) > 0) IS NOT 1 AND length(k.Keywords) > 0))"));
    }
    carryKept_.reset();
    carryKept_.bind(1, batchFirstRow_);
    carryKept_.run();
}

void DiskWriter::endRun()
{
    // After a failure the old rows not met stay: committed, and counted in the totals.
    if (refresh_.on && !runFailed_) {
        if (!batch_)
            beginBatch();
        endRefresh();
    }
    commitBatch();
}

void DiskWriter::beginBatch()
{
    batch_.emplace(c_);
    batchRows_ = 0;
    batchFirstRow_ = 0;
    batchClock_.start();
}

void DiskWriter::commitBatch()
{
    if (!batch_)
        return;
    carryKept();
    writeTotals();
    batch_->commit();
    batch_.reset();
    batchFirstRow_ = 0;
    committedRefresh_ = refresh_;
    committedCarry_ = carry_;
    committedFolders_ = folderCount();
    committedFiles_ = fileCount();
    committedBytes_ = byteTotal();
}

template <typename Work>
void DiskWriter::writing(Work work)
{
    try {
        work();
    } catch (...) {
        // A write the file system refused ends the batch too, where the
        // engine only took back the statement: nothing more of it could be
        // committed anyway.
        const int code = c_.handle() ? sqlite3_extended_errcode(c_.handle()) & 0xff : SQLITE_OK;
        const std::exception_ptr failure = clearer(std::current_exception());
        runFailed_ = true;
        writeFailed(diskGone_ || code == SQLITE_FULL || code == SQLITE_IOERR);
        std::rethrow_exception(failure);
    }
}

void DiskWriter::writeFailed(bool undo) noexcept
{
    if (!batch_ || (c_.inTransaction() && !undo))
        return;
    // The engine rolled the batch back itself (or it is undone now): the
    // counts are those the disk's totals were committed with.
    batch_.reset();
    batchFirstRow_ = 0;
    refresh_ = committedRefresh_;
    carry_ = committedCarry_;
    read_.clear();
    readNext_ = 0;
    folders_ = committedFolders_;
    files_ = committedFiles_;
    bytes_ = committedBytes_;
}

void DiskWriter::removeDiskWithoutRows()
{
    if (!addedDisk_ || committedFolders_ > 0 || committedFiles_ > 0)
        return;
    db::Transaction t(c_);
    c_.prepare(QStringLiteral("DELETE FROM CDS WHERE ID = ?")).bindAll(rowId_).run();
    c_.prepare(QStringLiteral("DELETE FROM PATHS WHERE SerialNO = ?")).bindAll(place_.serial).run();
    t.commit();
    diskRemoved_ = true;
}

void DiskWriter::removeRowsOfGoneDisk() noexcept
{
    if (diskRemoved_)
        return;
    diskRemoved_ = true;
    try {
        db::Transaction t(c_);
        Globals::RemoveRowsWithoutDisk(c_, place_.serial);
        t.commit();
    } catch (...) {
        // They stay, owned by no disk, until a writer gives a disk that serial.
    }
}

std::exception_ptr DiskWriter::clearer(std::exception_ptr failure) const
{
    // Right after the failed call the connection still says why.
    if (!c_.handle() || (sqlite3_extended_errcode(c_.handle()) & 0xff) != SQLITE_FULL)
        return failure;
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        const QString folder = QFileInfo(c_.path()).absolutePath();
        const QString mount = QStorageInfo(folder).rootPath();
        return std::make_exception_ptr(
            Error(e.number(),
                  QStringLiteral("Disk full: no room is left on the file system at \"%1\" for the catalogue "
                                 "\"%2\".")
                      .arg(mount.isEmpty() ? folder : mount, c_.path()),
                  e.source()));
    } catch (...) {
    }
    return failure;
}

void DiskWriter::dropKept()
{
    carry_ = false;
    if (!keptTable_)
        return;
    keptTable_ = false;
    carryKept_ = Statement();
    keepOld_ = Statement();
    c_.exec(QStringLiteral("DROP TABLE IF EXISTS temp.rescan_kept"));
}

void DiskWriter::finish()
{
    // Runs once every row handed over is stored, so the failures are all known.
    onWriter([this] {
        std::exception_ptr failed;
        try {
            writing([this] { endRun(); });
        } catch (...) {
            failed = std::current_exception();
        }
        if (diskGone_) {
            removeRowsOfGoneDisk();
        } else if (runFailed_) {
            // A scan that could not write leaves no disk without rows behind.
            try {
                removeDiskWithoutRows();
            } catch (...) {
                // The disk stays, with no row and totals of 0.
            }
        }
        try {
            dropKept();
        } catch (const Error&) {
        }
        if (failed)
            std::rethrow_exception(failed);
    });
}

} // namespace tarnell::scanning
