// Templates drawn into 96-dpi pictures and checked by their pixels: pen widths
// and styles, boxes under their outlines, turned texts, text rectangles and
// their flags, pictures fitted and not, and what is never drawn.

#include "app/covers/coverfolders.h"
#include "app/covers/coverrender.h"
#include "app/covers/covertemplate.h"
#include "app/toolkit/metafile.h"
#include "platform/report/printfonts.h"
#include "platform/volumes/volumes.h"
#include "tests/app/covers/coverstest.h"
#include "tests/app/toolkit/wmfbytes.h"
#include "tests/support/fakevolumes.h"
#include "tests/support/scripteddialogs.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

#include <signal.h>

using namespace coverstest;
using namespace modCover;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

namespace {

// Millimetres for a number of 96-dpi pixels.
QString mm(double px) { return QString::number(px * 25.4 / 96.0, 'f', 6); }

// The colour of a surface before anything is drawn. It differs from the white of a cleared page
// and of picture boxes, so a pixel still grey was never touched.
const QColor kGrey(0x80, 0x80, 0x80);

// Gives each test its own temporary "user" and "program" folders as the places where covers look
// for pictures. Tests put pictures there, or beside them in dir to have a file that exists but
// lies outside both.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(dir.filePath(QStringLiteral("user")));
        QDir().mkpath(dir.filePath(QStringLiteral("program")));
        folders = std::make_unique<Covers::ScopedCoverFolders>(
            QStringList{dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("program"))});
    }
    // The current disk is global state that outlives a fixture, so it is dropped here and cannot
    // reach the next test.
    void TearDown() override { CoverDataObject.reset(); }

    // Draws the template on a picture of that size (96 dpi); printer: not cleared first.
    QImage render(const QString& text, int width = 400, int height = 300, bool printer = false,
                  std::shared_ptr<TarnellDataObjects::_kvrDataObject> o = disk(), bool* drawn = nullptr)
    {
        QImage image(width, height, QImage::Format_RGB32);
        // Used for its resolution alone. Template positions are in millimetres, so the image must
        // carry the same dots per metre or the pixel positions checked in the tests would shift.
        const QImage dpi = BlankCover(0, 0);
        image.setDotsPerMeterX(dpi.dotsPerMeterX());
        image.setDotsPerMeterY(dpi.dotsPerMeterY());
        image.fill(kGrey);
        // The running number gives each call its own file, t1.ctp, t2.ctp and so on, so a test
        // that renders several times never reuses a template path.
        const QString path = writeFile(dir.filePath(QStringLiteral("t%1.ctp").arg(++count)), text.toUtf8());
        QPainter p(&image);
        CoverSurface surface{&p, printer, nullptr};
        const bool ok = RenderCover(path, surface, o);
        if (drawn)
            *drawn = ok;
        p.end();
        return image;
    }

    QTemporaryDir dir;
    // Declared after dir and therefore destroyed before it: the folder setting ends while the
    // directories it names still exist.
    std::unique_ptr<Covers::ScopedCoverFolders> folders;
    int count = 0;
};

// An exact match, fit for drawn shapes and bitmaps. JPEG pictures come back with slightly changed
// colours and are checked with limits instead.
bool isRed(const QImage& i, int x, int y) { return i.pixelColor(x, y) == QColor(Qt::red); }
bool isWhite(const QImage& i, int x, int y) { return i.pixelColor(x, y) == QColor(Qt::white); }

// The box around every pixel in the area that is neither white nor grey.
QRect inkIn(const QImage& image, const QRect& area)
{
    // Starts as a null rectangle, and uniting with a null one yields the other. An area without
    // ink therefore returns QRect(), which the tests compare against to show that nothing was
    // drawn.
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c != QColor(Qt::white) && c != kGrey)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

// Both ends count, so a solid line read from 12 to 108 gives 97.
int redInRow(const QImage& image, int y, int from, int to)
{
    int n = 0;
    for (int x = from; x <= to; ++x)
        n += isRed(image, x, y);
    return n;
}

QString line(double x1, double y1, double x2, double y2, int width, const char* colour, int style)
{
    // Positions are given in pixels and written in millimetres with six decimals, so pixel 10
    // becomes 2.645833 and lands on the same pixel again when drawn. The colour is passed on as
    // RRGGBB text.
    return QStringLiteral("line:%1,%2,%3,%4,%5,%6,%7;\r\n")
        .arg(mm(x1), mm(y1), mm(x2), mm(y2))
        .arg(width)
        .arg(QLatin1String(colour))
        .arg(style);
}

QString box(double x1, double y1, double x2, double y2, int width, const char* colour, const char* fill, int style)
{
    return QStringLiteral("box:%1,%2,%3,%4,%5,%6,%7,%8;\r\n")
        .arg(mm(x1), mm(y1), mm(x2), mm(y2))
        .arg(width)
        .arg(QLatin1String(colour), QLatin1String(fill))
        .arg(style);
}

QString textRect(double x1, double y1, double x2, double y2, const char* flags, const QString& text, int size = 12)
{
    // The text is filled in by the last call, so a percent sign followed by a digit in it is not
    // taken for a placeholder.
    return QStringLiteral("textrect:%1,%2,%3,%4,000000,%5,Arial,%6,0,0,%7;\r\n")
        .arg(mm(x1), mm(y1), mm(x2), mm(y2), QLatin1String(flags))
        .arg(size)
        .arg(text);
}

} // namespace

TEST_F(RenderTest, PenWidthsAndStyles)
{
    // Six lines from x 10 to 110, ten or more pixels apart so that no pen reaches its neighbour's
    // row. The last number is the pen style: 0 solid, 1 dashed, 2 dotted, 5 invisible, 6 inside
    // frame.
    const QImage i = render(line(10, 20, 110, 20, 3, "FF0000", 0) + line(10, 40, 110, 40, 1, "FF0000", 1)
                            + line(10, 50, 110, 50, 1, "FF0000", 2) + line(10, 60, 110, 60, 2, "FF0000", 1)
                            + line(10, 70, 110, 70, 3, "FF0000", 5) + line(10, 80, 110, 80, 1, "FF0000", 6));
    // Three pixels wide, nothing beside.
    for (int y : {19, 20, 21})
        EXPECT_TRUE(isRed(i, 60, y)) << y;
    // The line covers rows 19 to 21; rows 17 and 23 leave one row of slack on either side.
    EXPECT_TRUE(isWhite(i, 60, 17));
    EXPECT_TRUE(isWhite(i, 60, 23));
    // Dashes and dots leave gaps at one pixel; wider broken pens draw solid.
    const int dashed = redInRow(i, 40, 12, 108), dotted = redInRow(i, 50, 12, 108);
    // Of the 97 pixels counted, a solid line would fill all and a missing one none. The limits
    // prove a broken line without fixing the exact dash pattern of the drawing library.
    EXPECT_GT(dashed, 40);
    EXPECT_LT(dashed, 90);
    EXPECT_GT(dotted, 30);
    EXPECT_LT(dotted, 65);
    // Two pixels wide with the dashed style, yet without a gap. The count starts and ends two
    // pixels inside the line, so the shape of its ends does not matter.
    EXPECT_EQ(redInRow(i, 60, 12, 108), 97);
    // Invisible pens draw nothing; the inside-frame pen draws a plain line.
    EXPECT_EQ(inkIn(i, QRect(0, 66, 200, 9)), QRect());
    EXPECT_EQ(redInRow(i, 80, 12, 108), 97);
}

TEST_F(RenderTest, BoxesAreFilledUnderTheirOutline)
{
    // Elements are painted in template order. The black line at y 80 comes before the white box
    // across it, so the box has to cover it; in the other order the check at (40, 80) would find
    // black.
    const QImage i = render(box(10, 10, 60, 40, 1, "FF0000", "0000FF", 0) + line(0, 80, 200, 80, 1, "000000", 0)
                            + box(20, 70, 60, 90, 1, "000000", "FFFFFF", 0) + box(100, 10, 150, 40, 5, "FF0000", "00FF00", 6)
                            + box(100, 50, 150, 80, 5, "FF0000", "00FF00", 0) + box(160, 10, 190, 40, 1, "FF0000", "00FF00", 5));
    EXPECT_EQ(i.pixelColor(35, 25), QColor(Qt::blue));
    // The middle of each of the four sides, which lie exactly on the box's coordinates with a
    // one-pixel pen.
    for (const QPoint p : {QPoint(10, 25), QPoint(60, 25), QPoint(35, 10), QPoint(35, 40)})
        EXPECT_TRUE(isRed(i, p.x(), p.y())) << p.x() << "," << p.y();
    EXPECT_EQ(i.pixelColor(8, 25), QColor(Qt::white));
    EXPECT_EQ(i.pixelColor(62, 25), QColor(Qt::white));
    // A white filling hides what lies under the box, though it is the page's colour.
    EXPECT_TRUE(isWhite(i, 40, 80));
    EXPECT_EQ(i.pixelColor(10, 80), QColor(Qt::black));
    // Inside frame: the wide outline stays within the corners; the plain one straddles them.
    EXPECT_TRUE(isWhite(i, 98, 25));
    // Five pixels inside the corner cover x 100 to 104, so 98 is still page and 106 already
    // filling.
    EXPECT_TRUE(isRed(i, 100, 25));
    EXPECT_TRUE(isRed(i, 104, 25));
    EXPECT_EQ(i.pixelColor(106, 25), QColor(Qt::green));
    // The plain outline is centred on x 100 and covers 98 to 102, so 104 is filling here, where
    // the inside-frame box still shows its outline.
    EXPECT_TRUE(isRed(i, 98, 65));
    EXPECT_TRUE(isRed(i, 102, 65));
    EXPECT_EQ(i.pixelColor(104, 65), QColor(Qt::green));
    // An invisible outline leaves the filling.
    EXPECT_EQ(i.pixelColor(160, 25), QColor(Qt::green));
    EXPECT_EQ(i.pixelColor(175, 25), QColor(Qt::green));
}

TEST_F(RenderTest, TextsTurnAboutTheirTopLeftCorner)
{
    // The angle is in degrees and counts anticlockwise: 90 makes the text climb, 270 makes it
    // descend. The anchor stays at the text's own top left corner, whatever the turn.
    const auto text = [](double x, double y, int angle) {
        return QStringLiteral("text:%1,%2,000000,%3,Arial,20,0,0,Wide text;\r\n").arg(mm(x), mm(y)).arg(angle);
    };
    // The anchors keep the three texts in separate parts of the picture: the flat one above row
    // 120, the climbing one below it on the left, the descending one below it on the right. Each
    // can so be measured alone.
    const QImage i = render(text(50, 60, 0) + text(100, 250, 90) + text(300, 150, 270), 400, 300);
    const QRect flat = inkIn(i, QRect(0, 0, 400, 120));
    ASSERT_FALSE(flat.isNull());
    // The first letter may begin a few pixels after the anchor because a glyph has some blank
    // space at its side.
    EXPECT_GE(flat.left(), 50);
    EXPECT_LE(flat.left(), 54);
    EXPECT_GE(flat.top(), 60);
    EXPECT_GT(flat.width(), 3 * flat.height()); // runs to the right
    const QRect up = inkIn(i, QRect(0, 121, 200, 179));
    ASSERT_FALSE(up.isNull());
    EXPECT_GT(up.height(), 3 * up.width()); // runs upwards from its anchor
    EXPECT_LE(up.bottom(), 250);
    EXPECT_GE(up.bottom(), 245);
    // Turned by 90 degrees, the top of the letters faces left. The top left corner is the anchor
    // at x 100, so the ink lies to its right; at 270 degrees it is the other way round.
    EXPECT_GE(up.left(), 100); // the letters lie to the right of the anchor
    const QRect down = inkIn(i, QRect(201, 121, 199, 179));
    ASSERT_FALSE(down.isNull());
    EXPECT_GE(down.top(), 150); // runs downwards, letters to the left
    EXPECT_LE(down.right(), 300);
}

TEST_F(RenderTest, TextRectangleFlags)
{
    // Nine rectangles in separate areas, so each flag can be judged by the ink in its own part.
    // Where text must stay inside or may run over, the space to the right is left empty.
    const QImage i = render(textRect(10, 10, 210, 60, "DT_CENTER DT_VCENTER DT_SINGLELINE", QStringLiteral("Hi"))
                                + textRect(220, 10, 390, 60, "DT_VCENTER", QStringLiteral("Top"))
                                + textRect(10, 70, 50, 90, "", QStringLiteral("WWWWWWWWWWWWWWW"))
                                + textRect(10, 100, 50, 120, "DT_NOCLIP", QStringLiteral("WWWWWWWWWWWWWWW"))
                                + textRect(10, 130, 390, 150, "DT_CALCRECT", QStringLiteral("Nothing"))
                                + textRect(10, 160, 200, 190, "", QStringLiteral("R&B"))
                                + textRect(210, 160, 390, 190, "DT_NOPREFIX", QStringLiteral("R&B"))
                                + textRect(10, 200, 390, 220, "DT_RIGHT", QStringLiteral("right"))
                                + textRect(10, 230, 90, 299, "DT_WORDBREAK", QStringLiteral("aaa bbb ccc ddd eee")),
                            400, 300);
    const QRect centred = inkIn(i, QRect(10, 10, 200, 50));
    ASSERT_FALSE(centred.isNull());
    // The rectangle's centre is ((10 + 210) / 2, (10 + 60) / 2) = (110, 35). The tolerance is
    // there because the ink of "Hi" does not fill the line's full height and width.
    EXPECT_NEAR(centred.center().x(), 110, 3);
    EXPECT_NEAR(centred.center().y(), 35, 4);
    // Vertical centring needs a single line.
    const QRect top = inkIn(i, QRect(220, 10, 170, 50));
    // The ink begins within eight pixels of the upper edge at 10. Centred text would lie around y
    // 35, as in the first rectangle.
    EXPECT_LT(top.top(), 18);
    // Clipped to the rectangle unless DT_NOCLIP.
    EXPECT_EQ(inkIn(i, QRect(52, 66, 300, 28)), QRect());
    // The measured area begins at x 52, just right of the rectangle's edge at 50, so ink found
    // here can only be text that ran over it.
    EXPECT_FALSE(inkIn(i, QRect(52, 96, 300, 28)).isNull());
    // DT_CALCRECT measures only.
    EXPECT_EQ(inkIn(i, QRect(0, 126, 400, 28)), QRect());
    // "&" shows as written; with DT_NOPREFIX the doubled one shows.
    const QRect plain = inkIn(i, QRect(10, 160, 190, 30)), doubled = inkIn(i, QRect(210, 160, 180, 30));
    // The two rectangles differ in the flag alone, so the extra width is that of a second "&".
    EXPECT_GT(doubled.width(), plain.width() + 5);
    const QRect right = inkIn(i, QRect(10, 200, 380, 20));
    // The right edge is at 390; the last letter may end up to six pixels before it.
    EXPECT_GE(right.right(), 384);
    const QRect wrapped = inkIn(i, QRect(10, 230, 80, 69));
    // The rectangle is 80 pixels wide, too narrow for the five words side by side. Ink more than
    // 35 pixels high cannot come from a single line of this size.
    EXPECT_GT(wrapped.height(), 35); // several lines
}

TEST_F(RenderTest, PicturesFittedAndNot)
{
    // 200 × 100 mm and 30 × 20 mm at 96 dpi.
    writePicture(dir.filePath(QStringLiteral("program/wide.bmp")), 756, 378, Qt::red);
    // 113 × 76 pixels at 96 dpi are 29.9 × 20.1 mm, a little smaller than the 30.5 × 20.5 mm box
    // it is placed in, so a thin white edge remains to be checked.
    writePicture(dir.filePath(QStringLiteral("user/small.jpg")), 113, 76, Qt::red, "JPEG");
    // Drawn as a printer page, which is not cleared first. The grey left around the pictures shows
    // where their white boxes end. The fit flag is written once as a word and once as a number;
    // both forms are accepted.
    const QImage i = render(QStringLiteral("picture:10,10,50,50,true,wide.bmp;\r\npicture:100,10,30.5,20.5,0,small.jpg;\r\n"),
                            600, 300, true);
    const auto px = [](double mmValue) { return int(mmValue * 96 / 25.4); };
    // Fitted: 50 × 25 mm, centred in the white 50 × 50 mm box.
    EXPECT_TRUE(isWhite(i, px(35), px(15)));
    // The box runs from 10 to 60 mm and the picture is 25 mm high, so it fills 22.5 to 47.5 mm: 24
    // and 46 are red, 15 and 49 are white, and 62 lies below the box.
    EXPECT_TRUE(isRed(i, px(35), px(24)));
    EXPECT_TRUE(isRed(i, px(11), px(46)));
    EXPECT_TRUE(isWhite(i, px(35), px(49)));
    EXPECT_EQ(i.pixelColor(px(35), px(62)), kGrey);
    EXPECT_EQ(i.pixelColor(px(8), px(35)), kGrey);
    // Not fitted: 30 × 20 mm at the box's place over a white 30.5 × 20.5 mm box.
    const QColor inside = i.pixelColor(px(115), px(20));
    // JPEG does not keep pure red exactly, hence limits instead of a comparison with the colour.
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 60);
    // The picture ends near 129.9 mm and its box at 130.5 mm, so 130.3 falls on the white edge
    // between them and 131.5 beyond the box.
    EXPECT_TRUE(isWhite(i, px(130.3), px(20)));
    EXPECT_TRUE(isWhite(i, px(115), px(30.3)));
    EXPECT_EQ(i.pixelColor(px(131.5), px(20)), kGrey);
}

TEST_F(RenderTest, PicturesNeverDrawn)
{
    // This file exists one level above both cover folders. "../outside.bmp" would therefore find
    // it, and that it is not drawn shows a refusal, not a missing file.
    writePicture(dir.filePath(QStringLiteral("outside.bmp")), 40, 40, Qt::red);
    writePicture(dir.filePath(QStringLiteral("program/shot.png")), 40, 40, Qt::red, "PNG");
    writePicture(dir.filePath(QStringLiteral("program/real.bmp")), 40, 40, Qt::red);
    // A bitmap whose header claims 100000 × 100000 pixels.
    QByteArray huge("BM", 2);
    // The file holds 70 bytes, while the size written below would need about 30 GB of pixels at 24
    // bits. The picture has to be given up on what the header claims.
    huge.resize(54 + 16);
    qToLittleEndian<quint32>(quint32(huge.size()), huge.data() + 2);
    qToLittleEndian<quint32>(54, huge.data() + 10);
    qToLittleEndian<quint32>(40, huge.data() + 14);
    qToLittleEndian<qint32>(100000, huge.data() + 18);
    qToLittleEndian<qint32>(100000, huge.data() + 22);
    qToLittleEndian<quint16>(1, huge.data() + 26);
    qToLittleEndian<quint16>(24, huge.data() + 28);
    writeFile(dir.filePath(QStringLiteral("program/huge.bmp")), huge);

    auto titled = disk(7, dir.filePath(QStringLiteral("outside.bmp")));
    // A full path written in the template itself is drawn even from outside the cover folders. The
    // same path is not drawn when it arrives through the disk's title, which is data and not part
    // of the template.
    const struct {
        QString source;
        bool drawn;
    } cases[] = {
        {QStringLiteral("real.bmp"), true},
        {dir.filePath(QStringLiteral("outside.bmp")), true},
        {QStringLiteral("missing.bmp"), false},
        {QStringLiteral("../outside.bmp"), false},
        {QStringLiteral("shot.png"), false},
        {QStringLiteral("%title%"), false}, // the disk's title names the file
        {QStringLiteral("huge.bmp"), false},
        {dir.filePath(QStringLiteral("nowhere/missing.bmp")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const QImage i = render(QStringLiteral("picture:5,5,20,20,0,%1;").arg(c.source), 200, 200, true, titled);
        // The picture begins at 5 mm, pixel 18, and is 40 pixels wide, so (30, 30) lies well
        // inside it.
        EXPECT_EQ(isRed(i, 30, 30), c.drawn);
        if (!c.drawn) { // not even its white box
            EXPECT_EQ(inkIn(i, QRect(0, 0, 200, 200)), QRect());
        }
    }
}

TEST_F(RenderTest, PicturesNamedByTheDisksDataComeFromTheCoversFolders)
{
    writePicture(dir.filePath(QStringLiteral("program/7.jpg")), 40, 40, Qt::red, "JPEG");
    writePicture(dir.filePath(QStringLiteral("user/discs/0007.bmp")), 40, 40, Qt::red);
    writePicture(dir.filePath(QStringLiteral("outside.bmp")), 40, 40, Qt::red);
    // Names built from the disk's data may point into either cover folder and its subfolders, with
    // "/" or "\" between the parts: id 7 under the format 0000 gives discs/0007.bmp. A title that
    // climbs out with ".." or is a full path draws nothing, although outside.bmp is there.
    const struct {
        QString title;
        QString source;
        bool drawn;
    } cases[] = {
        {QStringLiteral("x"), QStringLiteral("%id%.jpg"), true},
        {QStringLiteral("x"), QStringLiteral("discs/$(%id%,0000).bmp"), true},
        {QStringLiteral("discs\\0007"), QStringLiteral("%title%.bmp"), true},
        {QStringLiteral("x"), QStringLiteral("%title%.bmp"), false},
        {QStringLiteral("../outside"), QStringLiteral("%title%.bmp"), false},
        {dir.filePath(QStringLiteral("outside")), QStringLiteral("%title%.bmp"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.title + QStringLiteral(" / ") + c.source).toStdString());
        const QImage i = render(QStringLiteral("picture:5,5,20,20,0,%1;").arg(c.source), 200, 200, true, disk(7, c.title));
        const QColor middle = i.pixelColor(30, 30);
        EXPECT_EQ(middle.red() > 200 && middle.green() < 60, c.drawn);
        if (!c.drawn) { // not even its white box
            EXPECT_EQ(inkIn(i, QRect(0, 0, 200, 200)), QRect());
        }
    }
}

TEST_F(RenderTest, TheDisksOwnPicture)
{
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    red.save(&b, "JPEG");
    // The ending of the stored file name decides first, in either letter case: the same JPEG bytes
    // are drawn as "Photo.JPG" and not as "scan.png". An accepted ending is not enough either,
    // since the contents must also be readable as a picture.
    const struct {
        const char* fileName;
        QByteArray bytes;
        bool drawn;
    } cases[] = {
        {"Photo.JPG", jpeg, true},
        {"scan.png", jpeg, false},
        {"notes.bmp", QByteArray("not a picture"), false},
        {"", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        auto o = disk();
        o->setSFileName(QString::fromLatin1(c.fileName));
        o->SetSFile(c.bytes);
        const QImage i = render(QStringLiteral("picture:5,5,20,20,0,%PICTURE%;"), 200, 200, true, o);
        EXPECT_EQ(i.pixelColor(30, 30).red() > 200 && i.pixelColor(30, 30).green() < 60, c.drawn);
        if (!c.drawn) {
            // Still grey, so the white box under a picture is left out together with the picture.
            EXPECT_EQ(i.pixelColor(30, 30), kGrey);
        }
    }
}

TEST_F(RenderTest, PictureSurfacesAreClearedPrinterPagesAreNot)
{
    const QString small = line(10, 10, 20, 10, 1, "000000", 0);
    // The same template twice, with the printer flag as the one difference. Pixel (50, 50) lies
    // away from the line and shows whether the surface was cleared.
    const QImage preview = render(small, 100, 100, false);
    EXPECT_TRUE(isWhite(preview, 50, 50));
    const QImage page = render(small, 100, 100, true);
    EXPECT_EQ(page.pixelColor(50, 50), kGrey);
    EXPECT_EQ(page.pixelColor(15, 10), QColor(Qt::black));
}

TEST_F(RenderTest, ATemplateErrorIsShownOnceAndDrawsNothing)
{
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::OK);
    // Starts as true, so the check below passes only if RenderCover itself returned false.
    bool drawn = true;
    // The first line is valid and the second has a letter where a number belongs. That not even
    // the first is drawn shows that the template is read to its end before the surface is touched.
    const QImage i = render(line(10, 10, 20, 10, 1, "000000", 0) + QStringLiteral("line:0,0,x,0,1,000000,0;"), 100, 100,
                            false, disk(), &drawn);
    EXPECT_FALSE(drawn);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().front().startsWith(QStringLiteral("Script error:\r\n(Type mismatch. CODE 13)")));
    EXPECT_EQ(dialogs.shown().front().icon, tarnell::dialogs::Icon::Critical);
    EXPECT_EQ(inkIn(i, i.rect()), QRect());
    EXPECT_EQ(i.pixelColor(50, 50), kGrey); // not even cleared
}

TEST_F(RenderTest, ThePaintersStateIsKept)
{
    QImage image = BlankCover(30, 30);
    QPainter p(&image);
    // Colour, width and style all differ from what the template uses, so a pen left behind by any
    // of its elements would show in the comparison.
    QPen pen(Qt::blue, 7, Qt::DashLine);
    p.setPen(pen);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // The elements change the pen, the filling, the font and, with the text turned by 45 degrees,
    // the transform. Each must be put back before RenderCover returns, since callers go on using
    // their painter.
    const QString path = writeFile(dir.filePath(QStringLiteral("state.ctp")),
                                   (line(1, 1, 20, 1, 3, "FF0000", 2) + box(2, 2, 20, 20, 2, "00FF00", "0000FF", 6)
                                    + QStringLiteral("text:1,1,000000,45,Arial,30,1,1,x;"))
                                       .toUtf8());
    CoverSurface surface{&p, false, nullptr};
    ASSERT_TRUE(RenderCover(path, surface, disk()));
    EXPECT_EQ(p.pen(), pen);
    EXPECT_EQ(p.font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(p.transform().isIdentity());
}

namespace {

// A surface as render() makes one: grey, at 96 dpi.
QImage greySurface(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    const QImage dpi = BlankCover(0, 0);
    image.setDotsPerMeterX(dpi.dotsPerMeterX());
    image.setDotsPerMeterY(dpi.dotsPerMeterY());
    image.fill(kGrey);
    return image;
}

// Cuts off the fraction: 10 mm is 37.8 pixels and gives 37. The places checked lie far enough from
// the edges for this not to matter.
int px(double mmValue) { return int(mmValue * 96 / 25.4); }

} // namespace

TEST_F(RenderTest, ACoverIsReadAndDrawnOnAnotherThreadFromThatThreadsOwnState)
{
    // As the cover maker has it done: read and drawn on another thread, from
    // that thread's own template state (this thread's stays as it was), the
    // drives found by a list read on this one. The same picture as here.
    tarnell::test::FakeVolumes volumes;
    // The template names the drive as E:, while the file is written below the folder that addDrive
    // returns. The picture is found only if E: is looked up in the list of drives.
    const QString root = volumes.addDrive(QLatin1Char('E'), tarnell::volumes::TypeRemovable, {QStringLiteral("STICK"), 1234});
    writePicture(root + QStringLiteral("/logo.bmp"), 40, 40, Qt::red);
    writePicture(dir.filePath(QStringLiteral("program/frame.jpg")), 40, 40, Qt::green, "JPEG");
    const QString path = writeFile(dir.filePath(QStringLiteral("thread.ctp")),
                                   (box(0, 0, 150, 150, 1, "000000", "FFFFFF", 0)
                                    + QStringLiteral("picture:5,5,10,10,0,E:\\logo.bmp;\r\npicture:20,5,10,10,0,frame.jpg;\r\n"
                                                     "text:5,45,0000FF,30,Arial,12,1,0,%title%;\r\n"))
                                       .toUtf8());
    QImage here = greySurface(200, 200);
    {
        QPainter p(&here);
        CoverSurface surface{&p, false, nullptr};
        ASSERT_TRUE(RenderCover(path, surface, disk()));
    }
    // Proves that the reference picture shows both pictures. Without this, two surfaces that both
    // lack them would compare equal below.
    ASSERT_TRUE(isRed(here, px(10), px(10))) << "the picture on the drive";
    ASSERT_GT(here.pixelColor(px(25), px(10)).green(), 200);

    // Marks this thread's template state with values the worker's template does not produce:
    // another disk, three empty elements and a last index of 2. If the worker wrote to this state,
    // the checks at the end would see other values.
    const DiskScope mine(disk(99, QStringLiteral("Mine")));
    CoverElements.assign(3, CoverElement());
    LastCoverElement = 2;
    QImage there = greySurface(200, 200);
    // Not empty from the start, so the later check passes only if DrawCover ran and returned an
    // empty message.
    QString message = QStringLiteral("not drawn");
    // The list of drives is read while the lambda is built, still on this thread, and travels
    // inside it. The Snapshot made from it must live on the worker for as long as the drawing
    // runs.
    std::thread worker([&, drives = tarnell::volumes::drives()] {
        const tarnell::volumes::Snapshot onThisThread(drives);
        QPainter p(&there);
        message = DrawCover(path, p, false, disk());
        p.end();
        ForgetCover();
    });
    // The worker writes to the image and the message without a lock, so neither may be read before
    // it has been joined.
    worker.join();
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    // Compares every pixel, the turned text included, so fonts and smoothing must also come out
    // the same on both threads.
    EXPECT_EQ(there, here);
    EXPECT_EQ(CoverDataObject->sTitle(), QStringLiteral("Mine"));
    EXPECT_EQ(LastCoverElement, 2);
    EXPECT_EQ(CoverElements.size(), 3u);
}

TEST_F(RenderTest, AStopEndsTheReadingOrTheDrawing)
{
    // The disk's picture is drawn by a child that waits (a script standing in
    // for a metafile that keeps its drawing busy). Asked to stop meanwhile, the
    // drawing gives up the picture and draws no later element; what came
    // before stays. Asked before it begins, nothing is read or drawn.
    QTemporaryDir scripts;
    const QString program = scripts.filePath(QStringLiteral("drawer.sh"));
    const QString pidFile = scripts.filePath(QStringLiteral("pid"));
    // The shell notes its own process id and then becomes the sleep through exec, so the id in the
    // file stays that of the child to be stopped. Ten minutes outlast the longest wait below, so
    // the child cannot end by itself first.
    writeFile(program, QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 600\n").arg(pidFile).toUtf8());
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    metafile::SetDrawingProgram(program);
    auto o = disk();
    o->setSFileName(QStringLiteral("poster.jpg"));
    // The name has an accepted picture ending while the bytes are a metafile, and it is the bytes
    // that send the picture to the drawing program.
    o->SetSFile(wmftest::rectangleMetafile(1440, 1440, 0x00C800));
    // One element before the picture and one after it, each in its own area: red at 0 to 10 mm,
    // the picture at 20 to 30 mm, blue at 40 to 50 mm.
    const QString path = writeFile(dir.filePath(QStringLiteral("stopped.ctp")),
                                   QStringLiteral("box:0,0,10,10,1,FF0000,FF0000,0;\r\npicture:20,20,10,10,0,%picture%;\r\n"
                                                  "box:40,40,50,50,1,0000FF,0000FF,0;\r\n")
                                       .toUtf8());
    tarnell::report::InstallFontSubstitutions();
    std::stop_source stop;
    QImage image = greySurface(200, 200);
    QString message = QStringLiteral("not drawn");
    std::thread worker([&] {
        QPainter p(&image);
        message = DrawCover(path, p, false, o, stop.get_token());
        p.end();
        ForgetCover();
    });
    // However the test ends: the drawing stopped, its thread joined, the drawing program put back.
    const auto ended = qScopeGuard([&] {
        // An ASSERT below can leave the test early, and destroying a thread that is still joinable
        // ends the program. This guard is declared after the worker, so it runs before the
        // thread's destructor; the stop comes first, or the join would wait for the sleeping
        // child.
        stop.request_stop();
        if (worker.joinable())
            worker.join();
        metafile::SetDrawingProgram(QString());
    });
    // Waits for contents and not just for the file, because the shell creates it empty before
    // writing the id. From then on the child is known to run, so the stop arrives in the middle of
    // the drawing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(pidFile).size() > 0; }, 60000)) << "the picture is being drawn";
    stop.request_stop();
    worker.join();
    // A stop is not an error: the message stays empty just as after a finished drawing.
    EXPECT_TRUE(message.isEmpty());
    EXPECT_TRUE(isRed(image, px(5), px(5))) << "drawn before";
    EXPECT_TRUE(isWhite(image, px(25), px(25))) << "no picture, not even its white box: the cleared surface";
    EXPECT_TRUE(isWhite(image, px(45), px(45))) << "not drawn after";
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    // Signal 0 sends nothing and asks only whether the process exists. A child that was killed but
    // not waited for would still be found, so a failing call shows that it was reaped too. An
    // unreadable id would become 0, for which the call succeeds and the check fails.
    EXPECT_NE(::kill(pid_t(pid.readAll().trimmed().toLongLong()), 0), 0) << "the child was stopped and reaped";

    std::stop_source before;
    before.request_stop();
    QImage untouched = greySurface(200, 200);
    {
        QPainter p(&untouched);
        EXPECT_TRUE(DrawCover(path, p, false, o, before.get_token()).isEmpty());
    }
    // The index of the last element is -1 when there are none; the three elements of this template
    // would make it 2. The worker's reading went into its own thread's state and does not count
    // here.
    EXPECT_EQ(LastCoverElement, -1) << "nothing read";
    // The template has red and blue boxes, so an empty result means that neither was painted.
    EXPECT_EQ(inkIn(untouched, untouched.rect()), QRect()) << "nothing drawn";
}
