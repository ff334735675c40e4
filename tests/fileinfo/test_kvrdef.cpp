// The default plug-in's texts, from real files made by lame, sox and exiftool
// and from files built byte by byte where a case needs fields no tool writes.

#include "fileinfo/kvrdef/aviinfo.h"
#include "fileinfo/kvrdef/common.h"
#include "fileinfo/kvrdef/exifdata.h"
#include "fileinfo/kvrdef/kvrdef.h"
#include "tests/fileinfo/fixtures.h"
#include "tests/support/heapbytes.h"
#include "tests/support/slowmedium.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;

namespace {

const QString kDashes(40, QLatin1Char('-'));

QString lines(const QStringList& l)
{
    return l.join(QStringLiteral("\r\n"));
}

// A lame-encoded MP3 of silence with the tags given as lame options.
QString lameMp3(const Folder& folder, const QString& name, double seconds, const QStringList& tags)
{
    const QString raw = folder.write(name + QStringLiteral(".raw"), QByteArray(qsizetype(seconds * 44100) * 4, '\0'));
    const QString out = folder.path(name);
    const QString error = run(QStringLiteral("lame"), QStringList {"--quiet", "-r", "-s", "44.1", "--bitwidth", "16",
        "--signed", "--little-endian", "-m", "j", "-b", "128", "--cbr", "-t"} + tags + QStringList {raw, out});
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    QFile::remove(raw);
    return out;
}

// A version 1 tag of 128 bytes, every field padded with NULs.
QByteArray id3v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album, const QByteArray& year,
                 const QByteArray& comment, quint8 genre)
{
    const auto field = [](const QByteArray& v, int n) { return v.leftJustified(n, '\0', true); };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field(comment, 30)
        + char(genre);
}

// A scan of several pages as scanners write them: each page's pixels, then
// its directory and the directory's values. The first page's directory has
// the equipment and points to an Exif directory with the date taken.
struct MultiPageScan {
    QByteArray bytes;
    qsizetype makeValueField = 0;  // where the offset of the maker's text is
    qsizetype exifField = 0;       // where the offset of the Exif directory is
};

// extras: more entries of the first page's directory, behind the others.
MultiPageScan multiPageScan(int pages, int width, int height, const std::vector<TiffEntry>& extras = {})
{
    MultiPageScan scan;
    QByteArray& out = scan.bytes;
    out = QByteArray("II") + le16(42) + le32(0);
    const auto put32 = [&](qsizetype at, quint32 value) { out.replace(at, 4, le32(value)); };
    // Appends a directory and its values; returns where each entry's value field is.
    const auto directory = [&](const std::vector<TiffEntry>& entries, qsizetype linkFrom) {
        if (out.size() % 2)
            out += '\0';
        const auto at = quint32(out.size());
        put32(linkFrom, at);
        QByteArray data;
        std::vector<qsizetype> fields;
        const QByteArray dir = tiffDirectory(entries, at + 2 + 12 * quint32(entries.size()) + 4, data, &fields);
        fields.push_back(dir.size() - 4); // the link to the next directory
        for (qsizetype& f : fields)
            f += at;
        out += dir + data;
        return fields;
    };
    const auto text = [](const char* t) { return TiffEntry {0, 2, quint32(qstrlen(t) + 1), QByteArray(t) + '\0'}; };
    qsizetype link = 4;
    for (int page = 0; page < pages; ++page) {
        const auto pixelsAt = quint32(out.size());
        out += QByteArray(qsizetype(width) * height, '\x80');
        std::vector<TiffEntry> entries {{256, 4, 1, le32(quint32(width))}, {257, 4, 1, le32(quint32(height))},
            {258, 3, 1, le16(8)}, {259, 3, 1, le16(1)}, {262, 3, 1, le16(1)}, {273, 4, 1, le32(pixelsAt)},
            {277, 3, 1, le16(1)}, {278, 4, 1, le32(quint32(height))}, {279, 4, 1, le32(quint32(width * height))},
            {282, 5, 1, le32(300) + le32(1)}, {283, 5, 1, le32(300) + le32(1)}, {296, 3, 1, le16(2)}};
        if (page == 0) {
            TiffEntry make = text("Scanner"), model = text("Model 20"), software = text("Tarnell Tests");
            make.tag = 271;
            model.tag = 272;
            software.tag = 305;
            entries.insert(entries.begin() + 5, {make, model});
            entries.push_back(software);
            entries.push_back({34665, 4, 1, le32(0)});
            entries.insert(entries.end(), extras.begin(), extras.end());
        }
        const std::vector<qsizetype> fields = directory(entries, link);
        link = fields.back();
        if (page == 0) {
            scan.makeValueField = fields[5];
            scan.exifField = fields[fields.size() - 2 - extras.size()];
            TiffEntry taken = text("2024:05:06 07:08:09");
            taken.tag = 0x9003;
            directory({taken}, scan.exifField);
        }
    }
    return scan;
}

} // namespace

TEST(Kvrdef, SupportedListVersionAndDispatch)
{
    KVRDEF::FileINFO plugin;
    EXPECT_EQ(plugin.SupportedFilesCount(), 4);
    const QStringList entries {".AVI", ".WAV", ".MP3", ".JPG;*.JPEG;*.JPE", ".TIF;*.TIFF"};
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(plugin.SupportedFile(qint16(i)), entries[i]);
    EXPECT_EQ(plugin.SupportedFile(5), QString());
    EXPECT_EQ(plugin.SupportedFile(-1), QString());
    EXPECT_EQ(plugin.Version(), QStringLiteral("1.0.22"));

    // The index alone chooses the reader: an MP3 read as a WAVE or a picture is nothing.
    Folder folder;
    const QString mp3 = lameMp3(folder, QStringLiteral("a.mp3"), 0.2, {"--tt", "T", "--id3v1-only"});
    EXPECT_FALSE(plugin.GetFileInfo(mp3, 2).isEmpty());
    for (const qint16 index : {qint16(-1), qint16(0), qint16(1), qint16(3), qint16(4), qint16(5), qint16(-32768)})
        EXPECT_EQ(plugin.GetFileInfo(mp3, index), QString()) << index;
}

TEST(Kvrdef, Mp3TextFromLame)
{
    Folder folder;
    const QString song = lameMp3(folder, QStringLiteral("song.mp3"), 245,
        {"--tt", "Song", "--ta", "Band", "--tl", "Album", "--ty", "1999", "--tc", "live", "--tg", "Rock", "--id3v1-only"});
    EXPECT_EQ(KVRDEF::Mp3Text(song), lines({
        "MP3 ID3TAGV1x.or.2x INFO:", kDashes,
        "Artist: Band", "Album: Album", "Title: Song", "Genre: Rock", "Year: 1999", "Comments: live",
        "",
        "Header information:", kDashes,
        "Layer:Layer III", "Bitrate: 128", "Frequency: 44100", "Duration: 245 seconds.", "Mode:Joint Stereo"}));

    // A blank tag still gives every line; an unknown genre code gives its name "Unknown".
    const QString bare = lameMp3(folder, QStringLiteral("bare.mp3"), 0.5, {});
    QFile file(bare);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(id3v1({}, {}, {}, {}, {}, 200));
    file.close();
    const QString text = KVRDEF::Mp3Text(bare);
    EXPECT_TRUE(text.startsWith(lines({"MP3 ID3TAGV1x.or.2x INFO:", kDashes, "Artist: ", "Album: ", "Title: ",
                                       "Genre: Unknown", "Year: ", "Comments: ", "", "Header information:"})))
        << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nMode:Joint Stereo"))) << "no line break after the last line";
}

TEST(Kvrdef, Mp3WithoutTagOrHeaderIsEmpty)
{
    Folder folder;
    // A version 1 tag after bytes that hold no frame header.
    const QString noHeader = folder.write(QStringLiteral("noheader.mp3"),
                                          QByteArray(4000, '\x11') + id3v1("Song", "Band", {}, "1999", {}, 17));
    // Only a version 2 tag (the plug-in reads version 1 tags).
    const QString onlyV2 = lameMp3(folder, QStringLiteral("v2.mp3"), 0.5, {"--tt", "Song", "--id3v2-only"});
    const QString untagged = lameMp3(folder, QStringLiteral("plain.mp3"), 0.5, {});
    for (const QString& path : {noHeader, onlyV2, untagged, folder.path(QStringLiteral("missing.mp3")), folder.path({})})
        EXPECT_EQ(KVRDEF::FileINFO().GetFileInfo(path, 2), QString()) << qPrintable(path);
}

TEST(Kvrdef, WaveTextFromSox)
{
    Folder folder;
    const auto sox = [&](const QString& name, const QStringList& format) {
        const QString path = folder.path(name);
        const QString error = run(QStringLiteral("sox"),
            QStringList {"-n"} + format + QStringList {path, "synth", "0.05", "sine", "440"});
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
        return path;
    };
    const QString cd = sox(QStringLiteral("cd.wav"), {"-r", "44100", "-c", "2", "-b", "16"});
    const QString low = sox(QStringLiteral("low.wav"), {"-r", "11025", "-c", "1", "-b", "8", "-e", "unsigned-integer"});
    const QString six = sox(QStringLiteral("six.wav"), {"-r", "48000", "-c", "6", "-b", "16"});

    KVRDEF::FileINFO plugin;
    EXPECT_EQ(plugin.GetFileInfo(cd, 1), lines({"WAVE FILE INFORMATION:", kDashes, "Bits/Second: 16",
        "Average bits/Second: 176400", "Samples/Second: 44100", "Stereo/Mono: STEREO"}));
    EXPECT_EQ(plugin.GetFileInfo(low, 1), lines({"WAVE FILE INFORMATION:", kDashes, "Bits/Second: 8",
        "Average bits/Second: 11025", "Samples/Second: 11025", "Stereo/Mono: MONO"}));
    EXPECT_EQ(plugin.GetFileInfo(six, 1), lines({"WAVE FILE INFORMATION:", kDashes, "Bits/Second: 16",
        "Average bits/Second: 576000", "Samples/Second: 48000", "Stereo/Mono: STEREO"}));

    const QByteArray bytes = folder.read(QStringLiteral("cd.wav"));
    const QString zeros = lines({"WAVE FILE INFORMATION:", kDashes, "Bits/Second: 0", "Average bits/Second: 0",
                                 "Samples/Second: 0", "Stereo/Mono: MONO"});
    // The format behind a chunk larger than the head the reader takes in one
    // piece, whole and cut inside the format.
    const QByteArray fmt = bytes.mid(12, 8 + 16);
    const QByteArray padded = "RIFF" + le32(4 + 8 + 20000 + quint32(fmt.size())) + "WAVE"
        + chunk("LIST", "INFO" + QByteArray(20000 - 4, 'i')) + fmt;
    // A RIFF WAVE file whose format cannot be read gives zeros; anything else is not a WAVE file.
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"headonly.wav", bytes.left(12), zeros},
        {"shortfmt.wav", bytes.left(12 + 8 + 21), zeros},         // 21 of the 22 bytes
        {"exact.wav", bytes.left(12 + 8 + 22), plugin.GetFileInfo(cd, 1)},
        {"late.wav", padded + bytes.mid(12 + 8 + 16), plugin.GetFileInfo(cd, 1)},
        {"latecut.wav", padded.left(padded.size() - 3), zeros},
        {"nofmt.wav", "RIFF" + le32(22) + "WAVE" + chunk("data", QByteArray(10, '\0')), zeros},
        {"short.wav", bytes.left(11), {}},
        {"lower.wav", "riff" + bytes.mid(4), {}},
        {"avi.wav", Avi().bytes(), {}},
        {"garbage.wav", QByteArray(5000, '\xA5'), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plugin.GetFileInfo(folder.write(QString::fromLatin1(c.name), c.bytes), 1), c.text) << c.name;
    EXPECT_EQ(plugin.GetFileInfo(folder.path({}), 1), QString()) << "a folder";
}

TEST(Kvrdef, AviText)
{
    Folder folder;
    KVRDEF::FileINFO plugin;
    const auto text = [&](const Avi& avi) { return plugin.GetFileInfo(folder.write(QStringLiteral("x.avi"), avi.bytes()), 0); };

    Avi avi;
    avi.streams = {AviStream {"vids", 1001, 30000, 3, 0x44495658 /* XVID */}, AviStream {"auds", 1, 44100, 9, 1}};
    avi.index = {{"00dc"}, {"01wb"}, {"00dc", 0}, {"01wb"}, {"00dc", 0}};
    EXPECT_EQ(text(avi), lines({"AVI FILE INFORMATION:", kDashes, "Dimentions: 640 x 480", "Compressed: True",
        "Can read: True", "Can write: False", "Frame rate: 30", "Has copyright: False", "Has index: True",
        "All keyframes: False", "Captured file: False", "Interleaved: True", "File length: 3",
        "Must use index: False", "Number of streams: 2", "File type: AVI file"}));

    // Uncompressed video and PCM audio, every frame a key frame, every flag set.
    Avi raw;
    raw.flags = 0x10 | 0x20 | 0x100 | 0x10000 | 0x20000 | 0x800;
    raw.streams = {AviStream {"vids", 2, 25, 3, 0}, AviStream {"auds", 1, 44100, 9, 1}};
    raw.index = {{"00db"}, {"01wb", 0}, {"00db"}, {"00db"}};
    EXPECT_EQ(text(raw), lines({"AVI FILE INFORMATION:", kDashes, "Dimentions: 640 x 480", "Compressed: False",
        "Can read: True", "Can write: False", "Frame rate: 12", "Has copyright: True", "Has index: True",
        "All keyframes: True", "Captured file: True", "Interleaved: True", "File length: 3",
        "Must use index: True", "Number of streams: 2", "File type: AVI file"}));

    struct Case {
        const char* what;
        Avi avi;
        const char* line;   // expected among the lines; empty for the empty text
    };
    const auto with = [](auto change) { Avi a; change(a); return a; };
    const Case cases[] = {
        {"scale 0", with([](Avi& a) { a.streams[0].scale = 0; }), "Frame rate: 0"},
        {"30000/1001", with([](Avi& a) { a.streams[0].rate = 30000; a.streams[0].scale = 1001; }), "Frame rate: 30"},
        {"half to even", with([](Avi& a) { a.streams[0].rate = 5; a.streams[0].scale = 2; }), "Frame rate: 2"},
        {"no index", with([](Avi& a) { a.withIndex = false; }), "All keyframes: False"},
        {"without video: the main header's timing",
         with([](Avi& a) { a.streams = {AviStream {"auds", 1, 44100, 9, 1}}; a.microSecPerFrame = 40000; a.totalFrames = 77; }),
         "File length: 77"},
        {"width 0", with([](Avi& a) { a.width = 0; }), ""},
        {"negative width", with([](Avi& a) { a.width = -640; }), ""},
    };
    for (const Case& c : cases) {
        const QString t = text(c.avi);
        if (*c.line == '\0')
            EXPECT_EQ(t, QString()) << c.what;
        else
            EXPECT_TRUE(t.split(QStringLiteral("\r\n")).contains(QLatin1String(c.line))) << c.what << "\n" << qPrintable(t);
    }
    // Frame rate without a video stream: 1,000,000 / 40,000 microseconds.
    EXPECT_TRUE(text(cases[4].avi).contains(QLatin1String("\r\nFrame rate: 25\r\n")));

    // From the record: a quotient beyond 32 bits and a file type without NUL stay 0 and empty.
    AviInfo::AviFileInfo info;
    info.rate = std::numeric_limits<qint32>::min();
    info.scale = -1;
    info.fileType.fill('A');
    const AviInfo::AviDetails details = AviInfo::DetailsFromInfo(info);
    EXPECT_EQ(details.FrameRate, 0);
    EXPECT_EQ(details.FileType, QString());
}

TEST(Kvrdef, TruncatedAndGarbageFilesAreEmpty)
{
    Folder folder;
    KVRDEF::FileINFO plugin;
    const QByteArray avi = Avi().bytes();
    // Anywhere inside the header list the text is empty; past it the headers stand.
    const qint64 headerEnd = 20 + qint64(quint8(avi[16]) | quint8(avi[17]) << 8);   // "LIST" size "hdrl" at 12
    for (const qint64 cut : {0LL, 4LL, 11LL, 12LL, 20LL, 30LL, 80LL, 100LL, headerEnd - 1})
        EXPECT_EQ(plugin.GetFileInfo(folder.write(QStringLiteral("cut.avi"), avi.left(cut)), 0), QString()) << cut;
    EXPECT_FALSE(plugin.GetFileInfo(folder.write(QStringLiteral("cut.avi"), avi.left(headerEnd)), 0).isEmpty());

    // Sizes that claim more than the file holds, and chunks of nothing.
    const QByteArray huge = "RIFF" + le32(0xFFFFFFFF) + "AVI " + "LIST" + le32(0xFFFFFFF0) + "hdrl" + "avih" + le32(56);
    const QByteArray empties = "RIFF" + le32(0xFFFFFFFF) + "AVI " + QByteArray(1 << 20, '\0');
    quint32 seed = 7;
    QByteArray noise(1 << 16, '\0');
    for (char& c : noise)
        c = char((seed = seed * 1103515245u + 12345u) >> 16);
    for (const QByteArray& bytes : {huge, empties, noise, "RIFF" + le32(100) + "AVI " + noise}) {
        const QString path = folder.write(QStringLiteral("bad.bin"), bytes);
        for (qint16 index = 0; index <= 4; ++index)
            EXPECT_EQ(plugin.GetFileInfo(path, index), QString()) << index;
    }
}

// Crafted AVIs: each stream list holds thousands of empty chunks before its
// header, or the index runs to the end of a large (sparse) file. Walked chunk
// by chunk, 4,096 such lists took some 33 million reads, and the index of a
// 2 GB file was read whole, while a scan's Cancel waited. One file's reads are
// bounded, whatever it declares, and its headers are still read.
TEST(Kvrdef, CraftedAvisAreReadInFewReads)
{
    const struct {
        const char* what;
        std::function<void(const QString& path)> write;
    } cases[] = {
        {"128 stream lists of 4,094 empty chunks",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.write(aviOfManyStreamLists(128, 4094)) > 0);
         }},
        {"4,096 stream lists of 14 empty chunks",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.write(aviOfManyStreamLists(4096, 14)) > 0);
         }},
        {"an index to the end of 1 GB",
         [](const QString& path) {
             constexpr qint64 kSize = qint64(1) << 30;
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.write(aviWithIndexToTheEnd(kSize)) > 0);
             ASSERT_TRUE(f.resize(kSize));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        const QString path = folder.path(QStringLiteral("crafted.avi"));
        c.write(path);
        QString text;
        int reads = 0;
        {
            const tarnell::test::SlowMedium counted(folder.path(QString()), std::chrono::microseconds(0));
            text = AviInfo::AviText(path);
            reads = counted.reads().value("crafted.avi").bytes;
        }
        EXPECT_GT(reads, 0);
        EXPECT_LT(reads, 400);
        EXPECT_TRUE(text.startsWith(QStringLiteral("AVI FILE INFORMATION:\r\n") + kDashes
                                    + QStringLiteral("\r\nDimentions: 640 x 480\r\n")))
            << qPrintable(text);
    }

    // A real index of 200,000 key frames (3.2 MB) is read to its end within that budget.
    Folder folder;
    Avi allKeys;
    allKeys.index.assign(200000, IndexEntry {"00dc"});
    const QString path = folder.write(QStringLiteral("keys.avi"), allKeys.bytes());
    EXPECT_TRUE(AviInfo::AviText(path).contains(QStringLiteral("\r\nAll keyframes: True\r\n")));
    allKeys.index.back().flags = 0;
    folder.write(QStringLiteral("keys.avi"), allKeys.bytes());
    EXPECT_TRUE(AviInfo::AviText(path).contains(QStringLiteral("\r\nAll keyframes: False\r\n")));
}

TEST(Kvrdef, CommonFileTests)
{
    Folder folder;
    const QString file = folder.write(QStringLiteral(".hidden"), "x");
    ::chmod(QFile::encodeName(file).constData(), 0444);
    EXPECT_TRUE(Common::FileExists(file));
    EXPECT_FALSE(Common::FileExists(folder.path({})));
    EXPECT_FALSE(Common::FileExists({}));
    EXPECT_FALSE(Common::FileExists(folder.path(QStringLiteral("nothing/here"))));
    EXPECT_TRUE(Common::FolderExists(folder.path({})));
    EXPECT_FALSE(Common::FolderExists(file));
}

TEST(Kvrdef, PictureTextFromExiftool)
{
    Folder folder;
    KVRDEF::FileINFO plugin;
    const QString plain = folder.path(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(QImage(16, 8, QImage::Format_RGB32).save(plain, "JPEG"));
    EXPECT_EQ(plugin.GetFileInfo(plain, 3), QString()) << "a JPEG without metadata";

    const QString photo = folder.path(QStringLiteral("photo.jpg"));
    QFile::copy(plain, photo);
    QString error = run(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Make=Cam", "-Model=X 100",
        "-Software=Tarnell Tests", "-ModifyDate=2024:05:06 07:08:09", "-DateTimeOriginal=2024:05:06 07:08:10",
        "-ExposureTime=1/125", "-FNumber=2.8", "-ExposureProgram#=2", "-EXIF:Flash#=16", "-FocalLength=35",
        "-ColorSpace#=65535", "-ExifImageWidth#=40000", "-XResolution=72", "-YResolution=72",
        "-ResolutionUnit=inches", "-MeteringMode#=5", "-ExposureCompensation=-1/3", "-ThumbnailImage<=" + plain,
        photo});
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    // Where exiftool put the thumbnail, as stored (from the TIFF header on).
    QByteArray dump;
    error = run(QStringLiteral("exiftool"), {"-v2", photo}, &dump);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    const auto stored = [&](const char* name) {
        const QByteArray key = QByteArray(name) + " = ";
        const qsizetype at = dump.indexOf(key);
        return at < 0 ? QString() : QString::fromLatin1(dump.mid(at + key.size()).split('\n').first().trimmed());
    };
    ASSERT_FALSE(stored("ThumbnailOffset").isEmpty()) << dump.constData();
    EXPECT_EQ(plugin.GetFileInfo(photo, 3), lines({
        "JPG/TIF/PSD EXIF INFORMATION", "------------------HEADER---------------",
        "EQUIPMENT TYPE:Cam", "EQUIPMENT MODEL:X 100", "SOFTWARE USED:Tarnell Tests",
        "DATE CREATED:2024:05:06 07:08:09", "WIDTH:16 Pixels", "HEIGHT:8 Pixels",
        "-----------------EXIF-DATA-------------",
        "ExifColorSpace:-1",            // 65535, read as a signed 16-bit value
        "ExifCompBPP:", "ExifCompConfig:7 4", "ExifDTDigitized:", "ExifDTOrig:2024:05:06 07:08:10",
        "ExifExposureBias:-1/3", "ExifExposureProg:2", "ExifExposureTime:1/125", "ExifFileSource:",
        "ExifFlash:16", "ExifFNumber:14/5", "ExifFocalLength:35/1", "ExifFPXVer:7 4", "ExifLightSource:",
        "ExifMakerNote:", "ExifMaxAperture:", "ExifMeteringMode:5",
        "ExifPixXDim:-25536",           // 40000 as a 16-bit value
        "ExifPixYDim:", "ExifVer:7 4", "JPEGInterFormat:" + stored("ThumbnailOffset"),
        "JPEGInterLength:" + stored("ThumbnailLength"), "Orientation:", "ResolutionUnit:2",
        "SoftwareUsed:Tarnell Tests", "ThumbnailCompression:6", "ThumbnailResolutionUnit:2",
        "ThumbnailResolutionX:72/1", "ThumbnailResolutionY:72/1", "YCbCrPositioning:1", "XResolution:72/1",
        "YResolution:72/1"}));

    // A TIFF: its own resolution tags, then equipment written by exiftool.
    const QString scan = folder.write(QStringLiteral("scan.tif"), tiff(5, 3));
    error = run(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Make=Scanner", "-Model=S1",
        "-Orientation#=6", scan});
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    const QString text = plugin.GetFileInfo(scan, 4);
    EXPECT_EQ(text, lines({
        "JPG/TIF/PSD EXIF INFORMATION", "------------------HEADER---------------",
        "EQUIPMENT TYPE:Scanner", "EQUIPMENT MODEL:S1", "SOFTWARE USED:", "DATE CREATED:",
        "WIDTH:5 Pixels", "HEIGHT:3 Pixels", "-----------------EXIF-DATA-------------",
        "ExifColorSpace:", "ExifCompBPP:", "ExifCompConfig:", "ExifDTDigitized:", "ExifDTOrig:",
        "ExifExposureBias:", "ExifExposureProg:", "ExifExposureTime:", "ExifFileSource:", "ExifFlash:",
        "ExifFNumber:", "ExifFocalLength:", "ExifFPXVer:", "ExifLightSource:", "ExifMakerNote:",
        "ExifMaxAperture:", "ExifMeteringMode:", "ExifPixXDim:", "ExifPixYDim:", "ExifVer:",
        "JPEGInterFormat:", "JPEGInterLength:", "Orientation:6", "ResolutionUnit:2", "SoftwareUsed:",
        "ThumbnailCompression:", "ThumbnailResolutionUnit:", "ThumbnailResolutionX:", "ThumbnailResolutionY:",
        "YCbCrPositioning:", "XResolution:72/1", "YResolution:72/1"}));

    // Damaged pictures: cut inside their metadata, or not pictures at all.
    const QByteArray photoBytes = folder.read(QStringLiteral("photo.jpg"));
    const QByteArray scanBytes = folder.read(QStringLiteral("scan.tif"));
    for (const qint64 cut : {2LL, 20LL, 60LL, 200LL})
        EXPECT_EQ(plugin.GetFileInfo(folder.write(QStringLiteral("cut.jpg"), photoBytes.left(cut)), 3), QString()) << cut;
    for (const qint64 cut : {4LL, 8LL, 30LL})
        EXPECT_EQ(plugin.GetFileInfo(folder.write(QStringLiteral("cut.tif"), scanBytes.left(cut)), 4), QString()) << cut;
    EXPECT_EQ(plugin.GetFileInfo(folder.write(QStringLiteral("junk.jpg"), "\xFF\xD8\xFF\xE1" + QByteArray(3000, '\x01')), 3),
              QString());
    EXPECT_EQ(plugin.GetFileInfo(folder.path(QStringLiteral("missing.jpg")), 3), QString());
}

TEST(Kvrdef, PictureReaderAgreesWithTheLibrarysFileAccess)
{
    // ReadExifData hands the library a stream of its own over the checked
    // descriptor; the library's own file access by name must read every
    // picture, whole or damaged, to the same text.
    Folder folder;
    const QString plain = folder.path(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(QImage(16, 8, QImage::Format_RGB32).save(plain, "JPEG"));
    const QString photo = folder.path(QStringLiteral("photo.jpg"));
    QFile::copy(plain, photo);
    QString error = run(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Make=Cam", "-Model=X 100",
        "-ExposureTime=1/125", "-ThumbnailImage<=" + plain, photo});
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    const QString scan = folder.write(QStringLiteral("scan.tif"), tiff(5, 3));
    error = run(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Make=Scanner", scan});
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    const QByteArray jpeg = folder.read(QStringLiteral("photo.jpg"));
    const QByteArray tif = folder.read(QStringLiteral("scan.tif"));
    // Segments of the largest size first put the metadata past what one read takes in.
    QByteArray padding;
    for (int i = 0; i < 3; ++i)
        padding += QByteArray("\xFF\xEF\xFF\xFF") + QByteArray(65533, 'p');
    const QByteArray far = jpeg.left(2) + padding + jpeg.mid(2);

    const auto texts = [&](const QByteArray& bytes) {
        const QString path = folder.write(QStringLiteral("picture.bin"), bytes);
        return std::pair {EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(path)),
                          EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(path))};
    };
    const auto [jpegText, jpegByName] = texts(jpeg);
    ASSERT_FALSE(jpegText.isEmpty());
    EXPECT_EQ(jpegText, jpegByName);
    EXPECT_EQ(texts(far), std::pair(jpegText, jpegText)) << "the same metadata further in";
    ASSERT_FALSE(texts(tif).first.isEmpty());

    // Where the application segments (the metadata) end.
    qsizetype segmentsEnd = 2;
    while (segmentsEnd + 4 <= jpeg.size() && quint8(jpeg[segmentsEnd + 1]) >= 0xE0 && quint8(jpeg[segmentsEnd + 1]) <= 0xEF)
        segmentsEnd += 2 + (quint8(jpeg[segmentsEnd + 2]) << 8 | quint8(jpeg[segmentsEnd + 3]));
    struct Damaged {
        const char* what;
        QByteArray bytes;
    };
    std::vector<Damaged> cases {
        {"a segment that runs past the end", "\xFF\xD8\xFF\xE0" + QByteArray("\x7F\xFF") + jpeg.mid(2, 200)},
        {"metadata that ends the file", jpeg.left(segmentsEnd)},
        {"only a start", "\xFF\xD8"},
    };
    for (qint64 cut = 0; cut < jpeg.size(); cut += 7)
        cases.push_back({"a cut photo", jpeg.left(cut)});
    for (qint64 cut = 0; cut < tif.size(); cut += 3)
        cases.push_back({"a cut scan", tif.left(cut)});
    for (qint64 cut = 2; cut < far.size(); cut += 4099)
        cases.push_back({"a cut padded photo", far.left(cut)});
    int found = 0;
    for (const Damaged& c : cases) {
        const auto [text, byName] = texts(c.bytes);
        EXPECT_EQ(text, byName) << c.what << ", " << c.bytes.size() << " bytes";
        found += text.isEmpty() ? 0 : 1;
    }
    EXPECT_GT(found, 0) << "some damaged pictures still have their metadata";
}

TEST(Kvrdef, MakerNoteAlsoWhenTheLibraryDecodesIt)
{
    // A maker's note of 18 bytes (one directory entry), in a JPEG and in a
    // TIFF. libexiv2 decodes a note from the maker "Canon" into tags of its
    // own (Exif.Canon.ImageType here), and keeps one from a maker it does not
    // know as it stands; either way the text gives the note's type and size.
    const QByteArray note = le16(1) + le16(0x0006) + le16(2) + le32(4) + QByteArray("Abc\0", 4) + le32(0);
    ASSERT_EQ(note.size(), 18);
    Folder folder;
    KVRDEF::FileINFO plugin;
    for (const QByteArray& make : {QByteArray("Canon"), QByteArray("Cam")}) {
        const QByteArray block = tiffBlock({{0x010F, 2, quint32(make.size() + 1), make + '\0'}},
                                           {{0x927C, 7, quint32(note.size()), note}});
        const struct {
            const char* name;
            QByteArray bytes;
            qint16 index;
        } pictures[] = {{"note.jpg", jpegWithExif(block), 3}, {"note.tif", block, 4}};
        for (const auto& picture : pictures) {
            const QString path = folder.write(QString::fromLatin1(picture.name), picture.bytes);
            const QString text = plugin.GetFileInfo(path, picture.index);
            EXPECT_TRUE(text.contains(QStringLiteral("EQUIPMENT TYPE:") + QString::fromLatin1(make)))
                << picture.name << "\n" << qPrintable(text);
            EXPECT_TRUE(text.contains(QStringLiteral("\r\nExifMakerNote:7 18\r\n")))
                << make.constData() << ", " << picture.name << "\n" << qPrintable(text);
            EXPECT_EQ(text, EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(path)));
        }
    }
}

TEST(Kvrdef, APictureThatShrinksWhileItIsReadIsAnErrorForThatFile)
{
    // TIFF pictures are taken in one piece. The file is cut after it was opened
    // and checked, just before that read: the picture gives no text, and the
    // next picture is read as ever (a map of the file would have ended the
    // program with a bus error at the first page past the cut).
    Folder folder;
    const QString scan = folder.write(QStringLiteral("scan.tif"), tiff(200, 100));
    const QString error = run(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Make=Scanner", scan});
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    const QByteArray bytes = folder.read(QStringLiteral("scan.tif"));
    const QString intact = EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(scan));
    ASSERT_TRUE(intact.contains(QStringLiteral("EQUIPMENT TYPE:Scanner"))) << qPrintable(intact);

    for (const qint64 cut : {qint64(0), qint64(8), bytes.size() / 2, bytes.size() - 1}) {
        const QString path = folder.write(QStringLiteral("shrinking.tif"), bytes);
        int calls = 0;
        EXIF_DATA::ReadOptions options;
        options.beforeRead = [&](int) {
            ++calls;
            ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(cut)), 0);
        };
        EXPECT_EQ(EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(path, options)), QString()) << cut;
        EXPECT_EQ(calls, 1) << cut;
        EXPECT_EQ(EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(scan)), intact) << "after a cut at " << cut;
    }
}

TEST(Kvrdef, LargePicturesAreReadWhereTheirDirectoriesAre)
{
    // A TIFF of 9 MB: beyond the whole-read limit, so only its directories and
    // their values are read, where they lie (here behind the pixels, then moved
    // by exiftool as it likes): the same text as the library's own reading.
    static_assert(EXIF_DATA::kReadLimit < 3000 * 3000);
    Folder folder;
    const QString scan = folder.write(QStringLiteral("large.tif"), tiff(3000, 3000));
    const QString error = run(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Make=Scanner",
                                                            "-Software=Tarnell Tests", scan});
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    const QString text = EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(scan));
    EXPECT_TRUE(text.contains(QStringLiteral("EQUIPMENT TYPE:Scanner\r\n"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("WIDTH:3000 Pixels\r\n"))) << qPrintable(text);
    EXPECT_EQ(text, EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(scan)));
}

TEST(Kvrdef, ALargeMultiPageScanGivesItsFieldsAndADamagedOneOnlyItsOwnError)
{
    // 20 MB in three pages: the first page's directory lies behind its pixels,
    // in neither the first nor the last 4 MiB of the file.
    const MultiPageScan scan = multiPageScan(3, 2600, 2600);
    ASSERT_GT(scan.bytes.size(), 20'000'000);
    Folder folder;
    const QString path = folder.write(QStringLiteral("scan.tif"), scan.bytes);
    const auto readBytes = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("rchar: "))
                return line.mid(7).toLongLong();
        }
        return qint64(-1);
    };
    const qint64 before = readBytes();
    const QString text = EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(path));
    const qint64 read = readBytes() - before;
    for (const char* line : {"EQUIPMENT TYPE:Scanner", "EQUIPMENT MODEL:Model 20", "SOFTWARE USED:Tarnell Tests",
                             "WIDTH:2600 Pixels", "ExifDTOrig:2024:05:06 07:08:09", "XResolution:300/1"})
        EXPECT_TRUE(text.contains(QLatin1String(line) + QStringLiteral("\r\n"))) << line << "\n" << qPrintable(text);
    EXPECT_EQ(text, EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(path)));
    if (before >= 0) {
        EXPECT_LT(read, qint64(1) << 20) << "the directories and their values, not the pixels";
    }

    // Damaged offsets: one past the end is left alone as the library leaves it
    // (the first directory's makes the file no picture); a value that claims
    // more than the reads allow is read only in part (a text up to its end).
    // Either way the next file reads as ever.
    const auto end = quint32(scan.bytes.size());
    const struct {
        const char* what;
        qsizetype at;
        quint32 value;
        bool likeTheLibrary;
        bool empty;
    } cases[] = {
        {"the first directory past the end", 4, end + 100, true, true},
        {"the Exif directory past the end", scan.exifField, end, true, false},
        {"the maker's text past the end", scan.makeValueField, end + 1, true, false},
        {"a text that claims the file", scan.makeValueField - 4, 0x7FFFFFFF, true, false},
    };
    for (const auto& c : cases) {
        QByteArray bytes = scan.bytes;
        bytes.replace(c.at, 4, le32(c.value));
        const QString damaged = folder.write(QStringLiteral("damaged.tif"), bytes);
        const QString damagedText = EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(damaged));
        EXPECT_EQ(damagedText.isEmpty(), c.empty) << c.what << "\n" << qPrintable(damagedText);
        if (c.likeTheLibrary) {
            EXPECT_EQ(damagedText, EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(damaged))) << c.what;
        }
        EXPECT_EQ(EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(path)), text) << "after " << c.what;
    }
}

TEST(Kvrdef, ALargeTiffGivesItsFieldsBesideValuesLargerThanWhatIsRead)
{
    // An image editor's TIFF holds its layers (tag 37724) or a colour profile
    // (34675) larger than what is read of a large picture: those values are
    // read only in part, and the fields come as the library's own reading
    // gives them.
    const QByteArray nine(9'000'000, 'L');
    const QByteArray five(5'000'000, 'C');
    const struct {
        const char* what;
        std::vector<TiffEntry> values;
    } cases[] = {
        {"layer data", {{37724, 7, quint32(nine.size()), nine}}},
        {"a colour profile", {{34675, 7, quint32(nine.size()), nine}}},
        {"a profile and layer data, each within the budget, together beyond it",
         {{34675, 7, quint32(five.size()), five}, {37724, 7, quint32(five.size()), five}}},
    };
    Folder folder;
    for (const auto& c : cases) {
        const MultiPageScan scan = multiPageScan(1, 300, 200, c.values);
        ASSERT_GT(scan.bytes.size(), EXIF_DATA::kReadLimit) << c.what;
        const QString path = folder.write(QStringLiteral("edited.tif"), scan.bytes);
        const QString text = EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(path));
        for (const char* line : {"EQUIPMENT TYPE:Scanner", "WIDTH:300 Pixels", "ExifDTOrig:2024:05:06 07:08:09"})
            EXPECT_TRUE(text.contains(QLatin1String(line) + QStringLiteral("\r\n"))) << c.what << ": " << line;
        EXPECT_EQ(text, EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(path))) << c.what;
    }
}

TEST(Kvrdef, ALargeTiffOfManyDirectoriesIsReadInFewReads)
{
    // Crafted TIFFs of 9 MB: many directories of many entries whose values lie
    // all over the file. Read value by value, ten directories of 65,535 entries
    // took some 400,000 reads, more than a minute on a slow medium, while a
    // scan's Cancel waited; directories of the most entries the library reads
    // cost thousands.
    const struct {
        int directories, entries;
    } cases[] = {{10, 65535}, {60, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.directories) + " directories of " + std::to_string(c.entries) + " entries");
        Folder folder;
        const QString path = folder.write(QStringLiteral("crafted.tif"),
                                          tiffOfManyDirectories(c.directories, c.entries, 9'000'000));
        QString text;
        int reads = 0;
        {
            const tarnell::test::SlowMedium counted(folder.path(QString()), std::chrono::microseconds(0));
            text = EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(path));
            reads = counted.reads().value("crafted.tif").bytes;
        }
        EXPECT_GT(reads, 0);
        EXPECT_LT(reads, 200);
        EXPECT_TRUE(text.contains(QStringLiteral("EQUIPMENT TYPE:Scanner\r\n"))) << qPrintable(text);
        EXPECT_EQ(text, EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(path)));
    }
}

TEST(Kvrdef, ExifValueTextsAndMatching)
{
    using EXIF_DATA::PropertyItem;
    const auto text = [](qint32 type, std::vector<quint32> numbers = {}, std::vector<std::pair<qint64, qint64>> r = {},
                         QString s = {}, qint32 length = 4) {
        PropertyItem item;
        item.type = type;
        item.length = length;
        item.numbers = std::move(numbers);
        item.rationals = std::move(r);
        item.text = std::move(s);
        return EXIF_DATA::ValueText(item);
    };
    EXPECT_EQ(text(2, {}, {}, QStringLiteral("Cam   ") + QChar(0) + QStringLiteral("junk")), QStringLiteral("Cam"));
    EXPECT_EQ(text(2, {}, {}, QStringLiteral("Cam   ")), QStringLiteral("Cam   ")) << "no NUL, blanks kept";
    EXPECT_EQ(text(3, {2, 1}), QStringLiteral("2, 1"));
    EXPECT_EQ(text(3, {32768, 65535}), QStringLiteral("-32768, -1"));
    EXPECT_EQ(text(4, {4294967295u, 7}), QStringLiteral("-1, 7"));
    EXPECT_EQ(text(5, {}, {{1, 125}}), QStringLiteral("1/125"));
    EXPECT_EQ(text(10, {}, {{-1, 3}, {72, 1}}), QStringLiteral("-1/3, 72/1"));
    EXPECT_EQ(text(7), QStringLiteral("7 4"));
    EXPECT_EQ(text(1, {}, {}, {}, 9000), QStringLiteral("1 9000"));

    // Names without regard to case, the last of a name wins, unknown names are passed over.
    EXIF_DATA::ExifFields fields;
    const auto apply = [&](const char* name, qint32 type, quint32 n) {
        PropertyItem item;
        item.name = QString::fromLatin1(name);
        item.type = type;
        item.numbers = {n};
        EXIF_DATA::ApplyItem(fields, item);
    };
    apply("ISOSpeed", 3, 100);
    EXPECT_FALSE(fields.Found);
    EXPECT_EQ(EXIF_DATA::PictureText(fields), QString());
    apply("exifflash", 3, 1);
    apply("EXIFFLASH", 3, 16);
    EXPECT_TRUE(fields.Found);
    EXPECT_EQ(fields.ExifFlash, QStringLiteral("16"));

    // Only ThumbnailData known: the full text with every value empty.
    EXIF_DATA::ExifFields thumb;
    PropertyItem data;
    data.name = QStringLiteral("ThumbnailData");
    data.type = 1;
    data.length = 500;
    EXIF_DATA::ApplyItem(thumb, data);
    const QStringList l = EXIF_DATA::PictureText(thumb).split(QStringLiteral("\r\n"));
    ASSERT_EQ(l.size(), 41);
    EXPECT_EQ(l[9], QStringLiteral("ExifColorSpace:"));
    EXPECT_EQ(l[24], QStringLiteral("ExifMaxAperture:"));
    EXPECT_EQ(l[25], QStringLiteral("ExifMeteringMode:"));
    EXPECT_EQ(l[40], QStringLiteral("YResolution:"));
    for (const QString& line : l)
        EXPECT_TRUE(line.endsWith(QLatin1Char(':')) || !line.contains(QLatin1Char(':'))) << qPrintable(line);
}

TEST(Kvrdef, ANoteHoldsWhatItsFieldsJustify)
{
    // Pictures whose Model is "Canon" and a long run of marks of two classes
    // (as a crafted file may hold; 300,000 in a TIFF, 30,000 in a JPEG's
    // segment) and whose resolution lists 100,000 values: each field's text
    // is cut at what a field holds, the rest of the text as before.
    const auto model = [](int marks) {
        return QString(QStringLiteral("Canon") + QStringLiteral(u"\u0301\u0316").repeated(marks / 2)).toUtf8() + '\0';
    };
    QByteArray resolutions;
    for (quint32 i = 1; i <= 100000; ++i)
        resolutions += le32(i) + le32(1);
    const QByteArray make("Canon\0", 6);
    const QByteArray tiffModel = model(300000), jpegModel = model(30000);
    Folder folder;
    folder.write(QStringLiteral("marks.tif"), tiffBlock({{0x010F, 2, 6, make}, {0x0110, 2, quint32(tiffModel.size()), tiffModel},
                                                         {0x011A, 5, 100000, resolutions}},
                                                        {{0x829A, 5, 1, le32(1) + le32(60)}}));
    folder.write(QStringLiteral("marks.jpg"),
                 jpegWithExif(tiffBlock({{0x010F, 2, 6, make}, {0x0110, 2, quint32(jpegModel.size()), jpegModel}},
                                        {{0x829A, 5, 1, le32(1) + le32(60)}})));
    KVRDEF::FileINFO plugin;
    const QString cut = QString::fromUtf8(tiffModel).left(EXIF_DATA::kValueTextLimit);
    for (const auto& [name, index] : {std::pair {"marks.tif", 4}, std::pair {"marks.jpg", 3}}) {
        SCOPED_TRACE(name);
        const QString text = plugin.GetFileInfo(folder.path(QString::fromLatin1(name)), qint16(index));
        EXPECT_LT(text.size(), 41 * (30 + EXIF_DATA::kValueTextLimit));
        const QStringList l = text.split(QStringLiteral("\r\n"));
        ASSERT_EQ(l.size(), 41) << qPrintable(text.left(300));
        EXPECT_EQ(l[2], QStringLiteral("EQUIPMENT TYPE:Canon"));
        EXPECT_EQ(l[3], QStringLiteral("EQUIPMENT MODEL:") + cut);
        EXPECT_TRUE(l.contains(QStringLiteral("ExifExposureTime:1/60")));
        if (index == 4) {
            const QString xResolution = l[39];
            EXPECT_TRUE(xResolution.startsWith(QStringLiteral("XResolution:1/1, 2/1, 3/1, "))) << qPrintable(xResolution.left(80));
            EXPECT_EQ(xResolution.size(), qsizetype(QStringLiteral("XResolution:").size() + EXIF_DATA::kValueTextLimit));
        }
    }
}

namespace {

// Reads of file bytes by this process so far (the kernel's count), -1 where
// the system does not tell.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    }
    return -1;
}

// What one GetFileInfo of a picture cost.
struct Cost {
    QString text;
    std::size_t heapPeak = 0; // the most the heap held above what it held before
    qint64 bytesRead = -1;
    int reads = 0;            // reads of the file's bytes
};

Cost costOf(const Folder& folder, const QString& name, qint16 index)
{
    KVRDEF::FileINFO plugin;
    Cost cost;
    const tarnell::test::SlowMedium counted(folder.path(QString()), std::chrono::microseconds(0));
    const qint64 before = bytesReadSoFar();
    testsupport::HeapPeak peak;
    cost.text = plugin.GetFileInfo(folder.path(name), index);
    cost.heapPeak = peak.stop();
    if (before >= 0)
        cost.bytesRead = bytesReadSoFar() - before;
    cost.reads = counted.reads().value(name.toUtf8()).bytes;
    return cost;
}

} // namespace

TEST(KvrdefDeathTest, ACameraRawNamedLikeAJpegIsNoPictureAndEndsNothing)
{
    // A camera raw file (CIFF) of 2 MB whose heaps nest 131,069 deep, named
    // .jpg: a library that picks its reader by the bytes recursed once per
    // heap and overflowed the stack of the scan's thread, ending the program.
    // Read on a thread with such a stack, in a child process: it must come
    // back, with no text.
    Folder folder;
    const QByteArray raw = fixtures::ciffOfNestedHeaps(131'069);
    ASSERT_GT(raw.size(), 2'000'000);
    const QString path = folder.write(QStringLiteral("raw.jpg"), raw);
    const auto readOnAScanThread = [&path] {
        QString text = QStringLiteral("not read");
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, std::size_t(8) << 20);
        pthread_t thread;
        const auto run = [](void* read) -> void* {
            auto& [p, t] = *static_cast<std::pair<const QString*, QString*>*>(read);
            *t = KVRDEF::FileINFO().GetFileInfo(*p, 3);
            return nullptr;
        };
        std::pair<const QString*, QString*> read {&path, &text};
        if (pthread_create(&thread, &attributes, run, &read) != 0)
            std::_Exit(2);
        pthread_join(thread, nullptr);
        std::_Exit(text.isEmpty() ? 0 : 3);
    };
    EXPECT_EXIT(readOnAScanThread(), ::testing::ExitedWithCode(0), "");
}

TEST(Kvrdef, OneFileCostsWhatItsSizeAndKindJustify)
{
    // Files made outside the project, each read once as the plug-in reads a
    // picture: what the heap held at most, the bytes read and the reads stay
    // small, whatever the file declares. Where the picture has fields they
    // come as before.
    Folder folder;
    ASSERT_TRUE(fixtures::writePngDeclaringText(folder.path(QStringLiteral("text.jpg")), 1'900'000'000u,
                                                2'000'000'000));
    folder.write(QStringLiteral("profile.jpg"), fixtures::jpegWithProfileSegments(64, 65535));
    folder.write(QStringLiteral("entries.tif"), fixtures::tiffOfLargeEntries(60, 4'000'000, 9'000'000));
    folder.write(QStringLiteral("raw.jpg"), fixtures::ciffOfNestedHeaps(1000));
    // 1.5 MB of filler, or of small segments, between the start of image and the Exif segment.
    const QByteArray photo = fixtures::jpegWithExif(tiffBlock({{271, 2, 4, QByteArray("Cam\0", 4)}}, {}));
    QByteArray segments;
    while (segments.size() < 1'500'000)
        segments += QByteArray("\xFF\xE1\x00\x03x", 5);
    folder.write(QStringLiteral("filler.jpg"), photo.left(2) + QByteArray(1'500'000, '\x55') + photo.mid(2));
    folder.write(QStringLiteral("segments.jpg"), photo.left(2) + segments + photo.mid(2));
    const struct {
        const char* name;
        qint16 index;
        std::vector<const char*> lines; // none: no text
    } cases[] = {
        {"text.jpg", 3, {}},   // a PNG whose text chunk declares 1.9 GB of a 2 GB file
        {"raw.jpg", 3, {}},    // a camera raw file
        {"profile.jpg", 3, {"EQUIPMENT TYPE:Cam", "EQUIPMENT MODEL:X 100", "WIDTH:16 Pixels"}},
        {"entries.tif", 4, {"EQUIPMENT TYPE:Scanner", "EQUIPMENT MODEL:S1", "WIDTH:300 Pixels", "ResolutionUnit:2"}},
        {"filler.jpg", 3, {"EQUIPMENT TYPE:Cam", "WIDTH:16 Pixels"}},
        {"segments.jpg", 3, {"EQUIPMENT TYPE:Cam", "WIDTH:16 Pixels"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Cost cost = costOf(folder, QString::fromLatin1(c.name), c.index);
        EXPECT_LT(cost.heapPeak, std::size_t(32) << 20);
        EXPECT_LT(cost.bytesRead, qint64(2) << 20);
        EXPECT_LT(cost.reads, 300);
        EXPECT_EQ(cost.text.isEmpty(), c.lines.empty()) << qPrintable(cost.text.left(2000));
        for (const char* line : c.lines)
            EXPECT_TRUE(cost.text.contains(QLatin1String(line) + QStringLiteral("\r\n"))) << line;
    }
}

namespace {

// The markers of a JPEG's segments up to its image data, as handed.
std::vector<int> markersOf(const QByteArray& jpeg)
{
    std::vector<int> markers;
    for (qsizetype at = 0; at + 1 < jpeg.size() && quint8(jpeg[at]) == 0xFF;) {
        const int marker = quint8(jpeg[at + 1]);
        markers.push_back(marker);
        if (marker == 0xD8 || marker == 0xD9 || at + 3 >= jpeg.size()) {
            at += 2;
            continue;
        }
        at += 2 + (quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]));
    }
    return markers;
}

// Every entry of a little-endian TIFF's first directory and of the Exif
// directory it points to: its tag and whether its value lies inside the data
// (held in the entry, or where its offset says).
std::vector<std::pair<int, bool>> entriesOf(const QByteArray& tiff)
{
    const auto u16 = [&](qint64 at) { return at + 2 <= tiff.size() ? quint32(quint8(tiff[at]) | quint8(tiff[at + 1]) << 8) : 0u; };
    const auto u32 = [&](qint64 at) { return at + 4 <= tiff.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
    std::vector<std::pair<int, bool>> entries;
    std::vector<quint32> directories {u32(4)};
    for (std::size_t d = 0; d < directories.size() && d < 2; ++d) {
        const quint32 at = directories[d];
        for (quint32 i = 0; i < u16(at); ++i) {
            const qint64 e = at + 2 + 12 * qint64(i);
            const quint32 tag = u16(e), type = u16(e + 2), count = u32(e + 4);
            const qint64 bytes = qint64(count) * (type == 3 ? 2 : type == 4 ? 4 : type == 5 || type == 10 ? 8 : 1);
            entries.emplace_back(int(tag), bytes <= 4 || u32(e + 8) + bytes <= tiff.size());
            if (tag == 0x8769)
                directories.push_back(u32(e + 8));
        }
    }
    return entries;
}

} // namespace

TEST(Kvrdef, TheLibraryIsHandedOnlyTheExifDataAndTheSize)
{
    // A photo with everything an editor adds beside its Exif data (a colour
    // profile in segments, XMP, IPTC, a comment, a thumbnail): the library is
    // handed a JPEG of the Exif segment and the frame header alone, and
    // reads the same text as from the whole file.
    Folder folder;
    const QString photo = folder.write(QStringLiteral("photo.jpg"), fixtures::jpegWithProfileSegments(3, 2000));
    const QString thumb = folder.path(QStringLiteral("thumb.jpg"));
    ASSERT_TRUE(QImage(16, 8, QImage::Format_RGB32).save(thumb, "JPEG"));
    const QString error = run(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Software=Tarnell Tests",
        "-DateTimeOriginal=2024:05:06 07:08:10", "-ExposureTime=1/125", "-XMP:Title=Title", "-IPTC:Keywords=Key",
        "-Comment=A comment", "-ThumbnailImage<=" + thumb, photo});
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    const QByteArray original = folder.read(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(original.contains("ICC_PROFILE") && original.contains("http://ns.adobe.com/xap/1.0/")
                && original.contains("Photoshop 3.0") && original.contains("A comment"));

    const EXIF_DATA::LibraryInput jpeg = EXIF_DATA::ReadLibraryInput(photo);
    ASSERT_EQ(jpeg.format, EXIF_DATA::LibraryInput::Format::Jpeg);
    EXPECT_EQ(markersOf(jpeg.bytes), (std::vector<int> {0xD8, 0xE1, 0xC0, 0xD9}));
    for (const char* part : {"ICC_PROFILE", "http://ns.adobe.com", "Photoshop", "A comment"})
        EXPECT_FALSE(jpeg.bytes.contains(part)) << part;
    const QString text = EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(photo));
    EXPECT_TRUE(text.contains(QStringLiteral("EQUIPMENT TYPE:Cam\r\n"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("ExifExposureTime:1/125\r\n"))) << qPrintable(text);
    EXPECT_EQ(text, EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(photo)));

    // A TIFF whose entries declare 480 MB inside its 9 MB: only the entries
    // of the fields, each value read whole and inside what is handed.
    const QString crafted = folder.write(QStringLiteral("entries.tif"),
                                         fixtures::tiffOfLargeEntries(60, 4'000'000, 9'000'000));
    const EXIF_DATA::LibraryInput tiff = EXIF_DATA::ReadLibraryInput(crafted);
    ASSERT_EQ(tiff.format, EXIF_DATA::LibraryInput::Format::Tiff);
    EXPECT_LT(tiff.bytes.size(), 4096);
    const std::vector<std::pair<int, bool>> entries = entriesOf(tiff.bytes);
    EXPECT_EQ(entries, (std::vector<std::pair<int, bool>> {{256, true}, {257, true}, {271, true}, {272, true},
                                                           {296, true}, {0x8769, true}}));

    // Other formats under a picture's name are handed nothing.
    folder.write(QStringLiteral("raw.jpg"), fixtures::ciffOfNestedHeaps(100));
    ASSERT_TRUE(fixtures::writePngDeclaringText(folder.path(QStringLiteral("text.jpg")), 1000, 2000));
    for (const char* name : {"raw.jpg", "text.jpg"})
        EXPECT_EQ(EXIF_DATA::ReadLibraryInput(folder.path(QString::fromLatin1(name))).format,
                  EXIF_DATA::LibraryInput::Format::None) << name;
}

namespace {

// A TIFF structure built in either byte order: directories one after the
// other from offset 8, each followed by its values. A value is numbers (of
// the entry's type), bytes, or the directories it points to.
struct LayoutEntry {
    quint16 tag, type;
    quint32 count;
    std::vector<quint32> numbers;  // SHORT, LONG, RATIONAL (two a value)
    QByteArray bytes = {};         // ASCII, UNDEFINED, anything else
    std::vector<int> directories = {}; // pointers: the directories' indexes
    std::optional<quint32> offset = {}; // a value offset as given, not laid out
};
struct LayoutDirectory {
    std::vector<LayoutEntry> entries;
    int next = -1;                 // index of the next directory
    int declared = -1;             // an entry count to declare instead of the real one
};

QByteArray tiffLayout(bool big, const std::vector<LayoutDirectory>& directories, qsizetype padTo = 0)
{
    const auto word = [big](quint32 v, int width) {
        QByteArray b;
        for (int i = 0; i < width; ++i)
            b += char((v >> (8 * (big ? width - 1 - i : i))) & 0xFF);
        return b;
    };
    // Where each directory goes: its entries, its link, then its values.
    std::vector<quint32> at;
    quint32 pos = 8;
    const auto valueBytes = [&](const LayoutEntry& e) {
        if (!e.bytes.isEmpty())
            return qsizetype(e.bytes.size());
        if (!e.directories.empty())
            return qsizetype(4 * e.directories.size());
        return qsizetype(e.numbers.size()) * (e.type == 3 ? 2 : 4);
    };
    for (const LayoutDirectory& d : directories) {
        at.push_back(pos);
        pos += 2 + 12 * quint32(d.entries.size()) + 4;
        for (const LayoutEntry& e : d.entries) {
            if (valueBytes(e) > 4 && !e.offset)
                pos += quint32(valueBytes(e) + valueBytes(e) % 2);
        }
    }
    QByteArray out = QByteArray(big ? "MM" : "II") + word(42, 2) + word(8, 4);
    for (std::size_t i = 0; i < directories.size(); ++i) {
        const LayoutDirectory& d = directories[i];
        QByteArray values;
        const quint32 valuesAt = at[i] + 2 + 12 * quint32(d.entries.size()) + 4;
        out += word(d.declared >= 0 ? quint32(d.declared) : quint32(d.entries.size()), 2);
        for (const LayoutEntry& e : d.entries) {
            QByteArray value = e.bytes;
            if (value.isEmpty()) {
                for (const int target : e.directories)
                    value += word(at[std::size_t(target)], 4);
                for (const quint32 n : e.numbers)
                    value += word(n, e.type == 3 ? 2 : 4);
            }
            out += word(e.tag, 2) + word(e.type, 2) + word(e.count, 4);
            if (e.offset) {
                out += word(*e.offset, 4);
            } else if (value.size() <= 4) {
                out += value.leftJustified(4, '\0');
            } else {
                out += word(valuesAt + quint32(values.size()), 4);
                values += value;
                if (values.size() % 2)
                    values += '\0';
            }
        }
        out += word(d.next >= 0 ? at[std::size_t(d.next)] : 0, 4) + values;
    }
    return padTo > out.size() ? out.leftJustified(padTo, '\0') : out;
}

LayoutEntry ascii(quint16 tag, const QByteArray& text)
{
    return {tag, 2, quint32(text.size() + 1), {}, text + '\0'};
}

} // namespace

TEST(Kvrdef, TiffLayoutsReadAsTheLibraryReadsThem)
{
    // TIFF structures in both byte orders, as a TIFF and as a JPEG's Exif
    // segment, whole and cut every few bytes: what the library is handed
    // reads to the text the library reads from the whole file. Among them the
    // shapes where the order of directories, their sharing and the library's
    // own limits decide what it reads.
    const LayoutEntry width {256, 3, 1, {640}}, height {257, 4, 1, {480}};
    const LayoutEntry make = ascii(271, "Cam"), model = ascii(272, "Model Forty-Two");
    const LayoutEntry resolution {282, 5, 1, {72, 1}}, unit {296, 3, 1, {2}};
    const LayoutEntry exposure {0x829A, 5, 1, {1, 250}}, version {0x9000, 7, 4, {}, "0230"};
    const LayoutEntry note {0x927C, 7, 22, {}, QByteArray("maker's own note data!")};
    const LayoutEntry taken = ascii(0x9003, "2024:05:06 07:08:09");
    const auto exifAt = [](int directory) { return LayoutEntry {0x8769, 4, 1, {}, {}, {directory}}; };
    const auto gpsAt = [](std::vector<int> directories) {
        return LayoutEntry {0x8825, 4, quint32(directories.size()), {}, {}, std::move(directories)};
    };
    const LayoutDirectory thumbnail {{{259, 3, 1, {6}}, resolution, unit, {513, 4, 1, {3000}}, {514, 4, 1, {1234}}}};
    std::vector<LayoutEntry> many;
    for (quint16 i = 0; i < 257; ++i)
        many.push_back({quint16(0xC000 + i), 3, 1, {i}});
    const struct {
        const char* what;
        std::vector<LayoutDirectory> directories;
    } cases[] = {
        {"a picture, its Exif data and a thumbnail",
         {{{width, height, make, model, resolution, unit, exifAt(1)}, 2},
          {{exposure, version, note, taken}},
          {{{259, 3, 1, {6}}, resolution, unit, {513, 4, 1, {3000}}, {514, 4, 1, {1234}}}}}},
        {"the main image in the second of two sub-images",
         {{{{254, 4, 1, {1}}, {256, 4, 1, {160}}, {257, 4, 1, {120}}, make, {0x014A, 4, 2, {}, {}, {1, 2}}}},
          {{{254, 4, 1, {1}}, {256, 4, 1, {320}}, {257, 4, 1, {240}}}},
          {{{254, 4, 1, {0}}, {256, 4, 1, {4000}}, {257, 4, 1, {3000}}}}}},
        {"an Exif pointer and a next link back to the first directory",
         {{{width, make, exifAt(0)}, 0}}},
        {"the thumbnail's directory also pointed at as the Exif one",
         {{{width, make, exifAt(1)}, 1}, {{unit, exposure, resolution}}}},
        {"an Exif directory of 257 entries, another that declares more than it holds",
         {{{width, make, exifAt(1), {0x014A, 4, 1, {}, {}, {2}}}},
          {many},
          {{{256, 4, 1, {99}}, taken}, -1, 40}}},
        {"an Exif and a sub-image pointer of no count",
         {{{width, make, {0x8769, 4, 0, {0}}, {0x014A, 4, 0, {0}}, exifAt(1)}}, {{exposure}}}},
        {"values of an unknown type, at offset 0, past the end, of a count beyond the library's",
         {{{width, {271, 99, 10, {}, "0123456789"}, {272, 2, 10, {}, {}, {}, 0u}, {305, 2, 10, {}, {}, {}, 0x7FFF0000u},
            {306, 2, 0x10000000, {}, "x"}, resolution, exifAt(1)}},
          {{exposure, {0x9004, 2, 20, {}, {}, {}, 1u}}}}},
        // Directories the library reads for no field of ours still count as
        // met: one pointed at again is not read again.
        {"a GPS directory that is also the thumbnail's",
         {{{width, make, gpsAt({2}), exifAt(1)}, 2}, {{exposure}}, thumbnail}},
        {"a GPS pointer to the Exif directory, ahead of the Exif pointer",
         {{{width, make, gpsAt({1}), exifAt(1)}}, {{exposure, version, taken}}}},
        {"an Interoperability directory that is also the thumbnail's",
         {{{width, make, exifAt(1)}, 2}, {{exposure, {0xA005, 4, 1, {}, {}, {2}}}}, thumbnail}},
        {"the second directory of an Exif pointer is the thumbnail's",
         {{{width, make, {0x8769, 4, 2, {}, {}, {1, 2}}}, 2}, {{exposure}}, thumbnail}},
        // Later directories of a pointer are the library's later groups, the
        // sub-images among them: one of them can be the main image.
        {"the main image in the fourth directory of a GPS pointer",
         {{{{254, 4, 1, {1}}, width, height, make, gpsAt({1, 1, 2, 3})}},
          {{{254, 4, 1, {1}}}},
          {{{254, 4, 1, {1}}, {256, 4, 1, {320}}}},
          {{{254, 4, 1, {0}}, {256, 4, 1, {4000}}, {257, 4, 1, {3000}}}}}},
        {"the main image in the fifth directory of an Exif pointer",
         {{{{254, 4, 1, {1}}, width, height, make, {0x8769, 4, 5, {}, {}, {1, 2, 2, 2, 3}}}},
          {{exposure}},
          {{unit}},
          {{{254, 4, 1, {0}}, {256, 4, 1, {4000}}, {257, 4, 1, {3000}}}}}},
    };
    Folder folder;
    KVRDEF::FileINFO plugin;
    for (const auto& c : cases) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (big ? ", big-endian" : ", little-endian"));
            const QByteArray tiff = tiffLayout(big, c.directories, 4096);
            const QString path = folder.write(QStringLiteral("layout.tif"), tiff);
            const QString text = plugin.GetFileInfo(path, 4);
            EXPECT_FALSE(text.isEmpty());
            EXPECT_EQ(text, EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(path)));
            const QString jpegPath = folder.write(QStringLiteral("layout.jpg"), fixtures::jpegWithExif(tiff.left(3000)));
            EXPECT_EQ(plugin.GetFileInfo(jpegPath, 3),
                      EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(jpegPath)));
            const qsizetype used = tiffLayout(big, c.directories).size();
            for (qsizetype cut = 0; cut < used; cut += 5) {
                const QString cutPath = folder.write(QStringLiteral("cut.tif"), tiff.left(cut));
                EXPECT_EQ(plugin.GetFileInfo(cutPath, 4),
                          EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(cutPath))) << cut;
            }
        }
    }
}

TEST(Kvrdef, ExifDataAtItsLargestAndValuesThatShareTheirBytes)
{
    // The largest Exif data a JPEG segment holds, and values that several
    // entries point at (the library reads each where it lies, as often as it
    // is named): each gives the text the library reads from the whole file.
    const quint32 sharedAt = 8 + 2 + 12 * 4 + 4; // the first value behind a first directory of four entries
    const auto shared = [&](quint16 tag, quint16 type, quint32 count) {
        return LayoutEntry {tag, type, count, {}, {}, {}, sharedAt};
    };
    const LayoutEntry make = ascii(271, "Cam");
    const QByteArray longText(30'000, 'm');
    const quint32 valueLimit = quint32(EXIF_DATA::kValueLimit);
    const struct {
        const char* what;
        std::vector<LayoutDirectory> directories;
        qsizetype size;            // the Exif data cut to this size
        bool jpeg;
    } cases[] = {
        {"an Exif segment at its largest, its model's text the last of it",
         {{{make, ascii(305, "Sw"), ascii(272, QByteArray(65'527 - 8 - 2 - 36 - 4 - 1, 'x'))}}}, 65'527, true},
        {"an Exif segment, three texts in the same bytes",
         {{{ascii(272, longText), shared(271, 2, 30'001), shared(305, 2, 30'001), shared(306, 2, 30'001)}}}, 0, true},
        {"a TIFF, ten values of the largest size in the same bytes",
         {{{{272, 7, valueLimit, {}, QByteArray(qsizetype(valueLimit), 'v')}, shared(305, 7, valueLimit),
            shared(306, 7, valueLimit), {0x8769, 4, 1, {}, {}, {1}}}},
          {{shared(0x9000, 7, valueLimit), shared(0x9003, 7, valueLimit), shared(0x9004, 7, valueLimit),
            shared(0x9101, 7, valueLimit), shared(0xA000, 7, valueLimit), shared(0xA300, 7, valueLimit),
            shared(0x927C, 7, valueLimit)}}},
         0, false},
    };
    Folder folder;
    KVRDEF::FileINFO plugin;
    for (const auto& c : cases) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (big ? ", big-endian" : ", little-endian"));
            QByteArray exif = tiffLayout(big, c.directories);
            if (c.size > 0)
                exif = exif.left(c.size);
            const QString path = c.jpeg ? folder.write(QStringLiteral("large.jpg"), fixtures::jpegWithExif(exif))
                                        : folder.write(QStringLiteral("large.tif"), exif);
            const EXIF_DATA::ExifFields fields = EXIF_DATA::ReadExifData(path);
            EXPECT_FALSE(fields.EquipModel.isEmpty());
            EXPECT_FALSE(fields.SoftwareUsed.isEmpty());
            EXPECT_EQ(plugin.GetFileInfo(path, c.jpeg ? 3 : 4),
                      EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(path)));
        }
    }
}

TEST(Kvrdef, JpegSegmentsReadAsTheLibraryReadsThem)
{
    // The segments before a JPEG's image data decide what the library takes:
    // the first Exif segment, the first frame header that gives a height,
    // where it stops looking and which segments make it fail. Each shape reads
    // to the text the library reads from the whole file.
    const auto segment = [](quint8 marker, const QByteArray& bytes) {
        const auto length = quint32(bytes.size() + 2);
        return QByteArray(1, '\xFF') + char(marker) + char(length >> 8) + char(length & 0xFF) + bytes;
    };
    const auto be32 = [](quint32 v) { return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v); };
    const QByteArray make("Cam\0", 4);
    const QByteArray block = tiffBlock({{271, 2, 4, make}}, {{0x829A, 5, 1, le32(1) + le32(60)}});
    const QByteArray other = tiffBlock({{271, 2, 4, QByteArray("Two\0", 4)}}, {});
    const QByteArray exif = segment(0xE1, QByteArray("Exif\0\0", 6) + block);
    const auto frame = [&](quint32 height, quint32 width) {
        return segment(0xC0, QByteArray(1, '\x08') + char(height >> 8) + char(height) + char(width >> 8) + char(width)
                                 + "\x01\x01\x11\x00");
    };
    const auto profile = [&](int chunk, int chunks, quint32 declared, int bytes) {
        return segment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(chunk) + char(chunks) + be32(declared)
                                 + QByteArray(bytes - 4, 'p'));
    };
    const QByteArray xmp = segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + "<x/>");
    const QByteArray emptyComment = segment(0xFE, QByteArray(3, '\0'));
    QByteArray otherApp1;
    for (int i = 0; i < 4100; ++i)
        otherApp1 += segment(0xE1, "Other");
    const QByteArray data = segment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6)) + QByteArray(64, '\x11') + "\xFF\xD9";
    const struct {
        const char* what;
        QByteArray segments;
    } cases[] = {
        {"Exif and a frame", exif + frame(8, 16)},
        {"a frame of no height, then one of a height", frame(0, 5) + exif + frame(8, 16) + frame(9, 17)},
        {"two Exif segments: the first counts", exif + segment(0xE1, QByteArray("Exif\0\0", 6) + other) + frame(8, 16)},
        {"a whole profile in one segment", profile(1, 1, 40, 40) + exif + frame(8, 16)},
        {"a profile declaring more than its segment", profile(1, 1, 41, 40) + exif + frame(8, 16)},
        {"a profile in three segments", profile(1, 3, 60, 20) + profile(2, 3, 0x70707070, 20)
                                            + profile(3, 3, 0x70707070, 20) + exif + frame(8, 16)},
        {"a profile whose segments disagree with its size", profile(1, 2, 99, 20) + profile(2, 2, 0, 20) + exif},
        {"a profile of four bytes", profile(1, 1, 4, 4) + exif + frame(8, 16)},
        {"a profile segment too short", segment(0xE2, QByteArray("ICC_PROFILE\0\1\1", 14)) + exif + frame(8, 16)},
        {"a frame header too short", segment(0xC1, "\x08\x00\x08") + exif + frame(8, 16)},
        {"four empty comments, XMP and a profile before the Exif segment",
         emptyComment + emptyComment + xmp + profile(1, 1, 8, 8) + emptyComment + emptyComment + exif + frame(8, 16)},
        {"a comment, then empty ones", segment(0xFE, "Text") + emptyComment + emptyComment + xmp + exif + frame(8, 16)},
        {"bytes between segments", exif + QByteArray(300, '\x55') + frame(8, 16)},
        {"markers of no length and fill bytes", QByteArray("\xFF\xD0\xFF\xFF\xFF\x01", 6) + exif + frame(8, 16)},
        {"an Exif segment that is no TIFF", segment(0xE1, QByteArray("Exif\0\0", 6) + "XX*\0\x08\0\0\0") + frame(8, 16)},
        {"an Exif segment whose first directory is past its end",
         segment(0xE1, QByteArray("Exif\0\0", 6) + "II*\0" + le32(4000)) + frame(8, 16)},
        {"a segment of length 1", exif + QByteArray("\xFF\xE5\x00\x01", 4) + frame(8, 16)},
        {"the Exif segment behind the image data", frame(8, 16) + data + exif},
        {"more than 64 KiB of filler before the first segment", QByteArray(70'000, '\x55') + exif + frame(8, 16)},
        {"more than 64 KiB of filler between segments", exif + QByteArray(70'000, '\x55') + frame(8, 16)},
        {"4,100 other APP1 segments before the Exif one", otherApp1 + exif + frame(8, 16)},
    };
    Folder folder;
    KVRDEF::FileINFO plugin;
    int withText = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray jpeg = "\xFF\xD8" + c.segments + data;
        for (const qsizetype cut : {jpeg.size(), jpeg.size() - 70, qsizetype(2 + c.segments.size() / 2)}) {
            const QString path = folder.write(QStringLiteral("segments.jpg"), jpeg.left(cut));
            const QString text = plugin.GetFileInfo(path, 3);
            EXPECT_EQ(text, EXIF_DATA::PictureText(EXIF_DATA::ReadExifDataThroughLibraryFiles(path))) << cut;
            withText += text.isEmpty() ? 0 : 1;
        }
    }
    EXPECT_GT(withText, 10);
}
