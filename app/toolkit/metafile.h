#pragma once

#include <QByteArray>
#include <QImage>

// Windows metafiles (".wmf"), drawn with libwmf into an image in memory.
namespace metafile {

// True when the bytes begin like a Windows metafile: the placeable header's
// key, or a plain metafile header (memory or disk type, nine words, version 1
// or 3).
bool isWindowsMetafile(const QByteArray& bytes);

// The metafile drawn at its own size at 96 dots per inch (transparent where it
// draws nothing), scaled down to at most maxPixels pixels (and never beyond
// 4096 by 4096); a null image when it cannot be drawn.
QImage render(const QByteArray& bytes, qint64 maxPixels);

} // namespace metafile
