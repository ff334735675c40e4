/*
 * Reports media that arrive or leave by comparing snapshots of the drive list. Kernel and udev
 * events serve only as a wake-up: each leads to look, which lists the drives anew, has
 * mediaChanges compute the difference from the stored snapshot and emits the signals. mediaWatcher
 * hands out this watcher, created on first use, unless installWatcher has put another in its
 * place.
 */
#include "platform/volumes/mediawatcher.h"

#include "platform/volumes/systemprovider.h"

#include <QCoreApplication>
#include <QFile>

#include <utility>
#include <QPointer>
#include <QSocketNotifier>

#include <libudev.h>

#include <fcntl.h>
#include <unistd.h>

namespace tarnell::volumes {

namespace {

// Follows the mount table (the kernel flags /proc/self/mountinfo with POLLPRI
// on every change) and udev's block events, and compares snapshots.
class SystemMediaWatcher : public MediaWatcher {
public:
    SystemMediaWatcher()
    {
        mountFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (mountFd_ >= 0) {
            // The exception kind corresponds to POLLPRI. A read notifier would fire without pause,
            // because this file always counts as readable.
            mountNotifier_ = new QSocketNotifier(mountFd_, QSocketNotifier::Exception, this);
            connect(mountNotifier_, &QSocketNotifier::activated, this, [this] { look(); });
        }
        startUdev();
        // Taken after the sources are armed, so a change during start-up is either in it or wakes
        // look later. Media already in their drives are not announced.
        snapshot_ = snapshotOf(systemProvider().drives());
    }

    ~SystemMediaWatcher() override
    {
        // The notifiers go before the descriptors they watch are closed; left to the QObject
        // destructor, as children, they would go too late.
        delete mountNotifier_;
        delete udevNotifier_;
        if (monitor_)
            udev_monitor_unref(monitor_);
        if (udev_)
            udev_unref(udev_);
        if (mountFd_ >= 0)
            ::close(mountFd_);
    }

private:
    // Optical media changes reach us from udev, or straight from the kernel
    // where no udev daemon runs; where neither can be had (containers), the
    // mount table alone tells, and nothing is reported as an error.
    void startUdev()
    {
        udev_ = udev_new();
        if (!udev_)
            return;
        const char* source = QFile::exists(QStringLiteral("/run/udev/control")) ? "udev" : "kernel";
        monitor_ = udev_monitor_new_from_netlink(udev_, source);
        // The filter is set before receiving is enabled, so that it applies from the first event.
        // It lets whole disks through, not partitions.
        if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", "disk") < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0) {
            if (monitor_)
                udev_monitor_unref(monitor_);
            // Keeps the destructor from releasing the monitor a second time.
            monitor_ = nullptr;
            return;
        }
        const int fd = udev_monitor_get_fd(monitor_);
        if (fd < 0)
            return;
        udevNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(udevNotifier_, &QSocketNotifier::activated, this, [this] {
            // Queued events are drained first, so a burst costs one look; unread ones would fire
            // the notifier again. Their content is not needed.
            while (udev_device* dev = udev_monitor_receive_device(monitor_))
                udev_device_unref(dev);
            look();
        });
    }

    void look()
    {
        const MediaSnapshot now = snapshotOf(systemProvider().drives());
        const QList<MediaChange> changes = mediaChanges(snapshot_, now);
        // Stored before the signals go out: a slot that runs an event loop may bring look in
        // again, and it must not report the same changes twice.
        snapshot_ = now;
        for (const MediaChange& c : changes) {
            if (c.inserted)
                emit inserted(c.root);
            else
                emit removed(c.root);
        }
    }

    int mountFd_ = -1;
    QSocketNotifier* mountNotifier_ = nullptr;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* udevNotifier_ = nullptr;
    MediaSnapshot snapshot_;
};

MediaWatcher* installedWatcher = nullptr;

} // namespace

MediaWatcher& mediaWatcher()
{
    if (installedWatcher)
        return *installedWatcher;
    // Turns null when the application object deletes its child, so a later application object gets
    // a new watcher instead of a dangling one.
    static QPointer<SystemMediaWatcher> system;
    if (!system) {
        system = new SystemMediaWatcher;
        // Lives as long as the application object.
        system->setParent(QCoreApplication::instance());
    }
    return *system;
}

// Affects later calls of mediaWatcher only; connections made to the previous watcher stay with
// that one.
MediaWatcher* installWatcher(MediaWatcher* w) { return std::exchange(installedWatcher, w); }

MediaSnapshot snapshotOf(const QList<Drive>& drives)
{
    MediaSnapshot s;
    // A ready drive reads like "/dev/sr0|/mnt/cd", so the same device mounted elsewhere counts as
    // another medium.
    for (const Drive& d : drives)
        s.insert(d.letter, d.ready() ? d.device + QLatin1Char('|') + d.mountPoint +
                                           (d.audioDisc ? QStringLiteral("|audio") : QString())
                                     : QString());
    return s;
}

QList<MediaChange> mediaChanges(const MediaSnapshot& before, const MediaSnapshot& after)
{
    QList<MediaChange> out;
    const auto root = [](QChar l) { return QString(l) + QStringLiteral(":\\"); };
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!it.value().isEmpty() && after.value(it.key()) != it.value())
            out.append({false, root(it.key())});
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!it.value().isEmpty() && before.value(it.key()) != it.value())
            out.append({true, root(it.key())});
    return out;
}

} // namespace tarnell::volumes
