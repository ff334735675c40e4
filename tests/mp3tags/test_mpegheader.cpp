#include "tests/mp3tags/tagbytes.h"

#include <gtest/gtest.h>

using namespace tagbytes;

namespace {

// A file with one header word at a 1-based position, zeros elsewhere.
QByteArray headerAt(quint32 word, qint64 position, qint64 length)
{
    QByteArray bytes = zeros(length);
    bytes.replace(position - 1, 4, be(word));
    return bytes;
}

// A first frame that carries a "Xing" block at the given offset.
QByteArray xingFile(quint32 word, int offset, const QByteArray& marker, quint32 flags, quint32 frames,
                    quint32 bytes, qint64 length = 4000)
{
    QByteArray file = zeros(length);
    file.replace(0, 4, be(word));
    file.replace(offset, 16, marker + be(flags) + be(frames) + be(bytes));
    return file;
}

} // namespace

TEST(MPEGHeader, DecodesTheFieldsOfTheFirstHeader)
{
    Files files;
    const auto mp3 = files.read(audio());
    ASSERT_TRUE(mp3->HasMPEG());
    const auto h = mp3->MPEGHeader();
    EXPECT_EQ(h->Version(), QStringLiteral("MPEG Version 1"));
    EXPECT_EQ(h->Layer(), QStringLiteral("Layer III"));
    EXPECT_EQ(h->Mode(), QStringLiteral("Joint Stereo"));
    EXPECT_EQ(h->Bitrate(), 128);
    EXPECT_EQ(h->Frequency(), 44100);
    EXPECT_FALSE(h->CRC());
    EXPECT_TRUE(h->Original());
    EXPECT_FALSE(h->Copyright());
    EXPECT_FALSE(h->VBR());

    const auto other = files.read(audio(headerWord(2, 3, 14, 1, 3, 0) | (1u << 3)));
    ASSERT_TRUE(other->HasMPEG());
    const auto o = other->MPEGHeader();
    EXPECT_EQ(o->Version(), QStringLiteral("MPEG Version 2"));
    EXPECT_EQ(o->Layer(), QStringLiteral("Layer I"));
    EXPECT_EQ(o->Mode(), QStringLiteral("Single Channel"));
    EXPECT_EQ(o->Bitrate(), 256) << "the MPEG 2 Layer I rate of index 14";
    EXPECT_EQ(o->Frequency(), 24000);
    EXPECT_TRUE(o->CRC());
    EXPECT_TRUE(o->Copyright());
}

TEST(MPEGHeader, BitRatesAndSampleRatesFollowTheStandardTables)
{
    struct Case { quint32 word; int bitrate; int frequency; };
    const Case cases[] = {
        {headerWord(3, 1, 9, 0), 128, 44100},   // MPEG 1 Layer III
        {headerWord(2, 1, 9, 0), 80, 22050},    // MPEG 2 Layer III
        {headerWord(0, 1, 9, 0), 80, 11025},    // MPEG 2.5
        {headerWord(3, 3, 14, 1), 448, 48000},  // MPEG 1 Layer I
        {headerWord(3, 2, 14, 2), 384, 32000},  // MPEG 1 Layer II
        {headerWord(2, 2, 1, 2), 8, 16000},
        {headerWord(0, 1, 1, 1), 8, 12000},
        {headerWord(0, 1, 14, 2), 160, 8000},
    };
    Files files;
    for (const Case& c : cases) {
        const auto mp3 = files.read(audio(c.word));
        ASSERT_TRUE(mp3->HasMPEG()) << std::hex << c.word;
        EXPECT_EQ(mp3->MPEGHeader()->Bitrate(), c.bitrate) << std::hex << c.word;
        EXPECT_EQ(mp3->MPEGHeader()->Frequency(), c.frequency) << std::hex << c.word;
    }
}

TEST(MPEGHeader, RejectedHeaderWordsGiveNoHeader)
{
    const quint32 rejected[] = {
        headerWord(3, 1, 0, 0), headerWord(3, 1, 15, 0), headerWord(3, 1, 9, 3),
        headerWord(1, 1, 9, 0), headerWord(3, 0, 9, 0), headerWord(3, 1, 9, 0, 1, 1, 2),
        kMpeg1Layer3 & ~(1u << 22),
    };
    Files files;
    for (const quint32 word : rejected) {
        bool ok = false;
        const auto mp3 = files.read(audio(word), false, &ok);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(mp3->HasMPEG()) << std::hex << word;
    }
}

TEST(MPEGHeader, SearchCoversTenThousandPositionsAfterTheStart)
{
    Files files;
    EXPECT_TRUE(files.read(headerAt(kMpeg1Layer3, 1, 30000))->HasMPEG()) << "at the start itself";
    EXPECT_TRUE(files.read(headerAt(kMpeg1Layer3, 10001, 30000))->HasMPEG()) << "start + 10,000";
    EXPECT_FALSE(files.read(headerAt(kMpeg1Layer3, 10002, 30000))->HasMPEG()) << "start + 10,001";

    // A header needs six bytes from its first byte to the end of the file.
    EXPECT_TRUE(files.read(headerAt(kMpeg1Layer3, 95, 100))->HasMPEG());
    EXPECT_FALSE(files.read(headerAt(kMpeg1Layer3, 96, 100))->HasMPEG());
    EXPECT_FALSE(files.read(be(kMpeg1Layer3) + zeros(1))->HasMPEG());
}

TEST(MPEGHeader, ConstantBitRateDurationFromTheFileLength)
{
    Files files;
    // 999,999 audio bytes at 128 kbit/s: 62,499.94 ms, rounded and cut to 62 s.
    const auto mp3 = files.read(headerAt(kMpeg1Layer3, 1, 1000001));
    ASSERT_TRUE(mp3->HasMPEG());
    EXPECT_EQ(mp3->MPEGHeader()->Duration(), 62);
}

TEST(MPEGHeader, XingHeaderGivesVbrBitRateAndDuration)
{
    struct Case {
        const char* what;
        quint32 word;
        int offset;
        QByteArray marker;
        quint32 flags, frames, bytes;
        bool vbr;
        int bitrate, duration;
    };
    const quint32 mono1 = headerWord(3, 1, 9, 0, 3);
    const Case cases[] = {
        {"MPEG 1 stereo", kMpeg1Layer3, 36, "Xing", 3, 10000, 5000000, true, 153, 261},
        {"MPEG 1 mono", mono1, 21, "Xing", 3, 10000, 5000000, true, 153, 261},
        {"mono looks at 21, not 36", mono1, 36, "Xing", 3, 10000, 5000000, false, 128, 0},
        {"lower case is no marker", kMpeg1Layer3, 36, "xing", 3, 10000, 5000000, false, 128, 0},
        {"flags without frames", kMpeg1Layer3, 36, "Xing", 0, 10000, 5000000, true, -1, -1},
        {"byte count without frame count", kMpeg1Layer3, 36, "Xing", 2, 10000, 5000000, true, -1, -1},
        // Without a byte count the bytes from the frame to the end count: 3,998 / 10 frames.
        {"frames, the file's bytes", kMpeg1Layer3, 36, "Xing", 1, 10, 99999, true, 122, 0},
        // 5,000 frames of 576 samples at 24 kHz are 120 s: MPEG 2 Layer III frames
        // hold 72 bytes per kbit/s at this rate, so 1,200,000 bytes are 80 kbit/s.
        {"MPEG 2 stereo", headerWord(2, 1, 9, 1), 21, "Xing", 3, 5000, 1200000, true, 80, 120},
        {"MPEG 2 mono", headerWord(2, 1, 9, 1, 3), 13, "Xing", 3, 5000, 1200000, true, 80, 120},
        {"MPEG 2.5", headerWord(0, 1, 9, 1), 21, "Xing", 3, 5000, 600000, true, 20, 240},
        // 1,000 Layer I frames of 384 samples at 48 kHz are 8 s.
        {"MPEG 1 Layer I", headerWord(3, 3, 9, 1), 36, "Xing", 3, 1000, 384000, true, 384, 8},
        {"MPEG 2 Layer II", headerWord(2, 2, 9, 1), 21, "Xing", 3, 1000, 240000, true, 40, 48},
    };
    Files files;
    for (const Case& c : cases) {
        const auto mp3 = files.read(xingFile(c.word, c.offset, c.marker, c.flags, c.frames, c.bytes), false);
        ASSERT_TRUE(mp3->HasMPEG()) << c.what;
        const auto h = mp3->MPEGHeader();
        EXPECT_EQ(h->VBR(), c.vbr) << c.what;
        EXPECT_EQ(h->Bitrate(), c.bitrate) << c.what;
        EXPECT_EQ(h->Duration(), c.duration) << c.what;
    }
}

TEST(MPEGHeader, XingFieldsAtTheEndOfTheFile)
{
    Files files;
    // The byte count ends two bytes past the file: those bytes count as zero,
    // and nothing is read outside the file. 0x00010000 bytes in 10 frames.
    QByteArray file = zeros(50);
    file.replace(0, 4, be(kMpeg1Layer3));
    file.replace(36, 14, QByteArray("Xing") + be(3) + be(10) + char(0) + char(1));
    const auto mp3 = files.read(file);
    ASSERT_TRUE(mp3->HasMPEG());
    EXPECT_TRUE(mp3->MPEGHeader()->VBR());
    EXPECT_EQ(mp3->MPEGHeader()->Bitrate(), 2007);
}
