#include "app/toolkit/metafile.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace metafile {

namespace {

constexpr int kMaxSide = 4096;
constexpr double kDotsPerInch = 96;

quint16 word(const QByteArray& b, int at)
{
    return quint16(uchar(b[at]) | (uchar(b[at + 1]) << 8));
}

// The library's handle, destroyed on every road out.
class Api {
public:
    Api()
    {
        wmfAPI_Options options;
        std::memset(&options, 0, sizeof options);
        options.function = wmf_gd_function;
        // Damaged records are passed over; the library writes nothing to the terminal.
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None)
            api_ = nullptr;
    }
    ~Api()
    {
        if (!api_)
            return;
        if (opened_)
            wmf_mem_close(api_);
        wmf_api_destroy(api_);
    }
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    wmfAPI* get() const { return api_; }
    bool open(QByteArray& bytes)
    {
        opened_ = wmf_mem_open(api_, reinterpret_cast<unsigned char*>(bytes.data()), long(bytes.size())) == wmf_E_None;
        return opened_;
    }
    bool ok() const { return api_ && api_->err == wmf_E_None; }

private:
    wmfAPI* api_ = nullptr;
    bool opened_ = false;
};

} // namespace

bool isWindowsMetafile(const QByteArray& b)
{
    if (b.startsWith(QByteArray("\xD7\xCD\xC6\x9A", 4)))
        return true;
    if (b.size() < 18)
        return false;
    const quint16 type = word(b, 0), headerWords = word(b, 2), version = word(b, 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

QImage render(const QByteArray& bytes, qint64 maxPixels)
{
    if (!isWindowsMetafile(bytes) || bytes.size() > std::numeric_limits<long>::max())
        return {};
    QByteArray data = bytes; // the library reads from memory it may not change
    data.detach();
    Api api;
    if (!api.get() || !api.open(data))
        return {};
    wmfD_Rect box;
    if (wmf_scan(api.get(), 0, &box) != wmf_E_None || !api.ok())
        return {};
    unsigned int width = 0, height = 0;
    if (wmf_display_size(api.get(), &width, &height, kDotsPerInch, kDotsPerInch) != wmf_E_None || width == 0
        || height == 0)
        return {};
    // A vector picture: drawn smaller rather than not at all.
    double scale = std::min({1.0, double(kMaxSide) / width, double(kMaxSide) / height});
    if (maxPixels > 0 && double(width) * height * scale * scale > double(maxPixels))
        scale = std::sqrt(double(maxPixels) / (double(width) * height));
    const int w = std::max(1, int(std::floor(width * scale)));
    const int h = std::max(1, int(std::floor(height * scale)));

    // Drawn into a PNG handed to us piece by piece (the library frees its own
    // image then); a larger PNG than any such picture can give is refused.
    QByteArray png;
    wmf_gd_t* device = WMF_GD_GetData(api.get());
    device->type = wmf_gd_png;
    device->bbox = box;
    device->width = unsigned(w);
    device->height = unsigned(h);
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &png;
    device->sink.function = [](void* context, char* buffer, int length) -> int {
        auto* out = static_cast<QByteArray*>(context);
        if (length < 0 || out->size() > kMaxSide * kMaxSide * 8)
            return 0;
        out->append(buffer, length);
        return length;
    };
    if (wmf_play(api.get(), 0, &box) != wmf_E_None || !api.ok())
        return {};
    QImage image = QImage::fromData(png, "PNG");
    if (image.size() != QSize(w, h))
        return {};
    return image;
}

} // namespace metafile
