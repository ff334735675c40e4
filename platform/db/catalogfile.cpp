#include "platform/db/catalogfile.h"

#include "platform/core/fileio.h"
#include "platform/settings/settingsstore.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnell::db {

namespace {

// The one place the built-in value is written down; the setting overrides it.
QString builtInPassword() { return QStringLiteral("mqlav"); }

QString keyFor(const QString& password) { return isDefaultPassword(password) ? QString() : password; }

QByteArray local(const QString& path) { return QFile::encodeName(path); }

} // namespace

QString defaultCatalogPassword()
{
    // The automation library asks from its callers' threads; the settings store is not shared safely.
    static std::mutex guard;
    const std::lock_guard<std::mutex> lock(guard);
    const QString value = SettingsStore::forApp().value(QString::fromLatin1(kDefaultPasswordSection),
                                                        QString::fromLatin1(kDefaultPasswordKey));
    return value.isEmpty() ? builtInPassword() : value;
}

bool isDefaultPassword(const QString& password)
{
    return password.isEmpty() || password == defaultCatalogPassword();
}

namespace {

// The user may not write it, or (for root, whom the mode does not stop) it
// has no write permission bit at all. False when it cannot be examined.
bool mayNotBeWritten(const QByteArray& name)
{
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return false;
    if (::access(name.constData(), W_OK) != 0)
        return errno != ENOENT;
    return ::geteuid() == 0 && (st.st_mode & 0222) == 0;
}

} // namespace

bool isWriteProtected(const QString& path)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return false;
    // The engine makes its journal beside the file (a link's target), so the
    // folder must be writable as well.
    return mayNotBeWritten(local(file)) || mayNotBeWritten(local(QFileInfo(file).absolutePath()));
}

void openCatalog(Connection& connection, const QString& path, const QString& password, Access access)
{
    connection.open(path, access, keyFor(password));
}

void changeCatalogPassword(const QString& path, const QString& oldPassword, const QString& newPassword)
{
    Connection source;
    openCatalog(source, path, oldPassword, Access::ReadWrite);
    if (source.isReadOnly() || isWriteProtected(source.path()))
        throw Error(kEngineError, QStringLiteral("The catalogue file is write-protected."), path);
    const QString newKey = keyFor(newPassword);
    if (keyFor(oldPassword) == newKey)
        return;

    // Hold the file from here to the rename, so no write can slip in between.
    source.exec(QStringLiteral("PRAGMA main.locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"));

    const QFileInfo info(source.path());
    const QString target = info.canonicalFilePath();
    struct stat st {};
    if (::stat(local(target).constData(), &st) != 0)
        throw Error::fromErrno(errno, path);
    // The copy and its journal are work of the program's own beside the file,
    // gone with their folder whatever becomes of the change.
    const fileio::WorkFolder work(QFileInfo(target).absolutePath());
    const QString copy = work.filePath(info.fileName());
    // The connection may open files, not make them: the copy is made here.
    const int made = ::open(local(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0 || ::close(made) != 0)
        throw Error::fromErrno(errno, path);
    Statement attach = source.prepare(QStringLiteral("ATTACH DATABASE ? AS tarnell_copy KEY ?"));
    attach.bindAll(copy, newKey).run();
    attach = Statement();
    source.exec(QStringLiteral("SELECT sqlcipher_export('tarnell_copy'); DETACH DATABASE tarnell_copy;"));
    if (::chmod(local(copy).constData(), st.st_mode & 07777) != 0)
        throw Error::fromErrno(errno, path);
    if (::chown(local(copy).constData(), st.st_uid, st.st_gid) != 0) {
        // Only the owner or root may hand a file over; the copy stays ours.
    }
    if (::rename(local(copy).constData(), local(target).constData()) != 0)
        throw Error::fromErrno(errno, path);
    fileio::syncFolderOf(target);
}

} // namespace tarnell::db
