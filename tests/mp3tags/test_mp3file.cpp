#include "tests/mp3tags/tagbytes.h"

#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tagbytes;
using Tagwell::cMP3File;

TEST(MP3File, ResultsFollowTheLastFileRead)
{
    Files files;
    cMP3File mp3;
    EXPECT_EQ(mp3.FileName(), QString());
    EXPECT_FALSE(mp3.ReadID3V2());

    const QString tagged = files.write(audio() + v1("Title", "Artist", "", "", "", 0), QStringLiteral("a.mp3"));
    ASSERT_TRUE(mp3.ReadFile(tagged));
    EXPECT_TRUE(mp3.HasID3Tag());
    EXPECT_TRUE(mp3.HasMPEG());
    EXPECT_EQ(mp3.FileName(), tagged);

    const QString missing = files.path(QStringLiteral("missing.mp3"));
    EXPECT_FALSE(mp3.ReadFile(missing));
    EXPECT_EQ(mp3.FileName(), missing) << "the path is kept";
    EXPECT_FALSE(mp3.HasID3Tag());
    EXPECT_FALSE(mp3.HasMPEG());
    EXPECT_FALSE(mp3.ID3Tags());
    EXPECT_FALSE(mp3.MPEGHeader());

    const QString empty = files.write(QByteArray(), QStringLiteral("empty.mp3"));
    EXPECT_TRUE(mp3.ReadFile(empty)) << "an empty file is read, it just holds nothing";
    EXPECT_FALSE(mp3.HasID3Tag());
    EXPECT_FALSE(mp3.HasMPEG());

    ASSERT_TRUE(mp3.ReadFile(tagged));
    mp3.ReadID3V2(true);
    mp3.Reset();
    EXPECT_EQ(mp3.FileName(), QString());
    EXPECT_FALSE(mp3.HasID3Tag());
    EXPECT_FALSE(mp3.HasMPEG());
    EXPECT_TRUE(mp3.ReadID3V2()) << "Reset keeps the switch";

    // What the caller holds stays valid after the object moves on.
    ASSERT_TRUE(mp3.ReadFile(tagged));
    const auto tags = mp3.ID3Tags();
    mp3.Reset();
    EXPECT_EQ(tags->Title(), QStringLiteral("Title"));
}

TEST(MP3File, OnlyRegularFilesAreOpened)
{
    Files files;
    cMP3File mp3;
    QDir(files.path(QString())).mkdir(QStringLiteral("folder.mp3"));
    EXPECT_FALSE(mp3.ReadFile(files.path(QStringLiteral("folder.mp3"))));
    EXPECT_FALSE(mp3.ReadFile(QString()));

    // A FIFO without a writer would block an ordinary open for ever.
    const QString fifo = files.path(QStringLiteral("pipe.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(mp3.ReadFile(fifo));
    EXPECT_EQ(mp3.FileName(), fifo);

    // Devices: /dev/zero would never end, /dev/null holds nothing.
    EXPECT_FALSE(mp3.ReadFile(QStringLiteral("/dev/zero")));
    EXPECT_FALSE(mp3.ReadFile(QStringLiteral("/dev/null")));

    const QString link = files.path(QStringLiteral("link.mp3"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    EXPECT_FALSE(mp3.ReadFile(link)) << "a link to a device";

    const QString locked = files.write(audio(), QStringLiteral("locked.mp3"));
    ::chmod(QFile::encodeName(locked).constData(), 0);
    if (::geteuid() != 0) {
        EXPECT_FALSE(mp3.ReadFile(locked)) << "a file that cannot be opened";
    }
}

TEST(MP3File, HeaderSearchStartsBehindALeadingVersion2Tag)
{
    // A 20,000-byte version 2.3 tag with a UTF-16 title ("A" after a byte-order
    // mark reads FF FE 41 00: a valid Layer I header word) and a large picture,
    // then Layer III audio and a version 1 tag.
    const QByteArray title = frame23("TIT2", text(1, "\xFF\xFE\x41\x00\x42\x00"_b));
    const QByteArray picture = frame23("APIC", QByteArray(12000, '\x5A'));
    QByteArray body = title + picture;
    body += zeros(20000 - 10 - body.size());
    const QByteArray file = tag(3, body) + audio() + v1("V1 Title", "", "", "", "", 0);

    Files files;
    for (const bool readV2 : {false, true}) {
        const auto mp3 = files.read(file, readV2);
        ASSERT_TRUE(mp3->HasMPEG()) << readV2;
        EXPECT_EQ(mp3->MPEGHeader()->Layer(), QStringLiteral("Layer III")) << readV2;
        EXPECT_EQ(mp3->MPEGHeader()->Bitrate(), 128) << readV2;
        ASSERT_TRUE(mp3->HasID3Tag());
        EXPECT_EQ(mp3->ID3Tags()->HasID3V2(), readV2);
        EXPECT_EQ(mp3->ID3Tags()->Title(), readV2 ? QStringLiteral("AB") : QStringLiteral("V1 Title"));
    }

    // The skip needs no readable frames: a tag whose frames fail still ends where its header says.
    QByteArray broken = file;
    broken[14] = '\x7F';  // the first frame claims far more than the tag holds
    const auto mp3 = files.read(broken, true);
    ASSERT_TRUE(mp3->HasMPEG());
    EXPECT_EQ(mp3->MPEGHeader()->Layer(), QStringLiteral("Layer III"));
    EXPECT_FALSE(mp3->ID3Tags()->HasID3V2());

    // A version 2.4 footer is skipped too.
    const QByteArray footed = tag(4, zeros(30), 0x10) + "3DI\x04\x00\x10"_b + synchsafe(30);
    EXPECT_EQ(files.read(footed + audio(headerWord(2, 1, 9, 1)), false)->MPEGHeader()->Frequency(), 24000);
}

TEST(MP3File, HeaderSearchRunsFromTheStartWhenNothingFollowsTheTag)
{
    // Tags whose size is wrong. Behind one that ends inside the audio there is
    // none, so the search runs from the first byte and finds it in the tag's
    // stead; there a frame counts only where its next frame follows it (or
    // the audio ends with it), since a tag's own bytes hold many words that
    // pass for a header. One that claims the rest of the file, up to the
    // version 1 trailer or beyond, leaves no audio to find, as does a tag of
    // the right size with nothing behind it. The trailer is never searched.
    const quint32 word = headerWord(3, 2, 9, 0);               // MPEG 1 Layer II
    const QByteArray layer2 = audio(word);
    const QByteArray trailer = v1("Title", "", "", "", "", 0);
    const QByteArray lone = be(word) + zeros(600);             // no frame where it says the next one is
    const QByteArray headerTitle = v1(be(kMpeg1Layer3) + "xx", "", "", "", "", 0);
    const auto claiming = [](qsizetype body, qsizetype held) { return tag(3, zeros(body)).left(10 + held); };
    struct Case {
        const char* what;
        QByteArray file;
        bool found;
    };
    const Case cases[] = {
        {"a tag that ends in silence", claiming(3000, 90) + layer2 + zeros(20000), true},
        {"a tag that ends in silence, and a version 1 trailer", claiming(3000, 90) + layer2 + zeros(20000) + trailer,
         true},
        {"a tag that ends in the only frame, the last before the trailer",
         claiming(90 + 200, 90) + audio(word, 1) + trailer, true},
        {"a tag that ends in silence, a lone header word before it", claiming(3000, 90) + lone + zeros(20000), false},
        {"a tag that runs past the file", claiming(5000, 50) + layer2, false},
        {"a tag that ends with the file", claiming(50 + layer2.size(), 50) + layer2, false},
        {"a tag that ends at the version 1 trailer", claiming(50 + layer2.size(), 50) + layer2 + trailer, false},
        {"a tag of the right size with no audio behind it", tag(3, zeros(200)) + zeros(20000), false},
        {"a tag of the right size, nothing but a trailer behind it", tag(3, zeros(200)) + trailer, false},
        {"a trailer whose title reads as a header", zeros(2000) + headerTitle, false},
        {"a tag, then a trailer whose title reads as a header", tag(3, zeros(200)) + zeros(100) + headerTitle, false},
    };
    Files files;
    for (const Case& c : cases) {
        for (const bool readV2 : {false, true}) {
            const auto mp3 = files.read(c.file, readV2);
            EXPECT_EQ(mp3->HasMPEG(), c.found) << c.what << ", " << readV2;
            if (c.found && mp3->HasMPEG()) {
                EXPECT_EQ(mp3->MPEGHeader()->Layer(), QStringLiteral("Layer II")) << c.what;
            }
        }
    }
}

TEST(MP3File, ATagAndATrailerWithoutAudioHaveNoHeader)
{
    // A picture of random bytes holds words that pass for a frame header;
    // with nothing but the tag before the version 1 trailer, none is taken
    // for audio: neither behind a whole tag nor behind one that claims those
    // bytes without holding frames.
    Files files;
    QRandomGenerator random(20240506);
    for (int i = 0; i < 20; ++i) {
        QByteArray picture(20000, '\0');
        random.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
        const QByteArray trailer = v1("Title", "", "", "", "", 0);
        const QByteArray whole = tag(3, frame23("APIC", "\0image/png\0\3\0"_b + picture)) + trailer;
        const QByteArray claimed = tag(3, picture) + trailer;
        for (const bool readV2 : {false, true}) {
            const auto a = files.read(whole, readV2);
            EXPECT_FALSE(a->HasMPEG()) << i << ", " << readV2 << ": " << qPrintable(a->MPEGHeader()->Layer());
            EXPECT_EQ(a->ID3Tags()->HasID3V2(), readV2);
            const auto b = files.read(claimed, readV2);
            EXPECT_FALSE(b->HasMPEG()) << i << ", " << readV2 << ": " << qPrintable(b->MPEGHeader()->Layer());
            EXPECT_EQ(b->ID3Tags()->Title(), QStringLiteral("Title"));
        }
    }
}

TEST(MP3File, BehindATagThatEndsInsideItsPictureAFrameNeedsItsNextFrame)
{
    // A version 2 tag whose size field is too small: its declared end lies
    // inside its own picture, right on a word that passes for a Layer I
    // header. The search behind the tag starts there, in the picture's bytes:
    // a frame counts only where the next frame stands where it says, so the
    // real audio behind the tag is found, and a tag with no audio behind it
    // has none.
    const quint32 layer1 = headerWord(3, 3, 4, 0);
    QRandomGenerator random(20241218);
    for (int i = 0; i < 10; ++i) {
        QByteArray picture(8000, '\0');
        random.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
        const qsizetype cut = 500 + 300 * i;
        picture.replace(cut, 4, be(layer1));
        const QByteArray head = frame23("TIT2", text(0, "Title"));
        const QByteArray pictureFrame = frame23("APIC", "\0image/png\0\3\0"_b + picture);
        QByteArray tagBytes = tag(3, head + pictureFrame);
        // The declared end: the word inside the picture.
        const qsizetype wordAt = tagBytes.indexOf(picture) + cut;
        tagBytes.replace(6, 4, synchsafe(quint32(wordAt - 10)));
        ASSERT_EQ(tagBytes.mid(wordAt, 4), be(layer1));
        const QByteArray trailer = v1("Title", "", "", "", "", 0);
        Files files;
        for (const bool readV2 : {false, true}) {
            SCOPED_TRACE(std::to_string(i) + (readV2 ? ", version 2 read" : ""));
            const auto withAudio = files.read(tagBytes + audio(kMpeg1Layer3, 4) + trailer, readV2);
            ASSERT_TRUE(withAudio->HasMPEG());
            EXPECT_EQ(withAudio->MPEGHeader()->Layer(), QStringLiteral("Layer III"));
            EXPECT_EQ(withAudio->MPEGHeader()->Bitrate(), 128);
            EXPECT_EQ(withAudio->MPEGHeader()->Frequency(), 44100);
            const auto tagOnly = files.read(tagBytes + trailer, readV2);
            EXPECT_FALSE(tagOnly->HasMPEG()) << qPrintable(tagOnly->MPEGHeader()->Layer());
            EXPECT_EQ(tagOnly->ID3Tags()->Title(), QStringLiteral("Title"));
        }
    }
}

TEST(MP3File, AudioIsFoundBehindAPictureThatRunsFarPastTheTagsStatedEnd)
{
    // The tag's size field ends early in its picture, so the picture's bytes
    // run on far behind the stated end before the audio begins: from just
    // past the reach of a fixed search to a large cover. The audio is found
    // there, and the same tag with nothing but a trailer behind it has none.
    const struct {
        qsizetype picture;
        qsizetype statedEnd;       // into the picture
    } cases[] = {{12'000, 100}, {300'000, 1'000}, {3'000'000, 64}};
    QRandomGenerator random(20250611);
    Files files;
    for (const auto& c : cases) {
        QByteArray picture(c.picture, '\0');
        random.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
        QByteArray tagBytes = tag(3, frame23("TIT2", text(0, "Title"))
                                         + frame23("APIC", "\0image/jpeg\0\3\0"_b + picture));
        tagBytes.replace(6, 4, synchsafe(quint32(tagBytes.indexOf(picture) + c.statedEnd - 10)));
        const QByteArray trailer = v1("Title", "", "", "", "", 0);
        for (const bool readV2 : {false, true}) {
            SCOPED_TRACE(std::to_string(c.picture) + (readV2 ? ", version 2 read" : ""));
            const auto withAudio = files.read(tagBytes + audio(kMpeg1Layer3, 4) + trailer, readV2);
            ASSERT_TRUE(withAudio->HasMPEG());
            EXPECT_EQ(withAudio->MPEGHeader()->Layer(), QStringLiteral("Layer III"));
            EXPECT_EQ(withAudio->MPEGHeader()->Bitrate(), 128);
            EXPECT_EQ(withAudio->MPEGHeader()->Frequency(), 44100);
            const auto tagOnly = files.read(tagBytes + trailer, readV2);
            EXPECT_FALSE(tagOnly->HasMPEG()) << qPrintable(tagOnly->MPEGHeader()->Layer());
            EXPECT_EQ(tagOnly->ID3Tags()->Title(), QStringLiteral("Title"));
        }
    }
}

TEST(MP3File, PositionsBeyondFourGigabytes)
{
    // A sparse file of 4.5 GiB: a header at the start, a version 1 tag at the end.
    Files files;
    const QString path = files.write(audio(), QStringLiteral("huge.mp3"));
    const qint64 length = (qint64(9) << 29) + 17;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(length - 128));
    ASSERT_TRUE(f.seek(length - 128));
    ASSERT_EQ(f.write(v1("Far away", "", "", "", "", 0)), 128);
    f.close();

    cMP3File mp3;
    mp3.ReadID3V2(true);
    ASSERT_TRUE(mp3.ReadFile(path));
    ASSERT_TRUE(mp3.HasID3Tag());
    EXPECT_EQ(mp3.ID3Tags()->Title(), QStringLiteral("Far away"));
    ASSERT_TRUE(mp3.HasMPEG());
    // (length - 2) bytes at 128 kbit/s.
    EXPECT_EQ(mp3.MPEGHeader()->Duration(), qint32((length - 2) / 16000));
}
