#pragma once

#include "app/controls/olecolor.h"
#include "app/controls/propertybag.h"

#include <QImage>
#include <QWidget>

// A horizontal progress bar that draws a percentage with an optional text, and
// a file copy and move engine that copies in chunks through a temporary file,
// reports progress, time and speed, and can be cancelled.
class FileCopier : public QWidget {
    Q_OBJECT
public:
    // Result codes of the copy engine.
    enum Result : qint32 { Done = 0, Cancelled = 1, NoSource = 2, TargetExists = 3, NoSpace = 4, Failed = 5 };

    explicit FileCopier(QWidget* parent = nullptr);

    // Redraws the bar at sValue percent with "<sValue> %" and the text, then
    // lets window messages run so a Cancel button can react during long loops.
    void UpdateDisplay(qint16 sValue, const QString& AddText);

    qint32 xCopyFile(const QString& SRC, const QString& Dst, qint32 BufferSizeInBytes, bool OvrWrite);
    qint32 xMoveFile(const QString& SRC, const QString& Dst, qint32 BufferSizeInBytes, bool OvrWrite);
    // A running copy or move stops after its current chunk.
    void CancelCopy() { cancel_ = true; }

    qint16 BorderStyle() const { return borderStyle_; }
    void setBorderStyle(qint16 s) { borderStyle_ = s; }
    tarnell::controls::OleColor BackColor() const { return backColor_; }
    void setBackColor(tarnell::controls::OleColor c) { backColor_ = c; }
    tarnell::controls::OleColor ForeColor() const { return foreColor_; }
    void setForeColor(tarnell::controls::OleColor c) { foreColor_ = c; }
    bool ShowText() const { return showText_; }
    void setShowText(bool on) { showText_ = on; }
    tarnell::controls::OleColor FillColor() const { return fillColor_; }
    void setFillColor(tarnell::controls::OleColor c) { fillColor_ = c; }

    void readProperties(const tarnell::controls::PropertyBag& bag);
    void writeProperties(tarnell::controls::PropertyBag& bag) const;

    const QImage& image() const { return image_; }

Q_SIGNALS:
    void CopyProgress(const QString& TimeLeft, const QString& ElapsedTime, const QString& KBPerSecond,
                      double cSizeTotal, const QString& SizeTotal, double cSizeLeft, const QString& SizeLeft,
                      double cSizeDone, const QString& SizeDone);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    qint32 precheck(const QString& SRC, const QString& Dst, bool OvrWrite, bool needsSpace);
    qint32 copyThroughTemporary(const QString& SRC, const QString& Dst, qint32 chunk, bool OvrWrite);
    static bool putInPlace(const QString& from, const QString& Dst, bool OvrWrite);

    bool cancel_ = false;
    qint16 borderStyle_ = 0;
    tarnell::controls::OleColor backColor_ = 0xFFFFFF;
    tarnell::controls::OleColor foreColor_ = 0x800000;
    tarnell::controls::OleColor fillColor_ = 0x800000;
    bool showText_ = true;
    QImage image_;
};
