/*
 * Turns the position of a draggable bar into twip measurements for the host. The position lives in
 * barLeft_ as a fractional pixel, and setBarLeft shows it rounded on the bar widget. UpdateSize
 * then derives the pane measurements from it and raises SizeChanged. Between resizes the split is
 * remembered as the percentage in defLeftProc_, which a finished drag rewrites.
 */
#include "app/controls/splitterpane.h"

#include "app/controls/mousecodes.h"
#include "app/controls/olecolor.h"
#include "app/controls/twips.h"
#include "platform/dialogs/dialogs.h"

#include <QMouseEvent>
#include <QPainter>

#include <limits>

using namespace tarnell::controls;

namespace {

constexpr OleColor kDragColor = 0x545454;

// Saturates instead of wrapping: at 15 twips per pixel a width of 2185 pixels would be 32775 twips
// and comes out as 32767.
qint16 toInt16(qint64 v)
{
    return qint16(std::clamp<qint64>(v, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

void warn(const char* text)
{
    tarnell::dialogs::msgBox(QString::fromLatin1(text), tarnell::dialogs::Icon::Exclamation);
}

} // namespace

SplitterPane::SplitterPane(QWidget* parent) : QWidget(parent), bar_(new QWidget(this))
{
    bar_->setCursor(Qt::SizeHorCursor);
    bar_->setAutoFillBackground(true);
    // Through this filter the pane handles the bar's mouse events itself, so the bar can stay a
    // plain QWidget.
    bar_->installEventFilter(this);
    setBarColor(false);
    bar_->setGeometry(0, 0, splitterWidth_, height());
}

void SplitterPane::setBarColor(bool dragging)
{
    QPalette pal = bar_->palette();
    pal.setColor(QPalette::Window, toQColor(dragging ? kDragColor : kButtonFace, palette()));
    bar_->setPalette(pal);
}

void SplitterPane::setBarLeft(double left)
{
    // The unrounded value is kept because an odd bar width puts the left edge on half a pixel.
    barLeft_ = left;
    bar_->move(int(nearest(left)), 0);
}

// The bar's centre stands at the percentage of the width.
void SplitterPane::placeAt(double percent)
{
    setBarLeft(width() / 100.0 * percent - splitterWidth_ / 2.0);
}

void SplitterPane::UpdateSize()
{
    const double tx = twipsPerPixelX(this);
    const double ty = twipsPerPixelY(this);
    const double right = barLeft_ + splitterWidth_;
    const qint16 leftWidth = toInt16(nearest(barLeft_ * tx));
    const qint16 rightPos = toInt16(nearest(right * tx));
    const qint16 rightWidth = toInt16(nearest((width() - right) * tx));
    const qint16 bottom = toInt16(nearest(height() * ty));
    // With 400 pixels, a 4 pixel bar at 198 and 15 twips per pixel, the left width is 2970, the
    // right position 3030 and the right width 2970. A directly connected handler must use these
    // arguments, since the getters still hold the earlier values while it runs.
    Q_EMIT SizeChanged(0, leftWidth, rightPos, rightWidth, 0, bottom);
    leftPos_ = 0;
    leftWidth_ = leftWidth;
    rightPos_ = rightPos;
    rightWidth_ = rightWidth;
}

void SplitterPane::setSplitterWidth(qint16 w)
{
    if (w < 1) {
        warn("Splitter width cannot be set smaller than 1 pixel !");
        w = 1;
    } else if (w > 100) {
        warn("Splitter width cannot be set bigger than 100 Pixel !");
        w = 100;
    }
    splitterWidth_ = w;
    bar_->resize(w, bar_->height());
    UpdateSize();
}

void SplitterPane::setMinSize(qint16 percent)
{
    if (percent < 1) {
        warn("Minsize cannot be set below 1% !");
        percent = 1;
    } else if (percent > 50) {
        warn("Minsize cannot be set above 50%");
        percent = 50;
    }
    minSize_ = percent;
    // One percent is rounded to a whole pixel before it is multiplied: a width of 640 gives 6, so
    // a minimum of 5 puts the bar's centre at 30.
    const qint16 onePercent = toInt16(nearest(width() / 100.0));
    setBarLeft(toInt16(qint64(minSize_) * onePercent) - splitterWidth_ / 2.0);
    UpdateSize();
}

void SplitterPane::setDefLeftProc(qint16 percent)
{
    defLeftProc_ = std::clamp<qint16>(percent, minSize_, 99);
    placeAt(defLeftProc_);
    UpdateSize();
}

void SplitterPane::SetLeftWidthPx(qint16 zWidth)
{
    setBarLeft(zWidth / twipsPerPixelX(this));
    UpdateSize();
}

qint16 SplitterPane::GetScaleWidth() const
{
    return toInt16(nearest((width() - splitterWidth_) * twipsPerPixelX(this)));
}

void SplitterPane::resizeEvent(QResizeEvent*)
{
    bar_->setGeometry(bar_->x(), 0, splitterWidth_, height());
    placeAt(defLeftProc_);
    UpdateSize();
}

// The control shows its parent's background.
void SplitterPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QWidget* parent = parentWidget();
    p.fillRect(rect(), (parent ? parent->palette() : palette()).color(QPalette::Window));
}

bool SplitterPane::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != bar_)
        return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        Q_EMIT BarMouseDown(eventButtonCode(me));
        if (me->button() == Qt::LeftButton) {
            setBarColor(true);
            bar_->raise();
            dragging_ = true;
            dragReference_ = barLeft_;
            grabOffset_ = toInt16(nearest(me->position().x()));
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->buttons() != Qt::LeftButton || !dragging_)
            return true;
        const double sw = width();
        // For 400 pixels, 5 percent and a 4 pixel bar the left edge may run from 18 to 378, so the
        // bar's centre stays between 20 and 380.
        const double lo = sw / 100.0 * minSize_ - splitterWidth_ / 2.0;
        const double hi = sw - double(nearest(sw / 100.0 * minSize_ + splitterWidth_ / 2.0));
        // The pointer's x is relative to the bar, which itself moves. Grabbed at x 3 with the bar
        // at 198, an event at x 13 gives 198 + 13 - 3 = 208.
        const double c = dragReference_ + me->position().x() - grabOffset_;
        if (c > lo && c < hi)
            setBarLeft(c);
        else if (c > lo)
            setBarLeft(hi);
        else
            setBarLeft(lo);
        // The next x is measured from the moved bar, so the reference has to move along with it.
        dragReference_ = barLeft_;
        if (flySize_)
            UpdateSize();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        Q_EMIT BarMouseUp(eventButtonCode(me));
        if (me->button() == Qt::LeftButton) {
            setBarColor(false);
            dragging_ = false;
            // Storing a percentage lets later resizes keep the proportion. The call also raises
            // SizeChanged, which is how the host learns of the drag when flySize_ is off.
            setDefLeftProc(toInt16(nearest(barLeft_ / (width() / 100.0))));
        }
        return true;
    }
    default:
        return QWidget::eventFilter(watched, e);
    }
}

void SplitterPane::readProperties(const PropertyBag& bag)
{
    // The fields are set directly, so loading shows no warning box and raises no SizeChanged.
    splitterWidth_ = toInt16(bag.read(QStringLiteral("SplitterWidth"), 4).toInt());
    minSize_ = toInt16(bag.read(QStringLiteral("MinSize"), 5).toInt());
    defLeftProc_ = toInt16(bag.read(QStringLiteral("DefLeftProc"), 50).toInt());
    flySize_ = bag.read(QStringLiteral("FlySize"), true).toBool();
    bar_->resize(splitterWidth_, bar_->height());
    placeAt(defLeftProc_);
}

void SplitterPane::writeProperties(PropertyBag& bag) const
{
    // The defaults here repeat those in readProperties and must change together with them.
    bag.write(QStringLiteral("SplitterWidth"), int(splitterWidth_), 4);
    bag.write(QStringLiteral("MinSize"), int(minSize_), 5);
    bag.write(QStringLiteral("DefLeftProc"), int(defLeftProc_), 50);
    bag.write(QStringLiteral("FlySize"), flySize_, true);
}
