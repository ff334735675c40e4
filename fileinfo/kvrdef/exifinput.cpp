// What the picture reader hands libexiv2 (EXIF_DATA::ReadLibraryInput): the
// JPEG and TIFF containers are read here, as far as the Exif data and the
// picture's size, and the library gets a small JPEG or TIFF of those parts.
//
// Each step follows what the library does with the whole file, so that a
// picture gives the same fields either way (tests compare the two): where it
// stops reading a JPEG's segments and which of them make it fail, which
// directories of a TIFF structure it reads and in which order (a directory
// met again is not read again), which entries it truncates, skips or takes.
// Beside that, a file costs what its size justifies: it is read in blocks,
// each once, within kReadLimit; a JPEG's segments are passed over by their
// lengths, only their first bytes read; the Exif data keeps only the
// directories the library meets and the entries the fields come from, each
// value read whole and none larger than kValueLimit, bytes that several
// values share held once.

#include "fileinfo/kvrdef/checkedfile.h"
#include "fileinfo/kvrdef/exifdata.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

namespace EXIF_DATA {

namespace {

// A read that failed or came back short (the file shrank, the medium failed):
// an error for the picture.
struct ReadFailure {};

quint16 be16(const quint8* b) { return quint16(b[0] << 8 | b[1]); }
quint32 be32(const quint8* b) { return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]; }

QByteArray bigEndian16(quint32 v) { return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF); }

// Bytes by position: false when they lie outside or beyond what may be read.
// Without a destination it only tells whether they can be read.
using ReadAt = std::function<bool(qint64 at, qint64 count, quint8* out)>;

// A file read in aligned blocks, each at most once, the blocks a range lacks
// in one read, as long as the budget lasts; throws ReadFailure when a read
// fails or comes back short. With a run, a read that goes on from the last
// block read takes the blocks after it too, up to run bytes in all, so a file
// read from one end on costs a read per run, not per block.
class FileBlocks {
public:
    FileBlocks(int fd, qint64 size, qint64 block, qint64 run = 0)
        : fd_(fd), size_(size), block_(block), run_(std::max(run / block, qint64(1)))
    {
    }

    qint64 size() const { return size_; }

    bool read(qint64 at, qint64 count, quint8* out)
    {
        if (count <= 0)
            return count == 0;
        if (at < 0 || at > size_ || count > size_ - at)
            return false;
        const qint64 first = at / block_, last = (at + count - 1) / block_;
        for (qint64 b = first; b <= last;) {
            if (blocks_.count(b)) {
                ++b;
                continue;
            }
            qint64 end = b;
            while (end <= last && !blocks_.count(end))
                ++end;
            const qint64 from = b * block_;
            const auto bytesTo = [&](qint64 e) { return std::min(e * block_, size_) - from; };
            if (bytesTo(end) > budget_)
                return false;
            if (b == next_) {
                while (end < b + run_ && end * block_ < size_ && !blocks_.count(end) && bytesTo(end + 1) <= budget_)
                    ++end;
            }
            const qint64 length = bytesTo(end);
            QByteArray run(length, Qt::Uninitialized);
            readFully(reinterpret_cast<quint8*>(run.data()), length, from);
            budget_ -= length;
            for (qint64 r = b; r < end; ++r)
                blocks_.emplace(r, run.mid((r - b) * block_, block_));
            next_ = end;
            b = end;
        }
        for (qint64 done = 0; out && done < count;) {
            const qint64 p = at + done;
            const QByteArray& bytes = blocks_.at(p / block_);
            const qint64 n = std::min(count - done, qint64(bytes.size()) - p % block_);
            std::memcpy(out + done, bytes.constData() + p % block_, size_t(n));
            done += n;
        }
        return true;
    }

    // The bytes from `at` to the end of its block, read when they were not:
    // none past the file or what may be read.
    const quint8* block(qint64 at, qint64& count)
    {
        if (at < 0 || at >= size_ || !read(at, 1, nullptr))
            return nullptr;
        const QByteArray& bytes = blocks_.at(at / block_);
        count = bytes.size() - at % block_;
        return reinterpret_cast<const quint8*>(bytes.constData()) + at % block_;
    }

    ReadAt reader()
    {
        return [this](qint64 at, qint64 count, quint8* out) { return read(at, count, out); };
    }

private:
    void readFully(quint8* out, qint64 count, qint64 offset) const
    {
        for (qint64 done = 0; done < count;) {
            const ssize_t n = ::pread(fd_, out + done, size_t(count - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw ReadFailure {};
            done += n;
        }
    }

    const int fd_;
    const qint64 size_;
    const qint64 block_;
    const qint64 run_;     // in blocks
    qint64 next_ = -1;     // the block after the last one read
    qint64 budget_ = kReadLimit;
    std::unordered_map<qint64, QByteArray> blocks_;
};

// --- Exif data (a TIFF structure) -------------------------------------------

// The library's groups of directories, in its order, the eight further
// sub-images after the first: a pointer's later directories take the groups
// that follow its own (an Exif pointer's second is read as GPS data, its
// fifth as the first sub-image).
enum Group : int { Image, Thumbnail, Exif, Gps, Interop, Mpf, SubImage1 };

constexpr quint16 kExifPointer = 0x8769;
constexpr quint16 kGpsPointer = 0x8825;
constexpr quint16 kSubImages = 0x014A;
constexpr quint16 kInteropPointer = 0xA005;
constexpr quint16 kMakerNote = 0x927C;

// The first group of the directories an entry points to, or -1 when the
// library follows none from it before the thumbnail's directory. The library
// follows at most nine of a pointer's directories.
int pointedGroup(int group, quint16 tag)
{
    if (group == Image)
        return tag == kExifPointer ? Exif : tag == kGpsPointer ? Gps : tag == kSubImages ? SubImage1 : -1;
    return group == Exif && tag == kInteropPointer ? Interop : -1;
}
constexpr quint32 kMostDirectoriesOfAPointer = 9;

// The entries the fields come from, by directory: the 38 names, the picture's
// size and which image is the main one (a TIFF's), the directories below. Of
// GPS, interoperability and MPF directories none: the library reads no field
// of ours there, but what it reads there it does not read again.
bool keptEntry(int group, quint16 tag)
{
    if (pointedGroup(group, tag) >= 0)
        return true;
    switch (group) {
    case Image:
        switch (tag) {
        case 254: case 256: case 257: case 271: case 272: case 274: case 282: case 283: case 296: case 305:
        case 306: case 513: case 514: case 531:
            return true;
        default:
            return false;
        }
    case Thumbnail:
        return tag == 259 || tag == 282 || tag == 283 || tag == 296 || tag == 513 || tag == 514;
    case Exif:
        switch (tag) {
        case 0x829A: case 0x829D: case 0x8822: case 0x9000: case 0x9003: case 0x9004: case 0x9101: case 0x9102:
        case 0x9204: case 0x9205: case 0x9207: case 0x9208: case 0x9209: case 0x920A: case kMakerNote:
        case 0xA000: case 0xA001: case 0xA002: case 0xA003: case 0xA300:
            return true;
        default:
            return false;
        }
    case Gps: case Interop: case Mpf:
        return false;
    default: // the sub-images
        return tag == 254 || tag == 256 || tag == 257 || tag == 513 || tag == 514;
    }
}

// The size of a value of this field type as the library counts it: a type it
// does not know counts one byte.
qint64 typeSize(quint16 type)
{
    switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
    }
}

// Byte ranges of the original, joined where they overlap or touch.
class Spans {
public:
    // How many bytes of [from, to) no range holds yet.
    qint64 uncovered(qint64 from, qint64 to) const
    {
        qint64 held = 0;
        for (auto s = first(from); s != spans_.end() && s->first < to; ++s)
            held += std::max<qint64>(0, std::min(to, s->second) - std::max(from, s->first));
        return (to - from) - held;
    }
    void cover(qint64 from, qint64 to)
    {
        auto s = first(from);
        while (s != spans_.end() && s->first <= to) {
            from = std::min(from, s->first);
            to = std::max(to, s->second);
            s = spans_.erase(s);
        }
        spans_.emplace(from, to);
    }
    // The range that holds the byte at `at`: its start and end.
    std::pair<qint64, qint64> holding(qint64 at) const { return *std::prev(spans_.upper_bound(at)); }
    const std::map<qint64, qint64>& ranges() const { return spans_; }

private:
    // The first range that ends at or after from.
    std::map<qint64, qint64>::const_iterator first(qint64 from) const
    {
        auto s = spans_.upper_bound(from);
        if (s != spans_.begin() && std::prev(s)->second >= from)
            --s;
        return s;
    }
    std::map<qint64, qint64> spans_;  // start -> end
};

// The Exif data rebuilt from a TIFF structure: a TIFF of its own that the
// library reads to the same fields as the original. It walks the directories
// as the library does (entry by entry, a pointer's directories where the
// pointer stands, the thumbnail's last) and keeps each one it meets, so that
// one met again is met again in the rebuilt data too: the first, every
// directory of an Exif, GPS, sub-image or interoperability pointer, the
// thumbnail's. Then it lays them out one after the other, behind them the
// values, the bytes that several values share in the original held once.
// Offsets change, so a value or directory the library would not find where
// the original points (outside the data, or running past its end) is pointed
// outside the new data too, and a directory it reads nothing of points at
// the end of the new data.
class ExifRebuild {
public:
    ExifRebuild(ReadAt read, qint64 size, qint64 limit) : read_(std::move(read)), size_(size), limit_(limit) {}

    QByteArray build()
    {
        quint8 header[8];
        if (size_ < 8 || !read_(0, 8, header))
            return whole();
        little_ = header[0] == 'I';
        const quint32 first = u32(header + 4);
        if (header[0] != header[1] || (header[0] != 'I' && header[0] != 'M') || u16(header + 2) != 42
            || first >= size_)
            return QByteArray(reinterpret_cast<const char*>(header), 8); // the library fails on it alike
        out_ = QByteArray(reinterpret_cast<const char*>(header), 4) + QByteArray(4, '\0');
        const int root = directory(first, Image);
        if (root == kNone) {
            out_ += QByteArray(2, '\0'); // a first directory of no entries
            put32(4, 8);
            return out_;
        }
        chooseValues();
        layOut();
        write();
        return out_;
    }

private:
    static constexpr int kMaxDirectories = 64;
    static constexpr quint32 kOutside = 0xFFFFFFFF;
    static constexpr int kNone = -1; // no directory the library reads anything of

    struct Entry {
        quint16 tag, type;
        quint32 count;
        quint8 value[4];
    };
    // A value of more than four bytes: its bytes in the original, or zeros
    // (a maker's note), and its place in the new data.
    struct Value {
        qint64 at, bytes;
        bool zeros;
        bool dropped = false;
        qint64 placed = 0;
    };
    // An entry as handed: its value held in the entry, pointed outside, a
    // value, or the directories below it.
    struct Kept {
        Entry entry;
        enum class Kind { Held, Outside, Valued, Pointer } kind;
        int value = -1;               // Valued: index of values_
        std::vector<int> directories; // Pointer: indexes of directories_ (kNone: none read)
        qint64 list = 0;              // Pointer to several: where their offsets are
    };
    struct Directory {
        int group;
        std::vector<Kept> entries;
        int next = kNone;
        qint64 placed = 0;
        bool link() const { return group == Image || group == Thumbnail; }
        qint64 written(const std::vector<Value>& values) const
        {
            return std::count_if(entries.cbegin(), entries.cend(), [&](const Kept& k) {
                return k.kind != Kept::Kind::Valued || !values[std::size_t(k.value)].dropped;
            });
        }
    };

    // A source too short for a header, handed as it is.
    QByteArray whole()
    {
        QByteArray bytes(size_, '\0');
        if (size_ > 0 && !read_(0, size_, reinterpret_cast<quint8*>(bytes.data())))
            return {};
        return bytes;
    }

    quint16 u16(const quint8* b) const { return little_ ? quint16(b[0] | b[1] << 8) : be16(b); }
    quint32 u32(const quint8* b) const
    {
        return little_ ? quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24 : be32(b);
    }
    void put16(qint64 at, quint32 v)
    {
        out_[at + (little_ ? 0 : 1)] = char(v & 0xFF);
        out_[at + (little_ ? 1 : 0)] = char((v >> 8) & 0xFF);
    }
    void put32(qint64 at, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            out_[at + (little_ ? i : 3 - i)] = char((v >> (8 * i)) & 0xFF);
    }
    // Values of count * size bytes at `at` lie inside the data, as the library
    // requires of a value not held in its entry.
    bool inside(quint32 at, qint64 bytes) const { return at != 0 && at < size_ && bytes <= size_ - at; }

    // The directory at `offset` of the original, first met as `group`: its
    // index in directories_, or kNone.
    int directory(quint32 offset, int group)
    {
        if (const auto met = placed_.find(offset); met != placed_.end())
            return met->second; // the library does not read it again
        placed_[offset] = kNone;
        if (qint64(offset) + 2 > size_ || int(directories_.size()) == kMaxDirectories)
            return kNone;
        std::vector<Entry> entries;
        quint32 next = 0;
        const bool withEntries = group != Gps && group != Interop && group != Mpf;
        if (withEntries) {
            quint8 countBytes[2];
            if (!read_(offset, 2, countBytes))
                return kNone;
            const qint64 declared = u16(countBytes);
            if (declared > 256)
                return kNone; // the library takes no such directory
            // The entries inside the data; the library stops at the first that is not.
            const qint64 available = std::min(declared, (size_ - offset - 2) / 12);
            std::vector<quint8> raw(size_t(12 * available));
            if (!read_(offset + 2, qint64(raw.size()), raw.data()))
                return kNone;
            for (qint64 i = 0; i < available; ++i) {
                const quint8* e = raw.data() + 12 * i;
                Entry entry {u16(e), u16(e + 2), u32(e + 4), {e[8], e[9], e[10], e[11]}};
                if (!keptEntry(group, entry.tag) || entry.count >= 0x10000000)
                    continue; // the library skips an entry of such a count
                if (pointedGroup(group, entry.tag) >= 0
                    && (entry.count == 0 || !(entry.type == 4 || entry.type == 9 || entry.type == 13)))
                    continue; // no directory below
                entries.push_back(entry);
            }
            if (group == Image && available == declared && offset + 2 + 12 * declared + 4 <= size_) {
                quint8 link[4];
                if (read_(offset + 2 + 12 * declared, 4, link))
                    next = u32(link);
            }
        }
        Directory d {group, {}, kNone, 0};
        const qint64 bytes = 2 + 12 * qint64(entries.size()) + (d.link() ? 4 : 0);
        if (fixed_ + bytes > limit_)
            return kNone;
        fixed_ += bytes;
        const int index = int(directories_.size());
        placed_[offset] = index;
        directories_.push_back(d);

        std::vector<Kept> kept;
        for (const Entry& entry : entries) {
            Kept k {entry, Kept::Kind::Held, -1, {}, 0};
            const qint64 valueBytes = qint64(entry.count) * typeSize(entry.type);
            if (const int below = pointedGroup(group, entry.tag); below >= 0) {
                k.kind = Kept::Kind::Pointer;
                k.directories = directoriesBelow(entry, valueBytes, below);
                if (k.directories.size() > 1) {
                    if (fixed_ + 4 * qint64(k.directories.size()) > limit_)
                        k.directories.resize(1);
                    else
                        fixed_ += 4 * qint64(k.directories.size());
                }
            } else if (valueBytes > 4) {
                const quint32 at = u32(entry.value);
                if (!inside(at, valueBytes)) {
                    k.kind = Kept::Kind::Outside; // truncated by the library alike
                } else if (valueBytes <= kValueLimit && group == Exif && entry.tag == kMakerNote) {
                    k.kind = Kept::Kind::Valued;
                    k.value = int(values_.size());
                    values_.push_back({at, valueBytes, true});
                } else if (valueBytes <= kValueLimit && read_(at, valueBytes, nullptr)) {
                    k.kind = Kept::Kind::Valued;
                    k.value = int(values_.size());
                    values_.push_back({at, valueBytes, false});
                }
            }
            if ((k.kind == Kept::Kind::Pointer && k.directories.empty())
                || (k.kind == Kept::Kind::Held && valueBytes > 4)) {
                fixed_ -= 12; // left out
                continue;
            }
            kept.push_back(std::move(k));
        }
        directories_[std::size_t(index)].entries = std::move(kept);
        // The next directory of the first is the thumbnail's; the library
        // follows no other before it (and reads no link of a directory cut short).
        if (next != 0 && next <= size_)
            directories_[std::size_t(index)].next = directory(next, Thumbnail);
        return index;
    }

    // The directories a pointer leads to, the first in `group` and the others
    // in the groups after it: up to nine, none past an offset beyond the data
    // (the library stops there).
    std::vector<int> directoriesBelow(const Entry& entry, qint64 valueBytes, int group)
    {
        const quint32 taken = std::min(entry.count, kMostDirectoriesOfAPointer);
        std::vector<quint8> offsets(4 * size_t(taken));
        if (valueBytes <= 4) {
            std::memcpy(offsets.data(), entry.value, 4);
        } else if (!inside(u32(entry.value), valueBytes) || !read_(u32(entry.value), 4 * qint64(taken), offsets.data())) {
            return {};
        }
        std::vector<int> below;
        for (quint32 i = 0; i < taken; ++i) {
            const quint32 offset = u32(offsets.data() + 4 * i);
            if (offset > size_)
                break;
            below.push_back(directory(offset, group + int(i)));
        }
        return below;
    }

    // Which values the new data holds, in the order the library reads them,
    // as long as it stays within its limit: bytes shared with a value taken
    // before cost nothing more. An entry whose value is left out goes too.
    void chooseValues()
    {
        qint64 total = fixed_;
        for (Value& v : values_) {
            const qint64 more = v.zeros ? v.bytes : spans_.uncovered(v.at, v.at + v.bytes);
            if (total + more > limit_) {
                v.dropped = true;
                total -= 12;
                continue;
            }
            total += more;
            if (!v.zeros)
                spans_.cover(v.at, v.at + v.bytes);
        }
    }

    // Where everything goes: the directories, the lists of directories, the
    // maker's notes, then the bytes of the values.
    void layOut()
    {
        qint64 at = 8;
        for (Directory& d : directories_) {
            d.placed = at;
            at += 2 + 12 * d.written(values_) + (d.link() ? 4 : 0);
        }
        for (Directory& d : directories_) {
            for (Kept& k : d.entries) {
                if (k.kind == Kept::Kind::Pointer && k.directories.size() > 1) {
                    k.list = at;
                    at += 4 * qint64(k.directories.size());
                }
            }
        }
        for (Value& v : values_) {
            if (v.zeros && !v.dropped) {
                v.placed = at;
                at += v.bytes;
            }
        }
        for (const auto& [from, to] : spans_.ranges()) {
            spanPlaced_[from] = at;
            at += to - from;
        }
        for (Value& v : values_) {
            if (!v.zeros && !v.dropped) {
                const auto [from, to] = spans_.holding(v.at);
                v.placed = spanPlaced_.at(from) + (v.at - from);
            }
        }
        end_ = at;
    }

    quint32 placedAt(int directory) const
    {
        return quint32(directory == kNone ? end_ : directories_[std::size_t(directory)].placed);
    }

    void write()
    {
        out_.resize(end_);
        std::fill(out_.begin() + 8, out_.end(), '\0');
        put32(4, placedAt(0));
        for (const Directory& d : directories_) {
            qint64 at = d.placed + 2;
            for (const Kept& k : d.entries) {
                if (k.kind == Kept::Kind::Valued && values_[std::size_t(k.value)].dropped)
                    continue;
                quint32 count = k.entry.count;
                if (k.kind == Kept::Kind::Pointer)
                    count = quint32(k.directories.size());
                put16(at, k.entry.tag);
                put16(at + 2, k.entry.type);
                put32(at + 4, count);
                switch (k.kind) {
                case Kept::Kind::Held:
                    out_.replace(at + 8, 4, reinterpret_cast<const char*>(k.entry.value), 4);
                    break;
                case Kept::Kind::Outside:
                    put32(at + 8, kOutside);
                    break;
                case Kept::Kind::Valued:
                    put32(at + 8, quint32(values_[std::size_t(k.value)].placed));
                    break;
                case Kept::Kind::Pointer:
                    if (count == 1) {
                        put32(at + 8, placedAt(k.directories.front()));
                    } else {
                        put32(at + 8, quint32(k.list));
                        for (quint32 i = 0; i < count; ++i)
                            put32(k.list + 4 * i, placedAt(k.directories[i]));
                    }
                    break;
                }
                at += 12;
            }
            put16(d.placed, quint32((at - d.placed - 2) / 12));
            if (d.link())
                put32(at, d.next == kNone ? 0 : placedAt(d.next));
        }
        for (const auto& [from, to] : spans_.ranges()) {
            if (!read_(from, to - from, reinterpret_cast<quint8*>(out_.data() + spanPlaced_.at(from))))
                return; // read before: never
        }
    }

    const ReadAt read_;
    const qint64 size_;
    const qint64 limit_;
    bool little_ = true;
    QByteArray out_;
    std::unordered_map<quint32, int> placed_;
    std::vector<Directory> directories_;
    std::vector<Value> values_;
    Spans spans_;
    std::map<qint64, qint64> spanPlaced_;
    qint64 fixed_ = 8; // the header, the directories and their lists
    qint64 end_ = 0;
};

// --- JPEG --------------------------------------------------------------------

// The largest Exif data a JPEG segment holds.
constexpr qint64 kSegmentExif = 65535 - 2 - 6;

struct JpegFacts {
    bool hasExif = false;
    QByteArray exif;
    bool hasFrame = false;
    quint16 height = 0, width = 0;
};

bool hasLength(int marker)
{
    return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xDB
        || marker == 0xDD || marker == 0xFE || marker == 0xDA;
}

// The segments before the picture's data as the library goes through them:
// the first Exif segment, the size in the first frame header that gives a
// height, where it stops (the image data, its end, the sixth of the segments
// it looks for, a frame header or profile segment too short), and what makes
// it fail (false: no text): a segment cut by the end of the file, a length
// below 2, a profile whose declared size disagrees with its segments.
// A complete Photoshop block also ends the search there; it is not looked
// for here (no picture holds the other five before its data).
bool scanJpeg(FileBlocks& in, JpegFacts& facts)
{
    const qint64 size = in.size();
    qint64 pos = 2;
    // The next marker: bytes up to an FF passed over, then a run of FF; -1 at
    // the end of the file (or of what may be read).
    const auto nextMarker = [&]() -> int {
        bool marked = false;
        for (;;) {
            qint64 count = 0;
            const quint8* bytes = in.block(pos, count);
            if (!bytes)
                return -1;
            if (!marked) {
                const auto* ff = static_cast<const quint8*>(std::memchr(bytes, 0xFF, size_t(count)));
                if (!ff) {
                    pos += count;
                    continue;
                }
                marked = true;
                const qint64 passed = ff - bytes + 1;
                pos += passed;
                bytes += passed;
                count -= passed;
            }
            for (; count > 0; ++bytes, --count) {
                ++pos;
                if (*bytes != 0xFF)
                    return *bytes;
            }
        }
    };

    int marker = nextMarker();
    if (marker < 0)
        return false;
    int search = 6;
    bool foundXmp = false, foundProfile = false, commentEmpty = true;
    qint64 profileSize = 0;
    quint8 profileStart[4] = {};
    int profileStartLength = 0;
    while (marker != 0xDA && marker != 0xD9 && search > 0) {
        quint32 sizeField = 0;
        if (hasLength(marker)) {
            quint8 b[2];
            if (pos + 2 > size)
                return false;
            if (!in.read(pos, 2, b))
                break;
            sizeField = be16(b);
            if (sizeField < 2)
                return false;
            pos += 2;
        }
        const qint64 length = sizeField > 2 ? sizeField - 2 : 0;
        if (pos + length > size)
            return false;
        quint8 head[32] = {};
        if (!in.read(pos, std::min<qint64>(length, sizeof head), head))
            break;
        if (!facts.hasExif && marker == 0xE1 && sizeField >= 8 && std::memcmp(head, "Exif\0\0", 6) == 0) {
            facts.exif = QByteArray(length - 6, Qt::Uninitialized);
            if (!in.read(pos + 6, length - 6, reinterpret_cast<quint8*>(facts.exif.data())))
                break;
            facts.hasExif = true;
            --search;
        } else if (!foundXmp && marker == 0xE1 && sizeField >= 31
                   && std::memcmp(head, "http://ns.adobe.com/xap/1.0/\0", 29) == 0) {
            foundXmp = true;
            --search;
        } else if (marker == 0xFE && commentEmpty) {
            // Counts while every comment so far is empty (NULs only).
            QByteArray comment(length, Qt::Uninitialized);
            if (!in.read(pos, length, reinterpret_cast<quint8*>(comment.data())))
                break;
            commentEmpty = std::all_of(comment.cbegin(), comment.cend(), [](char c) { return c == '\0'; });
            --search;
        } else if (marker == 0xE2 && sizeField >= 13 && std::memcmp(head, "ICC_PROFILE", 11) == 0) {
            if (sizeField < 2 + 14 + 4)
                break;
            if (!foundProfile) {
                foundProfile = true;
                --search;
            }
            const int chunk = head[12], chunks = head[13];
            qint64 part = sizeField - 2 - 14;
            if (chunk == 1 && chunks == 1) {
                if (be32(head + 14) > part)
                    return false;
                part = be32(head + 14);
            }
            for (qint64 i = 0; i < part && profileStartLength < 4; ++i)
                profileStart[profileStartLength++] = head[14 + i];
            profileSize += part;
            // The whole profile, at its last segment: at least the library's
            // word of 8 bytes, and as long as its first four say.
            if (chunk == chunks && (profileSize < 8 || be32(profileStart) != profileSize))
                return false;
        } else if (facts.height == 0 && ((marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xCF))) {
            if (sizeField < 8)
                break;
            facts.hasFrame = true;
            facts.height = be16(head + 1);
            facts.width = be16(head + 3);
            if (facts.height != 0)
                --search;
        }
        pos += length;
        marker = nextMarker();
        if (marker < 0)
            break;
    }
    return true;
}

LibraryInput jpegInput(FileBlocks& in)
{
    JpegFacts facts;
    if (!scanJpeg(in, facts))
        return {};
    QByteArray bytes("\xFF\xD8", 2);
    if (facts.hasExif) {
        const QByteArray& exif = facts.exif;
        const QByteArray data = ExifRebuild(
            [&exif](qint64 at, qint64 count, quint8* out) {
                if (at < 0 || count < 0 || at > exif.size() || count > exif.size() - at)
                    return false;
                if (out && count > 0) // an empty value has no buffer to copy into
                    std::memcpy(out, exif.constData() + at, size_t(count));
                return true;
            },
            exif.size(), kSegmentExif).build();
        bytes += QByteArray("\xFF\xE1", 2) + bigEndian16(quint32(data.size() + 8)) + QByteArray("Exif\0\0", 6) + data;
    }
    if (facts.hasFrame)
        bytes += QByteArray("\xFF\xC0\x00\x08\x08", 5) + bigEndian16(facts.height) + bigEndian16(facts.width) + '\x01';
    bytes += QByteArray("\xFF\xD9", 2);
    return {LibraryInput::Format::Jpeg, bytes};
}

} // namespace

LibraryInput ReadLibraryInput(const QString& path, const ReadOptions& options)
{
    const detail::CheckedFile file(path);
    if (!file.ok())
        return {};
    if (options.beforeRead)
        options.beforeRead(file.fd());
    try {
        quint8 head[8] = {};
        const qint64 size = file.size();
        FileBlocks first(file.fd(), size, 8);
        if (size >= 2 && first.read(0, 2, head) && head[0] == 0xFF && head[1] == 0xD8) {
            // Segments are passed over by their lengths, only their first
            // bytes read; where they follow one another closely (or filler
            // does), the file is read on in runs.
            FileBlocks in(file.fd(), size, 4096, 64 * 1024);
            return jpegInput(in);
        }
        if (size >= 8 && first.read(0, 8, head)
            && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0)) {
            FileBlocks in(file.fd(), size, 64 * 1024);
            return {LibraryInput::Format::Tiff, ExifRebuild(in.reader(), size, kReadLimit).build()};
        }
        return {};
    } catch (const ReadFailure&) {
        return {};
    }
}

} // namespace EXIF_DATA
