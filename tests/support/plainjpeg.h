#pragma once

#include <QByteArray>

namespace tarnell::test {

// A baseline colour JPEG of that size in which every block is flat mid-grey
// (128, 128, 128), built by hand: its coded data are zero bits, a few hundred
// kilobytes even for tens of megapixels, so tests get huge pictures cheaply.
inline QByteArray plainJpeg(int width, int height)
{
    QByteArray j;
    const auto u8 = [&](int v) { j += char(v & 0xFF); };
    const auto u16 = [&](int v) {
        u8(v >> 8);
        u8(v);
    };
    u16(0xFFD8); // start of image
    u16(0xFFDB); // quantisation table 0: all ones
    u16(67);
    u8(0);
    for (int i = 0; i < 64; ++i)
        u8(1);
    u16(0xFFC0); // baseline frame: three components (Y, Cb, Cr), no subsampling, table 0
    u16(17);
    u8(8);
    u16(height);
    u16(width);
    u8(3);
    for (int c = 1; c <= 3; ++c) {
        u8(c);
        u8(0x11);
        u8(0);
    }
    // The DC and the AC table 0: a single code "0", for the symbol 0 (a DC
    // difference of 0; the end of a block).
    for (int tableClass : {0x00, 0x10}) {
        u16(0xFFC4);
        u16(2 + 1 + 16 + 1);
        u8(tableClass);
        u8(1);
        for (int length = 2; length <= 16; ++length)
            u8(0);
        u8(0);
    }
    u16(0xFFDA); // the scan: all three components, tables 0
    u16(12);
    u8(3);
    for (int c = 1; c <= 3; ++c) {
        u8(c);
        u8(0x00);
    }
    u8(0);
    u8(63);
    u8(0);
    // Every block is "0" (no DC difference) and "0" (end of block).
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8) * 3;
    j += QByteArray(qsizetype((blocks * 2 + 7) / 8), '\0');
    u16(0xFFD9); // end of image
    return j;
}

} // namespace tarnell::test
