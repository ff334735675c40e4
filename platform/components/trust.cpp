#include "platform/components/trust.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnell::components {

namespace {

bool ownedByUs(const struct stat& st)
{
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

bool othersCanWrite(const struct stat& st)
{
    if (st.st_mode & S_IWOTH)
        return true;
    return (st.st_mode & S_IWGRP) && st.st_gid != 0;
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
