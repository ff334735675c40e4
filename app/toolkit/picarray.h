#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Stored picture bytes (a disk's attachment) to a picture and back, in memory.
// Holds no state; callers make one per use.
class PicArray {
public:
    // The picture of a bitmap, JPEG, GIF, icon or Windows metafile's bytes; a
    // null image for anything else (text, enhanced metafiles, damaged data).
    QImage Array2Picture(const QByteArray& bytes) const;
    // The same, but a picture of more than maxPixels pixels is not decoded at
    // all (a null image), so a few bytes claiming a huge picture allocate nothing;
    // a metafile is drawn smaller instead. With fitInto, a picture larger than
    // that box is decoded at the size that fills it with its proportions kept
    // (a JPEG is decoded at that scale, never whole), so a picture shown small
    // costs little however large it is; a smaller one keeps its own size.
    QImage Array2Picture(const QByteArray& bytes, qint64 maxPixels, QSize fitInto = QSize()) const;
    // The picture as bitmap file bytes (empty for a null picture).
    void Picture2Array(const QImage& picture, QByteArray& bytes) const;

    // The size a picture of that size takes to fill the box with its
    // proportions kept (halves to even), or its own size when it is no larger
    // than the box or the box is not valid.
    static QSize fitted(QSize picture, QSize box);
};
