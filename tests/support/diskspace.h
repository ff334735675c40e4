#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

struct sqlite3_vfs;

namespace tarnell::test {

// A nearly full file system under the catalogue engine, for ordinary users:
// while it lives, the files the engine keeps in `folder` (a catalogue and its
// journal) may grow by `freeBytes` in all. A write beyond that fails as a
// full disk makes it fail, truncating or deleting such a file gives its room
// back, and files elsewhere (the engine's temporary files) are not counted.
// It stands below the engine as the default file layer of every connection
// opened while it lives, so open the catalogue after making it.
class LimitedDiskSpace {
public:
    LimitedDiskSpace(const QString& folder, qint64 freeBytes);
    ~LimitedDiskSpace();
    LimitedDiskSpace(const LimitedDiskSpace&) = delete;
    LimitedDiskSpace& operator=(const LimitedDiskSpace&) = delete;

    void setFree(qint64 bytes) { free_ = bytes; }
    qint64 free() const { return free_; }
    // How many writes were refused for want of room.
    int refusals() const { return refusals_; }

private:
    friend struct LimitedDiskSpaceFile;
    bool tracks(const char* path) const;

    QList<QByteArray> folders_;
    std::atomic<qint64> free_;
    std::atomic<int> refusals_ = 0;
    sqlite3_vfs* previous_ = nullptr;
};

} // namespace tarnell::test
