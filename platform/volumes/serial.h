#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Volume serial numbers equal to what Windows reports for the same medium, so
// that catalogues made there still know their disks. Every reader is bounded:
// a truncated or garbage image gives no serial, never a crash.
namespace tarnell::volumes::serial {

// Random access to the bytes of a medium (a block device, an image file or
// memory). read() gives fewer bytes than asked at the end of the medium and
// none on failure; size() is the medium's readable length, -1 when unknown.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual QByteArray read(qint64 offset, qint64 length) = 0;
    virtual qint64 size() { return -1; }
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(QByteArray bytes) : bytes_(std::move(bytes)) {}
    QByteArray read(qint64 offset, qint64 length) override;
    qint64 size() override { return bytes_.size(); }

private:
    QByteArray bytes_;
};

// Reads a file or block device through a descriptor (pread); the descriptor is
// not owned. `base` is added to every offset (an image at an offset in a loop
// device's backing file). The size of an optical drive's disc is where its
// recording ends, as the drive reports it.
class FdSource : public ByteSource {
public:
    explicit FdSource(int fd, qint64 base = 0) : fd_(fd), base_(base) {}
    QByteArray read(qint64 offset, qint64 length) override;
    qint64 size() override;

private:
    int fd_;
    qint64 base_;
};

// --- boot sectors (the first 512 bytes) -------------------------------------

// FAT12/16 (volume ID at 0x27) and FAT32 (at 0x43), only when the extended
// boot signature says the field is there.
std::optional<quint32> fatSerial(const QByteArray& bootSector);
// "FAT" for FAT12/16, "FAT32", or empty when the sector is no FAT boot sector.
QString fatKind(const QByteArray& bootSector);
// exFAT: the volume serial at 0x64.
std::optional<quint32> exfatSerial(const QByteArray& bootSector);
// NTFS: the low 32 bits of the 64-bit serial at 0x48.
std::optional<quint32> ntfsSerial(const QByteArray& bootSector);

// --- optical file systems -----------------------------------------------------

// The four-lane byte sum over a descriptor's sector: lane i adds the bytes
// i, i+4, i+8 ... modulo 256. ISO 9660 reads the lanes as lane0 lane1 lane2
// lane3 (most significant first), UDF the other way round.
quint32 isoLaneSum(const QByteArray& sector);
quint32 udfLaneSum(const QByteArray& sector);

// ISO 9660: the lane sum of the primary volume descriptor, or of the first
// supplementary one that carries a Joliet escape sequence (%/@, %/C, %/E);
// other supplementary descriptors (the ISO 9660:1999 enhanced one among them)
// never count. A descriptor set that ends before its terminator (a cut image,
// a failed read) gives none.
std::optional<quint32> isoSerial(ByteSource& src);
// UDF: the lane sum over the File Set Descriptor's sector, which is 2048
// bytes on optical media and one block of the medium elsewhere (plain,
// sparable, metadata and virtual partitions; block sizes 512 to 4096). A
// virtual partition (CD-R, DVD-R, BD-R) is mapped through the Virtual
// Allocation Table at the end of the recording.
std::optional<quint32> udfSerial(ByteSource& src);

// --- audio CDs -------------------------------------------------------------------

// A table of contents: the start of every track and of the lead-out as
// logical block addresses (0 = the first block after the 2-second lead-in).
struct Toc {
    QList<qint32> trackStarts;
    qint32 leadout = 0;
};
std::optional<quint32> tocSerial(const Toc& toc);

// --- native file systems -----------------------------------------------------------

// The first 32 bits of a file-system UUID text ("1234abcd-...": 0x1234abcd).
// NTFS's text (16 hexadecimal digits, no dashes) is its 64-bit serial and the
// low 32 bits count; FAT and exFAT texts ("ABCD-1234") give their volume ID.
std::optional<quint32> uuidSerial(const QString& uuid, const QString& fsType);

// --- putting it together ----------------------------------------------------------

// The serial of a medium: by the file-system type when one is known (the
// kernel's or libblkid's name), otherwise from what the bytes hold (boot
// sector, UDF, then ISO 9660). A UDF bridge disc gives its UDF serial, as
// Windows mounts such discs as UDF. `uuid` serves the native file systems.
std::optional<quint32> mediumSerial(ByteSource& src, const QString& fsType = {}, const QString& uuid = {});

// The serial as the program keeps it: signed 32-bit, and -1 for none or 0.
qint32 toStored(std::optional<quint32> serial);

} // namespace tarnell::volumes::serial
