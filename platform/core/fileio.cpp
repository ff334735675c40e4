/*
 * Reads whole files, appends to them, and replaces them by way of a work file. A Replacement
 * collects bytes through write and changes its target only in commit, which either renames the
 * WorkFile over it or copies the content into it. Work files and folders take a lock that lasts
 * until their descriptor closes; sweep, run whenever new work is made, deletes entries of the work
 * name whose lock it can get. Failures are thrown as Error, except in cleanup and folder syncing,
 * which ignore them.
 */
#include "platform/core/fileio.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnell::fileio {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int close()
    {
        const int rc = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

QByteArray local(const QString& path) { return QFile::encodeName(path); }

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error::fromErrno(errno, path);
        }
        p += n;
        left -= n;
    }
}

} // namespace

QByteArray readAll(const QString& path)
{
    if (path.isEmpty())
        throw Error::fromErrno(ENOENT, path);
    // O_NONBLOCK matters for a named pipe: without it the open would wait for a writer, and the
    // check for a regular file below would not be reached.
    Fd fd(::open(local(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        throw Error::fromErrno(errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw Error::fromErrno(errno, path);
    if (!S_ISREG(st.st_mode))
        throw Error::fromErrno(S_ISDIR(st.st_mode) ? EISDIR : EACCES, path);

    QByteArray out;
    // The size is only a hint that saves reallocations: the loop reads until read returns 0, so a
    // file that grows meanwhile is still read to its end.
    out.reserve(static_cast<qsizetype>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error::fromErrno(errno, path);
        }
        if (n == 0)
            break;
        out.append(buf, n);
    }
    return out;
}

// --- work of the program's own -------------------------------------------------------------

namespace {

constexpr char kWorkPrefix[] = ".tarnell-work-";
constexpr int kWorkPrefixLength = sizeof kWorkPrefix - 1;
constexpr int kTries = 100;

std::atomic<bool> namedOnly = false;

// Decides what a sweep may delete, so it matches narrowly: the 14 characters of the prefix, then
// exactly six letters or digits. The names made by mkostemp, mkdtemp and randomWorkName must keep
// this shape to be swept.
bool isWorkName(const char* name)
{
    if (std::strncmp(name, kWorkPrefix, kWorkPrefixLength) != 0 || std::strlen(name) != kWorkPrefixLength + 6)
        return false;
    for (const char* p = name + kWorkPrefixLength; *p; ++p) {
        if (!std::isalnum(static_cast<unsigned char>(*p)))
            return false;
    }
    return true;
}

QByteArray randomWorkName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(kWorkPrefix);
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name;
}

// The lock that tells live work from a leftover: its first byte, which the
// engine never locks (it locks bytes a GiB into a database), so a database in
// a work folder and the lock never meet. An open file description's lock, so
// no other descriptor of the process that closes lets it go. False when it is
// held by another (or the file system keeps no locks).
bool lockWork(int fd, bool wait)
{
    // The braces also zero l_pid, which open file description locks require.
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Takes the lock of work just made under a name; false (the descriptor
// closed) when a sweep took the name between its making and the lock.
bool holdMade(int fd)
{
    // Waits because a sweep may hold the lock at this moment. Once it lets go, a link count of 0
    // shows that it deleted the file, and the caller must try another name.
    lockWork(fd, true);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
        ::close(fd);
        return false;
    }
    return true;
}

QByteArray procPath(int fd) { return "/proc/self/fd/" + QByteArray::number(fd); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void removeTree(const QByteArray& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ignored);
}

// Removes one entry of the work name when nobody holds it.
void sweepOne(int dir, const QByteArray& folder, const char* name)
{
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISREG(st.st_mode)) {
        Fd fd(::openat(dir, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // The name is looked up again after the lock is taken: between the open and the lock the
        // owner may have renamed its file away or the name may have been reused. sameFile then
        // fails and nothing is deleted.
        struct stat held {}, now {};
        if (fd.get() >= 0 && lockWork(fd.get(), false) && ::fstat(fd.get(), &held) == 0
            && ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, now))
            ::unlinkat(dir, name, 0);
    } else if (S_ISDIR(st.st_mode)) {
        // A folder's lock is its ".lock", made here when the folder lacks it
        // (its maker killed before it made it, or while it was removed): its
        // maker, if alive, waits for this lock and then sees its folder gone.
        Fd inside(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inside.get() < 0)
            return;
        Fd lock(::openat(inside.get(), ".lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (lock.get() >= 0 && lockWork(lock.get(), false))
            removeTree(folder + '/' + name);
    }
}

} // namespace

void sweep(const QString& folder)
{
    const QByteArray dirName = local(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR* dir = ::opendir(dirName.constData());
    if (!dir)
        return;
    std::vector<QByteArray> found;
    while (const dirent* e = ::readdir(dir)) {
        if (isWorkName(e->d_name))
            found.emplace_back(e->d_name);
    }
    for (const QByteArray& name : found)
        sweepOne(::dirfd(dir), dirName, name.constData());
    ::closedir(dir);
}

WorkFile::WorkFile(const QString& folder) : WorkFile(folder, nullptr) {}

// With a null error a failure throws; otherwise the errno goes to *error and the object is left
// without a descriptor, which Replacement tests through fd(). A file with no name is preferred,
// since the kernel drops it even when the process is killed.
WorkFile::WorkFile(const QString& folder, int* error) : folder_(folder)
{
    const auto refused = [&](int err) {
        if (!error)
            throw Error::fromErrno(err, folder);
        *error = err;
    };
    sweep(folder);
    const QByteArray dir = local(folder);
    if (!namedOnly) {
        const int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Writers that need a name, and the name it gets, reach it through /proc.
            struct stat own {}, named {};
            // The two stats agree only when /proc is there and leads back to this file. Without
            // that, linkAs and renameOver could not give it a name, so a named file is used
            // instead.
            if (::fstat(fd, &own) == 0 && ::stat(procPath(fd).constData(), &named) == 0 && sameFile(own, named)) {
                // Nobody else can hold this lock yet. It is taken for renameOver, which gives the
                // file a work name for a moment, when a sweep could otherwise delete it.
                lockWork(fd, false);
                fd_ = fd;
                unnamed_ = true;
                path_ = QFile::decodeName(procPath(fd));
                return;
            }
            ::close(fd);
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            refused(errno);
            return;
        }
    }
    for (int i = 0; i < kTries; ++i) {
        QByteArray name = dir + '/' + kWorkPrefix + "XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            refused(errno);
            return;
        }
        if (!holdMade(fd))
            continue;
        fd_ = fd;
        path_ = QFile::decodeName(name);
        return;
    }
    refused(EEXIST);
}

WorkFile::~WorkFile()
{
    if (fd_ < 0)
        return;
    // Once placed, path_ is the finished file and must stay; an unnamed file goes with its
    // descriptor. A named one is unlinked before the close, while its lock still holds.
    if (!placed_ && !unnamed_)
        ::unlink(local(path_).constData());
    ::close(fd_);
}

// Gives the work its final name; false means the name is taken and the work is unchanged, so
// another name can be tried. The content is synced first, so that after a crash the name does not
// stand for data that never reached the disk.
bool WorkFile::linkAs(const QString& name)
{
    const QByteArray to = local(name);
    if (::fsync(fd_) != 0)
        throw Error::fromErrno(errno, name);
    if (unnamed_) {
        if (::linkat(AT_FDCWD, procPath(fd_).constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                return false;
            throw Error::fromErrno(errno, name);
        }
    } else {
        const QByteArray from = local(path_);
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
        } else if (errno == EEXIST) {
            return false;
        } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
            // No second names here (a FAT stick): a rename that keeps a taken
            // name, and where there is none either, a look first.
            if (errno == EEXIST)
                return false;
            if (errno != EINVAL && errno != ENOSYS)
                throw Error::fromErrno(errno, name);
            struct stat st {};
            if (::lstat(to.constData(), &st) == 0)
                return false;
            if (::rename(from.constData(), to.constData()) != 0)
                throw Error::fromErrno(errno, name);
        }
    }
    placed_ = true;
    path_ = name;
    syncFolderOf(name);
    return true;
}

// Puts the work in place of the target in one step, so others see the old file or the new one.
// linkat does not replace an existing name, so an unnamed file is first linked under a random work
// name and then renamed.
void WorkFile::renameOver(const QString& target)
{
    const QByteArray to = local(target);
    if (::fsync(fd_) != 0)
        throw Error::fromErrno(errno, target);
    if (unnamed_) {
        // A name of the work's own for the moment of the rename, held by its lock.
        for (int i = 0;; ++i) {
            const QByteArray named = local(folder_) + '/' + randomWorkName();
            if (::linkat(AT_FDCWD, procPath(fd_).constData(), AT_FDCWD, named.constData(), AT_SYMLINK_FOLLOW) == 0) {
                if (::rename(named.constData(), to.constData()) != 0) {
                    const int err = errno;
                    ::unlink(named.constData());
                    throw Error::fromErrno(err, target);
                }
                break;
            }
            if (errno != EEXIST || i == kTries)
                throw Error::fromErrno(errno, target);
        }
    } else if (::rename(local(path_).constData(), to.constData()) != 0) {
        throw Error::fromErrno(errno, target);
    }
    placed_ = true;
    path_ = target;
    syncFolderOf(target);
}

WorkFolder::WorkFolder(const QString& parent)
{
    sweep(parent);
    // Another sweep can take the folder at two points: before .lock exists, when the open fails
    // with ENOENT, or before it is locked, when holdMade returns false. Both lead to a fresh name.
    for (int i = 0; i < kTries; ++i) {
        QByteArray name = local(parent) + '/' + kWorkPrefix + "XXXXXX";
        if (!::mkdtemp(name.data()))
            throw Error::fromErrno(errno, parent);
        const int fd = ::open((name + "/.lock").constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            if (err == ENOENT)
                continue; // swept before it had its lock
            ::rmdir(name.constData());
            throw Error::fromErrno(err, parent);
        }
        if (!holdMade(fd))
            continue;
        lock_ = fd;
        path_ = QFile::decodeName(name);
        return;
    }
    throw Error::fromErrno(EEXIST, parent);
}

WorkFolder::~WorkFolder()
{
    // The tree goes while the lock is still held, so the descriptor is closed last.
    removeTree(local(path_));
    ::close(lock_);
}

// The flag is shared by all threads. The earlier value is kept and put back, so scopes can be
// nested.
ScopedNamedWorkFiles::ScopedNamedWorkFiles() : previous_(namedOnly.exchange(true)) {}

ScopedNamedWorkFiles::~ScopedNamedWorkFiles() { namedOnly = previous_; }

// --- replacing a file ----------------------------------------------------------------------

namespace {

bool isRefusal(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Why the file may not be written; 0 when it may.
int writeRefusal(const QString& path)
{
    const int fd = ::open(local(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

Error fileRefuses(int err, const QString& path)
{
    const Error e = Error::fromErrno(err, path);
    return Error(e.number(), QStringLiteral("The file \"%1\" cannot be written: %2").arg(path, e.description()), path);
}

Error folderRefuses(int err, const QString& folder)
{
    // fromErrno would call a missing "/a/b" 53, file not found, when "/a" exists. Here the path is
    // known to be a folder, so 76 is set directly.
    if (err == ENOENT || err == ENOTDIR)
        return Error(76, QStringLiteral("The folder \"%1\" does not exist.").arg(folder), folder);
    const Error e = Error::fromErrno(err, folder);
    return Error(e.number(), QStringLiteral("The folder \"%1\" does not allow a new file: %2").arg(folder, e.description()),
                 folder);
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

// Finds out before any content is written whether the target can be replaced. Keep::Name needs
// only a work file beside the target, for a rename; otherwise an existing file must itself be
// writable, even if its folder takes no new files.
Replacement::Replacement(const QString& path, Keep keep) : path_(path), keep_(keep)
{
    if (path.isEmpty())
        throw Error::fromErrno(ENOENT, path);
    // Replace the target of a link, not the link itself.
    const QFileInfo info(path);
    target_ = info.isSymLink() ? info.symLinkTarget() : path;

    struct stat old {};
    existed_ = ::stat(local(target_).constData(), &old) == 0;
    if (existed_ && S_ISDIR(old.st_mode))
        throw Error::fromErrno(EISDIR, path);
    mode_ = old.st_mode & 07777;

    const QString folder = QFileInfo(target_).absolutePath();
    if (keep == Keep::Name) {
        work_ = std::make_unique<WorkFile>(folder);
        return;
    }
    if (existed_) {
        if (const int err = writeRefusal(target_))
            throw fileRefuses(err, path);
    }
    int err = 0;
    work_.reset(new WorkFile(folder, &err));
    if (work_->fd() >= 0)
        return;
    // A folder that allows no new file: the file itself takes the content.
    if (!existed_ || !isRefusal(err))
        throw folderRefuses(err, folder);
    // Only an existing file that writeRefusal let through gets here. The temporary folder may lie
    // on another file system, which a rename cannot cross, so beside_ makes commit copy the
    // content into the existing file.
    work_ = std::make_unique<WorkFile>(QDir::tempPath());
    beside_ = false;
}

Replacement::~Replacement() = default;

void Replacement::write(const QByteArray& bytes) { writeAll(work_->fd(), bytes, path_); }

void Replacement::commit()
{
    struct stat now {};
    const bool exists = ::stat(local(target_).constData(), &now) == 0;
    mode_t mode = exists ? now.st_mode & 07777 : existed_ ? mode_t(mode_) : newFileMode();
    if (keep_ == Keep::File && exists) {
        // Only a file whose every property a new one can have is renamed over.
        struct stat own {};
        // Each test guards something a rename would lose: a second hard link would go on showing
        // the old content, another owner's file would become the caller's, and a device or pipe
        // would turn into a plain file. A differing group is first tried with fchown.
        bool whole = beside_ && S_ISREG(now.st_mode) && now.st_nlink == 1 && now.st_uid == ::geteuid()
            && ::fstat(work_->fd(), &own) == 0;
        if (whole && own.st_gid != now.st_gid)
            whole = ::fchown(work_->fd(), uid_t(-1), now.st_gid) == 0;
        if (!whole) {
            writeInPlace();
            return;
        }
    }
    // This comes after the fchown because a change of group can clear the set-user and set-group
    // bits that mode may carry.
    if (::fchmod(work_->fd(), mode) != 0)
        throw Error::fromErrno(errno, path_);
    work_->renameOver(target_);
}

// Copies the work into the file that already stands there, which so keeps its inode, with its
// owner, group and other names.
void Replacement::writeInPlace()
{
    const int work = work_->fd();
    struct stat own {};
    if (::fstat(work, &own) != 0)
        throw Error::fromErrno(errno, path_);
    Fd out(::open(local(target_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (out.get() < 0)
        throw fileRefuses(errno, path_);
    struct stat st {};
    // O_NONBLOCK was only for the open. F_SETFL with 0 clears it, so writes to a pipe wait for a
    // slow reader instead of failing with EAGAIN.
    if (::fstat(out.get(), &st) != 0 || ::fcntl(out.get(), F_SETFL, 0) != 0)
        throw Error::fromErrno(errno, path_);
    const bool regular = S_ISREG(st.st_mode);
    // The room first: a full disk stops the job before a byte of the file changes.
    if (regular && own.st_size > st.st_size
        && ::fallocate(out.get(), FALLOC_FL_KEEP_SIZE, 0, own.st_size) != 0 && errno != EOPNOTSUPP
        && errno != ENOSYS && errno != EINVAL)
        throw Error::fromErrno(errno, path_);
    copyFile(work, out.get(), path_);
    // The target was opened without O_TRUNC, so shorter content leaves a tail: 60 bytes written
    // over 100 need the cut to 60.
    if (regular && (::ftruncate(out.get(), own.st_size) != 0 || ::fsync(out.get()) != 0))
        throw Error::fromErrno(errno, path_);
    if (out.close() != 0)
        throw Error::fromErrno(errno, path_);
}

// Copies from the start of one descriptor to the current position of the other; pread carries its
// own offset, so where earlier writes left the source does not matter. progress gets the bytes
// done before each read: 1.5 MiB in full reads reports 0, 1048576 and 1572864.
void copyFile(int from, int to, const QString& path, const std::function<void(qint64 done)>& progress)
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (off_t at = 0;;) {
        if (progress)
            progress(at);
        const ssize_t n = ::pread(from, buffer.data(), size_t(buffer.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Error::fromErrno(errno, path);
        if (n == 0)
            return;
        writeAll(to, QByteArray::fromRawData(buffer.constData(), n), path);
        at += n;
    }
}

void replaceAtomically(const QString& path, const QByteArray& bytes)
{
    Replacement replacement(path);
    replacement.write(bytes);
    replacement.commit();
}

// A new name is sure to survive a crash only once its folder is synced too. Failures are ignored,
// since the file is already in place by then.
void syncFolderOf(const QString& path)
{
    const int fd = ::open(local(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void append(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        throw Error::fromErrno(ENOENT, path);
    // O_APPEND sends each write to the current end, even when another process has added to the
    // file meanwhile.
    Fd fd(::open(local(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    if (fd.get() < 0)
        throw Error::fromErrno(errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw Error::fromErrno(errno, path);
    if (!S_ISREG(st.st_mode))
        throw Error::fromErrno(EACCES, path);
    writeAll(fd.get(), bytes, path);
    if (fd.close() != 0)
        throw Error::fromErrno(errno, path);
}

// Creates an empty file and leaves it to the caller. mkstemps fills in the six X before the suffix
// and needs the suffix length in encoded bytes: in UTF-8 "é" is one character but two bytes.
QString createUnique(const QString& folder, const QString& prefix, const QString& suffix)
{
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QByteArray templ = local(base + prefix) + "XXXXXX" + local(suffix);
    const int fd = ::mkstemps(templ.data(), static_cast<int>(local(suffix).size()));
    if (fd < 0)
        throw Error::fromErrno(errno, base + prefix);
    ::close(fd);
    return QFile::decodeName(templ);
}

} // namespace tarnell::fileio
