#include "mp3tags/tagwell.h"

#include "mp3tags/globals.h"
#include "mp3tags/helperfunctions.h"
#include "platform/core/inputfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Tagwell {

namespace {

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

// The bytes the search examines, read a block at a time: a small one first
// (the header mostly stands at the start), then larger ones. A block serves a
// position while it also holds the header that would follow the largest
// frame beginning there (MPEG 2.5 Layer II, 160 kbit/s at 8000 Hz: 2,881
// bytes), so the next frame's header costs no read of its own.
class SearchBlocks {
public:
    SearchBlocks(detail::InputFile& file, qint64 end) : file_(file), end_(end) {}

    // The four bytes at position; with ahead, the next frame's header is
    // held too. Every byte asked for lies before end.
    const quint8* at(qint64 position, bool ahead = false)
    {
        const qint64 needed = std::min(position + (ahead ? kLargestFrame + 4 : 4), end_);
        if (position < start_ || needed > start_ + held_) {
            const qint64 block = held_ == 0 ? kFirstBlock : kBlock;
            start_ = position;
            held_ = file_.readSome(position, buffer_.data(), std::min(block, end_ - position));
            if (held_ < needed - position)
                throw std::runtime_error("the file was cut short while it was read");
        }
        return buffer_.data() + (position - start_);
    }

private:
    static constexpr qint64 kLargestFrame = 2881;
    static constexpr qint64 kFirstBlock = 4096;
    static constexpr qint64 kBlock = 64 * 1024;

    detail::InputFile& file_;
    const qint64 end_;
    qint64 start_ = 0;
    qint64 held_ = 0;
    std::vector<quint8> buffer_ = std::vector<quint8>(kBlock);
};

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

bool cMPEGHeader::ReadHeader(detail::InputFile& file, qint64 start, qint64 last, qint64 audioEnd, bool chained)
{
    try {
        const qint64 length = file.length();
        if (start <= 0)
            return false;
        // A header needs a byte after it, before the trailer or the file's end.
        const qint64 audioLength = std::min(audioEnd - 1, length);
        SearchBlocks blocks(file, audioLength + 1);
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
            const quint32 nextWord = bigEndian(blocks.at(next));
            return HelperFunctions::IsValidFrameHeader(qint32(nextWord)) && sameStream(candidate, nextWord);
        };

        bool found = false;
        quint32 word = 0;
        qint64 position = start;
        for (; position <= last && position + 4 < audioLength; ++position) {
            word = bigEndian(blocks.at(position, chained));
            if (isHeader(word, position)) {
                found = true;
                break;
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

} // namespace Tagwell
