/*
 * Builds the media files that tests read, mostly byte by byte, and holds helpers for running a
 * program and for reading and writing in a test folder. Small writers for little- and big-endian
 * numbers feed the builders of chunks, directories and segments, and those are joined into whole
 * AVI, TIFF, JPEG, CIFF and PNG data. Offsets are usually worked out from the planned layout
 * before the bytes are appended, so a change to one part must be made in both places. Several
 * builders make deep, numerous or oversized structures from a few parameters.
 */
#include "tests/fileinfo/fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <algorithm>

namespace fixtures {

// Returns an empty string on success and a message otherwise. The output is filled only on
// success, and may be null when the caller does not want it.
QString run(const QString& program, const QStringList& args, QByteArray* output)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return program + QStringLiteral(" could not be started (see debian-packages.txt)");
    // Three failures end here: no finish within 120 seconds, a crash, and an exit code other than
    // 0. The message carries both output streams.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
            + QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
    if (output)
        *output = p.readAllStandardOutput();
    return {};
}

Folder::Folder() = default;

// Returns the file's path, also when it could not be opened.
QString Folder::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return file.fileName();
}

// A file that cannot be opened and an empty one both give an empty array.
QByteArray Folder::read(const QString& name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Low byte first, so 0x1234 becomes 34 12. Bits above the lowest 16 are dropped.
QByteArray le16(quint32 v)
{
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}

QByteArray le32(quint32 v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

QByteArray chunk(const QByteArray& id, const QByteArray& data)
{
    QByteArray c = id + le32(quint32(data.size())) + data;
    // RIFF chunks start at even offsets. The filler byte is not counted in the size: 3 bytes of
    // data are declared as 3 but take 4.
    if (data.size() % 2)
        c += '\0';
    return c;
}

// The size counts the 4 bytes of the id but not the type and the size field: 10 bytes of children
// are declared as 14 and the whole takes 22. The children must already be padded, as chunk leaves
// them.
QByteArray list(const QByteArray& type, const QByteArray& id, const QByteArray& children)
{
    return type + le32(quint32(children.size() + 4)) + id + children;
}

QByteArray Avi::bytes() const
{
    // Ten numbers and 16 zero bytes make 56, a length that aviOfManyStreamLists relies on when it
    // cuts this header out.
    QByteArray avih = le32(microSecPerFrame) + le32(1000000) + le32(0) + le32(flags) + le32(totalFrames) + le32(0)
        + le32(quint32(streams.size())) + le32(0x100000) + le32(quint32(width)) + le32(quint32(height))
        + QByteArray(16, '\0');
    QByteArray lists;
    for (const AviStream& s : streams) {
        const bool video = s.type == "vids";
        const QByteArray strh = s.type + (video ? QByteArray("XVID") : QByteArray(4, '\0')) + le32(0) + le32(0)
            + le32(0) + le32(quint32(s.scale)) + le32(quint32(s.rate)) + le32(0) + le32(quint32(s.length))
            + le32(0) + le32(quint32(-1)) + le32(0) + le16(0) + le16(0) + le16(quint32(width)) + le16(quint32(height));
        // A video stream gets a 40-byte bitmap header, any other an 18-byte wave format. The
        // compression is written with 32 bits for video but only its low 16 for audio. The byte
        // rate follows from the other numbers: 44100 samples of 4 bytes are 176400.
        const QByteArray strf = video
            ? le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(24) + le32(s.compression)
                + le32(0) + le32(0) + le32(0) + le32(0) + le32(0)
            : le16(s.compression) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16) + le16(0);
        lists += list("LIST", "strl", chunk("strh", strh) + chunk("strf", strf));
    }
    QByteArray movi;
    QByteArray idx1;
    // Index offsets count from the "movi" id, which itself takes 4 bytes. Each frame is 8 bytes of
    // header and 6 of data, so the entries point to 4, 18, 32 and so on.
    quint32 offset = 4;
    for (const IndexEntry& e : index) {
        const QByteArray c = chunk(e.id, QByteArray(6, '\x55'));
        idx1 += e.id + le32(e.flags) + le32(offset) + le32(6);
        movi += c;
        offset += quint32(c.size());
    }
    QByteArray body = list("LIST", "hdrl", chunk("avih", avih) + lists) + chunk("JUNK", QByteArray(10, '\0'))
        + list("LIST", "movi", movi);
    if (withIndex)
        body += chunk("idx1", idx1);
    return list("RIFF", "AVI ", body);
}

QByteArray aviOfManyStreamLists(int lists, int empties)
{
    const Avi plain;
    // The header is taken from a default Avi, so its stream count and size need not match the
    // lists added below.
    QByteArray avih = plain.bytes();
    // The main header as Avi writes it: "avih" right after "RIFF" size "AVI " "LIST" size "hdrl".
    avih = avih.mid(24, 8 + 56);
    // The scale and rate stand at bytes 20 and 24, as in Avi::bytes, and the whole is again 56
    // bytes. 30000 / 1001 is about 29.97 frames a second.
    const QByteArray strh = QByteArray("vids") + QByteArray(16, '\0') + le32(1001) + le32(30000) + le32(0) + le32(3)
        + QByteArray(20, '\0');
    // Eight zero bytes read as a chunk with a zero id and no data. A reader must step over all of
    // them in each list before it meets the stream header.
    const QByteArray one = list("LIST", "strl", QByteArray(8 * empties, '\0') + chunk("strh", strh));
    QByteArray all;
    all.reserve(one.size() * lists);
    for (int i = 0; i < lists; ++i)
        all += one;
    return list("RIFF", "AVI ", list("LIST", "hdrl", avih + all) + list("LIST", "movi", {}));
}

// Gives only the start of a file of the given size: the sizes in it are declared as if the index
// ran to the end, and the caller supplies the rest. The size must be at least that of the returned
// bytes, or the index size would be negative.
QByteArray aviWithIndexToTheEnd(qint64 size)
{
    Avi avi;
    avi.withIndex = false;
    QByteArray head = avi.bytes();
    const qint64 indexSize = size - head.size() - 8;
    // Sizes are 32-bit, so larger ones are capped; the index stops at the largest even value and
    // needs no filler byte.
    head += "idx1" + le32(quint32(std::min<qint64>(indexSize, 0xFFFFFFFEll)));
    const QByteArray riffSize = le32(quint32(std::min<qint64>(size - 8, 0xFFFFFFFFll)));
    head.replace(4, 4, riffSize);
    return head;
}

QByteArray tiff(int width, int height)
{
    // Header, the pixels, the two resolutions, then the IFD.
    const QByteArray pixels(width * height, '\x80');
    const quint32 pixelsAt = 8;
    // Rounded up to an even offset, with the filler byte written below. For 3 by 3 pixels, 9 bytes
    // from 8 end at 17, the resolutions start at 18 and the directory at 34.
    const quint32 resolutionAt = pixelsAt + quint32(pixels.size() + (pixels.size() % 2));
    const quint32 ifdAt = resolutionAt + 16;
    QByteArray out = QByteArray("II") + le16(42) + le32(ifdAt) + pixels;
    if (pixels.size() % 2)
        out += '\0';
    // Two fractions of 8 bytes each, 72 / 1, which is the 16 added for the directory's offset.
    out += le32(72) + le32(1) + le32(72) + le32(1);
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    // Kept in ascending order of tag, as TIFF requires. A 16-bit value can be written with le32
    // because the low bytes come first in the field.
    const Entry entries[] = {
        {256, 4, 1, quint32(width)},      // ImageWidth
        {257, 4, 1, quint32(height)},     // ImageLength
        {258, 3, 1, 8},                   // BitsPerSample
        {259, 3, 1, 1},                   // Compression: none
        {262, 3, 1, 1},                   // PhotometricInterpretation: black is zero
        {273, 4, 1, pixelsAt},            // StripOffsets
        {277, 3, 1, 1},                   // SamplesPerPixel
        {278, 4, 1, quint32(height)},     // RowsPerStrip
        {279, 4, 1, quint32(pixels.size())},   // StripByteCounts
        {282, 5, 1, resolutionAt},        // XResolution
        {283, 5, 1, resolutionAt + 8},    // YResolution
        {296, 3, 1, 2},                   // ResolutionUnit: inch
    };
    out += le16(std::size(entries));
    for (const Entry& e : entries)
        out += le16(e.tag) + le16(e.type) + le32(e.count) + le32(e.value);
    out += le32(0);
    return out;
}

// Returns the directory alone and appends longer values to data, which the caller must place at
// dataAt. If given, fields receives where each entry's value field starts within the returned
// bytes.
QByteArray tiffDirectory(const std::vector<TiffEntry>& entries, quint32 dataAt, QByteArray& data,
                         std::vector<qsizetype>* fields)
{
    QByteArray out = le16(quint32(entries.size()));
    for (const TiffEntry& e : entries) {
        out += le16(e.tag) + le16(e.type) + le32(e.count);
        if (fields)
            fields->push_back(out.size());
        if (e.data.size() <= 4) {
            out += e.data.leftJustified(4, '\0');
        } else {
            // The offset is taken before the value is appended. With dataAt 100, a 5-byte value
            // goes to 100 and, after its filler byte, the next one to 106.
            out += le32(dataAt + quint32(data.size()));
            data += e.data;
            if (data.size() % 2)
                data += '\0';
        }
    }
    return out + le32(0);
}

QByteArray tiffBlock(const std::vector<TiffEntry>& first, const std::vector<TiffEntry>& exif)
{
    const auto directorySize = [](size_t entries) { return quint32(2 + 12 * entries + 4); };
    const quint32 firstAt = 8;
    // The first directory grows by one entry when there is an Exif directory to point to. With 2
    // and 1 entries, the first takes 2 + 36 + 4 = 42 bytes, so the Exif directory is at 50 and the
    // values at 68.
    const quint32 exifAt = firstAt + directorySize(first.size() + (exif.empty() ? 0 : 1));
    quint32 dataAt = exifAt + (exif.empty() ? 0 : directorySize(exif.size()));
    QByteArray data;
    // Takes the entries by value, so the added pointer does not reach the caller's list. Both
    // directories share data, which is why it can be appended only after both are built.
    const auto directory = [&](std::vector<TiffEntry> entries, quint32 pointer) {
        if (pointer)
            entries.push_back({0x8769, 4, 1, le32(pointer)});
        return tiffDirectory(entries, dataAt, data);
    };
    QByteArray out = QByteArray("II") + le16(42) + le32(firstAt) + directory(first, exif.empty() ? 0 : exifAt);
    if (!exif.empty())
        out += directory(exif, 0);
    return out + data;
}

QByteArray tiffOfManyDirectories(int directories, int entries, qint64 size)
{
    // The first directory, then its values (the maker's text, the list of
    // directories), then the directories, then the values they point to.
    const quint32 firstAt = 8;
    // The first directory has 4 entries, so the values start at 62. Adding an entry below means
    // changing the 4 here.
    const quint32 dataAt = firstAt + 2 + 12 * 4 + 4;
    const quint32 directoriesAt = dataAt + 8 + 4 * quint32(directories);
    const quint32 directorySize = 2 + 12 * quint32(entries) + 4;
    const quint32 spreadAt = directoriesAt + directorySize * quint32(directories);
    // Room for the spread values, less 8 so that the last one still ends inside the file. The size
    // must exceed spreadAt + 8, or this unsigned difference wraps or is zero.
    const quint64 span = quint64(size) - spreadAt - 8;
    QByteArray list;
    for (int d = 0; d < directories; ++d)
        list += le32(directoriesAt + directorySize * quint32(d));
    QByteArray data;
    QByteArray out = QByteArray("II") + le16(42) + le32(firstAt)
        + tiffDirectory({{256, 4, 1, le32(1)}, {257, 4, 1, le32(1)}, {271, 2, 8, QByteArray("Scanner", 8)},
                         {0x014A, 4, quint32(directories), list}}, dataAt, data);
    out += data;
    out = out.leftJustified(size, 'v');
    // Written in place: some 650,000 entries.
    char* at = out.data() + directoriesAt;
    const auto put = [&at](quint32 v, int width) {
        for (int i = 0; i < width; ++i)
            *at++ = char((v >> (8 * i)) & 0xFF);
    };
    for (int d = 0; d < directories; ++d) {
        put(quint32(entries), 2);
        for (int e = 0; e < entries; ++e) {
            // Entry n of the whole file points 4099 * n bytes past spreadAt, wrapped at span. With
            // 1000 entries each, entry 2 of directory 1 is n = 1002.
            const quint64 value = spreadAt + (quint64(d) * quint64(entries) + quint64(e)) * 4099 % span;
            put(0x9000 + quint32(e % 256), 2);
            put(2, 2);
            put(8, 4);
            put(quint32(value), 4);
        }
        put(0, 4);
    }
    return out;
}

QByteArray jpegWithExif(const QByteArray& block)
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    const QByteArray jpeg = buffer.data();
    const QByteArray payload = QByteArray("Exif\0\0", 6) + block;
    // The segment length counts its own two bytes but not the marker: a 100-byte block gives a
    // payload of 106 and a length of 108. It has 16 bits, so the payload may have at most 65533.
    // The segment goes right behind the 2-byte start of image.
    const quint32 length = quint32(payload.size() + 2);
    return jpeg.left(2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + payload + jpeg.mid(2);
}

namespace {

QByteArray be16(quint32 v)
{
    return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF);
}

QByteArray be32(quint32 v)
{
    return be16(v >> 16) + be16(v & 0xFFFF);
}

// A JPEG segment: its marker, its length, its bytes.
QByteArray segment(quint8 marker, const QByteArray& bytes)
{
    return QByteArray(1, '\xFF') + char(marker) + be16(quint32(bytes.size() + 2)) + bytes;
}

} // namespace

QByteArray ciffOfNestedHeaps(int depth)
{
    // A heap: the heap it holds (from its start), then its directory of one
    // entry naming that heap (a sub-heap tag, its size, offset 0), then where
    // the directory is. The innermost heap holds an empty directory.
    QByteArray heap = le16(0) + le32(0);
    heap.reserve(qsizetype(heap.size() + 16 * qint64(depth)));
    for (int level = 0; level < depth; ++level) {
        // Read before anything is appended, because it serves twice: as the size of the heap
        // inside and as the offset of the new directory right behind it. Each level adds 16 bytes,
        // so a depth of 1000 needs only 16006.
        const auto inner = quint32(heap.size());
        heap += le16(1) + le16(0x300A) + le32(inner) + le32(0) + le32(inner);
    }
    // The 14 is where the outermost heap starts: 2 + 4 + 8 bytes of header.
    return QByteArray("II") + le32(14) + "HEAPCCDR" + heap;
}

bool writePngDeclaringText(const QString& path, quint32 declared, qint64 size)
{
    const QByteArray header = be32(13) + "IHDR" + be32(16) + be32(8) + "\x08\x02\x00\x00\x00" + be32(0);
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + header + be32(declared) + "tEXt" + "Comment" + '\0';
    QFile file(path);
    // Only the 8 bytes of "Comment" and its zero follow the declared length; resize then brings
    // the file to its size without writing the rest from memory. Any step that fails gives false.
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.resize(size);
}

QByteArray jpegWithProfileSegments(int segments, int segmentBytes)
{
    const QByteArray make("Cam\0", 4), model("X 100\0", 6);
    const QByteArray exif = tiffBlock({{271, 2, quint32(make.size()), make}, {272, 2, quint32(model.size()), model}}, {});
    // Starts with the 2-byte start of image and the 2-byte Exif marker, so the segment's length is
    // in bytes 4 and 5 and the segment ends at 4 plus that length.
    const QByteArray plain = jpegWithExif(exif);
    // After the start of image and the Exif segment.
    const qsizetype afterExif = 4 + (quint8(plain[4]) << 8 | quint8(plain[5]));
    // segmentBytes includes the 2-byte length and the 14-byte profile header, but not the marker.
    // At the most, 65535, this leaves 65519 bytes of profile.
    const int chunk = segmentBytes - 2 - 14;
    QByteArray profile;
    profile.reserve(qsizetype(segments) * segmentBytes);
    for (int i = 0; i < segments; ++i) {
        // The segment's number, from 1, and the total take one byte each, so there can be at most
        // 255 segments.
        QByteArray bytes = QByteArray("ICC_PROFILE\0", 12) + char(i + 1) + char(segments);
        QByteArray part(chunk, char('a' + i % 26));
        // A profile begins with its own total size, big-endian, and only the first segment holds
        // that beginning. Three parts of 65519 bytes declare 196557.
        if (i == 0)
            part.replace(0, 4, be32(quint32(chunk) * quint32(segments)));
        profile += segment(0xE2, bytes + part);
    }
    return plain.left(afterExif) + profile + plain.mid(afterExif);
}

QByteArray tiffOfLargeEntries(int entries, quint32 entryBytes, qint64 size)
{
    // The first directory at 8, the Exif directory behind it, their small
    // values behind that, and the large values all over the rest.
    const auto directorySize = [](int n) { return quint32(2 + 12 * n + 4); };
    const quint32 firstAt = 8;
    // The 6 are the five fixed entries written below and the pointer to the Exif directory.
    const int firstCount = 6 + entries;
    const quint32 exifAt = firstAt + directorySize(firstCount);
    const quint32 smallAt = exifAt + directorySize(entries);
    const QByteArray make("Scanner\0", 8), model("S1\0\0", 4);
    const quint32 spreadAt = smallAt + quint32(make.size() + model.size());
    // Keeps each large value inside the file. The size must exceed spreadAt + entryBytes, or the
    // unsigned difference wraps or is zero.
    const quint64 span = quint64(size) - spreadAt - entryBytes;
    quint64 next = 0;
    const auto large = [&](int i, int directory) {
        // Every tenth a text the plug-in shows, the Exif directory's last a maker's note.
        const quint16 tag = directory == 0 ? (i % 10 == 9 ? 305 : 0xC000 + i)
                                           : (i == entries - 1 ? 0x927C : i % 10 == 9 ? 0x9003 : 0xC000 + i);
        // Type 2 is text and 7 is plain bytes; both have one-byte elements, so entryBytes serves
        // as the count for either.
        const quint16 type = tag == 305 || tag == 0x9003 ? 2 : 7;
        const quint32 at = spreadAt + quint32(next % span);
        // Carries on from the first directory into the Exif one. Values longer than this step
        // overlap, so together they can declare far more bytes than the file has.
        next += 1'234'567;
        return le16(tag) + le16(type) + le32(entryBytes) + le32(at);
    };
    QByteArray out = QByteArray("II") + le16(42) + le32(firstAt);
    // The maker's 8 bytes are reached by offset, while the model's 4 fit into the value field
    // itself.
    out += le16(quint32(firstCount)) + le16(256) + le16(4) + le32(1) + le32(300) + le16(257) + le16(4) + le32(1)
        + le32(200) + le16(271) + le16(2) + le32(quint32(make.size())) + le32(smallAt) + le16(272) + le16(2)
        + le32(quint32(model.size())) + model + le16(296) + le16(3) + le32(1) + le32(2);
    for (int i = 0; i < entries; ++i)
        out += large(i, 0);
    out += le16(0x8769) + le16(4) + le32(1) + le32(exifAt) + le32(0);
    out += le16(quint32(entries));
    for (int i = 0; i < entries; ++i)
        out += large(i, 1);
    out += le32(0) + make + model;
    // The large values all lie in this filling, so their texts are runs of "v".
    return out.leftJustified(size, 'v');
}

} // namespace fixtures
