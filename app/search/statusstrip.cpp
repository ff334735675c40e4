/*
 * Keeps one text and one percentage for a status line: the setters only store them and call
 * update(), and paintEvent draws both later from the event loop.
 */
#include "app/search/statusstrip.h"

#include <QPainter>

#include <algorithm>

StatusStrip::StatusStrip(QWidget* parent) : QWidget(parent)
{
    // paintEvent covers the whole widget with an opaque image.
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize StatusStrip::sizeHint() const { return {200, fontMetrics().height() + 4}; }

void StatusStrip::clear()
{
    text_.clear();
    percent_ = 0;
    update();
}

void StatusStrip::print(const QString& text)
{
    text_ = text;
    percent_ = 0;
    update();
}

void StatusStrip::showProcess(const QString& text, double percent)
{
    text_ = text;
    percent_ = std::clamp(percent, 0.0, 100.0);
    update();
}

void StatusStrip::paintEvent(QPaintEvent*)
{
    // Drawn into an image: the raster operation needs pixels of its own.
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setPen(Qt::black);
        p.setFont(font());
        p.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
        // At 200 pixels and 25 percent the bar is 50 wide; less than one pixel draws none.
        const int bar = int(width() / 100.0 * percent_);
        if (bar > 0) {
            // Over white this gives blue OR 000000, which is blue; over black text, blue OR
            // FFFFFF, which is white.
            p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
            p.fillRect(QRect(0, 0, bar, height()), QColor(0, 0, 255));
        }
    }
    QPainter(this).drawImage(0, 0, image);
}
