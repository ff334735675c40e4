/*
 * Shows a picture in a scroll area through a child canvas sized to the picture as shown. The
 * setters store their value and call relayout(), which resizes, shows or hides, and repaints the
 * canvas. The canvas draws straight from the preview's own picture, held by reference, so a new
 * picture needs no new canvas.
 */
#include "app/covers/coverpreview.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Draws the part of the picture that a paint asks for, scaled to the canvas.
class Canvas : public QWidget {
public:
    Canvas(const QImage& picture, QWidget* parent) : QWidget(parent), picture_(picture)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (picture_.isNull() || width() <= 0 || height() <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area(e->rect());
        // Canvas pixels to picture pixels: an 800 pixel wide picture on a 400 pixel canvas gives
        // 2, so a paint of x 100 to 150 reads picture columns 200 to 300.
        const double sx = double(picture_.width()) / width();
        const double sy = double(picture_.height()) / height();
        p.drawImage(area, picture_, QRectF(area.x() * sx, area.y() * sy, area.width() * sx, area.height() * sy));
    }

private:
    const QImage& picture_;
};

} // namespace

CoverPreview::CoverPreview(QWidget* parent) : QScrollArea(parent), canvas_(new Canvas(picture_, this))
{
    canvas_->installEventFilter(this);
    viewport()->installEventFilter(this);
    setWidget(canvas_);
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setFrameShape(QFrame::Box);
    relayout();
}

void CoverPreview::setPicture(const QImage& picture)
{
    picture_ = picture;
    relayout();
}

void CoverPreview::setZoom(int percent)
{
    zoom_ = std::clamp(percent, 1, 1000);
    relayout();
}

void CoverPreview::setZoomFromOriginal(bool on)
{
    fromOriginal_ = on;
    relayout();
}

QSize CoverPreview::shownSize() const
{
    if (picture_.isNull())
        return {};
    double scale = zoom_ / 100.0;
    // Fitting takes the tighter direction: 800 x 600 in a 400 x 400 viewport gives 0.5 at 100
    // percent, so 400 x 300.
    if (!fromOriginal_) {
        const QSize room = viewport()->size();
        scale *= std::min(double(room.width()) / picture_.width(), double(room.height()) / picture_.height());
    }
    return QSize(std::max(1, int(picture_.width() * scale)), std::max(1, int(picture_.height() * scale)));
}

void CoverPreview::relayout()
{
    canvas_->resize(shownSize());
    canvas_->setVisible(!picture_.isNull());
    // A new picture of the same size causes no resize, so the repaint is asked for here.
    canvas_->update();
}

void CoverPreview::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    if (!fromOriginal_)
        relayout();
}

bool CoverPreview::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick && (watched == canvas_ || watched == viewport())) {
        Q_EMIT doubleClicked();
        return true;
    }
    return QScrollArea::eventFilter(watched, e);
}
