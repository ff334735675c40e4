#pragma once

#include "folderscanner/filesystem.h"
#include "folderscanner/folderscanner.h"

#include <QString>

#include <memory>

namespace QLXFolderScanner {

// The state of one scanner object. A walk holds its own reference, so that it
// can stop cleanly when a handler destroys the object under it.
struct FolderScanner::Private {
    bool busy = false;
    bool cancel = false;
    bool destroyed = false;
    bool skip = false;       // set by SkipFolder while a NewFolder handler runs
    bool announcing = false; // a NewFolder handler runs
    qint32 id = -1;
    qint32 serial = -1;
    QString driveName;
    QString driveLetter;
    FileSystem* fs = nullptr;

    FileSystem& fileSystem() const { return fs ? *fs : FileSystem::system(); }
};

namespace detail {

// Thrown out of a walk whose object was destroyed by one of its handlers.
struct Abandoned {};

// ScanFolder from the normalization of the start path on; the caller checks
// and clears the busy flag.
bool walk(FolderScanner& owner, const std::shared_ptr<FolderScanner::Private>& d, QString& strPath, bool recursive,
          const QString& fileMask, ScanModes mode, bool throwScanPath);

// Whether a folder of this system has a sub-folder; `error` is set (an errno)
// when the folder cannot be read.
bool hasSubFolder(FileSystem& fs, const QString& nativeFolder, int& error);

// The version of an open file (see peversion.h).
QString fileVersionOf(FileSystem& fs, int fd);

// ".exe", ".dll", ".ocx", ".cpl", ".msi" or ".sys" as the last four characters, in any case.
bool hasVersionExtension(QStringView path);

} // namespace detail
} // namespace QLXFolderScanner
