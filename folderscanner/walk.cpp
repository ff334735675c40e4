#include "folderscanner/walk.h"

#include "folderscanner/drives.h"
#include "folderscanner/peversion.h"
#include "platform/core/error.h"
#include "platform/core/storedpath.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <dirent.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace QLXFolderScanner::detail {

namespace {

constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO;
constexpr unsigned kFileNeeds = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;
constexpr unsigned kTypeAndMode = STATX_TYPE | STATX_MODE;
constexpr int kStatFlags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT;
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Window messages are processed at most this often: often enough for a window
// to repaint and take a click, rarely enough to cost nothing per item.
constexpr qint64 kPumpIntervalMs = 8;

// The attribute bits the catalogue has always kept for an item.
constexpr qint32 kReadOnly = 0x1;
constexpr qint32 kHidden = 0x2;
constexpr qint32 kDirectory = 0x10;
constexpr qint32 kAlias = 0x400; // a symbolic link, kept as itself and never followed

const QString kBackslash = QStringLiteral("\\");

// One statx of an item, as much as the walk keeps of it.
struct Facts {
    int error = 0; // errno when the item could not be read
    unsigned mask = 0;
    quint16 mode = 0;
    bool mountRoot = false;
    quint32 devMajor = 0;
    quint32 devMinor = 0;
    quint64 ino = 0;
    quint64 size = 0;
    qint64 mtime = 0;
    quint32 mtimeNs = 0;
    qint64 btime = 0;
    quint32 btimeNs = 0;
};

Facts factsOf(int result, const struct statx& sx)
{
    Facts f;
    if (result < 0) {
        f.error = -result;
        return f;
    }
    f.mask = sx.stx_mask;
    f.mode = sx.stx_mode;
    f.mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    f.devMajor = sx.stx_dev_major;
    f.devMinor = sx.stx_dev_minor;
    f.ino = sx.stx_ino;
    f.size = sx.stx_size;
    f.mtime = sx.stx_mtime.tv_sec;
    f.mtimeNs = sx.stx_mtime.tv_nsec;
    f.btime = sx.stx_btime.tv_sec;
    f.btimeNs = sx.stx_btime.tv_nsec;
    return f;
}

const QDateTime& zeroDate()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return zero;
}

// The offset of local time from UTC at an instant, from the C library. The
// library takes a lock of its own for every call, which threads reading ahead
// would queue on: each thread keeps the offsets of the hours it met, an hour
// whose offset is the same at its start and its end having it throughout.
std::optional<int> utcOffset(qint64 secs)
{
    const auto offsetAt = [](qint64 at) -> std::optional<int> {
        const time_t t = time_t(at);
        struct tm tm {};
        if (qint64(t) != at || !localtime_r(&t, &tm))
            return std::nullopt;
        return int(tm.tm_gmtoff);
    };
    struct Hour {
        qint64 hour = std::numeric_limits<qint64>::min();
        int offset = 0;
    };
    constexpr std::size_t kHours = 64;
    thread_local std::array<Hour, kHours> hours;
    const qint64 hour = secs >= 0 ? secs / 3600 : (secs - 3599) / 3600;
    Hour& cached = hours[std::size_t(hour) % kHours];
    if (cached.hour == hour)
        return cached.offset;
    const std::optional<int> offset = offsetAt(secs);
    if (!offset)
        return std::nullopt;
    const std::optional<int> start = offsetAt(hour * 3600);
    const std::optional<int> end = offsetAt(hour * 3600 + 3599);
    if (start == offset && end == offset)
        cached = {hour, *offset};
    return offset;
}

// Local time without a time-zone lookup per call: the offset comes from the C
// library, the instant from the file system.
QDateTime localDate(qint64 secs, quint32 nsecs)
{
    qint64 ms = 0;
    if (qMulOverflow(secs, qint64(1000), &ms) || qAddOverflow(ms, qint64(nsecs / 1000000), &ms))
        return zeroDate();
    const std::optional<int> offset = utcOffset(secs);
    if (!offset)
        return zeroDate();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, *offset);
}

// Failures as the program numbers them; a folder that is not there is a path
// that is not found.
tarnell::Error folderFailure(int err)
{
    if (err == ENOENT || err == ENOTDIR)
        return tarnell::Error(76, QStringLiteral("Path not found"));
    return tarnell::Error::fromErrno(err);
}

tarnell::Error fileFailure(int err)
{
    return tarnell::Error::fromErrno(err);
}

// Closes a descriptor through the file system that gave it.
class Descriptor {
public:
    Descriptor() = default;
    Descriptor(FileSystem* fs, int fd) : fs_(fs), fd_(fd) {}
    Descriptor(Descriptor&& o) noexcept : fs_(o.fs_), fd_(std::exchange(o.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& o) noexcept
    {
        if (this != &o) {
            reset();
            fs_ = o.fs_;
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            fs_->close(fd_);
        fd_ = -1;
    }

private:
    FileSystem* fs_ = nullptr;
    int fd_ = -1;
};

struct Entry {
    std::size_t nameAt = 0;
    std::size_t nameLength = 0;
    unsigned char type = DT_UNKNOWN;
    bool folder = false;
    Facts facts;
    // Made where the folder is read (ahead of the walk, on a thread of its own):
    QString text; // the name as the walk announces it
    QString extension; // a file's: the text after the last dot of text
    QDateTime created, modified; // a file's, when its facts were read
};

using SharedDescriptor = std::shared_ptr<const Descriptor>;

// The entries of one folder, read once: its files and its sub-folders, each
// sorted by name so that a walk numbers the same tree the same way every time.
struct Listing {
    SharedDescriptor fd; // open while the folder's files and sub-folders are read
    int error = 0;       // errno when the folder could not be read
    std::vector<char> names; // the entries' names, each followed by a NUL
    std::vector<Entry> files;
    std::vector<Entry> folders;

    int descriptor() const { return fd ? fd->get() : -1; }
    const char* name(const Entry& e) const { return names.data() + e.nameAt; }
    QByteArrayView nameView(const Entry& e) const { return QByteArrayView(name(e), qsizetype(e.nameLength)); }
    std::size_t size() const { return files.size() + folders.size(); }

    // Keeps only what the walk of the sub-folders needs.
    void dropFiles()
    {
        std::vector<char> kept;
        for (Entry& e : folders) {
            const std::size_t at = kept.size();
            kept.insert(kept.end(), name(e), name(e) + e.nameLength + 1);
            e.nameAt = at;
        }
        names = std::move(kept);
        files = {};
        fd.reset(); // the sub-folders hold it until they are opened
    }
};

// Reads folders for one thread: the walk's own (which keeps the caller's
// window alive meanwhile) or a reader of the read-ahead.
class FolderReader {
public:
    // between: run after every system call (the caller's pump); stop: a
    // reader ahead of the walk ends its folder early.
    FolderReader(FileSystem& fs, std::function<void()> between, const std::atomic<int>* stop)
        : fs_(fs), between_(std::move(between)), stop_(stop), buffer_(32 * 1024)
    {
    }

    Listing read(int dirFd, const char* name, int extraFlags);

private:
    FileSystem& fs_;
    const std::function<void()> between_;
    const std::atomic<int>* const stop_; // 1: only what is needed to tell folders apart; 2: nothing more
    std::vector<char> buffer_;
};

Listing FolderReader::read(int dirFd, const char* name, int extraFlags)
{
    Listing l;
    const int fd = fs_.openAt(dirFd, name, kOpenFolder | extraFlags);
    if (fd < 0) {
        l.error = -fd;
        return l;
    }
    l.fd = std::make_shared<const Descriptor>(&fs_, fd);
    const auto stopped = [this](int level) { return stop_ && stop_->load(std::memory_order_relaxed) >= level; };

    std::vector<Entry> all;
    for (;;) {
        if (stopped(2)) {
            l.error = EINTR;
            break;
        }
        const long n = fs_.readEntries(fd, buffer_.data(), buffer_.size());
        if (n <= 0) {
            l.error = n < 0 ? int(-n) : 0;
            break;
        }
        for (long at = 0; at < n;) {
            const char* rec = buffer_.data() + at;
            quint16 length = 0;
            std::memcpy(&length, rec + offsetof(struct dirent64, d_reclen), sizeof length);
            constexpr long kNameAt = offsetof(struct dirent64, d_name);
            if (length <= kNameAt || at + length > n) {
                l.error = EIO;
                break;
            }
            const char* entryName = rec + kNameAt;
            const std::size_t nameLength = strnlen(entryName, std::size_t(length - kNameAt));
            const unsigned char type = static_cast<unsigned char>(rec[offsetof(struct dirent64, d_type)]);
            at += length;
            if ((nameLength == 1 && entryName[0] == '.') ||
                (nameLength == 2 && entryName[0] == '.' && entryName[1] == '.') || nameLength == 0)
                continue;
            Entry e;
            e.nameAt = l.names.size();
            e.nameLength = nameLength;
            e.type = type;
            l.names.insert(l.names.end(), entryName, entryName + nameLength);
            l.names.push_back('\0');
            all.push_back(e);
        }
        if (l.error)
            break;
        if (between_)
            between_();
    }
    if (l.error) {
        l.fd.reset();
        l.names = {};
        return l;
    }

    // One statx per entry, in the order the folder holds them.
    for (std::size_t i = 0; i < all.size(); ++i) {
        Entry& e = all[i];
        // A walk that was cancelled waits only for what tells folders apart.
        if (stopped(2) || (e.type != DT_UNKNOWN && stopped(1))) {
            e.folder = e.type == DT_DIR;
            continue;
        }
        struct statx sx {};
        e.facts = factsOf(fs_.stat(fd, l.name(e), kStatFlags, kStatMask, &sx), sx);
        e.folder = (e.facts.error == 0 && (e.facts.mask & STATX_TYPE)) ? S_ISDIR(e.facts.mode) : e.type == DT_DIR;
        // A slow medium takes milliseconds per item: the clock decides, not a count.
        if (between_)
            between_();
    }
    const char* names = l.names.data();
    std::sort(all.begin(), all.end(), [names](const Entry& a, const Entry& b) {
        const int c = std::memcmp(names + a.nameAt, names + b.nameAt, std::min(a.nameLength, b.nameLength));
        return c != 0 ? c < 0 : a.nameLength < b.nameLength;
    });
    std::size_t folders = 0;
    for (const Entry& e : all)
        folders += e.folder ? 1 : 0;
    l.folders.reserve(folders);
    l.files.reserve(all.size() - folders);
    for (Entry& e : all) {
        e.text = tarnell::storedpath::nameFromNative(l.nameView(e));
        const Facts& f = e.facts;
        if (!e.folder) {
            const qsizetype dot = e.text.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0)
                e.extension = e.text.mid(dot + 1);
        }
        if (!e.folder && f.error == 0 && (f.mask & kFileNeeds) == kFileNeeds) {
            e.modified = localDate(f.mtime, f.mtimeNs);
            e.created = (f.mask & STATX_BTIME) ? localDate(f.btime, f.btimeNs) : e.modified;
        }
        (e.folder ? l.folders : l.files).push_back(std::move(e));
    }
    return l;
}

// A folder walked and its ancestors, for the test that keeps a walk from
// looping through a folder that is its own ancestor.
struct Lineage {
    quint32 devMajor = 0;
    quint32 devMinor = 0;
    quint64 ino = 0;
    std::shared_ptr<const Lineage> parent;
};

// A sub-folder the walk will come to, read ahead of it or when it gets there.
struct Node {
    std::vector<quint32> order; // its place in the walk: the index of each folder on the way down
    QByteArray name;            // as its parent lists it
    SharedDescriptor parentFd;  // its parent's folder, until it is opened
    std::shared_ptr<const Lineage> lineage; // it and its ancestors
    enum class State { Waiting, Queued, Reading, Done } state = State::Waiting;
    bool ahead = false; // read ahead of the walk: counts in the window until the walk takes it
    bool dropped = false; // in a sub-tree the walk skips: never read, or let go once read
    Listing listing;
    std::vector<std::shared_ptr<Node>> children; // one per sub-folder, when they are to be walked
};

struct ByOrder {
    bool operator()(const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) const
    {
        return a->order < b->order;
    }
};

// The folders of a walk, read on a few threads ahead of the walk, the next
// ones first, while the walk raises its events in its own order on the
// caller's thread. Without readers (one read at a time, or a file system
// that is not thread-safe) the walk reads each folder itself when it gets
// there. Memory stays bounded: a reader reads a folder only when fewer than a
// window of folders read ahead come before it in the walk (so folders far
// ahead, read before the nearer ones were known, never hold the nearer ones
// back), and never beyond a hard limit of folders and entries held; the walk
// reads a folder itself when it gets there first.
class ReadAhead {
public:
    static constexpr std::size_t kWindowFolders = 128;
    static constexpr std::size_t kHeldFolders = 4 * kWindowFolders;
    static constexpr std::size_t kHeldEntries = 256 * 1024;

    ReadAhead(FileSystem& fs, int readers, quint32 devMajor, quint32 devMinor, bool recursive)
        : fs_(fs), readers_(fs.threadSafe() && readers > 1 ? readers : 0), devMajor_(devMajor), devMinor_(devMinor),
          recursive_(recursive)
    {
    }
    ~ReadAhead()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = 2;
        }
        work_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The sub-folders of a folder read by the walk itself (the start folder),
    // to be walked when `queue`, otherwise only taken for their facts.
    std::vector<std::shared_ptr<Node>> childrenOf(const Listing& listing, const Facts& facts, bool queue)
    {
        auto lineage = std::make_shared<Lineage>();
        lineage->devMajor = facts.devMajor;
        lineage->devMinor = facts.devMinor;
        lineage->ino = facts.ino;
        std::vector<std::shared_ptr<Node>> children = makeChildren({}, listing, lineage);
        if (queue) {
            std::unique_lock lock(mutex_);
            enqueue(children, lock);
        }
        return children;
    }

    // A folder's listing, once it is read: by a reader, or now by the walk
    // (running `pump` between calls). While it waits for a reader it runs
    // `pump` every few milliseconds; `cancelled` tells it the walk was
    // cancelled, so that the reader hurries.
    Listing take(const std::shared_ptr<Node>& taken, FolderReader& own, const std::function<void()>& pump,
                 const std::function<bool()>& cancelled)
    {
        Node& node = *taken;
        std::unique_lock lock(mutex_);
        if (node.state == Node::State::Waiting || node.state == Node::State::Queued) {
            if (node.state == Node::State::Queued)
                queued_.erase(taken);
            node.state = Node::State::Reading;
            lock.unlock();
            read(node, own);
            lock.lock();
            node.state = Node::State::Done;
            enqueue(node.children, lock);
        }
        if (node.state != Node::State::Done)
            wanted_ = &node;
        while (node.state != Node::State::Done) {
            done_.wait_for(lock, std::chrono::milliseconds(kPumpIntervalMs));
            if (node.state == Node::State::Done)
                break;
            lock.unlock();
            pump();
            const bool hurry = cancelled();
            lock.lock();
            if (hurry && stop_ == 0)
                stop_ = 1;
        }
        wanted_ = nullptr;
        if (node.ahead) {
            node.ahead = false;
            held_.erase(taken);
            heldEntries_ -= node.listing.size();
            if (idleReaders_ > 0 && mayRead())
                work_.notify_one();
        }
        return std::move(node.listing);
    }

    // The walk will not come to these folders nor below them (it skips
    // their parent): those queued are not read, those read ahead are let go
    // with what they found, and one being read is let go once it is read.
    void drop(std::vector<std::shared_ptr<Node>> nodes)
    {
        std::unique_lock lock(mutex_);
        while (!nodes.empty()) {
            const std::shared_ptr<Node> node = std::move(nodes.back());
            nodes.pop_back();
            node->dropped = true;
            if (node->state == Node::State::Queued) {
                queued_.erase(node);
                node->state = Node::State::Waiting;
            }
            if (node->ahead) {
                node->ahead = false;
                held_.erase(node);
                if (node->state == Node::State::Done) {
                    heldEntries_ -= node->listing.size();
                    node->listing = Listing();
                }
            }
            if (node->state == Node::State::Done) {
                for (std::shared_ptr<Node>& child : node->children)
                    nodes.push_back(std::move(child));
                node->children.clear();
            }
        }
        if (idleReaders_ > 0 && mayRead())
            work_.notify_all();
    }

private:
    std::vector<std::shared_ptr<Node>> makeChildren(const std::vector<quint32>& order, const Listing& listing,
                                                    const std::shared_ptr<const Lineage>& lineage) const
    {
        std::vector<std::shared_ptr<Node>> children;
        children.reserve(listing.folders.size());
        for (std::size_t i = 0; i < listing.folders.size(); ++i) {
            const Entry& e = listing.folders[i];
            auto child = std::make_shared<Node>();
            child->order.reserve(order.size() + 1);
            child->order = order;
            child->order.push_back(quint32(i));
            child->name = QByteArray(listing.name(e), qsizetype(e.nameLength));
            const Facts& f = e.facts;
            // A sub-folder on another file system (a mount point), or one that is
            // its own ancestor (a bind mount), is announced but read as empty: the
            // walk stays on the medium and never loops.
            bool foreign = false;
            if (f.error == 0) {
                foreign = f.mountRoot || f.devMajor != devMajor_ || f.devMinor != devMinor_;
                for (const Lineage* l = lineage.get(); l && !foreign; l = l->parent.get())
                    foreign = l->ino == f.ino && l->devMajor == f.devMajor && l->devMinor == f.devMinor;
            }
            if (foreign) {
                child->state = Node::State::Done;
            } else {
                child->parentFd = listing.fd;
                auto own = std::make_shared<Lineage>();
                own->devMajor = f.devMajor;
                own->devMinor = f.devMinor;
                own->ino = f.ino;
                own->parent = lineage;
                child->lineage = std::move(own);
            }
            children.push_back(std::move(child));
        }
        return children;
    }

    void read(Node& node, FolderReader& reader)
    {
        try {
            node.listing = reader.read(node.parentFd ? node.parentFd->get() : AT_FDCWD, node.name.constData(),
                                       O_NOFOLLOW);
        } catch (const std::bad_alloc&) {
            node.listing = Listing();
            node.listing.error = ENOMEM;
        }
        node.parentFd.reset();
        if (recursive_ && !node.listing.error)
            node.children = makeChildren(node.order, node.listing, node.lineage);
    }

    // Hands folders to the readers (starting them the first time).
    void enqueue(const std::vector<std::shared_ptr<Node>>& nodes, std::unique_lock<std::mutex>&)
    {
        if (readers_ == 0)
            return;
        int added = 0;
        for (const auto& n : nodes) {
            if (n->state == Node::State::Waiting) {
                n->state = Node::State::Queued;
                queued_.insert(n);
                ++added;
            }
        }
        if (added == 0)
            return;
        if (threads_.empty()) {
            threads_.reserve(std::size_t(readers_));
            for (int i = 0; i < readers_; ++i)
                threads_.emplace_back([this] { readerLoop(); });
        }
        if (idleReaders_ > 1 && added > 1)
            work_.notify_all();
        else if (idleReaders_ > 0)
            work_.notify_one();
    }

    // Whether a reader may read the next folder of the walk that nobody reads yet.
    bool mayRead() const
    {
        if (queued_.empty() || held_.size() >= kHeldFolders || heldEntries_ >= kHeldEntries)
            return false;
        const auto before = held_.lower_bound(*queued_.begin());
        return std::size_t(std::distance(held_.begin(), before)) < kWindowFolders;
    }

    void readerLoop()
    {
        FolderReader reader(fs_, {}, &stop_);
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stop_ == 0 && !mayRead()) {
                ++idleReaders_;
                work_.wait(lock, [this] { return stop_ != 0 || mayRead(); });
                --idleReaders_;
            }
            if (stop_ != 0)
                return;
            const std::shared_ptr<Node> node = *queued_.begin();
            queued_.erase(queued_.begin());
            node->state = Node::State::Reading;
            node->ahead = true;
            held_.insert(node);
            lock.unlock();
            try {
                read(*node, reader);
            } catch (...) {
                node->listing = Listing();
                node->listing.error = EIO;
                node->children.clear();
            }
            lock.lock();
            node->state = Node::State::Done;
            if (node->dropped) {
                // Skipped while it was read: what it found goes, and nothing below it is read.
                node->listing = Listing();
                node->children.clear();
                continue;
            }
            heldEntries_ += node->listing.size();
            enqueue(node->children, lock);
            if (wanted_ == node.get())
                done_.notify_one();
        }
    }

    FileSystem& fs_;
    const int readers_;
    const quint32 devMajor_;
    const quint32 devMinor_;
    const bool recursive_;
    std::mutex mutex_;
    std::condition_variable work_; // for the readers
    std::condition_variable done_; // for the walk
    std::set<std::shared_ptr<Node>, ByOrder> queued_;
    std::set<std::shared_ptr<Node>, ByOrder> held_; // read (or being read) ahead, not yet taken
    std::size_t heldEntries_ = 0;
    int idleReaders_ = 0;
    const Node* wanted_ = nullptr; // the folder the walk waits for
    std::atomic<int> stop_ = 0; // 1: the walk was cancelled; 2: the walk is over
    std::vector<std::thread> threads_;
};

struct FolderRead {
    QDateTime created = zeroDate();
    QDateTime modified = zeroDate();
    bool hasChilds = false;
    qint32 attributes = 0;
};

// One level of the walk below a folder: the folder's sub-folders still to walk.
struct Frame {
    QString path; // ends with "\"
    qint32 id = 0;
    Listing listing;
    std::vector<std::shared_ptr<Node>> subs; // one per sub-folder of the listing
    std::size_t next = 0;
};

class Walker {
public:
    Walker(FolderScanner& owner, std::shared_ptr<FolderScanner::Private> d, bool recursive, const QString& mask,
           ScanModes mode)
        : owner_(owner), d_(std::move(d)), fs_(d_->fileSystem()), recursive_(recursive), mask_(mask),
          folders_(mode == eScanAll || mode == eScanFolders), files_(mode == eScanAll || mode == eScanfiles),
          reader_(fs_, [this] { pump(); }, nullptr)
    {
        pumpClock_.start();
    }

    bool run(QString& strPath, bool throwScanPath);

private:
    // --- events ---------------------------------------------------------------

    // After every event: a handler may have destroyed the object.
    void alive() const
    {
        if (d_->destroyed)
            throw Abandoned{};
    }

    void raiseError(const QString& path, const QString& text, const tarnell::Error& e, const QString& tail = {})
    {
        emit owner_.Error(path, text + e.description() + tail, e.number());
        alive();
    }

    void yield()
    {
        if (d_->cancel)
            return;
        emit owner_.ProcessYeld();
        alive();
        pump();
    }

    void pump()
    {
        if (d_->cancel || !QCoreApplication::instance() || pumpClock_.elapsed() < kPumpIntervalMs)
            return;
        QCoreApplication::processEvents();
        alive();
        pumpClock_.start();
    }

    // Raises NewFolder; true when its handler asked to skip the folder (SkipFolder).
    bool announceFolder(const QString& path, const FolderRead& r, qint32 parentId, qint32 id)
    {
        d_->skip = false;
        d_->announcing = true;
        emit owner_.NewFolder(path, r.created, r.modified, parentId, id, r.hasChilds, r.attributes);
        d_->announcing = false;
        alive();
        return std::exchange(d_->skip, false);
    }

    qint32 nextId()
    {
        d_->id = qint32(quint32(d_->id) + 1u);
        return d_->id;
    }

    // --- reading ----------------------------------------------------------------

    Listing take(const std::shared_ptr<Node>& node)
    {
        return ahead_->take(node, reader_, [this] { pump(); }, [this] { return d_->cancel; });
    }
    FolderRead readFolder(const QString& path, const Facts& f, bool readDates, const Listing& listing,
                          QByteArrayView name);
    qint32 attributesOf(const Facts& f, QByteArrayView name) const;

    // --- the walk ---------------------------------------------------------------

    void offerFile(const Entry& file, const Listing& folder, const QString& folderPath, qint32 id);
    void descend(const QString& path, qint32 id, Listing listing, std::vector<std::shared_ptr<Node>> subs);
    void walkFrames();

    FolderScanner& owner_;
    std::shared_ptr<FolderScanner::Private> d_;
    FileSystem& fs_;
    const bool recursive_;
    const QString mask_;
    const bool folders_;
    const bool files_;
    bool readOnlyVolume_ = false;
    FolderReader reader_;
    std::optional<ReadAhead> ahead_;
    std::vector<Frame> stack_;
    QElapsedTimer pumpClock_;
};

qint32 Walker::attributesOf(const Facts& f, QByteArrayView name) const
{
    qint32 a = 0;
    if (S_ISDIR(f.mode))
        a |= kDirectory;
    if (S_ISLNK(f.mode))
        a |= kAlias;
    if (readOnlyVolume_ || (f.mode & 0222) == 0)
        a |= kReadOnly;
    if (name.startsWith('.'))
        a |= kHidden;
    return a;
}

FolderRead Walker::readFolder(const QString& path, const Facts& f, bool readDates, const Listing& listing,
                              QByteArrayView name)
{
    FolderRead r;
    if (readDates) {
        const int modifiedError = f.error ? f.error : ((f.mask & STATX_MTIME) ? 0 : ENODATA);
        if (modifiedError)
            raiseError(path, QStringLiteral("Error getting DateLastModified - "), folderFailure(modifiedError));
        else
            r.modified = localDate(f.mtime, f.mtimeNs);
        // Without a birth time (optical discs keep one date) the creation date
        // is the modification date, as those media have always shown it.
        if (f.error)
            raiseError(path, QStringLiteral("Error getting DateCreated - "), folderFailure(f.error));
        else if (f.mask & STATX_BTIME)
            r.created = localDate(f.btime, f.btimeNs);
        else if (f.mask & STATX_MTIME)
            r.created = r.modified;
        else
            raiseError(path, QStringLiteral("Error getting DateCreated - "), folderFailure(ENODATA));
    }
    if (listing.error)
        raiseError(path, QStringLiteral("Error getting SubFoldersCount - "), folderFailure(listing.error));
    else
        r.hasChilds = !listing.folders.empty();
    const int attributesError = f.error ? f.error : ((f.mask & kTypeAndMode) == kTypeAndMode ? 0 : ENODATA);
    if (attributesError)
        raiseError(path, QStringLiteral("Error getting Attributes - "), folderFailure(attributesError));
    else
        r.attributes = attributesOf(f, name);
    return r;
}

void Walker::offerFile(const Entry& file, const Listing& folder, const QString& folderPath, qint32 id)
{
    const QString& name = file.text;
    if (!mask_.isEmpty()) {
        // The mask is searched for "*" and the extension with its dot (a name
        // without a dot counts as its own extension): containment, not matching.
        const bool dot = name.contains(QLatin1Char('.'));
        const QString pattern = QStringLiteral("*.") + (dot ? file.extension : name);
        if (!mask_.contains(pattern, Qt::CaseInsensitive))
            return;
    }
    const Facts& f = file.facts;
    const int error = f.error ? f.error : ((f.mask & kFileNeeds) == kFileNeeds ? 0 : ENODATA);
    if (error) {
        // Gone or unreadable since its folder was listed: not announced, and
        // no error; only told to those who trace the walk.
        const tarnell::Error e = fileFailure(error);
        emit owner_.FileSkipped(folderPath + name, e.description(), e.number());
        alive();
        return;
    }
    QString version;
    if (S_ISREG(f.mode) && hasVersionExtension(name)) {
        const int fd = fs_.openAt(folder.descriptor(), folder.name(file),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            const Descriptor guard(&fs_, fd);
            version = fileVersionOf(fs_, fd);
        }
    }
    emit owner_.NewFile(folderPath, name, file.extension, double(f.size), file.created,
                        file.modified, id, version, attributesOf(f, folder.nameView(file)));
    alive();
}

// ScanSubFolders: the walk below one folder, as a frame of the explicit stack.
void Walker::descend(const QString& path, qint32 id, Listing listing, std::vector<std::shared_ptr<Node>> subs)
{
    if (d_->cancel)
        return;
    const QString slashed = path.endsWith(QLatin1Char('\\')) ? path : path + kBackslash;
    emit owner_.ScanningFolder(slashed);
    alive();
    if (listing.error) {
        raiseError(path, QStringLiteral("Unable to scan folder - "), folderFailure(listing.error));
        return;
    }
    listing.dropFiles();
    Frame frame;
    frame.path = slashed;
    frame.id = id;
    frame.listing = std::move(listing);
    frame.subs = std::move(subs);
    stack_.push_back(std::move(frame));
}

void Walker::walkFrames()
{
    while (!stack_.empty()) {
        Frame& top = stack_.back();
        if (top.next >= top.listing.folders.size() || d_->cancel) {
            stack_.pop_back();
            continue;
        }
        const Entry sub = top.listing.folders[top.next];
        const std::shared_ptr<Node> node = top.subs[top.next];
        ++top.next;
        const QByteArray name(top.listing.name(sub), qsizetype(sub.nameLength));
        const QString path = top.path + sub.text + kBackslash;
        const qint32 parentId = top.id;
        const qint32 id = nextId();
        yield();

        // Taken once, when first needed: for the sub-folder count, its files, its own sub-folders.
        std::optional<Listing> listing;
        const auto list = [&]() -> Listing& {
            if (!listing)
                listing = take(node);
            return *listing;
        };
        if (folders_) {
            const FolderRead r = readFolder(path, sub.facts, true, list(), name);
            if (announceFolder(path, r, parentId, id)) {
                ahead_->drop(std::move(node->children));
                continue;
            }
        }
        if (recursive_ && files_) {
            const Listing& l = list();
            if (l.error) {
                raiseError(path, QStringLiteral("Error getting file list:"), folderFailure(l.error),
                           QStringLiteral(" (b)"));
            } else {
                bool stopped = false;
                for (const Entry& file : l.files) {
                    if (d_->cancel) {
                        stopped = true;
                        break;
                    }
                    yield();
                    offerFile(file, l, path, id);
                }
                if (stopped) {
                    stack_.pop_back(); // this level ends; the levels above end at their next test
                    continue;
                }
            }
        }
        if (recursive_) {
            Listing& l = list();
            descend(path, id, std::move(l), std::move(node->children));
        }
    }
}

bool Walker::run(QString& strPath, bool throwScanPath)
{
    if (strPath.size() == 1)
        strPath += QStringLiteral(":\\");
    else if (!strPath.endsWith(QLatin1Char('\\')))
        strPath += kBackslash;
    d_->cancel = false;

    const QChar letter = strPath.at(0).toUpper();
    const std::optional<DriveFacts> drive = strPath.size() >= 2 && strPath.at(1) == QLatin1Char(':')
                                                ? driveFacts(letter)
                                                : std::nullopt;
    if (drive)
        d_->serial = drive->serial;
    d_->driveLetter = QString(letter);
    if (drive)
        d_->driveName = drive->name;

    const qint32 startId = nextId();
    const qint32 startParent = qint32(quint32(startId) - 1u);

    // The start folder "opens" when it is there and is a folder; reading it is
    // a separate step that may fail on its own.
    const QString native = nativePath(strPath);
    const QByteArray nativeBytes = tarnell::storedpath::encodeName(native);
    Facts start;
    if (native.isEmpty()) {
        start.error = ENOENT;
    } else {
        struct statx sx {};
        start = factsOf(fs_.stat(AT_FDCWD, nativeBytes.constData(), AT_STATX_SYNC_AS_STAT, kStatMask, &sx), sx);
        if (start.error == 0 && !S_ISDIR(start.mode))
            start.error = ENOTDIR;
    }
    const bool opened = start.error == 0;
    if (opened) {
        struct statvfs vfs {};
        readOnlyVolume_ = ::statvfs(nativeBytes.constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
        ahead_.emplace(fs_, parallelReadsFor(native), start.devMajor, start.devMinor, recursive_);
    }
    const bool root = strPath.size() == 3 && strPath.at(1) == QLatin1Char(':');
    const QString startPath = root ? strPath : strPath.chopped(1); // as the folder gives its own path
    const QByteArray startName = root ? QByteArray() : tarnell::storedpath::encodeName(native.section(QLatin1Char('/'), -2, -2));

    // Read once, when first needed; its sub-folders are read ahead from then on
    // when they are to be read at all.
    std::optional<Listing> startListing;
    std::vector<std::shared_ptr<Node>> startSubs;
    const auto listStart = [&]() -> Listing& {
        if (!startListing) {
            startListing = reader_.read(AT_FDCWD, nativeBytes.constData(), 0);
            if (!startListing->error)
                startSubs = ahead_->childrenOf(*startListing, start, folders_ || recursive_);
        }
        return *startListing;
    };

    if (folders_) {
        if (!opened) {
            raiseError(strPath, QStringLiteral("Error getting Subfolders - "), folderFailure(start.error));
            return false;
        }
        if (throwScanPath) {
            const FolderRead r = readFolder(strPath, start, !root, listStart(), startName);
            const bool skip = announceFolder(strPath, r, startParent, startId);
            yield();
            if (skip) {
                ahead_->drop(std::move(startSubs));
                return true;
            }
        }
    }
    if (opened && files_ && throwScanPath) {
        emit owner_.ScanningFolder(startPath);
        alive();
        const Listing& l = listStart();
        if (l.error) {
            raiseError(strPath, QStringLiteral("Error getting file list:"), folderFailure(l.error),
                       QStringLiteral(" (a)"));
        } else {
            for (const Entry& file : l.files) {
                yield();
                offerFile(file, l, strPath, startId);
                if (d_->cancel)
                    return false;
            }
        }
    }
    if (opened) {
        Listing& l = listStart();
        descend(startPath, startId, std::move(l), std::move(startSubs));
        walkFrames();
    }
    return true;
}

} // namespace

bool walk(FolderScanner& owner, const std::shared_ptr<FolderScanner::Private>& d, QString& strPath, bool recursive,
          const QString& fileMask, ScanModes mode, bool throwScanPath)
{
    Walker walker(owner, d, recursive, fileMask, mode);
    return walker.run(strPath, throwScanPath);
}

bool hasSubFolder(FileSystem& fs, const QString& nativeFolder, int& error)
{
    error = 0;
    if (nativeFolder.isEmpty()) {
        error = ENOENT;
        return false;
    }
    const int fd = fs.openAt(AT_FDCWD, tarnell::storedpath::encodeName(nativeFolder).constData(), kOpenFolder);
    if (fd < 0) {
        error = -fd;
        return false;
    }
    const Descriptor guard(&fs, fd);
    std::vector<char> buffer(16 * 1024);
    for (;;) {
        const long n = fs.readEntries(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            error = n < 0 ? int(-n) : 0;
            return false;
        }
        for (long at = 0; at < n;) {
            const char* rec = buffer.data() + at;
            quint16 length = 0;
            std::memcpy(&length, rec + offsetof(struct dirent64, d_reclen), sizeof length);
            constexpr long kNameAt = offsetof(struct dirent64, d_name);
            if (length <= kNameAt || at + length > n) {
                error = EIO;
                return false;
            }
            at += length;
            const char* name = rec + kNameAt;
            const auto type = static_cast<unsigned char>(rec[offsetof(struct dirent64, d_type)]);
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (type == DT_DIR)
                return true;
            if (type == DT_UNKNOWN) {
                struct statx sx {};
                if (fs.stat(fd, name, kStatFlags, STATX_TYPE, &sx) == 0 && S_ISDIR(sx.stx_mode))
                    return true;
            }
        }
    }
}

QString fileVersionOf(FileSystem& fs, int fd)
{
    const ReadAt read = [&fs, fd](std::uint64_t offset, void* out, std::size_t size) {
        constexpr std::uint64_t kMaxOffset = std::uint64_t(1) << 62;
        if (offset > kMaxOffset || size > kMaxOffset)
            return false;
        auto* p = static_cast<char*>(out);
        std::size_t done = 0;
        while (done < size) {
            const long n = fs.readAt(fd, p + done, size - done, off_t(offset + done));
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    };
    return peFileVersion(read);
}

bool hasVersionExtension(QStringView path)
{
    if (path.size() < 4)
        return false;
    const QStringView tail = path.right(4);
    for (const char* ext : {".exe", ".dll", ".ocx", ".cpl", ".msi", ".sys"}) {
        if (tail.compare(QLatin1String(ext), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace QLXFolderScanner::detail
