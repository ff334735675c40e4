#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>

namespace tarnell::test {

// A progressive JPEG of the picture as the image library writes one (ten scans
// for a colour picture).
inline QByteArray progressiveJpeg(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(75);
    writer.write(picture);
    return bytes;
}

// Where each scan of a JPEG begins (its SOS marker), and where its image ends
// (the EOI marker, the last entry).
inline QList<qsizetype> jpegScanStarts(const QByteArray& jpeg)
{
    QList<qsizetype> starts;
    const auto at = [&](qsizetype i) { return uchar(jpeg.at(i)); };
    qsizetype i = 2;
    while (i + 1 < jpeg.size()) {
        if (at(i) != 0xFF) { // entropy-coded data
            ++i;
            continue;
        }
        const uchar marker = at(i + 1);
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            i += marker == 0xFF ? 1 : 2; // stuffed byte, fill byte or restart marker
            continue;
        }
        if (marker == 0xD9) {
            starts << i;
            break;
        }
        if (marker == 0xDA)
            starts << i;
        if (i + 3 >= jpeg.size())
            break;
        i += 2 + ((at(i + 2) << 8) | at(i + 3));
    }
    return starts;
}

// The JPEG with its scan number `scan` (0-based) written `times` more times
// right after it, as a crafted file repeats one: the image library reads each
// copy over the whole picture again.
inline QByteArray withRepeatedScan(const QByteArray& jpeg, int scan, int times)
{
    const QList<qsizetype> starts = jpegScanStarts(jpeg);
    const QByteArray copy = jpeg.mid(starts.at(scan), starts.at(scan + 1) - starts.at(scan));
    QByteArray out = jpeg.left(starts.at(scan + 1));
    out.reserve(jpeg.size() + copy.size() * times);
    for (int n = 0; n < times; ++n)
        out += copy;
    return out + jpeg.mid(starts.at(scan + 1));
}

// The crafted picture of outside files: a flat 6000 × 6000 progressive JPEG
// whose last scan is repeated a thousand times, about 270 KB; read whole, it
// keeps the image library busy for many seconds. Made once.
inline const QByteArray& repeatingScansJpeg()
{
    static const QByteArray bytes = [] {
        QImage flat(6000, 6000, QImage::Format_RGB32);
        flat.fill(QColor(30, 90, 200));
        const QByteArray jpeg = progressiveJpeg(flat);
        return withRepeatedScan(jpeg, int(jpegScanStarts(jpeg).size()) - 2, 1000);
    }();
    return bytes;
}

} // namespace tarnell::test
