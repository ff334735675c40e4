#pragma once

#include <QByteArray>
#include <QImage>

// Stored picture bytes (a disk's attachment) to a picture and back, in memory.
// Holds no state; callers make one per use.
class PicArray {
public:
    // The picture of a bitmap, JPEG, GIF, icon or Windows metafile's bytes; a
    // null image for anything else (text, enhanced metafiles, damaged data).
    QImage Array2Picture(const QByteArray& bytes) const;
    // The same, but a picture of more than maxPixels pixels is not decoded at
    // all (a null image), so a few bytes claiming a huge picture allocate nothing;
    // a metafile is drawn smaller instead.
    QImage Array2Picture(const QByteArray& bytes, qint64 maxPixels) const;
    // The picture as bitmap file bytes (empty for a null picture).
    void Picture2Array(const QImage& picture, QByteArray& bytes) const;
};
