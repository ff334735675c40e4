#include "app/toolkit/metafile.h"

#include "app/toolkit/picarray.h"
#include "platform/core/appfolders.h"
#include "platform/core/childprocess.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include <unistd.h>

namespace metafile {

namespace {

constexpr int kMaxSide = 4096;
constexpr double kDotsPerInch = 96;
// The largest metafile drawn: an attachment's largest size.
constexpr qsizetype kMaxInputBytes = qsizetype(128) * 1024 * 1024;
// No PNG of a drawing within kMaxSide is that long.
constexpr qsizetype kMaxPngBytes = qsizetype(72) * 1024 * 1024;

// Set on the window's thread, read by drawings on any thread.
std::mutex settingsLock;
DrawingLimits limits;
QString drawingProgram;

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

namespace {

// The drawing as PNG bytes, and its size; empty when it cannot be drawn.
QByteArray renderPng(const QByteArray& bytes, qint64 maxPixels, QSize fitInto, QSize& size)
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
        || height == 0 || width > unsigned(std::numeric_limits<int>::max())
        || height > unsigned(std::numeric_limits<int>::max()))
        return {};
    // At the size it is shown at, when that is smaller.
    const QSize shown = PicArray::fitted(QSize(int(width), int(height)), fitInto);
    // A vector picture: drawn smaller rather than not at all.
    double scale = std::min({1.0, double(kMaxSide) / shown.width(), double(kMaxSide) / shown.height()});
    if (maxPixels > 0 && double(shown.width()) * shown.height() * scale * scale > double(maxPixels))
        scale = std::sqrt(double(maxPixels) / (double(shown.width()) * shown.height()));
    const int w = std::max(1, int(std::floor(shown.width() * scale)));
    const int h = std::max(1, int(std::floor(shown.height() * scale)));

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
        if (length < 0 || out->size() + length > kMaxPngBytes)
            return 0;
        out->append(buffer, length);
        return length;
    };
    if (wmf_play(api.get(), 0, &box) != wmf_E_None || !api.ok())
        return {};
    size = QSize(w, h);
    return png;
}

// The decoded drawing, when it is one of the size it may have.
QImage pictureOf(const QByteArray& png, qint64 maxPixels, QSize fitInto, QSize expected = QSize())
{
    QImage image = QImage::fromData(png, "PNG");
    if (image.isNull() || (expected.isValid() && image.size() != expected) || image.width() > kMaxSide
        || image.height() > kMaxSide || (maxPixels > 0 && qint64(image.width()) * image.height() > maxPixels)
        || (fitInto.width() > 0 && fitInto.height() > 0
            && (image.width() > fitInto.width() || image.height() > fitInto.height())))
        return {};
    return image;
}

} // namespace

QImage render(const QByteArray& bytes, qint64 maxPixels, QSize fitInto)
{
    QSize size;
    const QByteArray png = renderPng(bytes, maxPixels, fitInto, size);
    return png.isEmpty() ? QImage() : pictureOf(png, maxPixels, fitInto, size);
}

namespace {

bool mayBeDrawn(const QByteArray& bytes)
{
    return isWindowsMetafile(bytes) && bytes.size() <= kMaxInputBytes;
}

// The drawing child for these bytes, its PNG collected in png.
tarnell::childprocess::Request drawingRequest(const QByteArray& bytes, qint64 maxPixels, QSize fitInto, QByteArray& png,
                                             std::stop_token stop)
{
    DrawingLimits l;
    QString program;
    {
        const std::lock_guard lock(settingsLock);
        l = limits;
        program = drawingProgram;
    }
    tarnell::childprocess::Request request;
    request.program = program.isEmpty() ? tarnell::appfolders::executable() + QStringLiteral("tarnell") : program;
    request.arguments = {QString::fromLatin1(kChildArgument), QString::number(l.cpuSeconds),
                         QString::number(l.memoryMiB), QString::number(std::max<qint64>(maxPixels, 0)),
                         QString::number(std::max(fitInto.width(), 0)), QString::number(std::max(fitInto.height(), 0))};
    request.input = bytes;
    request.wallMs = l.wallMs;
    request.read = [&png](QByteArray& pending) {
        png += pending;
        pending.clear();
        // No drawing is that long: this is not the drawing talking.
        return png.size() > kMaxPngBytes ? tarnell::childprocess::Heard::Stop : tarnell::childprocess::Heard::Nothing;
    };
    request.tick = [stop] { return stop.stop_requested(); };
    return request;
}

} // namespace

QImage draw(const QByteArray& bytes, qint64 maxPixels, QSize fitInto, std::stop_token stop)
{
    if (!mayBeDrawn(bytes) || stop.stop_requested())
        return {};
    QByteArray png;
    if (!tarnell::childprocess::run(drawingRequest(bytes, maxPixels, fitInto, png, stop)).exitedWith(0))
        return {};
    return pictureOf(png, maxPixels, fitInto);
}

int childMain(int argc, char** argv)
{
    // The drawing has the standard output to itself.
    FILE* report = tarnell::childprocess::takeReportChannel();
    if (!report)
        return 2;
    if (argc != 7)
        return 1;
    tarnell::childprocess::limitSelf(std::strtol(argv[2], nullptr, 10), std::strtol(argv[3], nullptr, 10));
    const qint64 maxPixels = std::strtoll(argv[4], nullptr, 10);
    const QSize fitInto(int(std::strtol(argv[5], nullptr, 10)), int(std::strtol(argv[6], nullptr, 10)));
    try {
        QByteArray bytes;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return 1;
            }
            bytes.append(chunk, qsizetype(n));
            if (bytes.size() > kMaxInputBytes)
                return 1;
        }
        QSize size;
        const QByteArray png = renderPng(bytes, maxPixels, fitInto, size);
        if (png.isEmpty())
            return 1;
        if (std::fwrite(png.constData(), 1, size_t(png.size()), report) != size_t(png.size()) || std::fflush(report) != 0)
            return 1;
        return 0;
    } catch (...) {
        // Out of the memory it may take, or anything else: no picture.
        return 1;
    }
}

void SetDrawingLimits(const DrawingLimits& l)
{
    const std::lock_guard lock(settingsLock);
    limits = l;
}

void SetDrawingProgram(const QString& path)
{
    const std::lock_guard lock(settingsLock);
    drawingProgram = path;
}

} // namespace metafile
