/*
 * Resolves a catalogued item to something that can be opened. locate walks the drives, compares
 * serial numbers and lets onDrive build the target, which is a cdda address for an audio disc and
 * a checked path for a mounted medium. An empty string means "not here" at each step, so the
 * search moves on to the next drive. The remaining functions read and write track numbers and word
 * the request for a missing disk.
 */
#include "app/shared/medium.h"

#include "app/toolkit/qltmodule.h"
#include "platform/core/storedpath.h"
#include "platform/volumes/volumes.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace tarnell::medium {

namespace {

using volumes::Drive;

// The desktop's address of an audio disc by its drive's device ("cdda://sr0/"),
// or of one of its tracks ("cdda://sr0/Track%203.wav").
QString discAddress(const Drive& d, int track = 0)
{
    // Keeps only the last part of the device name: "/dev/sr0" becomes "sr0", the host of the
    // address.
    QString device = d.device.section(QLatin1Char('/'), -1);
    device = device.section(QLatin1Char(':'), -1);
    QUrl url;
    url.setScheme(QStringLiteral("cdda"));
    url.setHost(device);
    url.setPath(track > 0 ? QStringLiteral("/Track %1.wav").arg(track) : QStringLiteral("/"));
    return url.toString(QUrl::FullyEncoded);
}

// A stored path below the medium's root folder ("." and ".." never lead above it).
QString onMedium(const QString& base, const QString& stored)
{
    QString path = storedpath::toNative(stored);
    // The base comes without a trailing slash, so the path must bring its own.
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return base + path;
}

// The file, or one whose name differs from it in letter case only.
QString existingFile(const QString& path)
{
    if (QLTModule::FileExists(path))
        return path;
    const QFileInfo info(path);
    if (info.fileName().contains(QRegularExpression(QStringLiteral("[*?\\[\\]]"))))
        return {}; // a name that would be read as a pattern
    // QDir matches name filters without regard to case by default. Exactly one hit is required,
    // since two names differing only in case leave the choice open. The folder part must match as
    // written.
    const QStringList same = QDir(info.path()).entryList({info.fileName()}, QDir::Files | QDir::Hidden | QDir::System);
    return same.size() == 1 ? info.path() + QLatin1Char('/') + same.first() : QString();
}

// Whether the audio disc has that track: its presented track file is there.
bool hasTrack(const Drive& d, int number)
{
    if (d.mountPoint.isEmpty())
        return true; // no listing to ask: the desktop tells
    return !existingFile(d.mountPoint + QLatin1Char('/') + trackFile(number)).isEmpty();
}

QString onDrive(const Drive& d, const Item& item, Target target)
{
    if (d.audioDisc) {
        if (target == Target::Folder)
            return item.folderPath == QLatin1String("\\") ? discAddress(d) : QString();
        // Track number 0 means none, so such an item is not found on an audio disc.
        return item.trackNumber > 0 && hasTrack(d, item.trackNumber) ? discAddress(d, item.trackNumber) : QString();
    }
    if (d.mountPoint.isEmpty())
        return {};
    // A medium mounted at "/" gets an empty base, otherwise the joined path would begin with "//".
    const QString base = d.mountPoint == QLatin1String("/") ? QString() : d.mountPoint;
    if (target == Target::Folder) {
        const QString folder = onMedium(base, item.folderPath);
        return QLTModule::FolderExists(folder) ? folder : QString();
    }
    if (!item.trackOnly) {
        const QString file = onMedium(base, item.folderPath + item.fileName);
        if (QLTModule::FileExists(file))
            return file;
    }
    // Reached for a track, or when the file is not there under its own name. Only this lookup
    // tolerates a difference in letter case.
    if (!item.trackFile.isEmpty())
        return existingFile(onMedium(base, item.trackFile));
    return {};
}

} // namespace

QString locate(qint32 serial, const Item& item, Target target)
{
    volumes::Provider& p = volumes::provider();
    for (const Drive& d : p.drives()) {
        if (d.type == volumes::TypeRemovable || !d.ready())
            continue;
        if (p.volumeInfo(d).serial != serial)
            continue;
        const QString found = onDrive(d, item, target);
        // A matching serial alone does not end the search: another drive may bear the same serial
        // and have the item.
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool isAddress(const QString& target)
{
    // Paths from locate begin with "/", addresses with their scheme. An empty text also counts as
    // an address, so test for empty first.
    return !target.startsWith(QLatin1Char('/'));
}

QString trackFile(int number)
{
    // Pads to two digits without cutting longer numbers: 3 gives "track03.cda", 100 gives
    // "track100.cda".
    return QStringLiteral("track%1.cda").arg(number, 2, 10, QLatin1Char('0'));
}

int trackNumberOf(const QString& fileName, const QString& trackInfo)
{
    static const QRegularExpression name(QStringLiteral("^track(\\d{1,4})\\.cda$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The word boundary refuses digits that run on: "03 Intro" gives 3, but "12345" and "3rd" give
    // nothing. Four digits at most keep toInt in range.
    static const QRegularExpression info(QStringLiteral("^\\s*(\\d{1,4})\\b"));
    QRegularExpressionMatch m = name.match(fileName);
    // The description counts only when the name does not match; "track00.cda" matches and gives 0
    // whatever the description says.
    if (!m.hasMatch())
        m = info.match(trackInfo);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString insertDiskText(const QString& number, const QString& title, const QString& serial)
{
    bool ok = false;
    // "0007" is shown as 7; a text that is no number is shown unchanged.
    const qint64 n = number.trimmed().toLongLong(&ok);
    return QStringLiteral("Insert disk #") + (ok ? QString::number(n) : number) + QStringLiteral("\n\nLabeled \"")
        + title + QStringLiteral("\"\n\nDisk Serial number [") + serial + QLatin1Char(']');
}

} // namespace tarnell::medium
