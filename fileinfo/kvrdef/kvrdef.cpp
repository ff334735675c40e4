/*
 * Answers the detail note of a file. The index passed to fileInfo picks the reader, and that
 * reader's text is returned unchanged: AVI and WAVE go to AviInfo, both picture patterns to
 * EXIF_DATA, and MP3 to Mp3Text below, which sets tag and header values out as labelled lines.
 */
#include "fileinfo/kvrdef/kvrdef.h"

#include "fileinfo/kvrdef/aviinfo.h"
#include "fileinfo/kvrdef/exifdata.h"
#include "fileinfo/mp3values.h"
#include "fileinfo/texts.h"

namespace KVRDEF {

FileINFO::FileINFO()
    : FileInfoPlugin({QStringLiteral(".AVI"), QStringLiteral(".WAV"), QStringLiteral(".MP3"),
                      QStringLiteral(".JPG;*.JPEG;*.JPE"), QStringLiteral(".TIF;*.TIFF")},
                     {KVRDEF_VERSION_MAJOR, KVRDEF_VERSION_MINOR, KVRDEF_VERSION_REVISION},
                     QStringLiteral("QLX KVRDEF PLUGIN"))
{
}

QString FileINFO::fileInfo(const QString& path, qint16 index)
{
    // The cases follow the order of the constructor's patterns: ".MP3" stands third there, so it
    // is 2 here. Change both together.
    switch (index) {
    case 0:
        return AviInfo::AviText(path);
    case 1:
        return AviInfo::WaveText(path);
    case 2:
        return Mp3Text(path, codePage());
    case 3:
    case 4:
        return EXIF_DATA::PictureText(EXIF_DATA::ReadExifData(path, {codePage(), {}}));
    default:
        return {};
    }
}

QString Mp3Text(const QString& path, const QString& codePage)
{
    const std::optional<fileinfo::Mp3Values> mp3 = fileinfo::readMp3(path, codePage);
    // The header is tested separately because readMp3 also succeeds on a tag alone.
    if (!mp3 || !mp3->header)
        return {};
    // Both references point into objects held by the shared pointers in mp3, so mp3 has to live
    // until the lines are built.
    const Tagwell::cID3Tags& tags = *mp3->tags;
    const Tagwell::cMPEGHeader& header = *mp3->header;
    return fileinfo::joinLines({
        QStringLiteral("MP3 ID3TAGV1x.or.2x INFO:"),
        fileinfo::dashes(),
        QStringLiteral("Artist: ") + tags.Artist(),
        QStringLiteral("Album: ") + tags.Album(),
        QStringLiteral("Title: ") + tags.Title(),
        QStringLiteral("Genre: ") + tags.Genre(),
        QStringLiteral("Year: ") + tags.Year(),
        QStringLiteral("Comments: ") + tags.Comments(),
        QString(),
        QStringLiteral("Header information:"),
        fileinfo::dashes(),
        QStringLiteral("Layer:") + header.Layer(),
        QStringLiteral("Bitrate: ") + QString::number(header.Bitrate()),
        QStringLiteral("Frequency: ") + QString::number(header.Frequency()),
        QStringLiteral("Duration: ") + QString::number(header.Duration()) + QStringLiteral(" seconds."),
        QStringLiteral("Mode:") + header.Mode(),
    });
}

} // namespace KVRDEF
