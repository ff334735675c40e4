#pragma once

#include "platform/volumes/mediawatcher.h"
#include "platform/volumes/serial.h"
#include "platform/volumes/volumes.h"

#include <QMap>
#include <QString>
#include "tests/support/tempdir.h"

#include <map>
#include <memory>
#include <optional>

namespace tarnell::test {

// Installed while it lives (the one before it comes back after): a media
// watcher whose events the test sends.
class FakeMediaWatcher : public volumes::MediaWatcher {
public:
    FakeMediaWatcher();
    ~FakeMediaWatcher() override;
    FakeMediaWatcher(const FakeMediaWatcher&) = delete;
    FakeMediaWatcher& operator=(const FakeMediaWatcher&) = delete;

    void announceInserted(QChar letter);
    void announceRemoved(QChar letter);

private:
    volumes::MediaWatcher* previous_;
};

// Installed while it lives (with a FakeMediaWatcher; the ones before them come
// back after): drives made of fixture folders. Every test program runs with
// one that holds no drive (testmain.cpp), so no test sees the machine's drives. Each drive holding a medium has its own new temporary folder as its
// root, into which the test puts files; an audio disc's holds its track files.
class FakeVolumes : public volumes::Provider {
public:
    struct Medium {
        QString label;
        qint32 serial = -1;
        QString fileSystem = QStringLiteral("NTFS");
        qint32 maxNameLength = 255;
        qint32 flags = volumes::FlagCasePreservedNames | volumes::FlagUnicodeOnDisk;
        qint64 freeBytes = 0;
        bool audio = false; // an audio disc (optical drives only)
        // An audio disc's table of contents: its tracks are presented as
        // "TRACKnn.cda" files in its root folder, as the system provider does.
        std::optional<volumes::serial::Toc> toc {};
        QString device {}; // the drive's device ("fake:E" when empty); an image for libcdio
    };

    FakeVolumes();
    ~FakeVolumes() override;
    FakeVolumes(const FakeVolumes&) = delete;
    FakeVolumes& operator=(const FakeVolumes&) = delete;

    // A drive holding a medium, without an event; returns its root folder
    // (empty for an audio disc).
    QString addDrive(QChar letter, int type, const Medium& medium);
    QString addDrive(QChar letter, int type, const QString& label, qint32 serial);
    // An optical drive holding an audio disc (its root folder holds no tracks).
    void addAudioCd(QChar letter, qint32 serial);
    // An optical drive holding an audio disc with that table of contents: the
    // serial is the one Windows derives from it, the root folder holds its
    // track files, and device (when given) is what libcdio reads it from.
    // Returns the root folder.
    QString addAudioCd(QChar letter, const volumes::serial::Toc& toc, const QString& device = {});
    static Medium audioMedium(const volumes::serial::Toc& toc, const QString& device = {});
    // A drive without a medium (an empty optical drive).
    void addEmptyDrive(QChar letter, int type = volumes::TypeCdRom);

    // A medium put into a drive (the drive appears if it was not there, as a
    // stick does), announced by the watcher; returns the new root folder.
    QString insert(QChar letter, int type, const Medium& medium);
    // The medium taken out, announced: an optical drive stays, empty; any
    // other drive goes away.
    void remove(QChar letter);

    // The root folder of a drive's medium (empty when none).
    QString folder(QChar letter) const;
    FakeMediaWatcher& watcher() { return watcher_; }

    // Every eject asked for; an eject that succeeds (ejectResult 0) takes an
    // optical drive's medium out, announced.
    QList<QChar> ejected;
    int ejectResult = 0;
    // How often the drives were listed, and each drive's volume read.
    int listings = 0;
    QMap<QChar, int> volumeReads;

    QList<volumes::Drive> drives() override;
    volumes::VolumeInfo volumeInfo(const volumes::Drive& drive) override;
    qint64 freeBytes(const volumes::Drive& drive) override;
    int eject(const volumes::Drive& drive) override;

private:
    struct Entry {
        volumes::Drive drive;
        Medium medium;
        std::unique_ptr<TempDir> dir; // names that are no UTF-8 go too
    };
    Entry* find(QChar letter);
    QString put(QChar letter, int type, const Medium& medium);

    volumes::Provider* previous_;

    std::map<char16_t, Entry> entries_;
    FakeMediaWatcher watcher_;
};

} // namespace tarnell::test
