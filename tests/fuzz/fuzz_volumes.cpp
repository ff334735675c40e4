// Media, mount tables and tables of contents come from outside: no bytes may
// crash the serial-number readers or the mount-table reader, or make them
// read without bound.
//
// Input: a mode byte, then
//   0: a sparse medium: a 16-bit count n, n 32-bit numbers of 512-byte
//      sectors, then the sectors' bytes in that order (every other sector
//      reads as zeros), so that descriptors far into a medium can be reached;
//      the medium ends after the highest sector given (where a write-once
//      disc's allocation table is looked for);
//   1: the text of a mount table;
//   2: a table of contents: a track count, the tracks' and the lead-out's
//      32-bit block addresses.

#include "platform/volumes/mounttable.h"
#include "platform/volumes/serial.h"

#include <QMap>

#include <cstdint>
#include <cstdlib>

using namespace tarnell::volumes;

namespace {

quint32 le32(const uint8_t* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }

class SparseSource : public serial::ByteSource {
public:
    QByteArray read(qint64 offset, qint64 length) override
    {
        constexpr qint64 kSize = qint64(1) << 32;
        if (offset < 0 || length <= 0 || offset >= kSize)
            return {};
        length = std::min({length, kSize - offset, qint64(1) << 20});
        ++reads;
        QByteArray out(length, '\0');
        for (auto it = sectors.lowerBound((offset / 512)); it != sectors.end() && it.key() * 512 < offset + length; ++it) {
            const qint64 start = it.key() * 512;
            for (qint64 i = 0; i < 512; ++i)
                if (start + i >= offset && start + i < offset + length)
                    out[start + i - offset] = it.value()[i];
        }
        return out;
    }
    qint64 size() override { return sectors.isEmpty() ? 0 : (sectors.lastKey() + 1) * 512; }
    QMap<qint64, QByteArray> sectors;
    int reads = 0;
};

void medium(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const size_t count = size_t(data[0]) | size_t(data[1]) << 8;
    size_t at = 2;
    SparseSource src;
    QList<qint64> numbers;
    for (size_t i = 0; i < count && at + 4 <= size; ++i, at += 4)
        numbers.append(le32(data + at));
    for (const qint64 n : numbers) {
        QByteArray sector(512, '\0');
        for (int i = 0; i < 512 && at < size; ++i, ++at)
            sector[i] = char(data[at]);
        src.sectors.insert(n, sector);
    }
    for (const char* type : {"", "vfat", "exfat", "ntfs", "iso9660", "udf", "fuseblk"})
        (void)serial::mediumSerial(src, QString::fromLatin1(type));
    const QByteArray boot = src.read(0, 512);
    (void)serial::fatKind(boot);
    (void)serial::uuidSerial(QString::fromLatin1(boot.left(40)), QStringLiteral("ntfs"));
    // Every reader stops within a bounded number of reads.
    if (src.reads > 4000)
        std::abort();
}

void mountTable(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const mounts::MountEntry& m : mounts::parseMountInfo(text)) {
        (void)mounts::classify(m, mounts::DeviceFacts{true, false, true, false});
        (void)mounts::classify(m, mounts::DeviceFacts{});
        (void)mounts::shareName(m.source);
        (void)mounts::fileSystemName(m.fsType);
        (void)m.readOnly();
    }
}

void toc(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    serial::Toc t;
    size_t at = 1;
    for (int i = 0; i < data[0] && at + 4 <= size; ++i, at += 4)
        t.trackStarts.append(qint32(le32(data + at)));
    if (at + 4 <= size)
        t.leadout = qint32(le32(data + at));
    (void)serial::tocSerial(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0: medium(data + 1, size - 1); break;
    case 1: mountTable(data + 1, size - 1); break;
    default: toc(data + 1, size - 1); break;
    }
    return 0;
}
