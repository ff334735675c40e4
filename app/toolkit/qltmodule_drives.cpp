// Drive and volume procedures of QLTModule, over the volumes layer.

#include "app/toolkit/qltmodule.h"

#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"
#include "platform/volumes/volumes.h"

#include <QDir>

#include <exception>

namespace QLTModule {

namespace vol = tarnell::volumes;

int GetDriveType(QString& path)
{
    if (path.isEmpty())
        return vol::driveType(QDir::currentPath());
    const QChar first = path.front();
    if (first == QLatin1Char('/')) {
        // A path of this system names the drive it lies on.
        const QChar letter = vol::letterOf(path);
        if (letter.isNull())
            return vol::TypeNoRoot;
        path = QString(letter) + QStringLiteral(":\\");
        return vol::driveType(path);
    }
    // Any other path stands for the root named by its first character, whatever
    // follows it ("d\data" and "Dxyz" are D:\); a letter is upper-cased.
    const bool letter = first.isLetter() && first.unicode() < 128;
    path = QString(letter ? first.toUpper() : first) + QStringLiteral(":\\");
    return vol::driveType(path);
}

int GetDriveType(const QString& path)
{
    QString copy = path;
    return GetDriveType(copy);
}

volInfo GetVolumeInfo(const QString& root)
{
    const vol::VolumeInfo v = vol::volumeInfo(root);
    volInfo out;
    out.sVolumeName = v.label;
    out.sSerialNo = v.serial == 0 ? -1 : v.serial;
    out.sMaxFileLen = v.maxNameLength;
    out.sFlags = v.flags;
    out.sFileSysType = StripNull(v.fileSystem);
    return out;
}

QString GetVolumeName(const QString& root)
{
    try {
        return vol::volumeInfo(root).label;
    } catch (...) {
        return {};
    }
}

double GetDiskFreeSpace(const QString& root)
{
    try {
        return double(vol::freeBytes(root));
    } catch (const tarnell::Error& e) {
        tarnell::dialogs::msgBox(e.description(), tarnell::dialogs::Icon::Critical);
    } catch (const std::exception& e) {
        tarnell::dialogs::msgBox(QString::fromLocal8Bit(e.what()), tarnell::dialogs::Icon::Critical);
    }
    return 0;
}

int EjectMedia(const QString& driveLetter)
{
    if (driveLetter.isEmpty())
        return vol::eject(QString());
    return vol::eject(driveLetter.left(1) + QLatin1Char(':'));
}

} // namespace QLTModule
