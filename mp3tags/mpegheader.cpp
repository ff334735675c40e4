#include "mp3tags/tagwell.h"

#include "mp3tags/globals.h"
#include "mp3tags/helperfunctions.h"
#include "platform/core/inputfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Tagwell {

namespace {

constexpr qint64 kSearchPositions = 10000;  // positions examined after the start one

quint32 bigEndian(const quint8* b)
{
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// The bytes of the frame a valid header word begins: slots of 4 bytes in
// Layer I, of 1 byte otherwise; MPEG 2 and 2.5 Layer III frames hold half the
// samples.
qint64 frameBytes(quint32 word)
{
    const quint32 version = (word >> 19) & 3, layer = (word >> 17) & 3;
    const qint64 bitsPerSecond = 1000 * qint64(Globals::BitrateTable[6 * ((word >> 12) & 0xF) + 2 * (layer - 1)
                                                                     + (version & 1)]);
    const qint64 rate = Globals::SampleRateTable[4 * ((word >> 10) & 3) + version];
    const qint64 padding = (word >> 9) & 1;
    if (layer == 3)
        return (12 * bitsPerSecond / rate + padding) * 4;
    return (layer == 1 && version != 3 ? 72 : 144) * bitsPerSecond / rate + padding;
}

// The same stream goes on: version, layer and sample rate stay.
bool sameStream(quint32 a, quint32 b)
{
    constexpr quint32 kFixed = (3u << 19) | (3u << 17) | (3u << 10);
    return (a & kFixed) == (b & kFixed);
}

} // namespace

QString cMPEGHeader::Version() const { return QString::fromLatin1(Globals::VersionNames[versionId_ & 3]); }
QString cMPEGHeader::Layer() const { return QString::fromLatin1(Globals::LayerNames[layer_ & 3]); }
QString cMPEGHeader::Mode() const { return QString::fromLatin1(Globals::ModeNames[channelMode_ & 3]); }

qint32 cMPEGHeader::Bitrate() const
{
    const double floored = std::floor(bitrate_);
    return qint32(std::clamp<double>(floored, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

qint32 cMPEGHeader::Frequency() const { return Globals::SampleRateTable[4 * (sampleRateIndex_ & 3) + (versionId_ & 3)]; }
qint32 cMPEGHeader::Duration() const { return duration_; }

bool cMPEGHeader::ReadHeader(detail::InputFile& file, qint64 start, qint64 audioEnd, bool chained)
{
    try {
        const qint64 length = file.length();
        if (start <= 0)
            return false;
        // A header needs a byte after it, before the trailer or the file's end.
        const qint64 audioLength = std::min(audioEnd - 1, length);
        const auto isHeader = [&](quint32 candidate, qint64 at) {
            if (!HelperFunctions::IsValidFrameHeader(qint32(candidate)))
                return false;
            if (!chained)
                return true;
            const qint64 next = at + frameBytes(candidate);
            if (next == audioLength + 1)
                return true;
            if (next + 3 > audioLength)
                return false;
            quint8 following[4];
            file.read(next, following, 4);
            const quint32 nextWord = bigEndian(following);
            return HelperFunctions::IsValidFrameHeader(qint32(nextWord)) && sameStream(candidate, nextWord);
        };

        bool found = false;
        quint32 word = 0;
        qint64 position = start;
        quint8 bytes[4];
        if (start + 4 < audioLength) {
            file.read(start, bytes, 4);
            word = bigEndian(bytes);
            found = isHeader(word, start);
        }
        bufferStart_ = -1;
        for (qint64 p = start + 1; p <= start + kSearchPositions && !found; ++p) {
            if (p + 4 >= audioLength)
                break;
            ReadBytes(bytes, p, file);
            word = bigEndian(bytes);
            if (isHeader(word, p)) {
                found = true;
                position = p;
            }
        }
        if (!found)
            return false;

        framePosition_ = position;
        frameSync_ = quint16((word >> 21) & 0x7FF);
        versionId_ = quint8((word >> 19) & 3);
        layer_ = quint8((word >> 17) & 3);
        protectionBit_ = quint8((word >> 16) & 1);
        bitrateIndex_ = quint8((word >> 12) & 0xF);
        sampleRateIndex_ = quint8((word >> 10) & 3);
        paddingBit_ = quint8((word >> 9) & 1);
        channelMode_ = quint8((word >> 6) & 3);
        modeExtension_ = quint8((word >> 4) & 3);
        copyrightBit_ = quint8((word >> 3) & 1);
        originalBit_ = quint8((word >> 2) & 1);
        emphasis_ = quint8(word & 3);

        audioBytes_ = length - framePosition_ - 1;

        // The "Xing" VBR header follows the side information of the first frame.
        const bool mono = channelMode_ == 3;
        const qint64 offset = versionId_ == 3 ? (mono ? 21 : 36) : (mono ? 13 : 21);
        const qint64 x = framePosition_ + offset;
        if (x + 12 < length) {
            // The byte count may end up to three bytes past the file; those read as zero.
            quint8 xing[16] = {};
            file.readSome(x, xing, sizeof xing);
            if (std::memcmp(xing, "Xing", 4) == 0) {
                const quint32 flags = bigEndian(xing + 4);
                if (flags & 1) {
                    frameCount_ = qint32(bigEndian(xing + 8));
                    if (flags & 2)
                        audioBytes_ = qint32(bigEndian(xing + 12));
                }
                vbr_ = true;
            }
        }
        CalcBitrateAndDuration();
        return true;
    } catch (...) {
        return false;
    }
}

void cMPEGHeader::CalcBitrateAndDuration()
{
    if (vbr_) {
        if (frameCount_ < 1) {
            bitrate_ = -1;
        } else {
            // k is the frame's samples / 8: 384 for Layer I, 1152 for Layer II
            // and MPEG 1 Layer III, 576 for MPEG 2 and 2.5 Layer III.
            const double k = layer_ == 3 ? 48 : (layer_ == 1 && versionId_ != 3) ? 72 : 144;
            bitrate_ = (double(audioBytes_) / frameCount_) * Frequency() / (k * 1000);
        }
    } else {
        bitrate_ = Globals::BitrateTable[6 * bitrateIndex_ + 2 * (layer_ - 1) + (versionId_ & 1)];
    }
    duration_ = -1;
    if (bitrate_ > 0) {
        const double milliseconds = std::nearbyint(double(audioBytes_) / bitrate_ * 8);  // halves to even
        const double seconds = std::trunc(milliseconds / 1000);
        if (seconds >= 0 && seconds <= std::numeric_limits<qint32>::max())
            duration_ = qint32(seconds);
    }
}

void cMPEGHeader::ReadBytes(quint8* destination, qint64 position, detail::InputFile& file)
{
    if (bufferStart_ < 0 || position < bufferStart_ || position > bufferStart_ + kBufferSize - 5) {
        buffer_.fill(0);
        file.readSome(position, buffer_.data(), kBufferSize);
        bufferStart_ = position;
    }
    std::memcpy(destination, buffer_.data() + (position - bufferStart_), 4);
}

} // namespace Tagwell
