#include "app/covers/coverpreview.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>

#include <algorithm>

CoverPreview::CoverPreview(QWidget* parent) : QScrollArea(parent), label_(new QLabel)
{
    label_->setAlignment(Qt::AlignCenter);
    label_->installEventFilter(this);
    viewport()->installEventFilter(this);
    setWidget(label_);
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setFrameShape(QFrame::Box);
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
    if (!fromOriginal_) {
        const QSize room = viewport()->size();
        scale *= std::min(double(room.width()) / picture_.width(), double(room.height()) / picture_.height());
    }
    return QSize(std::max(1, int(picture_.width() * scale)), std::max(1, int(picture_.height() * scale)));
}

void CoverPreview::relayout()
{
    if (picture_.isNull()) {
        label_->clear();
        label_->resize(0, 0);
        return;
    }
    const QSize size = shownSize();
    label_->setPixmap(QPixmap::fromImage(picture_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    label_->resize(size);
}

void CoverPreview::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    if (!fromOriginal_)
        relayout();
}

bool CoverPreview::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick && (watched == label_ || watched == viewport())) {
        Q_EMIT doubleClicked();
        return true;
    }
    return QScrollArea::eventFilter(watched, e);
}
