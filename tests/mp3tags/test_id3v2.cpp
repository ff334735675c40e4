/*
 * Builds version 2 tags byte by byte, writes them to files and checks what cMP3File reads back,
 * from finding the tag to the merged view and the memory held. Small helpers reach whichever of
 * the three version readers holds the tag. The version tests run the same cases over the layouts
 * for 2.2, 2.3 and 2.4; frames are named by their four-letter IDs and the layout translates them.
 * Results are mostly compared as frame lists, where a rejected tag looks different from an
 * accepted one without frames.
 */
#include "tests/mp3tags/tagbytes.h"
#include "tests/support/heapbytes.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace tagbytes;
using namespace Tagwell;

namespace {

// Asks for the tags only after HasID3Tag() says there are some, and gives null otherwise. Callers
// that dereference the result assert on it first.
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
    // An accepted tag that no reader holds gets a text of its own, so it cannot pass for a
    // rejected one.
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
    // EXPECT lets the remaining cases run after a failure. The file object is a temporary that
    // lives until the comparison is done, and frameList returns its text by value.
    for (const TagCase& c : cases)
        EXPECT_EQ(frameList(*files.read(c.file)), c.frames) << c.what;
}

// The tag behind one stray byte (so only the tag itself can say where the audio
// starts), a decoy frame header in the last four bytes of its padding, where
// its next frame would stand another one (inside the first real frame), and
// the real audio right behind the tag: one 128 kbit/s frame, then 160 kbit/s
// ones. The search finds the 128 kbit/s frame only when the tag's end is
// exact: a start four bytes early finds the decoy, a late one a later frame.
QByteArray endProbe(QByteArray tagBytes, qint64 decoyAt)
{
    // Without a padding byte this frame is 144 * 32000 / 44100 = 104 bytes long, which is the
    // distance between the two decoys. The search would accept the first decoy because another
    // header stands where its next frame should begin.
    const quint32 decoy = headerWord(3, 1, 1, 0);  // 32 kbit/s
    tagBytes.replace(decoyAt, 4, be(decoy));
    QByteArray audioBytes = audio(kMpeg1Layer3, 1) + audio(headerWord(3, 1, 10, 0), 2);
    // Both offsets count from the start of the tag. With the first decoy in the tag's last four
    // bytes, the second lands 104 - 4 = 100 bytes into the audio, inside the first real frame. The
    // replacement keeps the length, so the real frames do not move.
    audioBytes.replace(decoyAt + frameLength(decoy) - tagBytes.size(), 4, be(decoy));
    return QByteArray(1, '\0') + tagBytes + audioBytes;
}

const QByteArray kTit2 = frame23("TIT2", text(0, "Song"));
const QByteArray kTpe1 = frame23("TPE1", text(0, "Band"));

} // namespace

// --- locating the tag -----------------------------------------------------------

TEST(ID3V2Tag, LocatorFindsTheFirstValidHeaderBeforeAnyAudio)
{
    // The body is filled up to 1280 bytes so that the size field shows its seven-bit coding: 10 *
    // 128 = 1280 gives 0A 00, where plain big-endian would give 05 00.
    const QByteArray body = kTit2 + zeros(1280 - kTit2.size());
    const QByteArray good = tag(3, body);
    // Checks the builder before the reader, since the cases below rest on these ten bytes.
    ASSERT_EQ(good.left(10), QByteArray("ID3\x03\x00\x00\x00\x00\x0A\x00", 10));
    // A header with an impossible revision or size byte is passed over and the search goes on to
    // the good tag ten bytes later. A well-formed header with an unknown major version ends the
    // search instead, so the good tag behind it is not found. The last case is a header of 10
    // bytes and a body of one, a file too short to be searched at all.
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
    // Exactly one of the three readers is set, the one for the version in the header.
    EXPECT_TRUE(v2(*mp3)->ID3V23Tag());
    EXPECT_FALSE(v2(*mp3)->ID3V22Tag());
    EXPECT_FALSE(v2(*mp3)->ID3V24Tag());
    EXPECT_FALSE(mp3->ID3Tags()->HasID3V1());
}

TEST(ID3V2Tag, ReadOnlyWhenAskedFor)
{
    Files files;
    // The file holds both kinds of tag. With version 2 switched off its title must not show up, so
    // the merged title comes from the version 1 record.
    const auto off = files.read(tag(3, kTit2 + zeros(10)) + audio() + v1("V1", "", "", "", "", 1), false);
    ASSERT_TRUE(off->HasID3Tag());
    EXPECT_FALSE(off->ID3Tags()->HasID3V2());
    EXPECT_EQ(off->ID3Tags()->Title(), QStringLiteral("V1"));
    EXPECT_FALSE(files.read(tag(3, kTit2 + zeros(10)) + audio(), false)->HasID3Tag());
}

// --- the three versions ----------------------------------------------------------

namespace {

// Calls f with the reader that holds the tag, whichever version it is.
template <class F>
void withReader(const cID3V2Tag& tag, F&& f)
{
    // The callable is compiled for all three reader types, whichever one is used at run time, so
    // it may only use members they share or must guard the others. When no reader is set it is not
    // called, and the test is marked as failed.
    if (const auto r = tag.ID3V22Tag())
        f(*r);
    else if (const auto r3 = tag.ID3V23Tag())
        f(*r3);
    else if (const auto r4 = tag.ID3V24Tag())
        f(*r4);
    else
        ADD_FAILURE() << "no reader holds the tag";
}

qint32 frameCount(const cID3V2Tag& tag)
{
    // Stays -1 if no reader is found, which cannot be mistaken for a tag with 0 frames.
    qint32 count = -1;
    withReader(tag, [&](const auto& r) { count = r.FrameCount(); });
    return count;
}

// The index counts from 1. An index without a frame gives an empty array.
QByteArray rawData(const cID3V2Tag& tag, qint32 index)
{
    QByteArray data;
    withReader(tag, [&](const auto& r) {
        if (const auto frame = r.GetFrameByIndex(index))
            data = frame->RawData();
    });
    return data;
}

// The frame list each version reads from one case, in four-letter IDs (a
// version 2.2 list uses its own IDs); "<none>" when the tag is rejected, null
// where the case does not apply to the version.
struct VersionCase {
    const char* what;
    // A function and not finished bytes, because the same case has to be built anew in each
    // version's layout.
    std::function<QByteArray(const Layout&)> file;
    std::array<const char*, 3> frames;  // versions 2.2, 2.3, 2.4
};

// expectedList compares this pointer by address and not by its characters. A case that expects a
// rejected tag has to name kNone itself; a literal with the same text need not have the same
// address and would be sent through the ID translation.
const char* const kNone = "<none>";

QString expectedList(const Layout& l, const char* frames)
{
    return frames == kNone ? QString::fromLatin1(kNone) : l.frameList(frames);
}

} // namespace

TEST(ID3V2Versions, EachVersionReadsByItsOwnRules)
{
    // The text frame is an encoding byte and four letters, 5 bytes, behind a header of 6 bytes in
    // version 2.2 and 10 bytes in the others.
    const auto tit2 = [](const Layout& l) { return l.frame("TIT2", text(0, "Song")); };
    const auto frames = [&](const Layout& l) { return tit2(l) + l.frame("TPE1", text(0, "Band")); };
    // A size field of 1000: the tag is 1010 bytes long, the footer included 1020.
    const auto body1000 = [&](const Layout& l) { return tit2(l) + zeros(1000 - tit2(l).size()); };
    // The repeated phrase gives zlib something to compress.
    const auto title = text(0, "A compressed title, a compressed title");
    // The second frame shows whether the walk carries on behind the compressed one. The expected
    // lists show that data that cannot be inflated costs the whole tag and not just its frame.
    const auto compressed = [&](const Layout& l, quint32 declared, const QByteArray& data) {
        return l.tag(l.frame("TIT2", data, Additions().compress().declare(declared))
                     + l.frame("TPE1", text(0, "Band")) + zeros(10)) + audio();
    };
    // The returned lambda runs after this call has ended, so it needs its own copy of flags. The
    // other names refer to locals of the test, which are still there.
    const auto flagged = [&](quint8 flags) { return [&, flags](const Layout& l) { return l.tag(frames(l), flags) + audio(); }; };
    const char* const both = "TIT2;TPE1;";

    // Each row lists the results for 2.2, 2.3 and 2.4; an empty string means a tag that is
    // accepted but yields no frames. Flags are tested against a mask: 02 & 0C is 0, so 2.2 accepts
    // it, while 02 & 0E is not, so 2.3 refuses. Padding depends on the frame header's length: six
    // zeros are a whole header in 2.2, but too few for the ten bytes 2.3 wants, which rejects the
    // tag. A single trailing byte is below the two-byte limit and ends the walk quietly.
    const VersionCase cases[] = {
        {"frames in order", [&](const Layout& l) { return l.tag(frames(l) + zeros(20)) + audio(); }, {both, both, both}},
        // How many bytes must follow the tag: none (2.2, 2.3), two (2.4).
        {"tag that ends the file", [&](const Layout& l) { return l.tag(body1000(l)); }, {"TIT2;", "TIT2;", kNone}},
        {"tag one byte longer than the file", [&](const Layout& l) { return l.tag(body1000(l)).left(1009); },
         {kNone, kNone, kNone}},
        {"tag with one byte behind it", [&](const Layout& l) { return l.tag(body1000(l)) + "x"; }, {"TIT2;", "TIT2;", kNone}},
        {"tag with two bytes behind it", [&](const Layout& l) { return l.tag(body1000(l)) + "xy"; },
         {"TIT2;", "TIT2;", "TIT2;"}},
        // The header flags each version refuses: 0C, 0E, 0F.
        {"flag 01", flagged(0x01), {both, both, kNone}},
        {"flag 02", flagged(0x02), {both, kNone, kNone}},
        {"flag 04", flagged(0x04), {kNone, kNone, kNone}},
        {"flag 08", flagged(0x08), {kNone, kNone, kNone}},
        {"flag 20", flagged(0x20), {both, both, both}},
        {"flags 01, 10 and 20", flagged(0x31), {both, both, kNone}},
        // 40 announces an extended header in 2.3 and 2.4, whose size is then
        // taken from the first frame's ID: the frames lie behind the body.
        {"flag 40", flagged(0x40), {both, "", ""}},
        // The footer (2.4): the other versions do not look at flag 10 or what follows the tag.
        {"footer", [&](const Layout& l) { return l.tag(body1000(l), 0x10) + l.footer(1000) + "xy"; },
         {"TIT2;", "TIT2;", "TIT2;"}},
        {"footer in lower case",
         [&](const Layout& l) { return l.tag(body1000(l), 0x10) + "3di" + l.footer(1000).mid(3) + "xy"; },
         {"TIT2;", "TIT2;", kNone}},
        {"footer of another size",
         [&](const Layout& l) { return l.tag(body1000(l), 0x10) + l.footer(1000).left(6) + synchsafe(999) + "xy"; },
         {"TIT2;", "TIT2;", kNone}},
        {"footer missing", [&](const Layout& l) { return l.tag(body1000(l), 0x10) + zeros(12); },
         {"TIT2;", "TIT2;", kNone}},
        // A body held in memory must hold something; one read frame by frame may be empty.
        {"empty body", [&](const Layout& l) { return l.tag(QByteArray()) + audio(); }, {kNone, kNone, ""}},
        // Extended headers: 2.3 counts the bytes after the size field, 2.4 the whole header.
        {"extended header with 6 bytes after its size",
         [&](const Layout& l) { return l.tag(l.extendedHeader(6) + frames(l), 0x40) + audio(); }, {nullptr, both, both}},
        {"extended header with 8 bytes after its size",
         [&](const Layout& l) { return l.tag(l.extendedHeader(8) + frames(l), 0x40) + audio(); }, {nullptr, both, both}},
        {"extended header of size 0", [&](const Layout& l) { return l.tag(zeros(4) + frames(l), 0x40) + audio(); },
         {nullptr, kNone, ""}},
        {"extended header too short", [&](const Layout& l) { return l.tag("ab", 0x40) + audio(); }, {nullptr, kNone, ""}},
        {"extended header up to the last byte",
         [&](const Layout& l) { return l.tag(l.extendedSize(quint32(tit2(l).size() - 1)) + tit2(l), 0x40) + audio(); },
         {nullptr, "", ""}},
        // Padding and what trails the last frame: a walk over the body in
        // memory stops with fewer than two bytes left and takes a frame header
        // only where a whole one fits; one over the file stops at the tag's end.
        {"ten zero bytes of padding", [&](const Layout& l) { return l.tag(frames(l) + zeros(10)) + audio(); },
         {both, both, both}},
        {"six zero bytes of padding", [&](const Layout& l) { return l.tag(frames(l) + zeros(6)) + audio(); },
         {both, kNone, both}},
        {"five trailing zeros", [&](const Layout& l) { return l.tag(frames(l) + zeros(5)) + audio(); },
         {kNone, kNone, both}},
        {"three trailing zeros", [&](const Layout& l) { return l.tag(frames(l) + zeros(3)) + audio(); },
         {kNone, kNone, both}},
        {"one trailing byte", [&](const Layout& l) { return l.tag(frames(l) + "x") + audio(); }, {both, both, both}},
        // Frame sizes: 2.4 frames may run past the tag into the file, never past the file.
        {"frame of size 0", [&](const Layout& l) { return l.tag(tit2(l) + l.header("TPE1", 0) + zeros(10)) + audio(); },
         {kNone, kNone, kNone}},
        {"frame past the tag",
         [&](const Layout& l) { return l.tag(tit2(l) + l.header("TPE1", 20) + text(0, "Band")) + audio(); },
         {kNone, kNone, both}},
        {"frame past the file",
         [&](const Layout& l) { return l.tag(tit2(l) + l.header("TPE1", 5000) + text(0, "Band")) + audio(1); },
         {kNone, kNone, kNone}},
        {"a frame of 256 bytes",
         [&](const Layout& l) { return l.tag(l.frame("TXXX", QByteArray(256, 'x')) + frames(l)) + audio(); },
         {"TXXX;TIT2;TPE1;", "TXXX;TIT2;TPE1;", "TXXX;TIT2;TPE1;"}},
        {"a frame of 257 bytes",
         [&](const Layout& l) { return l.tag(l.frame("PRIV", QByteArray(257, 'p')) + tit2(l) + zeros(10)) + audio(); },
         {"PRIV;TIT2;", "PRIV;TIT2;", "PRIV;TIT2;"}},
        // Frame flags (none in 2.2) and what they cost.
        {"compressed", [&](const Layout& l) { return compressed(l, quint32(title.size()), zlib(title)); },
         {nullptr, both, both}},
        {"compressed, declared size 0", [&](const Layout& l) { return compressed(l, 0, zlib(title)); },
         {nullptr, kNone, kNone}},
        {"compressed, not zlib data", [&](const Layout& l) { return compressed(l, quint32(title.size()), "garbage!"); },
         {nullptr, kNone, kNone}},
        {"compressed, declared size too small",
         [&](const Layout& l) { return compressed(l, quint32(title.size() - 1), zlib(title)); }, {nullptr, kNone, kNone}},
        {"compressed without a data length indicator",
         [&](const Layout& l) { return l.tag(l.frame("TIT2", zlib(title), Additions().compress()) + zeros(10)) + audio(); },
         {nullptr, nullptr, kNone}},
        {"encrypted",
         [&](const Layout& l) { return l.tag(l.frame("TIT2", "secret", Additions().encrypt(0x80)) + zeros(10)) + audio(); },
         {nullptr, "TIT2;", "TIT2;"}},
        {"grouped",
         [&](const Layout& l) { return l.tag(l.frame("TIT2", text(0, "Song"), Additions().inGroup(5)) + zeros(10)) + audio(); },
         {nullptr, "TIT2;", "TIT2;"}},
    };

    Files files;
    for (const Layout& l : kLayouts) {
        // The cases that cut the file at 1009 bytes or state a footer size of 1000 depend on this
        // length.
        ASSERT_EQ(l.tag(body1000(l)).size(), 1010);
        for (const VersionCase& c : cases) {
            // Major versions 2, 3 and 4 take entries 0, 1 and 2. A null entry skips the case for
            // that version.
            const char* const expected = c.frames[size_t(l.major - 2)];
            if (expected) {
                EXPECT_EQ(frameList(*files.read(c.file(l))), expectedList(l, expected)) << c.what << ", 2." << l.major;
            }
        }
    }
    // The size fields of a frame of 257 bytes.
    EXPECT_EQ(kLayouts[0].header("PRIV", 257).mid(3, 3), QByteArray("\x00\x01\x01", 3));
    // A plain big-endian size: 1 * 256 + 1 = 257.
    EXPECT_EQ(kLayouts[1].header("PRIV", 257).mid(4, 4), QByteArray("\x00\x00\x01\x01", 4));
    // A size with seven bits to the byte: 2 * 128 + 1 = 257. A reader that took it for plain
    // big-endian would see 513.
    EXPECT_EQ(kLayouts[2].header("PRIV", 257).mid(4, 4), QByteArray("\x00\x00\x02\x01", 4));
}

TEST(ID3V2Versions, TheAudioStartsRightBehindTheTag)
{
    Files files;
    for (const Layout& l : kLayouts) {
        const QByteArray tit2 = l.frame("TIT2", text(0, "Song"));
        // Ten bytes of tag header, the frame, and 36 of the 40 padding bytes: the decoy takes the
        // last four. The 36 zeros in front of it are more than a frame header, so the frame walk
        // meets padding before it gets there.
        const qint64 decoyAt = 10 + tit2.size() + 36;
        EXPECT_EQ(files.read(endProbe(l.tag(tit2 + zeros(40)), decoyAt))->MPEGHeader()->Bitrate(), 128)
            << "2." << l.major << ": the audio starts at position + 10 + body length";
    }
    const Layout& v24 = kLayouts[2];
    const QByteArray tit2 = v24.frame("TIT2", text(0, "Song"));
    // The footer repeats the body length, without its own ten bytes. They push the audio back, so
    // the decoy now lies 4 + 10 = 14 bytes before it, and the second one 104 - 14 = 90 bytes into
    // the audio.
    const QByteArray footed = v24.tag(tit2 + zeros(40), 0x10) + v24.footer(quint32(tit2.size() + 40));
    EXPECT_EQ(files.read(endProbe(footed, 10 + tit2.size() + 36))->MPEGHeader()->Bitrate(), 128)
        << "the audio right behind the footer";
}

TEST(ID3V2Versions, UnsynchronisationIsUndone)
{
    // The payloads cover what needs a stuffed zero: FF before E0, which would look like audio
    // sync, and FF before a real 00. FF 00 is written as FF 00 00, and undoing it must take away
    // one zero and leave the other.
    const std::vector<std::pair<QByteArray, QByteArray>> frames = {
        {"PRIV", "\xFF\xE0\x41"},
        {"APIC", QByteArray("\xFF\x00", 2)},
        {"GEOB", "\xFF\xFF\x00"_b},
        {"TIT2", text(0, "Song")},
    };
    Files files;
    for (const Layout& l : kLayouts) {
        // Over the whole body before the frames are walked (2.2, 2.3), or in each frame (2.4).
        const QByteArray file = l.unsynchronisedTag(frames, zeros(10)) + audio();
        // Makes sure the file really contains a stuffed zero; otherwise the test would pass
        // without undoing anything.
        ASSERT_NE(file.indexOf("\xFF\x00\xE0"_b), -1);
        const auto mp3 = files.read(file);
        ASSERT_EQ(frameList(*mp3), l.frameList("PRIV;APIC;GEOB;TIT2;")) << "2." << l.major;
        // Frame indexes start at 1, hence i + 1. The fourth frame is text and is checked through
        // Title().
        for (qint32 i = 0; i < 3; ++i)
            EXPECT_EQ(rawData(*v2(*mp3), i + 1), frames[size_t(i)].second) << "2." << l.major << ", frame " << i + 1;
        EXPECT_EQ(v2(*mp3)->Title(), QStringLiteral("Song")) << "2." << l.major;
    }

    // Version 2.4 also marks single frames as unsynchronised.
    const Layout& v24 = kLayouts[2];
    // The tag header has no flag set here, so the reader has to go by the mark on the frame. The
    // unmarked frame behind it must still be found at the right place.
    const auto byFrame = files.read(
        v24.tag(v24.frame("PRIV", "\xFF\xE0\x41", Additions().unsynchronise()) + v24.frame("TPE1", text(0, "Band"))
                + zeros(10)) + audio());
    ASSERT_TRUE(v2(*byFrame));
    EXPECT_EQ(rawData(*v2(*byFrame), 1), QByteArray("\xFF\xE0\x41"));
    EXPECT_EQ(v2(*byFrame)->Artist(), QStringLiteral("Band"));
}

TEST(ID3V2Versions, CompressedEncryptedAndGroupedFrames)
{
    Files files;
    // Version 2.2 is left out because its frames have no flags.
    for (const Layout& l : {kLayouts[1], kLayouts[2]}) {
        const QByteArray tail = l.frame("TPE1", text(0, "Band")) + zeros(10);
        const QByteArray title = text(0, "A compressed title, a compressed title");

        // The declared size is that of the text before compression, encoding byte included.
        const auto compressed = files.read(
            l.tag(l.frame("TIT2", zlib(title), Additions().compress().declare(quint32(title.size()))) + tail)
            + audio());
        ASSERT_TRUE(v2(*compressed)) << "2." << l.major;
        EXPECT_EQ(v2(*compressed)->Title(), QStringLiteral("A compressed title, a compressed title"));

        // The largest size each version can state (2 GiB, 256 MiB) allocates no such buffer.
        const auto huge = files.read(
            l.tag(l.frame("TIT2", zlib(title), Additions().compress().declare(0x7FFFFFFF)) + tail) + audio());
        ASSERT_TRUE(v2(*huge)) << "2." << l.major;
        // The declared size is only an upper limit: the text comes out at its real length.
        EXPECT_EQ(v2(*huge)->Title(), QStringLiteral("A compressed title, a compressed title"));

        const auto encrypted = files.read(l.tag(l.frame("TIT2", "secret", Additions().encrypt(0x80)) + tail) + audio());
        ASSERT_TRUE(v2(*encrypted)) << "2." << l.major;
        // The frame stays in the list with its raw bytes, but gives no text, as its content cannot
        // be read without the key.
        EXPECT_EQ(frameCount(*v2(*encrypted)), 2) << "an encrypted frame is listed and counted";
        EXPECT_EQ(v2(*encrypted)->Title(), QString());
        EXPECT_EQ(rawData(*v2(*encrypted), 1), QByteArray("secret"));

        const auto grouped = files.read(l.tag(l.frame("TIT2", text(0, "Song"))
                                              + l.frame("TPE1", text(0, "Grouped"), Additions().inGroup(5)) + zeros(10))
                                        + audio());
        ASSERT_TRUE(v2(*grouped)) << "2." << l.major;
        // The group byte stands in front of the payload and must be removed. Left in place, the 5
        // would be taken for the text's encoding byte.
        EXPECT_EQ(v2(*grouped)->Artist(), QStringLiteral("Grouped"));
    }

    // Version 2.4: a group byte and a data length indicator (flags 41), the data length being size - 5.
    const Layout& v24 = kLayouts[2];
    const QByteArray song = v24.frame("TIT2", text(0, "Song"), Additions().inGroup(7).declare(5));
    // The flags 41 are 40 for the group and 01 for the data length. Then come the group byte 07
    // and the length 5, which is the encoding byte and the four letters. The frame's own size is 1
    // + 4 + 5 = 10, so the data length is 10 - 5.
    ASSERT_EQ(song.mid(8, 7), "\x00\x41\x07\x00\x00\x00\x05"_b);
    const auto grouped = files.read(v24.tag(song + zeros(10)) + audio());
    ASSERT_TRUE(v2(*grouped));
    EXPECT_EQ(v2(*grouped)->Title(), QStringLiteral("Song"));
}

TEST(ID3V2Versions, TextEncodings)
{
    // The payload includes the leading encoding byte: 0 for single-byte text, 1 for UTF-16.
    struct Case {
        QByteArray payload;
        QString expected;
    };
    // A NUL at the end is dropped but one between two values stays, so One and Two come back as
    // seven characters. A payload of just the encoding byte is a valid frame with empty text,
    // unlike a frame of size 0, which rejects the tag. Encodings 2 and 3 give no text even where
    // the bytes are plain letters, and the tag is accepted all the same.
    const Case cases[] = {
        {text(1, "\xFE\xFF\x00\x41\x00\x42"_b), QStringLiteral("AB")},
        {text(1, "\xFF\xFE\x41\x00\x42\x00"_b), QStringLiteral("AB")},
        {text(1, QByteArray("\x41\x00\x42\x00", 4)), QStringLiteral("AB")},
        {text(1, QByteArray("\xFF\xFE\x1F\x6C\xAC\x4E", 6)), QString::fromUtf8("氟京")},
        {text(1, "\xFF\xFE\xE9\x00"_b), QString::fromUtf8("é")},
        {text(0, "Song\0"_b), QStringLiteral("Song")},
        {text(1, "\xFF\xFES\0o\0\0\0"_b), QStringLiteral("So")},
        {text(0, "One\0Two\0"_b), QString::fromUtf16(u"One\0Two", 7)},
        {text(0, "Caf\xE9 \x80"), QString::fromUtf8("Café €")},
        {text(0, ""), QString()},
        {text(2, QByteArray("\x00\x41", 2)), QString()},
        {text(3, "AB"), QString()},
        {text(3, "Song"), QString()},
    };
    Files files;
    for (const Layout& l : kLayouts) {
        for (const Case& c : cases) {
            const auto mp3 = files.read(l.tag(l.frame("TIT2", c.payload) + zeros(10)) + audio());
            ASSERT_TRUE(v2(*mp3)) << "2." << l.major << ": " << c.payload.toHex().toStdString();
            EXPECT_EQ(v2(*mp3)->Title(), c.expected) << "2." << l.major << ": " << c.payload.toHex().toStdString();
        }
        // The payload would decode as text, so the empty result comes from the frame's ID, which
        // does not begin with T.
        const auto comment = files.read(l.tag(l.frame("COMM", text(0, "eng\0note"_b)) + zeros(10)) + audio());
        ASSERT_TRUE(v2(*comment)) << "2." << l.major;
        withReader(*v2(*comment), [&](const auto& r) {
            EXPECT_EQ(r.GetFrameByIndex(1)->TextData(), QString()) << "2." << l.major << ": only T frames are text";
        });
    }
}

// True if Year() can be called on a const Tag. The test below uses it to leave that check out for
// a reader that lacks the method.
template <class Tag>
concept HasYear = requires(const Tag& t) { t.Year(); };

// Version 2.4's reader has no year.
static_assert(HasYear<cID3V22Tag> && HasYear<cID3V23Tag> && !HasYear<cID3V24Tag>);

TEST(ID3V2Versions, LookUpsAndNamedFields)
{
    Files files;
    for (const Layout& l : kLayouts) {
        // TPE1 occurs twice to tell a look-up that returns the first match from a field that joins
        // them all. The version 1 record added below has other values for title, year and genre,
        // so a value taken from the wrong tag is noticed.
        const QByteArray body = l.frame("TPE1", text(0, "A")) + l.frame("TPE1", text(0, "B"))
            + l.frame("TCON", text(0, "(17)")) + l.frame("TRCK", text(0, "3/12")) + l.frame("TYER", text(0, "1999"))
            + l.frame("TALB", text(0, "Album")) + l.frame("TIT2", text(0, "Song")) + zeros(10);
        const auto mp3 = files.read(l.tag(body) + audio() + v1("V1", "", "", "2000", "", 0));
        ASSERT_TRUE(v2(*mp3)) << "2." << l.major;
        EXPECT_EQ(v2(*mp3)->Version(), l.major);
        withReader(*v2(*mp3), [&](const auto& t) {
            // The readers know frames by their own version's IDs, so the four-letter name is
            // translated before the look-up.
            const QString tpe1 = QString::fromLatin1(l.id("TPE1"));
            const QString tit2 = QString::fromLatin1(l.id("TIT2"));
            EXPECT_EQ(t.FrameList(), l.frameList("TPE1;TPE1;TCON;TRCK;TYER;TALB;TIT2;"));
            EXPECT_EQ(t.FrameCount(), 7);
            // Artist() joins the texts of all frames with the ID by a line break, while
            // GetFrameByID below returns only the first.
            EXPECT_EQ(t.Artist(), QStringLiteral("A\r\nB"));
            // The ID is looked up without regard to case, and the frame reports it in its stored
            // form.
            EXPECT_EQ(t.GetFrameByID(tpe1.toLower())->TextData(), QStringLiteral("A"));
            EXPECT_EQ(t.GetFrameByID(tpe1.toLower())->ID(), tpe1);
            EXPECT_EQ(t.GetText(tit2.toLower()), QStringLiteral("Song"));
            EXPECT_FALSE(t.GetFrameByID(QString::fromLatin1(l.id("TPE2"))));
            EXPECT_EQ(t.GetText(QString::fromLatin1(l.id("TPE2"))), QString());
            // Valid indexes run from 1 to FrameCount(), so 0 and 8 both give null for seven
            // frames.
            EXPECT_FALSE(t.GetFrameByIndex(0));
            EXPECT_FALSE(t.GetFrameByIndex(8));
            EXPECT_EQ(t.GetFrameByIndex(7)->ID(), tit2);
            EXPECT_EQ(t.Title(), QStringLiteral("Song"));
            EXPECT_EQ(t.Album(), QStringLiteral("Album"));
            EXPECT_EQ(t.Genre(), QStringLiteral("(17)"));
            EXPECT_EQ(t.Track(), QStringLiteral("3/12"));
            // This has to be if constexpr in a generic lambda: the branch is then not compiled for
            // the version 2.4 reader, where the call to Year() would be an error. The decay
            // removes the const reference from the type of t.
            if constexpr (HasYear<std::decay_t<decltype(t)>>) {
                EXPECT_EQ(t.Year(), QStringLiteral("1999"));
            }
        });

        const auto merged = mp3->ID3Tags();
        EXPECT_EQ(merged->Genre(), QStringLiteral("(17)")) << "a version 2 genre is not looked up";
        EXPECT_EQ(merged->Track(), QStringLiteral("3/12"));
        EXPECT_EQ(v2(*mp3)->Year(), l.major == 4 ? QString() : QStringLiteral("1999")) << "version 2.4 has no year";
        // With version 2.4 the version 2 year is empty, so the merged view falls back to the
        // record's 2000.
        EXPECT_EQ(merged->Year(), l.major == 4 ? QStringLiteral("2000") : QStringLiteral("1999"));
        EXPECT_EQ(merged->Album(), QStringLiteral("Album"));
        EXPECT_EQ(merged->Title(), QStringLiteral("Song"));
        EXPECT_EQ(merged->Artist(), QStringLiteral("A\r\nB"));
    }
}

// --- the merged view ---------------------------------------------------------------

TEST(ID3Tags, VersionTwoFirstThenVersionOne)
{
    const QByteArray record = v1("V1 Title", "V1 Artist", "V1 Album", "1999", "V1 comment", 13);
    Files files;

    // The title frame is present but holds no text, and there is no album frame. Both cases must
    // lead to the version 1 value, and the choice is made for each field on its own: the artist
    // still comes from version 2.
    const auto both = files.read(tag(3, frame23("TIT2", text(0, "")) + frame23("TPE1", text(0, "V2 Artist"))
                                            + frame23("COMM", text(0, "eng\0V2 comment"_b)) + zeros(10))
                                 + audio() + record);
    const auto m = both->ID3Tags();
    ASSERT_TRUE(m->HasID3V1() && m->HasID3V2());
    EXPECT_EQ(m->Title(), QStringLiteral("V1 Title")) << "an empty version 2 text gives way";
    EXPECT_EQ(m->Artist(), QStringLiteral("V2 Artist"));
    EXPECT_EQ(m->Album(), QStringLiteral("V1 Album"));
    // The COMM frame is there, yet the version 1 comment is shown.
    EXPECT_EQ(m->Comments(), QStringLiteral("V1 comment"));
    EXPECT_EQ(m->Genre(), QStringLiteral("Pop"));
    EXPECT_EQ(m->Track(), QStringLiteral("0"));

    // Two frames carry a year of 2020, and neither reaches the merged view; the record's 1999
    // does.
    const auto v24 = files.read(tag(4, frame24("TIT2", text(0, "V2 Title")) + frame24("TDRC", text(0, "2020"))
                                           + frame24("TYER", text(0, "2020")) + zeros(10))
                                + audio() + record);
    EXPECT_EQ(v24->ID3Tags()->Title(), QStringLiteral("V2 Title"));
    EXPECT_EQ(v2(*v24)->Year(), QString()) << "version 2.4 has no year";
    EXPECT_EQ(v24->ID3Tags()->Year(), QStringLiteral("1999"));

    const auto only = files.read(tag(3, kTit2 + frame23("COMM", text(0, "eng\0note"_b)) + zeros(10)) + audio());
    ASSERT_TRUE(only->HasID3Tag());
    EXPECT_FALSE(only->ID3Tags()->HasID3V1());
    // Without a version 1 record the track is empty. The text 0 seen above comes from the record.
    EXPECT_EQ(only->ID3Tags()->Track(), QString());
    EXPECT_EQ(only->ID3Tags()->Comments(), QString()) << "comments come from version 1 only";
    EXPECT_EQ(only->ID3Tags()->Genre(), QString());
}

// --- what a tag may cost -----------------------------------------------------------

TEST(ID3V2Tag, ATagOfTinyFramesCostsASmallMultipleOfItsSize)
{
    // About 1 MiB of the smallest frames each version allows behind a title:
    // every frame object costs far more than its bytes in the file.
    Files files;
    // The smallest frame has one byte of payload: 7 bytes in version 2.2 and 11 in the others,
    // which makes 149796 or 95325 frames in 1 MiB.
    for (const Layout& l : kLayouts) {
        const QByteArray title = l.frame("TIT2", text(0, "Song"));
        const QByteArray tiny = l.frame("TPE1", "x");
        const qsizetype count = (qsizetype(1) << 20) / tiny.size();
        QByteArray body = title;
        // Reserves the full length at once, so the long loop of appends does not have to grow the
        // buffer again and again.
        body.reserve(title.size() + count * tiny.size() + 10);
        for (qsizetype i = 0; i < count; ++i)
            body += tiny;
        const QString path = files.write(l.tag(body + zeros(10)) + audio(), QStringLiteral("tiny.mp3"));

        // Taken after the body and the file are built and before the reader exists, so the
        // difference covers what reading leaves allocated. The signed type keeps a drop in heap
        // use from wrapping to a huge number.
        const long long before = (long long)testsupport::heapBytes();
        cMP3File mp3;
        mp3.ReadID3V2(true);
        ASSERT_TRUE(mp3.ReadFile(path)) << l.major;
        const long long held = (long long)testsupport::heapBytes() - before;
        const auto tag = v2(mp3);
        ASSERT_TRUE(tag) << l.major << ": the frames within the budget are kept";
        EXPECT_EQ(tag->Title(), QStringLiteral("Song")) << l.major;
        // With a body of about 1 MiB the limit is about 3 + 2 = 5 MiB.
        EXPECT_LT(held, 3 * (long long)body.size() + (2 << 20)) << l.major << ": " << held << " bytes held";
        // The lower bound shows that a large number of frames is still kept, and the upper one
        // that the walk ended before the last frame. Reaching the budget does not reject the tag.
        const qint32 frames = frameCount(*tag);
        EXPECT_GT(frames, 1000) << l.major;
        EXPECT_LT(frames, count) << l.major << ": the walk stopped at the budget";
        // The audio is still found although the frames were not walked to the end.
        EXPECT_TRUE(mp3.HasMPEG()) << l.major;
    }

    // A version 2.4 frame may run past its tag into the file behind it, but a
    // small tag never holds more than its budget: a last frame that claims
    // 200 MiB of a sparse file is not read.
    const QByteArray title = frame24("TIT2", text(0, "Song"));
    // The last frame states 200 MiB, which still fits the 28 bits of a synchsafe size, but only 40
    // bytes of it lie inside the tag.
    const QByteArray small = tag(4, title + "APIC" + synchsafe(200u << 20) + zeros(2) + zeros(40));
    const QString path = files.write(small + audio(), QStringLiteral("long.mp3"));
    QFile f(path);
    // At 210 MiB the file is long enough for the 200 MiB frame. In a shorter file the frame would
    // run past the end, which rejects the whole tag, and the budget would not be tested.
    ASSERT_TRUE(f.resize(qint64(210) << 20));
    f.close();
    const long long before = (long long)testsupport::heapBytes();
    cMP3File mp3;
    mp3.ReadID3V2(true);
    ASSERT_TRUE(mp3.ReadFile(path));
    const long long held = (long long)testsupport::heapBytes() - before;
    ASSERT_TRUE(v2(mp3));
    // The oversized frame is left out and the one before it is kept.
    EXPECT_EQ(frameList(mp3), QStringLiteral("TIT2;"));
    // The limit of 4 MiB is far below the 200 MiB the frame claims, so a buffer of the stated size
    // would be noticed.
    EXPECT_LT(held, 4LL << 20) << held << " bytes held";
}
