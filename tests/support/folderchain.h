#pragma once

// A chain of folders "a" inside a folder, deeper than any path the system
// takes whole (a path is at most 4,096 bytes): made and removed folder by
// folder, each relative to the one before, as nothing that names the path
// whole can.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnell::test {

namespace folderchain {

inline int openFolder(int at, const char* name)
{
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace folderchain

// Makes the chain down to `depth` folders (what is there already is kept);
// false when a folder could not be made.
inline bool makeFolderChain(const QString& folder, int depth)
{
    int fd = folderchain::openFolder(AT_FDCWD, QFile::encodeName(folder).constData());
    int level = 0;
    for (; level < depth && fd >= 0; ++level) {
        if (::mkdirat(fd, "a", 0755) != 0 && errno != EEXIST)
            break;
        const int next = folderchain::openFolder(fd, "a");
        ::close(fd);
        fd = next;
    }
    if (fd >= 0)
        ::close(fd);
    return level == depth && fd >= 0;
}

// Removes the chain below the folder, however deep: down to its end, then up
// through "..", removing each folder on the way.
inline void removeFolderChain(const QString& folder)
{
    int fd = folderchain::openFolder(AT_FDCWD, QFile::encodeName(folder).constData());
    int depth = 0;
    for (int next; fd >= 0 && (next = folderchain::openFolder(fd, "a")) >= 0; ++depth) {
        ::close(fd);
        fd = next;
    }
    for (; depth > 0 && fd >= 0; --depth) {
        const int parent = folderchain::openFolder(fd, "..");
        ::close(fd);
        fd = parent;
        if (fd >= 0)
            ::unlinkat(fd, "a", AT_REMOVEDIR);
    }
    if (fd >= 0)
        ::close(fd);
}

// The chain while it lives.
class FolderChain {
public:
    FolderChain(const QString& folder, int depth) : folder_(folder), made_(makeFolderChain(folder, depth)) {}
    ~FolderChain() { removeFolderChain(folder_); }
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;

    bool made() const { return made_; }

private:
    QString folder_;
    bool made_;
};

} // namespace tarnell::test
