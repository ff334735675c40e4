#pragma once

#include "platform/volumes/serial.h"

#include <QFile>
#include <QString>
#include <QStringList>

// What the FreeDB tests share: an audio disc image made by the test (a BIN
// file of silence and its CUE sheet, one track per length in sectors, 75 a
// second), the layout the tests use with its known disc id and serial, and a
// CDDB entry for it as a server or a local copy gives it.
namespace cddbtest {

// Tracks of 4 s, 5 s 35 frames and 3 s 40 frames.
inline const QList<qint32> kLayout{300, 410, 265};
// Worked out by hand from the layout: start seconds 2, 6 and 11 (lead-in
// included) give the digit sum 10, the disc plays 15 - 2 = 13 seconds, 3 tracks.
constexpr quint32 kDiscId = 0x0a000d03;
// The sum of the start addresses as minute/second/frame: 00:02:00 + 00:06:00 + 00:11:35.
constexpr qint32 kSerial = 0x00001323;

inline const QByteArray kEntry = QByteArrayLiteral(
    "# xmcd\n"
    "#\n"
    "# Track frame offsets:\n"
    "#\t150\n#\t450\n#\t860\n"
    "#\n"
    "# Disc length: 15 seconds\n"
    "#\n"
    "DISCID=0a000d03\n"
    "DTITLE=Ann Artist / Fr\xC3\xBChling & <Songs>\n"
    "DYEAR=1999\n"
    "DGENRE=Chamber Pop\n"
    "TTITLE0=Intro\n"
    "TTITLE1=Long Middle Part, \n"
    "TTITLE1=continued\n"
    "TTITLE2=Outro\\tEnd\n"
    "EXTD=Recorded live.\\nSecond line.\n"
    "EXTT0=\n"
    "PLAYORDER=\n");

inline QByteArray readAnswer(const QByteArray& category, const QByteArray& id, const QByteArray& entry = kEntry)
{
    return "210 " + category + ' ' + id + " CD database entry follows (until terminating `.')\r\n" + entry + ".\r\n";
}

// The requests of a lookup greeting as joe+tag@example.com, client Tarnell 1.0.
inline const QString kHello = QStringLiteral("&hello=joe%2Btag+example.com+Tarnell+1.0&proto=6");
inline const QString kQuery = QStringLiteral("/~cddb/cddb.cgi?cmd=cddb+query+0a000d03+3+150+450+860+15") + kHello;
inline QString readPath(const QString& category, const QString& id)
{
    return QStringLiteral("/~cddb/cddb.cgi?cmd=cddb+read+") + category + QLatin1Char('+') + id + kHello;
}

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
