/*
 * Simulates drives, their media and the events of inserting and removing them, so that code using
 * the volumes interface can run without real hardware. Both fakes install themselves on
 * construction and put their predecessor back on destruction, so nested ones must end in reverse
 * order. Every way of adding a drive goes through one function that fills an entry keyed by
 * upper-case letter, and the provider's queries answer from those entries. Inserting and removing
 * change the entry first and announce it afterwards, so a listener that asks back sees the new
 * state.
 */
#include "tests/support/fakevolumes.h"

#include "platform/volumes/audiotracks.h"

#include <QDir>

namespace tarnell::test {

namespace {

// An audio disc's tracks lie in a folder of their own inside the drive's
// temporary folder, laid out as the system provider's.
QString audioFolder(const TempDir& dir)
{
    const QString folder = dir.filePath(QStringLiteral("tarnell-audio-cd/disc"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

using volumes::Drive;

FakeMediaWatcher::FakeMediaWatcher() : previous_(volumes::installWatcher(this)) {}
FakeMediaWatcher::~FakeMediaWatcher() { volumes::installWatcher(previous_); }

// Sends the root path in upper case, so 'e' is announced as "E:\".
void FakeMediaWatcher::announceInserted(QChar letter) { emit inserted(QString(letter.toUpper()) + QStringLiteral(":\\")); }
void FakeMediaWatcher::announceRemoved(QChar letter) { emit removed(QString(letter.toUpper()) + QStringLiteral(":\\")); }

FakeVolumes::FakeVolumes() : previous_(volumes::install(this)) {}
FakeVolumes::~FakeVolumes() { volumes::install(previous_); }

FakeVolumes::Entry* FakeVolumes::find(QChar letter)
{
    const auto it = entries_.find(letter.toUpper().unicode());
    return it == entries_.end() ? nullptr : &it->second;
}

QString FakeVolumes::put(QChar letter, int type, const Medium& medium)
{
    // Creates the drive or reuses its entry. On reuse everything is replaced, including the
    // temporary folder, so a root path returned earlier no longer belongs to the drive.
    Entry& e = entries_[letter.toUpper().unicode()];
    e.drive = Drive{};
    e.drive.letter = letter.toUpper();
    e.drive.type = type;
    e.drive.device = medium.device.isEmpty() ? QStringLiteral("fake:") + e.drive.letter : medium.device;
    e.drive.mediumPresent = true;
    e.drive.audioDisc = medium.audio;
    e.medium = medium;
    e.dir = std::make_unique<TempDir>();
    e.drive.mountPoint = e.dir->path();
    if (medium.audio) {
        e.drive.mountPoint = audioFolder(*e.dir);
        e.drive.audioSerial = medium.serial;
        // Without a table of contents the serial stands as given and the track folder stays empty.
        if (medium.toc)
            volumes::audiotracks::present(e.drive.mountPoint, *medium.toc);
    } else {
        e.drive.fsType = medium.fileSystem.toLower();
    }
    return e.drive.mountPoint;
}

QString FakeVolumes::addDrive(QChar letter, int type, const Medium& medium) { return put(letter, type, medium); }

QString FakeVolumes::addDrive(QChar letter, int type, const QString& label, qint32 serial)
{
    Medium m;
    m.label = label;
    m.serial = serial;
    return put(letter, type, m);
}

void FakeVolumes::addAudioCd(QChar letter, qint32 serial)
{
    Medium m;
    m.label = QStringLiteral("Audio CD");
    m.serial = serial;
    m.fileSystem = QStringLiteral("CDFS");
    m.audio = true;
    put(letter, volumes::TypeCdRom, m);
}

FakeVolumes::Medium FakeVolumes::audioMedium(const volumes::serial::Toc& toc, const QString& device)
{
    Medium m;
    m.label = QStringLiteral("Audio CD");
    m.serial = volumes::serial::toStored(volumes::serial::tocSerial(toc));
    m.fileSystem = QStringLiteral("CDFS");
    m.audio = true;
    m.toc = toc;
    m.device = device;
    return m;
}

QString FakeVolumes::addAudioCd(QChar letter, const volumes::serial::Toc& toc, const QString& device)
{
    return put(letter, volumes::TypeCdRom, audioMedium(toc, device));
}

void FakeVolumes::addEmptyDrive(QChar letter, int type)
{
    // Fills the entry as for a default medium, then strips what belongs to a medium. Letter and
    // type remain, but a device given earlier falls back to the "fake:E" form.
    put(letter, type, Medium{});
    Entry* e = find(letter);
    e->dir.reset();
    e->drive.mountPoint.clear();
    e->drive.fsType.clear();
    e->drive.mediumPresent = false;
}

QString FakeVolumes::insert(QChar letter, int type, const Medium& medium)
{
    const QString root = put(letter, type, medium);
    watcher_.announceInserted(letter);
    return root;
}

void FakeVolumes::remove(QChar letter)
{
    Entry* e = find(letter);
    // An unknown letter changes nothing and sends no event.
    if (!e)
        return;
    if (e->drive.type == volumes::TypeCdRom)
        addEmptyDrive(letter);
    else
        entries_.erase(letter.toUpper().unicode());
    watcher_.announceRemoved(letter);
}

QString FakeVolumes::folder(QChar letter) const
{
    const auto it = entries_.find(letter.toUpper().unicode());
    return it == entries_.end() ? QString() : it->second.drive.mountPoint;
}

QList<Drive> FakeVolumes::drives()
{
    ++listings;
    QList<Drive> out;
    // The map is ordered by letter, so the list is too, whatever order the drives were added in.
    for (const auto& [letter, e] : entries_)
        out.append(e.drive);
    return out;
}

volumes::VolumeInfo FakeVolumes::volumeInfo(const Drive& drive)
{
    // Counted before the lookup, so reads of empty or unknown drives count as well.
    ++volumeReads[drive.letter];
    const Entry* e = find(drive.letter);
    if (!e || !e->drive.mediumPresent)
        return {};
    volumes::VolumeInfo v;
    v.label = e->medium.label;
    // A serial of 0 is reported as -1, the same value a Medium has by default; others pass
    // unchanged.
    v.serial = e->medium.serial == 0 ? -1 : e->medium.serial;
    v.maxNameLength = e->medium.maxNameLength;
    v.flags = e->medium.flags;
    v.fileSystem = e->medium.fileSystem;
    return v;
}

qint64 FakeVolumes::freeBytes(const Drive& drive)
{
    const Entry* e = find(drive.letter);
    return e && e->drive.mediumPresent ? e->medium.freeBytes : 0;
}

int FakeVolumes::eject(const Drive& drive)
{
    // Recorded first, so refused ejects are listed too. With ejectResult 0 an optical drive is
    // emptied through remove(), which announces it; a drive of another type reports success but
    // keeps its medium.
    ejected.append(drive.letter);
    if (ejectResult == 0 && drive.type == volumes::TypeCdRom && find(drive.letter))
        remove(drive.letter);
    return ejectResult;
}

} // namespace tarnell::test
