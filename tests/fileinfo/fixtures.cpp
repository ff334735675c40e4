#include "tests/fileinfo/fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <algorithm>

namespace fixtures {

QString run(const QString& program, const QStringList& args, QByteArray* output)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return program + QStringLiteral(" could not be started (see debian-packages.txt)");
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
            + QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
    if (output)
        *output = p.readAllStandardOutput();
    return {};
}

Folder::Folder() = default;

QString Folder::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return file.fileName();
}

QByteArray Folder::read(const QString& name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    if (data.size() % 2)
        c += '\0';
    return c;
}

QByteArray list(const QByteArray& type, const QByteArray& id, const QByteArray& children)
{
    return type + le32(quint32(children.size() + 4)) + id + children;
}

QByteArray Avi::bytes() const
{
    QByteArray avih = le32(microSecPerFrame) + le32(1000000) + le32(0) + le32(flags) + le32(totalFrames) + le32(0)
        + le32(quint32(streams.size())) + le32(0x100000) + le32(quint32(width)) + le32(quint32(height))
        + QByteArray(16, '\0');
    QByteArray lists;
    for (const AviStream& s : streams) {
        const bool video = s.type == "vids";
        const QByteArray strh = s.type + (video ? QByteArray("XVID") : QByteArray(4, '\0')) + le32(0) + le32(0)
            + le32(0) + le32(quint32(s.scale)) + le32(quint32(s.rate)) + le32(0) + le32(quint32(s.length))
            + le32(0) + le32(quint32(-1)) + le32(0) + le16(0) + le16(0) + le16(quint32(width)) + le16(quint32(height));
        const QByteArray strf = video
            ? le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(24) + le32(s.compression)
                + le32(0) + le32(0) + le32(0) + le32(0) + le32(0)
            : le16(s.compression) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16) + le16(0);
        lists += list("LIST", "strl", chunk("strh", strh) + chunk("strf", strf));
    }
    QByteArray movi;
    QByteArray idx1;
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
    QByteArray avih = plain.bytes();
    // The main header as Avi writes it: "avih" right after "RIFF" size "AVI " "LIST" size "hdrl".
    avih = avih.mid(24, 8 + 56);
    const QByteArray strh = QByteArray("vids") + QByteArray(16, '\0') + le32(1001) + le32(30000) + le32(0) + le32(3)
        + QByteArray(20, '\0');
    const QByteArray one = list("LIST", "strl", QByteArray(8 * empties, '\0') + chunk("strh", strh));
    QByteArray all;
    all.reserve(one.size() * lists);
    for (int i = 0; i < lists; ++i)
        all += one;
    return list("RIFF", "AVI ", list("LIST", "hdrl", avih + all) + list("LIST", "movi", {}));
}

QByteArray aviWithIndexToTheEnd(qint64 size)
{
    Avi avi;
    avi.withIndex = false;
    QByteArray head = avi.bytes();
    const qint64 indexSize = size - head.size() - 8;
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
    const quint32 resolutionAt = pixelsAt + quint32(pixels.size() + (pixels.size() % 2));
    const quint32 ifdAt = resolutionAt + 16;
    QByteArray out = QByteArray("II") + le16(42) + le32(ifdAt) + pixels;
    if (pixels.size() % 2)
        out += '\0';
    out += le32(72) + le32(1) + le32(72) + le32(1);
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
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
    const quint32 exifAt = firstAt + directorySize(first.size() + (exif.empty() ? 0 : 1));
    quint32 dataAt = exifAt + (exif.empty() ? 0 : directorySize(exif.size()));
    QByteArray data;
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
    const quint32 dataAt = firstAt + 2 + 12 * 4 + 4;
    const quint32 directoriesAt = dataAt + 8 + 4 * quint32(directories);
    const quint32 directorySize = 2 + 12 * quint32(entries) + 4;
    const quint32 spreadAt = directoriesAt + directorySize * quint32(directories);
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
    const quint32 length = quint32(payload.size() + 2);
    return jpeg.left(2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + payload + jpeg.mid(2);
}

} // namespace fixtures
