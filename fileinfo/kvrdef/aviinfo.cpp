/*
 * Turns the RIFF headers of AVI and WAVE files into the plug-in's detail texts. For an AVI,
 * control runs from AviText through GetAviInfo to GetAviFileInfo, which fills a raw record from
 * the header list and the index, and then to DetailsFromInfo, which turns its bits and numbers
 * into values for display. For a WAVE, WaveText tests and reads within one open through readWave,
 * while the single-field getters open the file anew on each call. Nothing is kept between calls,
 * and an exception while a file is opened or read ends as false or as zero fields.
 */
#include "fileinfo/kvrdef/aviinfo.h"

#include "fileinfo/kvrdef/riff.h"
#include "fileinfo/texts.h"
#include "platform/core/inputfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace AviInfo {

using namespace KVRDEF::riff;

namespace {

// Tells video entries of the index from audio and other ones by the last two characters of the
// chunk id; the first two hold the stream number and are ignored.
bool isVideoFrameId(quint32 id)
{
    // The id is little-endian, so its third and fourth characters sit in the upper bytes: "00dc"
    // is 0x63643030, which gives 'd' and 'c', while "01wb" fails at 'w'.
    const char c = char(id >> 16), d = char(id >> 24);
    return c == 'd' && (d == 'b' || d == 'c');
}

// Whether the index lists video frames and marks each of them a key frame.
// Read in blocks and left at the first frame that is not one.
bool allKeyFrames(const Reader& reader, const Chunk& riffChunk)
{
    // A file without an index cannot prove that its frames are key frames, so it answers false.
    const std::optional<Chunk> index = reader.findIn(riffChunk, fourcc("idx1"));
    if (!index)
        return false;
    constexpr qint64 kEntry = 16;
    constexpr qint64 kBlockEntries = 4096;
    // The chunk's declared size may run past the end of the file; the smaller of the two ends
    // bounds the loop.
    const qint64 end = qMin(index->dataEnd(), reader.length());
    std::vector<quint8> block(kEntry * kBlockEntries);
    qint64 frames = 0;
    // The condition guarantees at least one whole entry per round, so the offset always advances.
    // A partial entry at the end is ignored: of 40 bytes, two entries are read and 8 bytes left.
    for (qint64 offset = index->dataOffset(); offset + kEntry <= end;) {
        const qint64 entries = qMin(kBlockEntries, (end - offset) / kEntry);
        if (!reader.read(offset, block.data(), entries * kEntry))
            return false;
        for (qint64 i = 0; i < entries; ++i) {
            const quint8* entry = block.data() + i * kEntry;
            if (!isVideoFrameId(u32(entry)))
                continue;
            if (!(u32(entry + 4) & 0x10))   // AVIIF_KEYFRAME
                return false;
            ++frames;
        }
        offset += entries * kEntry;
    }
    // An index that lists only audio must not count as all key frames.
    return frames > 0;
}

// What the stream lists of one file add up to. allUncompressed starts true and is only ever
// cleared, so it means nothing while media is 0; the caller has to test both.
struct StreamSummary {
    bool haveVideo = false;
    qint32 scale = 0, rate = 0, length = 0;
    int media = 0;            // audio and video streams
    bool allUncompressed = true;
};

// Adds one "strl" list to the summary. A stream whose header is missing, shorter than 48 bytes or
// unreadable leaves the summary as it was, so it does not weigh on the compression result either.
void readStream(const Reader& reader, const Chunk& list, StreamSummary& summary)
{
    const std::optional<Chunk> header = reader.findIn(list, fourcc("strh"));
    quint8 strh[48];
    if (!header || header->size < sizeof strh || !reader.read(header->dataOffset(), strh, sizeof strh))
        return;
    const quint32 type = u32(strh);
    const bool video = type == fourcc("vids");
    const bool audio = type == fourcc("auds");
    // Only the first video stream sets the timing; later ones still count in media and in the
    // compression test.
    if (video && !summary.haveVideo) {
        summary.haveVideo = true;
        summary.scale = s32(strh + 20);
        summary.rate = s32(strh + 24);
        summary.length = s32(strh + 32);
    }
    if (!video && !audio)
        return;
    ++summary.media;

    // Stays false when the format chunk is missing, too short or unreadable, so a stream of
    // unknown format counts as compressed.
    bool uncompressed = false;
    const std::optional<Chunk> format = reader.findIn(list, fourcc("strf"));
    quint8 strf[26] = {};
    // 20 bytes reach just past the compression field at offset 16 of the bitmap header.
    if (format && video && format->size >= 20 && reader.read(format->dataOffset(), strf, 20)) {
        const quint32 compression = u32(strf + 16);
        uncompressed = compression == 0 || compression == 3;   // BI_RGB, BI_BITFIELDS
    } else if (format && audio && format->size >= 2 && reader.read(format->dataOffset(), strf, 2)) {
        quint16 tag = u16(strf);
        // An extensible format names its real coding in the sub-format at offset 24. If the chunk
        // is too short for that, the tag stays 0xFFFE and the stream counts as compressed.
        if (tag == 0xFFFE && format->size >= 26 && reader.read(format->dataOffset(), strf, 26))
            tag = u16(strf + 24);   // WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes
        uncompressed = tag == 1 || tag == 3;   // PCM, IEEE float
    }
    if (!uncompressed)
        summary.allUncompressed = false;
}

// The format from the "fmt " chunk inside the "WAVE" form; false unless all
// 22 bytes were read.
bool readWaveFormat(const Reader& reader, WaveFormat& format)
{
    const std::optional<Chunk> form = reader.find(0, reader.length(), fourcc("RIFF"), fourcc("WAVE"));
    if (!form)
        return false;
    const std::optional<Chunk> fmt = reader.findIn(*form, fourcc("fmt "));
    quint8 bytes[22];
    // The chunk's size is not tested: with a 16-byte PCM format the last 6 of the 22 bytes come
    // from whatever follows it. The fields below use only the first 16.
    if (!fmt || !reader.read(fmt->dataOffset(), bytes, sizeof bytes))
        return false;
    format.formatTag = u16(bytes);
    format.channels = s16(bytes + 2);
    format.samplesPerSec = s32(bytes + 4);
    format.avgBytesPerSec = s32(bytes + 8);
    format.blockAlign = u16(bytes + 12);
    format.bitsPerSample = s16(bytes + 14);
    return true;
}

// A WAVE file read once: whether it starts as one, and, when asked for, its
// format (zeros when it cannot be read).
struct Wave {
    bool isWave = false;
    WaveFormat format;
};

// Keeps what was learnt before a failure: a file with a good start but an unreadable format
// returns isWave true with a zero format, and one that cannot be opened returns isWave false.
Wave readWave(const QString& path, bool withFormat)
{
    Wave w;
    try {
        tarnell::InputFile file(path);
        const Reader reader(file);
        char head[12];
        if (!reader.read(0, head, sizeof head))
            return w;
        // Bytes 4 to 7 hold the RIFF size and are not compared, so a wrong size does not stop the
        // file from being recognised.
        w.isWave = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
        if (w.isWave && withFormat)
            readWaveFormat(reader, w.format);
    } catch (...) {
    }
    return w;
}

// Reads the whole format to return the one field the member pointer selects, or 0 on failure.
// Every field it is used with fits qint32 unchanged.
template <class Field>
qint32 waveField(const QString& path, Field field)
{
    WaveFormat format;
    return GetWaveFormat(path, format) ? qint32(format.*field) : 0;
}

} // namespace

// Needs no format, so it asks the reader for no more than the first 12 bytes.
bool IsWaveFile(const QString& path)
{
    return readWave(path, false).isWave;
}

// The record is untouched when the function fails before the main header was read; an exception
// after that point can leave it partly filled, so callers must not use it after false.
bool GetAviFileInfo(const QString& path, AviFileInfo& info)
{
    try {
        tarnell::InputFile file(path);
        const Reader reader(file);
        const std::optional<Chunk> form = reader.chunkAt(0);
        if (!form || form->id != fourcc("RIFF") || form->form != fourcc("AVI "))
            return false;
        const std::optional<Chunk> headers = reader.findIn(*form, fourcc("LIST"), fourcc("hdrl"));
        // The header list must be whole, as it is read before anything else.
        if (!headers || headers->dataEnd() > reader.length())
            return false;
        const std::optional<Chunk> mainHeader = reader.findIn(*headers, fourcc("avih"));
        quint8 avih[56];
        if (!mainHeader || mainHeader->size < sizeof avih || !reader.read(mainHeader->dataOffset(), avih, sizeof avih))
            return false;

        // Clears values from an earlier use of the record; editCount, for one, is not set below.
        info = AviFileInfo {};
        // The offsets are those of the main header's 32-bit fields. Its own stream count at offset
        // 24 is passed over, as the lists themselves are counted below.
        const qint32 microSecPerFrame = s32(avih);
        info.maxBytesPerSec = s32(avih + 4);
        info.flags = s32(avih + 12);
        const qint32 totalFrames = s32(avih + 16);
        info.suggestedBufferSize = s32(avih + 28);
        info.width = s32(avih + 32);
        info.height = s32(avih + 36);

        StreamSummary streams;
        // Each "strl" list counts as a stream, also one that readStream cannot use or that is
        // neither audio nor video, so info.streams can be larger than streams.media.
        reader.walk(headers->childrenOffset(), headers->dataEnd(), [&](const Chunk& chunk) {
            if (chunk.id == fourcc("LIST") && chunk.form == fourcc("strl")) {
                ++info.streams;
                readStream(reader, chunk, streams);
            }
            return true;
        });
        if (streams.haveVideo) {
            info.scale = streams.scale;
            info.rate = streams.rate;
            info.length = streams.length;
        } else {
            // The same rate/scale quotient from the main header: 40000 microseconds per frame
            // gives 1000000/40000 = 25 frames a second.
            info.scale = microSecPerFrame;
            info.rate = 1000000;
            info.length = totalFrames;
        }

        info.caps = kCapsCanRead;
        if (streams.media > 0 && streams.allUncompressed)
            info.caps |= kCapsNoCompression;
        // The index lies beside the header list, not inside it, so the search starts from the RIFF
        // form.
        if (allKeyFrames(reader, *form))
            info.caps |= kCapsAllKeyFrames;

        // sizeof counts the closing NUL, so 9 bytes are copied; DetailsFromInfo needs that NUL to
        // find the end of the text.
        static constexpr char kType[] = "AVI file";
        std::memcpy(info.fileType.data(), kType, sizeof kType);
        return true;
    } catch (...) {
        return false;
    }
}

// Works on the record alone, without a file. A scale of 0 leaves the frame rate at 0 instead of
// dividing by it.
AviDetails DetailsFromInfo(const AviFileInfo& info)
{
    AviDetails d;
    d.CanRead = info.caps & kCapsCanRead;
    d.CanWrite = info.caps & kCapsCanWrite;
    if (info.scale != 0) {
        // To the nearest whole number, halves to the even neighbour (the default rounding mode).
        const double rate = std::nearbyint(double(info.rate) / double(info.scale));
        // Converting a double outside the qint32 range is undefined, so such a rate stays 0. A
        // rate of 30000 over a scale of 1001 gives 29.97 and so 30, and 25 over 2 gives 12.5 and
        // so 12; -2147483648 over -1 is one too large and is dropped.
        if (rate >= std::numeric_limits<qint32>::min() && rate <= std::numeric_limits<qint32>::max())
            d.FrameRate = qint32(rate);
    }
    d.HasCopyright = info.flags & kCopyrighted;
    d.HasIndex = info.flags & kHasIndex;
    d.Height = info.height;
    d.AllKeyframes = info.caps & kCapsAllKeyFrames;
    d.CapturedFile = info.flags & kWasCaptureFile;
    // The absence of the capability, so a file in which no audio or video stream could be read
    // also shows as compressed.
    d.Compressed = !(info.caps & kCapsNoCompression);
    d.Interleaved = info.flags & kIsInterleaved;
    d.FileLength = info.length;
    d.MustUseIndex = info.flags & kMustUseIndex;
    d.NumberOfStreams = info.streams;
    const auto nul = std::find(info.fileType.begin(), info.fileType.end(), '\0');
    if (nul != info.fileType.end())
        d.FileType = QString::fromLatin1(info.fileType.data(), nul - info.fileType.begin());
    d.Width = info.width;
    return d;
}

// A failure gives default details, whose Width of 0 makes AviText return the empty text.
AviDetails GetAviInfo(const QString& path)
{
    AviFileInfo info;
    if (!GetAviFileInfo(path, info))
        return {};
    return DetailsFromInfo(info);
}

// The format is cleared first, so after false the caller holds zeros and never values from an
// earlier file.
bool GetWaveFormat(const QString& path, WaveFormat& format)
{
    format = WaveFormat {};
    try {
        tarnell::InputFile file(path);
        return readWaveFormat(Reader(file), format);
    } catch (...) {
        format = WaveFormat {};
        return false;
    }
}

// For these four getters 0 can be a stored value or a failed read; GetWaveFormat tells the two
// apart.
qint32 GetWaveChannels(const QString& path) { return waveField(path, &WaveFormat::channels); }
qint32 GetWaveSamplesPerSec(const QString& path) { return waveField(path, &WaveFormat::samplesPerSec); }
qint32 GetWaveAvgBytesPerSec(const QString& path) { return waveField(path, &WaveFormat::avgBytesPerSec); }
qint32 GetWaveBitsPerSample(const QString& path) { return waveField(path, &WaveFormat::bitsPerSample); }

QString AviText(const QString& path)
{
    using fileinfo::boolText;
    const AviDetails d = GetAviInfo(path);
    // Catches both a failed read and a header whose width is zero or negative.
    if (d.Width <= 0)
        return {};
    return fileinfo::joinLines({
        QStringLiteral("AVI FILE INFORMATION:"),
        fileinfo::dashes(),
        QStringLiteral("Dimentions: %1 x %2").arg(d.Width).arg(d.Height),
        QStringLiteral("Compressed: ") + boolText(d.Compressed),
        QStringLiteral("Can read: ") + boolText(d.CanRead),
        QStringLiteral("Can write: ") + boolText(d.CanWrite),
        QStringLiteral("Frame rate: ") + QString::number(d.FrameRate),
        QStringLiteral("Has copyright: ") + boolText(d.HasCopyright),
        QStringLiteral("Has index: ") + boolText(d.HasIndex),
        QStringLiteral("All keyframes: ") + boolText(d.AllKeyframes),
        QStringLiteral("Captured file: ") + boolText(d.CapturedFile),
        QStringLiteral("Interleaved: ") + boolText(d.Interleaved),
        QStringLiteral("File length: ") + QString::number(d.FileLength),
        QStringLiteral("Must use index: ") + boolText(d.MustUseIndex),
        QStringLiteral("Number of streams: ") + QString::number(d.NumberOfStreams),
        QStringLiteral("File type: ") + d.FileType,
    });
}

QString WaveText(const QString& path)
{
    // One open and one read serve the test and all four fields.
    const Wave w = readWave(path, true);
    // Only the file's start decides: a WAVE with an unreadable format still gets its text, with
    // zeros and, as 0 channels is below 2, MONO.
    if (!w.isWave)
        return {};
    return fileinfo::joinLines({
        QStringLiteral("WAVE FILE INFORMATION:"),
        fileinfo::dashes(),
        QStringLiteral("Bits/Second: ") + QString::number(w.format.bitsPerSample),
        QStringLiteral("Average bits/Second: ") + QString::number(w.format.avgBytesPerSec),
        QStringLiteral("Samples/Second: ") + QString::number(w.format.samplesPerSec),
        QStringLiteral("Stereo/Mono: ") + (w.format.channels < 2 ? QStringLiteral("MONO") : QStringLiteral("STEREO")),
    });
}

} // namespace AviInfo
