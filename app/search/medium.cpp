/*
 * Turns the texts of a result row into what the medium finder takes: a numeric serial, and an item
 * with its file, track number and track file name. The functions keep no state, and only
 * serialOf() throws errors of its own.
 */
#include "app/search/medium.h"

#include "platform/core/error.h"

#include <cmath>

namespace ResultMedium {

qint32 serialOf(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw tarnell::Error(13, QStringLiteral("Type mismatch"));
    // Rounded before the range test, halves to even: 2.5 gives 2, and 2147483647.5 becomes
    // 2147483648 and overflows.
    const double r = std::nearbyint(v);
    if (r < -2147483648.0 || r > 2147483647.0)
        throw tarnell::Error(6, QStringLiteral("Overflow"));
    return qint32(r);
}

QString trackFileName(const QString& storedName)
{
    const qsizetype at = storedName.indexOf(QLatin1String("track"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return storedName;
    const qsizetype end = at + 5;
    int number = 0;
    qsizetype i = end;
    // Reads two digits at most, and whatever follows is dropped: "Track7.wav" gives "Track07.cda",
    // "track123" gives "track12.cda".
    while (i < storedName.size() && storedName.at(i).isDigit() && i - end < 2)
        number = number * 10 + storedName.at(i++).digitValue();
    if (i == end)
        number = 1;
    return storedName.left(end) + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')) + QStringLiteral(".cda");
}

tarnell::medium::Item itemOf(const QString& storedFolder, const QString& name, const QString& trackInfo)
{
    tarnell::medium::Item item;
    item.folderPath = storedFolder;
    item.fileName = name;
    item.trackNumber = tarnell::medium::trackNumberOf(name, trackInfo);
    const QString stored = storedFolder + name;
    if (stored.contains(QLatin1String("track"), Qt::CaseInsensitive))
        item.trackFile = trackFileName(stored);
    return item;
}

} // namespace ResultMedium
