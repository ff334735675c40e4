#pragma once

// A Windows metafile made byte by byte: a placeable header for a picture of
// width x height units at 1440 units an inch, one filled rectangle over all of
// it in the given colour (0x00BBGGRR) with a black outline.

#include <QByteArray>
#include <QFile>
#include <QtEndian>

namespace wmftest {

inline QByteArray rectangleMetafile(quint16 width, quint16 height, quint32 colour, bool placeable = true)
{
    QByteArray b;
    const auto w16 = [&](quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto w32 = [&](quint32 v) { w16(quint16(v & 0xFFFF)); w16(quint16(v >> 16)); };
    const auto record = [&](quint16 function, std::initializer_list<quint16> params) {
        w32(quint32(3 + params.size()));
        w16(function);
        for (quint16 p : params)
            w16(p);
    };
    if (placeable) {
        w32(0x9AC6CDD7);
        w16(0);                   // handle
        w16(0), w16(0), w16(width), w16(height); // bounds
        w16(1440);                // units an inch
        w32(0);
        quint16 sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum ^= quint16(uchar(b[i]) | (uchar(b[i + 1]) << 8));
        w16(sum);
    }
    const qsizetype header = b.size();
    w16(1), w16(9), w16(0x0300), w32(0), w16(1), w32(7), w16(0);
    record(0x020B, {0, 0});               // SetWindowOrg
    record(0x020C, {height, width});      // SetWindowExt
    record(0x02FC, {0, quint16(colour & 0xFFFF), quint16(colour >> 16), 0}); // CreateBrushIndirect, solid
    record(0x012D, {0});                  // SelectObject
    record(0x041B, {height, width, 0, 0}); // Rectangle
    record(0x0000, {});                   // end
    const quint32 words = quint32((b.size() - header) / 2);
    qToLittleEndian(words, b.data() + header + 6);
    return b;
}

// A 60-byte placeable metafile, found by fuzzing, on which the drawing
// library loops for ever when it is drawn at its own size (in a small box it
// is quick).
inline QByteArray loopingMetafile()
{
    QFile f(QStringLiteral(TARNELL_TOOLKIT_FIXTURES "/metafile-loops.wmf"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace wmftest
