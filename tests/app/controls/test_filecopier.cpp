#include "app/controls/filecopier.h"

#include "tests/support/fakevolumes.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A drive with plenty of room, whose folder the tests copy within.
struct Drive {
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

} // namespace

TEST(FileCopier, DisplayShowsThePercentageAndInvertsTextUnderTheBar)
{
    FileCopier bar;
    bar.resize(200, 20);
    bar.UpdateDisplay(0, QString());
    const QImage empty = bar.image();
    EXPECT_EQ(empty.pixelColor(2, 2), QColor(Qt::white)) << "nothing filled at 0";

    bar.UpdateDisplay(100, QStringLiteral("done"));
    EXPECT_EQ(bar.image().pixelColor(2, 2), QColor(0, 0, 0x80)) << "filled over the whole width";

    // At 50 the text spans the edge: navy on white to the right, white on navy to the left.
    bar.UpdateDisplay(50, QString());
    const QImage img = bar.image();
    int navyRight = 0, whiteLeft = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (x >= 100 && c == QColor(0, 0, 0x80))
                ++navyRight;
            if (x < 100 && c == QColor(Qt::white))
                ++whiteLeft;
        }
    }
    EXPECT_GT(navyRight, 0) << "text outside the bar keeps its colour";
    EXPECT_GT(whiteLeft, 0) << "text under the bar turns white";

    bar.setShowText(false);
    bar.UpdateDisplay(50, QString());
    for (int x = 100; x < 200; ++x)
        ASSERT_EQ(bar.image().pixelColor(x, 10), QColor(Qt::white)) << "no text when ShowText is off";
}

TEST(FileCopier, CopiesInChunksThroughATemporaryFile)
{
    Drive d;
    FileCopier c;
    const QString src = d.path("src.bin");
    const QString dst = d.path("b.dat");
    put(src, "0123456789");
    put(dst + QStringLiteral("1.tmp"), "someone else's");
    QSignalSpy progress(&c, &FileCopier::CopyProgress);
    QStringList seenTemporaries;
    QObject::connect(&c, &FileCopier::CopyProgress, [&] {
        seenTemporaries << QDir(d.root).entryList({QStringLiteral("b.dat*.tmp")}, QDir::Files);
    });
    EXPECT_EQ(c.xCopyFile(src, dst, 4, false), FileCopier::Done);
    EXPECT_EQ(bytesOf(dst), QByteArray("0123456789"));
    ASSERT_EQ(progress.size(), 2) << "after 4 and 8 bytes, not after the last chunk";
    EXPECT_EQ(progress[0][7].toDouble(), 4.0);
    EXPECT_EQ(progress[1][5].toDouble(), 2.0);
    EXPECT_TRUE(seenTemporaries.contains(QStringLiteral("b.dat2.tmp"))) << "the next free number";
    EXPECT_EQ(bytesOf(dst + QStringLiteral("1.tmp")), QByteArray("someone else's"));

    EXPECT_EQ(c.xCopyFile(d.path("missing"), dst, 4, true), FileCopier::NoSource);
    put(src, "new");
    EXPECT_EQ(c.xCopyFile(src, dst, 4, false), FileCopier::TargetExists);
    EXPECT_EQ(bytesOf(dst), QByteArray("0123456789")) << "both files untouched";
    EXPECT_EQ(c.xCopyFile(src, dst, 0, true), FileCopier::Failed) << "no chunk size for a non-empty file";
    EXPECT_FALSE(QFile::exists(dst + QStringLiteral("2.tmp")));

    const QString empty = d.path("empty.bin");
    put(empty, "");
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
    QObject::connect(&c, &FileCopier::CopyProgress, &c, &FileCopier::CancelCopy);
    EXPECT_EQ(c.xCopyFile(d.path("src.bin"), d.path("dst.bin"), 10, false), FileCopier::Cancelled);
    EXPECT_FALSE(QFile::exists(d.path("dst.bin")));
    EXPECT_EQ(QDir(d.root).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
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
    small.freeBytes = 3;
    const QString tight = d.volumes.addDrive(QLatin1Char('F'), tarnell::volumes::TypeFixed, small);
    EXPECT_EQ(c.xMoveFile(d.path("b.bin"), QDir(tight).filePath(QStringLiteral("b.bin")), 2, false), FileCopier::NoSpace);
    EXPECT_TRUE(QFile::exists(d.path("b.bin")));
}
