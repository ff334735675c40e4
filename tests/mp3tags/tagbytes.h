#pragma once

// Builders for the bytes of MP3 files: frame headers, version 1 records and
// version 2 tags, so each test states exactly the bytes it is about.

#include "mp3tags/tagwell.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <zlib.h>

#include <ostream>

// Lets GoogleTest print texts readably.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toUtf8().replace('\0', "\\0").constData() << '"';
}

namespace tagbytes {

// "..."_b keeps embedded NUL bytes.
inline QByteArray operator""_b(const char* s, size_t n) { return QByteArray(s, qsizetype(n)); }

inline QByteArray be(quint32 v, int width = 4)
{
    QByteArray out;
    for (int i = width - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

inline QByteArray synchsafe(quint32 v)
{
    return QByteArray() + char((v >> 21) & 0x7F) + char((v >> 14) & 0x7F) + char((v >> 7) & 0x7F) + char(v & 0x7F);
}

// An MPEG frame header word from its fields.
inline quint32 headerWord(int version, int layer, int bitrateIndex, int sampleRateIndex, int mode = 1,
                          int protection = 1, int emphasis = 0)
{
    return (0x7FFu << 21) | (quint32(version) << 19) | (quint32(layer) << 17) | (quint32(protection) << 16)
        | (quint32(bitrateIndex) << 12) | (quint32(sampleRateIndex) << 10) | (quint32(mode) << 6)
        | quint32(emphasis);
}

// FF FB 90 64: MPEG 1 Layer III, 128 kbit/s, 44100 Hz, joint stereo, original.
constexpr quint32 kMpeg1Layer3 = 0xFFFB9064;

inline QByteArray zeros(qsizetype n) { return QByteArray(n, '\0'); }

// A text-frame payload: the encoding byte, then the bytes.
inline QByteArray text(int encoding, const QByteArray& bytes) { return char(encoding) + bytes; }

inline QByteArray frame22(const QByteArray& id, const QByteArray& data)
{
    return id + be(quint32(data.size()), 3) + data;
}

inline QByteArray frame23(const QByteArray& id, const QByteArray& payload, quint8 formatFlags = 0)
{
    return id + be(quint32(payload.size())) + char(0) + char(formatFlags) + payload;
}

inline QByteArray frame24(const QByteArray& id, const QByteArray& payload, quint8 formatFlags = 0)
{
    return id + synchsafe(quint32(payload.size())) + char(0) + char(formatFlags) + payload;
}

// The 10-byte header and the body; the size field is the body's length.
inline QByteArray tag(int major, const QByteArray& body, quint8 flags = 0, int revision = 0)
{
    return QByteArray("ID3") + char(major) + char(revision) + char(flags) + synchsafe(quint32(body.size())) + body;
}

inline QByteArray zlib(const QByteArray& plain)
{
    QByteArray packed(qsizetype(compressBound(uLong(plain.size()))), '\0');
    uLongf length = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(plain.constData()),
             uLong(plain.size()));
    packed.truncate(qsizetype(length));
    return packed;
}

// Inserts a 00 after every FF, as an unsynchronising writer does.
inline QByteArray unsynchronise(const QByteArray& bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        out.append(c);
        if (quint8(c) == 0xFF)
            out.append('\0');
    }
    return out;
}

// What a frame's format flags announce, by meaning: each version has its own
// bits for them and lays the additions out in its own order.
struct Additions {
    bool compressed = false;
    std::optional<quint32> declaredSize;  // 2.3: the decompressed size; 2.4: the data length indicator
    std::optional<quint8> method;         // encryption method
    std::optional<quint8> group;          // group identifier
    bool unsynchronised = false;          // 2.4: the frame's own data are unsynchronised

    Additions& compress() { compressed = true; return *this; }
    Additions& declare(quint32 size) { declaredSize = size; return *this; }
    Additions& encrypt(quint8 byte) { method = byte; return *this; }
    Additions& inGroup(quint8 byte) { group = byte; return *this; }
    Additions& unsynchronise() { unsynchronised = true; return *this; }
};

// The same tag laid out in the bytes of one version (2, 3 or 4), so that one
// case is built for every reader: IDs (version 2.2 has its own three-letter
// ones), size fields, frame flags and additions, extended headers, footers.
struct Layout {
    int major;

    // The version's ID for a four-letter ID.
    QByteArray id(const QByteArray& id4) const
    {
        if (major != 2)
            return id4;
        static const std::pair<const char*, const char*> kIds[] = {
            {"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TPE2", "TP2"}, {"TALB", "TAL"}, {"TCON", "TCO"},
            {"TRCK", "TRK"}, {"TYER", "TYE"}, {"TXXX", "TXX"}, {"APIC", "PIC"}, {"COMM", "COM"},
        };
        for (const auto& [four, three] : kIds) {
            if (id4 == four)
                return three;
        }
        return id4.left(3);
    }

    // A frame list such as "TIT2;TPE1;" in the version's IDs.
    QString frameList(const QByteArray& ids4) const
    {
        QByteArray out;
        for (const QByteArray& one : ids4.split(';')) {
            if (!one.isEmpty())
                out += id(one) + ';';
        }
        return QString::fromLatin1(out);
    }

    QByteArray size(quint32 value) const { return major == 2 ? be(value, 3) : major == 3 ? be(value) : synchsafe(value); }

    // A frame header that claims size bytes behind it.
    QByteArray header(const QByteArray& id4, quint32 bytes, quint8 formatFlags = 0) const
    {
        return id(id4) + size(bytes) + (major == 2 ? QByteArray() : QByteArray(1, '\0') + char(formatFlags));
    }

    // A frame; version 2.2 frames have no flags, so no additions.
    QByteArray frame(const QByteArray& id4, QByteArray payload, const Additions& a = {}) const
    {
        quint8 flags = 0;
        QByteArray additions;
        const auto add = [&](bool on, quint8 bit, const QByteArray& bytes) {
            if (on) {
                flags |= bit;
                additions += bytes;
            }
        };
        const QByteArray method(1, char(a.method.value_or(0)));
        const QByteArray group(1, char(a.group.value_or(0)));
        if (major == 3) {
            add(a.compressed, 0x80, be(a.declaredSize.value_or(0)));
            add(a.method.has_value(), 0x40, method);
            add(a.group.has_value(), 0x20, group);
        } else if (major == 4) {
            add(a.group.has_value(), 0x40, group);
            add(a.method.has_value(), 0x04, method);
            add(a.declaredSize.has_value(), 0x01, synchsafe(a.declaredSize.value_or(0)));
            add(a.compressed, 0x08, {});
            add(a.unsynchronised, 0x02, {});
            if (a.unsynchronised)
                payload = unsynchronise(payload);
        }
        return header(id4, quint32(additions.size() + payload.size()), flags) + additions + payload;
    }

    // The size field of an extended header behind which the frames start after
    // `after` more bytes: 2.3 counts what follows the field, 2.4 the whole header.
    QByteArray extendedSize(quint32 after) const { return major == 4 ? synchsafe(after + 4) : be(after); }
    QByteArray extendedHeader(quint32 after) const { return extendedSize(after) + zeros(after); }

    QByteArray tag(const QByteArray& body, quint8 flags = 0) const { return tagbytes::tag(major, body, flags); }

    // The footer that repeats a header with this body size and these flags.
    QByteArray footer(quint32 bodySize, quint8 flags = 0x10) const
    {
        return QByteArray("3DI") + char(major) + char(0) + char(flags) + synchsafe(bodySize);
    }

    // A tag whose frames (ID and payload) are unsynchronised where the version
    // does it: over the whole body (2.2, 2.3) or in each frame's data (2.4).
    QByteArray unsynchronisedTag(const std::vector<std::pair<QByteArray, QByteArray>>& frames,
                                 const QByteArray& padding) const
    {
        QByteArray body;
        for (const auto& [id4, payload] : frames)
            body += frame(id4, major == 4 ? unsynchronise(payload) : payload);
        return tag((major == 4 ? body : unsynchronise(body)) + padding, 0x80);
    }
};

inline const Layout kLayouts[] = {{2}, {3}, {4}};

inline QByteArray v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                     const QByteArray& year, const QByteArray& comment30, quint8 genre)
{
    const auto field = [](const QByteArray& b, int n) { return b.left(n) + zeros(n - qMin<qsizetype>(n, b.size())); };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field(comment30, 30)
        + char(genre);
}

// The bytes of a frame with this header word, as ISO/IEC 11172-3 and 13818-3
// count them (the real MPEG 2.5 sample rates); 418 for a word no reader takes
// for a header (a reserved or free-format field).
inline int frameLength(quint32 word)
{
    static const int kLayer3[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kLayer2[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    static const int kLayer1[] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};
    static const int kLsf3[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int kLsf1[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
    static const int kRates[4][4] = {{11025, 12000, 8000, 0}, {}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};
    const int version = int(word >> 19) & 3, layer = int(word >> 17) & 3, index = int(word >> 12) & 15;
    const int rate = kRates[version][(word >> 10) & 3], padding = int(word >> 9) & 1;
    const bool mpeg1 = version == 3;
    if (rate == 0 || layer == 0 || index == 0 || index == 15)
        return 418;
    if (layer == 3)
        return (12 * 1000 * (mpeg1 ? kLayer1 : kLsf1)[index] / rate + padding) * 4;
    const int kbits = layer == 2 ? (mpeg1 ? kLayer2 : kLsf3)[index] : (mpeg1 ? kLayer3 : kLsf3)[index];
    return (layer == 1 && !mpeg1 ? 72 : 144) * 1000 * kbits / rate + padding;
}

// A short run of audio: frames of the header word, each zeros up to its length.
inline QByteArray audio(quint32 word = kMpeg1Layer3, int frames = 3)
{
    QByteArray out;
    for (int i = 0; i < frames; ++i)
        out += be(word) + zeros(frameLength(word) - 4);
    return out;
}

// Writes files into one temporary folder and reads them back through cMP3File.
class Files {
public:
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("t.mp3"))
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return {};
        return path;
    }

    // Reads the bytes as a file; the result always holds the cMP3File.
    std::unique_ptr<Tagwell::cMP3File> read(const QByteArray& bytes, bool readV2 = true, bool* ok = nullptr)
    {
        auto file = std::make_unique<Tagwell::cMP3File>();
        file->ReadID3V2(readV2);
        const bool result = file->ReadFile(write(bytes));
        if (ok)
            *ok = result;
        return file;
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace tagbytes
