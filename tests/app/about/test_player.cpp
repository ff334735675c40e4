/*
 * Steps a colour fader by hand and runs a music player against a recording output, then compares
 * what comes out. The tests move play time forward by pulling frames from that output, and they
 * call the player's timer slots directly, so they need not wait for real time to pass. The module
 * comes from the application's folder; the other sound files are made in temporary folders, with
 * lame and sox run as outside programs for two of the formats.
 */
#include "app/about/colorfader.h"
#include "app/about/mplay.h"
#include "app/toolkit/qltmodule.h"
#include "tests/support/recordingaudio.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using tarnell::test::peak;
using tarnell::test::RecordingAudio;

namespace {

// AppPath() has to end with a separator, since the file name is appended straight to it.
QString aboutModule() { return QLTModule::AppPath() + QStringLiteral("about.mod"); }

// A mono 16-bit WAVE file of a 440 Hz tone.
QString writeWave(const QString& path, int rate = 8000, double seconds = 0.5)
{
    // The defaults give 8000 * 0.5 = 4000 frames; a fraction of a frame is cut off.
    const int frames = int(rate * seconds);
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        // 440.0 * i / rate is the number of full turns after i frames, so at 8000 Hz one turn
        // takes about 18 frames. The height of 12000 stays well within 16 bits.
        const qint16 v = qint16(std::lround(12000 * std::sin(2 * M_PI * 440.0 * i / rate)));
        // WAVE samples are stored low byte first; shifting gives that order on a machine of either
        // byte order.
        data.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    }
    // Gives the lowest `bytes` bytes of a number, low byte first: le(16, 4) is 10 00 00 00 in
    // hexadecimal.
    const auto le = [](quint32 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
        return out;
    };
    const auto le32 = [&](quint32 v) { return le(v, 4); };
    const auto le16 = [&](quint16 v) { return le(v, 2); };
    // The RIFF size counts what follows it, 36 bytes of headers and the samples: 4000 frames are
    // 8000 bytes and give 8036. The format part says PCM, one channel, rate * 2 bytes a second, 2
    // bytes a frame and 16 bits.
    QByteArray file = "RIFF" + le32(36 + quint32(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                      le32(quint32(rate)) + le32(quint32(rate * 2)) + le16(2) + le16(16) + "data" +
                      le32(quint32(data.size())) + data;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The data is flushed and the file closed when f is destroyed on return, before a caller hands
    // the path to the player.
    f.write(file);
    return path;
}

// True only when the program ended by itself with exit code 0 within 30 seconds. A program that
// cannot be started gives false as well, so a missing encoder fails the ASSERT at the call.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST(ColorFaderTest, SweepsFromStartToEndThenStops)
{
    ColorFader fresh;
    EXPECT_EQ(fresh.GetNextColor(), -1) << "nothing set";
    fresh.setSteps(2);
    fresh.setStartColor(0);
    EXPECT_EQ(fresh.GetNextColor(), -1) << "the end colour is still missing";

    ColorFader f;
    // Two steps mean three colours, because both ends are given out. After them -1 tells that the
    // sweep is over, until Reset() starts it again.
    f.setSteps(2);
    f.setStartColor(0);
    f.setEndColor(0xFFFFFF);
    EXPECT_EQ(f.GetNextColor(), 0);
    EXPECT_EQ(f.GetNextColor(), 0x808080) << "127.5 rounds to the even 128";
    EXPECT_EQ(f.GetNextColor(), 0xFFFFFF);
    EXPECT_EQ(f.GetNextColor(), -1);
    f.Reset();
    EXPECT_EQ(f.GetNextColor(), 0);
}

TEST(ColorFaderTest, PingPongTurnsOnTheColourItReached)
{
    const qint32 A = 0x102030, B = 0x405060;
    ColorFader f;
    f.setSteps(1);
    f.setStartColor(A);
    f.setEndColor(B);
    f.setPingPong(true);
    std::vector<qint32> seen;
    for (int i = 0; i < 8; ++i)
        seen.push_back(f.GetNextColor());
    // One step has only the two ends, and each turn gives the colour it reached a second time: A
    // to B, B back to A, and so on, with no -1 between the sweeps.
    EXPECT_EQ(seen, (std::vector<qint32>{A, B, B, A, A, B, B, A}));

    ColorFader same;
    same.setSteps(1);
    same.setStartColor(A);
    same.setEndColor(A);
    same.setPingPong(true);
    seen.clear();
    for (int i = 0; i < 5; ++i)
        seen.push_back(same.GetNextColor());
    EXPECT_EQ(seen, (std::vector<qint32>{A, A, A, A, -1})) << "equal colours end at the second turn";
}

TEST(PlayerTest, NothingOpenAnswersItsEmptyValues)
{
    MPLAY player;
    // Without a file the counts and volumes answer -1, which cannot be taken for a real count or
    // level, while the time is 0 and the texts are empty.
    EXPECT_EQ(player.NumberOfChannels(), -1);
    EXPECT_EQ(player.MasterVolume(), -1);
    EXPECT_EQ(player.GlobalVolume(0), -1);
    EXPECT_EQ(player.CurTime(), 0);
    EXPECT_EQ(player.SongTitle(), QString());
    EXPECT_EQ(player.CurType(), QString());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.StopFile());
    EXPECT_FALSE(player.PlayFile(QStringLiteral("/nonexistent/about.mod")));
}

TEST(PlayerTest, TheAboutModulePlaysIntoTheOutput)
{
    // Declared ahead of the player and so destroyed after it: the player must not outlive the
    // recorder that its output came from.
    RecordingAudio audio;
    MPLAY player;
    // A width of 200 divides evenly among the module's four channels, which gives the boxes of 50
    // pixels checked below.
    player.resize(200, 60);
    ASSERT_TRUE(player.PlayFile(aboutModule()));
    auto* out = audio.last();
    ASSERT_TRUE(out && out->playing());
    EXPECT_EQ(out->sampleRate, 44100);
    EXPECT_EQ(out->channels, 2);
    EXPECT_GT(peak(out->pull(44100)), 2000) << "a second of music, not silence";
    EXPECT_TRUE(player.IsPlaying());
    // The 44100 frames pulled above are one second at this rate, so the position should lie near
    // 1000 ms; 900 leaves some room.
    EXPECT_GT(player.CurTime(), 900);
    EXPECT_EQ(player.SongTitle(), QStringLiteral("Tarnell About"));
    EXPECT_EQ(player.CurType(), QStringLiteral("1"));
    EXPECT_EQ(player.NumberOfChannels(), 4);
    EXPECT_EQ(player.NumberOfPatterns(), 2);
    EXPECT_EQ(player.sample(0), 1);
    EXPECT_EQ(player.sample(31), 0);
    EXPECT_EQ(player.MasterVolume(), 256);

    // One VU box per channel, coloured from yellow towards red.
    ASSERT_EQ(player.vuBoxes().size(), 4);
    // Green falls by a quarter of 255 from box to box and is rounded: 255, 191.25, 127.5 and 63.75
    // become 255, 191, 128 and 64.
    const int greens[] = {255, 191, 128, 64};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(player.vuBoxes()[i]->foreColor(), QColor(255, greens[i], 0)) << i;
        EXPECT_EQ(player.vuBoxes()[i]->geometry(), QRect(50 * i, 0, 50, 60));
    }

    // Status events and bars on the status tick.
    QSignalSpy stats(&player, &MPLAY::Stats);
    player.setVuMeter(true);
    player.UpdateStat_Timer();
    ASSERT_EQ(stats.size(), 1);
    EXPECT_TRUE(stats[0][0].toBool());
    // The middle of the bottom row is looked at, since a bar standing on the lower edge covers it
    // even at a low level. One lit box is enough, as a channel may be silent at this moment.
    bool barDrawn = false;
    for (VuBox* box : player.vuBoxes())
        barDrawn = barDrawn || box->image().pixelColor(box->width() / 2, box->height() - 1) != QColor(Qt::black);
    EXPECT_TRUE(barDrawn);

    EXPECT_TRUE(player.StopFile());
    EXPECT_FALSE(out->playing());
    EXPECT_EQ(player.NumberOfChannels(), -1);
    EXPECT_FALSE(player.StopFile()) << "nothing left to stop";
}

TEST(PlayerTest, MusicRestartsAfterItsLoopTime)
{
    RecordingAudio audio;
    MPLAY player;
    ASSERT_TRUE(player.PlayFile(aboutModule(), 1000));
    EXPECT_TRUE(player.autoLoopTimer().isActive());
    player.AutoLoop_Timer();
    EXPECT_LT(player.CurTime(), 1000) << "nothing happens before the loop time";
    // 44100 * 3 / 2 is 66150 frames, one and a half seconds, which passes the loop time of 1000 ms
    // with room to spare.
    audio.last()->pull(44100 * 3 / 2);
    EXPECT_GE(player.CurTime(), 1000);
    player.AutoLoop_Timer();
    EXPECT_LT(player.CurTime(), 100) << "back to the first order";
    player.StopFile();
    EXPECT_FALSE(player.autoLoopTimer().isActive());
}

TEST(PlayerTest, FileEndingsChooseStreamMusicOrNothing)
{
    QTemporaryDir dir;
    RecordingAudio audio;
    MPLAY player;

    // A stream: one channel, StopFile answers False.
    const QString wave = writeWave(dir.filePath(QStringLiteral("tone.wav")));
    ASSERT_TRUE(player.PlayFile(wave));
    EXPECT_EQ(player.NumberOfChannels(), 1);
    EXPECT_EQ(audio.last()->sampleRate, 8000);
    // 2000 frames at 8000 Hz are 250 ms, which is why the stream time below must be over 200.
    EXPECT_GT(peak(audio.last()->pull(2000)), 10000);
    EXPECT_TRUE(player.StreamIsPlaying());
    EXPECT_GT(player.StreamTime(), 200);
    EXPECT_FALSE(player.StopFile()) << "a stream is stopped but the answer is False";
    EXPECT_FALSE(audio.last()->playing());

    // MP3 by any case of its ending, through libmpg123.
    const QString mp3 = dir.filePath(QStringLiteral("SONG.MP3"));
    ASSERT_TRUE(run(QStringLiteral("lame"), {QStringLiteral("--quiet"), wave, mp3}));
    ASSERT_TRUE(player.PlayFile(mp3));
    // MP3 does not keep the level exactly and begins with a little padding, so more frames are
    // pulled and the limit is lower than for the WAVE file.
    EXPECT_GT(peak(audio.last()->pull(4000)), 5000);

    // ".au" (matched with its dot) plays as a stream.
    const QString au = dir.filePath(QStringLiteral("x.au"));
    ASSERT_TRUE(run(QStringLiteral("sox"), {wave, au}));
    ASSERT_TRUE(player.PlayFile(au));
    EXPECT_EQ(player.NumberOfChannels(), 1);

    // Music goes by ".xm" and ".it" too; libopenmpt reads the content.
    for (const char* name : {"a.xm", "a.it"}) {
        const QString copy = dir.filePath(QLatin1String(name));
        ASSERT_TRUE(QFile::copy(aboutModule(), copy));
        EXPECT_TRUE(player.PlayFile(copy)) << name;
        EXPECT_EQ(player.NumberOfChannels(), 4) << name;
    }

    // An ending on no list plays nothing, after stopping what played.
    EXPECT_FALSE(player.PlayFile(dir.filePath(QStringLiteral("clip.ogg"))));
    EXPECT_FALSE(audio.last()->playing());
    EXPECT_EQ(player.NumberOfChannels(), -1);
    // Forms no library here plays give False.
    const QString midi = dir.filePath(QStringLiteral("tune.mid"));
    {
        QFile f(midi);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the bytes contain zeros, at which a plain string would end.
        // They are a complete small MIDI file: a header and one track with nothing but its
        // end-of-track event.
        f.write(QByteArray("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x04\0\xFF\x2F\0", 26));
    }
    EXPECT_FALSE(player.PlayFile(midi));
    EXPECT_FALSE(player.PlayFile(dir.filePath(QStringLiteral("speech.wma"))));
}

TEST(PlayerTest, AStreamLoopsWhenAsked)
{
    QTemporaryDir dir;
    RecordingAudio audio;
    MPLAY player;
    const QString wave = writeWave(dir.filePath(QStringLiteral("short.wav")), 8000, 0.1);
    ASSERT_TRUE(player.PlayFile(wave, 0, true));
    EXPECT_EQ(audio.last()->pull(4000).size(), 4000u) << "800 frames of file, looped five times";
    EXPECT_TRUE(player.StreamIsPlaying());
    // The same player is used again, so this also shows that the loop setting does not carry over
    // from the call before.
    ASSERT_TRUE(player.PlayFile(wave));
    EXPECT_EQ(audio.last()->pull(4000).size(), 800u) << "without the loop it ends";
    EXPECT_FALSE(player.StreamIsPlaying());
}

TEST(PlayerTest, WithoutASoundDeviceMusicIsSilence)
{
    // The factory is set for the whole program, so it has to be taken back at the end. The player
    // lives in an inner block to be gone by then.
    tarnell::audio::setOutputFactory([] { return std::make_unique<tarnell::audio::SilentOutput>(); });
    {
        MPLAY player;
        // EXPECT and not ASSERT inside this block: an ASSERT would return at a failure and leave
        // the silent output in place for later tests.
        EXPECT_TRUE(player.PlayFile(aboutModule()));
        EXPECT_TRUE(player.SoundReady());
        EXPECT_TRUE(player.IsPlaying());
        EXPECT_TRUE(player.StopFile());
    }
    tarnell::audio::setOutputFactory({});
}
