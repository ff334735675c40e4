#pragma once

// The open file that the readers share: random reads at 1-based, 64-bit
// positions, each checked against the file's length before anything is
// allocated. Internal to the library.

#include <QByteArray>
#include <QString>

namespace Tagwell::detail {

class InputFile {
public:
    // Opens a regular file for reading. Anything else (a folder, a FIFO, a
    // device) is refused before it is opened, so nothing blocks; failures
    // throw tarnell::Error.
    explicit InputFile(const QString& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    qint64 length() const { return length_; }

    // The count bytes at position; throws tarnell::Error when any of them lies
    // outside the file or the read fails.
    QByteArray read(qint64 position, qint64 count);
    void read(qint64 position, void* destination, qint64 count);

    // Up to count bytes at position, fewer at the end of the file; returns how
    // many were read. Throws when the read fails.
    qint64 readSome(qint64 position, void* destination, qint64 count);

private:
    int fd_ = -1;
    qint64 length_ = 0;
};

} // namespace Tagwell::detail
