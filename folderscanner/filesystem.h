#pragma once

#include "folderscanner/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace QLXFolderScanner {

// The system calls a walk makes, one virtual function each, so that a test can
// wrap the real file system and make any call fail the way a medium does (an
// unreadable folder, a failing disc, a file system that keeps no date). Each
// returns what its call returns on success and minus the error number on failure.
//
// A walk reads folders ahead of its caller on a few threads of its own, but only
// through a file system whose calls may be made from several threads at once
// (threadSafe()); any other is called from the caller's thread alone, one call
// after the other, as the walk needs them.
class QLXFOLDERSCANNER_EXPORT FileSystem {
public:
    virtual ~FileSystem();

    // Whether these calls may be made from several threads at once. The real
    // file system's may; a wrapper with state of its own says so when that
    // state is guarded (the default: it is not).
    virtual bool threadSafe() const;

    // statx(2): `name` relative to `dirFd`.
    virtual int stat(int dirFd, const char* name, int flags, unsigned int mask, struct statx* out);
    // openat(2); the descriptor it gives is handed to close() below.
    virtual int openAt(int dirFd, const char* name, int flags);
    // getdents64(2): the next directory entries of an open folder; 0 at the end.
    virtual long readEntries(int fd, void* buffer, std::size_t size);
    // pread(2).
    virtual long readAt(int fd, void* buffer, std::size_t size, off_t offset);
    virtual void close(int fd);

    // The real file system, used by every scanner that was given no other.
    static FileSystem& system();
};

} // namespace QLXFolderScanner
