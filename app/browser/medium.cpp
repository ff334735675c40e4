/*
 * Finds a catalogued file or folder on a medium that is in a drive now. Both look-ups go through
 * one search over the drives, which compares serial numbers and hands each match to the caller's
 * test until one gives a target. The target is a path below the mount point or, for an audio disc,
 * a cdda address made from the device name. An empty string means not found.
 */
#include "app/browser/medium.h"

#include "app/toolkit/qltmodule.h"
#include "platform/core/storedpath.h"
#include "platform/volumes/volumes.h"

#include <QRegularExpression>
#include <QUrl>

namespace tarnell::browser::medium {

namespace {

using volumes::Drive;

// Calls found(drive, base) for each drive holding the medium until it answers
// a target; base is the mount point as a path prefix ("" for "/").
template <typename F>
QString search(qint32 serial, F found)
{
    volumes::Provider& p = volumes::provider();
    for (const Drive& d : p.drives()) {
        // Skipped before volumeInfo is asked, so removable drives and drives that are not ready
        // are not queried for a serial number.
        if (d.type == volumes::TypeRemovable || !d.ready())
            continue;
        if (p.volumeInfo(d).serial != serial)
            continue;
        const QString base = d.mountPoint == QLatin1String("/") ? QString() : d.mountPoint;
        // An empty answer moves on to the next drive, so a second medium with the same serial
        // number still gets its turn.
        const QString target = found(d, base);
        if (!target.isEmpty())
            return target;
    }
    return {};
}

// The desktop's address of an audio disc by its drive's device ("cdda://sr0/"),
// or of one of its tracks ("cdda://sr0/Track%203.wav").
QString discAddress(const Drive& d, int track = 0)
{
    // The part after the last slash and then after the last colon: "/dev/sr0" gives "sr0".
    QString device = d.device.section(QLatin1Char('/'), -1);
    device = device.section(QLatin1Char(':'), -1);
    QUrl url;
    url.setScheme(QStringLiteral("cdda"));
    url.setHost(device);
    url.setPath(track > 0 ? QStringLiteral("/Track %1.wav").arg(track) : QStringLiteral("/"));
    return url.toString(QUrl::FullyEncoded);
}

// A stored path below the medium's mount point ("." and ".." never lead above it).
QString onMedium(const QString& base, const QString& stored)
{
    QString path = storedpath::toNative(stored);
    // The base has no slash at its end, so the stored part must bring one: "/media/x" and
    // "A/b.txt" give "/media/x/A/b.txt".
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return base + path;
}

} // namespace

QString trackFile(int number)
{
    // Padded to two digits: 3 gives "track03.cda" and 123 gives "track123.cda".
    return QStringLiteral("track%1.cda").arg(number, 2, 10, QLatin1Char('0'));
}

// The file name goes before the track information: "Track07.CDA" gives 7, and otherwise an
// information text "5 Intro" gives 5. The result 0 means no number; four digits at most keep toInt
// within range.
int trackNumberOf(const QString& fileName, const QString& trackInfo)
{
    static const QRegularExpression name(QStringLiteral("^track(\\d{1,4})\\.cda$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression info(QStringLiteral("^\\s*(\\d{1,4})\\b"));
    QRegularExpressionMatch m = name.match(fileName);
    if (!m.hasMatch())
        m = info.match(trackInfo);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString runTarget(qint32 serial, const Item& item)
{
    return search(serial, [&](const Drive& d, const QString& base) -> QString {
        // Tested before the mount point, since the address needs just the device.
        if (d.audioDisc)
            return item.trackNumber > 0 ? discAddress(d, item.trackNumber) : QString();
        if (d.mountPoint.isEmpty())
            return {};
        if (!item.isTrack) {
            // Folder and name are joined with nothing between them, so the folder path must end in
            // its separator.
            const QString file = onMedium(base, item.folderPath + item.fileName);
            if (QLTModule::FileExists(file))
                return file;
        }
        if (item.trackNumber > 0) {
            const QString track = base + QLatin1Char('/') + trackFile(item.trackNumber);
            if (QLTModule::FileExists(track))
                return track;
        }
        return {};
    });
}

QString folderTarget(qint32 serial, const QString& folderPath)
{
    return search(serial, [&](const Drive& d, const QString& base) -> QString {
        // An audio disc has no folders, so just the root "\" has a target.
        if (d.audioDisc)
            return folderPath == QLatin1String("\\") ? discAddress(d) : QString();
        if (d.mountPoint.isEmpty())
            return {};
        const QString folder = onMedium(base, folderPath);
        return QLTModule::FolderExists(folder) ? folder : QString();
    });
}

QString insertDiskText(const QString& number, const QString& title, const QString& serial)
{
    return QStringLiteral("Insert disk #") + number + QStringLiteral("\n\nLabeled \"") + title
        + QStringLiteral("\"\n\nDisk Serial number [") + serial + QLatin1Char(']');
}

} // namespace tarnell::browser::medium
