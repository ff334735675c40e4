#pragma once

#include "platform/volumes/volumes.h"

#include <QMap>
#include <QObject>
#include <QString>

// Tells when a medium arrives in a drive or leaves it. The system watcher
// follows the kernel's mount table and, where udev runs, the media-change
// events of optical drives (an audio CD is never mounted); without udev
// (containers, CI) it works from the mount table alone, silently.
//
// A drive counts as holding a medium once it is ready (Drive::ready): a data
// disc is announced when its file system is mounted, an audio disc when it is
// in the drive.
namespace tarnell::volumes {

class MediaWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaWatcher() override = default;

signals:
    // The drive root ("E:\") of a medium that arrived or left.
    void inserted(const QString& root);
    void removed(const QString& root);
};

// The installed watcher; the system one (started on first use) unless another
// was installed. Signals arrive on the thread of the application object.
MediaWatcher& mediaWatcher();
// Installs a watcher (not owned); nullptr puts the system one back. Returns
// the one installed before (nullptr for the system one).
MediaWatcher* installWatcher(MediaWatcher* w);

// What the watcher compares between two looks: per letter, the identity of the
// ready medium (empty when the drive holds none).
using MediaSnapshot = QMap<QChar, QString>;
MediaSnapshot snapshotOf(const QList<Drive>& drives);

struct MediaChange {
    bool inserted = false;
    QString root;
    bool operator==(const MediaChange&) const = default;
};
// The events that lead from one snapshot to the next: removals first, then
// arrivals, each in letter order. A medium replaced between two looks is a
// removal and an arrival.
QList<MediaChange> mediaChanges(const MediaSnapshot& before, const MediaSnapshot& after);

} // namespace tarnell::volumes
