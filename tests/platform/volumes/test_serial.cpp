// Volume serial numbers from images made by Debian's own tools (the volume ID
// chosen, or read back by blkid/udfinfo as the oracle) and from images built
// byte by byte, with the expected numbers worked out by hand.

#include "platform/volumes/serial.h"

#include "tests/platform/volumes/imagetools.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

TEST(Serial, IsoPicksTheHighestDescriptorAndSumsItsLanes)
{
    // Primary descriptor 01 'C' 'D' '0' '0' '1' 01, zeros after:
    //   lane0 = 01+30 = 31, lane1 = 43+31 = 74, lane2 = 44+01 = 45, lane3 = 30.
    QByteArray plain(0x8000, '\0');
    plain += isoDescriptor(0) + isoDescriptor(1) + isoDescriptor(255); // a boot record never wins
    MemorySource plainSrc(plain);
    EXPECT_EQ(isoSerial(plainSrc), 0x31744530u);

    // With a Joliet descriptor (type 2) after it, that one counts; two FF bytes
    // in lane 0 show the lane wraps: 02+30+FF+FF = 0x230 -> 30.
    QByteArray joliet = isoDescriptor(2);
    joliet[8] = char(0xFF);
    joliet[12] = char(0xFF);
    QByteArray withJoliet(0x8000, '\0');
    withJoliet += isoDescriptor(1) + joliet + isoDescriptor(255);
    MemorySource jolietSrc(withJoliet);
    EXPECT_EQ(isoSerial(jolietSrc), 0x30744530u);
    MemorySource asCd(withJoliet);
    EXPECT_EQ(mediumSerial(asCd, QStringLiteral("iso9660")), 0x30744530u);

    // Cut inside the first descriptor, or no descriptor at all: nothing.
    MemorySource cut(plain.left(0x8000 + 1000));
    EXPECT_EQ(isoSerial(cut), std::nullopt);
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
