#pragma once

#include "platform/volumes/mounttable.h"
#include "platform/volumes/volumes.h"

#include <QHash>

// The provider over this machine: the kernel's mount table, sysfs, libblkid,
// the udev symlinks under /dev/disk and libcdio. Used from the user-interface
// thread only, as every provider is.
namespace tarnell::volumes {

class SystemProvider : public Provider {
public:
    QList<Drive> drives() override;
    VolumeInfo volumeInfo(const Drive& drive) override;
    qint64 freeBytes(const Drive& drive) override;
    int eject(const Drive& drive) override;

    // One candidate drive before it has a letter (exposed for the tests of the
    // letter rules).
    struct Candidate {
        QString key; // the device's identity for the run
        Drive drive;
        int mountId = 0;
    };
    // Gives every candidate a letter: the one its key had before, else the
    // first free one from C on (A and B last); "/" is offered first. Returns
    // the drives with letters, in letter order.
    QList<Drive> assignLetters(QList<Candidate> candidates);

private:
    QList<Candidate> candidates();
    VolumeInfo readVolume(const Drive& drive);

    QHash<QString, QChar> letters_;     // key -> letter, kept for the run
    QHash<QString, int> mountIds_;      // mount point -> mount id of the last look
    QHash<QString, VolumeInfo> cache_;  // per mounted file system (device|mount point|mount id)
};

SystemProvider& systemProvider();

} // namespace tarnell::volumes
