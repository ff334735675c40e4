/*
 * Answers both path tests with stat, which follows links: a link counts as its target, and a
 * dangling one as missing.
 */
#include "fileinfo/kvrdef/common.h"

#include "platform/core/storedpath.h"

#include <sys/stat.h>

namespace Common {

bool FolderExists(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(tarnell::storedpath::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const QString& path)
{
    if (path.isEmpty() || FolderExists(path))
        return false;
    struct stat st {};
    // Devices and pipes count as files too.
    return ::stat(tarnell::storedpath::encodeName(path).constData(), &st) == 0;
}

} // namespace Common
