#include "platform/volumes/serial.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <unistd.h>

namespace tarnell::volumes::serial {

namespace {

constexpr qint64 kMaxRead = 1 << 20;
constexpr qint64 kIsoStart = 0x8000;
constexpr int kIsoSector = 2048;
constexpr int kMaxDescriptors = 64;
constexpr quint32 kLeadIn = 150; // the 2-second lead-in, 75 frames a second

quint8 u8(const QByteArray& b, qsizetype at) { return at < b.size() ? quint8(b[at]) : 0; }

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
    if (tagId(d) != id)
        return false;
    return !location || le32(d, 12) == location;
}

struct PartitionMap {
    enum Kind { Plain, Metadata, Unsupported } kind = Unsupported;
    quint32 partitionNumber = 0;
    quint32 metadataFile = 0; // block of the metadata file in the underlying partition
};

class Udf {
public:
    explicit Udf(ByteSource& src) : src_(src) {}

    std::optional<quint32> serial()
    {
        if (!findAnchor() || !readVolumeDescriptors())
            return std::nullopt;
        const auto sector = fileSetSector();
        if (!sector)
            return std::nullopt;
        const QByteArray fsd = block(*sector);
        if (fsd.size() < bs_ || !isTag(fsd, TagFileSet))
            return std::nullopt;
        return udfLaneSum(fsd);
    }

private:
    QByteArray block(quint64 n) { return src_.read(qint64(n) * bs_, bs_); }

    bool findAnchor()
    {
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
            if (!id || le32(d, 12) != location)
                break;
            if (*id == TagTerminator)
                break;
            if (*id == TagPointer) {
                if (++followed > 4)
                    break;
                length = le32(d, 20).value_or(0);
                location = le32(d, 24).value_or(0);
                continue;
            }
            if (*id == TagPartition) {
                const quint32 number = le16(d, 22).value_or(0);
                if (!partitions_.contains(number)) {
                    partitions_.append(number);
                    partitionStarts_.append(le32(d, 188).value_or(0));
                }
            } else if (*id == TagLogicalVolume && lvd_.isEmpty()) {
                lvd_ = d;
            }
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
            if (len < 2 || at + len > lvd_.size())
                break;
            PartitionMap m;
            if (type == 1 && len >= 6) {
                m.kind = PartitionMap::Plain;
                m.partitionNumber = le16(lvd_, at + 4).value_or(0);
            } else if (type == 2 && len >= 64) {
                const QByteArray ident = lvd_.mid(at + 5, 23);
                m.partitionNumber = le16(lvd_, at + 38).value_or(0);
                if (ident.startsWith("*UDF Metadata Partition")) {
                    m.kind = PartitionMap::Metadata;
                    m.metadataFile = le32(lvd_, at + 40).value_or(0);
                } else if (ident.startsWith("*UDF Sparable Partition")) {
                    // Sparing remaps only defective packets; the set's
                    // descriptor lies where the plain mapping says.
                    m.kind = PartitionMap::Plain;
                }
            }
            maps.append(m);
            at += len;
        }
        return maps;
    }

    std::optional<quint32> fileSetSector()
    {
        if (le32(lvd_, 212) != quint32(bs_))
            return std::nullopt; // logical blocks always equal the sector size
        const quint32 lbn = le32(lvd_, 252).value_or(0);
        const quint32 ref = le16(lvd_, 256).value_or(0);
        const QList<PartitionMap> maps = partitionMaps();
        if (ref >= quint32(maps.size()))
            return std::nullopt;
        const PartitionMap& m = maps[ref];
        const auto start = partitionStart(m.partitionNumber);
        if (!start || m.kind == PartitionMap::Unsupported)
            return std::nullopt;
        if (m.kind == PartitionMap::Plain)
            return quint64(*start) + lbn <= 0xFFFFFFFFu ? std::optional<quint32>(*start + lbn) : std::nullopt;
        return throughMetadataFile(*start, m.metadataFile, lbn);
    }

    // The metadata partition is the content of the metadata file: find the
    // extent holding the block and map it into the underlying partition.
    std::optional<quint32> throughMetadataFile(quint32 start, quint32 fileBlock, quint32 lbn)
    {
        const QByteArray fe = block(quint64(start) + fileBlock);
        qsizetype adStart = 0;
        quint32 adLength = 0;
        if (isTag(fe, TagFileEntry)) {
            adStart = 176 + qsizetype(le32(fe, 168).value_or(0));
            adLength = le32(fe, 172).value_or(0);
        } else if (isTag(fe, TagExtendedFileEntry)) {
            adStart = 216 + qsizetype(le32(fe, 208).value_or(0));
            adLength = le32(fe, 212).value_or(0);
        } else {
            return std::nullopt;
        }
        const quint32 allocType = le16(fe, 34).value_or(0) & 7;
        const qsizetype adSize = allocType == 0 ? 8 : allocType == 1 ? 16 : 0;
        if (adSize == 0 || adStart < 0 || adStart + qsizetype(adLength) > fe.size())
            return std::nullopt;
        quint64 first = 0; // first block of the current extent within the metadata partition
        for (qsizetype at = adStart; at + adSize <= adStart + qsizetype(adLength); at += adSize) {
            const quint32 raw = le32(fe, at).value_or(0);
            const quint32 kind = raw >> 30;
            const quint64 bytes = raw & 0x3FFFFFFFu;
            if (bytes == 0 || kind == 3)
                break;
            const quint64 blocks = (bytes + quint64(bs_) - 1) / quint64(bs_);
            if (lbn < first + blocks) {
                if (kind == 2)
                    return std::nullopt; // a hole: not recorded anywhere
                const quint64 sector = quint64(start) + le32(fe, at + 4).value_or(0) + (lbn - first);
                return sector <= 0xFFFFFFFFu ? std::optional<quint32>(quint32(sector)) : std::nullopt;
            }
            first += blocks;
        }
        return std::nullopt;
    }

    ByteSource& src_;
    int bs_ = 2048;
    QByteArray anchor_;
    QByteArray lvd_;
    QList<quint32> partitions_;
    QList<quint32> partitionStarts_;
};

QString lower(const QString& s) { return s.trimmed().toLower(); }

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
    QByteArray out(std::min(length, kMaxRead), Qt::Uninitialized);
    qint64 done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, size_t(out.size() - done), off_t(base_ + offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    out.truncate(done);
    return out;
}

QString fatKind(const QByteArray& b)
{
    if (b.size() < 512 || hasAt(b, 3, "NTFS    ") || hasAt(b, 3, "EXFAT   "))
        return {};
    if (u8(b, 0) != 0xEB && u8(b, 0) != 0xE9)
        return {};
    const quint32 bytesPerSector = le16(b, 0x0B).value_or(0);
    const quint8 perCluster = u8(b, 0x0D);
    if (bytesPerSector != 512 && bytesPerSector != 1024 && bytesPerSector != 2048 && bytesPerSector != 4096)
        return {};
    if (perCluster == 0 || (perCluster & (perCluster - 1)) != 0)
        return {};
    if (le16(b, 0x0E).value_or(0) == 0 || u8(b, 0x10) == 0)
        return {};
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
    return le32(b, 0x48);
}

static std::array<quint8, 4> lanes(const QByteArray& sector)
{
    std::array<quint8, 4> l{};
    for (qsizetype i = 0; i < sector.size(); ++i)
        l[size_t(i % 4)] = quint8(l[size_t(i % 4)] + quint8(sector[i]));
    return l;
}

quint32 isoLaneSum(const QByteArray& sector)
{
    const auto l = lanes(sector);
    return quint32(l[0]) << 24 | quint32(l[1]) << 16 | quint32(l[2]) << 8 | quint32(l[3]);
}

quint32 udfLaneSum(const QByteArray& sector)
{
    const auto l = lanes(sector);
    return quint32(l[3]) << 24 | quint32(l[2]) << 16 | quint32(l[1]) << 8 | quint32(l[0]);
}

std::optional<quint32> isoSerial(ByteSource& src)
{
    QByteArray best;
    int bestType = 0;
    for (int i = 0; i < kMaxDescriptors; ++i) {
        const QByteArray d = src.read(kIsoStart + qint64(i) * kIsoSector, kIsoSector);
        if (d.size() < kIsoSector || !hasAt(d, 1, "CD001"))
            break;
        const int type = u8(d, 0);
        if (type == 255)
            break;
        if (type >= 1 && type <= 3 && type > bestType) {
            bestType = type;
            best = d;
        }
    }
    if (bestType == 0)
        return std::nullopt;
    return isoLaneSum(best);
}

std::optional<quint32> udfSerial(ByteSource& src) { return Udf(src).serial(); }

std::optional<quint32> tocSerial(const Toc& toc)
{
    const qsizetype n = toc.trackStarts.size();
    if (n == 0 || n > 99)
        return std::nullopt;
    constexpr qint32 kMaxLba = 100 * 60 * 75; // beyond the two-digit minute of an address
    qint32 previous = -1;
    for (const qint32 lba : toc.trackStarts) {
        if (lba < 0 || lba >= kMaxLba || lba <= previous)
            return std::nullopt;
        previous = lba;
    }
    if (toc.leadout <= previous || toc.leadout >= kMaxLba)
        return std::nullopt;
    quint32 sum = 0;
    for (const qint32 lba : toc.trackStarts) {
        const quint32 f = quint32(lba) + kLeadIn;
        sum += (f / (75 * 60)) << 16 | ((f / 75) % 60) << 8 | (f % 75);
    }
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
    for (const QChar c : hex)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    const QString part = ntfsStyle && hex.size() == 16 ? hex.right(8) : hex.left(8);
    bool ok = false;
    const quint32 v = part.toUInt(&ok, 16);
    return ok ? std::optional<quint32>(v) : std::nullopt;
}

std::optional<quint32> mediumSerial(ByteSource& src, const QString& fsType, const QString& uuid)
{
    const QString t = lower(fsType);
    if (t.isEmpty() || t == QLatin1String("fuseblk") || t == QLatin1String("auto")) {
        if (auto s = fromContent(src))
            return s;
        return uuidSerial(uuid, t);
    }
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
    return uuidSerial(uuid, t);
}

qint32 toStored(std::optional<quint32> serial)
{
    if (!serial || *serial == 0)
        return -1;
    return qint32(*serial);
}

} // namespace tarnell::volumes::serial
