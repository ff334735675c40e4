/*
 * Digs the file version out of a Windows program image through a read function supplied by the
 * caller. load() checks the headers and keeps the resource address and the section table;
 * version() relies on both, so load() must have succeeded first. The search goes down the resource
 * tree by type, name and language to a leaf, turns the leaf's address into a file offset with
 * offsetOf() and decodes the fixed block found there. A failed read or check ends in an empty
 * text.
 */
#include "folderscanner/peversion.h"

#include <array>
#include <optional>
#include <vector>

namespace QLXFolderScanner::detail {

namespace {

constexpr std::uint32_t kVersionType = 16;       // RT_VERSION
constexpr std::uint32_t kVersionName = 1;        // VS_VERSION_INFO
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::size_t kFixedSize = 52;           // VS_FIXEDFILEINFO
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kEntriesPerRead = 256;

// Puts the bytes together low byte first, so neither the host's byte order nor alignment matters:
// 0B 01 gives 0x10B.
std::uint16_t u16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// load() fills these by position, so the order of the fields must match its braces.
struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

class Image {
public:
    explicit Image(const ReadAt& read) : read_(read) {}

    bool load()
    {
        std::array<unsigned char, 64> dos{};
        if (!read_(0, dos.data(), dos.size()) || dos[0] != 'M' || dos[1] != 'Z')
            return false;
        // The last field of the DOS header holds the offset of the PE signature; 64 bits keep the
        // sums below from wrapping.
        const std::uint64_t pe = u32(&dos[0x3C]);
        std::array<unsigned char, 24> coff{};
        if (!read_(pe, coff.data(), coff.size()) || coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 ||
            coff[3] != 0)
            return false;
        // The four signature bytes are part of this buffer, so each COFF field sits 4 further on,
        // and the optional header starts at pe + 24.
        const std::size_t sectionCount = u16(&coff[6]);
        const std::size_t optionalSize = u16(&coff[20]);

        // The optional header: its magic says where the data directories start.
        std::array<unsigned char, 2> magic{};
        if (optionalSize < magic.size() || !read_(pe + 24, magic.data(), magic.size()))
            return false;
        std::size_t countAt = 0;
        if (u16(magic.data()) == 0x10B)
            countAt = 92;
        else if (u16(magic.data()) == 0x20B)
            countAt = 108;
        else
            return false;
        // A 32-bit image gives 92 + 4 + 16 = 112, a 64-bit one 108 + 4 + 16 = 128; the two
        // directories passed over are export and import.
        const std::size_t resourceAt = countAt + 4 + 2 * 8; // the third directory
        if (optionalSize < resourceAt + 8)
            return false;
        std::array<unsigned char, 4> count{};
        std::array<unsigned char, 8> dir{};
        if (!read_(pe + 24 + countAt, count.data(), count.size()) || u32(count.data()) < 3 ||
            !read_(pe + 24 + resourceAt, dir.data(), dir.size()))
            return false;
        resourceRva_ = u32(&dir[0]);
        if (resourceRva_ == 0 || u32(&dir[4]) == 0)
            return false;

        // The 16-bit count bounds this at 65535 * 40 bytes, about 2.6 MB, whatever the file
        // claims.
        std::vector<unsigned char> table(sectionCount * 40);
        if (!table.empty() && !read_(pe + 24 + optionalSize, table.data(), table.size()))
            return false;
        sections_.reserve(sectionCount);
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const unsigned char* s = &table[i * 40];
            sections_.push_back({u32(s + 12), u32(s + 8), u32(s + 16), u32(s + 20)});
        }
        return true;
    }

    // The file offset of `size` bytes at an address of the loaded image, when
    // they all lie in the stored data of one section.
    std::optional<std::uint64_t> offsetOf(std::uint64_t rva, std::uint64_t size) const
    {
        for (const Section& s : sections_) {
            const std::uint64_t span = s.virtualSize ? s.virtualSize : s.rawSize;
            if (rva < s.virtualAddress || rva - s.virtualAddress >= span)
                continue;
            const std::uint64_t into = rva - s.virtualAddress;
            // The part of a section beyond its stored size exists just in memory, so the file has
            // nothing to read there. Otherwise, with a section at 0x2000 stored at 0x600, address
            // 0x2010 gives 0x610.
            if (into + size > s.rawSize)
                return std::nullopt;
            return std::uint64_t(s.rawOffset) + into;
        }
        return std::nullopt;
    }

    // The data field of the entry of a resource directory whose id is `id`
    // (any entry when `id` is empty); `dirOffset` is relative to the resource base.
    std::optional<std::uint32_t> findEntry(std::uint64_t base, std::uint32_t dirOffset,
                                           std::optional<std::uint32_t> id) const
    {
        std::array<unsigned char, 16> head{};
        if (!read_(base + dirOffset, head.data(), head.size()))
            return std::nullopt;
        const std::size_t named = u16(&head[12]);
        const std::size_t total = named + u16(&head[14]);
        // Entries with an id follow the named ones; no need to read those.
        std::size_t i = id ? named : 0;
        std::array<unsigned char, kEntriesPerRead * 8> chunk{};
        // Two 16-bit counts bound this at 131070 entries, read in blocks of up to 2048 bytes.
        while (i < total) {
            const std::size_t n = std::min(kEntriesPerRead, total - i);
            if (!read_(base + dirOffset + 16 + std::uint64_t(i) * 8, chunk.data(), n * 8))
                return std::nullopt;
            for (std::size_t k = 0; k < n; ++k) {
                const std::uint32_t name = u32(&chunk[k * 8]);
                // A set high bit means the entry is named by a string, so its value is no id.
                if (!id || ((name & kHighBit) == 0 && name == *id))
                    return u32(&chunk[k * 8 + 4]);
            }
            i += n;
        }
        return std::nullopt;
    }

    QString version() const
    {
        const std::optional<std::uint64_t> base = offsetOf(resourceRva_, 16);
        if (!base)
            return {};
        // Type, then name, then language: a fixed depth, so a directory that
        // points back at itself cannot loop.
        const std::optional<std::uint32_t> type = findEntry(*base, 0, kVersionType);
        // In the data field the high bit says that the offset leads to another directory rather
        // than to a leaf; it is masked off before use.
        if (!type || !(*type & kHighBit))
            return {};
        const std::optional<std::uint32_t> name = findEntry(*base, *type & ~kHighBit, kVersionName);
        if (!name || !(*name & kHighBit))
            return {};
        const std::optional<std::uint32_t> language = findEntry(*base, *name & ~kHighBit, std::nullopt);
        if (!language || (*language & kHighBit))
            return {};

        std::array<unsigned char, 8> leaf{};
        if (!read_(*base + *language, leaf.data(), leaf.size()))
            return {};
        // Unlike the directory offsets, this is an address in the loaded image, so fixedVersion()
        // has to map it through offsetOf() again.
        const std::uint32_t dataRva = u32(&leaf[0]);
        const std::uint32_t dataSize = u32(&leaf[4]);
        return fixedVersion(dataRva, dataSize);
    }

private:
    // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" in
    // UTF-16 with its NUL, padding to 32 bits, then the fixed file information.
    QString fixedVersion(std::uint32_t rva, std::uint32_t size) const
    {
        constexpr std::size_t kMaxHead = 256;
        const std::size_t want = std::min<std::size_t>(size, kMaxHead);
        if (want < 6)
            return {};
        const std::optional<std::uint64_t> at = offsetOf(rva, want);
        if (!at)
            return {};
        std::array<unsigned char, kMaxHead> data{};
        if (!read_(*at, data.data(), want))
            return {};
        // Takes the smaller of the declared length and the bytes read, so the checks below stay
        // inside the filled part of data.
        const std::size_t length = std::min<std::size_t>(u16(&data[0]), want);
        if (u16(&data[2]) < kFixedSize)
            return {};
        std::size_t pos = 6;
        // Steps over the key to its NUL. Its 15 letters take 30 bytes, so pos goes from 6 to 36,
        // and 36 + 2 + 3 = 41 rounded down to a multiple of 4 is 40. Without a NUL, pos ends too
        // close to length and the size test below fails.
        while (pos + 2 <= length && u16(&data[pos]) != 0)
            pos += 2;
        pos = (pos + 2 + 3) & ~std::size_t(3);
        if (pos + kFixedSize > length || u32(&data[pos]) != kFixedSignature)
            return {};
        // Each word packs two parts, high half first: 0x00060001 and 0x1DB10000 give "6.1.7601.0".
        const std::uint32_t ms = u32(&data[pos + 8]);
        const std::uint32_t ls = u32(&data[pos + 12]);
        return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
    }

    const ReadAt& read_;
    std::uint32_t resourceRva_ = 0;
    std::vector<Section> sections_;
};

} // namespace

QString peFileVersion(const ReadAt& read)
{
    Image image(read);
    if (!image.load())
        return {};
    return image.version();
}

} // namespace QLXFolderScanner::detail
