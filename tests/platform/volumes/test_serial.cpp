// Volume serial numbers from images made by Debian's own tools (the volume ID
// chosen, or read back by blkid/udfinfo as the oracle) and from images built
// byte by byte, with the expected numbers worked out by hand.

#include "platform/volumes/serial.h"

#include "tests/platform/volumes/imagetools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

using namespace tarnell::volumes::serial;
using tarnell::test::images::blkidValue;
using tarnell::test::images::makeSparseFile;
using tarnell::test::images::run;

namespace {

std::optional<quint32> serialOfFile(const QString& path, const QString& fsType = {}, const QString& uuid = {})
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    FdSource src(fd);
    const auto s = mediumSerial(src, fsType, uuid);
    ::close(fd);
    return s;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// --- byte-built optical images ---------------------------------------------------

QByteArray isoDescriptor(quint8 type)
{
    QByteArray d(2048, '\0');
    d[0] = char(type);
    d.replace(1, 5, "CD001");
    d[6] = 1;
    return d;
}

// A sector of UDF with a valid descriptor tag at its start.
QByteArray udfTagged(quint16 id, quint32 location)
{
    QByteArray d(2048, '\0');
    d[0] = char(id & 0xFF);
    d[1] = char(id >> 8);
    d[2] = 2; // descriptor version
    d[12] = char(location & 0xFF);
    d[13] = char((location >> 8) & 0xFF);
    d[14] = char((location >> 16) & 0xFF);
    d[15] = char(location >> 24);
    quint8 sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = quint8(sum + quint8(d[i]));
    d[4] = char(sum);
    return d;
}

void put32(QByteArray& d, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char((v >> (8 * i)) & 0xFF);
}

void put16(QByteArray& d, int at, quint16 v)
{
    d[at] = char(v & 0xFF);
    d[at + 1] = char(v >> 8);
}

void putSector(QByteArray& image, int sector, const QByteArray& d)
{
    if (image.size() < (sector + 1) * 2048)
        image.resize((sector + 1) * 2048, '\0');
    image.replace(sector * 2048, 2048, d);
}

// A UDF 2.50 volume whose File Set Descriptor lies in a metadata partition:
// partition 0 starts at sector 260; the metadata file (at block 5 of it) has
// two extents, blocks 10-11 and 20-22; the set descriptor is block 2 of the
// metadata partition, so it lies in the second extent, at 260 + 20 = 280.
// A decoy set descriptor sits where a plain mapping would look (262).
QByteArray udfWithMetadataPartition()
{
    QByteArray image;
    QByteArray anchor = udfTagged(2, 256);
    put32(anchor, 16, 16 * 2048); // main volume descriptor sequence: 16 sectors
    put32(anchor, 20, 32);        // at sector 32
    putSector(image, 256, anchor); // the tag checksum covers the tag alone

    QByteArray pd = udfTagged(5, 32);
    put16(pd, 22, 0);    // partition number
    put32(pd, 188, 260); // starting sector
    put32(pd, 192, 40);
    putSector(image, 32, pd);

    QByteArray lvd = udfTagged(6, 33);
    put32(lvd, 212, 2048); // logical block size
    put32(lvd, 248, 2048); // set descriptor: length,
    put32(lvd, 252, 2);    // block 2,
    put16(lvd, 256, 1);    // of partition map 1 (the metadata one)
    put32(lvd, 264, 6 + 64);
    put32(lvd, 268, 2);
    lvd[440] = 1; // type 1 map: partition 0
    lvd[441] = 6;
    put16(lvd, 442, 1);
    put16(lvd, 444, 0);
    lvd[446] = 2; // type 2 map: metadata partition over partition 0
    lvd[447] = 64;
    lvd.replace(446 + 5, 23, "*UDF Metadata Partition");
    put16(lvd, 446 + 36, 1);
    put16(lvd, 446 + 38, 0);
    put32(lvd, 446 + 40, 5); // metadata file at block 5
    putSector(image, 33, lvd);
    putSector(image, 34, udfTagged(8, 34));

    QByteArray fe = udfTagged(261, 5);
    put16(fe, 34, 0);     // short allocation descriptors
    put32(fe, 168, 0);    // no extended attributes
    put32(fe, 172, 16);   // two descriptors
    put32(fe, 176, 2 * 2048);
    put32(fe, 180, 10);
    put32(fe, 184, 3 * 2048);
    put32(fe, 188, 20);
    putSector(image, 265, fe);

    putSector(image, 280, udfTagged(256, 2));
    QByteArray decoy = udfTagged(256, 2);
    decoy[100] = 0x55;
    putSector(image, 262, decoy);
    putSector(image, 299, QByteArray(2048, '\0'));
    return image;
}


// --- what Windows computes, written the way its file systems do it -------------------

// CDFS counts the sector's length down and adds each byte into byte
// (count mod 4) of a little-endian number, so byte 0 of the sector lands in
// the number's top byte.
quint32 windowsCdfsChecksum(const QByteArray& sector)
{
    quint8 bytes[4] = {};
    qsizetype count = sector.size();
    const char* p = sector.constData();
    while (count--) {
        bytes[count & 3] = quint8(bytes[count & 3] + quint8(*p));
        ++p;
    }
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

// UDFS adds byte i into byte (i mod 4) of a little-endian number.
quint32 windowsUdfsChecksum(const QByteArray& sector)
{
    quint8 bytes[4] = {};
    for (qsizetype i = 0; i < sector.size(); ++i)
        bytes[i & 3] = quint8(bytes[i & 3] + quint8(sector[i]));
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

quint32 le32At(const QByteArray& b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | quint8(b.at(at + i));
    return v;
}

// The volume ID of a FAT boot sector: FAT32 has no 16-bit FAT size (0x16) and
// keeps its extended boot record at 0x42, FAT12/16 at 0x26.
std::optional<quint32> fatVolumeId(const QByteArray& image)
{
    const bool fat32 = quint8(image.at(0x16)) == 0 && quint8(image.at(0x17)) == 0;
    const qsizetype signature = fat32 ? 0x42 : 0x26;
    if (quint8(image.at(signature)) != 0x29)
        return std::nullopt;
    return le32At(image, signature + 1);
}

// ISO 9660: what the descriptor set from sector 16 holds, read up to its
// terminator; the serial is the checksum of the first Joliet descriptor, else
// of the primary one, and none when the set breaks off.
struct IsoSet {
    bool complete = false;
    bool enhanced = false; // an ISO 9660:1999 descriptor (type 2, version 2)
    QByteArray primary;
    QByteArray joliet;
    std::optional<quint32> serial() const
    {
        if (!complete)
            return std::nullopt;
        if (!joliet.isEmpty())
            return windowsCdfsChecksum(joliet);
        if (!primary.isEmpty())
            return windowsCdfsChecksum(primary);
        return std::nullopt;
    }
};

IsoSet isoSetOf(const QByteArray& image)
{
    IsoSet set;
    for (qsizetype at = 16 * 2048; at + 2048 <= image.size(); at += 2048) {
        const QByteArray d = image.mid(at, 2048);
        if (d.mid(1, 5) != "CD001")
            break;
        const quint8 type = quint8(d[0]);
        const quint8 version = quint8(d[6]);
        if (type == 255) {
            set.complete = true;
            break;
        }
        if (type == 1 && set.primary.isEmpty())
            set.primary = d;
        if (type == 2 && version == 2)
            set.enhanced = true;
        if (type == 2 && version == 1 && d.mid(88, 2) == "%/" && QByteArray("@CE").contains(d[90]) && set.joliet.isEmpty())
            set.joliet = d;
    }
    return set;
}

// UDF: the checksum of the one block of the image that holds a File Set
// Descriptor (tag 256 whose tag checksum holds), found by looking at every
// block; none when there is not exactly one.
std::optional<quint32> udfFileSetChecksum(const QByteArray& image, int blockSize)
{
    std::optional<quint32> found;
    int count = 0;
    for (qsizetype at = 0; at + blockSize <= image.size(); at += blockSize) {
        if (image.at(at) != 0 || image.at(at + 1) != 1)
            continue;
        quint8 sum = 0;
        for (int i = 0; i < 16; ++i)
            if (i != 4)
                sum = quint8(sum + quint8(image.at(at + i)));
        if (sum != quint8(image.at(at + 4)))
            continue;
        ++count;
        found = windowsUdfsChecksum(image.mid(at, blockSize));
    }
    return count == 1 ? found : std::nullopt;
}

QString udfinfoSerial(const QString& image)
{
    QByteArray info;
    run(QStringLiteral("udfinfo"), {image}, &info); // it complains of nothing it cannot read
    for (const QByteArray& line : info.split('\n'))
        if (line.startsWith("winserialnum=0x"))
            return QString::fromLatin1(line.mid(15));
    return {};
}

// A write-once UDF disc: partition 0 starts at sector 260; the set
// descriptor is virtual block 3, which the Virtual Allocation Table maps to
// block 5 of the partition (sector 265); a decoy lies where block 3 of the
// partition would be (263). The table is the last written sector (299),
// followed by two run-out blocks that read as zeros. UDF 2.00 and later
// record the table as a file of type 248 with a header and its data inside
// the entry; UDF 1.50 as an unspecified file whose entries are followed by
// an identifier, here in an extent at block 30 of the partition.
QByteArray udfWithVirtualPartition(bool udf150)
{
    QByteArray image;
    QByteArray anchor = udfTagged(2, 256);
    put32(anchor, 16, 16 * 2048);
    put32(anchor, 20, 32);
    putSector(image, 256, anchor);

    QByteArray pd = udfTagged(5, 32);
    put16(pd, 22, 0);
    put32(pd, 188, 260);
    put32(pd, 192, 40);
    putSector(image, 32, pd);

    QByteArray lvd = udfTagged(6, 33);
    put32(lvd, 212, 2048);
    put32(lvd, 248, 2048);
    put32(lvd, 252, 3); // set descriptor: virtual block 3
    put16(lvd, 256, 1); // of the virtual partition map
    put32(lvd, 264, 6 + 64);
    put32(lvd, 268, 2);
    lvd[440] = 1;
    lvd[441] = 6;
    put16(lvd, 442, 1);
    put16(lvd, 444, 0);
    lvd[446] = 2;
    lvd[447] = 64;
    lvd.replace(446 + 5, 22, "*UDF Virtual Partition");
    put16(lvd, 446 + 36, 1);
    put16(lvd, 446 + 38, 0);
    putSector(image, 33, lvd);
    putSector(image, 34, udfTagged(8, 34));

    const QList<quint32> table{7, 8, 0xFFFFFFFFu, 5, 12};
    QByteArray entries;
    for (const quint32 e : table) {
        QByteArray v(4, '\0');
        put32(v, 0, e);
        entries += v;
    }
    if (udf150) {
        QByteArray data = entries;
        QByteArray ident(36, '\0');
        ident.replace(1, 22, "*UDF Virtual Alloc Tbl");
        put32(ident, 32, 0xFFFFFFFFu); // no previous table
        data += ident;
        QByteArray extent = data;
        extent.resize(2048, '\0');
        putSector(image, 290, extent);
        QByteArray fe = udfTagged(261, 39);
        fe[27] = 0;        // file type: unspecified
        put16(fe, 34, 0);  // short allocation descriptors
        put32(fe, 56, quint32(data.size()));
        put32(fe, 168, 0);
        put32(fe, 172, 8);
        put32(fe, 176, quint32(data.size()));
        put32(fe, 180, 30);
        putSector(image, 299, fe);
    } else {
        QByteArray data(152, '\0');
        put16(data, 0, 152); // header length
        data += entries;
        QByteArray efe = udfTagged(266, 39);
        efe[27] = char(248); // file type: the table
        put16(efe, 34, 3);   // data within the entry
        put32(efe, 56, quint32(data.size()));
        put32(efe, 208, 0);
        put32(efe, 212, quint32(data.size()));
        efe.replace(216, data.size(), data);
        putSector(image, 299, efe);
    }

    QByteArray fsd = udfTagged(256, 3);
    fsd[200] = 0x42;
    fsd[301] = 0x17;
    putSector(image, 265, fsd);
    QByteArray decoy = udfTagged(256, 3);
    decoy[100] = 0x55;
    putSector(image, 263, decoy);
    putSector(image, 301, QByteArray(2048, '\0'));
    return image;
}

} // namespace

TEST(Serial, FatVolumeIdsAsChosenWhenFormatting)
{
    QTemporaryDir dir;
    const struct {
        const char* fatSize;
        const char* volumeId;
        qint64 megabytes;
        const char* kind;
    } cases[] = {
        {"12", "1234ABCD", 1, "FAT"},
        {"16", "89ABCDEF", 16, "FAT"},
        {"32", "0000F00D", 40, "FAT32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fatSize);
        const QString img = dir.filePath(QStringLiteral("fat%1.img").arg(QLatin1String(c.fatSize)));
        ASSERT_TRUE(makeSparseFile(img, c.megabytes << 20));
        ASSERT_TRUE(run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-F"), QLatin1String(c.fatSize), QStringLiteral("-i"),
                                                       QLatin1String(c.volumeId), QStringLiteral("-n"),
                                                       QStringLiteral("DISK"), img}));
        const quint32 expected = QString::fromLatin1(c.volumeId).toUInt(nullptr, 16);
        EXPECT_EQ(serialOfFile(img, QStringLiteral("vfat")), expected);
        EXPECT_EQ(serialOfFile(img), expected) << "recognised from the boot sector alone";
        EXPECT_EQ(fatKind(fileBytes(img).left(512)), QLatin1String(c.kind));
    }
}

TEST(Serial, ExfatAndNtfsAgreeWithBlkid)
{
    QTemporaryDir dir;
    const QString exfat = dir.filePath(QStringLiteral("exfat.img"));
    ASSERT_TRUE(makeSparseFile(exfat, 8 << 20));
    ASSERT_TRUE(run(QStringLiteral("mkfs.exfat"), {QStringLiteral("-L"), QStringLiteral("STICK"), exfat}));
    const QString exfatUuid = blkidValue(exfat, QStringLiteral("UUID")); // "ABCD-1234"
    ASSERT_EQ(exfatUuid.size(), 9);
    EXPECT_EQ(serialOfFile(exfat, QStringLiteral("exfat")), QString(exfatUuid).remove(QLatin1Char('-')).toUInt(nullptr, 16));
    EXPECT_EQ(serialOfFile(exfat), serialOfFile(exfat, QStringLiteral("exfat")));

    const QString ntfs = dir.filePath(QStringLiteral("ntfs.img"));
    ASSERT_TRUE(makeSparseFile(ntfs, 8 << 20));
    ASSERT_TRUE(run(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-q"),
                                                QStringLiteral("-L"), QStringLiteral("DATA"), ntfs}));
    const QString ntfsUuid = blkidValue(ntfs, QStringLiteral("UUID")); // the 64-bit serial in hexadecimal
    ASSERT_EQ(ntfsUuid.size(), 16);
    const quint32 low = ntfsUuid.right(8).toUInt(nullptr, 16);
    EXPECT_EQ(serialOfFile(ntfs, QStringLiteral("ntfs")), low);
    EXPECT_EQ(serialOfFile(ntfs), low);
    EXPECT_EQ(uuidSerial(ntfsUuid, QStringLiteral("ntfs3")), low) << "the same number from udev's UUID text";
    EXPECT_EQ(uuidSerial(exfatUuid, QStringLiteral("exfat")), serialOfFile(exfat));
}

TEST(Serial, IsoSumsThePrimaryOrTheJolietDescriptor)
{
    // Primary descriptor 01 'C' 'D' '0' '0' '1' 01, zeros after:
    //   lane0 = 01+30 = 31, lane1 = 43+31 = 74, lane2 = 44+01 = 45, lane3 = 30.
    const quint32 primarySum = 0x31744530u;
    // A Joliet descriptor: 02 'C' 'D' '0' '0' '1' 01, FF at 8 and 12 (lane 0
    // wraps: 02+30+FF+FF = 0x230 -> 30), "%/E" at 88: lane0 30+25 = 55,
    // lane1 74+2F = A3, lane2 45+45 = 8A, lane3 30.
    QByteArray joliet = isoDescriptor(2);
    joliet[8] = char(0xFF);
    joliet[12] = char(0xFF);
    joliet.replace(88, 3, "%/E");
    const quint32 jolietSum = 0x55A38A30u;
    // ISO 9660:1999's enhanced descriptor: type 2 as well, but version 2.
    QByteArray enhanced = isoDescriptor(2);
    enhanced[6] = 2;
    enhanced.replace(88, 3, "%/E");
    QByteArray otherCharset = isoDescriptor(2); // a supplementary set without Joliet's escapes
    otherCharset.replace(88, 3, "%/F");

    const QByteArray terminator = isoDescriptor(255);
    const struct {
        const char* name;
        QList<QByteArray> set;
        std::optional<quint32> expected;
    } cases[] = {
        {"primary", {isoDescriptor(1), terminator}, primarySum},
        {"boot record first", {isoDescriptor(0), isoDescriptor(1), terminator}, primarySum},
        {"Joliet wins", {isoDescriptor(1), joliet, terminator}, jolietSum},
        {"enhanced does not", {isoDescriptor(1), enhanced, terminator}, primarySum},
        {"enhanced, then Joliet", {isoDescriptor(1), enhanced, joliet, terminator}, jolietSum},
        {"other escapes do not", {isoDescriptor(1), otherCharset, terminator}, primarySum},
        {"partition descriptor does not", {isoDescriptor(1), isoDescriptor(3), terminator}, primarySum},
        {"no terminator", {isoDescriptor(1), joliet}, std::nullopt},
        {"no primary", {joliet, terminator}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray image(0x8000, '\0');
        for (const QByteArray& d : c.set)
            image += d;
        MemorySource src(image);
        EXPECT_EQ(isoSerial(src), c.expected);
        MemorySource asCd(image);
        EXPECT_EQ(mediumSerial(asCd, QStringLiteral("iso9660")), c.expected);
        // The set runs on into sectors that are no descriptors (a failed read,
        // the files of a cut image): never the serial of the part that was read.
        MemorySource cut(image.left(image.size() - 1000));
        EXPECT_EQ(isoSerial(cut), std::nullopt);
        MemorySource garbage(image.left(image.size() - 2048) + QByteArray(2048, 'x'));
        EXPECT_EQ(isoSerial(garbage), std::nullopt);
    }
    MemorySource none(QByteArray(0x9000, 'x'));
    EXPECT_EQ(isoSerial(none), std::nullopt);
}

TEST(Serial, IsoImagesOfGenisoimageUseJolietWhenPresent)
{
    QTemporaryDir dir;
    const QString content = dir.filePath(QStringLiteral("content"));
    ASSERT_TRUE(QDir().mkpath(content));
    QFile f(content + QStringLiteral("/readme.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();

    const QString plainIso = dir.filePath(QStringLiteral("plain.iso"));
    const QString jolietIso = dir.filePath(QStringLiteral("joliet.iso"));
    ASSERT_TRUE(run(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-V"), QStringLiteral("PLAIN"),
                                                     QStringLiteral("-o"), plainIso, content}));
    ASSERT_TRUE(run(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-J"), QStringLiteral("-V"),
                                                     QStringLiteral("JOLIET"), QStringLiteral("-o"), jolietIso, content}));
    // genisoimage writes the primary descriptor at sector 16 and Joliet's at 17.
    const QByteArray plain = fileBytes(plainIso);
    const QByteArray joliet = fileBytes(jolietIso);
    ASSERT_EQ(joliet.at(17 * 2048), '\x02');
    EXPECT_EQ(serialOfFile(plainIso, QStringLiteral("iso9660")), isoLaneSum(plain.mid(16 * 2048, 2048)));
    EXPECT_EQ(serialOfFile(jolietIso, QStringLiteral("iso9660")), isoLaneSum(joliet.mid(17 * 2048, 2048)));
    EXPECT_EQ(serialOfFile(jolietIso), serialOfFile(jolietIso, QStringLiteral("iso9660")));
}

TEST(Serial, UdfAgreesWithUdfinfo)
{
    QTemporaryDir dir;
    for (const char* blockSize : {"2048", "512", "4096"}) {
        SCOPED_TRACE(blockSize);
        const QString img = dir.filePath(QStringLiteral("udf%1.img").arg(QLatin1String(blockSize)));
        ASSERT_TRUE(makeSparseFile(img, 4 << 20));
        ASSERT_TRUE(run(QStringLiteral("mkudffs"), {QStringLiteral("--media-type=hd"), QStringLiteral("-b"),
                                                     QLatin1String(blockSize), QStringLiteral("--label=DVDDATA"), img}));
        QByteArray info;
        ASSERT_TRUE(run(QStringLiteral("udfinfo"), {img}, &info));
        quint32 expected = 0;
        for (const QByteArray& line : info.split('\n'))
            if (line.startsWith("winserialnum=0x"))
                expected = line.mid(15).toUInt(nullptr, 16);
        ASSERT_NE(expected, 0u) << info.constData();
        EXPECT_EQ(serialOfFile(img, QStringLiteral("udf")), expected);
        EXPECT_EQ(serialOfFile(img), expected);
    }
}

TEST(Serial, UdfFindsTheSetDescriptorThroughTheMetadataPartition)
{
    // The set descriptor's tag: 00 01 02 00 05 00 00 00 00 00 00 00 02 00 00 00
    // (id 256, version 2, checksum 5, location 2), zeros after. Lanes: 0+5+0+2 = 7,
    // 1, 2, 0; read the UDF way round: 00 02 01 07.
    const QByteArray image = udfWithMetadataPartition();
    MemorySource src(image);
    EXPECT_EQ(udfSerial(src), 0x00020107u);
    MemorySource bridge(image);
    EXPECT_EQ(mediumSerial(bridge, QStringLiteral("iso9660")), 0x00020107u) << "UDF wins on a bridge disc";

    MemorySource cut(image.left(270 * 2048)); // the set descriptor is gone
    EXPECT_EQ(udfSerial(cut), std::nullopt);
    QByteArray badAnchor = image;
    badAnchor[256 * 2048 + 4] = char(quint8(badAnchor[256 * 2048 + 4]) + 1); // its tag checksum no longer holds
    MemorySource bad(badAnchor);
    EXPECT_EQ(udfSerial(bad), std::nullopt);
}

TEST(Serial, UdfFindsTheSetDescriptorThroughTheVirtualAllocationTable)
{
    for (const bool udf150 : {false, true}) {
        SCOPED_TRACE(udf150 ? "UDF 1.50 table" : "UDF 2.00 table");
        const QByteArray image = udfWithVirtualPartition(udf150);
        const quint32 expected = windowsUdfsChecksum(image.mid(265 * 2048, 2048));
        ASSERT_NE(expected, windowsUdfsChecksum(image.mid(263 * 2048, 2048)));
        MemorySource src(image);
        EXPECT_EQ(udfSerial(src), expected);
        MemorySource asCd(image);
        EXPECT_EQ(mediumSerial(asCd, QStringLiteral("udf")), expected);

        // The recording ends somewhere else (a table that is not the last
        // block written): no serial, never the decoy's.
        QByteArray longer = image;
        longer.resize(image.size() + 20 * 2048, '\0');
        MemorySource lost(longer);
        EXPECT_EQ(udfSerial(lost), std::nullopt);
        MemorySource cut(image.left(299 * 2048));
        EXPECT_EQ(udfSerial(cut), std::nullopt);
    }

    // An entry marked unused, or past the table's end, maps nowhere.
    for (const quint32 block : {2u, 9u}) {
        QByteArray image = udfWithVirtualPartition(false);
        put32(image, 33 * 2048 + 252, block);
        MemorySource src(image);
        EXPECT_EQ(udfSerial(src), std::nullopt) << block;
    }
}

TEST(Serial, TableOfImagesMadeByDebiansTools)
{
    // Each image is made here by the tool named; the expected serial is read
    // from its bytes by this test's own small readers and Windows' checksums.
    QTemporaryDir dir;
    const QString content = dir.filePath(QStringLiteral("content"));
    ASSERT_TRUE(QDir().mkpath(content + QStringLiteral("/films")));
    {
        QFile f(content + QStringLiteral("/films/readme.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    const auto sparse = [](const QString& img, qint64 megabytes) { return makeSparseFile(img, megabytes << 20); };
    const auto tool = [](const char* program, QStringList args) { return run(QString::fromLatin1(program), args); };
    const auto iso = [&](const char* program, QStringList options) {
        return [=](const QString& img) {
            QStringList args;
            if (QLatin1String(program) == QLatin1String("xorriso"))
                args << QStringLiteral("-as") << QStringLiteral("mkisofs");
            args << QStringLiteral("-quiet") << options << QStringLiteral("-V") << QStringLiteral("FILMS")
                 << QStringLiteral("-o") << img << content;
            return tool(program, args);
        };
    };
    // A disc image cut short inside its descriptor set (right before the
    // terminator), and one cut after it.
    const auto cut = [&](bool insideTheSet) {
        return [=](const QString& img) {
            if (!iso("genisoimage", {QStringLiteral("-J")})(img))
                return false;
            QFile f(img);
            if (!f.open(QIODevice::ReadWrite))
                return false;
            qint64 terminator = 16 * 2048;
            while (f.seek(terminator) && f.read(1) != QByteArray(1, '\xFF'))
                terminator += 2048;
            return f.resize(insideTheSet ? terminator : terminator + 2048 + 100);
        };
    };
    const auto udf = [&](const char* media, int blockSize, bool presized) {
        return [=](const QString& img) {
            if (presized && !sparse(img, 4))
                return false;
            QStringList args{QStringLiteral("--media-type=") + QLatin1String(media), QStringLiteral("-b"),
                             QString::number(blockSize), QStringLiteral("--label=FILMS"), img};
            if (!presized)
                args << QStringLiteral("2048"); // blocks; the image ends where writing ended
            return tool("mkudffs", args);
        };
    };

    enum Kind { Fat, ExFat, Ntfs, Iso, Udf };
    const struct {
        const char* name;
        Kind kind;
        const char* fsType;
        std::function<bool(const QString&)> make;
        int blockSize = 0;
        bool joliet = false;
        bool enhanced = false;
        bool none = false;
    } cases[] = {
        {"FAT12", Fat, "vfat", [&](const QString& img) { return sparse(img, 1) && tool("mkfs.vfat", {"-F", "12", img}); }},
        {"FAT16", Fat, "vfat", [&](const QString& img) { return sparse(img, 16) && tool("mkfs.vfat", {"-F", "16", img}); }},
        {"FAT32", Fat, "vfat", [&](const QString& img) { return sparse(img, 40) && tool("mkfs.vfat", {"-F", "32", img}); }},
        {"exFAT", ExFat, "exfat", [&](const QString& img) { return sparse(img, 8) && tool("mkfs.exfat", {img}); }},
        {"NTFS", Ntfs, "ntfs", [&](const QString& img) { return sparse(img, 8) && tool("mkntfs", {"-F", "-Q", "-q", img}); }},
        {"genisoimage plain", Iso, "iso9660", iso("genisoimage", {})},
        {"genisoimage Joliet", Iso, "iso9660", iso("genisoimage", {QStringLiteral("-J")}), 0, true},
        {"genisoimage level 4", Iso, "iso9660", iso("genisoimage", {QStringLiteral("-iso-level"), QStringLiteral("4")}), 0,
         false, true},
        {"genisoimage level 4 Joliet", Iso, "iso9660",
         iso("genisoimage", {QStringLiteral("-iso-level"), QStringLiteral("4"), QStringLiteral("-J")}), 0, true, true},
        {"xorriso plain", Iso, "iso9660", iso("xorriso", {})},
        {"xorriso Joliet", Iso, "iso9660", iso("xorriso", {QStringLiteral("-J")}), 0, true},
        {"xorriso level 4", Iso, "iso9660", iso("xorriso", {QStringLiteral("-iso-level"), QStringLiteral("4")}), 0, false,
         true},
        {"xorriso level 4 Joliet", Iso, "iso9660",
         iso("xorriso", {QStringLiteral("-iso-level"), QStringLiteral("4"), QStringLiteral("-J")}), 0, true, true},
        {"ISO cut inside the descriptor set", Iso, "iso9660", cut(true), 0, true, false, true},
        {"ISO cut after the descriptor set", Iso, "iso9660", cut(false), 0, true},
        {"UDF hd", Udf, "udf", udf("hd", 512, true), 512},
        {"UDF cdrw", Udf, "udf", udf("cdrw", 2048, true), 2048},
        {"UDF cdr (virtual partition)", Udf, "udf", udf("cdr", 2048, false), 2048},
        {"UDF dvdr (virtual partition)", Udf, "udf", udf("dvdr", 2048, false), 2048},
        {"UDF bdr (2.50, virtual partition)", Udf, "udf", udf("bdr", 2048, false), 2048},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString img = dir.filePath(QStringLiteral("image%1.img").arg(++n));
        ASSERT_TRUE(c.make(img));
        const QByteArray bytes = fileBytes(img);
        std::optional<quint32> expected;
        switch (c.kind) {
        case Fat: expected = fatVolumeId(bytes); break;
        case ExFat:
            ASSERT_EQ(bytes.mid(3, 8), QByteArray("EXFAT   "));
            expected = le32At(bytes, 0x64);
            break;
        case Ntfs:
            ASSERT_EQ(bytes.mid(3, 8), QByteArray("NTFS    "));
            expected = le32At(bytes, 0x48);
            break;
        case Iso: {
            const IsoSet set = isoSetOf(bytes);
            EXPECT_EQ(!set.joliet.isEmpty(), c.joliet) << "the image holds a Joliet descriptor";
            EXPECT_EQ(set.enhanced, c.enhanced) << "the image holds an enhanced descriptor";
            EXPECT_EQ(!set.complete, c.none) << "the set reaches its terminator";
            expected = set.serial();
            break;
        }
        case Udf: {
            expected = udfFileSetChecksum(bytes, c.blockSize);
            ASSERT_TRUE(expected.has_value()) << "one set descriptor in the image";
            const QString udfinfo = udfinfoSerial(img);
            if (!udfinfo.isEmpty()) {
                EXPECT_EQ(udfinfo.toUInt(nullptr, 16), *expected) << "udfinfo agrees";
            }
            break;
        }
        }
        EXPECT_EQ(expected.has_value(), !c.none);
        EXPECT_EQ(serialOfFile(img, QString::fromLatin1(c.fsType)), expected);
        EXPECT_EQ(serialOfFile(img), expected) << "recognised from the content alone";
    }
}

TEST(Serial, AudioCdFromTheTableOfContents)
{
    // One track at block 32 (address 00:02:32), lead-out at 20000: 0x000220,
    // plus frame 32 and the length 19968: 544 + 32 + 19968 = 20544.
    EXPECT_EQ(tocSerial({{32}, 20000}), 20544u);
    // Two tracks at 00:02:00 and 03:22:00 (block 15000), lead-out 30000:
    // 0x000200 + 0x031600 + frame 0 + 30000 = 0x38D30.
    EXPECT_EQ(tocSerial({{0, 15000}, 30000}), 0x38D30u);
    // Twelve tracks, track i at i:02:i (block 4500 i + i): the sum of i<<16,
    // 0x200 and i over i = 0..11, and nothing added for three tracks or more:
    // 66<<16 + 12*0x200 + 66 = 0x421842.
    Toc twelve;
    for (int i = 0; i < 12; ++i)
        twelve.trackStarts.append(4500 * i + i);
    twelve.leadout = 4500 * 12 + 100;
    EXPECT_EQ(tocSerial(twelve), 0x421842u);

    EXPECT_EQ(tocSerial({}), std::nullopt);
    EXPECT_EQ(tocSerial({{0, 15000}, 15000}), std::nullopt) << "lead-out before the end of the last track";
    EXPECT_EQ(tocSerial({{15000, 0}, 30000}), std::nullopt) << "tracks out of order";
    EXPECT_EQ(tocSerial({{-5}, 30000}), std::nullopt);
}

TEST(Serial, NativeFileSystemsUseTheirUuid)
{
    EXPECT_EQ(uuidSerial(QStringLiteral("1234abcd-9abc-def0-1234-56789abcdef0"), QStringLiteral("ext4")), 0x1234ABCDu);
    EXPECT_EQ(uuidSerial(QStringLiteral("ABCD-1234"), QStringLiteral("vfat")), 0xABCD1234u);
    EXPECT_EQ(uuidSerial(QStringLiteral("2011-08-02-12-00-00-00"), QStringLiteral("ext4")), 0x20110802u);
    EXPECT_EQ(uuidSerial(QStringLiteral("0123456789ABCDEF"), QStringLiteral("fuseblk")), 0x89ABCDEFu)
        << "an NTFS serial behind a FUSE mount";
    EXPECT_EQ(uuidSerial(QStringLiteral("not-a-uuid"), QStringLiteral("xfs")), std::nullopt);
    EXPECT_EQ(uuidSerial(QString(), QStringLiteral("btrfs")), std::nullopt);

    QTemporaryDir dir;
    const QString img = dir.filePath(QStringLiteral("ext4.img"));
    ASSERT_TRUE(makeSparseFile(img, 8 << 20));
    ASSERT_TRUE(run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-U"),
                                                   QStringLiteral("c0ffee42-1111-2222-3333-444455556666"), img}));
    EXPECT_EQ(serialOfFile(img, QStringLiteral("ext4"), blkidValue(img, QStringLiteral("UUID"))), 0xC0FFEE42u);
}

TEST(Serial, TruncatedOrGarbageMediaGiveNoSerial)
{
    QTemporaryDir dir;
    const QString img = dir.filePath(QStringLiteral("fat.img"));
    ASSERT_TRUE(makeSparseFile(img, 1 << 20));
    ASSERT_TRUE(run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-i"), QStringLiteral("11112222"), img}));
    const QByteArray boot = fileBytes(img).left(512);

    EXPECT_EQ(fatSerial(boot.left(0x29)), std::nullopt);
    QByteArray noSignature = boot;
    noSignature[0x26] = 0; // an old boot sector without the volume ID field
    EXPECT_EQ(fatSerial(noSignature), std::nullopt);
    EXPECT_EQ(exfatSerial(QByteArray("\xEB\x76\x90" "EXFAT   ", 11)), std::nullopt);
    EXPECT_EQ(ntfsSerial(QByteArray("\xEB\x52\x90" "NTFS    ", 11)), std::nullopt);

    for (const QByteArray& junk : {QByteArray(), QByteArray(700000, '\xFF'), QByteArray(700000, '\0'),
                                   QByteArray("\xEB\x3C\x90MSDOS5.0", 11)}) {
        MemorySource src(junk);
        EXPECT_EQ(toStored(mediumSerial(src)), -1);
    }
    EXPECT_EQ(toStored(0u), -1) << "a serial of 0 counts as none";
    EXPECT_EQ(toStored(0xFFFFFFFEu), -2);
}
