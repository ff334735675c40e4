#pragma once

#include <QImage>
#include <QScrollArea>

// The zoomable cover preview: the picture at a zoom in percent, either of the
// picture's own size or of the size that fits the window. A double click asks
// for the picture to be opened (doubleClicked). The picture is never copied or
// scaled as a whole: each paint draws the part in view from it.
class CoverPreview : public QScrollArea {
    Q_OBJECT
public:
    explicit CoverPreview(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    void setZoom(int percent);
    int zoom() const { return zoom_; }
    // True: percentages of the picture's own size; false: of the window.
    void setZoomFromOriginal(bool on);
    bool zoomFromOriginal() const { return fromOriginal_; }
    // The size the picture is shown at.
    QSize shownSize() const;

Q_SIGNALS:
    void doubleClicked();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void relayout();

    QImage picture_; // before the canvas, which draws from it
    QWidget* canvas_;
    int zoom_ = 100;
    bool fromOriginal_ = true;
};
