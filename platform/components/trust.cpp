#include "platform/components/trust.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnell::components {

namespace {

bool ownedByUs(const struct stat& st)
{
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

// Buffer sizes for the re-entrant database calls: what the system suggests,
// doubled while the entry does not fit.
long initialBufferSize(int name)
{
    const long size = ::sysconf(name);
    return size > 0 ? size : 1024;
}

// The owner's private group, as many distributions give every user one (and
// make files group-writable for it, umask 002): a group named as the owner,
// listing no member but the owner, that is no other user's primary group. Only
// the owner can then write through it.
bool isPrivateGroupOf(gid_t gid, uid_t owner)
{
    std::vector<char> buffer(std::size_t(initialBufferSize(_SC_GETPW_R_SIZE_MAX)));
    struct passwd user {};
    struct passwd* foundUser = nullptr;
    int rc = 0;
    while ((rc = ::getpwuid_r(owner, &user, buffer.data(), buffer.size(), &foundUser)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (rc != 0 || !foundUser)
        return false;
    const std::string ownerName = user.pw_name;

    std::vector<char> groupBuffer(std::size_t(initialBufferSize(_SC_GETGR_R_SIZE_MAX)));
    struct group group {};
    struct group* foundGroup = nullptr;
    while ((rc = ::getgrgid_r(gid, &group, groupBuffer.data(), groupBuffer.size(), &foundGroup)) == ERANGE)
        groupBuffer.resize(groupBuffer.size() * 2);
    if (rc != 0 || !foundGroup || ownerName != group.gr_name)
        return false;
    for (char** member = group.gr_mem; member && *member; ++member) {
        if (ownerName != *member)
            return false;
    }

    // Members by their primary group are listed in the user database only.
    static std::mutex enumeration;   // the walk's position is the process's
    const std::lock_guard<std::mutex> lock(enumeration);
    bool alone = true;
    ::setpwent();
    while (const struct passwd* other = ::getpwent()) {
        if (other->pw_gid == gid && other->pw_uid != owner) {
            alone = false;
            break;
        }
    }
    ::endpwent();
    return alone;
}

bool othersCanWrite(const struct stat& st)
{
    if (st.st_mode & S_IWOTH)
        return true;
    return (st.st_mode & S_IWGRP) && st.st_gid != 0 && !isPrivateGroupOf(st.st_gid, st.st_uid);
}

} // namespace

QString untrustedReason(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return QStringLiteral("%1 does not exist").arg(path);

    struct stat st {};
    if (::lstat(QFile::encodeName(resolved).constData(), &st) != 0)
        return QStringLiteral("%1 cannot be read: %2").arg(resolved, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is neither a file nor a folder").arg(resolved);
    if (!ownedByUs(st))
        return QStringLiteral("%1 belongs to another user").arg(resolved);
    if (othersCanWrite(st))
        return QStringLiteral("%1 can be changed by other users").arg(resolved);

    // Every folder above, up to the root.
    QString folder = resolved;
    while (folder != QLatin1String("/")) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
            return QStringLiteral("%1 cannot be read: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        if (!ownedByUs(st))
            return QStringLiteral("%1 belongs to another user").arg(folder);
        if (othersCanWrite(st) && !(st.st_mode & S_ISVTX))
            return QStringLiteral("%1 can be changed by other users").arg(folder);
    }
    return {};
}

} // namespace tarnell::components
