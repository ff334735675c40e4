/*
 * Draws a separator of two parallel lines and reports mouse events on it in twips. Orientation
 * follows from the widget's shape: construction, each resize event and loading properties all go
 * through layoutLines, which sets the direction, corrects the thickness and schedules a repaint.
 * Painting and thickness() then rely on the stored direction, so it must be settled before either
 * is used.
 */
#include "app/controls/line3d.h"

#include "app/controls/mousecodes.h"
#include "app/controls/twips.h"

#include <QMouseEvent>
#include <QPainter>

using namespace tarnell::controls;

line3d::line3d(QWidget* parent) : QWidget(parent)
{
    layoutLines();
}

int line3d::thickness() const
{
    // At 15 twips per pixel this gives 30 / 15 = 2 pixels; the lower bound of 1 keeps the control
    // from vanishing on coarse screens.
    return int(std::max<qint64>(1, nearest(30.0 / (horizontal_ ? twipsPerPixelY(this) : twipsPerPixelX(this)))));
}

QSize line3d::sizeHint() const
{
    return horizontal_ ? QSize(100, thickness()) : QSize(thickness(), 100);
}

void line3d::setColor1(OleColor c)
{
    color1_ = c;
    update();
}

void line3d::setColor2(OleColor c)
{
    color2_ = c;
    update();
}

// Wider than high: horizontal and 30 twips high; otherwise (square too)
// vertical and 30 twips wide. Resizing runs this again, which then changes nothing.
void line3d::layoutLines()
{
    // Set before thickness() is called, which picks the axis to measure by it. A 200 x 50 control
    // at 15 twips per pixel becomes 200 x 2.
    horizontal_ = width() > height();
    const int t = thickness();
    if (horizontal_ && height() != t)
        resize(width(), t);
    else if (!horizontal_ && width() != t)
        resize(t, height());
    // Needed even when the size already fits, because readProperties changes the colours without
    // the setters.
    update();
}

void line3d::resizeEvent(QResizeEvent*)
{
    layoutLines();
}

void line3d::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), toQColor(backColor_, palette()));
    const int second = int(nearest(15.0 / (horizontal_ ? twipsPerPixelY(this) : twipsPerPixelX(this))));
    const QColor c1 = toQColor(color1_, palette());
    const QColor c2 = toQColor(color2_, palette());
    if (horizontal_) {
        p.fillRect(QRect(0, 0, width(), 1), c1);
        p.fillRect(QRect(0, second, width(), 1), c2);
    } else {
        p.fillRect(QRect(0, 0, 1, height()), c1);
        p.fillRect(QRect(second, 0, 1, height()), c2);
    }
}

void line3d::forward(QMouseEvent* e, void (line3d::*signal)(int, int, double, double))
{
    const QPointF pos = e->position();
    // The base handler is not called, so the event stays accepted and does not pass to the parent
    // widget.
    Q_EMIT(this->*signal)(eventButtonCode(e), shiftCode(e->modifiers()), pos.x() * twipsPerPixelX(this),
                          pos.y() * twipsPerPixelY(this));
}

void line3d::mousePressEvent(QMouseEvent* e) { forward(e, &line3d::MouseDown); }
void line3d::mouseMoveEvent(QMouseEvent* e) { forward(e, &line3d::MouseMove); }
void line3d::mouseReleaseEvent(QMouseEvent* e) { forward(e, &line3d::MouseUp); }

void line3d::readProperties(const PropertyBag& bag)
{
    enabled_ = bag.read(QStringLiteral("Enabled"), false).toBool();
    color1_ = bag.read(QStringLiteral("Color1"), 0x808080u).toUInt();
    color2_ = bag.read(QStringLiteral("Color2"), 0xFFFFFFu).toUInt();
    backColor_ = bag.read(QStringLiteral("BackColor"), kButtonFace).toUInt();
    layoutLines();
}

void line3d::writeProperties(PropertyBag& bag) const
{
    // These defaults must match those in readProperties.
    bag.write(QStringLiteral("Enabled"), enabled_, false);
    bag.write(QStringLiteral("Color1"), color1_, 0x808080u);
    bag.write(QStringLiteral("Color2"), color2_, 0xFFFFFFu);
    bag.write(QStringLiteral("BackColor"), backColor_, kButtonFace);
}
