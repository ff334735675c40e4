#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <stop_token>

// Stored picture bytes (a disk's attachment) to a picture and back, in memory.
// Holds no state; callers make one per use.
class PicArray {
public:
    // The scans of a progressive JPEG that are read: encoders write about ten,
    // and each scan costs a pass over the whole picture.
    static constexpr int kMaxJpegScans = 100;

    // The picture of a bitmap, JPEG, GIF, icon or Windows metafile's bytes; a
    // null image for anything else (text, enhanced metafiles, damaged data).
    QImage Array2Picture(const QByteArray& bytes) const;
    // The same, but a picture of more than maxPixels pixels is not decoded at
    // all (a null image), so a few bytes claiming a huge picture allocate nothing;
    // a metafile is drawn smaller instead. With fitInto, a picture larger than
    // that box is decoded at the size that fills it with its proportions kept
    // (a JPEG is decoded at that scale, never whole), so a picture shown small
    // costs little however large it is; a smaller one keeps its own size.
    // Any thread may decode (a window has it done off its own, with
    // tarnell::Background); a stop requested ends the decoding soon, with a
    // null image.
    QImage Array2Picture(const QByteArray& bytes, qint64 maxPixels, QSize fitInto = QSize(),
                         std::stop_token stop = {}) const;
    // The picture as bitmap file bytes (empty for a null picture).
    void Picture2Array(const QImage& picture, QByteArray& bytes) const;

    // The size a picture of that size takes to fill the box with its
    // proportions kept (halves to even), or its own size when it is no larger
    // than the box or the box is not valid.
    static QSize fitted(QSize picture, QSize box);
};
