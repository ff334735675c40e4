// The picture reader behind EXIF_DATA::ReadExifData: libexiv2 loads the
// picture and lists its Exif metadata; each datum whose tag has one of the 38
// property names becomes an item of that name (others are passed over):
//
//   Exif.Image.Make ........................ EquipMake
//   Exif.Image.Model ....................... EquipModel
//   Exif.Image.DateTime .................... DateTime
//   Exif.Image.Software .................... SoftwareUsed
//   Exif.Image.Orientation ................. Orientation
//   Exif.Image.XResolution / YResolution ... XResolution / YResolution
//   Exif.Image.ResolutionUnit .............. ResolutionUnit
//   Exif.Image.YCbCrPositioning ............ YCbCrPositioning
//   Exif.Photo.ExposureTime ................ ExifExposureTime
//   Exif.Photo.FNumber ..................... ExifFNumber
//   Exif.Photo.ExposureProgram ............. ExifExposureProg
//   Exif.Photo.ExifVersion ................. ExifVer
//   Exif.Photo.DateTimeOriginal ............ ExifDTOrig
//   Exif.Photo.DateTimeDigitized ........... ExifDTDigitized
//   Exif.Photo.ComponentsConfiguration ..... ExifCompConfig
//   Exif.Photo.CompressedBitsPerPixel ...... ExifCompBPP
//   Exif.Photo.ExposureBiasValue ........... ExifExposureBias
//   Exif.Photo.MaxApertureValue ............ ExifMaxAperture
//   Exif.Photo.MeteringMode ................ ExifMeteringMode
//   Exif.Photo.LightSource ................. ExifLightSource
//   Exif.Photo.Flash ....................... ExifFlash
//   Exif.Photo.FocalLength ................. ExifFocalLength
//   Exif.Photo.MakerNote ................... ExifMakerNote (also when libexiv2 decodes the maker's note
//                                            into tags of its own: it keeps the entry as stored)
//   Exif.Photo.FlashpixVersion ............. ExifFPXVer
//   Exif.Photo.ColorSpace .................. ExifColorSpace
//   Exif.Photo.PixelXDimension / Y ......... ExifPixXDim / ExifPixYDim
//   Exif.Photo.FileSource .................. ExifFileSource
//   Exif.Thumbnail.Compression ............. ThumbnailCompression
//   Exif.Thumbnail.XResolution / Y ......... ThumbnailResolutionX / ThumbnailResolutionY
//   Exif.Thumbnail.ResolutionUnit .......... ThumbnailResolutionUnit
//   Exif.Thumbnail.JPEGInterchangeFormat ... JPEGInterFormat
//   Exif.Thumbnail.JPEGInterchangeFormatLength JPEGInterLength
//
// ThumbnailData, LuminanceTable and ChrominanceTable have no Exif tag and are
// never reported, so a JPEG whose only metadata is its quantisation tables has
// no properties. Items come in the library's order (IFD order). Values: the
// TIFF type code of the datum, its size in bytes as the length, text as its
// bytes (UTF-8, else the code page of ReadOptions), 16- and 32-bit values as
// stored (the builder reads them signed), unsigned rationals unsigned, signed
// ones signed. The width and height are the library's pixel size of the picture.

#include "fileinfo/kvrdef/exifdata.h"

#include "platform/core/textcodec.h"
#include "platform/core/storedpath.h"

#include <QByteArray>
#include <QFile>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace EXIF_DATA {

namespace {

struct TagName {
    const char* key;
    const char* name;
};

constexpr TagName kTagNames[] = {
    {"Exif.Image.Make", "EquipMake"},
    {"Exif.Image.Model", "EquipModel"},
    {"Exif.Image.DateTime", "DateTime"},
    {"Exif.Image.Software", "SoftwareUsed"},
    {"Exif.Image.Orientation", "Orientation"},
    {"Exif.Image.XResolution", "XResolution"},
    {"Exif.Image.YResolution", "YResolution"},
    {"Exif.Image.ResolutionUnit", "ResolutionUnit"},
    {"Exif.Image.YCbCrPositioning", "YCbCrPositioning"},
    {"Exif.Photo.ExposureTime", "ExifExposureTime"},
    {"Exif.Photo.FNumber", "ExifFNumber"},
    {"Exif.Photo.ExposureProgram", "ExifExposureProg"},
    {"Exif.Photo.ExifVersion", "ExifVer"},
    {"Exif.Photo.DateTimeOriginal", "ExifDTOrig"},
    {"Exif.Photo.DateTimeDigitized", "ExifDTDigitized"},
    {"Exif.Photo.ComponentsConfiguration", "ExifCompConfig"},
    {"Exif.Photo.CompressedBitsPerPixel", "ExifCompBPP"},
    {"Exif.Photo.ExposureBiasValue", "ExifExposureBias"},
    {"Exif.Photo.MaxApertureValue", "ExifMaxAperture"},
    {"Exif.Photo.MeteringMode", "ExifMeteringMode"},
    {"Exif.Photo.LightSource", "ExifLightSource"},
    {"Exif.Photo.Flash", "ExifFlash"},
    {"Exif.Photo.FocalLength", "ExifFocalLength"},
    {"Exif.Photo.MakerNote", "ExifMakerNote"},
    {"Exif.Photo.FlashpixVersion", "ExifFPXVer"},
    {"Exif.Photo.ColorSpace", "ExifColorSpace"},
    {"Exif.Photo.PixelXDimension", "ExifPixXDim"},
    {"Exif.Photo.PixelYDimension", "ExifPixYDim"},
    {"Exif.Photo.FileSource", "ExifFileSource"},
    {"Exif.Thumbnail.Compression", "ThumbnailCompression"},
    {"Exif.Thumbnail.XResolution", "ThumbnailResolutionX"},
    {"Exif.Thumbnail.YResolution", "ThumbnailResolutionY"},
    {"Exif.Thumbnail.ResolutionUnit", "ThumbnailResolutionUnit"},
    {"Exif.Thumbnail.JPEGInterchangeFormat", "JPEGInterFormat"},
    {"Exif.Thumbnail.JPEGInterchangeFormatLength", "JPEGInterLength"},
};

const char* propertyName(const std::string& key)
{
    for (const TagName& tag : kTagNames) {
        if (key == tag.key)
            return tag.name;
    }
    return nullptr;
}

template <class T>
const Exiv2::ValueType<T>* valuesOf(const Exiv2::Exifdatum& datum)
{
    return dynamic_cast<const Exiv2::ValueType<T>*>(&datum.value());
}

PropertyItem toItem(const Exiv2::Exifdatum& datum, const char* name, const QString& codePage)
{
    PropertyItem item;
    item.name = QString::fromLatin1(name);
    item.type = qint32(datum.typeId());
    item.length = qint32(datum.size());
    switch (item.type) {
    case Exiv2::asciiString: {
        QByteArray bytes(qsizetype(datum.size()), '\0');
        if (!bytes.isEmpty())
            datum.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
        item.text = tarnell::text::decode(bytes, codePage);
        break;
    }
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
        for (long i = 0; i < datum.count(); ++i)
            item.numbers.push_back(quint32(datum.toLong(i)));
        break;
    case Exiv2::unsignedRational:
        if (const auto* values = valuesOf<Exiv2::URational>(datum)) {
            for (const auto& [n, d] : values->value_)
                item.rationals.emplace_back(n, d);
        }
        break;
    case Exiv2::signedRational:
        if (const auto* values = valuesOf<Exiv2::Rational>(datum)) {
            for (const auto& [n, d] : values->value_)
                item.rationals.emplace_back(n, d);
        }
        break;
    default:
        break;
    }
    return item;
}

// Opens only a regular file, without blocking on anything else, so that the
// library reads the very file checked.
class CheckedFile {
public:
    explicit CheckedFile(const QString& path)
    {
        const QByteArray local = tarnell::storedpath::encodeName(path);
        struct stat st {};
        if (path.isEmpty() || ::stat(local.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        fd_ = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        size_ = fd_ >= 0 ? qint64(st.st_size) : 0;
    }
    ~CheckedFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    qint64 size() const { return size_; }
    // The file by its descriptor, for messages and for the library's own file access.
    std::string name() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
    qint64 size_ = 0;
};

// What the library reads of a TIFF-structured picture taken in one piece,
// read into memory of the picture's size at the same offsets: the first four
// directories of the chain (the library reads no more) and the directories
// they point to (Exif, GPS, interoperability, sub-images), each with the
// values its entries point to (the library takes no directory of more than
// 256 entries). The pixels are never read and stay zeros.
// Offsets outside the file are left alone, as the library leaves them (the
// first directory's makes the picture no picture).
//
// The file is read in aligned blocks, each once, the blocks a range lacks in
// one read, at most a budget of them: a crafted file of many entries costs a
// few reads, not one per entry, and a slow medium answers as fast. A value
// is read up to its first block's worth (every field's text fits; an image
// editor's layers or a colour profile need not be read whole), and what lies
// beyond the budget stays zeros, so such values never cost the other fields.
class TiffStructure {
public:
    using ReadFully = std::function<bool(Exiv2::byte*, qint64, qint64)>;

    // head: the bytes of the picture's start already in the area (whole blocks).
    TiffStructure(Exiv2::byte* area, qint64 size, qint64 head, ReadFully read)
        : area_(area), size_(size), read_(std::move(read)), little_(area[0] == 'I'),
          blocks_(std::size_t((size + kBlock - 1) / kBlock), false)
    {
        for (qint64 b = 0; b < head / kBlock && b < qint64(blocks_.size()); ++b)
            blocks_[std::size_t(b)] = true;
    }

    static constexpr qint64 kBlock = 64 * 1024;

    static bool isTiff(const Exiv2::byte* head) { return head[0] == head[1] && (head[0] == 'I' || head[0] == 'M'); }

    // False when a read fails (the file shrank or the medium failed).
    bool read()
    {
        struct Directory {
            quint32 offset;
            int inChain; // its place in the chain, -1 for one pointed to
        };
        std::vector<Directory> pending {{u32(4), 0}};
        std::vector<quint32> seen;
        for (std::size_t next = 0; next < pending.size() && seen.size() < kMaxDirectories; ++next) {
            const Directory d = pending[next];
            if (std::find(seen.begin(), seen.end(), d.offset) != seen.end() || qint64(d.offset) + 2 > size_)
                continue;
            seen.push_back(d.offset);
            if (!fill(d.offset, 2))
                return false;
            const qint64 entries = u16(d.offset);
            if (entries > kMaxEntries)
                continue; // the library reads no such directory
            const qint64 first = qint64(d.offset) + 2;
            const qint64 link = first + 12 * entries;
            if (!fill(first, std::min(link + 4, size_) - first))
                return false;
            for (qint64 e = first; e < link && e + 12 <= size_; e += 12) {
                const quint16 tag = u16(e);
                const qint64 count = u32(e + 4);
                const qint64 bytes = count * typeSize(u16(e + 2));
                qint64 values = e + 8;
                if (bytes > 4) {
                    values = u32(e + 8);
                    if (values >= size_)
                        continue; // the library leaves such an entry out
                    if (!fill(values, std::min({bytes, size_ - values, kBlock})))
                        return false;
                }
                if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005 || tag == 0x014A) {
                    for (qint64 i = 0; i < count && values + 4 * i + 4 <= size_ && pending.size() < kMaxPending; ++i)
                        pending.push_back({u32(values + 4 * i), -1});
                }
            }
            if (d.inChain >= 0 && d.inChain + 1 < kChain && link + 4 <= size_ && pending.size() < kMaxPending) {
                if (const quint32 nextAt = u32(link))
                    pending.push_back({nextAt, d.inChain + 1});
            }
        }
        return true;
    }

private:
    static constexpr int kChain = 4;
    static constexpr qint64 kMaxEntries = 256;
    static constexpr std::size_t kMaxDirectories = 64;
    static constexpr std::size_t kMaxPending = 4 * kMaxDirectories;

    static qint64 typeSize(quint16 type)
    {
        switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: case 13: return 4;
        case 5: case 10: case 12: case 16: case 17: case 18: return 8;
        default: return 0;
        }
    }

    // Brings the blocks of at..at+count into the area, each run of blocks not
    // yet read in one read, as far as the budget goes; beyond it they stay
    // zeros. False only when a read fails.
    bool fill(qint64 at, qint64 count)
    {
        if (count <= 0)
            return true;
        const qint64 last = (at + count - 1) / kBlock;
        for (qint64 b = at / kBlock; b <= last;) {
            if (blocks_[std::size_t(b)]) {
                ++b;
                continue;
            }
            qint64 end = b;
            while (end <= last && !blocks_[std::size_t(end)] && end - b < budget_)
                ++end;
            if (end == b)
                return true; // the budget is spent
            const qint64 from = b * kBlock;
            if (!read_(area_ + from, std::min(end * kBlock, size_) - from, from))
                return false;
            for (qint64 r = b; r < end; ++r)
                blocks_[std::size_t(r)] = true;
            budget_ -= end - b;
            b = end;
        }
        return true;
    }

    quint16 u16(qint64 at) const
    {
        const Exiv2::byte* b = area_ + at;
        return little_ ? quint16(b[0] | b[1] << 8) : quint16(b[0] << 8 | b[1]);
    }
    quint32 u32(qint64 at) const
    {
        const Exiv2::byte* b = area_ + at;
        return little_ ? quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24
                       : quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
    }

    Exiv2::byte* const area_;
    const qint64 size_;
    const ReadFully read_;
    const bool little_;
    std::vector<bool> blocks_; // read already
    qint64 budget_ = kWholeReadLimit / kBlock; // blocks still to read
};

// The picture as the library reads it, from the checked descriptor: the same
// answers as the library's own file access (a C stream by name: reads short at
// the end with the end-of-file mark set, seeks anywhere not before the start
// and clear the mark, the size as the file gives it), but without opening the
// file again, without a system call per test of the picture's type and
// without a look-up of the name for every size. Reads are served from a
// window of the file read in one piece; the library's usual reads of a
// picture's metadata all fall in the first window. The picture in one piece
// (the library's "map", for TIFF) is memory of its own filled by reads, never
// a map of the file, whose pages would end the program with a bus error when
// the file shrinks or the medium fails under them.
class DescriptorIo final : public Exiv2::BasicIo {
public:
    DescriptorIo(int fd, qint64 size, std::string name, std::function<void(int)> beforeWholeRead)
        : fd_(fd), size_(size), name_(std::move(name)), beforeWholeRead_(std::move(beforeWholeRead))
    {
    }
    ~DescriptorIo() override { DescriptorIo::munmap(); }
    DescriptorIo(const DescriptorIo&) = delete;
    DescriptorIo& operator=(const DescriptorIo&) = delete;

    int open() override
    {
        DescriptorIo::munmap();
        open_ = true;
        position_ = 0;
        eof_ = false;
        error_ = false;
        return 0;
    }
    int close() override
    {
        const int rc = DescriptorIo::munmap();
        open_ = false;
        return rc;
    }
    // Read only.
    long write(const Exiv2::byte*, long) override { return 0; }
    long write(Exiv2::BasicIo&) override { return 0; }
    int putb(Exiv2::byte) override { return EOF; }
    void transfer(Exiv2::BasicIo&) override { throw Exiv2::Error(Exiv2::kerErrorMessage, "read only"); }

    Exiv2::DataBuf read(long rcount) override
    {
        if (size_t(rcount) > size())
            throw Exiv2::Error(Exiv2::kerInvalidMalloc);
        Exiv2::DataBuf buf(rcount);
        buf.size_ = read(buf.pData_, buf.size_);
        return buf;
    }

    long read(Exiv2::byte* buf, long rcount) override
    {
        // At the end mark a stream reads nothing until it is moved.
        if (rcount <= 0 || eof_)
            return 0;
        long done = 0;
        bool failed = false;
        while (done < rcount) {
            const qint64 at = position_ + done;
            const qint64 want = qint64(rcount - done);
            if (at >= windowAt_ && at < windowAt_ + windowLength_) {
                const qint64 n = std::min<qint64>(want, windowAt_ + windowLength_ - at);
                std::memcpy(buf + done, window_.get() + (at - windowAt_), size_t(n));
                done += long(n);
                continue;
            }
            if (at >= size_)
                break;
            const qint64 capacity = std::min(kWindow, size_);
            if (!window_)
                window_.reset(new Exiv2::byte[size_t(capacity)]);
            const long n = pread(window_.get(), capacity, at);
            windowLength_ = std::max(n, 0L);
            windowAt_ = at;
            failed = n < 0;
            if (n <= 0)
                break;
        }
        position_ += done;
        if (done < rcount && !failed)
            eof_ = true;
        return done;
    }

    int getb() override
    {
        Exiv2::byte b = 0;
        return read(&b, 1) == 1 ? int(b) : EOF;
    }

    int seek(long offset, Position pos) override
    {
        const qint64 base = pos == cur ? position_ : pos == end ? size_ : 0;
        qint64 target = 0;
        if (qAddOverflow(base, qint64(offset), &target) || target < 0)
            return -1;
        position_ = target;
        eof_ = false;
        return 0;
    }

    Exiv2::byte* mmap(bool isWriteable) override
    {
        DescriptorIo::munmap();
        if (isWriteable || size_ <= 0)
            throw Exiv2::Error(Exiv2::kerCallFailed, name_, "read only", "mmap");
        if (beforeWholeRead_)
            beforeWholeRead_(fd_);
        // Anonymous memory: the pages left unread (the middle of a large
        // picture) read as zeros and cost nothing.
        void* area = ::mmap(nullptr, size_t(size_), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                            -1, 0);
        if (area == MAP_FAILED)
            throw Exiv2::Error(Exiv2::kerCallFailed, name_, std::strerror(errno), "mmap");
        mapped_ = area;
        auto* bytes = static_cast<Exiv2::byte*>(area);
        if (!readPicture(bytes)) {
            DescriptorIo::munmap();
            throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
        }
        return bytes;
    }

    int munmap() override
    {
        if (!mapped_)
            return 0;
        const int rc = ::munmap(mapped_, size_t(size_));
        mapped_ = nullptr;
        return rc;
    }

    long tell() const override { return long(position_); }
    size_t size() const override { return size_t(size_); }
    bool isopen() const override { return open_; }
    int error() const override { return error_ ? 1 : 0; }
    bool eof() const override { return eof_; }
    std::string path() const override { return name_; }

private:
    static constexpr qint64 kWindow = 64 * 1024;

    // The picture in one piece: whole up to the limit; beyond it the start,
    // then a TIFF's directories and their values where they lie, or any other
    // picture's first and last halves of the limit.
    bool readPicture(Exiv2::byte* bytes)
    {
        if (size_ <= kWholeReadLimit)
            return readFully(bytes, size_, 0);
        if (!readFully(bytes, kWindow, 0))
            return false;
        if (TiffStructure::isTiff(bytes)) {
            static_assert(kWindow % TiffStructure::kBlock == 0);
            return TiffStructure(bytes, size_, kWindow, [this](Exiv2::byte* out, qint64 count, qint64 offset) {
                return readFully(out, count, offset);
            }).read();
        }
        const qint64 half = kWholeReadLimit / 2;
        return readFully(bytes + kWindow, half - kWindow, kWindow) && readFully(bytes + (size_ - half), half, size_ - half);
    }

    // All count bytes at offset; false when the file ends before them (it
    // shrank since it was opened) or a read fails.
    bool readFully(Exiv2::byte* out, qint64 count, qint64 offset)
    {
        for (qint64 done = 0; done < count;) {
            const long n = pread(out + done, count - done, offset + done);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Up to count bytes at offset; a failure marks the stream's error.
    long pread(Exiv2::byte* out, qint64 count, qint64 offset)
    {
        for (;;) {
            const ssize_t n = ::pread(fd_, out, size_t(count), off_t(offset));
            if (n >= 0)
                return long(n);
            if (errno != EINTR) {
                error_ = true;
                return -1;
            }
        }
    }

    const int fd_;
    const qint64 size_;
    const std::string name_;
    const std::function<void(int)> beforeWholeRead_;
    bool open_ = false;
    qint64 position_ = 0;
    bool eof_ = false;
    bool error_ = false;
    std::unique_ptr<Exiv2::byte[]> window_; // uninitialised: only what was read is used
    qint64 windowLength_ = 0;
    qint64 windowAt_ = 0;
    void* mapped_ = nullptr;
};

// The XMP toolkit's namespace registry is shared by every reader: the library
// takes this lock around it, so pictures may be read on several threads at once.
void xmpLock(void* data, bool lock)
{
    auto* m = static_cast<std::mutex*>(data);
    if (lock)
        m->lock();
    else
        m->unlock();
}

// Done once, before the first picture is read on any thread.
void quietLibrary()
{
    static std::once_flag quiet;
    static std::mutex xmpRegistry;
    std::call_once(quiet, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(xmpLock, &xmpRegistry);
    });
}

ExifFields readFields(Exiv2::BasicIo::AutoPtr io, const ReadOptions& options)
{
    ExifFields fields;
    Exiv2::Image::AutoPtr picture;
    try {
        picture = Exiv2::ImageFactory::open(io);
        if (!picture.get())
            return fields;
        picture->readMetadata();
    } catch (...) {
        return fields;   // not loaded: nothing matched
    }
    try {
        for (const Exiv2::Exifdatum& datum : picture->exifData()) {
            if (const char* name = propertyName(datum.key()))
                ApplyItem(fields, toItem(datum, name, options.codePage));
        }
        const int width = picture->pixelWidth();
        const int height = picture->pixelHeight();
        fields.Width = QStringLiteral("%1 Pixels").arg(width);
        fields.Height = QStringLiteral("%1 Pixels").arg(height);
    } catch (...) {
        // What matched so far stands; the size stays empty.
    }
    return fields;
}

// The fields of the regular file at path, read through the stream makeIo gives
// for the checked file.
template <class MakeIo>
ExifFields readChecked(const QString& path, const ReadOptions& options, MakeIo makeIo)
{
    quietLibrary();
    const CheckedFile file(path);
    if (!file.ok())
        return {};
    try {
        return readFields(Exiv2::BasicIo::AutoPtr(makeIo(file)), options);
    } catch (...) {
        return {};
    }
}

} // namespace

ExifFields ReadExifData(const QString& path, const ReadOptions& options)
{
    return readChecked(path, options, [&options](const CheckedFile& f) {
        return new DescriptorIo(f.fd(), f.size(), f.name(), options.beforeWholeRead);
    });
}

ExifFields ReadExifDataThroughLibraryFiles(const QString& path, const ReadOptions& options)
{
    return readChecked(path, options, [](const CheckedFile& f) { return new Exiv2::FileIo(f.name()); });
}

} // namespace EXIF_DATA

#pragma GCC diagnostic pop
