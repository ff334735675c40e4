#include "app/toolkit/picarray.h"

#include "app/toolkit/metafile.h"

#include <QBuffer>
#include <QImageReader>
#include <QList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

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

// Where each scan of a JPEG begins: the offsets of its SOS markers, found as
// the decoder finds them (segments skipped by their length, entropy-coded data
// up to the next marker, stray bytes passed over).
QList<qsizetype> jpegScans(const QByteArray& b)
{
    QList<qsizetype> scans;
    const qsizetype n = b.size();
    const auto at = [&](qsizetype i) { return uchar(b.at(i)); };
    qsizetype i = 2; // past the start of the image
    bool inScan = false;
    while (i + 1 < n) {
        const uchar marker = at(i + 1);
        if (at(i) != 0xFF || marker == 0x00 || marker == 0xFF || (inScan && marker >= 0xD0 && marker <= 0xD7)) {
            ++i; // coded data, a stuffed or fill byte, a restart marker, or stray bytes
            continue;
        }
        inScan = false;
        if (marker == 0xD9)
            break; // the end of the image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += 2; // markers without a segment
            continue;
        }
        if (i + 3 >= n)
            break;
        if (marker == 0xDA) {
            scans.append(i);
            inScan = true;
        }
        i += 2 + ((at(i + 2) << 8) | at(i + 3));
    }
    return scans;
}

// A JPEG handed to the image library scan by scan. A progressive JPEG makes
// the library go over the whole picture once for each of its scans, so a small
// file that repeats one scan can keep it busy for minutes: the file ends, as
// far as the library can tell, where the scans beyond the budget begin (the
// library makes its picture of those before). No read goes past the start of
// the next scan, so a stop asked for is seen after the scan under way; the
// input then ends there. (Not a QBuffer: the library would take that whole.)
class JpegInput : public QIODevice {
public:
    JpegInput(const QByteArray& bytes, std::stop_token stop) : bytes_(bytes), stop_(std::move(stop)), scans_(jpegScans(bytes))
    {
        end_ = scans_.size() > PicArray::kMaxJpegScans ? scans_.at(PicArray::kMaxJpegScans) : bytes_.size();
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return end_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 from = pos();
        if (stop_.stop_requested() || from >= end_)
            return 0;
        qint64 until = end_;
        const auto next = std::upper_bound(scans_.cbegin(), scans_.cend(), from);
        if (next != scans_.cend() && *next < until)
            until = *next;
        const qint64 count = std::min(maxSize, until - from);
        std::memcpy(data, bytes_.constData() + from, size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray bytes_;
    const std::stop_token stop_;
    const QList<qsizetype> scans_;
    qint64 end_ = 0;
};

// The image library refuses, by a limit of its own, pictures our limit allows:
// its limit is raised to ours (32 bits a pixel).
void allowDecoding(qint64 maxPixels)
{
    // Pictures are decoded on several threads; the limit is the library's one.
    static std::mutex lock;
    const std::lock_guard guard(lock);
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

QImage PicArray::Array2Picture(const QByteArray& bytes, qint64 maxPixels, QSize fitInto, std::stop_token stop) const
{
    if (stop.stop_requested())
        return {};
    if (metafile::isWindowsMetafile(bytes))
        return metafile::draw(bytes, std::max<qint64>(maxPixels, 0), fitInto, stop);
    const QByteArray format = formatOf(bytes);
    if (format.isEmpty())
        return {};
    std::unique_ptr<QIODevice> input;
    if (format == "jpeg") {
        input = std::make_unique<JpegInput>(bytes, stop);
    } else {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        input = std::move(buffer);
    }
    QImageReader reader(input.get(), format);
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
    if (stop.stop_requested())
        return {};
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
