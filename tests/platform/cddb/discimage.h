#pragma once

#include "platform/volumes/serial.h"

#include <QFile>
#include <QString>
#include <QStringList>

// An audio disc image made by a test: a BIN file of silence and its CUE sheet,
// one track per length (in sectors, 75 a second).
namespace cddbtest {

inline QString msf(qint32 sectors)
{
    return QStringLiteral("%1:%2:%3")
        .arg(sectors / (75 * 60), 2, 10, QLatin1Char('0'))
        .arg((sectors / 75) % 60, 2, 10, QLatin1Char('0'))
        .arg(sectors % 75, 2, 10, QLatin1Char('0'));
}

// Writes "<folder>/disc.bin" and "<folder>/disc.cue"; returns the CUE path.
inline QString writeDiscImage(const QString& folder, const QList<qint32>& trackSectors)
{
    QFile bin(folder + QStringLiteral("/disc.bin"));
    if (!bin.open(QIODevice::WriteOnly))
        return {};
    qint32 total = 0;
    QStringList cue{QStringLiteral("FILE \"disc.bin\" BINARY")};
    for (int i = 0; i < trackSectors.size(); ++i) {
        cue << QStringLiteral("  TRACK %1 AUDIO").arg(i + 1, 2, 10, QLatin1Char('0'))
            << QStringLiteral("    INDEX 01 ") + msf(total);
        total += trackSectors[i];
    }
    const QByteArray silence(2352 * 75, '\0');
    for (qint32 left = total; left > 0; left -= 75)
        bin.write(silence.constData(), 2352 * qint64(std::min(left, 75)));
    bin.close();
    QFile sheet(folder + QStringLiteral("/disc.cue"));
    if (!sheet.open(QIODevice::WriteOnly))
        return {};
    sheet.write(cue.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    return sheet.fileName();
}

// The table of contents of such an image.
inline tarnell::volumes::serial::Toc tocOf(const QList<qint32>& trackSectors)
{
    tarnell::volumes::serial::Toc toc;
    qint32 at = 0;
    for (const qint32 n : trackSectors) {
        toc.trackStarts << at;
        at += n;
    }
    toc.leadout = at;
    return toc;
}

} // namespace cddbtest
