/*
 * Turns the bytes of a medium, a table of contents or a UUID text into a 32-bit volume serial.
 * mediumSerial picks the path: a known file-system name leads to one parser or to the UUID text,
 * while a missing or vague name makes fromContent probe the boot sector, then UDF, then ISO 9660.
 * The parsers see the medium through a ByteSource, whose short or empty reads they turn into "no
 * serial". UDF needs several dependent steps, so the Udf class keeps the block size, anchor,
 * volume descriptor and partitions between them, and its steps must run in order. Audio discs
 * enter separately through tocSerial, and toStored folds a result into the signed form.
 */
#include "platform/volumes/serial.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnell::volumes::serial {

namespace {

// Upper bound of a single read. A longer request comes back short instead of allocating whatever
// length was asked for.
constexpr qint64 kMaxRead = 1 << 20;
constexpr qint64 kIsoStart = 0x8000;
constexpr int kIsoSector = 2048;
// Bounds the descriptor walks of both ISO 9660 and UDF, so a set without a terminator cannot keep
// them reading.
constexpr int kMaxDescriptors = 64;
constexpr quint32 kLeadIn = 150; // the 2-second lead-in, 75 frames a second

// Gives 0 past the end, so a field missing from a short buffer reads as zero. The offset must not
// be negative, since only the upper end is checked.
quint8 u8(const QByteArray& b, qsizetype at) { return at < b.size() ? quint8(b[at]) : 0; }

// Unlike u8, this tells a missing field from a zero one; callers that don't care add value_or(0).
// Bytes 0x34 0x12 give 0x1234.
std::optional<quint32> le16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return std::nullopt;
    return quint32(u8(b, at)) | quint32(u8(b, at + 1)) << 8;
}

std::optional<quint32> le32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return std::nullopt;
    return quint32(u8(b, at)) | quint32(u8(b, at + 1)) << 8 | quint32(u8(b, at + 2)) << 16 |
           quint32(u8(b, at + 3)) << 24;
}

bool hasAt(const QByteArray& b, qsizetype at, const char* text)
{
    const QByteArray t(text);
    return b.size() >= at + t.size() && b.mid(at, t.size()) == t;
}

// A supplementary volume descriptor (version 1) whose escape sequences name
// one of Joliet's UCS-2 levels. The ISO 9660:1999 enhanced descriptor shares
// the type but has version 2.
bool isJoliet(const QByteArray& d)
{
    if (u8(d, 0) != 2 || u8(d, 6) != 1 || !hasAt(d, 88, "%/"))
        return false;
    const quint8 level = u8(d, 90);
    return level == '@' || level == 'C' || level == 'E';
}

// --- UDF ----------------------------------------------------------------------

enum UdfTag : quint32 {
    TagPrimaryVolume = 1,
    TagAnchor = 2,
    TagPointer = 3,
    TagPartition = 5,
    TagLogicalVolume = 6,
    TagTerminator = 8,
    TagFileSet = 256,
    TagFileEntry = 261,
    TagExtendedFileEntry = 266,
};

// A descriptor tag: its identifier, when the tag's own checksum holds.
std::optional<quint32> tagId(const QByteArray& d)
{
    if (d.size() < 16)
        return std::nullopt;
    // The sum runs modulo 256 over the 16 tag bytes except byte 4, which holds the expected
    // result. A block of zeros passes as well and yields identifier 0, which matches none of the
    // tags above, so callers must still compare the identifier.
    quint8 sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = quint8(sum + u8(d, i));
    if (sum != u8(d, 4))
        return std::nullopt;
    return le16(d, 0);
}

bool isTag(const QByteArray& d, quint32 id, std::optional<quint32> location = std::nullopt)
{
    // An empty optional compares unequal to any identifier, so a bad checksum ends here too.
    if (tagId(d) != id)
        return false;
    // A tag records the block it was written for. Comparing it rejects a valid-looking descriptor
    // that is read at the wrong place or with the wrong block size.
    return !location || le32(d, 12) == location;
}

// The logical volume refers to a partition map by its position in the list, so maps of unknown
// form are kept as Unsupported rather than dropped.
struct PartitionMap {
    enum Kind { Plain, Metadata, Virtual, Unsupported } kind = Unsupported;
    quint32 partitionNumber = 0;
    quint32 metadataFile = 0; // block of the metadata file in the underlying partition
};

// What a file entry (or extended file entry) says about its file's data.
struct FileEntry {
    quint8 fileType = 0;
    quint32 allocType = 0; // 0 short, 1 long descriptors, 3 data within the entry
    quint64 infoLength = 0;
    QByteArray ads;        // the allocation descriptors, or the data itself
};

std::optional<FileEntry> fileEntry(const QByteArray& fe, std::optional<quint32> location = std::nullopt)
{
    // Size of the fixed part, which differs between the two entry forms. Its last eight bytes hold
    // the lengths of the two variable areas that follow it, hence base - 8 and base - 4 below.
    qsizetype base = 0;
    if (isTag(fe, TagFileEntry, location))
        base = 176;
    else if (isTag(fe, TagExtendedFileEntry, location))
        base = 216;
    else
        return std::nullopt;
    const quint32 eaLength = le32(fe, base - 8).value_or(0);
    const quint32 adLength = le32(fe, base - 4).value_or(0);
    // Added in 64 bits, because two large 32-bit lengths from a damaged entry could wrap around
    // and pass the test.
    if (quint64(base) + eaLength + adLength > quint64(fe.size()))
        return std::nullopt;
    FileEntry f;
    f.fileType = u8(fe, 27);
    f.allocType = le16(fe, 34).value_or(0) & 7;
    f.infoLength = quint64(le32(fe, 56).value_or(0)) | quint64(le32(fe, 60).value_or(0)) << 32;
    // The extended attributes come first and are skipped; the allocation descriptors follow them
    // directly.
    f.ads = fe.mid(base + eaLength, adLength);
    return f;
}

// The Virtual Allocation Table of a write-once disc: where its entries lie in
// the table file.
struct Vat {
    FileEntry file;
    quint64 first = 0; // byte offset of entry 0
    quint64 end = 0;   // byte offset after the last entry
};

// Finds the File Set Descriptor by way of anchor, volume descriptors and partition map. The
// members are filled along the way and never reset, so an object serves one call of serial(), and
// the source must outlive it.
class Udf {
public:
    explicit Udf(ByteSource& src) : src_(src) {}

    std::optional<quint32> serial()
    {
        // The order matters: findAnchor settles the block size and stores the anchor that
        // readVolumeDescriptors starts from.
        if (!findAnchor() || !readVolumeDescriptors())
            return std::nullopt;
        const auto sector = fileSetSector();
        if (!sector)
            return std::nullopt;
        const QByteArray fsd = block(*sector);
        // A short block must not be summed, as missing bytes would give a different serial. No
        // location is passed to isTag because the tag counts blocks within the partition, while
        // the number at hand is an absolute sector.
        if (fsd.size() < bs_ || !isTag(fsd, TagFileSet))
            return std::nullopt;
        return udfLaneSum(fsd);
    }

private:
    QByteArray block(quint64 n) { return src_.read(qint64(n) * bs_, bs_); }

    bool findAnchor()
    {
        // The block size is unknown until an anchor turns up in block 256, which lies at byte
        // 524288 for 2048-byte blocks and at 131072 for 512-byte ones. The tag must also name
        // block 256, so an anchor met under a wrong size is refused. The size that matches stays
        // in bs_ for all later reads.
        for (const int bs : {2048, 512, 1024, 4096}) {
            bs_ = bs;
            anchor_ = block(256);
            if (anchor_.size() == bs && isTag(anchor_, TagAnchor, 256u))
                return true;
        }
        return false;
    }

    bool readVolumeDescriptors()
    {
        // The anchor gives the extent of the descriptor sequence as a byte length and a first
        // block. A length of 32768 with 2048-byte blocks means at most 16 descriptors.
        quint32 length = le32(anchor_, 16).value_or(0);
        quint32 location = le32(anchor_, 20).value_or(0);
        int followed = 0;
        int read = 0;
        while (length >= quint32(bs_) && read < kMaxDescriptors) {
            const QByteArray d = block(location);
            if (d.size() < bs_)
                break;
            ++read;
            const auto id = tagId(d);
            // An unreadable or misplaced descriptor ends the walk but not the search: what was
            // collected before it still counts, and the return value decides whether it is enough.
            if (!id || le32(d, 12) != location)
                break;
            if (*id == TagTerminator)
                break;
            if (*id == TagPointer) {
                // At most four pointers are followed, so sequences that point at each other come
                // to an end.
                if (++followed > 4)
                    break;
                length = le32(d, 20).value_or(0);
                location = le32(d, 24).value_or(0);
                // Skips the step at the bottom of the loop, since length and location already
                // describe the new extent.
                continue;
            }
            if (*id == TagPartition) {
                const quint32 number = le16(d, 22).value_or(0);
                // The first descriptor of a partition number wins. Both lists grow together, so
                // that one index serves number and start.
                if (!partitions_.contains(number)) {
                    partitions_.append(number);
                    partitionStarts_.append(le32(d, 188).value_or(0));
                }
            } else if (*id == TagLogicalVolume && lvd_.isEmpty()) {
                lvd_ = d;
            }
            // Cannot wrap below zero, because the loop condition guarantees at least one whole
            // block is left.
            length -= quint32(bs_);
            ++location;
        }
        return !lvd_.isEmpty() && !partitions_.isEmpty();
    }

    std::optional<quint32> partitionStart(quint32 number) const
    {
        const qsizetype i = partitions_.indexOf(number);
        return i < 0 ? std::nullopt : std::optional<quint32>(partitionStarts_[i]);
    }

    QList<PartitionMap> partitionMaps() const
    {
        QList<PartitionMap> maps;
        const quint32 count = le32(lvd_, 268).value_or(0);
        qsizetype at = 440;
        for (quint32 i = 0; i < count && i < 64; ++i) {
            const quint8 type = u8(lvd_, at);
            const quint8 len = u8(lvd_, at + 1);
            // Each map states its own length. One below 2 could not even hold its type and length
            // bytes, and 0 would read the same map over and over.
            if (len < 2 || at + len > lvd_.size())
                break;
            PartitionMap m;
            if (type == 1 && len >= 6) {
                m.kind = PartitionMap::Plain;
                m.partitionNumber = le16(lvd_, at + 4).value_or(0);
            } else if (type == 2 && len >= 64) {
                // The metadata and sparable names fill all 23 characters and the virtual one takes
                // 22, so startsWith ignores the byte left over.
                const QByteArray ident = lvd_.mid(at + 5, 23);
                m.partitionNumber = le16(lvd_, at + 38).value_or(0);
                if (ident.startsWith("*UDF Metadata Partition")) {
                    m.kind = PartitionMap::Metadata;
                    m.metadataFile = le32(lvd_, at + 40).value_or(0);
                } else if (ident.startsWith("*UDF Sparable Partition")) {
                    // Sparing remaps only defective packets; the set's
                    // descriptor lies where the plain mapping says.
                    m.kind = PartitionMap::Plain;
                } else if (ident.startsWith("*UDF Virtual Partition")) {
                    m.kind = PartitionMap::Virtual;
                }
            }
            // Appended even when unsupported, or the reference number in fileSetSector would pick
            // the wrong map.
            maps.append(m);
            at += len;
        }
        return maps;
    }

    std::optional<quint32> fileSetSector()
    {
        if (le32(lvd_, 212) != quint32(bs_))
            return std::nullopt; // logical blocks always equal the sector size
        // The File Set Descriptor's address is a block number plus the index of the partition map
        // it is counted in. What the block number means depends on that map's kind.
        const quint32 lbn = le32(lvd_, 252).value_or(0);
        const quint32 ref = le16(lvd_, 256).value_or(0);
        const QList<PartitionMap> maps = partitionMaps();
        if (ref >= quint32(maps.size()))
            return std::nullopt;
        const PartitionMap& m = maps[ref];
        const auto start = partitionStart(m.partitionNumber);
        if (!start)
            return std::nullopt;
        switch (m.kind) {
        // With a partition starting at sector 257, block 0 is sector 257.
        case PartitionMap::Plain: return inPartition(*start, lbn);
        case PartitionMap::Metadata: return throughMetadataFile(*start, m.metadataFile, lbn);
        case PartitionMap::Virtual: return throughVat(*start, lbn);
        case PartitionMap::Unsupported: break;
        }
        return std::nullopt;
    }

    static std::optional<quint32> inPartition(quint32 start, quint64 block)
    {
        // Widened to 64 bits so that a sum beyond 32 bits is refused instead of wrapping to a low
        // sector.
        const quint64 sector = quint64(start) + block;
        return sector <= 0xFFFFFFFFu ? std::optional<quint32>(quint32(sector)) : std::nullopt;
    }

    // The sector holding byte `offset` of a file whose extents lie in the
    // partition starting at `start`; none for data within the entry, a hole or
    // an offset past the recorded extents.
    std::optional<quint32> sectorOf(const FileEntry& f, quint32 start, quint64 offset) const
    {
        // Short and long descriptors both keep the length at byte 0 and the block number at byte
        // 4, so the loop differs only in its stride.
        const qsizetype adSize = f.allocType == 0 ? 8 : f.allocType == 1 ? 16 : 0;
        if (adSize == 0)
            return std::nullopt;
        quint64 first = 0; // file offset of the current extent
        for (qsizetype at = 0; at + adSize <= f.ads.size(); at += adSize) {
            // The top two bits give the extent's kind and the low 30 its length in bytes. A zero
            // length or kind 3 ends the list.
            const quint32 raw = le32(f.ads, at).value_or(0);
            const quint32 kind = raw >> 30;
            const quint64 bytes = raw & 0x3FFFFFFFu;
            if (bytes == 0 || kind == 3)
                break;
            // Every extent but the last fills whole blocks.
            const quint64 span = (bytes + quint64(bs_) - 1) / quint64(bs_) * quint64(bs_);
            // With 2048-byte blocks and extents of 4096 bytes at block 10 and 2048 bytes at block
            // 50, offset 5000 passes the first extent and falls 904 bytes into the second, so
            // block 50 of the partition is the answer.
            if (offset < first + span) {
                // Tested only once the extent is found, because unrecorded extents still take up
                // file offsets and must be counted when passed over.
                if (kind != 0)
                    return std::nullopt; // not recorded
                return inPartition(start, quint64(le32(f.ads, at + 4).value_or(0)) + (offset - first) / quint64(bs_));
            }
            first += span;
        }
        return std::nullopt;
    }

    // n bytes (a few) of a file's data from `offset` on.
    std::optional<QByteArray> fileBytes(const FileEntry& f, quint32 start, quint64 offset, int n)
    {
        // Compares by subtraction, after making sure it cannot go below zero, so a huge offset
        // cannot overflow the test.
        if (offset > f.infoLength || quint64(n) > f.infoLength - offset)
            return std::nullopt;
        if (f.allocType == 3) {
            if (offset + quint64(n) > quint64(f.ads.size()))
                return std::nullopt;
            return f.ads.mid(qsizetype(offset), n);
        }
        QByteArray out;
        while (out.size() < n) {
            const quint64 at = offset + quint64(out.size());
            const auto sector = sectorOf(f, start, at);
            if (!sector)
                return std::nullopt;
            const QByteArray b = block(*sector);
            if (b.size() < bs_)
                return std::nullopt;
            // A range may cross a block border: 4 bytes from offset 2046 take 2 from one 2048-byte
            // block and 2 from the next. The next block is looked up afresh, as it may lie in
            // another extent.
            const qsizetype within = qsizetype(at % quint64(bs_));
            out += b.mid(within, std::min<qsizetype>(n - out.size(), bs_ - within));
        }
        return out;
    }

    // The metadata partition is the content of the metadata file: find the
    // extent holding the block and map it into the underlying partition.
    std::optional<quint32> throughMetadataFile(quint32 start, quint32 fileBlock, quint32 lbn)
    {
        const auto f = fileEntry(block(quint64(start) + fileBlock));
        if (!f)
            return std::nullopt;
        // Block lbn of the metadata partition is byte lbn * bs_ of the file, so block 32 with
        // 2048-byte blocks is looked up at offset 65536.
        return sectorOf(*f, start, quint64(lbn) * quint64(bs_));
    }

    // A table file at block b of the partition: UDF 2.00 and later mark it by
    // its file type (a header, then the entries); UDF 1.50 by the identifier
    // after its entries.
    std::optional<Vat> vatAt(quint32 start, quint64 b)
    {
        // b is an absolute sector while the entry's tag counts from the partition start. This
        // keeps the subtraction below from wrapping and its result within 32 bits.
        if (b < start || b - start > 0xFFFFFFFFu)
            return std::nullopt;
        const auto f = fileEntry(block(b), quint32(b - start));
        if (!f)
            return std::nullopt;
        Vat v;
        v.file = *f;
        if (f->fileType == 248) {
            // The header begins with its own length, which is where the entries start. A length
            // that is too small or runs past the file means this is no usable table.
            const auto header = fileBytes(*f, start, 0, 2);
            const quint32 headerLength = header ? le16(*header, 0).value_or(0) : 0;
            if (headerLength < 152 || headerLength > f->infoLength)
                return std::nullopt;
            v.first = headerLength;
            v.end = f->infoLength;
            return v;
        }
        if (f->fileType == 0 && f->infoLength >= 36) {
            const auto ident = fileBytes(*f, start, f->infoLength - 36, 36);
            // The identifier text starts one byte into the 36-byte trailer.
            if (!ident || !ident->mid(1).startsWith("*UDF Virtual Alloc Tbl"))
                return std::nullopt;
            v.first = 0;
            // The trailer is not part of the entries: a file of 2084 bytes holds 2048 bytes of
            // them, which is 512 entries.
            v.end = f->infoLength - 36;
            return v;
        }
        return std::nullopt;
    }

    // A virtual block of a write-once disc through the newest table, which is
    // written last: at the end of the recording, give or take the few blocks
    // a drive counts past it.
    std::optional<quint32> throughVat(quint32 start, quint32 lbn)
    {
        const qint64 size = src_.size();
        // Also catches the -1 of a source that cannot tell its size; without an end there is
        // nowhere to look for the table.
        if (size < bs_)
            return std::nullopt;
        const quint64 last = quint64(size / bs_) - 1;
        // Tries the last eight blocks from the end backwards. The test against last keeps the
        // unsigned subtraction from wrapping on a tiny medium.
        for (quint64 back = 0; back < 8 && back <= last; ++back) {
            const auto vat = vatAt(start, last - back);
            if (!vat)
                continue;
            // Entries are four bytes each. The first table found decides: if it lacks the block,
            // older tables are not consulted.
            const quint64 at = vat->first + quint64(lbn) * 4;
            if (at + 4 > vat->end)
                return std::nullopt;
            const auto entry = fileBytes(vat->file, start, at, 4);
            // A failed read takes the same value as an unused entry, so one test handles both.
            const quint32 target = entry ? le32(*entry, 0).value_or(0xFFFFFFFFu) : 0xFFFFFFFFu;
            if (target == 0xFFFFFFFFu)
                return std::nullopt; // an unused entry
            return inPartition(start, target);
        }
        return std::nullopt;
    }

    ByteSource& src_;
    int bs_ = 2048;
    QByteArray anchor_;
    QByteArray lvd_;
    // Parallel to partitionStarts_: the same index gives a partition's number and its first
    // sector.
    QList<quint32> partitions_;
    QList<quint32> partitionStarts_;
};

QString lower(const QString& s) { return s.trimmed().toLower(); }

// Expects a name already passed through lower(), as does isNtfsName.
bool isFatName(const QString& t)
{
    return t == QLatin1String("vfat") || t == QLatin1String("msdos") || t == QLatin1String("fat") ||
           t == QLatin1String("fat12") || t == QLatin1String("fat16") || t == QLatin1String("fat32") ||
           t == QLatin1String("umsdos");
}

bool isNtfsName(const QString& t)
{
    return t == QLatin1String("ntfs") || t == QLatin1String("ntfs3") || t == QLatin1String("ntfs-3g");
}

bool isOpticalName(const QString& t) { return t == QLatin1String("iso9660") || t == QLatin1String("udf"); }

std::optional<quint32> fromContent(ByteSource& src)
{
    const QByteArray boot = src.read(0, 512);
    if (auto s = ntfsSerial(boot))
        return s;
    if (auto s = exfatSerial(boot))
        return s;
    // The FAT test is a plausibility check rather than a signature, so it comes after the two
    // exact ones. Once it accepts the sector its answer is final, even when no serial field
    // exists, and the optical formats are not tried.
    if (!fatKind(boot).isEmpty())
        return fatSerial(boot);
    if (auto s = udfSerial(src))
        return s;
    return isoSerial(src);
}

} // namespace

QByteArray MemorySource::read(qint64 offset, qint64 length)
{
    if (offset < 0 || length <= 0 || offset >= bytes_.size())
        return {};
    return bytes_.mid(offset, std::min(length, kMaxRead));
}

QByteArray FdSource::read(qint64 offset, qint64 length)
{
    if (offset < 0 || length <= 0 || fd_ < 0)
        return {};
    // The buffer starts uninitialized, so the truncate at the end is what keeps unread bytes from
    // reaching the caller.
    QByteArray out(std::min(length, kMaxRead), Qt::Uninitialized);
    qint64 done = 0;
    while (done < out.size()) {
        // pread may deliver less than asked, hence the loop, and it leaves the descriptor's file
        // position alone.
        const ssize_t n = ::pread(fd_, out.data() + done, size_t(out.size() - done), off_t(base_ + offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and errors alike stop the loop, and the bytes read so far are still
        // returned.
        if (n <= 0)
            break;
        done += n;
    }
    out.truncate(done);
    return out;
}

qint64 FdSource::size()
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    qint64 bytes = -1;
    if (S_ISREG(st.st_mode)) {
        bytes = st.st_size;
    } else if (S_ISBLK(st.st_mode)) {
        // An optical drive reports where the recording ends (a write-once
        // disc's last written block); any block device its capacity.
        long lastWritten = 0;
        quint64 capacity = 0;
        // Asked first because a device's capacity may lie beyond the recording, and throughVat
        // needs the recording's end. Devices that refuse the request fall through to the capacity.
        if (::ioctl(fd_, CDROM_LAST_WRITTEN, &lastWritten) == 0 && lastWritten > 0)
            bytes = qint64(lastWritten) * 2048;
        else if (::ioctl(fd_, BLKGETSIZE64, &capacity) == 0)
            bytes = qint64(std::min<quint64>(capacity, quint64(std::numeric_limits<qint64>::max())));
    }
    // Reports the length from base_ on, to match the offsets read() takes. A base past the end
    // counts as unknown.
    return bytes < base_ ? -1 : bytes - base_;
}

QString fatKind(const QByteArray& b)
{
    if (b.size() < 512 || hasAt(b, 3, "NTFS    ") || hasAt(b, 3, "EXFAT   "))
        return {};
    // A FAT boot sector begins with a jump instruction, of which these are the two opcodes.
    if (u8(b, 0) != 0xEB && u8(b, 0) != 0xE9)
        return {};
    const quint32 bytesPerSector = le16(b, 0x0B).value_or(0);
    const quint8 perCluster = u8(b, 0x0D);
    if (bytesPerSector != 512 && bytesPerSector != 1024 && bytesPerSector != 2048 && bytesPerSector != 4096)
        return {};
    // Sectors per cluster must be a power of two: 8 & 7 is 0 and passes, 12 & 11 is 8 and fails.
    if (perCluster == 0 || (perCluster & (perCluster - 1)) != 0)
        return {};
    if (le16(b, 0x0E).value_or(0) == 0 || u8(b, 0x10) == 0)
        return {};
    // FAT32 leaves the 16-bit table size at zero and uses the 32-bit one. Both are needed for the
    // verdict, otherwise the sector counts as plain FAT.
    const bool fat32 = le16(b, 0x16).value_or(0) == 0 && le32(b, 0x24).value_or(0) != 0;
    return fat32 ? QStringLiteral("FAT32") : QStringLiteral("FAT");
}

std::optional<quint32> fatSerial(const QByteArray& b)
{
    const QString kind = fatKind(b);
    if (kind.isEmpty())
        return std::nullopt;
    // Without the extended boot signature the volume ID field does not exist.
    const qsizetype sig = kind == QLatin1String("FAT32") ? 0x42 : 0x26;
    // Either signature value announces the volume ID, which follows in the next four bytes.
    if (u8(b, sig) != 0x29 && u8(b, sig) != 0x28)
        return std::nullopt;
    return le32(b, sig + 1);
}

std::optional<quint32> exfatSerial(const QByteArray& b)
{
    if (!hasAt(b, 3, "EXFAT   "))
        return std::nullopt;
    return le32(b, 0x64);
}

std::optional<quint32> ntfsSerial(const QByteArray& b)
{
    if (!hasAt(b, 3, "NTFS    "))
        return std::nullopt;
    // The serial is stored little-endian, so its first four bytes are the low half.
    return le32(b, 0x48);
}

static std::array<quint8, 4> lanes(const QByteArray& sector)
{
    std::array<quint8, 4> l{};
    // Bytes 1 2 3 4 5 give the lanes 6 2 3 4, since the fifth byte lands in lane 0 again.
    for (qsizetype i = 0; i < sector.size(); ++i)
        l[size_t(i % 4)] = quint8(l[size_t(i % 4)] + quint8(sector[i]));
    return l;
}

quint32 isoLaneSum(const QByteArray& sector)
{
    const auto l = lanes(sector);
    // The lanes 6 2 3 4 become 0x06020304 here and 0x04030206 in udfLaneSum.
    return quint32(l[0]) << 24 | quint32(l[1]) << 16 | quint32(l[2]) << 8 | quint32(l[3]);
}

quint32 udfLaneSum(const QByteArray& sector)
{
    const auto l = lanes(sector);
    return quint32(l[3]) << 24 | quint32(l[2]) << 16 | quint32(l[1]) << 8 | quint32(l[0]);
}

std::optional<quint32> isoSerial(ByteSource& src)
{
    QByteArray primary;
    QByteArray joliet;
    for (int i = 0; i < kMaxDescriptors; ++i) {
        const QByteArray d = src.read(kIsoStart + qint64(i) * kIsoSector, kIsoSector);
        // A primary descriptor found earlier does not help if the set breaks off, because a Joliet
        // one that would take precedence might have followed.
        if (d.size() < kIsoSector || !hasAt(d, 1, "CD001"))
            return std::nullopt; // the set ends before its terminator
        const int type = u8(d, 0);
        if (type == 255) {
            if (primary.isEmpty())
                return std::nullopt; // no ISO 9660 volume without its primary descriptor
            return isoLaneSum(joliet.isEmpty() ? primary : joliet);
        }
        // The first descriptor of each sort is kept. The choice between them waits for the
        // terminator, so their order on the disc does not matter.
        if (type == 1 && primary.isEmpty())
            primary = d;
        else if (type == 2 && joliet.isEmpty() && isJoliet(d))
            joliet = d;
    }
    return std::nullopt;
}

std::optional<quint32> udfSerial(ByteSource& src) { return Udf(src).serial(); }

std::optional<quint32> tocSerial(const Toc& toc)
{
    const qsizetype n = toc.trackStarts.size();
    if (n == 0 || n > 99)
        return std::nullopt;
    // Comes to 450000 blocks; this limit also keeps the additions below far from overflow.
    constexpr qint32 kMaxLba = 100 * 60 * 75; // beyond the two-digit minute of an address
    qint32 previous = -1;
    for (const qint32 lba : toc.trackStarts) {
        // Starts must rise strictly, so duplicates and unordered tables are refused.
        if (lba < 0 || lba >= kMaxLba || lba <= previous)
            return std::nullopt;
        previous = lba;
    }
    if (toc.leadout <= previous || toc.leadout >= kMaxLba)
        return std::nullopt;
    quint32 sum = 0;
    for (const qint32 lba : toc.trackStarts) {
        const quint32 f = quint32(lba) + kLeadIn;
        // Packs each start as minute, second and frame, one byte each. Starts 0 and 15000 become
        // 150 and 15150 frames, that is 0:02:00 and 3:22:00, or 0x000200 and 0x031600, which add
        // up to 0x031800.
        sum += (f / (75 * 60)) << 16 | ((f / 75) % 60) << 8 | (f % 75);
    }
    // Discs with one or two tracks also add the first track's frame part and the length up to the
    // lead-out. One track at 0 with the lead-out at 200000 gives 512 + 0 + 200000 = 200512.
    if (n < 3) {
        const quint32 first = quint32(toc.trackStarts[0]);
        sum += (first + kLeadIn) % 75;
        sum += quint32(toc.leadout) - first;
    }
    return sum;
}

std::optional<quint32> uuidSerial(const QString& uuid, const QString& fsType)
{
    QString hex = uuid.trimmed();
    // NTFS gives its 64-bit serial as 16 hexadecimal digits without dashes,
    // also where only the mount's "fuseblk" names the file system.
    const bool ntfsStyle = isNtfsName(lower(fsType)) || (hex.size() == 16 && !hex.contains(QLatin1Char('-')));
    hex.remove(QLatin1Char('-'));
    if (hex.size() < 8)
        return std::nullopt;
    // Checks the whole text, not just the eight digits used, so a malformed UUID gives no serial.
    for (const QChar c : hex)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    // "0123456789ABCDEF" gives 0x89ABCDEF in the NTFS style, while "ABCD-1234" gives 0xABCD1234.
    const QString part = ntfsStyle && hex.size() == 16 ? hex.right(8) : hex.left(8);
    bool ok = false;
    const quint32 v = part.toUInt(&ok, 16);
    return ok ? std::optional<quint32>(v) : std::nullopt;
}

std::optional<quint32> mediumSerial(ByteSource& src, const QString& fsType, const QString& uuid)
{
    const QString t = lower(fsType);
    // These names say nothing about the format, so the content decides and the UUID is the
    // fallback.
    if (t.isEmpty() || t == QLatin1String("fuseblk") || t == QLatin1String("auto")) {
        if (auto s = fromContent(src))
            return s;
        return uuidSerial(uuid, t);
    }
    // From here on a named type is binding: if its parser finds nothing, neither the other formats
    // nor the UUID are tried.
    if (isFatName(t))
        return fatSerial(src.read(0, 512));
    if (t == QLatin1String("exfat"))
        return exfatSerial(src.read(0, 512));
    if (isNtfsName(t))
        return ntfsSerial(src.read(0, 512));
    if (isOpticalName(t)) {
        if (auto s = udfSerial(src))
            return s;
        return isoSerial(src);
    }
    // For the remaining types the medium is not read at all; the serial comes from the UUID alone.
    return uuidSerial(uuid, t);
}

qint32 toStored(std::optional<quint32> serial)
{
    if (!serial || *serial == 0)
        return -1;
    // Keeps the bit pattern, so serials from 0x80000000 up turn negative: 0x89ABCDEF is stored as
    // -1985229329.
    return qint32(*serial);
}

} // namespace tarnell::volumes::serial
