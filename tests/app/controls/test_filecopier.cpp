/*
 * Checks a widget that copies and moves files in chunks and draws its own progress bar. The
 * drawing tests count the pixels of the bar's image by colour and side. The file tests work in
 * folders that stand for simulated drives, whose free space and identity decide whether there is
 * room and whether a move has to copy. CopyProgress is sent while a copy is under way, so the
 * tests use it to look at temporary files or to cancel. Throughout, the result code is checked
 * together with what is left on disk.
 */
#include "app/controls/filecopier.h"

#include "tests/support/fakevolumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Returns nothing because ASSERT_TRUE needs a void function; a failure leaves put but not the test
// that called it. The file is closed on return, so its bytes are on disk before a copy reads them.
void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file gives "<missing>", so it cannot be mistaken for an empty one. The check of the
// copied empty file depends on this.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A drive with plenty of room, whose folder the tests copy within.
struct Drive {
    // Sets up drive E with 1 GiB free, far more than the tests write. A test can add further
    // drives through volumes, and root is the folder the files go into.
    Drive()
    {
        tarnell::test::FakeVolumes::Medium m;
        m.label = QStringLiteral("DATA");
        m.serial = 1234;
        m.freeBytes = qint64(1) << 30;
        root = volumes.addDrive(QLatin1Char('E'), tarnell::volumes::TypeFixed, m);
    }
    QString path(const char* name) const { return QDir(root).filePath(QString::fromLatin1(name)); }
    tarnell::test::FakeVolumes volumes;
    QString root;
};

// The colour at the bar's left edge: navy when anything is filled.
QColor bar(const FileCopier& c) { return c.image().isNull() ? QColor(Qt::white) : c.image().pixelColor(1, 0); }

// The pixels of a drawn bar, counted by where they lie and what they are.
struct Pixels {
    // Left and right are seen from the edge given to count. A pixel that is neither exactly navy
    // nor exactly white goes into other, which shows smoothed or wrong colours.
    int navyLeft = 0, whiteLeft = 0, navyRight = 0, whiteRight = 0, other = 0;
    // The backdrop beside the text, at the top edge: navy where filled.
    bool filledAtLeft = false, filledAtRight = false;
};

// Columns below edge count as left: with an edge of 200 in a bar 400 wide these are 0 to 199, and
// an edge of 400 puts the whole bar on the left.
Pixels count(const QImage& img, int edge)
{
    const QColor navy(0, 0, 0x80);
    Pixels p;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const bool left = x < edge;
            if (c == navy)
                ++(left ? p.navyLeft : p.navyRight);
            else if (c == QColor(Qt::white))
                ++(left ? p.whiteLeft : p.whiteRight);
            else
                ++p.other;
        }
    }
    // Taken one pixel in from either side in the top row, away from the centred text, so they show
    // the backdrop and not a letter.
    p.filledAtLeft = img.pixelColor(1, 0) == navy;
    p.filledAtRight = img.pixelColor(img.width() - 2, 0) == navy;
    return p;
}

} // namespace

TEST(FileCopier, DisplayShowsThePercentageAndInvertsTextUnderTheBar)
{
    // As the merge window has its bars: navy text and fill on white.
    FileCopier bar;
    // At 400 pixels wide, 50 percent ends exactly at column 200, the edge the counts below use.
    bar.resize(400, 20);
    const int half = 200;

    bar.UpdateDisplay(0, QString());
    Pixels p = count(bar.image(), half);
    EXPECT_FALSE(p.filledAtLeft) << "nothing filled at 0";
    EXPECT_EQ(p.other, 0) << "two colours only";
    EXPECT_GT(p.navyLeft + p.navyRight, 0) << "\"0 %\" in the text colour";

    // At 50 the text "50 % done" spans the edge: white on navy to the left,
    // navy on white to the right.
    bar.UpdateDisplay(50, QStringLiteral("done"));
    p = count(bar.image(), half);
    EXPECT_TRUE(p.filledAtLeft);
    EXPECT_FALSE(p.filledAtRight);
    EXPECT_EQ(p.other, 0);
    EXPECT_GT(p.whiteLeft, 0) << "text under the bar turns white";
    EXPECT_GT(p.navyRight, 0) << "text outside the bar keeps its colour";

    bar.UpdateDisplay(100, QStringLiteral("done"));
    // The whole width is filled, so the edge is put at 400 and all the text has to appear as white
    // on the left.
    p = count(bar.image(), 400);
    EXPECT_TRUE(p.filledAtLeft);
    EXPECT_TRUE(p.filledAtRight) << "filled over the whole width";
    EXPECT_GT(p.whiteLeft, 0) << "\"100 % done\" shows white on the bar";
    EXPECT_EQ(p.other, 0);

    // The text is centred: as much of it on either side of the middle.
    bar.UpdateDisplay(0, QStringLiteral("done"));
    const Pixels t = count(bar.image(), half);
    // Letters differ in shape, so the halves need not be equal: with 400 navy pixels in all, the
    // two sides may differ by up to 100.
    EXPECT_NEAR(t.navyLeft, t.navyRight, (t.navyLeft + t.navyRight) / 4);

    bar.setShowText(false);
    bar.UpdateDisplay(50, QString());
    p = count(bar.image(), half);
    // Without text the counts are exact: 200 columns of 20 rows make 4,000 navy pixels on the left
    // and as many white ones on the right.
    EXPECT_EQ(p.navyLeft, half * 20) << "filled, without text";
    EXPECT_EQ(p.whiteRight, half * 20) << "no text when ShowText is off";
}

TEST(FileCopier, TheDrawingSurvivesAResize)
{
    FileCopier bar;
    bar.setShowText(false);
    bar.resize(100, 20);
    bar.show();
    bar.UpdateDisplay(100, QString());
    bar.resize(150, 20);
    EXPECT_EQ(bar.image().size(), QSize(150, 20));
    // Column 99 is the last of the old width and has to keep its fill; column 100 is the first one
    // added by the resize.
    EXPECT_EQ(bar.image().pixelColor(99, 10), QColor(0, 0, 0x80));
    EXPECT_EQ(bar.image().pixelColor(100, 10), QColor(Qt::white)) << "new room shows the background";
}

TEST(FileCopier, CopiesInChunksThroughATemporaryFile)
{
    Drive d;
    FileCopier c;
    const QString src = d.path("src.bin");
    const QString dst = d.path("b.dat");
    put(src, "0123456789");
    // Takes the first temporary name, b.dat1.tmp, so the copy has to move on to b.dat2.tmp and
    // must leave this file as it is.
    put(dst + QStringLiteral("1.tmp"), "someone else's");
    QSignalSpy progress(&c, &FileCopier::CopyProgress);
    QStringList seenTemporaries;
    // Runs inside xCopyFile whenever progress is reported, the moment at which the temporary file
    // can be seen.
    QObject::connect(&c, &FileCopier::CopyProgress, [&] {
        seenTemporaries << QDir(d.root).entryList({QStringLiteral("b.dat*.tmp")}, QDir::Files);
    });
    EXPECT_EQ(c.xCopyFile(src, dst, 4, false), FileCopier::Done);
    EXPECT_EQ(bytesOf(dst), QByteArray("0123456789"));
    // Ten bytes in chunks of 4 are written as 4, 4 and 2. Progress is reported between chunks,
    // hence twice.
    ASSERT_EQ(progress.size(), 2) << "after 4 and 8 bytes, not after the last chunk";
    EXPECT_EQ(progress[0][7].toDouble(), 4.0);
    EXPECT_EQ(progress[1][5].toDouble(), 2.0);
    EXPECT_TRUE(seenTemporaries.contains(QStringLiteral("b.dat2.tmp"))) << "the next free number";
    EXPECT_EQ(bytesOf(dst + QStringLiteral("1.tmp")), QByteArray("someone else's"));

    EXPECT_EQ(c.xCopyFile(d.path("missing"), dst, 4, true), FileCopier::NoSource);
    put(src, "new");
    EXPECT_EQ(c.xCopyFile(src, dst, 4, false), FileCopier::TargetExists);
    EXPECT_EQ(bytesOf(dst), QByteArray("0123456789")) << "both files untouched";
    // With a chunk size of 0 a copy could never advance, so it has to fail. Other tests use this
    // to make a copy fail on purpose.
    EXPECT_EQ(c.xCopyFile(src, dst, 0, true), FileCopier::Failed) << "no chunk size for a non-empty file";
    EXPECT_FALSE(QFile::exists(dst + QStringLiteral("2.tmp")));

    const QString empty = d.path("empty.bin");
    put(empty, "");
    // Drops the signals of the earlier copies, so that the check for none below concerns the empty
    // file alone.
    progress.clear();
    EXPECT_EQ(c.xCopyFile(empty, d.path("empty.copy"), 4, false), FileCopier::Done);
    EXPECT_EQ(bytesOf(d.path("empty.copy")), QByteArray());
    EXPECT_TRUE(progress.isEmpty());
}

TEST(FileCopier, CancelFromTheProgressEventLeavesNothing)
{
    Drive d;
    FileCopier c;
    put(d.path("src.bin"), QByteArray(100, 'x'));
    // The signal is tied to CancelCopy of the same object, so the cancel arrives while xCopyFile
    // is still running, after the first 10 of 100 bytes.
    QObject::connect(&c, &FileCopier::CopyProgress, &c, &FileCopier::CancelCopy);
    EXPECT_EQ(c.xCopyFile(d.path("src.bin"), d.path("dst.bin"), 10, false), FileCopier::Cancelled);
    EXPECT_FALSE(QFile::exists(d.path("dst.bin")));
    EXPECT_EQ(QDir(d.root).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
}

TEST(FileCopier, AFailedCopyNeverCostsTheOldTarget)
{
    Drive d;
    FileCopier c;
    put(d.path("src.bin"), "new content");
    put(d.path("dst.bin"), "old content");
    EXPECT_EQ(c.xCopyFile(d.path("src.bin"), d.path("dst.bin"), 0, true), FileCopier::Failed);
    EXPECT_EQ(bytesOf(d.path("dst.bin")), QByteArray("old content"));

    QObject::connect(&c, &FileCopier::CopyProgress, &c, &FileCopier::CancelCopy);
    // The 11 bytes take three chunks of 4, so progress is reported, and the copy cancelled, before
    // the new content is complete.
    EXPECT_EQ(c.xCopyFile(d.path("src.bin"), d.path("dst.bin"), 4, true), FileCopier::Cancelled);
    EXPECT_EQ(bytesOf(d.path("dst.bin")), QByteArray("old content"));
    // Otherwise the next copy would be cancelled as well.
    QObject::disconnect(&c, &FileCopier::CopyProgress, &c, &FileCopier::CancelCopy);

    EXPECT_EQ(c.xCopyFile(d.path("src.bin"), d.path("dst.bin"), 4, true), FileCopier::Done);
    EXPECT_EQ(bytesOf(d.path("dst.bin")), QByteArray("new content")) << "replaced once the copy is complete";

    // A copy that cannot be put in its place fails, and leaves no temporary file.
    QDir(d.root).mkpath(QStringLiteral("folder/inside"));
    // A folder that is not empty cannot be replaced by a file, so the copy succeeds as far as the
    // temporary file and fails at the last step, after which that file has to be removed.
    EXPECT_EQ(c.xCopyFile(d.path("src.bin"), d.path("folder"), 4, true), FileCopier::Failed);
    EXPECT_TRUE(QFileInfo(d.path("folder")).isDir());
    EXPECT_EQ(QDir(d.root).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
}

TEST(FileCopier, MovesKeepTheSourceUntilTheTargetIsInPlace)
{
    Drive d;
    tarnell::test::FakeVolumes::Medium other;
    other.serial = 77;
    other.freeBytes = qint64(1) << 30;
    // Drive G has its own serial number, so a move from E to G cannot be a plain rename and has to
    // copy and then delete the source.
    const QString far = d.volumes.addDrive(QLatin1Char('G'), tarnell::volumes::TypeFixed, other);
    FileCopier c;
    put(d.path("a.bin"), "0123456789");
    QSignalSpy progress(&c, &FileCopier::CopyProgress);
    const QString there = QDir(far).filePath(QStringLiteral("a.bin"));
    EXPECT_EQ(c.xMoveFile(d.path("a.bin"), there, 4, false), FileCopier::Done);
    EXPECT_EQ(progress.size(), 2) << "another drive: copied in chunks";
    EXPECT_FALSE(QFile::exists(d.path("a.bin")));
    EXPECT_EQ(bytesOf(there), QByteArray("0123456789"));

    // A failed copy to another drive keeps the source (and an old target).
    put(d.path("b.bin"), "payload");
    put(QDir(far).filePath(QStringLiteral("b.bin")), "old");
    // The chunk size of 0 makes the copy fail, which must happen before the source is deleted or
    // the old target touched.
    EXPECT_EQ(c.xMoveFile(d.path("b.bin"), QDir(far).filePath(QStringLiteral("b.bin")), 0, true), FileCopier::Failed);
    EXPECT_EQ(bytesOf(d.path("b.bin")), QByteArray("payload"));
    EXPECT_EQ(bytesOf(QDir(far).filePath(QStringLiteral("b.bin"))), QByteArray("old"));

    // Within one drive with OvrWrite the target is replaced in one step.
    put(d.path("c.bin"), "old");
    // The chunk size of 0 does no harm here: within one drive the file is renamed and no chunks
    // are read. b.bin is still there because the move before it failed.
    EXPECT_EQ(c.xMoveFile(d.path("b.bin"), d.path("c.bin"), 0, true), FileCopier::Done);
    EXPECT_EQ(bytesOf(d.path("c.bin")), QByteArray("payload"));
    EXPECT_FALSE(QFile::exists(d.path("b.bin")));
    EXPECT_EQ(bar(c), QColor(Qt::white)) << "100 %, then 0 %";
}

TEST(FileCopier, MoveWithinOneFileSystemAndTheSpaceCheck)
{
    Drive d;
    FileCopier c;
    put(d.path("a.bin"), "payload");
    QSignalSpy progress(&c, &FileCopier::CopyProgress);
    EXPECT_EQ(c.xMoveFile(d.path("a.bin"), d.path("b.bin"), 2, false), FileCopier::Done);
    EXPECT_FALSE(QFile::exists(d.path("a.bin")));
    EXPECT_EQ(bytesOf(d.path("b.bin")), QByteArray("payload"));
    EXPECT_TRUE(progress.isEmpty()) << "a move within one file system copies nothing";

    tarnell::test::FakeVolumes::Medium small;
    small.serial = 99;
    // Three bytes are free, too few for the seven bytes of "payload".
    small.freeBytes = 3;
    const QString tight = d.volumes.addDrive(QLatin1Char('F'), tarnell::volumes::TypeFixed, small);
    EXPECT_EQ(c.xMoveFile(d.path("b.bin"), QDir(tight).filePath(QStringLiteral("b.bin")), 2, false), FileCopier::NoSpace);
    EXPECT_EQ(c.xCopyFile(d.path("b.bin"), QDir(tight).filePath(QStringLiteral("b.bin")), 2, false), FileCopier::NoSpace);
    EXPECT_TRUE(QFile::exists(d.path("b.bin")));
    EXPECT_FALSE(QFile::exists(QDir(tight).filePath(QStringLiteral("b.bin"))));

    // A move within the full drive copies nothing, so it needs no room.
    put(QDir(tight).filePath(QStringLiteral("big.bin")), "0123456789");
    // The free space is simulated, so writing the ten bytes above worked although only three are
    // reported free. The move has to succeed without asking for room, while the copy after it
    // needs ten bytes and is refused.
    EXPECT_EQ(c.xMoveFile(QDir(tight).filePath(QStringLiteral("big.bin")), QDir(tight).filePath(QStringLiteral("moved.bin")),
                          2, false),
              FileCopier::Done);
    EXPECT_EQ(bytesOf(QDir(tight).filePath(QStringLiteral("moved.bin"))), QByteArray("0123456789"));
    EXPECT_EQ(c.xCopyFile(QDir(tight).filePath(QStringLiteral("moved.bin")), QDir(tight).filePath(QStringLiteral("copy.bin")),
                          2, false),
              FileCopier::NoSpace)
        << "a copy within it still does";
}
