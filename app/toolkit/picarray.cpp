#include "app/toolkit/picarray.h"

#include "app/toolkit/metafile.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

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

// The image library refuses, by a limit of its own, pictures our limit allows:
// its limit is raised to ours (32 bits a pixel).
void allowDecoding(qint64 maxPixels)
{
    const qint64 needed = (maxPixels * 4 + (1 << 20) - 1) / (1 << 20) + 1;
    const int current = QImageReader::allocationLimit();
    if (current > 0 && current < needed)
        QImageReader::setAllocationLimit(int(std::min<qint64>(needed, 1 << 30)));
}

} // namespace

QSize PicArray::fitted(QSize picture, QSize box)
{
    if (!picture.isValid() || box.width() <= 0 || box.height() <= 0
        || (picture.width() <= box.width() && picture.height() <= box.height()))
        return picture;
    const auto scaled = [](int side, int to, int from) {
        return std::max(1, int(std::nearbyint(double(side) * to / from)));
    };
    // The side that fills the box, the other in proportion, as the preview places it.
    if (qint64(box.width()) * picture.height() >= qint64(picture.width()) * box.height())
        return QSize(scaled(picture.width(), box.height(), picture.height()), box.height());
    return QSize(box.width(), scaled(picture.height(), box.width(), picture.width()));
}

QImage PicArray::Array2Picture(const QByteArray& bytes) const { return Array2Picture(bytes, -1); }

QImage PicArray::Array2Picture(const QByteArray& bytes, qint64 maxPixels, QSize fitInto) const
{
    if (metafile::isWindowsMetafile(bytes))
        return metafile::draw(bytes, std::max<qint64>(maxPixels, 0), fitInto);
    const QByteArray format = formatOf(bytes);
    if (format.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size(); // from the header alone
    if (maxPixels >= 0) {
        if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
            return {};
        allowDecoding(maxPixels);
    }
    const QSize shown = fitted(size, fitInto);
    if (shown != size)
        reader.setScaledSize(shown);
    QImage picture = reader.read();
    // A GIF's header can name a smaller size than the screen it is drawn on.
    if (maxPixels >= 0 && qint64(picture.width()) * picture.height() > maxPixels)
        return {};
    return picture;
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
