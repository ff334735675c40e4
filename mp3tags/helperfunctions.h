#pragma once

// Byte and text helpers shared by every reader of the library. Internal: the
// plug-ins use tagwell.h only.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <optional>

namespace Tagwell::detail {

// How many bytes the compressed frames of one tag may inflate to, together.
// Declared sizes come from the file, so they are never trusted for allocation.
struct InflateBudget {
    static constexpr qint64 kPerTag = qint64(64) << 20;
    qint64 remaining = kPerTag;
};

// What the frames of one tag may hold together: at most kMaxFrames frames, and
// their data plus a fixed share per frame (what a frame object, its ID and its
// place in the lists cost) within kFloor and twice the tag's size. A tag of
// many tiny frames thus costs a small multiple of its size; the walk stops at
// the first frame beyond the budget and keeps those before it.
struct FrameBudget {
    static constexpr qint32 kMaxFrames = 65536;
    static constexpr qint64 kPerFrame = 320;
    static constexpr qint64 kFloor = qint64(1) << 20;

    explicit FrameBudget(qint64 tagSize) : bytes(kFloor + 2 * std::max<qint64>(tagSize, 0)) {}

    // Books a frame of dataBytes; false (and nothing booked) when it does not fit.
    bool take(qint64 dataBytes)
    {
        const qint64 cost = std::max<qint64>(dataBytes, 0) + kPerFrame;
        if (frames >= kMaxFrames || cost > bytes)
            return false;
        ++frames;
        bytes -= cost;
        return true;
    }

    qint64 bytes;
    qint32 frames = 0;
};

} // namespace Tagwell::detail

namespace Tagwell::HelperFunctions {

// True when something (a file, a folder, anything) exists under the path.
bool FileExists(const QString& path);

// The big-endian value of count bytes from start, with the low 32 bits kept
// (negative when bit 31 is set); 0 when the range leaves the array or count < 1.
qint32 BytesToLong(const QByteArray& bytes, qint64 start, qint64 count);

// One character per byte (Windows-1252) from start, count bytes or to the end
// when count <= 0; empty when the range leaves the array.
QString BytesToString(const QByteArray& bytes, qint64 start, qint64 count);

// 7 bits a byte, most significant first, low 32 bits kept. A byte is added
// whole: bit 7 is not masked.
qint32 SynchsafeToLong(const QByteArray& bytes);

// The text before its first NUL character.
QString TrimNull(const QString& text);

// All eleven sync bits set and no reserved or forbidden version, layer,
// bit-rate index (0 and 15 are refused), sample-rate index or emphasis.
bool IsValidFrameHeader(qint32 value);

// Undoes unsynchronisation: a 0x00 that follows 0xFF in the input is dropped
// (so FF 00 00 becomes FF 00 and FF 00 E0 becomes FF E0).
QByteArray RemoveUnsync(const QByteArray& bytes);

// Single-byte text in the given code page; empty or unknown names mean Windows-1252.
QString DecodeAnsi(const QByteArray& bytes, const QString& codePage);

// UTF-16 code units, little-endian until a byte-order mark (FF FE or FE FF,
// wherever it stands) selects the order of the units after it; the marks
// themselves are dropped and so is an odd last byte.
QString DecodeUnicode(const QByteArray& bytes);

// Inflates zlib data that claims to expand to declaredSize bytes. The buffer
// is never larger than deflate can produce from the input, nor than the tag's
// budget allows; nothing when the data do not inflate completely into it.
std::optional<QByteArray> Inflate(const QByteArray& data, qint64 declaredSize, detail::InflateBudget& budget);

} // namespace Tagwell::HelperFunctions
