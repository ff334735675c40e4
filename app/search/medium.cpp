#include "app/search/medium.h"

#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"
#include "platform/core/storedpath.h"
#include "platform/volumes/volumes.h"

#include <cmath>

namespace ResultMedium {

qint32 serialOf(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw tarnell::Error(13, QStringLiteral("Type mismatch"));
    const double r = std::nearbyint(v);
    if (r < -2147483648.0 || r > 2147483647.0)
        throw tarnell::Error(6, QStringLiteral("Overflow"));
    return qint32(r);
}

QString insertDiskText(const QString& diskNumberText, const QString& title, const QString& serialText)
{
    bool ok = false;
    const qint64 number = diskNumberText.trimmed().toLongLong(&ok);
    return QStringLiteral("Insert disk #") + (ok ? QString::number(number) : diskNumberText) + QStringLiteral("\n\n")
        + QStringLiteral("Labeled \"") + title + QStringLiteral("\"\n\n") + QStringLiteral("Disk Serial number [")
        + serialText + QLatin1Char(']');
}

QString trackFileName(const QString& storedName)
{
    const qsizetype at = storedName.indexOf(QLatin1String("track"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return storedName;
    const qsizetype end = at + 5;
    int number = 0;
    qsizetype i = end;
    while (i < storedName.size() && storedName.at(i).isDigit() && i - end < 2)
        number = number * 10 + storedName.at(i++).digitValue();
    if (i == end)
        number = 1;
    return storedName.left(end) + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')) + QStringLiteral(".cda");
}

std::optional<QString> find(qint32 serial, const QString& storedFolder, const QString& name, Target target)
{
    using namespace tarnell;
    volumes::Provider& provider = volumes::provider();
    for (const volumes::Drive& drive : provider.drives()) {
        // Removable drives (floppies, sticks) are never searched.
        if (drive.type == volumes::TypeRemovable || !drive.ready() || drive.mountPoint.isEmpty())
            continue;
        if (provider.volumeInfo(drive).serial != serial)
            continue;
        const QString base = drive.mountPoint == QLatin1String("/") ? QString() : drive.mountPoint;
        const auto onDrive = [&](const QString& stored) {
            QString s = stored;
            if (!s.startsWith(QLatin1Char('\\')))
                s.prepend(QLatin1Char('\\'));
            return base + storedpath::toNative(s);
        };
        if (target == Target::Folder) {
            const QString folder = onDrive(storedFolder);
            if (QLTModule::FolderExists(folder))
                return folder;
            continue;
        }
        QString candidate = onDrive(storedFolder + name);
        if (!QLTModule::FileExists(candidate) && (storedFolder + name).contains(QLatin1String("track"), Qt::CaseInsensitive))
            candidate = onDrive(trackFileName(storedFolder + name));
        if (QLTModule::FileExists(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace ResultMedium
