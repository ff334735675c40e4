// The keywords plug-in's text from lame-encoded MP3s with version 1 tags.

#include "fileinfo/lexipick/lexipick.h"
#include "tests/fileinfo/fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// The input is headerless PCM, so -r, the sampling rate, the sample width, the sign and the byte
// order all have to be spelled out. The rate, the joint stereo mode and the constant 128 kbit/s
// are what kHeader and the long text below expect, so change them together. -t keeps lame from
// writing its own info frame.
const QStringList kLame {"--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed", "--little-endian",
                         "-m", "j", "-b", "128", "--cbr", "-t"};

// Encodes silence. A sample frame is 4 bytes (two channels of 16 bits), and the cast comes before
// the multiplication so that the size stays a whole number of frames: 0.2 seconds give 8820
// frames, 35280 bytes.
QString mp3(const Folder& folder, const QString& name, double seconds, const QStringList& tags)
{
    const QString raw = folder.write(name + QStringLiteral(".raw"), QByteArray(qsizetype(seconds * 44100) * 4, '\0'));
    const QString error = run(QStringLiteral("lame"), kLame + tags + QStringList {raw, folder.path(name)});
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    QFile::remove(raw);
    return folder.path(name);
}

// Adds up to the fixed 128 bytes of the tag: 3 + 30 + 60 + 4 + 30 + 1. The 60 zero bytes are an
// empty artist and album; longer values are cut to their field.
QByteArray id3v1(const QByteArray& title, const QByteArray& year, const QByteArray& comment, quint8 genre)
{
    const auto field = [](const QByteArray& v, int n) { return v.leftJustified(n, '\0', true); };
    return "TAG" + field(title, 30) + field({}, 60) + field(year, 4) + field(comment, 30) + char(genre);
}

const QString kHeader = QStringLiteral(
    " BITRATE:128, DURATION:0, FREQUENCY:44100, LAYER:Layer III, MODE:Joint Stereo, VBR:False,"
    " VERSION:MPEG Version 1, CRC:False, COPYRIGHT:False");

} // namespace

TEST(Lexipick, SupportedListAndVersion)
{
    Lexipick::FileINFO plugin;
    // The highest valid index, not a count: 0 means the one entry at index 0.
    EXPECT_EQ(plugin.SupportedFilesCount(), 0);
    EXPECT_EQ(plugin.SupportedFile(0), QStringLiteral(".MP3"));
    EXPECT_EQ(plugin.SupportedFile(1), QString());
    EXPECT_EQ(plugin.SupportedFile(-1), QString());
    EXPECT_EQ(plugin.Version(), QStringLiteral("1.0.12"));
}

TEST(Lexipick, KeywordTextOfATaggedSong)
{
    Folder folder;
    // The comment brings its own comma on either side, hence the two commas between "1999" and
    // "live" in the expected text.
    const QString song = mp3(folder, QStringLiteral("song.mp3"), 245,
        {"--tt", "Song", "--ta", "Band", "--ty", "1999", "--tc", "live", "--tg", "Rock", "--id3v1-only"});
    Lexipick::FileINFO plugin;
    EXPECT_EQ(plugin.GetFileInfo(song, 0), QStringLiteral(
        "Song,Band,Rock,1999,,live, BITRATE:128, DURATION:245, FREQUENCY:44100, LAYER:Layer III,"
        " MODE:Joint Stereo, VBR:False, VERSION:MPEG Version 1, CRC:False, COPYRIGHT:False"));
    EXPECT_EQ(plugin.GetFileInfo(song, 1), QString()) << "only index 0";
}

TEST(Lexipick, TagPartsAndMissingPieces)
{
    Folder folder;
    const QString audio = mp3(folder, QStringLiteral("plain.mp3"), 0.2, {});
    const QByteArray frames = folder.read(QStringLiteral("plain.mp3"));
    // An empty part disappears together with its comma. Genre 17 is Rock, while 222 is expected to
    // read "Unknown".
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"genre only (an unknown code)", frames + id3v1({}, {}, {}, 222), "Unknown," + kHeader},
        {"comment framed by commas", frames + id3v1({}, {}, "note, with comma", 222),
         "Unknown,,note, with comma," + kHeader},
        {"title and year", frames + id3v1("Song", "1999", {}, 17), "Song,Rock,1999," + kHeader},
        {"tag without frame header: the tag part alone", QByteArray(3000, '\x11') + id3v1("Song", "1999", {}, 17),
         "Song,Rock,1999,"},
        {"frame header without tag", frames, {}},
        {"garbage", QByteArray(3000, '\x11'), {}},
    };
    Lexipick::FileINFO plugin;
    // One plug-in object reads the same path with changing content, so text kept from an earlier
    // case would show in the cases that expect none.
    for (const auto& c : cases)
        EXPECT_EQ(plugin.GetFileInfo(folder.write(QStringLiteral("x.mp3"), c.bytes), 0), c.text) << c.what;
    EXPECT_EQ(plugin.GetFileInfo(folder.path(QStringLiteral("missing.mp3")), 0), QString());
}
