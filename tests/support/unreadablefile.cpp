#include "tests/support/unreadablefile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnell::test {

namespace {

constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// The calling thread's capability sets (the raw calls act on this thread only).
bool getCaps(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCaps(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

PermissionsEnforced::PermissionsEnforced()
{
    __user_cap_data_struct caps[2] {};
    if (getCaps(caps) && (caps[0].effective & kOverrides) != 0) {
        savedEffective_ = caps[0].effective;
        caps[0].effective &= ~kOverrides;
        changed_ = setCaps(caps);
    }
}

PermissionsEnforced::~PermissionsEnforced()
{
    if (!changed_)
        return;
    __user_cap_data_struct caps[2] {};
    if (getCaps(caps)) {
        caps[0].effective = savedEffective_;
        setCaps(caps);
    }
}

ReadOnlyFolder::ReadOnlyFolder(QString path) : path_(std::move(path))
{
    const QByteArray local = QFile::encodeName(path_);
    struct stat st {};
    if (::stat(local.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    mode_ = st.st_mode & 07777;
    if (::chmod(local.constData(), 0555) != 0)
        return;
    const QByteArray probe = local + "/.tarnell-probe";
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.constData());
    }
    active_ = fd < 0 && errno == EACCES;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (mode_ != 0)
        ::chmod(QFile::encodeName(path_).constData(), static_cast<mode_t>(mode_));
}

UnreadableFile::UnreadableFile(QString path) : path_(std::move(path))
{
    const QByteArray local = QFile::encodeName(path_);
    struct stat st {};
    if (::stat(local.constData(), &st) != 0)
        return;
    mode_ = st.st_mode & 07777;
    if (::chmod(local.constData(), 0) != 0)
        return;
    const int fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    active_ = fd < 0 && errno == EACCES;
}

UnreadableFile::~UnreadableFile() { ::chmod(QFile::encodeName(path_).constData(), static_cast<mode_t>(mode_)); }

} // namespace tarnell::test
