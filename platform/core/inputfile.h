#pragma once

// A file from outside (a medium, a tag, a RIFF file) opened for bounded reads:
// random reads at 1-based, 64-bit positions (position 1 is the first byte),
// each checked against the file's length before anything is allocated.

#include <QByteArray>
#include <QString>

namespace tarnell {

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

} // namespace tarnell
