// Real MP3 files: encoded by lame, tagged by id3v2, eyeD3 and mutagen, and
// compared with what mutagen (the outside oracle) reads from them.

#include "tests/mp3tags/tagbytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>

using namespace tagbytes;
using namespace Tagwell;

namespace {

// Debian's interpreter, which has python3-mutagen.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Returns an empty string when the program exits normally with code 0, and otherwise a readable
// error, so callers can collect results and drop the empty ones. *out is written on success only.
QString run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // id3v2 writes Latin-1 from UTF-8 arguments
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Covers a program that is not installed: the start fails, and the message names the package
    // list instead of an exit code.
    if (!p.waitForStarted(30000))
        return program + QStringLiteral(" could not be started (see debian-packages.txt)");
    // The exit status is tested before the exit code because the code means nothing after a crash.
    // A program still running after 120 seconds counts as failed too.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
            + QString::fromUtf8(p.readAllStandardError());
    if (out)
        *out = p.readAllStandardOutput();
    return {};
}

// 16-bit PCM: two tones and some noise, so that VBR frames vary.
QByteArray wave(int rate, int channels, double seconds)
{
    QByteArray pcm;
    quint32 seed = 12345;
    // The fraction is cut: 44,100 Hz for 0.002 seconds is 88.2, so 88 samples per channel.
    const int samples = int(rate * seconds);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // The phase of the second tone grows with t * (1 + t), so its pitch climbs as 1234.5 * (1
        // + 2t): from 1,234.5 Hz at the start to 20,986.5 Hz after 8 seconds.
        double v = 6000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 1234.5 * t * (1 + t));
        // The fixed seed and the wrap-around of unsigned arithmetic give the same noise on every
        // run, so lame is handed identical input each time.
        seed = seed * 1664525u + 1013904223u;
        // Eleven bits minus 1,024 give noise from -1,024 to 1,023. With the tones the peak stays
        // below 6,000 + 3,000 + 1,024 = 10,024, so the cast to 16 bits cannot overflow.
        v += double((seed >> 16) & 0x7FF) - 1024;
        const qint16 s = qint16(v);
        // Every channel gets the same sample, low byte first as WAV requires. The high byte is a
        // QByteArray because char + char would add the two as integers.
        for (int c = 0; c < channels; ++c)
            pcm += char(s & 0xFF) + QByteArray(1, char((s >> 8) & 0xFF));
    }
    // Writes the low `width` bytes of v, least significant first: le(16, 4) gives 10 00 00 00.
    const auto le = [](quint32 v, int width) {
        QByteArray b;
        for (int i = 0; i < width; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
        return b;
    };
    // The RIFF size counts all that follows it: 36 header bytes plus the samples. Format 1 is PCM.
    // At 44,100 Hz in stereo the byte rate is 44,100 * 2 * 2 = 176,400 and a sample block takes 4
    // bytes.
    return "RIFF" + le(quint32(36 + pcm.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(quint32(channels), 2)
        + le(quint32(rate), 4) + le(quint32(rate * channels * 2), 4) + le(quint32(channels * 2), 2) + le(16, 2)
        + "data" + le(quint32(pcm.size()), 4) + pcm;
}

// Run with "python3 -c", so argv[1] is the first argument after the script. In order: path,
// version 2 minor number, text encoding (0 Latin-1, 1 UTF-16), version 1 switch, then title,
// artist, album, date, track and genre. An optional last argument adds a picture of 4 + 256 * n
// bytes: 120 gives 30,724. With the switch at 0 mutagen leaves no version 1 tag, with 1 it creates
// one.
const char* const kTagWithMutagen = R"(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TRCK, TCON, APIC
path, version, enc, v1 = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
t = ID3()
t.add(TIT2(encoding=enc, text=[sys.argv[5]]))
t.add(TPE1(encoding=enc, text=[sys.argv[6]]))
t.add(TALB(encoding=enc, text=[sys.argv[7]]))
t.add(TDRC(encoding=enc, text=[sys.argv[8]]))
t.add(TRCK(encoding=enc, text=[sys.argv[9]]))
t.add(TCON(encoding=enc, text=[sys.argv[10]]))
if len(sys.argv) > 11:
    t.add(APIC(encoding=0, mime='image/png', type=3, desc='cover', data=b'\x89PNG' + bytes(range(256)) * int(sys.argv[11])))
t.save(path, v2_version=version, v1=2 if v1 else 0)
)";

// Prints one JSON object keyed by the paths as they were passed in. translate=False keeps the
// frames of the tag's own version, and load_v1=False stops version 1 fields from filling in for
// missing version 2 ones. A tag that is absent leaves out its "v2" or "v1" key, which check()
// reads as "no such tag". An exception on one file ends the script with an error code, so run()
// reports it and no partial result is used.
const char* const kOracle = R"(
import json, sys
from mutagen.mp3 import MP3, BitrateMode
from mutagen.id3 import ID3, ID3NoHeaderError, Frames_2_2
from mutagen.id3._id3v1 import ParseID3v1
out = {}
for path in sys.argv[1:]:
    info = MP3(path).info
    r = {'bitrate': info.bitrate, 'sample_rate': info.sample_rate, 'length': info.length,
         'vbr': info.bitrate_mode == BitrateMode.VBR, 'version': info.version, 'layer': info.layer}
    try:
        t = ID3(path, translate=False, load_v1=False)
        # mutagen names version 2.2 frames by their version 2.3 IDs; 'upgrade' maps them
        r['v2'] = {'version': t.version[1], 'frames': [f.FrameID for f in t.values()],
                   'texts': {f.FrameID: str(f) for f in t.values() if f.FrameID.startswith('T')},
                   'upgrade': {n: c.__base__.__name__ for n, c in Frames_2_2.items()}}
    except ID3NoHeaderError:
        pass
    with open(path, 'rb') as f:
        f.seek(-128, 2)
        v1 = ParseID3v1(f.read(128))
    if v1:
        r['v1'] = {k: str(v) for k, v in v1.items()}
        if 'TCON' in v1:
            r['v1']['genre'] = v1['TCON'].genres[0]
    out[path] = r
print(json.dumps(out))
)";

// The encoded files and the oracle's answers are made once and shared by all tests of the suite,
// which only read them. A failed setup leaves its message in error_, and each test asserts that it
// is empty before touching the files.
class RealFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        // The directory must exist first, since make() builds its names through path(), which
        // dereferences dir_.
        error_ = make();
    }

    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the directory with the files in it.
        delete dir_;
        dir_ = nullptr;
    }

    // The same string serves as file name and as key into oracle_, so both sides must build it
    // here.
    static QString path(const char* name) { return dir_->filePath(QString::fromLatin1(name)); }

    // Builds everything in dependent steps: WAV files, MP3 files, tags, the hand-made version 2.2
    // tag, and last the oracle, which has to see the finished files. Returns an empty string or
    // the reason for the failure.
    static QString make()
    {
        const QString stereo = path("stereo.wav");
        const QString mono = path("mono.wav");
        // Only the eight signature bytes are PNG; the 40,000 after them are filler, enough to push
        // the audio far into the file.
        QByteArray cover = "\x89PNG\r\n\x1A\n";
        for (int i = 0; i < 40000; ++i)
            cover.append(char((i * 7919) >> 3));
        const QString blip = path("blip.wav"); // 2 ms: lame makes two frames of it
        for (const auto& [file, bytes] : {std::pair{stereo, wave(44100, 2, 8)}, std::pair{mono, wave(22050, 1, 8)},
                                          std::pair{blip, wave(44100, 2, 0.002)}, std::pair{path("cover.png"), cover}}) {
            // f is closed at the end of each round, so the bytes are on disk before lame opens the
            // file.
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return QStringLiteral("cannot write ") + file;
        }
        const QString lame = QStringLiteral("lame");
        const auto encode = [&](const QString& wav, const char* out, QStringList opts) {
            return run(lame, QStringList{QStringLiteral("--silent")} + opts + QStringList{wav, path(out)});
        };
        const auto id3v2 = QStringLiteral("id3v2");
        const auto eyed3 = QStringLiteral("eyeD3");
        const auto s = [](const char* t) { return QString::fromUtf8(t); };
        // The elements of a braced list are evaluated from left to right, so each file is encoded
        // before the next entry tags it in place. A failure does not stop the later commands; all
        // errors are gathered and reported together.
        QStringList errors = {
            // MPEG 1 Layer III, CBR, with a version 1 tag only.
            encode(stereo, "v1.mp3", {s("-b"), s("128"), s("-m"), s("j")}),
            run(id3v2, {s("-1"), s("-t"), s("Café Song"), s("-a"), s("The Band"), s("-A"), s("Album X"),
                        s("-y"), s("1999"), s("-T"), s("3"), s("-g"), s("17"), s("-c"), s("live"), path("v1.mp3")}),
            // MPEG 1 VBR with version 2.3 (Latin-1) and version 1 tags.
            encode(stereo, "v23_both.mp3", {s("-V"), s("4")}),
            run(id3v2, {s("-t"), s("Café Song"), s("-a"), s("The Band"), s("-A"), s("Album X"), s("-y"), s("1999"),
                        s("-T"), s("3/12"), s("-g"), s("17"), s("-c"), s("live"), path("v23_both.mp3")}),
            // MPEG 2 CBR mono, version 2.4 in UTF-16 with a 40 KB picture ahead of the audio.
            encode(mono, "v24_utf16_art.mp3", {s("-b"), s("64"), s("-m"), s("m")}),
            run(eyed3, {s("--to-v2.4"), s("--encoding"), s("utf16"), s("-t"), s("Ærø – 東京"), s("-a"), s("Bänd"),
                        s("-A"), s("Albüm"), s("--recording-date"), s("2001"), s("-n"), s("5"), s("-N"), s("9"),
                        s("-G"), s("Pop"), s("--add-image"), path("cover.png") + s(":FRONT_COVER"),
                        path("v24_utf16_art.mp3")}),
            // MPEG 2 VBR mono, version 2.3 in Latin-1.
            encode(mono, "v23_latin1.mp3", {s("-V"), s("5"), s("-m"), s("m")}),
            run(eyed3, {s("--to-v2.3"), s("--encoding"), s("latin1"), s("-t"), s("Café"), s("-a"), s("Band"),
                        s("-A"), s("Alb"), s("--recording-date"), s("2002"), s("-n"), s("7"), s("-G"), s("Jazz"),
                        path("v23_latin1.mp3")}),
            // MPEG 2.5 CBR, version 2.4 in Latin-1 with a 30 KB picture, and a version 1 tag.
            encode(mono, "v24_latin1_art.mp3", {s("-b"), s("32"), s("-m"), s("m"), s("--resample"), s("11.025")}),
            run(kPython, {s("-c"), s(kTagWithMutagen), path("v24_latin1_art.mp3"), s("4"), s("0"), s("1"),
                          s("Naïve"), s("Señor"), s("Øresund"), s("2003"), s("2/5"), s("Rock"), s("120")}),
            // MPEG 1 VBR, version 2.3 in UTF-16.
            encode(stereo, "v23_utf16.mp3", {s("-V"), s("2")}),
            run(kPython, {s("-c"), s(kTagWithMutagen), path("v23_utf16.mp3"), s("3"), s("1"), s("0"),
                          s("Ψυχή"), s("Ärzte"), s("Œuvre"), s("2004"), s("11"), s("(13)Pop")}),
            // MPEG 1 CBR, behind a version 2.2 tag built here (no tool writes 2.2).
            encode(stereo, "v22.mp3", {s("-b"), s("160")}),
            // Short files: two CBR frames, and two VBR frames behind their "Xing" frame.
            encode(blip, "short_cbr.mp3", {s("-t"), s("-b"), s("128")}),
            encode(blip, "short_vbr.mp3", {s("-V"), s("4")}),
        };
        // Successful runs left empty strings, and a null QString compares equal to them, so only
        // real errors remain.
        errors.removeAll(QString());
        if (!errors.isEmpty())
            return errors.join(QLatin1Char('\n'));

        QFile v22(path("v22.mp3"));
        if (!v22.open(QIODevice::ReadWrite))
            return QStringLiteral("cannot open v22.mp3");
        // The audio is read whole before the rewrite, because the tag goes in front of it and the
        // write from position 0 covers the old bytes. The new content is longer than the old, so
        // nothing stale stays at the end.
        const QByteArray audioBytes = v22.readAll();
        // The artist is UTF-16 behind a byte-order mark: FF FE, then 53 00 and E4 00, which reads
        // "Sä". The other texts are Latin-1, and 64 zero bytes pad the tag.
        const QByteArray tag22 = tag(2, frame22("TT2", text(0, "Old Song")) + frame22("TP1", text(1, "\xFF\xFE\x53\x00\xE4\x00"_b))
                                            + frame22("TAL", text(0, "Alb")) + frame22("TYE", text(0, "1997"))
                                            + frame22("TRK", text(0, "8")) + frame22("TCO", text(0, "(8)")) + zeros(64));
        v22.seek(0);
        v22.write(tag22 + audioBytes);
        v22.close();

        QByteArray json;
        // The two short files are not put to the oracle; ShortFilesBetweenTags compares them with
        // a plain read of the same file.
        const QStringList all = {path("v1.mp3"), path("v23_both.mp3"), path("v24_utf16_art.mp3"), path("v23_latin1.mp3"),
                                 path("v24_latin1_art.mp3"), path("v23_utf16.mp3"), path("v22.mp3")};
        if (QString e = run(kPython, QStringList{s("-c"), s(kOracle)} + all, &json); !e.isEmpty())
            return e;
        // Output that is not JSON gives an empty object, so the size test below catches it along
        // with missing files, and the raw output goes into the message.
        oracle_ = QJsonDocument::fromJson(json).object();
        return oracle_.size() == all.size() ? QString() : QStringLiteral("the oracle said: ") + QString::fromUtf8(json);
    }

    // Checks one file against the oracle, reading version 2 tags or not.
    static void check(const char* name)
    {
        // An ASSERT leaves only check(), not the calling test, so check() has to stay the last
        // statement there.
        ASSERT_TRUE(error_.isEmpty()) << error_.toStdString();
        const QJsonObject facts = oracle_.value(path(name)).toObject();
        ASSERT_FALSE(facts.isEmpty()) << name;

        cMP3File on;
        // The switch is set before ReadFile() so that it applies to this read.
        on.ReadID3V2(true);
        ASSERT_TRUE(on.ReadFile(path(name)));
        ASSERT_TRUE(on.HasMPEG());
        ASSERT_TRUE(on.HasID3Tag());

        // The header.
        const auto h = on.MPEGHeader();
        // 1, 2 and 2.5 are exact as doubles, so comparing with == is sound; 2.5 takes the last
        // branch.
        const double version = facts.value(QStringLiteral("version")).toDouble();
        EXPECT_EQ(h->Version(), version == 1 ? QStringLiteral("MPEG Version 1")
                                 : version == 2 ? QStringLiteral("MPEG Version 2")
                                                : QStringLiteral("MPEG Version 2.5"));
        EXPECT_EQ(h->Layer(), QStringLiteral("Layer III"));
        EXPECT_EQ(h->Frequency(), facts.value(QStringLiteral("sample_rate")).toInt());
        const bool vbr = facts.value(QStringLiteral("vbr")).toBool();
        EXPECT_EQ(h->VBR(), vbr);
        const double kbits = facts.value(QStringLiteral("bitrate")).toDouble() / 1000;
        if (vbr)  // both divide the Xing byte count by the playing time; mutagen leaves out the first frame
            EXPECT_NEAR(h->Bitrate(), kbits, 1.0);
        else
            EXPECT_EQ(h->Bitrate(), qRound(kbits));
        // Duration() is in whole seconds while the oracle's length has a fraction: 8 against 8.1
        // passes.
        EXPECT_NEAR(h->Duration(), facts.value(QStringLiteral("length")).toDouble(), 1.0);

        // The version 2 tag.
        const QJsonObject v2facts = facts.value(QStringLiteral("v2")).toObject();
        EXPECT_EQ(on.ID3Tags()->HasID3V2(), !v2facts.isEmpty());
        if (!v2facts.isEmpty()) {
            const auto v2 = on.ID3Tags()->ID3V2Tag();
            ASSERT_TRUE(v2);
            const int major = v2facts.value(QStringLiteral("version")).toInt();
            EXPECT_EQ(v2->Version(), major);
            // Joined in the form FrameList() uses, with a semicolon after each ID, as in
            // "TIT2;TPE1;". The comparison therefore covers the order of the frames as well as
            // their names.
            QString frames;
            for (const auto id : v2facts.value(QStringLiteral("frames")).toArray())
                frames += id.toString() + QLatin1Char(';');
            // A missing version tag gives an empty list, so the comparison fails with a message
            // instead of following a null pointer.
            QString ours = major == 2 ? (v2->ID3V22Tag() ? v2->ID3V22Tag()->FrameList() : QString())
                         : major == 3 ? (v2->ID3V23Tag() ? v2->ID3V23Tag()->FrameList() : QString())
                                      : (v2->ID3V24Tag() ? v2->ID3V24Tag()->FrameList() : QString());
            if (major == 2) {
                // Version 2.2 IDs have three letters, so "TT2;TP1;" is turned into "TIT2;TPE1;"
                // first. An ID without an entry in the map stays as it is, and join() drops the
                // final semicolon, which is put back.
                const QJsonObject upgrade = v2facts.value(QStringLiteral("upgrade")).toObject();
                QStringList ids = ours.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                for (QString& id : ids)
                    id = upgrade.value(id).toString(id);
                ours = ids.join(QLatin1Char(';')) + QLatin1Char(';');
            }
            EXPECT_EQ(ours, frames);

            const QJsonObject texts = v2facts.value(QStringLiteral("texts")).toObject();
            // A frame the oracle did not report gives an empty string, so the getter is then
            // expected to be empty too.
            const auto t = [&](const char* id) { return texts.value(QString::fromLatin1(id)).toString(); };
            EXPECT_EQ(v2->Title(), t("TIT2"));
            EXPECT_EQ(v2->Artist(), t("TPE1"));
            EXPECT_EQ(v2->Album(), t("TALB"));
            EXPECT_EQ(v2->Track(), t("TRCK"));
            EXPECT_EQ(v2->Genre(), t("TCON"));
            // Version 2.4 replaced TYER with TDRC. The 2.4 files here carry a recording date, and
            // Year() is still expected to be empty for them.
            EXPECT_EQ(v2->Year(), major == 4 ? QString() : t("TYER"));
        }

        // The version 1 tag.
        const QJsonObject v1facts = facts.value(QStringLiteral("v1")).toObject();
        EXPECT_EQ(on.ID3Tags()->HasID3V1(), !v1facts.isEmpty());
        if (!v1facts.isEmpty()) {
            const auto v1 = on.ID3Tags()->ID3V1Tag();
            ASSERT_TRUE(v1);
            const auto f = [&](const char* id) { return v1facts.value(QString::fromLatin1(id)).toString(); };
            EXPECT_EQ(v1->Title(), f("TIT2"));
            EXPECT_EQ(v1->Artist(), f("TPE1"));
            EXPECT_EQ(v1->Album(), f("TALB"));
            EXPECT_EQ(v1->Year(), f("TDRC"));
            EXPECT_EQ(v1->Comments(), f("COMM"));
            // A trailer without a track number gives an empty string here, and toInt() turns that
            // into 0.
            EXPECT_EQ(v1->Track(), f("TRCK").toInt());
            EXPECT_EQ(cID3V1Tag::GenreString(v1->Genre()), f("genre"));
        }

        // The merged view.
        const auto merged = on.ID3Tags();
        // The version 2 title wins unless it is empty, and version 1 fills in. The Has... tests
        // come first so that no getter is called on an absent tag.
        const QString v2Title = merged->HasID3V2() ? merged->ID3V2Tag()->Title() : QString();
        EXPECT_EQ(merged->Title(), !v2Title.isEmpty() ? v2Title : merged->HasID3V1() ? merged->ID3V1Tag()->Title() : QString());
        // Needed beside the comparison above, which two empty titles would pass.
        EXPECT_FALSE(merged->Title().isEmpty());

        // Without version 2 reading: the same header, found behind the tag.
        cMP3File off;
        ASSERT_TRUE(off.ReadFile(path(name)));
        ASSERT_TRUE(off.HasMPEG());
        EXPECT_EQ(off.MPEGHeader()->Bitrate(), h->Bitrate());
        EXPECT_EQ(off.MPEGHeader()->Frequency(), h->Frequency());
        EXPECT_EQ(off.MPEGHeader()->Duration(), h->Duration());
        // With the switch at its default, a version 2 tag does not count, so only the version 1
        // trailer decides.
        EXPECT_EQ(off.HasID3Tag(), !v1facts.isEmpty());
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString error_;
    static inline QJsonObject oracle_;
};

} // namespace

TEST_F(RealFiles, Version1ById3v2) { check("v1.mp3"); }
TEST_F(RealFiles, Version23AndVersion1ById3v2) { check("v23_both.mp3"); }
// The 40,008-byte picture is longer than the 10,000 positions a search from the first byte covers,
// so even with version 2 reading off the header is reached only by stepping over the tag.
TEST_F(RealFiles, Version24Utf16WithPictureByEyeD3) { check("v24_utf16_art.mp3"); }
TEST_F(RealFiles, Version23Latin1ByEyeD3) { check("v23_latin1.mp3"); }
TEST_F(RealFiles, Version24Latin1WithPictureAndVersion1ByMutagen) { check("v24_latin1_art.mp3"); }
TEST_F(RealFiles, Version23Utf16ByMutagen) { check("v23_utf16.mp3"); }
TEST_F(RealFiles, Version22) { check("v22.mp3"); }

TEST_F(RealFiles, ShortFilesBetweenTags)
{
    // lame's shortest files (two frames, behind a "Xing" frame when VBR), and
    // their first frame alone, between tags: the header is the first frame's.
    // Behind a tag whose size runs past the audio into silence, the search
    // runs from the first byte, where a frame counts when its next frame
    // follows it.
    ASSERT_TRUE(error_.isEmpty()) << error_.toStdString();
    const QByteArray trailer = v1("Short", "", "", "", "", 0);
    const QByteArray title = frame23("TIT2", text(0, "Short")) + zeros(40);
    for (const char* name : {"short_cbr.mp3", "short_vbr.mp3"}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray frames = f.readAll();
        // The four bytes of the first header word are indexed below.
        ASSERT_GE(frames.size(), 4) << name;
        // The untagged file gives the reference values for the shapes below.
        cMP3File clean;
        ASSERT_TRUE(clean.ReadFile(path(name)));
        ASSERT_TRUE(clean.HasMPEG()) << name;
        const auto expected = clean.MPEGHeader();
        // The casts to quint8 stop sign extension: the first byte, 0xFF, would be -1 as a signed
        // char and set every higher bit of the word.
        const quint32 first = quint32(quint8(frames[0])) << 24 | quint32(quint8(frames[1])) << 16
            | quint32(quint8(frames[2])) << 8 | quint32(quint8(frames[3]));
        const QByteArray one = frames.left(frameLength(first));
        ASSERT_LT(one.size(), frames.size()) << name << ": more than one frame";
        // Keeps the first six bytes of a real tag header and replaces its size. The stated end
        // falls 500 bytes into the 2,000 zeros, which leaves 1,500 zeros behind it and no frame to
        // find there.
        const auto runningInto = [&](const QByteArray& audio) {
            return tag(3, title).left(6) + synchsafe(quint32(title.size() + audio.size() + 500)) + title + audio
                + zeros(2000);
        };
        // The running-into shapes use all frames only: in a search from the first byte the first
        // frame needs a following one to confirm it, and a single frame before silence has none.
        const struct {
            const char* what;
            QByteArray file;
        } shapes[] = {
            {"all frames, a version 1 trailer", frames + trailer},
            {"the first frame, a version 1 trailer", one + trailer},
            {"all frames between a version 2 tag and a trailer", tag(3, title) + frames + trailer},
            {"the first frame between a version 2 tag and a trailer", tag(3, title) + one + trailer},
            {"all frames behind a tag that runs into the silence after them", runningInto(frames)},
            {"the same with a trailer", runningInto(frames) + trailer},
        };
        for (const auto& shape : shapes) {
            for (const bool readV2 : {false, true}) {
                SCOPED_TRACE(std::string(name) + ": " + shape.what + (readV2 ? ", version 2 read" : ""));
                Files files;
                const auto mp3 = files.read(shape.file, readV2);
                ASSERT_TRUE(mp3->HasMPEG());
                const auto h = mp3->MPEGHeader();
                EXPECT_EQ(h->Version(), expected->Version());
                EXPECT_EQ(h->Layer(), QStringLiteral("Layer III"));
                EXPECT_EQ(h->Frequency(), 44100);
                EXPECT_EQ(h->VBR(), expected->VBR());
                // Only short_cbr.mp3 has a known rate, the 128 given to lame; the variable one
                // depends on what the encoder chose.
                if (!h->VBR()) {
                    EXPECT_EQ(h->Bitrate(), 128);
                }
            }
        }
    }
}
