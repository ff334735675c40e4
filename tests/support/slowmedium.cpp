#include "tests/support/slowmedium.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tarnell::test {

namespace {

enum class Kind { Open, Facts, Listing, Bytes };

// The medium while a SlowMedium lives; the wrapped calls read only `active`
// when there is none.
struct Medium {
    QByteArray root; // ends without "/"
    std::chrono::microseconds delay;
    mutable std::mutex mutex;
    std::unordered_map<int, QByteArray> descriptors; // open files and folders under root, by path under it
    QHash<QByteArray, SlowMedium::Reads> reads;

    // The path under root of an absolute path; false when it is not under root.
    bool under(const char* path, QByteArray& relative) const
    {
        if (!path || path[0] != '/')
            return false;
        const std::size_t n = std::size_t(root.size());
        if (std::strncmp(path, root.constData(), n) != 0 || (path[n] != '\0' && path[n] != '/'))
            return false;
        relative = QByteArray(path[n] ? path + n + 1 : path + n);
        while (relative.endsWith('/'))
            relative.chop(1);
        return true;
    }
    // The path under root of `name` relative to the folder dirFd.
    bool at(int dirFd, const char* name, QByteArray& relative) const
    {
        if (name && name[0] == '/')
            return under(name, relative);
        std::lock_guard lock(mutex);
        const auto folder = descriptors.find(dirFd);
        if (folder == descriptors.end())
            return false;
        relative = name && *name ? (folder->second.isEmpty() ? QByteArray(name) : folder->second + '/' + name)
                                 : folder->second;
        return true;
    }
    bool ofDescriptor(int fd, QByteArray& relative) const
    {
        std::lock_guard lock(mutex);
        const auto found = descriptors.find(fd);
        if (found == descriptors.end())
            return false;
        relative = found->second;
        return true;
    }
    void slow(const QByteArray& relative, Kind kind)
    {
        {
            std::lock_guard lock(mutex);
            SlowMedium::Reads& r = reads[relative];
            (kind == Kind::Open ? r.opens : kind == Kind::Facts ? r.facts : kind == Kind::Listing ? r.listings
                                                                                                 : r.bytes)++;
        }
        std::this_thread::sleep_for(delay);
    }
    void opened(int fd, const QByteArray& relative)
    {
        if (fd < 0)
            return;
        std::lock_guard lock(mutex);
        descriptors[fd] = relative;
    }
};

std::atomic<Medium*> active = nullptr;

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list& arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

int openPath(const char* path, int flags, mode_t mode, int (*real)(const char*, int, ...))
{
    Medium* m = active.load(std::memory_order_acquire);
    QByteArray relative;
    if (!m || !m->under(path, relative))
        return real(path, flags, mode);
    m->slow(relative, Kind::Open);
    const int fd = real(path, flags, mode);
    m->opened(fd, relative);
    return fd;
}

int openRelative(int dirFd, const char* path, int flags, mode_t mode, int (*real)(int, const char*, int, ...))
{
    Medium* m = active.load(std::memory_order_acquire);
    QByteArray relative;
    if (!m || !m->at(dirFd, path, relative))
        return real(dirFd, path, flags, mode);
    m->slow(relative, Kind::Open);
    const int fd = real(dirFd, path, flags, mode);
    m->opened(fd, relative);
    return fd;
}

// Slows a call on a descriptor of the medium.
void onDescriptor(int fd, Kind kind)
{
    Medium* m = active.load(std::memory_order_acquire);
    QByteArray relative;
    if (m && m->ofDescriptor(fd, relative))
        m->slow(relative, kind);
}

void onPath(int dirFd, const char* path, Kind kind)
{
    Medium* m = active.load(std::memory_order_acquire);
    QByteArray relative;
    if (m && m->at(dirFd, path, relative))
        m->slow(relative, kind);
}

} // namespace

SlowMedium::SlowMedium(const QString& root, std::chrono::microseconds delay)
{
    auto m = std::make_unique<Medium>();
    m->root = QFile::encodeName(QDir(root).absolutePath());
    m->delay = delay;
    Medium* none = nullptr;
    const bool first = active.compare_exchange_strong(none, m.get());
    Q_ASSERT(first);
    if (first)
        m.release();
}

SlowMedium::~SlowMedium()
{
    // Calls under way may still use it: it lives as long as the program.
    static std::mutex retiredMutex;
    static std::vector<std::unique_ptr<Medium>> retired;
    std::lock_guard lock(retiredMutex);
    retired.emplace_back(active.exchange(nullptr));
}

QHash<QByteArray, SlowMedium::Reads> SlowMedium::reads() const
{
    Medium* m = active.load();
    if (!m)
        return {};
    std::lock_guard lock(m->mutex);
    return m->reads;
}

} // namespace tarnell::test

using tarnell::test::Kind;

// The C library's calls that read the medium, for every library of the program.
extern "C" {

int open(const char* path, int flags, ...)
{
    static const auto real = tarnell::test::next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = tarnell::test::modeOf(flags, arguments);
    va_end(arguments);
    return tarnell::test::openPath(path, flags, mode, real);
}

// The C library's 64-bit names are the same calls here.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dirFd, const char* path, int flags, ...)
{
    static const auto real = tarnell::test::next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = tarnell::test::modeOf(flags, arguments);
    va_end(arguments);
    return tarnell::test::openRelative(dirFd, path, flags, mode, real);
}

int openat64(int dirFd, const char* path, int flags, ...) __attribute__((alias("openat")));

int close(int fd)
{
    static const auto real = tarnell::test::next<int (*)(int)>("close");
    if (tarnell::test::Medium* m = tarnell::test::active.load(std::memory_order_acquire)) {
        std::lock_guard lock(m->mutex);
        m->descriptors.erase(fd);
    }
    return real(fd);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    static const auto real = tarnell::test::next<ssize_t (*)(int, void*, size_t)>("read");
    tarnell::test::onDescriptor(fd, Kind::Bytes);
    return real(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    static const auto real = tarnell::test::next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    tarnell::test::onDescriptor(fd, Kind::Bytes);
    return real(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset) __attribute__((alias("pread")));

int stat(const char* path, struct stat* out) noexcept
{
    static const auto real = tarnell::test::next<int (*)(const char*, struct stat*)>("stat");
    tarnell::test::onPath(AT_FDCWD, path, Kind::Facts);
    return real(path, out);
}

int lstat(const char* path, struct stat* out) noexcept
{
    static const auto real = tarnell::test::next<int (*)(const char*, struct stat*)>("lstat");
    tarnell::test::onPath(AT_FDCWD, path, Kind::Facts);
    return real(path, out);
}

int fstat(int fd, struct stat* out) noexcept
{
    static const auto real = tarnell::test::next<int (*)(int, struct stat*)>("fstat");
    tarnell::test::onDescriptor(fd, Kind::Facts);
    return real(fd, out);
}

int fstatat(int dirFd, const char* path, struct stat* out, int flags) noexcept
{
    static const auto real = tarnell::test::next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    tarnell::test::onPath(dirFd, path, Kind::Facts);
    return real(dirFd, path, out, flags);
}

int statx(int dirFd, const char* path, int flags, unsigned int mask, struct statx* out) noexcept
{
    static const auto real = tarnell::test::next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    tarnell::test::onPath(dirFd, path, Kind::Facts);
    return real(dirFd, path, flags, mask, out);
}

ssize_t getdents64(int fd, void* buffer, size_t size) noexcept
{
    static const auto real = tarnell::test::next<ssize_t (*)(int, void*, size_t)>("getdents64");
    tarnell::test::onDescriptor(fd, Kind::Listing);
    return real(fd, buffer, size);
}

} // extern "C"
