#pragma once

#include "platform/volumes/mounttable.h"
#include "platform/volumes/serial.h"
#include "platform/volumes/volumes.h"

#include <QHash>
#include <QPair>
#include <QSet>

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
        // What the letter belongs to: an optical drive ("blk:/dev/sr0"), else
        // the file system ("uuid:..."; "blk:<device>" when it has no UUID),
        // a network share ("net:<source>") or a RAM disk ("ram:<folder>").
        QString key;
        Drive drive;
        int mountId = 0;
    };
    // Gives every candidate a letter: the one its key had before in this run;
    // else, for the root file system the first free one, for others the one
    // remembered from an earlier run when it is free, else the first free one
    // that no other key remembers, else the first free one (from C on, A and
    // B last). Letters stay unique. Returns the drives with letters, in letter
    // order.
    QList<Drive> assignLetters(QList<Candidate> candidates);

    // Remembers the letters given in a file, read now and written whenever a
    // key gets a letter it did not have; empty: for the run only.
    void rememberLettersIn(const QString& path);

private:
    QList<Candidate> candidates();
    // The folder of an audio disc's track files, written when the disc is new;
    // empty when it cannot be written.
    QString presentTracks(const QString& device, const serial::Toc& toc);
    void withdrawTracks(const QString& device);
    VolumeInfo readVolume(const Drive& drive);
    QChar pickLetter(const Candidate& c, const QSet<QChar>& used, const QSet<QString>& present);
    QChar remembered(const QString& key) const;
    bool rememberedByOther(QChar letter, const QString& key) const;
    bool remember(const QString& key, QChar letter);
    void saveMemory() const;

    QHash<QString, QChar> letters_;     // key -> letter, kept for the run
    QString memoryFile_;
    QList<QPair<QString, QChar>> memory_; // key -> letter from earlier runs, the latest last
    QHash<QString, int> mountIds_;      // mount point -> mount id of the last look
    QHash<QString, VolumeInfo> cache_;  // per mounted file system (device|mount point|mount id)
    QHash<QString, QByteArray> presented_; // optical device -> the table of contents its track folder shows
};

SystemProvider& systemProvider();

} // namespace tarnell::volumes
