/*
 * Puts a byte budget under SQLite by standing in as its default VFS and handing the real work to
 * the VFS that was default before. The constructor copies that VFS, replaces its calls with
 * forwarding ones and registers the copy; opening a file through it then yields a wrapper with the
 * real file behind it. Writes to tracked files take room from a shared atomic counter before they
 * reach the disk, while truncating and deleting put room back. The budget is reached through one
 * static pointer, so one object may live at a time, and connections must be opened after it is
 * made.
 */
#include "tests/support/diskspace.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace tarnell::test {

namespace {

LimitedDiskSpace* current = nullptr;
// Static, so a connection that outlives the LimitedDiskSpace object still finds its calls and the
// layer below here; it then runs uncounted, because current is null.
sqlite3_vfs limitedVfs;

sqlite3_vfs* below() { return static_cast<sqlite3_vfs*>(limitedVfs.pAppData); }

} // namespace

// A file of the engine: the real one lies right behind it.
struct LimitedDiskSpaceFile {
    // Must stay the first member: the engine knows the file only as a sqlite3_file pointer, and
    // of() casts that pointer straight back to the wrapper.
    sqlite3_file base;
    // Decided once, when the file is opened, so later calls need no path.
    bool tracked;

    // The engine allots wrapper and real file as one block of szOsFile bytes, so the real file
    // starts where the wrapper ends.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    static LimitedDiskSpaceFile* of(sqlite3_file* f) { return reinterpret_cast<LimitedDiskSpaceFile*>(f); }

    // Takes room for the file to reach `end`; false when there is none.
    bool grow(sqlite3_int64 end)
    {
        if (!current)
            return true;
        sqlite3_int64 size = 0;
        // Only growth is charged: rewriting pages inside the file costs nothing, even when no room
        // is left.
        if (real()->pMethods->xFileSize(real(), &size) != SQLITE_OK || end <= size)
            return true;
        const qint64 more = end - size;
        qint64 free = current->free_.load();
        // Another thread may change the budget between the load and the exchange; a failed
        // exchange reloads free, so the check is made again on the new value. With 4096 bytes free
        // and a file of 8192, a write ending at 12288 takes all 4096, and the next one ending at
        // 16384 is refused and leaves the budget as it is.
        do {
            if (free < more) {
                ++current->refusals_;
                return false;
            }
        } while (!current->free_.compare_exchange_weak(free, free - more));
        return true;
    }
    void giveBack(qint64 bytes)
    {
        if (current)
            current->free_ += bytes;
    }

    static const sqlite3_io_methods methods;
};

namespace {

sqlite3_file* realOf(sqlite3_file* f) { return LimitedDiskSpaceFile::of(f)->real(); }

} // namespace

// The entries are positional and must follow the member order of sqlite3_io_methods. Calls other
// than write and truncate leave the budget alone.
const sqlite3_io_methods LimitedDiskSpaceFile::methods = {
    3,
    [](sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); },
    [](sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
        return realOf(f)->pMethods->xRead(realOf(f), out, amount, offset);
    },
    [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        LimitedDiskSpaceFile* file = of(f);
        sqlite3_int64 before = 0;
        if (file->tracked) {
            // The size has to be read before the write, since a failed write may still have
            // lengthened the file.
            file->real()->pMethods->xFileSize(file->real(), &before);
            if (!file->grow(offset + amount))
                return SQLITE_FULL;
        }
        const int rc = file->real()->pMethods->xWrite(file->real(), data, amount, offset);
        if (rc != SQLITE_OK && file->tracked) {
            // Returns the part of the charge that the failed write did not use. If a file of 8192
            // bytes was to reach 12288 but got only to 10240, then 12288 - 10240 = 2048 bytes go
            // back; if it did not grow, all 4096 do.
            sqlite3_int64 after = before;
            file->real()->pMethods->xFileSize(file->real(), &after);
            if (offset + amount > after)
                file->giveBack(offset + amount - std::max(before, after));
        }
        return rc;
    },
    [](sqlite3_file* f, sqlite3_int64 size) {
        LimitedDiskSpaceFile* file = of(f);
        sqlite3_int64 before = 0;
        if (file->tracked)
            file->real()->pMethods->xFileSize(file->real(), &before);
        const int rc = file->real()->pMethods->xTruncate(file->real(), size);
        // Room is returned only after a truncation that succeeded and really shortened the file:
        // from 12288 to 4096 gives back 8192.
        if (rc == SQLITE_OK && file->tracked && before > size)
            file->giveBack(before - size);
        return rc;
    },
    [](sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); },
    [](sqlite3_file* f, int lock) { return realOf(f)->pMethods->xLock(realOf(f), lock); },
    [](sqlite3_file* f, int lock) { return realOf(f)->pMethods->xUnlock(realOf(f), lock); },
    [](sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); },
    [](sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); },
    [](sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
    },
    [](sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); },
    [](sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); },
    [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        // This table claims version 3, but the layer below may be older and lack xFetch. A null
        // pointer with SQLITE_OK tells the engine to read the page through xRead instead.
        if (realOf(f)->pMethods->iVersion < 3) {
            *out = nullptr;
            return SQLITE_OK;
        }
        return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
    },
    [](sqlite3_file* f, sqlite3_int64 offset, void* p) {
        if (realOf(f)->pMethods->iVersion < 3)
            return SQLITE_OK;
        return realOf(f)->pMethods->xUnfetch(realOf(f), offset, p);
    },
};

bool LimitedDiskSpace::tracks(const char* path) const
{
    // The engine opens temporary files without a name; they are never counted.
    if (!path)
        return false;
    // Each folder ends in a slash, so "/tmp/a/" matches "/tmp/a/x.db" but not "/tmp/ab/x.db".
    // Files in subfolders match too.
    for (const QByteArray& folder : folders_) {
        if (std::strncmp(path, folder.constData(), std::size_t(folder.size())) == 0)
            return true;
    }
    return false;
}

LimitedDiskSpace::LimitedDiskSpace(const QString& folder, qint64 freeBytes)
    : free_(freeBytes)
{
    // As the engine names its files: from the path it was given, or the folder's real one.
    for (const QString& f : {QDir(folder).absolutePath(), QDir(folder).canonicalPath()})
        folders_ << QFile::encodeName(f + QLatin1Char('/'));
    Q_ASSERT(!current);
    current = this;
    previous_ = sqlite3_vfs_find(nullptr);
    // Copying first keeps the version, the path length limit and other plain fields of the layer
    // below; the assignments after it replace what must differ.
    limitedVfs = *previous_;
    limitedVfs.pNext = nullptr;
    limitedVfs.zName = "tarnell-limited-space";
    limitedVfs.pAppData = previous_;
    // Room for both parts of a file: if the wrapper takes 16 bytes and the lower layer asks for
    // 120, the engine allots 136 and the real file begins at byte 16.
    limitedVfs.szOsFile = int(sizeof(LimitedDiskSpaceFile)) + previous_->szOsFile;
    limitedVfs.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = new (f) LimitedDiskSpaceFile {};
        const int rc = below()->xOpen(below(), name, file->real(), flags, outFlags);
        if (rc != SQLITE_OK) {
            // The engine calls xClose whenever pMethods is set, even after a failed open.
            file->base.pMethods = nullptr; // nothing to close
            return rc;
        }
        file->tracked = current && current->tracks(name);
        file->base.pMethods = &LimitedDiskSpaceFile::methods;
        return rc;
    };
    limitedVfs.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) {
        // The size must be taken before the deletion, as nothing is left to measure afterwards; it
        // is credited only if the deletion succeeds.
        struct stat st {};
        const bool tracked = current && current->tracks(name) && ::stat(name, &st) == 0;
        const int rc = below()->xDelete(below(), name, syncDir);
        if (rc == SQLITE_OK && tracked && current)
            current->free_ += qint64(st.st_size);
        return rc;
    };
    limitedVfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
        return below()->xAccess(below(), name, flags, out);
    };
    limitedVfs.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
        return below()->xFullPathname(below(), name, n, out);
    };
    limitedVfs.xDlOpen = [](sqlite3_vfs*, const char* name) { return below()->xDlOpen(below(), name); };
    limitedVfs.xDlError = [](sqlite3_vfs*, int n, char* out) { below()->xDlError(below(), n, out); };
    limitedVfs.xDlSym = [](sqlite3_vfs*, void* handle, const char* name) {
        return below()->xDlSym(below(), handle, name);
    };
    limitedVfs.xDlClose = [](sqlite3_vfs*, void* handle) { below()->xDlClose(below(), handle); };
    limitedVfs.xRandomness = [](sqlite3_vfs*, int n, char* out) { return below()->xRandomness(below(), n, out); };
    limitedVfs.xSleep = [](sqlite3_vfs*, int us) { return below()->xSleep(below(), us); };
    limitedVfs.xCurrentTime = [](sqlite3_vfs*, double* out) { return below()->xCurrentTime(below(), out); };
    limitedVfs.xGetLastError = [](sqlite3_vfs*, int n, char* out) {
        return below()->xGetLastError(below(), n, out);
    };
    limitedVfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) {
        return below()->xCurrentTimeInt64(below(), out);
    };
    limitedVfs.xSetSystemCall = [](sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
        return below()->xSetSystemCall(below(), name, call);
    };
    limitedVfs.xGetSystemCall = [](sqlite3_vfs*, const char* name) {
        return below()->xGetSystemCall(below(), name);
    };
    limitedVfs.xNextSystemCall = [](sqlite3_vfs*, const char* name) {
        return below()->xNextSystemCall(below(), name);
    };
    // The 1 makes it the default, so connections that name no VFS go through it.
    sqlite3_vfs_register(&limitedVfs, 1);
}

LimitedDiskSpace::~LimitedDiskSpace()
{
    sqlite3_vfs_unregister(&limitedVfs);
    // Registering an already registered VFS again is allowed, and here it makes the earlier one
    // the default once more.
    sqlite3_vfs_register(previous_, 1);
    current = nullptr;
}

} // namespace tarnell::test
