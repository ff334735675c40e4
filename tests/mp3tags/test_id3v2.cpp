#include "tests/mp3tags/tagbytes.h"
#include "tests/support/heapbytes.h"

#include <gtest/gtest.h>

using namespace tagbytes;
using namespace Tagwell;

namespace {

std::shared_ptr<const cID3V2Tag> v2(const cMP3File& f)
{
    return f.HasID3Tag() ? f.ID3Tags()->ID3V2Tag() : nullptr;
}

// The frame list of whichever reader holds the tag, or "<none>".
QString frameList(const cMP3File& f)
{
    const auto tag = v2(f);
    if (!tag)
        return QStringLiteral("<none>");
    if (tag->ID3V22Tag())
        return tag->ID3V22Tag()->FrameList();
    if (tag->ID3V23Tag())
        return tag->ID3V23Tag()->FrameList();
    return tag->ID3V24Tag() ? tag->ID3V24Tag()->FrameList() : QStringLiteral("<no reader>");
}

struct TagCase {
    const char* what;
    QByteArray file;
    QString frames;  // "<none>" when the tag is rejected
};

void expectFrameLists(const std::vector<TagCase>& cases)
{
    Files files;
    for (const TagCase& c : cases)
        EXPECT_EQ(frameList(*files.read(c.file)), c.frames) << c.what;
}

// The tag behind one stray byte (so only the tag itself can say where the audio
// starts), a decoy frame header in the last four bytes of its padding and one
// real header right behind it: the search finds the real one only when the
// tag's end is exact.
QByteArray endProbe(QByteArray tagBytes, qint64 decoyAt)
{
    tagBytes.replace(decoyAt, 4, be(headerWord(3, 1, 1, 0)));  // 32 kbit/s
    return QByteArray(1, '\0') + tagBytes + be(kMpeg1Layer3) + zeros(200);
}

const QByteArray kTit2 = frame23("TIT2", text(0, "Song"));
const QByteArray kTpe1 = frame23("TPE1", text(0, "Band"));

} // namespace

// --- locating the tag -----------------------------------------------------------

TEST(ID3V2Tag, LocatorFindsTheFirstValidHeaderBeforeAnyAudio)
{
    const QByteArray body = kTit2 + zeros(1280 - kTit2.size());
    const QByteArray good = tag(3, body);
    ASSERT_EQ(good.left(10), QByteArray("ID3\x03\x00\x00\x00\x00\x0A\x00", 10));
    expectFrameLists({
        {"version 2.3 at position 1", good + audio(), "TIT2;"},
        {"revision FF skipped", QByteArray("ID3\x03\xFF\x00\x00\x00\x00\x01", 10) + good + audio(), "TIT2;"},
        {"size byte 80 skipped", QByteArray("ID3\x03\x00\x00\x00\x00\x80\x01", 10) + good + audio(), "TIT2;"},
        {"major version 5 stops", QByteArray("ID3\x05\x00\x00\x00\x00\x00\x01", 10) + good + audio(), "<none>"},
        {"audio before the tag", audio() + good, "<none>"},
        {"11 bytes are not searched", tag(3, QByteArray(1, 'x')), "<none>"},
    });

    Files files;
    const auto mp3 = files.read(good + audio());
    ASSERT_TRUE(v2(*mp3));
    EXPECT_EQ(v2(*mp3)->Version(), 3);
    EXPECT_TRUE(v2(*mp3)->ID3V23Tag());
    EXPECT_FALSE(v2(*mp3)->ID3V22Tag());
    EXPECT_FALSE(v2(*mp3)->ID3V24Tag());
    EXPECT_FALSE(mp3->ID3Tags()->HasID3V1());
}

TEST(ID3V2Tag, ReadOnlyWhenAskedFor)
{
    Files files;
    const auto off = files.read(tag(3, kTit2 + zeros(10)) + audio() + v1("V1", "", "", "", "", 1), false);
    ASSERT_TRUE(off->HasID3Tag());
    EXPECT_FALSE(off->ID3Tags()->HasID3V2());
    EXPECT_EQ(off->ID3Tags()->Title(), QStringLiteral("V1"));
    EXPECT_FALSE(files.read(tag(3, kTit2 + zeros(10)) + audio(), false)->HasID3Tag());
}

// --- version 2.3 -------------------------------------------------------------------

TEST(ID3V23Tag, HeaderFlagsSizesAndPadding)
{
    const QByteArray frames = kTit2 + kTpe1;
    const QByteArray exact = tag(3, kTit2 + zeros(1000 - kTit2.size()));
    ASSERT_EQ(exact.size(), 1010);
    const QByteArray extBody = kTit2;
    expectFrameLists({
        {"frames in order", tag(3, frames + zeros(20)) + audio(), "TIT2;TPE1;"},
        {"tag that ends the file", exact, "TIT2;"},
        {"tag one byte longer than the file", exact.left(1009), "<none>"},
        {"flag 02", tag(3, frames, 0x02) + audio(), "<none>"},
        {"flag 04", tag(3, frames, 0x04) + audio(), "<none>"},
        {"flag 08", tag(3, frames, 0x08) + audio(), "<none>"},
        {"flags 01, 10 and 20", tag(3, frames, 0x31) + audio(), "TIT2;TPE1;"},
        {"empty body", tag(3, QByteArray()) + audio(), "<none>"},
        {"extended header of 6", tag(3, be(6) + zeros(6) + frames, 0x40) + audio(), "TIT2;TPE1;"},
        {"extended header of 0", tag(3, be(0) + frames, 0x40) + audio(), "<none>"},
        {"extended header too short", tag(3, "ab", 0x40) + audio(), "<none>"},
        {"extended header covering the body", tag(3, be(4 + extBody.size() - 5) + extBody, 0x40) + audio(), ""},
        {"ten zero bytes of padding", tag(3, frames + zeros(10)) + audio(), "TIT2;TPE1;"},
        {"one trailing byte", tag(3, frames + "x") + audio(), "TIT2;TPE1;"},
        {"five trailing zeros", tag(3, frames + zeros(5)) + audio(), "<none>"},
        {"frame past the body", tag(3, kTit2 + "TPE1" + be(100) + "\0\0\0Band"_b) + audio(), "<none>"},
        {"frame of size 0", tag(3, kTit2 + "TPE1" + be(0) + zeros(12)) + audio(), "<none>"},
    });

    Files files;
    EXPECT_EQ(files.read(endProbe(tag(3, kTit2 + zeros(40)), 10 + kTit2.size() + 36))->MPEGHeader()->Bitrate(), 128)
        << "the audio starts at position + 10 + body length";
}

TEST(ID3V23Tag, UnsynchronisationIsUndoneBeforeFramesAreWalked)
{
    const QByteArray body = frame23("PRIV", "\xFF\xE0\x41") + frame23("APIC", QByteArray("\xFF\x00", 2)) + kTit2
        + zeros(10);
    Files files;
    const auto mp3 = files.read(tag(3, unsynchronise(body), 0x80) + audio());
    ASSERT_EQ(frameList(*mp3), QStringLiteral("PRIV;APIC;TIT2;"));
    const auto t = v2(*mp3)->ID3V23Tag();
    EXPECT_EQ(t->GetFrameByID(QStringLiteral("PRIV"))->RawData(), QByteArray("\xFF\xE0\x41"));
    EXPECT_EQ(t->GetFrameByID(QStringLiteral("APIC"))->RawData(), QByteArray("\xFF\x00", 2));
    EXPECT_EQ(t->Title(), QStringLiteral("Song"));
}

TEST(ID3V23Tag, CompressedEncryptedAndGroupedFrames)
{
    const QByteArray title = text(0, "A compressed title, a compressed title");
    const auto compressed = [&](quint32 declared, const QByteArray& data) {
        return tag(3, frame23("TIT2", be(declared) + data, 0x80) + kTpe1 + zeros(10)) + audio();
    };
    expectFrameLists({
        {"compressed", compressed(quint32(title.size()), zlib(title)), "TIT2;TPE1;"},
        {"declared size 0", compressed(0, zlib(title)), "<none>"},
        {"not zlib data", compressed(quint32(title.size()), "garbage!"), "<none>"},
        {"declared size too small", compressed(quint32(title.size() - 1), zlib(title)), "<none>"},
    });

    Files files;
    const auto huge = files.read(compressed(0x7FFFFFFF, zlib(title)));
    ASSERT_TRUE(v2(*huge)) << "a declared size of 2 GiB allocates no 2 GiB";
    EXPECT_EQ(v2(*huge)->Title(), QStringLiteral("A compressed title, a compressed title"));

    const auto other = files.read(tag(3, frame23("TIT2", "\x80secret", 0x40) + frame23("TPE1", "\x05" + text(0, "Grouped"), 0x20)
                                          + zeros(10)) + audio());
    ASSERT_EQ(frameList(*other), QStringLiteral("TIT2;TPE1;"));
    const auto t = v2(*other)->ID3V23Tag();
    EXPECT_EQ(t->GetFrameByIndex(1)->TextData(), QString()) << "encrypted";
    EXPECT_EQ(t->GetFrameByIndex(1)->RawData(), QByteArray("secret"));
    EXPECT_EQ(t->Artist(), QStringLiteral("Grouped"));
}

TEST(ID3V23Tag, TextEncodings)
{
    struct Case { QByteArray payload; QString expected; };
    const Case cases[] = {
        {text(1, "\xFE\xFF\x00\x41\x00\x42"_b), QStringLiteral("AB")},
        {text(1, "\xFF\xFE\x41\x00\x42\x00"_b), QStringLiteral("AB")},
        {text(1, QByteArray("\x41\x00\x42\x00", 4)), QStringLiteral("AB")},
        {text(1, QByteArray("\xFF\xFE\x1F\x6C\xAC\x4E", 6)), QString::fromUtf8("氟京")},
        {text(0, "Song\0"_b), QStringLiteral("Song")},
        {text(1, "\xFF\xFES\0o\0\0\0"_b), QStringLiteral("So")},
        {text(0, "One\0Two\0"_b), QString::fromUtf16(u"One\0Two", 7)},
        {text(0, "Caf\xE9 \x80"), QString::fromUtf8("Café €")},
        {text(0, ""), QString()},
        {text(2, QByteArray("\x00\x41", 2)), QString()},
        {text(3, "AB"), QString()},
    };
    Files files;
    for (const Case& c : cases) {
        const auto mp3 = files.read(tag(3, frame23("TIT2", c.payload) + zeros(10)) + audio());
        ASSERT_TRUE(v2(*mp3)) << c.payload.toHex().toStdString();
        EXPECT_EQ(v2(*mp3)->Title(), c.expected) << c.payload.toHex().toStdString();
    }
    const auto comment = files.read(tag(3, frame23("COMM", text(0, "eng\0note"_b)) + zeros(10)) + audio());
    EXPECT_EQ(v2(*comment)->ID3V23Tag()->GetFrameByIndex(1)->TextData(), QString()) << "only T frames are text";
}

TEST(ID3V23Tag, LookUpsAndNamedFields)
{
    Files files;
    const QByteArray body = frame23("TPE1", text(0, "A")) + frame23("TPE1", text(0, "B"))
        + frame23("TCON", text(0, "(17)")) + frame23("TRCK", text(0, "3/12")) + frame23("TYER", text(0, "1999"))
        + frame23("TALB", text(0, "Album")) + kTit2 + zeros(10);
    const auto mp3 = files.read(tag(3, body) + audio());
    ASSERT_TRUE(v2(*mp3));
    const auto t = v2(*mp3)->ID3V23Tag();
    EXPECT_EQ(t->FrameList(), QStringLiteral("TPE1;TPE1;TCON;TRCK;TYER;TALB;TIT2;"));
    EXPECT_EQ(t->FrameCount(), 7);
    EXPECT_EQ(t->Artist(), QStringLiteral("A\r\nB"));
    EXPECT_EQ(t->GetFrameByID(QStringLiteral("tpe1"))->TextData(), QStringLiteral("A"));
    EXPECT_FALSE(t->GetFrameByID(QStringLiteral("TPE2")));
    EXPECT_EQ(t->GetText(QStringLiteral("TPE2")), QString());
    EXPECT_FALSE(t->GetFrameByIndex(0));
    EXPECT_FALSE(t->GetFrameByIndex(8));
    EXPECT_EQ(t->GetFrameByIndex(7)->ID(), QStringLiteral("TIT2"));

    const auto merged = mp3->ID3Tags();
    EXPECT_EQ(merged->Genre(), QStringLiteral("(17)")) << "a version 2 genre is not looked up";
    EXPECT_EQ(merged->Track(), QStringLiteral("3/12"));
    EXPECT_EQ(merged->Year(), QStringLiteral("1999"));
    EXPECT_EQ(merged->Album(), QStringLiteral("Album"));
    EXPECT_EQ(merged->Title(), QStringLiteral("Song"));
}

// --- version 2.4 -------------------------------------------------------------------

TEST(ID3V24Tag, HeaderFlagsSizesFooterAndPadding)
{
    const QByteArray tit2 = frame24("TIT2", text(0, "Song"));
    const QByteArray frames = tit2 + frame24("TPE1", text(0, "Band"));
    const QByteArray body1000 = tit2 + zeros(1000 - tit2.size());
    const QByteArray footer = QByteArray("3DI\x04\x00\x10", 6) + synchsafe(1000);
    expectFrameLists({
        {"frames in order", tag(4, frames + zeros(20)) + audio(), "TIT2;TPE1;"},
        {"tag with one byte behind it", tag(4, body1000) + "x", "<none>"},
        {"tag with two bytes behind it", tag(4, body1000) + "xy", "TIT2;"},
        {"footer", tag(4, body1000, 0x10) + footer + "xy", "TIT2;"},
        {"footer in lower case", tag(4, body1000, 0x10) + "3di" + footer.mid(3) + "xy", "<none>"},
        {"footer of another size", tag(4, body1000, 0x10) + footer.left(6) + synchsafe(999) + "xy", "<none>"},
        {"footer missing", tag(4, body1000, 0x10) + zeros(12), "<none>"},
        {"flag 01", tag(4, frames, 0x01) + audio(), "<none>"},
        {"flag 02", tag(4, frames, 0x02) + audio(), "<none>"},
        {"flag 04", tag(4, frames, 0x04) + audio(), "<none>"},
        {"flag 08", tag(4, frames, 0x08) + audio(), "<none>"},
        {"flag 20", tag(4, frames, 0x20) + audio(), "TIT2;TPE1;"},
        {"extended header of 12", tag(4, synchsafe(12) + zeros(8) + frames, 0x40) + audio(), "TIT2;TPE1;"},
        {"frame of size 0", tag(4, tit2 + "TPE1" + synchsafe(0) + zeros(12)) + audio(), "<none>"},
        {"frame past the file", tag(4, tit2 + "TPE1" + synchsafe(5000) + "\0\0\0Band"_b) + audio(1), "<none>"},
        {"a frame may run past the tag", tag(4, tit2 + "TPE1" + synchsafe(20) + "\0\0\0Band"_b) + audio(), "TIT2;TPE1;"},
    });

    Files files;
    const auto sized = files.read(tag(4, frame24("PRIV", QByteArray(257, 'p')) + tit2 + zeros(10)) + audio());
    ASSERT_EQ(frameList(*sized), QStringLiteral("PRIV;TIT2;")) << "size 00 00 02 01 covers 267 bytes";
    EXPECT_EQ(frame24("PRIV", QByteArray(257, 'p')).mid(4, 4), QByteArray("\x00\x00\x02\x01", 4));

    EXPECT_EQ(files.read(endProbe(tag(4, tit2 + zeros(40)), 10 + tit2.size() + 36))->MPEGHeader()->Bitrate(), 128);
    const QByteArray footed = tag(4, tit2 + zeros(40), 0x10) + "3DI\x04" + QByteArray(1, '\0') + char(0x10)
        + synchsafe(quint32(tit2.size() + 40));
    EXPECT_EQ(files.read(endProbe(footed, 10 + tit2.size() + 36))->MPEGHeader()->Bitrate(), 128)
        << "the audio right behind the footer";
}

TEST(ID3V24Tag, FrameFlags)
{
    const QByteArray tail = frame24("TPE1", text(0, "Band")) + zeros(10);
    const QByteArray title = text(0, "A compressed title");
    Files files;

    const auto grouped = files.read(tag(4, frame24("TIT2", "\x07" + synchsafe(5) + text(0, "Song"), 0x41) + tail) + audio());
    ASSERT_TRUE(v2(*grouped)) << "group byte and data length indicator";
    EXPECT_EQ(v2(*grouped)->Title(), QStringLiteral("Song"));

    const QByteArray unsynced = unsynchronise(QByteArray("\xFF\xE0\x41"));
    const auto byTag = files.read(tag(4, frame24("PRIV", unsynced) + tail, 0x80) + audio());
    ASSERT_TRUE(v2(*byTag));
    EXPECT_EQ(v2(*byTag)->ID3V24Tag()->GetFrameByIndex(1)->RawData(), QByteArray("\xFF\xE0\x41"));
    const auto byFrame = files.read(tag(4, frame24("PRIV", unsynced, 0x02) + tail) + audio());
    ASSERT_TRUE(v2(*byFrame));
    EXPECT_EQ(v2(*byFrame)->ID3V24Tag()->GetFrameByIndex(1)->RawData(), QByteArray("\xFF\xE0\x41"));

    const auto compressed = files.read(
        tag(4, frame24("TIT2", synchsafe(quint32(title.size())) + zlib(title), 0x09) + tail) + audio());
    ASSERT_TRUE(v2(*compressed));
    EXPECT_EQ(v2(*compressed)->Title(), QStringLiteral("A compressed title"));
    EXPECT_FALSE(v2(*files.read(tag(4, frame24("TIT2", zlib(title), 0x08) + tail) + audio())))
        << "compressed without a data length indicator";

    const auto encrypted = files.read(tag(4, frame24("TIT2", "\x80secret", 0x04) + tail) + audio());
    ASSERT_TRUE(v2(*encrypted));
    EXPECT_EQ(v2(*encrypted)->ID3V24Tag()->FrameCount(), 2);
    EXPECT_EQ(v2(*encrypted)->Title(), QString());
    EXPECT_EQ(v2(*encrypted)->ID3V24Tag()->GetFrameByIndex(1)->RawData(), QByteArray("secret"));

    const auto utf8 = files.read(tag(4, frame24("TIT2", text(3, "Song")) + tail) + audio());
    ASSERT_TRUE(v2(*utf8));
    EXPECT_EQ(v2(*utf8)->Title(), QString()) << "encodings 2 and 3 give no text";
    const auto utf16 = files.read(tag(4, frame24("TIT2", text(1, "\xFF\xFE\xE9\x00"_b)) + tail) + audio());
    EXPECT_EQ(v2(*utf16)->Title(), QString::fromUtf8("é"));
}

// --- version 2.2 -------------------------------------------------------------------

TEST(ID3V22Tag, ThreeLetterFrames)
{
    const QByteArray frames = frame22("TT2", text(0, "Song")) + frame22("TP1", text(0, "Band"))
        + frame22("TAL", text(0, "Album")) + frame22("TYE", text(0, "1998")) + frame22("TRK", text(0, "4"))
        + frame22("TCO", text(1, "\xFF\xFE(\x00" "1\x00" "7\x00)\x00"_b));
    expectFrameLists({
        {"six zero bytes of padding", tag(2, frames + zeros(6)) + audio(), "TT2;TP1;TAL;TYE;TRK;TCO;"},
        {"one trailing byte", tag(2, frames + "x") + audio(), "TT2;TP1;TAL;TYE;TRK;TCO;"},
        {"three trailing bytes", tag(2, frames + zeros(3)) + audio(), "<none>"},
        {"flag 04", tag(2, frames, 0x04) + audio(), "<none>"},
        {"flag 08", tag(2, frames, 0x08) + audio(), "<none>"},
        {"flag 40", tag(2, frames, 0x40) + audio(), "TT2;TP1;TAL;TYE;TRK;TCO;"},
        {"size 00 01 00", tag(2, frame22("TXX", QByteArray(256, 'x')) + frames) + audio(),
         "TXX;TT2;TP1;TAL;TYE;TRK;TCO;"},
        {"unsynchronised", tag(2, unsynchronise(frame22("PIC", "\xFF\xFF\x00"_b) + frames), 0x80) + audio(),
         "PIC;TT2;TP1;TAL;TYE;TRK;TCO;"},
    });

    Files files;
    const auto mp3 = files.read(tag(2, frames) + audio() + v1("V1", "", "", "2000", "", 0));
    ASSERT_TRUE(v2(*mp3));
    EXPECT_EQ(v2(*mp3)->Version(), 2);
    const auto t = v2(*mp3)->ID3V22Tag();
    EXPECT_EQ(t->Title(), QStringLiteral("Song"));
    EXPECT_EQ(t->GetText(QStringLiteral("tt2")), QStringLiteral("Song"));
    EXPECT_EQ(t->GetFrameByID(QStringLiteral("tp1"))->ID(), QStringLiteral("TP1"));
    const auto merged = mp3->ID3Tags();
    EXPECT_EQ(merged->Title(), QStringLiteral("Song"));
    EXPECT_EQ(merged->Artist(), QStringLiteral("Band"));
    EXPECT_EQ(merged->Album(), QStringLiteral("Album"));
    EXPECT_EQ(merged->Year(), QStringLiteral("1998"));
    EXPECT_EQ(merged->Track(), QStringLiteral("4"));
    EXPECT_EQ(merged->Genre(), QStringLiteral("(17)"));
}

// --- the merged view ---------------------------------------------------------------

TEST(ID3Tags, VersionTwoFirstThenVersionOne)
{
    const QByteArray record = v1("V1 Title", "V1 Artist", "V1 Album", "1999", "V1 comment", 13);
    Files files;

    const auto both = files.read(tag(3, frame23("TIT2", text(0, "")) + frame23("TPE1", text(0, "V2 Artist"))
                                            + frame23("COMM", text(0, "eng\0V2 comment"_b)) + zeros(10))
                                 + audio() + record);
    const auto m = both->ID3Tags();
    ASSERT_TRUE(m->HasID3V1() && m->HasID3V2());
    EXPECT_EQ(m->Title(), QStringLiteral("V1 Title")) << "an empty version 2 text gives way";
    EXPECT_EQ(m->Artist(), QStringLiteral("V2 Artist"));
    EXPECT_EQ(m->Album(), QStringLiteral("V1 Album"));
    EXPECT_EQ(m->Comments(), QStringLiteral("V1 comment"));
    EXPECT_EQ(m->Genre(), QStringLiteral("Pop"));
    EXPECT_EQ(m->Track(), QStringLiteral("0"));

    const auto v24 = files.read(tag(4, frame24("TIT2", text(0, "V2 Title")) + frame24("TDRC", text(0, "2020"))
                                           + frame24("TYER", text(0, "2020")) + zeros(10))
                                + audio() + record);
    EXPECT_EQ(v24->ID3Tags()->Title(), QStringLiteral("V2 Title"));
    EXPECT_EQ(v2(*v24)->Year(), QString()) << "version 2.4 has no year";
    EXPECT_EQ(v24->ID3Tags()->Year(), QStringLiteral("1999"));

    const auto only = files.read(tag(3, kTit2 + frame23("COMM", text(0, "eng\0note"_b)) + zeros(10)) + audio());
    ASSERT_TRUE(only->HasID3Tag());
    EXPECT_FALSE(only->ID3Tags()->HasID3V1());
    EXPECT_EQ(only->ID3Tags()->Track(), QString());
    EXPECT_EQ(only->ID3Tags()->Comments(), QString()) << "comments come from version 1 only";
    EXPECT_EQ(only->ID3Tags()->Genre(), QString());
}

// --- what a tag may cost -----------------------------------------------------------

TEST(ID3V2Tag, ATagOfTinyFramesCostsASmallMultipleOfItsSize)
{
    // About 1 MiB of the smallest frames each version allows behind a title:
    // every frame object costs far more than its bytes in the file.
    struct Version {
        int major;
        QByteArray title;
        QByteArray tiny;
    };
    const Version versions[] = {
        {2, frame22("TT2", text(0, "Song")), frame22("TP1", "x")},
        {3, frame23("TIT2", text(0, "Song")), frame23("TPE1", "x")},
        {4, frame24("TIT2", text(0, "Song")), frame24("TPE1", "x")},
    };
    Files files;
    for (const Version& v : versions) {
        const qsizetype count = (qsizetype(1) << 20) / v.tiny.size();
        QByteArray body = v.title;
        body.reserve(v.title.size() + count * v.tiny.size() + 10);
        for (qsizetype i = 0; i < count; ++i)
            body += v.tiny;
        const QString path = files.write(tag(v.major, body + zeros(10)) + audio(), QStringLiteral("tiny.mp3"));

        const long long before = (long long)testsupport::heapBytes();
        cMP3File mp3;
        mp3.ReadID3V2(true);
        ASSERT_TRUE(mp3.ReadFile(path)) << v.major;
        const long long held = (long long)testsupport::heapBytes() - before;
        const auto tag = v2(mp3);
        ASSERT_TRUE(tag) << v.major << ": the frames within the budget are kept";
        EXPECT_EQ(tag->Title(), QStringLiteral("Song")) << v.major;
        EXPECT_LT(held, 3 * (long long)body.size() + (2 << 20)) << v.major << ": " << held << " bytes held";
        qint32 frames = 0;
        if (const auto r = tag->ID3V22Tag())
            frames = r->FrameCount();
        else if (const auto r = tag->ID3V23Tag())
            frames = r->FrameCount();
        else if (const auto r = tag->ID3V24Tag())
            frames = r->FrameCount();
        EXPECT_GT(frames, 1000) << v.major;
        EXPECT_LT(frames, count) << v.major << ": the walk stopped at the budget";
        EXPECT_TRUE(mp3.HasMPEG()) << v.major;
    }

    // A version 2.4 frame may run past its tag into the file behind it, but a
    // small tag never holds more than its budget: a last frame that claims
    // 200 MiB of a sparse file is not read.
    const QByteArray title = frame24("TIT2", text(0, "Song"));
    const QByteArray small = tag(4, title + "APIC" + synchsafe(200u << 20) + zeros(2) + zeros(40));
    const QString path = files.write(small + audio(), QStringLiteral("long.mp3"));
    QFile f(path);
    ASSERT_TRUE(f.resize(qint64(210) << 20));
    f.close();
    const long long before = (long long)testsupport::heapBytes();
    cMP3File mp3;
    mp3.ReadID3V2(true);
    ASSERT_TRUE(mp3.ReadFile(path));
    const long long held = (long long)testsupport::heapBytes() - before;
    ASSERT_TRUE(v2(mp3));
    EXPECT_EQ(frameList(mp3), QStringLiteral("TIT2;"));
    EXPECT_LT(held, 4LL << 20) << held << " bytes held";
}
