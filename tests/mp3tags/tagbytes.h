#pragma once

// Builders for the bytes of MP3 files: frame headers, version 1 records and
// version 2 tags, so each test states exactly the bytes it is about.

#include "mp3tags/tagwell.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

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

inline QByteArray v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                     const QByteArray& year, const QByteArray& comment30, quint8 genre)
{
    const auto field = [](const QByteArray& b, int n) { return b.left(n) + zeros(n - qMin<qsizetype>(n, b.size())); };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field(comment30, 30)
        + char(genre);
}

// A short run of audio: the header word, then zeros up to the frame's length.
inline QByteArray audio(quint32 word = kMpeg1Layer3, int frames = 3, int frameLength = 418)
{
    QByteArray out;
    for (int i = 0; i < frames; ++i)
        out += be(word) + zeros(frameLength - 4);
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
