/*
 * Answers questions about drives asked by letter, path or serial number. Each path function finds
 * its drive through driveFor(), and that takes the list from the thread's current Snapshot if
 * there is one, else from the provider. A Snapshot reads the list once and keeps the volume
 * details it was asked for, so a series of questions gets consistent answers without new reads.
 * Free space and ejecting go to the provider even then. The last part chooses how many reads to
 * run at once on a drive.
 */
#include "platform/volumes/volumes.h"

#include "platform/volumes/systemprovider.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <thread>
#include <utility>

namespace tarnell::volumes {

namespace {

// Null means the system provider. The pointer is not owned: whoever installs a provider keeps it
// alive until it is replaced.
Provider* installed = nullptr;
// Each thread's own: another thread may answer from a list read for it.
thread_local Snapshot* current = nullptr;

// Compares state as well as place, so details stored for an empty drive are not returned once it
// holds a disc.
bool sameDrive(const Drive& a, const Drive& b)
{
    return a.letter == b.letter && a.device == b.device && a.mountPoint == b.mountPoint &&
           a.mediumPresent == b.mediumPresent && a.audioDisc == b.audioDisc;
}

} // namespace

Provider& provider()
{
    return installed ? *installed : systemProvider();
}

// Returns the provider installed before, null for the system one, so a caller can put it back
// later.
Provider* install(Provider* p) { return std::exchange(installed, p); }

void rememberLetters(const QString& path) { systemProvider().rememberLettersIn(path); }

// The list is read before current is set, straight from the provider and not from an outer
// Snapshot.
Snapshot::Snapshot() : previous_(current), drives_(provider().drives()) { current = this; }

Snapshot::Snapshot(QList<Drive> drives) : previous_(current), drives_(std::move(drives)) { current = this; }

// Snapshots nest, so they must end in reverse order and on the thread that made them; otherwise
// current would point to one already gone.
Snapshot::~Snapshot() { current = previous_; }

VolumeInfo Snapshot::volumeInfo(const Drive& drive)
{
    for (const Read& r : std::as_const(volumes_))
        if (sameDrive(r.drive, drive))
            return r.info;
    // Asked once per drive; an empty answer is kept too and not tried again while the Snapshot
    // lives.
    const VolumeInfo info = provider().volumeInfo(drive);
    volumes_.append({drive, info});
    return info;
}

QList<Drive> drives() { return current ? current->drives() : provider().drives(); }

VolumeInfo volumeInfo(const Drive& drive) { return current ? current->volumeInfo(drive) : provider().volumeInfo(drive); }

// "c", "C:" and "c:\x" all give C, without a check that such a drive exists. An absolute path
// gives the letter of the drive it lies on; other text gives a null letter.
QChar letterOf(const QString& text)
{
    const QString path = text.trimmed();
    if (path.isEmpty())
        return {};
    const QChar first = path.front();
    if (first.isLetter() && first.unicode() < 128 && (path.size() == 1 || path[1] == QLatin1Char(':')))
        return first.toUpper();
    if (first != QLatin1Char('/'))
        return {};
    // The longest mount point around the path wins: /media/stick/a lies in "/" (1) and
    // "/media/stick" (12), so the stick is chosen. The added slash keeps /media/stick2 out of it.
    QChar best;
    qsizetype bestLength = -1;
    for (const Drive& d : drives()) {
        const QString& mp = d.mountPoint;
        if (mp.isEmpty())
            continue;
        const bool inside = mp == QLatin1String("/") || path == mp || path.startsWith(mp + QLatin1Char('/'));
        if (inside && mp.size() > bestLength) {
            best = d.letter;
            bestLength = mp.size();
        }
    }
    return best;
}

std::optional<Drive> driveFor(const QString& path)
{
    const QChar letter = letterOf(path);
    if (letter.isNull())
        return std::nullopt;
    for (const Drive& d : drives())
        if (d.letter == letter)
            return d;
    return std::nullopt;
}

std::optional<Drive> driveWithSerial(qint32 serial, const QList<int>& skipTypes)
{
    if (serial == -1)
        return std::nullopt;
    for (const Drive& d : drives()) {
        // Tested before volumeInfo(), which may have to read the medium.
        if (skipTypes.contains(d.type) || !d.ready())
            continue;
        if (volumeInfo(d).serial == serial)
            return d;
    }
    return std::nullopt;
}

// With D at /media/stick, "D:\photos\a.jpg" becomes "/media/stick/photos/a.jpg". Paths that are
// already absolute pass unchanged; an unknown or unmounted drive gives an empty string.
QString localPath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    const QChar letter = letterOf(path);
    if (letter.isNull() || (path.size() > 1 && path[1] != QLatin1Char(':')))
        return {};
    const auto d = driveFor(path);
    if (!d || d->mountPoint.isEmpty())
        return {};
    // "D:" leaves nothing and means the mount point itself; "D:a" is taken from the drive's top
    // folder, as there is no current folder per drive.
    QString rest = path.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    // Empty for "/", so that "C:\etc" becomes "/etc" and not "//etc"; a bare "C:" then ends up
    // empty and is turned into "/" below.
    const QString base = d->mountPoint == QLatin1String("/") ? QString() : d->mountPoint;
    const QString out = base + rest;
    return out.isEmpty() ? QStringLiteral("/") : out;
}

int driveType(const QString& path)
{
    const auto d = driveFor(path);
    return d ? d->type : TypeNoRoot;
}

VolumeInfo volumeInfo(const QString& path)
{
    const auto d = driveFor(path);
    return d ? volumeInfo(*d) : VolumeInfo{};
}

bool isAudioDisc(const QString& path)
{
    const auto d = driveFor(path);
    return d && d->mediumPresent && d->audioDisc;
}

qint64 freeBytes(const QString& path)
{
    const auto d = driveFor(path);
    return d ? provider().freeBytes(*d) : 0;
}

int eject(const QString& path)
{
    const auto d = driveFor(path);
    return d ? provider().eject(*d) : -1;
}

QString displayName(const Drive& drive, const VolumeInfo& info)
{
    QString name = info.label;
    if (name.isEmpty()) {
        switch (drive.type) {
        case TypeRemovable: name = QStringLiteral("Removable Disk"); break;
        case TypeRemote: name = QStringLiteral("Network Drive"); break;
        case TypeCdRom: name = QStringLiteral("CD Drive"); break;
        case TypeRamDisk: name = QStringLiteral("RAM Disk"); break;
        default: name = QStringLiteral("Local Disk"); break;
        }
    }
    return name + QStringLiteral(" (") + drive.letter + QStringLiteral(":)");
}

int parallelReads(int driveType, bool rotational, int processors)
{
    // Local reads cost processor time once the data is cached: half the
    // processors keep a reader ahead of its caller without crowding it.
    const int local = std::clamp(processors / 2, 2, 4);
    switch (driveType) {
    case TypeCdRom:
        return 1;
    case TypeRemote:
        return 16; // round trips, not processors, are the cost
    case TypeRemovable:
        return rotational ? 2 : std::min(local, 3);
    default:
        return rotational ? 3 : local;
    }
}

namespace {

// Whether the block device behind a device file turns; false when unknown.
bool rotationalDevice(const QString& device)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    const QString node = QFileInfo(device).canonicalFilePath();
    if (node.isEmpty())
        return false;
    // Resolved to the real folder, because the way up from a partition to its disk exists there
    // and not under /sys/class/block.
    const QString block = QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(node).fileName()).canonicalFilePath();
    if (block.isEmpty())
        return false;
    // A partition has no queue of its own: its disk's is one folder up.
    for (const QString& queue : {block + QStringLiteral("/queue/rotational"),
                                 QFileInfo(block).path() + QStringLiteral("/queue/rotational")}) {
        QFile f(queue);
        if (f.open(QIODevice::ReadOnly))
            return f.read(1) == "1";
    }
    return false;
}

} // namespace

// Looks in sysfs only where the answer can matter: optical and network drives have fixed counts,
// and a RAM disk does not turn.
int parallelReads(const Drive& drive)
{
    const bool local = drive.type != TypeRemote && drive.type != TypeCdRom && drive.type != TypeRamDisk;
    return parallelReads(drive.type, local && rotationalDevice(drive.device),
                         int(std::thread::hardware_concurrency()));
}

} // namespace tarnell::volumes
