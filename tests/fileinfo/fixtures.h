#pragma once

// Test files for the file-information plug-ins: made by Debian's tools (lame,
// sox, exiftool) or byte by byte where a test needs fields no tool writes.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace fixtures {

// Runs a program; an empty text when it ran and succeeded, else what went wrong.
QString run(const QString& program, const QStringList& args, QByteArray* output = nullptr);

class Folder {
public:
    Folder();
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir dir_;
};

QByteArray le16(quint32 v);
QByteArray le32(quint32 v);
QByteArray chunk(const QByteArray& id, const QByteArray& data);
QByteArray list(const QByteArray& type, const QByteArray& id, const QByteArray& children);

// An AVI file with the main header, stream lists, a "movi" list and an index.
struct AviStream {
    QByteArray type = "vids";
    qint32 scale = 1001;
    qint32 rate = 30000;
    qint32 length = 3;
    quint32 compression = 0;    // video: biCompression (a FOURCC or BI_RGB 0); audio: wFormatTag
};
struct IndexEntry {
    QByteArray id;              // "00dc", "01wb"
    quint32 flags = 0x10;       // AVIIF_KEYFRAME
};
struct Avi {
    quint32 microSecPerFrame = 33367;
    quint32 flags = 0x110;      // has index, interleaved
    quint32 totalFrames = 3;
    qint32 width = 640;
    qint32 height = 480;
    std::vector<AviStream> streams {AviStream {}};
    std::vector<IndexEntry> index {{"00dc"}, {"00dc", 0}, {"00dc", 0}};
    bool withIndex = true;
    QByteArray bytes() const;
};

// A crafted AVI: the main header and `lists` stream lists, each holding
// `empties` empty chunks (eight zero bytes) before its stream header, as a
// file holds them to make a reader walk chunk by chunk.
QByteArray aviOfManyStreamLists(int lists, int empties);
// The start of a crafted AVI of `size` bytes whose index runs from behind the
// headers to the end of the file: the caller writes it and extends the file
// to `size` (a sparse file of zeros).
QByteArray aviWithIndexToTheEnd(qint64 size);

// A small uncompressed grey TIFF with its resolution and nothing else.
QByteArray tiff(int width, int height);

// A directory entry of an Exif block: data holds the value's bytes
// (little-endian), stored in the entry when they fit in four, else behind
// the directories.
struct TiffEntry {
    quint16 tag, type;
    quint32 count;
    QByteArray data;
};
// A directory of a little-endian TIFF with these entries and a link of 0 to
// the next one: a value of more than four bytes goes to the end of data,
// which lies at dataAt in the file. fields, when given, gets where each
// entry's value field lies in the directory.
QByteArray tiffDirectory(const std::vector<TiffEntry>& entries, quint32 dataAt, QByteArray& data,
                         std::vector<qsizetype>* fields = nullptr);
// A little-endian TIFF block: the first directory with these entries and, when
// exif holds any, an Exif directory with those (pointed at from the first).
QByteArray tiffBlock(const std::vector<TiffEntry>& first, const std::vector<TiffEntry>& exif);
// A little-endian TIFF of `size` bytes whose first directory names the maker
// ("Scanner") and points (SubIFDs) to `directories` directories of `entries`
// text entries each, their values spread over the file, as a crafted file
// holds them to make a reader read many times.
QByteArray tiffOfManyDirectories(int directories, int entries, qint64 size);
// A small JPEG whose APP1 segment holds the Exif block.
QByteArray jpegWithExif(const QByteArray& block);

// Pictures crafted to cost a reader more than their kind justifies. Each is
// small where the shape allows, a sparse file where it must be large.
//
// A camera raw file (CIFF) whose heaps nest `depth` deep, each 16 bytes
// larger than the one it holds: a reader that recurses per heap needs a
// stack frame per level (2 MB nest some 131,000 deep).
QByteArray ciffOfNestedHeaps(int depth);
// A PNG whose text chunk declares `declared` bytes, in a sparse file of
// `size` bytes at path (the chunk fits in the file, its bytes are a hole).
bool writePngDeclaringText(const QString& path, quint32 declared, qint64 size);
// A JPEG with an Exif block naming the maker ("Cam") and model ("X 100"),
// then a colour profile in `segments` segments of `segmentBytes` bytes each
// (at most 65,535), then its pixels.
QByteArray jpegWithProfileSegments(int segments, int segmentBytes);
// A little-endian TIFF of `size` bytes whose first directory names the maker
// ("Scanner") and model ("S1") and whose first and Exif directories each hold
// `entries` more entries (at most 250) that declare `entryBytes` bytes each,
// inside the file; among them, every tenth is a text of a name the plug-in
// shows (software, date) and the Exif directory's last is a maker's note.
QByteArray tiffOfLargeEntries(int entries, quint32 entryBytes, qint64 size);

} // namespace fixtures
