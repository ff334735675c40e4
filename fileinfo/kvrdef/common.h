#pragma once

#include <QString>

// File tests of the default plug-in. Neither throws: any failure answers False.
namespace Common {

// True when the path names an existing folder.
bool FolderExists(const QString& path);

// False for a folder and for the empty path; otherwise true exactly when the
// file system reports attributes for the path.
bool FileExists(const QString& path);

} // namespace Common
