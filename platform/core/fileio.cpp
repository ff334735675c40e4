#include "platform/core/fileio.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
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
    Fd fd(::open(local(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        throw Error::fromErrno(errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw Error::fromErrno(errno, path);
    if (!S_ISREG(st.st_mode))
        throw Error::fromErrno(S_ISDIR(st.st_mode) ? EISDIR : EACCES, path);

    QByteArray out;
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

Replacement::Replacement(const QString& path) : path_(path)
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

    const QFileInfo targetInfo(target_);
    own_ = createUnique(targetInfo.absolutePath(), QStringLiteral(".") + targetInfo.fileName() + QStringLiteral("."),
                        QStringLiteral(".tmp"));
}

Replacement::~Replacement()
{
    if (!committed_)
        ::unlink(local(own_).constData());
}

void Replacement::commit()
{
    mode_t mode = mode_;
    if (!existed_) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    Fd fd(::open(local(own_).constData(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0 || fd.close() != 0)
        throw Error::fromErrno(errno, path_);
    if (::rename(local(own_).constData(), local(target_).constData()) != 0)
        throw Error::fromErrno(errno, path_);
    committed_ = true;
}

void replaceAtomically(const QString& path, const QByteArray& bytes)
{
    Replacement replacement(path);
    Fd fd(::open(local(replacement.ownPath()).constData(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw Error::fromErrno(errno, path);
    writeAll(fd.get(), bytes, path);
    if (fd.close() != 0)
        throw Error::fromErrno(errno, path);
    replacement.commit();
}

void append(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        throw Error::fromErrno(ENOENT, path);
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
