/*
 * Opens a regular file read-only and serves bounded random reads from it. The constructor takes
 * the length from the open descriptor, and later reads are checked against that number, not
 * against the file's current size. Both read overloads refuse a range that does not fit and then
 * go through readSome, which uses pread, so no file offset is carried from one call to the next.
 */
#include "platform/core/inputfile.h"

#include "platform/core/error.h"
#include "platform/core/storedpath.h"


#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnell {

namespace {

[[noreturn]] void pastEnd()
{
    throw Error(62, QStringLiteral("Input past end of file"));
}

} // namespace

InputFile::InputFile(const QString& path)
{
    const QByteArray local = storedpath::encodeName(path);
    struct stat st {};
    if (::stat(local.constData(), &st) != 0)
        throw Error::fromErrno(errno, path);
    if (!S_ISREG(st.st_mode))
        throw Error::fromErrno(S_ISDIR(st.st_mode) ? EISDIR : EACCES, path);
    // O_NONBLOCK: should the name be swapped for a FIFO after the test above,
    // the open still returns at once, and fstat refuses it.
    fd_ = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0)
        throw Error::fromErrno(errno, path);
    int refused = 0;
    if (::fstat(fd_, &st) != 0)
        refused = errno;
    else if (!S_ISREG(st.st_mode))
        refused = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    // A constructor that throws gets no destructor call, so the descriptor has to be closed here.
    if (refused != 0) {
        ::close(fd_);
        fd_ = -1;
        throw Error::fromErrno(refused, path);
    }
    length_ = qint64(st.st_size);
}

InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QByteArray InputFile::read(qint64 position, qint64 count)
{
    // Subtracting from length_ instead of adding position and count keeps huge arguments from
    // overflowing. With length 10, position 8 allows a count of 3 (10 - 7); 4 throws before the
    // array is allocated.
    if (count < 0 || position < 1 || count > length_ - (position - 1))
        pastEnd();
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    read(position, bytes.data(), count);
    return bytes;
}

void InputFile::read(qint64 position, void* destination, qint64 count)
{
    if (count < 0 || position < 1 || count > length_ - (position - 1))
        pastEnd();
    // The range fitted the recorded length, so a shorter result means the file has shrunk since it
    // was opened.
    if (readSome(position, destination, count) != count)
        pastEnd();
}

qint64 InputFile::readSome(qint64 position, void* destination, qint64 count)
{
    if (position < 1 || count <= 0 || position > length_)
        return 0;
    count = std::min(count, length_ - (position - 1));
    char* out = static_cast<char*>(destination);
    qint64 done = 0;
    // pread may deliver fewer bytes than asked, so the loop goes on until count is reached or the
    // file ends.
    while (done < count) {
        const ssize_t n = ::pread(fd_, out + done, size_t(count - done), off_t(position - 1 + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error::fromErrno(errno);
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace tarnell
