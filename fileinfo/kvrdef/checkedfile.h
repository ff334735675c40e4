#pragma once

// A picture file opened for reading: only a regular file, opened without
// blocking on anything else, so that what is read is the very file checked.

#include "platform/core/storedpath.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace EXIF_DATA::detail {

class CheckedFile {
public:
    explicit CheckedFile(const QString& path)
    {
        const QByteArray local = tarnell::storedpath::encodeName(path);
        struct stat st {};
        if (path.isEmpty() || ::stat(local.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        fd_ = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        size_ = fd_ >= 0 ? qint64(st.st_size) : 0;
    }
    ~CheckedFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    qint64 size() const { return size_; }
    // The file by its descriptor, for the library's own file access.
    std::string name() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
    qint64 size_ = 0;
};

} // namespace EXIF_DATA::detail
