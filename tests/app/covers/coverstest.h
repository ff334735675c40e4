/*
 * Shared helpers for the cover tests: sample track and film description blocks, a ready disk
 * object, and small files and pictures on disk. Placeholders read the current disk from globals in
 * modCover, so a test holds a DiskScope for as long as it calls ReplaceFields. The scope sets
 * those globals when built and clears the disk at its end.
 */
#pragma once

#include "app/covers/coverfields.h"
#include "dataobjects/dataobjects.h"
#include "tests/support/localescope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace coverstest {

using tarnell::test::LocaleScope;

inline QLocale german() { return QLocale(QLocale::German, QLocale::Germany); }
inline QLocale english() { return QLocale(QLocale::English, QLocale::UnitedStates); }

// An audio disc's track block as the disk details write it.
inline QString audioBlock(int tracks, const QString& time = QStringLiteral("4:05"))
{
    QString stack, rows;
    for (int i = 1; i <= tracks; ++i) {
        // Two digits with a leading zero, as the tag names need: track 3 becomes 03, giving
        // TRACK03_NAME and the line "03) Song 03 - 4:05".
        const QString nn = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        stack += (i > 1 ? QStringLiteral("\r\n") : QString()) + nn + QStringLiteral(") Song ") + nn + QStringLiteral(" - ") + time;
        rows += QStringLiteral("<TRACK%1_NAME>Song %1</TRACK%1_NAME><TRACK%1_TIME>%2</TRACK%1_TIME>\r\n").arg(nn, time);
    }
    return QStringLiteral("Artist - Album\r\nGenre: Jazz, Year: 1959\r\n\r\n\r\n<TARNELL_FREEDB_TRACK_INFO_DATA>\r\n"
                          "<ARTIST>Miles</ARTIST>\r\n<ALBUM>Kind of Blue</ALBUM>\r\n<YEAR>1959</YEAR>\r\n"
                          "<GENRE>Jazz</GENRE>\r\n<TRACK_STACK>")
        + stack + QStringLiteral("</TRACK_STACK>\r\n") + rows + QStringLiteral("\r\n</TARNELL_FREEDB_TRACK_INFO_DATA>");
}

// A film's description block as the movie plug-in writes it.
inline QString movieBlock()
{
    // The two control characters in NOTE work only because "n" and "<" are no hex digits; a letter
    // from a to f right after them would be read as part of the escape.
    return QStringLiteral("<QLXMovieDescriptor>\r\n<TITLE>Alien</TITLE><YEAR>1979</YEAR><DIRECTOR>Ridley Scott</DIRECTOR>"
                          "<NOTE>a \x01note\x02</NOTE>\r\n</QLXMovieDescriptor>");
}

// Leaves the loan fields, file name and description unset, so tests add only what they need.
inline std::shared_ptr<TarnellDataObjects::kvrDataObject> disk(qint32 id = 7, const QString& title = QStringLiteral("Holiday 2003"))
{
    auto o = std::make_shared<TarnellDataObjects::kvrDataObject>();
    o->setSID(id);
    o->setSTitle(title);
    o->setSCategory(QStringLiteral("Photos"));
    o->setSDate(QStringLiteral("3/4/2026 10:20:30 AM"));
    o->setSDiskType(QStringLiteral("CD-ROM"));
    o->setSFiles(QStringLiteral("12"));
    o->setSSize(QStringLiteral("1.50 KB"));
    o->setSSerialNumber(QStringLiteral("1001"));
    return o;
}

// Puts the disk in place for ReplaceFields, outside size-only reads, while it lives.
class DiskScope {
public:
    explicit DiskScope(std::shared_ptr<TarnellDataObjects::_kvrDataObject> o)
    {
        modCover::CoverDataObject = std::move(o);
        modCover::SizeOnlyMode = false;
    }
    // Clears the global rather than restoring an earlier disk, so scopes must not overlap: the end
    // of an inner one would leave the outer one without its disk.
    ~DiskScope() { modCover::CoverDataObject.reset(); }
    // A copy would clear the global at its own end, while the first scope is still in use.
    DiskScope(const DiskScope&) = delete;
    DiskScope& operator=(const DiskScope&) = delete;
};

inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed expectation marks the test but does not leave the function, so the path is returned
    // either way.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    return path;
}

// A solid picture file of that size in pixels.
inline QString writePicture(const QString& path, int width, int height, QColor colour, const char* format = "BMP")
{
    // With the default BMP format the pixels are stored without loss, so tests can compare colours
    // exactly; a lossy format may shift them.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(image.save(path, format)) << path.toStdString();
    return path;
}

} // namespace coverstest
