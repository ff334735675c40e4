#include "app/toolkit/metafile.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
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

// What the library may allocate for one metafile: sizes in a metafile's header
// can ask for gigabytes, which it would take at their word. An allocation
// beyond the budget fails, and the library gives up on the file.
class Budget {
public:
    static constexpr size_t kLimit = size_t(128) * 1024 * 1024;
    static constexpr size_t kHeader = alignof(std::max_align_t);

    static void* allocate(void* context, size_t size)
    {
        auto* b = static_cast<Budget*>(context);
        if (size > kLimit - b->used_)
            return nullptr;
        auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
        if (!block)
            return nullptr;
        *reinterpret_cast<size_t*>(block) = size;
        b->used_ += size;
        return block + kHeader;
    }
    static void* reallocate(void* context, void* memory, size_t size)
    {
        if (!memory)
            return allocate(context, size);
        auto* b = static_cast<Budget*>(context);
        unsigned char* block = static_cast<unsigned char*>(memory) - kHeader;
        const size_t old = *reinterpret_cast<size_t*>(block);
        if (size > old && size - old > kLimit - b->used_)
            return nullptr;
        auto* moved = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
        if (!moved)
            return nullptr;
        *reinterpret_cast<size_t*>(moved) = size;
        b->used_ = b->used_ - old + size;
        return moved + kHeader;
    }
    static void release(void* context, void* memory)
    {
        if (!memory)
            return;
        auto* b = static_cast<Budget*>(context);
        unsigned char* block = static_cast<unsigned char*>(memory) - kHeader;
        b->used_ -= *reinterpret_cast<size_t*>(block);
        std::free(block);
    }

private:
    size_t used_ = 0;
};

// The library's handle, destroyed on every road out.
class Api {
public:
    explicit Api(Budget& budget)
    {
        wmfAPI_Options options;
        std::memset(&options, 0, sizeof options);
        options.function = wmf_gd_function;
        options.context = &budget;
        options.malloc = &Budget::allocate;
        options.realloc = &Budget::reallocate;
        options.free = &Budget::release;
        // Damaged records are passed over; the library writes nothing to the terminal.
        const unsigned long flags = WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR
            | WMF_OPT_NO_DEBUG;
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
    Budget budget; // outlives the library's handle
    Api api(budget);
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
