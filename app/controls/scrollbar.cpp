/*
 * Draws and drives a scroll bar. A press is sorted by its place into end button, thumb or track:
 * buttons and track step the value at once and start a delay timer that hands over to a repeating
 * one, while the thumb starts a drag that the mouse moves follow. A release stops both timers and
 * clears the pressed state. Paint draws the bar into image_ from the value, range and widget size,
 * and paintEvent just copies that image, so a change of state shows after the next Paint. The
 * geometry functions work from the current size and value and cache nothing.
 */
#include "app/controls/scrollbar.h"

#include "app/controls/mousecodes.h"
#include "app/controls/twips.h"
#include "platform/core/error.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QWheelEvent>

#include <cmath>
#include <limits>

using namespace tarnell::controls;

namespace {

constexpr qint32 kWheelMessage = 522;
// Flags for frameButton's state, kept clear of the low four bits, which hold the Direction.
constexpr int kFlat = 0x4000;
constexpr int kInactive = 0x100;
enum Direction { Up = 0, Down = 1, Left = 2, Right = 3 };

// Shared by the range checks of setValue and setMax, which call it before they change a field, so
// a refused value leaves the bar as it was.
[[noreturn]] void invalidValue()
{
    throw tarnell::Error(800, QStringLiteral("Invalid value!"));
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
qint32 toInt32(qint64 v)
{
    return qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// Maps the FillStyle number to a Qt brush. A number without a case fills nothing, just like 1.
Qt::BrushStyle brushOf(qint32 fillStyle)
{
    switch (fillStyle) {
    case 0: return Qt::SolidPattern;
    case 2: return Qt::HorPattern;
    case 3: return Qt::VerPattern;
    case 4: return Qt::BDiagPattern; // upward diagonal
    case 5: return Qt::FDiagPattern; // downward diagonal
    case 6: return Qt::CrossPattern;
    case 7: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;     // 1 transparent
    }
}

// Rectangles with the right and bottom edges excluded, as the drawing calls take them.
QRect excl(int left, int top, int right, int bottom)
{
    // QRect's two-point constructor counts the second corner as inside, hence the minus one:
    // excl(0, 0, 16, 17) is 16 wide and 17 high.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

ScrollBar::ScrollBar(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the widget with an image of its full size, so Qt need not clear the
    // background first, which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    repeatControl_.setObjectName(QStringLiteral("RepeatControl"));
    buttonRepeater_.setObjectName(QStringLiteral("ButtonRepeater"));
    // The timers are members, so they are destroyed before the QWidget base and have left its
    // child list by the time it deletes its children.
    repeatControl_.setParent(this);
    buttonRepeater_.setParent(this);
    repeatControl_.setInterval(250);
    buttonRepeater_.setInterval(50);
    // The delay runs out once per press: the timer stops itself here and the repeating timer does
    // the further steps until the release.
    connect(&repeatControl_, &QTimer::timeout, this, [this] {
        repeatControl_.stop();
        buttonRepeater_.start();
    });
    connect(&buttonRepeater_, &QTimer::timeout, this, &ScrollBar::repeatTick);
    Paint();
}

QColor ScrollBar::color(OleColor c) const
{
    return toQColor(c, palette());
}

// --- value, range and steps -------------------------------------------------------

void ScrollBar::setValue(qint32 v)
{
    // A value outside 0..Max is refused, not clamped; step and the drag clamp instead.
    if (v < 0 || v > max_)
        invalidValue();
    value_ = v;
    // Raised even when v equals the old value, and before the repaint, so a slot runs while the
    // image still shows the old thumb.
    if (setValueCauseEvent_)
        Q_EMIT Change(value_);
    Paint();
}

void ScrollBar::setMax(qint32 m)
{
    if (m < 1)
        invalidValue();
    max_ = m;
    // Lowering Max below the value pulls the value down through setValue, so that move raises
    // Change under the same switch as any other set value. max_ must be stored first, as setValue
    // checks against it.
    if (value_ > m)
        setValue(m);
    Paint();
}

void ScrollBar::setLargeChange(qint32 v)
{
    largeChange_ = v;
    // The thumb's length depends on LargeChange, so the bar has to be redrawn; applyMinimumSize
    // does that once the size fits.
    applyMinimumSize();
}

// Moves the value by one change and stops at the ends: with Max 90, a step of 10 up from 85 gives
// 90. It does not paint; press, repeatTick and wheelMessage do so afterwards. SetValueCauseEvent
// is not consulted here.
void ScrollBar::step(qint32 change, bool increase)
{
    // Worked out in 64 bits, since value and change may each be near the 32-bit limit and their
    // sum would overflow.
    const qint64 target = increase ? qint64(value_) + change : qint64(value_) - change;
    const qint32 v = toInt32(std::clamp<qint64>(target, 0, max_));
    // At an end of the range a held button keeps ticking, and this keeps it from raising Change
    // again and again.
    if (v == value_)
        return;
    value_ = v;
    Q_EMIT Change(value_);
}

void ScrollBar::PushSmallChange(bool increase) { step(smallChange_, increase); }
void ScrollBar::PushLargeChange(bool increase) { step(largeChange_, increase); }

// --- geometry ----------------------------------------------------------------------

qint32 ScrollBar::GetButtonHeight() const
{
    // From 34 pixels on, each button takes 17; below that the two share the height, so at 20 each
    // gets 10.
    return height() >= 34 ? 17 : toInt32(nearest(height()) / 2);
}

qint32 ScrollBar::GetButtonWidth() const
{
    return width() >= 34 ? 17 : toInt32(nearest(width()) / 2);
}

// The track between two 17-pixel buttons; a height of 234 leaves 200. Below 34 the result is
// negative.
qint32 ScrollBar::GetRawValueHeight() const { return toInt32(nearest(height() - 34.0)); }
qint32 ScrollBar::GetRawValueWidth() const { return toInt32(nearest(width() - 34.0)); }

namespace {

// The thumb's length for a track: one page of the range, at least 8 pixels.
qint32 thumbLength(qint32 raw, qint32 max, qint32 large)
{
    // Avoids the division by zero below; a bar without a page size gets the smallest thumb.
    if (large == 0)
        return 8;
    // The range holds max / large pages plus the one in view. A track of 200 with max 90 and large
    // 10 gives 10 parts and a thumb of 20; with max 32767 and large 1 the share is under a pixel
    // and the thumb stays at 8.
    const double parts = double(max) / large + 1;
    const double len = raw / parts;
    // A negative LargeChange equal to -max makes parts 0 and the length infinite or not a number,
    // which must not reach the rounding.
    if (!std::isfinite(len))
        return 8;
    return std::max<qint32>(8, toInt32(nearest(len)));
}

} // namespace

qint32 ScrollBar::GetBarHeight() const { return thumbLength(GetRawValueHeight(), max_, largeChange_); }
qint32 ScrollBar::GetBarWidth() const { return thumbLength(GetRawValueWidth(), max_, largeChange_); }
// The distance the thumb can travel: 234 - 34 - 20 = 180 pixels in the example of thumbLength. A
// drag scales the pointer's way by it.
qint32 ScrollBar::GetValueHeight() const { return toInt32(nearest(height() - 34.0 - GetBarHeight())); }
qint32 ScrollBar::GetValueWidth() const { return toInt32(nearest(width() - 34.0 - GetBarWidth())); }

// A Max of 0 can only come from a stored property set; it counts as 1.
qint32 ScrollBar::GetBarTop() const
{
    // With 180 pixels of travel, Max 90 and value 45 the thumb starts at 45 * 2 + 17 = 107. At
    // value 90 it starts at 197 and ends at 217, exactly where the second button begins.
    const double m = max_ > 0 ? max_ : 1;
    return toInt32(nearest(value_ * ((height() - 34.0 - GetBarHeight()) / m) + GetButtonHeight()));
}

qint32 ScrollBar::GetBarLeft() const
{
    const double m = max_ > 0 ? max_ : 1;
    return toInt32(nearest(value_ * ((width() - 34.0 - GetBarWidth()) / m) + GetButtonWidth()));
}

// --- properties -----------------------------------------------------------------------

void ScrollBar::setBackColor(OleColor c) { backColor_ = c; Paint(); }
// Only stored here: the timer takes the new delay at the next mouse release or in readProperties.
// The same goes for RepeatSpeedDelay.
void ScrollBar::setRepeatDelay(qint16 ms) { repeatDelay_ = ms; Paint(); }
void ScrollBar::setRepeatSpeedDelay(qint16 ms) { repeatSpeedDelay_ = ms; Paint(); }
void ScrollBar::setStyle(qint32 s) { style_ = s; Paint(); }
void ScrollBar::setWheelScroll(bool on) { wheelScroll_ = on; Paint(); }
// The state lives in QWidget itself; a real change also reaches changeEvent, which paints too.
void ScrollBar::setEnabledProperty(bool on) { setEnabled(on); Paint(); }
void ScrollBar::setBarEffect(bool on) { barEffect_ = on; Paint(); }
void ScrollBar::setWheelSmallChange(bool on) { wheelSmallChange_ = on; Paint(); }
void ScrollBar::setShowFocus(bool on) { showFocus_ = on; Paint(); }
void ScrollBar::setDrawPictureOnBar(bool on) { drawPictureOnBar_ = on; Paint(); }
// The other direction has other minimum sizes, so the widget may have to grow before it is drawn.
void ScrollBar::setOrientation(qint32 o) { orientation_ = o; applyMinimumSize(); }
void ScrollBar::setBorder(bool on) { border_ = on; Paint(); }
void ScrollBar::setBorderColor(OleColor c) { borderColor_ = c; Paint(); }
void ScrollBar::setBarColor(OleColor c) { barColor_ = c; Paint(); }
void ScrollBar::setFillColor(OleColor c) { fillColor_ = c; Paint(); }
void ScrollBar::setPicture(const QPixmap& p) { picture_ = p; Paint(); }
void ScrollBar::setBarPicture(const QPixmap& p) { barPicture_ = p; Paint(); }
void ScrollBar::setButton1Picture(const QPixmap& p) { buttonPictures_[0] = p; Paint(); }
void ScrollBar::setButton2Picture(const QPixmap& p) { buttonPictures_[1] = p; Paint(); }

void ScrollBar::setFillStyle(qint32 s)
{
    // Checked before storing, because readProperties narrows the stored number to 16 bits and a
    // larger one would come back changed.
    if (s < std::numeric_limits<qint16>::min() || s > std::numeric_limits<qint16>::max())
        throw tarnell::Error(6, QStringLiteral("Overflow"));
    fillStyle_ = s;
    Paint();
}

void ScrollBar::SetMouseWheelHWNDtoParent()
{
    QWidget* parent = parentWidget();
    // One filter is enough however often this is called. Without a parent nothing is marked, so a
    // later call can still succeed.
    if (!parent || redirected_)
        return;
    parent->installEventFilter(this);
    redirected_ = true;
}

namespace {

// Reading and writing share these names, so a property cannot be saved under one name and looked
// up under another.
const QString kValue = QStringLiteral("Value"), kMax = QStringLiteral("Max"),
              kLarge = QStringLiteral("LargeChange"), kSmall = QStringLiteral("SmallChange"),
              kBack = QStringLiteral("BackColor"), kRepeat = QStringLiteral("RepeatDelay"),
              kRepeatSpeed = QStringLiteral("RepeatSpeedDelay"), kStyle = QStringLiteral("Style"),
              kWheel = QStringLiteral("WheelScroll"), kEnabled = QStringLiteral("Enabled"),
              kBarEffect = QStringLiteral("BarEffect"), kWheelSmall = QStringLiteral("WheelSmallChange"),
              kShowFocus = QStringLiteral("ShowFocus"), kDrawPic = QStringLiteral("DrawPictureOnBar"),
              kOrientation = QStringLiteral("Orientation"), kBorder = QStringLiteral("Border"),
              kCause = QStringLiteral("SetValueCauseEvent"), kFillStyle = QStringLiteral("FillStyle"),
              kBorderColor = QStringLiteral("BorderColor"), kBarColor = QStringLiteral("BarColor"),
              kFillColor = QStringLiteral("FillColor"), kBarDown = QStringLiteral("BarDownColor");
// The order must match the holders arrays in readProperties and writeProperties, which pair names
// and pictures by index.
const char* const kPictureNames[] = {"Picture",        "BarPicture",         "Button1Picture", "Button2Picture",
                                     "Button1PictureDown", "Button2PictureDown", "BarPictureDown"};

} // namespace

// Fills the fields directly, past the setters, so no range check runs and no Change is raised. The
// defaults must equal those in writeProperties, because a value equal to its default is not in the
// bag.
void ScrollBar::readProperties(const PropertyBag& bag)
{
    const auto i32 = [&](const QString& n, qint32 d) { return qint32(bag.read(n, d).toInt()); };
    const auto u32 = [&](const QString& n, OleColor d) { return OleColor(bag.read(n, d).toUInt()); };
    const auto flag = [&](const QString& n, bool d) { return bag.read(n, d).toBool(); };
    value_ = i32(kValue, 0);
    max_ = i32(kMax, 32767);
    largeChange_ = i32(kLarge, 1);
    smallChange_ = i32(kSmall, 1);
    backColor_ = u32(kBack, kButtonFace);
    repeatDelay_ = qint16(i32(kRepeat, 250));
    repeatSpeedDelay_ = qint16(i32(kRepeatSpeed, 50));
    style_ = i32(kStyle, 0);
    wheelScroll_ = flag(kWheel, false);
    // A stored delay may be negative, which a QTimer does not take as an interval; 0 fires as soon
    // as the event loop is free.
    buttonRepeater_.setInterval(std::max<int>(0, repeatSpeedDelay_));
    repeatControl_.setInterval(std::max<int>(0, repeatDelay_));
    // A change of state paints at once through changeEvent, with the later fields still holding
    // old values; the Paint at the end draws the final look.
    setEnabled(flag(kEnabled, true));
    barEffect_ = flag(kBarEffect, false);
    wheelSmallChange_ = flag(kWheelSmall, false);
    showFocus_ = flag(kShowFocus, true);
    drawPictureOnBar_ = flag(kDrawPic, true);
    orientation_ = i32(kOrientation, 0);
    border_ = flag(kBorder, true);
    setValueCauseEvent_ = flag(kCause, true);
    fillStyle_ = qint16(i32(kFillStyle, 0));
    borderColor_ = u32(kBorderColor, kButtonShadow);
    barColor_ = u32(kBarColor, kButtonFace);
    fillColor_ = u32(kFillColor, 0xFFFFFF);
    QPixmap* holders[] = {&picture_, &barPicture_, &buttonPictures_[0], &buttonPictures_[1],
                          &buttonPictures_[2], &buttonPictures_[3], &barPictureDown_};
    for (int i = 0; i < 7; ++i)
        *holders[i] = bag.read(QString::fromLatin1(kPictureNames[i]), QPixmap()).value<QPixmap>();
    barDownColor_ = u32(kBarDown, 0xC0C0C0);
    Paint();
}

void ScrollBar::writeProperties(PropertyBag& bag) const
{
    // A value equal to its default removes the entry, so a bag that is written again does not keep
    // an outdated one.
    bag.write(kValue, value_, 0);
    bag.write(kMax, max_, 32767);
    bag.write(kLarge, largeChange_, 1);
    bag.write(kSmall, smallChange_, 1);
    bag.write(kBack, backColor_, kButtonFace);
    bag.write(kRepeat, int(repeatDelay_), 250);
    bag.write(kRepeatSpeed, int(repeatSpeedDelay_), 50);
    bag.write(kStyle, style_, 0);
    bag.write(kWheel, wheelScroll_, false);
    bag.write(kEnabled, isEnabled(), true);
    bag.write(kBarEffect, barEffect_, false);
    bag.write(kWheelSmall, wheelSmallChange_, false);
    bag.write(kShowFocus, showFocus_, true);
    bag.write(kDrawPic, drawPictureOnBar_, true);
    bag.write(kOrientation, orientation_, 0);
    bag.write(kBorder, border_, true);
    bag.write(kCause, setValueCauseEvent_, true);
    bag.write(kFillStyle, fillStyle_, 0);
    bag.write(kBorderColor, borderColor_, kButtonShadow);
    bag.write(kBarColor, barColor_, kButtonFace);
    bag.write(kFillColor, fillColor_, 0xFFFFFFu);
    const QPixmap* holders[] = {&picture_, &barPicture_, &buttonPictures_[0], &buttonPictures_[1],
                                &buttonPictures_[2], &buttonPictures_[3], &barPictureDown_};
    for (int i = 0; i < 7; ++i) {
        // Without an entry readProperties falls back to an empty pixmap, so an unset picture needs
        // none.
        if (!holders[i]->isNull())
            bag.write(QString::fromLatin1(kPictureNames[i]), *holders[i], QVariant());
    }
    // The unsigned suffix gives the default the same type as the stored colour.
    bag.write(kBarDown, barDownColor_, 0xC0C0C0u);
}

// --- painting ---------------------------------------------------------------------------

void ScrollBar::Paint()
{
    // Draws from back to front: later parts cover earlier ones, so the order of the numbered steps
    // matters.
    const int W = width();
    const int H = height();
    // The image is kept between calls and replaced when the size differs. A painter cannot work on
    // an empty image, hence at least 1 by 1 pixel.
    if (image_.size() != size())
        image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter p(&image_);
    const QPalette& pal = palette();

    const auto box = [&](int x1, int y1, int x2, int y2, const QColor& c) {
        const QRect r = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized();
        // Only the inside is filled, so the outline is not painted over; a box up to 2 pixels wide
        // or high has no inside.
        if (fillStyle_ != 1 && r.width() > 2 && r.height() > 2)
            p.fillRect(r.adjusted(1, 1, -1, -1), QBrush(color(fillColor_), brushOf(fillStyle_)));
        p.setPen(c);
        p.setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's size, so the
        // size is cut by one to end on the given corner.
        p.drawRect(QRect(r.topLeft(), QSize(r.width() - 1, r.height() - 1)));
    };
    const auto filledBox = [&](int x1, int y1, int x2, int y2, const QColor& c) {
        p.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized(), c);
    };
    // The raised edge (outer light/dark shadow, inner highlight/shadow) or the sunken outer one.
    const auto edge = [&](const QRect& r, bool raised) {
        // Draws one ring. The bottom and right lines come last, so the corners they share with the
        // top and left lines take the second colour.
        const auto side = [&](const QRect& rr, const QColor& topLeft, const QColor& bottomRight) {
            p.fillRect(QRect(rr.left(), rr.top(), rr.width(), 1), topLeft);
            p.fillRect(QRect(rr.left(), rr.top(), 1, rr.height()), topLeft);
            p.fillRect(QRect(rr.left(), rr.bottom(), rr.width(), 1), bottomRight);
            p.fillRect(QRect(rr.right(), rr.top(), 1, rr.height()), bottomRight);
        };
        if (raised) {
            side(r, pal.color(QPalette::Midlight), pal.color(QPalette::Shadow));
            side(r.adjusted(1, 1, -1, -1), pal.color(QPalette::Light), pal.color(QPalette::Dark));
        } else {
            side(r, pal.color(QPalette::Dark), pal.color(QPalette::Light));
        }
    };
    // Draws a button without a picture: the low four bits of state choose the arrow, the flags the
    // frame and the disabled look.
    const auto frameButton = [&](const QRect& r, int state) {
        const bool flat = state & kFlat;
        const bool inactive = state & kInactive;
        p.fillRect(r, pal.color(QPalette::Button));
        if (flat) {
            p.setPen(pal.color(QPalette::Dark));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else {
            edge(r, true);
        }
        const int dir = state & 0xF;
        const QPointF c = QRectF(r).center();
        // The arrow is 2s wide at its base and s high. A 16 by 16 button gives s = 4, so a base of
        // 8 and a height of 4; tiny buttons keep at least 2.
        const double s = std::max(2.0, std::min(r.width(), r.height()) / 4.0);
        QPolygonF tri;
        switch (dir) {
        case Up: tri << QPointF(c.x() - s, c.y() + s / 2) << QPointF(c.x() + s, c.y() + s / 2) << QPointF(c.x(), c.y() - s / 2); break;
        case Down: tri << QPointF(c.x() - s, c.y() - s / 2) << QPointF(c.x() + s, c.y() - s / 2) << QPointF(c.x(), c.y() + s / 2); break;
        case Left: tri << QPointF(c.x() + s / 2, c.y() - s) << QPointF(c.x() + s / 2, c.y() + s) << QPointF(c.x() - s / 2, c.y()); break;
        default: tri << QPointF(c.x() - s / 2, c.y() - s) << QPointF(c.x() - s / 2, c.y() + s) << QPointF(c.x() + s / 2, c.y()); break;
        }
        p.setPen(Qt::NoPen);
        // A disabled arrow is a light copy one pixel down and right with the dark one on top,
        // which looks engraved.
        if (inactive) {
            p.setBrush(pal.color(QPalette::Light));
            p.drawPolygon(tri.translated(1, 1));
            p.setBrush(pal.color(QPalette::Dark));
        } else {
            p.setBrush(pal.color(QPalette::ButtonText));
        }
        p.drawPolygon(tri);
    };
    // Crops the picture to the rectangle and does not scale it; a smaller picture leaves the rest
    // as painted before.
    const auto copy = [&](const QPixmap& pic, const QRect& r) {
        p.drawPixmap(r.topLeft(), pic, QRect(0, 0, std::min(r.width(), pic.width()), std::min(r.height(), pic.height())));
    };

    // 1. clear
    p.fillRect(image_.rect(), color(backColor_));

    const bool vert = vertical();
    // From here on B is the button length, S the thumb's start and T its length along the bar,
    // whichever way it runs.
    const int B = vert ? GetButtonHeight() : GetButtonWidth();
    const int S = vert ? GetBarTop() : GetBarLeft();
    const int T = vert ? GetBarHeight() : GetBarWidth();

    // 2. button rectangles; an unpictured raised button starts one pixel out
    const QPixmap& testPicture = vert ? buttonPictures_[0] : buttonPictures_[1];
    // At -1 the outer ring of the raised frame falls outside the image on that side, so just the
    // inner ring is seen there.
    const auto offset = [&](bool pressed) { return (testPicture.isNull() && !pressed && style_ != 1) ? -1 : 0; };
    const int e1 = offset(button1Pressed_);
    const int e2 = offset(button2Pressed_);
    const QRect button1 = vert ? excl(e1, 0, W, B) : excl(0, e1, B, H);
    const QRect button2 = vert ? excl(e2, H - B, W, H) : excl(W - B, e2, W, H);

    // 3. border; its inside takes FillColor
    if (border_)
        box(0, 0, W - 1, H - 1, color(borderColor_));

    // 4. background picture, clipped by the control and covered by button 2
    if (!picture_.isNull()) {
        QImage bar(size(), QImage::Format_RGB32);
        bar.fill(color(backColor_));
        // The temporary painter ends with this statement, so nothing is painting on bar when it is
        // converted to a pixmap.
        QPainter(&bar).drawPixmap(0, 0, picture_);
        const QPixmap barPix = QPixmap::fromImage(bar);
        // The picture's top left corner goes right after button 1, not beneath it. With a border
        // it starts one pixel further in, to keep the line visible.
        if (orientation_ == 1)
            copy(barPix, border_ ? QRect(button1.right() + 1, 1, W, H - 2) : QRect(button1.right() + 1, 0, W, H));
        else
            copy(barPix, border_ ? QRect(1, button1.bottom() + 1, W - 2, H) : QRect(0, button1.bottom() + 1, W, H));
    }

    // 5. thumb
    const int L = vert ? H : W;
    // The thumb is left out when the bar is disabled or the track is too short: a height of 40
    // leaves 6 pixels for a thumb of 8, a height of 42 just fits.
    if (double(L) - 2.0 * B >= T && isEnabled()) {
        const QRect thumb = vert ? excl(0, S, W, S + T) : excl(S, 0, S + T, H);
        const QColor thumbColor = color(dragging_ ? barDownColor_ : barColor_);
        if (vert)
            filledBox(0, S, W, S + T - 1, thumbColor);
        else
            filledBox(S, 0, S + T - 1, H, thumbColor);
        if (style_ == 0) {
            // Sunken only during a drag, and only when BarEffect asks for it.
            edge(thumb, !(barEffect_ && dragging_));
        } else if (vert) {
            // box also fills the inside with FillColor, so BarColor stays visible only where the
            // fill style leaves gaps.
            box(0, S, W - 1, S + T, color(borderColor_));
        } else {
            box(S, 0, S + T - 1, H, color(borderColor_));
        }
        if (drawPictureOnBar_ && !barPicture_.isNull())
            copy(barPicture_, thumb);
        if (showFocus_ && hasFocus()) {
            QPen pen(Qt::white, 1, Qt::DotLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Xor with white inverts the pixels beneath, so the dotted focus frame shows on light
            // and dark thumbs alike. The normal mode has to be restored before the buttons are
            // drawn.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            const QRect f = thumb.adjusted(2, 2, -2, -2);
            p.drawRect(f.adjusted(0, 0, -1, -1));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }

    // 6./7. buttons
    const auto drawButton = [&](const QRect& r, const QPixmap& up, const QPixmap& down, bool pressed, int dir) {
        // A picture replaces the frame and arrow altogether. A pressed button without its own
        // pressed picture keeps the normal one.
        if (!up.isNull()) {
            copy(pressed && !down.isNull() ? down : up, r);
            return;
        }
        int state = dir;
        if (pressed || style_ == 1)
            state |= kFlat;
        if (!isEnabled())
            state |= kInactive;
        frameButton(r, state);
    };
    drawButton(button1, buttonPictures_[0], buttonPictures_[2], button1Pressed_, vert ? Up : Left);
    drawButton(button2, buttonPictures_[1], buttonPictures_[3], button2Pressed_, vert ? Down : Right);
    p.end();
    // Only schedules a paintEvent, so several Paint calls in a row can end in one copy to the
    // screen.
    update();
}

void ScrollBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

// --- sizing -----------------------------------------------------------------------------

void ScrollBar::applyMinimumSize()
{
    // At least 34 pixels along the bar, room for both buttons, and 16 across: a standing bar of 10
    // by 20 becomes 16 by 34.
    QSize s = size();
    if (vertical()) {
        s.setWidth(std::max(s.width(), 16));
        s.setHeight(std::max(s.height(), 34));
    } else {
        s.setHeight(std::max(s.height(), 16));
        s.setWidth(std::max(s.width(), 34));
    }
    if (s != size())
        resize(s); // the resize runs this again and then paints
    else
        Paint();
}

void ScrollBar::resizeEvent(QResizeEvent*)
{
    applyMinimumSize();
}

// --- mouse, wheel and focus ----------------------------------------------------------------

void ScrollBar::press(const LastEvent& ev)
{
    // Kept so that a double-click can repeat it; its own event is not read.
    lastEvent_ = ev;
    lastX_ = toInt32(nearest(ev.x));
    lastY_ = toInt32(nearest(ev.y));
    const double pos = along(ev.x, ev.y);
    const double L = vertical() ? height() : width();
    const double B = vertical() ? GetButtonHeight() : GetButtonWidth();
    // Taken before any step, so the press is judged against the thumb the user saw.
    const double S = vertical() ? GetBarTop() : GetBarLeft();
    const double T = vertical() ? GetBarHeight() : GetBarWidth();
    const auto repeatFrom = [&](qint32 action) {
        repeatAction_ = action;
        repeatControl_.start();
    };
    // The buttons are tested before the thumb and track. At a height of 234 the second one begins
    // beyond 217 and the first ends before 17.
    if (pos > float(L - B)) {
        button2Pressed_ = true;
        PushSmallChange(true);
        repeatFrom(3);
        Paint();
    } else if (pos < B) {
        button1Pressed_ = true;
        PushSmallChange(false);
        repeatFrom(0);
        Paint();
    } else if (S < pos && pos < S + T) {
        // A drag works from this fixed start, not from move to move, so rounding does not add up.
        if (vertical())
            dragStartY_ = toInt32(nearest(pos));
        else
            dragStartX_ = toInt32(nearest(pos));
        dragStartValue_ = value_;
        dragging_ = true;
        Paint();
    } else if (pos < S) {
        // Before the thumb: one page back, then repeat action 2. A press exactly on the thumb's
        // edge fits neither test and does nothing.
        PushLargeChange(false);
        Paint();
        repeatFrom(2);
    } else if (pos > S + T) {
        PushLargeChange(true);
        Paint();
        repeatFrom(1);
    }
}

void ScrollBar::mousePressEvent(QMouseEvent* e)
{
    press({eventButtonCode(e), shiftCode(e->modifiers()), e->position().x(), e->position().y()});
}

// The second click of a double-click acts as a press, at the last event's place.
void ScrollBar::mouseDoubleClickEvent(QMouseEvent*)
{
    // Qt sends a double-click in place of the second press, so without this a fast second click on
    // an arrow would be lost.
    press(lastEvent_);
}

void ScrollBar::mouseMoveEvent(QMouseEvent* e)
{
    lastEvent_ = {eventButtonCode(e), shiftCode(e->modifiers()), e->position().x(), e->position().y()};
    // Exactly the left button: with a second one held as well, the drag pauses.
    if (e->buttons() != Qt::LeftButton)
        return;
    const double pos = along(e->position().x(), e->position().y());
    // Also kept outside a drag, since repeatTick compares the thumb with the pointer's latest
    // place along the bar.
    if (vertical())
        lastY_ = toInt32(nearest(pos));
    else
        lastX_ = toInt32(nearest(pos));
    if (!dragging_)
        return;
    const double free = vertical() ? GetValueHeight() : GetValueWidth();
    if (free == 0)
        return; // no free track: the value stays
    const double start = vertical() ? dragStartY_ : dragStartX_;
    // Pixels become values by max / free: with Max 90 and 180 free pixels, 40 pixels down from
    // value 45 give 65. The clamp holds the value when the pointer runs past an end.
    const qint64 v = nearest(double(max_) / free * (pos - start) + dragStartValue_);
    value_ = toInt32(std::clamp<qint64>(v, 0, max_));
    Paint();
    // A drag raises Scroll for each move, even one too small to change the value; Change waits for
    // the release.
    Q_EMIT Scroll(value_);
}

void ScrollBar::mouseReleaseEvent(QMouseEvent* e)
{
    lastX_ = toInt32(nearest(e->position().x()));
    lastY_ = toInt32(nearest(e->position().y()));
    lastEvent_ = {eventButtonCode(e), shiftCode(e->modifiers()), e->position().x(), e->position().y()};
    // Both timers must stop: the release may come during the delay or during the repeats. Delays
    // set in the meantime take effect here.
    buttonRepeater_.stop();
    buttonRepeater_.setInterval(std::max<int>(0, repeatSpeedDelay_));
    repeatControl_.stop();
    repeatControl_.setInterval(std::max<int>(0, repeatDelay_));
    dragging_ = button1Pressed_ = button2Pressed_ = false;
    Paint();
    // Comes after the flags are cleared and the bar is painted, so a slot finds isDragging false.
    if (value_ != dragStartValue_)
        Q_EMIT Change(value_);
}

void ScrollBar::repeatTick()
{
    const bool vert = vertical();
    // Worked out anew on each tick, because the last step moved the thumb.
    const double S = vert ? GetBarTop() : GetBarLeft();
    const double T = vert ? GetBarHeight() : GetBarWidth();
    const double last = vert ? lastY_ : lastX_;
    switch (repeatAction_) {
    case 0:
        // A lying bar repeats only while the thumb is still beyond the pointer; a standing one
        // repeats until the release.
        if (!vert && !(S > last))
            return;
        PushSmallChange(false);
        break;
    case 1:
        // Pages on until the thumb reaches the pointer. With the thumb at 107 to 127 and the
        // pointer at 160, pages of 20 pixels bring it to 127 and then 147, where it ends at 167
        // and stops. The timer runs on, so moving the pointer further resumes the paging.
        if (!(S + T < last))
            return;
        PushLargeChange(true);
        break;
    case 2:
        // Half a thumb is taken off first. With a thumb of 20 and the pointer at 60 it pages from
        // 107 to 87 and 67, then rests, as 57 is not beyond 60.
        if (!(S - T / 2 > last))
            return;
        PushLargeChange(false);
        break;
    case 3:
        if (!vert && !(S + T < last))
            return;
        PushSmallChange(true);
        break;
    default:
        break;
    }
    Paint();
}

void ScrollBar::wheelMessage(qint32 message, qint32 wParam)
{
    if (!wheelScroll_ || message != kWheelMessage)
        return;
    // Only the sign counts, not the distance: a negative turn, towards the user, increases the
    // value. A parameter of 0 would decrease it, so callers drop turns of 0.
    step(wheelSmallChange_ ? smallChange_ : largeChange_, wParam < 0);
    Paint();
}

namespace {

// The distance a wheel event turned (touchpads may give pixels only); 0 for
// the events without any (a touchpad's start and end of a scroll).
int wheelDelta(const QWheelEvent* e)
{
    // Wheel angles go before pixels and vertical before horizontal; the first distance that is not
    // 0 wins.
    for (const QPoint d : {e->angleDelta(), e->pixelDelta()}) {
        if (d.y() != 0)
            return d.y();
        if (d.x() != 0)
            return d.x();
    }
    return 0;
}

// A wheel event as the wheel message's first parameter: the distance in its high word.
qint32 wheelParam(int delta)
{
    // The clamp keeps the sign, where a plain cast would turn 40000 negative. A delta of -120
    // becomes 0xFF880000, negative as a whole, so wheelMessage can test the sign directly.
    return qint32(quint32(qint16(std::clamp(delta, -32768, 32767))) << 16);
}

} // namespace

void ScrollBar::wheelEvent(QWheelEvent* e)
{
    // After redirection the event must travel on to the parent, where eventFilter makes the step;
    // stepping here too would count one turn twice.
    if (redirected_ || !wheelScroll_) {
        e->ignore(); // goes on to the parent, which may hold the wheel handling
        return;
    }
    // An event that turned nothing is no wheel message: it must not step.
    if (const int delta = wheelDelta(e); delta != 0)
        wheelMessage(kWheelMessage, wheelParam(delta));
    // Accepted even without a step, so the parent does not scroll along with the bar.
    e->accept();
}

bool ScrollBar::eventFilter(QObject* watched, QEvent* e)
{
    if (redirected_ && watched == parentWidget() && e->type() == QEvent::Wheel) {
        if (const int delta = wheelDelta(static_cast<QWheelEvent*>(e)); delta != 0)
            wheelMessage(kWheelMessage, wheelParam(delta));
    }
    // The event is not swallowed, so the parent still handles its own wheel turns.
    return QWidget::eventFilter(watched, e);
}

void ScrollBar::focusInEvent(QFocusEvent*)
{
    // Draws the focus frame before the signal goes out.
    Paint();
    Q_EMIT nGotFocus();
}

void ScrollBar::focusOutEvent(QFocusEvent*)
{
    // Takes the focus frame off the thumb.
    Paint();
}

void ScrollBar::changeEvent(QEvent* e)
{
    // The image holds finished colours, so a new palette or enabled state shows only after
    // redrawing; a disabled bar also loses its thumb.
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange)
        Paint();
    QWidget::changeEvent(e);
}
