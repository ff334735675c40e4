#include "app/toolkit/picarray.h"

#include "app/toolkit/metafile.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace {

// The formats a disk's picture attachment has always been shown in; sniffed
// from the first bytes so that text that happens to parse as some other image
// format (XPM, PBM, SVG) gives no picture.
QByteArray formatOf(const QByteArray& b)
{
    if (b.startsWith("BM"))
        return "bmp";
    if (b.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return "gif";
    if (b.startsWith(QByteArray("\x00\x00\x01\x00", 4)) || b.startsWith(QByteArray("\x00\x00\x02\x00", 4)))
        return "ico";
    return {};
}

} // namespace

QImage PicArray::Array2Picture(const QByteArray& bytes) const { return Array2Picture(bytes, -1); }

QImage PicArray::Array2Picture(const QByteArray& bytes, qint64 maxPixels) const
{
    if (metafile::isWindowsMetafile(bytes))
        return metafile::render(bytes, std::max<qint64>(maxPixels, 0));
    const QByteArray format = formatOf(bytes);
    if (format.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    if (maxPixels >= 0) {
        const QSize size = reader.size(); // from the header alone
        if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
            return {};
    }
    return reader.read();
}

void PicArray::Picture2Array(const QImage& picture, QByteArray& bytes) const
{
    bytes.clear();
    if (picture.isNull())
        return;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
}
