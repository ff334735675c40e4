#pragma once

// AVI and WAVE details of the default plug-in, read with our own bounded RIFF
// reader (riff.h).
//
// The AVI file-information record is filled from the file's own headers:
// - the main header "avih": flags, and width and height;
// - the stream lists "strl" of "hdrl": the number of streams is the number of
//   stream lists the file holds; scale, rate and length come from the stream
//   header "strh" of the first video stream (rate/scale frames a second, length
//   in frames); a file without a video stream takes scale = microseconds per
//   frame and rate = 1,000,000 from "avih", and its total frames as length;
// - capabilities: "can read" always (the file was read); "can write" never (it
//   is opened for reading only); "all key frames" when the index "idx1" lists
//   video frames and marks every one of them a key frame; "no compression"
//   when the file has audio or video streams and each of them is uncompressed
//   (video BI_RGB or BI_BITFIELDS, audio PCM or IEEE float);
// - the file type: "AVI file".
// Every 32-bit field is taken as signed, as the record holds it.

#include <QString>

#include <array>

namespace AviInfo {

// The published AVI file-information record, as far as the details use it.
struct AviFileInfo {
    qint32 maxBytesPerSec = 0;
    qint32 flags = 0;
    qint32 caps = 0;
    qint32 streams = 0;
    qint32 suggestedBufferSize = 0;
    qint32 width = 0;
    qint32 height = 0;
    qint32 scale = 0;
    qint32 rate = 0;
    qint32 length = 0;
    qint32 editCount = 0;
    std::array<char, 64> fileType {};
};

// Flag and capability bits of that record.
enum : qint32 {
    kHasIndex = 0x10,
    kMustUseIndex = 0x20,
    kIsInterleaved = 0x100,
    kWasCaptureFile = 0x10000,
    kCopyrighted = 0x20000,
    kCapsCanRead = 0x1,
    kCapsCanWrite = 0x2,
    kCapsAllKeyFrames = 0x10,
    kCapsNoCompression = 0x20,
};

struct AviDetails {
    bool CanRead = false;
    bool CanWrite = false;
    qint32 FrameRate = 0;
    bool HasCopyright = false;
    bool HasIndex = false;
    qint32 Height = 0;
    bool AllKeyframes = false;
    bool CapturedFile = false;
    bool Compressed = false;
    bool Interleaved = false;
    qint32 FileLength = 0;
    bool MustUseIndex = false;
    qint32 NumberOfStreams = 0;
    QString FileType;
    qint32 Width = 0;
};

// The 22 bytes at the start of the "fmt " chunk's data.
struct WaveFormat {
    quint16 formatTag = 0;
    qint16 channels = 0;
    qint32 samplesPerSec = 0;
    qint32 avgBytesPerSec = 0;
    quint16 blockAlign = 0;
    qint16 bitsPerSample = 0;
};

// True when the file starts as a RIFF WAVE file ("RIFF" at 0, "WAVE" at 8, case sensitive).
bool IsWaveFile(const QString& path);

// Fills the record from an AVI file ("RIFF" of form "AVI " with its main header); false when it cannot.
bool GetAviFileInfo(const QString& path, AviFileInfo& info);
AviDetails GetAviInfo(const QString& path);
// Fills the details from a record (rounding the frame rate, cutting the file type at its NUL).
AviDetails DetailsFromInfo(const AviFileInfo& info);

// The 22 bytes from the start of the "fmt " chunk inside the "WAVE" form; the
// read may run past the chunk, not past the file. False unless all were read.
bool GetWaveFormat(const QString& path, WaveFormat& format);
qint32 GetWaveChannels(const QString& path);
qint32 GetWaveSamplesPerSec(const QString& path);
qint32 GetWaveAvgBytesPerSec(const QString& path);
qint32 GetWaveBitsPerSample(const QString& path);

// The texts for indexes 0 and 1: empty when the file gives no details.
QString AviText(const QString& path);
QString WaveText(const QString& path);

} // namespace AviInfo
