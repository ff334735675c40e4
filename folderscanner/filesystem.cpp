/*
 * Forwards file operations to Linux system calls and folds the C convention of -1 plus errno into
 * one return value, so callers test for a negative number.
 */
#include "folderscanner/filesystem.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

namespace QLXFolderScanner {

namespace {

// Must run straight after the call, before anything else can change errno; an open that fails with
// ENOENT (2) gives -2.
long result(long r)
{
    return r < 0 ? -long(errno) : r;
}

// The system calls themselves, which any thread may make.
class SystemFileSystem final : public FileSystem {
public:
    bool threadSafe() const override { return true; }
};

} // namespace

FileSystem::~FileSystem() = default;

bool FileSystem::threadSafe() const
{
    return false;
}

int FileSystem::stat(int dirFd, const char* name, int flags, unsigned int mask, struct statx* out)
{
    return int(result(::statx(dirFd, name, flags, mask, out)));
}

int FileSystem::openAt(int dirFd, const char* name, int flags)
{
    int fd;
    do
        fd = ::openat(dirFd, name, flags);
    while (fd < 0 && errno == EINTR);
    return int(result(fd));
}

long FileSystem::readEntries(int fd, void* buffer, std::size_t size)
{
    return result(::getdents64(fd, buffer, size));
}

long FileSystem::readAt(int fd, void* buffer, std::size_t size, off_t offset)
{
    long n;
    do
        n = ::pread(fd, buffer, size, offset);
    while (n < 0 && errno == EINTR);
    return result(n);
}

// Not repeated on EINTR: Linux has released the number by then, and a second close could hit a
// descriptor another thread just opened.
void FileSystem::close(int fd)
{
    ::close(fd);
}

FileSystem& FileSystem::system()
{
    static SystemFileSystem fs;
    return fs;
}

} // namespace QLXFolderScanner
