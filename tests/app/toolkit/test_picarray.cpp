#include "app/toolkit/metafile.h"
#include "app/toolkit/picarray.h"
#include "platform/core/background.h"
#include "tests/app/toolkit/wmfbytes.h"
#include "tests/support/plainjpeg.h"
#include "tests/support/progressivejpeg.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include <signal.h>

namespace {

// Qt writes no GIF: a 7 x 5 red one, made elsewhere.
const unsigned char kRedGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x07, 0x00, 0x05, 0x00, 0xf0, 0x00, 0x00, 0xc8, 0x1e, 0x1e,
    0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x05, 0x00, 0x00, 0x02, 0x05, 0x84, 0x8f, 0xa9, 0xbb, 0x05, 0x00, 0x3b};

QByteArray encoded(const char* format)
{
    if (qstrcmp(format, "GIF") == 0)
        return QByteArray(reinterpret_cast<const char*>(kRedGif), sizeof kRedGif);
    QImage img(7, 5, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

using Decoding = tarnell::Background<QImage>;

} // namespace

TEST(PicArray, PicturesOfTheAttachmentFormats)
{
    for (const char* format : {"JPEG", "GIF", "BMP", "ICO"}) {
        const QByteArray bytes = encoded(format);
        ASSERT_FALSE(bytes.isEmpty()) << format;
        const QImage img = PicArray().Array2Picture(bytes);
        ASSERT_FALSE(img.isNull()) << format;
        EXPECT_EQ(img.size(), QSize(7, 5)) << format;
        EXPECT_GT(qRed(img.pixel(3, 2)), 150) << format;
    }
}

TEST(PicArray, WindowsMetafilesAreDrawn)
{
    const PicArray pa;
    // 1440 by 720 units at 1440 an inch: one inch by half an inch, 96 by 48 pixels.
    const QImage img = pa.Array2Picture(wmftest::rectangleMetafile(1440, 720, 0x0000C8)); // red
    ASSERT_FALSE(img.isNull());
    EXPECT_NEAR(img.width(), 96, 2);
    EXPECT_NEAR(img.height(), 48, 2);
    const QRgb middle = img.pixel(img.width() / 2, img.height() / 2);
    EXPECT_EQ(qRed(middle), 200);
    EXPECT_EQ(qGreen(middle), 0);
    EXPECT_EQ(qAlpha(middle), 255);

    // A huge metafile is drawn smaller, not refused: it is a vector picture.
    const QImage big = pa.Array2Picture(wmftest::rectangleMetafile(30000, 15000, 0xC80000), 10000);
    ASSERT_FALSE(big.isNull());
    EXPECT_LE(qint64(big.width()) * big.height(), 10000);
    EXPECT_NEAR(double(big.width()) / big.height(), 2.0, 0.1);
    EXPECT_GT(qBlue(big.pixel(big.width() / 2, big.height() / 2)), 150);

    // A metafile cut short draws nothing.
    QByteArray cut = wmftest::rectangleMetafile(1440, 720, 0x0000C8);
    cut.truncate(40);
    EXPECT_TRUE(pa.Array2Picture(cut).isNull());
}

TEST(PicArray, AnythingElseGivesTheEmptyPicture)
{
    const PicArray pa;
    EXPECT_TRUE(pa.Array2Picture(QByteArray()).isNull());
    EXPECT_TRUE(pa.Array2Picture("Just some text in a .txt attachment\r\n").isNull());
    EXPECT_TRUE(pa.Array2Picture("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #000000\", \"a\"};").isNull());
    EXPECT_TRUE(pa.Array2Picture(QByteArray("\xD7\xCD\xC6\x9A\0\0\0\0", 8)).isNull()) << "a cut metafile";
    // An enhanced metafile: its header record, then its signature.
    QByteArray emf(88, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    EXPECT_TRUE(pa.Array2Picture(emf).isNull()) << "an enhanced metafile";
    QByteArray cut = encoded("JPEG");
    cut.truncate(20);
    EXPECT_TRUE(pa.Array2Picture(cut).isNull()) << "damaged data";
}

TEST(PicArray, PictureToBytesAndBack)
{
    const PicArray pa;
    const QImage img = pa.Array2Picture(encoded("GIF"));
    QByteArray bytes;
    pa.Picture2Array(img, bytes);
    EXPECT_TRUE(bytes.startsWith("BM"));
    EXPECT_EQ(pa.Array2Picture(bytes).size(), QSize(7, 5));
    pa.Picture2Array(QImage(), bytes);
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(PicArray, PicturesAreDecodedNoLargerThanTheyAreShown)
{
    const PicArray pa;
    // 35 megapixels: more than the image library allows itself, less than our limit.
    const QByteArray jpeg = tarnell::test::plainJpeg(7000, 5000);
    const QImage small = pa.Array2Picture(jpeg, 40'000'000, QSize(100, 80));
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(small.size(), QSize(100, 71));
    EXPECT_EQ(small.pixelColor(50, 35), QColor(128, 128, 128));
    EXPECT_EQ(pa.Array2Picture(jpeg, 40'000'000).size(), QSize(7000, 5000)) << "whole, within our limit";
    EXPECT_TRUE(pa.Array2Picture(jpeg, 30'000'000, QSize(100, 80)).isNull()) << "beyond the limit: nothing";
    // Never enlarged; every format the same way.
    for (const char* format : {"JPEG", "GIF", "BMP", "ICO"}) {
        EXPECT_EQ(pa.Array2Picture(encoded(format), 1000, QSize(100, 80)).size(), QSize(7, 5)) << format;
        EXPECT_EQ(pa.Array2Picture(encoded(format), 1000, QSize(3, 3)).size(), QSize(3, 2)) << format;
    }
    const QImage wmf = pa.Array2Picture(wmftest::rectangleMetafile(14400, 7200, 0x0000C8), 40'000'000, QSize(100, 80));
    EXPECT_EQ(wmf.size(), QSize(100, 50));
}

TEST(PicArray, AMetafileThatCrashesOrHangsItsDrawingGivesNoPicture)
{
    // Metafiles are drawn by a child process, the program itself (built beside
    // the tests); here it is replaced by scripts that misbehave.
    const QByteArray wmf = wmftest::rectangleMetafile(1440, 720, 0x0000C8);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("drawer.sh"));
    for (const char* script : {"kill -SEGV $$", "exec sleep 60", "cat >/dev/null; echo not a picture",
                               "head -c 100000000 /dev/zero", "cat >/dev/null; exit 0"}) {
        SCOPED_TRACE(script);
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("#!/bin/sh\n") + script + '\n');
        f.close();
        // Writable still: the next case writes it again, which only root could do to a read-only file.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        metafile::SetDrawingProgram(program);
        metafile::SetDrawingLimits({5, 512, 1000});
        EXPECT_TRUE(PicArray().Array2Picture(wmf).isNull());
    }
    metafile::SetDrawingProgram(QString());
    metafile::SetDrawingLimits({});
    // The program goes on, and the next metafile is drawn.
    const QImage drawn = PicArray().Array2Picture(wmf);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(qRed(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), 200);
}

namespace {

// A picture decoded off this thread, as the windows have it done.
std::unique_ptr<Decoding> decoding(const QByteArray& bytes, qint64 maxPixels, QSize box,
                                   std::function<void(const QImage&)> done)
{
    return std::make_unique<Decoding>(
        [bytes, maxPixels, box](std::stop_token stop) { return PicArray().Array2Picture(bytes, maxPixels, box, stop); },
        std::move(done));
}

} // namespace

TEST(PicArray, APictureIsDecodedWhileWindowMessagesRun)
{
    // Drawn at its own size, this metafile makes the drawing library loop
    // until the child's processor limit (here 1 s) ends it: no picture, and
    // the event loop ran all the while. The result always comes from the
    // event loop, also for bytes that are no picture, and never after the
    // decoding was dropped.
    const QByteArray looping = wmftest::loopingMetafile();
    ASSERT_TRUE(metafile::isWindowsMetafile(looping));
    metafile::SetDrawingLimits({1, 1024, 30000});
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    std::optional<QImage> result;
    {
        const auto d = decoding(looping, 40'000'000, QSize(), [&](const QImage& picture) { result = picture; });
        EXPECT_FALSE(result);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
        EXPECT_TRUE(d->finished());
    }
    EXPECT_TRUE(result->isNull());
    EXPECT_GT(ticks, 1);

    for (const QByteArray& bytes : {QByteArray("no picture"), encoded("GIF")}) {
        result.reset();
        const auto d = decoding(bytes, 1000, QSize(), [&](const QImage& picture) { result = picture; });
        EXPECT_FALSE(result) << "not at once";
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
        EXPECT_EQ(result->isNull(), !bytes.startsWith("GIF"));
        EXPECT_EQ(result->width(), bytes.startsWith("GIF") ? 7 : 0);
    }

    // Dropped while it loops, and dropped by its own result: nothing else is told.
    bool told = false;
    auto dropped = decoding(looping, 40'000'000, QSize(), [&](const QImage&) { told = true; });
    QTest::qWait(0);
    dropped.reset();
    const QByteArray wmf = wmftest::rectangleMetafile(1440, 720, 0x0000C8);
    std::unique_ptr<Decoding> self;
    result.reset();
    self = decoding(wmf, 0, QSize(100, 80), [&](const QImage& picture) {
        result = picture;
        self.reset();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    EXPECT_FALSE(self);
    EXPECT_EQ(result->size(), QSize(96, 48));
    EXPECT_FALSE(told);
    metafile::SetDrawingLimits({});
}

TEST(PicArray, ADecodingNoLongerWantedStopsItsDrawingChild)
{
    // The drawing child here is a script that says who it is and waits: the
    // decoding dropped, the child is stopped (and reaped) rather than left to
    // its limits.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("drawer.sh"));
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 600\n").arg(pidFile).toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    metafile::SetDrawingProgram(program);
    const auto putBack = qScopeGuard([] { metafile::SetDrawingProgram(QString()); });
    bool told = false;
    auto d = decoding(wmftest::rectangleMetafile(1440, 720, 0x0000C8), 0, QSize(),
                      [&](const QImage&) { told = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(pidFile).size() > 0; }, 60000));
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(pid.readAll().trimmed().toLongLong());
    ASSERT_GT(child, 0);
    ASSERT_EQ(::kill(child, 0), 0) << "the child runs";
    d.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(child, 0) != 0; }, 60000)) << "stopped and reaped";
    EXPECT_FALSE(told);
}

TEST(PicArray, AStopAskedForGivesNoPicture)
{
    std::stop_source stop;
    stop.request_stop();
    const PicArray pa;
    for (const char* format : {"JPEG", "GIF", "BMP", "ICO"})
        EXPECT_TRUE(pa.Array2Picture(encoded(format), 1000, QSize(), stop.get_token()).isNull()) << format;
    EXPECT_TRUE(pa.Array2Picture(wmftest::rectangleMetafile(1440, 720, 0x0000C8), 0, QSize(), stop.get_token()).isNull());
    EXPECT_TRUE(metafile::draw(wmftest::rectangleMetafile(1440, 720, 0x0000C8), 0, QSize(), stop.get_token()).isNull());
    // Not asked: the same pictures.
    EXPECT_EQ(pa.Array2Picture(encoded("GIF"), 1000, QSize(), std::stop_source().get_token()).size(), QSize(7, 5));
}

TEST(PicArray, AProgressiveJpegIsReadUpToItsScanBudget)
{
    // A noisy picture, so that every scan of its JPEG changes pixels. Copies of
    // its first scan (the DC values again) change nothing when read, but push
    // the last scans back: within the budget the picture is read whole, beyond
    // it the scans past the budget are not read at all.
    QImage noise(96, 64, QImage::Format_RGB32);
    QRandomGenerator random(52);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
    const QByteArray jpeg = tarnell::test::progressiveJpeg(noise);
    const int scans = int(tarnell::test::jpegScanStarts(jpeg).size()) - 1;
    ASSERT_GT(scans, 2);
    ASSERT_LT(scans, PicArray::kMaxJpegScans);
    const QImage whole = QImage::fromData(jpeg, "JPEG");
    ASSERT_FALSE(whole.isNull());
    const PicArray pa;
    EXPECT_EQ(pa.Array2Picture(jpeg, 40'000'000), whole) << "an ordinary picture as the image library reads it";
    EXPECT_EQ(pa.Array2Picture(jpeg), whole);

    const QByteArray atBudget = tarnell::test::withRepeatedScan(jpeg, 0, PicArray::kMaxJpegScans - scans);
    const QByteArray beyond = tarnell::test::withRepeatedScan(jpeg, 0, PicArray::kMaxJpegScans - scans + 1);
    ASSERT_EQ(QImage::fromData(beyond, "JPEG"), whole) << "read whole, the copies change nothing";
    EXPECT_EQ(pa.Array2Picture(atBudget, 40'000'000), whole);
    const QImage cut = pa.Array2Picture(beyond, 40'000'000);
    ASSERT_FALSE(cut.isNull()) << "the scans within the budget still make a picture";
    EXPECT_EQ(cut.size(), whole.size());
    EXPECT_NE(cut, whole) << "the last scan was not read";
    // Decoded at the size of a box the same way.
    const QImage small = pa.Array2Picture(beyond, 40'000'000, QSize(48, 32));
    EXPECT_EQ(small.size(), QSize(48, 32));
    EXPECT_NE(small, pa.Array2Picture(jpeg, 40'000'000, QSize(48, 32)));
}
