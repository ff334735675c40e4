#include "folderscanner/drives.h"

#include "platform/core/storedpath.h"

#include <QMap>

namespace QLXFolderScanner::detail {

namespace {

struct TestDrive {
    QString mountPoint;
    DriveFacts facts;
    volInfo info;
};

QMap<QChar, TestDrive>& testDrives()
{
    static QMap<QChar, TestDrive> drives;
    return drives;
}

std::optional<QChar> letterOf(const QString& path)
{
    if (path.size() < 2 || path.at(1) != QLatin1Char(':') || !path.at(0).isLetter())
        return std::nullopt;
    return path.at(0).toUpper();
}

} // namespace

QString nativePath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    const std::optional<QChar> letter = letterOf(path);
    if (!letter)
        return {};
    const auto it = testDrives().constFind(*letter);
    if (it == testDrives().constEnd() || it->mountPoint.isEmpty())
        return {};
    QString root = it->mountPoint;
    while (root.endsWith(QLatin1Char('/')) && root.size() > 1)
        root.chop(1);
    QString rest = tarnell::storedpath::toNative(QStringView(path).mid(2));
    if (!rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return root == QLatin1String("/") ? rest : root + rest;
}

std::optional<DriveFacts> driveFacts(QChar letter)
{
    const auto it = testDrives().constFind(letter.toUpper());
    if (it == testDrives().constEnd())
        return std::nullopt;
    return it->facts;
}

volInfo diskInfo(const QString& driveRoot)
{
    const std::optional<QChar> letter = letterOf(driveRoot);
    const auto it = letter ? testDrives().constFind(*letter) : testDrives().constEnd();
    if (it == testDrives().constEnd())
        return {};
    return it->info;
}

void setDriveForTesting(QChar letter, const QString& mountPoint, const DriveFacts& facts, const volInfo& info)
{
    testDrives().insert(letter.toUpper(), {mountPoint, facts, info});
}

void clearDrivesForTesting()
{
    testDrives().clear();
}

} // namespace QLXFolderScanner::detail
