#include "app/toolkit/picarray.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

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

TEST(PicArray, AnythingElseGivesTheEmptyPicture)
{
    const PicArray pa;
    EXPECT_TRUE(pa.Array2Picture(QByteArray()).isNull());
    EXPECT_TRUE(pa.Array2Picture("Just some text in a .txt attachment\r\n").isNull());
    EXPECT_TRUE(pa.Array2Picture("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #000000\", \"a\"};").isNull());
    EXPECT_TRUE(pa.Array2Picture(QByteArray("\xD7\xCD\xC6\x9A\0\0\0\0", 8)).isNull()) << "a metafile";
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
