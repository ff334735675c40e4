/*
 * Declares a widget whose state falls into two groups: properties that a PropertyBag can load and
 * store, and the state of the current mouse action, which is not stored. Most setters store a
 * property and redraw at once; those for SmallChange, BarDownColor, SetValueCauseEvent and the
 * pressed pictures only store it. The geometry functions derive pixel positions from the size,
 * range and value, and both drawing and mouse handling use them, so what is drawn and what is hit
 * agree.
 */
#pragma once

#include "app/controls/olecolor.h"
#include "app/controls/propertybag.h"

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

// The program's own scroll bar: value 0..Max, an arrow button at each end, a
// track and a draggable thumb, all drawn by the control into a persistent image
// (so border, colours, flat or 3-D look and pictures can be chosen). Raises
// Scroll while the thumb is dragged and Change when a step, the end of a drag
// or the container changed the value. Invalid values throw tarnell::Error 800.
class ScrollBar : public QWidget {
    Q_OBJECT
public:
    using OleColor = tarnell::controls::OleColor;

    explicit ScrollBar(QWidget* parent = nullptr);

    // Stays within 0..Max when set through setValue, a step or a drag.
    qint32 Value() const { return value_; }
    void setValue(qint32 v);
    qint32 Max() const { return max_; }
    void setMax(qint32 m);
    qint32 LargeChange() const { return largeChange_; }
    void setLargeChange(qint32 v);
    qint32 SmallChange() const { return smallChange_; }
    // Nothing drawn depends on it, so no repaint is needed.
    void setSmallChange(qint32 v) { smallChange_ = v; }

    // Redraws the whole control into its image.
    void Paint();
    // Refers to the live image, which the next Paint changes; copy it to keep a state.
    const QImage& image() const { return image_; }

    // The Height and Top functions serve a standing bar, the Width and Left ones a lying bar.
    // Results are in pixels.
    qint32 GetButtonHeight() const;
    qint32 GetButtonWidth() const;
    qint32 GetBarHeight() const;
    qint32 GetBarWidth() const;
    qint32 GetBarTop() const;
    qint32 GetBarLeft() const;
    qint32 GetValueHeight() const;
    qint32 GetValueWidth() const;
    // The whole track without the two buttons; GetValueHeight and GetValueWidth also take off the
    // thumb.
    qint32 GetRawValueHeight() const;
    qint32 GetRawValueWidth() const;

    // One step, increasing or decreasing; raises Change when the value moved.
    void PushSmallChange(bool increase);
    // One page, as a press on the track makes it; the same limits apply as for the small step.
    void PushLargeChange(bool increase);

    OleColor BackColor() const { return backColor_; }
    void setBackColor(OleColor c);
    qint16 RepeatDelay() const { return repeatDelay_; }
    void setRepeatDelay(qint16 ms);
    qint16 RepeatSpeedDelay() const { return repeatSpeedDelay_; }
    void setRepeatSpeedDelay(qint16 ms);
    qint32 Style() const { return style_; }
    void setStyle(qint32 s);
    bool WheelScroll() const { return wheelScroll_; }
    void setWheelScroll(bool on);
    bool Enabled() const { return isEnabled(); }
    // Sets QWidget's own enabled state; there is no separate field to keep in step.
    void setEnabledProperty(bool on);
    bool BarEffect() const { return barEffect_; }
    void setBarEffect(bool on);
    bool WheelSmallChange() const { return wheelSmallChange_; }
    void setWheelSmallChange(bool on);
    bool ShowFocus() const { return showFocus_; }
    void setShowFocus(bool on);
    bool DrawPictureOnBar() const { return drawPictureOnBar_; }
    void setDrawPictureOnBar(bool on);

    // Moves the wheel handling to the parent window: wheel turns over the parent
    // then step the bar.
    void SetMouseWheelHWNDtoParent();

    qint32 Orientation() const { return orientation_; }
    void setOrientation(qint32 o);
    bool Border() const { return border_; }
    void setBorder(bool on);
    bool SetValueCauseEvent() const { return setValueCauseEvent_; }
    // Governs setValue only, and setMax where that lowers the value; steps and drags raise Change
    // regardless.
    void setSetValueCauseEvent(bool on) { setValueCauseEvent_ = on; }
    qint32 FillStyle() const { return fillStyle_; }
    void setFillStyle(qint32 s); // outside the 16-bit range: tarnell::Error 6
    OleColor BorderColor() const { return borderColor_; }
    void setBorderColor(OleColor c);
    OleColor BarColor() const { return barColor_; }
    void setBarColor(OleColor c);
    OleColor FillColor() const { return fillColor_; }
    void setFillColor(OleColor c);
    OleColor BarDownColor() const { return barDownColor_; }
    // Seen from the next Paint during a drag.
    void setBarDownColor(OleColor c) { barDownColor_ = c; }

    QPixmap Picture() const { return picture_; }
    void setPicture(const QPixmap& p);
    QPixmap BarPicture() const { return barPicture_; }
    void setBarPicture(const QPixmap& p);
    QPixmap Button1Picture() const { return buttonPictures_[0]; }
    void setButton1Picture(const QPixmap& p);
    QPixmap Button2Picture() const { return buttonPictures_[1]; }
    void setButton2Picture(const QPixmap& p);
    QPixmap Button1PictureDown() const { return buttonPictures_[2]; }
    void setButton1PictureDown(const QPixmap& p) { buttonPictures_[2] = p; }
    QPixmap Button2PictureDown() const { return buttonPictures_[3]; }
    void setButton2PictureDown(const QPixmap& p) { buttonPictures_[3] = p; }
    QPixmap BarPictureDown() const { return barPictureDown_; }
    void setBarPictureDown(const QPixmap& p) { barPictureDown_ = p; }

    // Loads properties without range checks or signals, then paints once more at the end.
    void readProperties(const tarnell::controls::PropertyBag& bag);
    void writeProperties(tarnell::controls::PropertyBag& bag) const;

    // The mouse-wheel message (522) with its first parameter, as it reaches the
    // control; one message, one step.
    void wheelMessage(qint32 message, qint32 wParam);

    // True from a press on the thumb until the mouse release.
    bool isDragging() const { return dragging_; }

Q_SIGNALS:
    // Carries the value after each mouse move of a drag.
    void Scroll(qint32 value);
    // Also raised by setValue for an unchanged value, unless SetValueCauseEvent is off.
    void Change(qint32 value);
    void nGotFocus();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The latest press, move or release, kept for the double-click; button and shift use the codes
    // of mousecodes.h.
    struct LastEvent {
        int button = 0;
        int shift = 0;
        double x = 0;
        double y = 0;
    };

    // Only 0 stands upright.
    bool vertical() const { return orientation_ == 0; }
    // Picks the coordinate that runs along the bar, so press and drag need one set of tests.
    double along(double x, double y) const { return vertical() ? y : x; }
    void press(const LastEvent& ev);
    void step(qint32 change, bool increase);
    void repeatTick();
    void applyMinimumSize();
    QColor color(OleColor c) const;

    qint32 value_ = 0;
    qint32 max_ = 32767;
    qint32 largeChange_ = 1;
    qint32 smallChange_ = 1;
    // A bar that never reads a bag starts white; readProperties falls back to the button face
    // instead. barColor_ differs from its stored default in the same way.
    OleColor backColor_ = 0xFFFFFF;
    qint16 repeatDelay_ = 250;
    qint16 repeatSpeedDelay_ = 50;
    qint32 style_ = 0;
    bool wheelScroll_ = false;
    bool barEffect_ = false;
    bool wheelSmallChange_ = false;
    bool showFocus_ = true;
    bool drawPictureOnBar_ = true;
    qint32 orientation_ = 0;
    bool border_ = true;
    bool setValueCauseEvent_ = true;
    qint32 fillStyle_ = 0;
    OleColor borderColor_ = tarnell::controls::kButtonShadow;
    OleColor barColor_ = tarnell::controls::kButtonShadow;
    OleColor fillColor_ = 0xFFFFFF;
    OleColor barDownColor_ = 0xC0C0C0;
    QPixmap picture_;
    QPixmap barPicture_;
    // Index 0 and 1 are the normal pictures of buttons 1 and 2, index 2 and 3 their pressed ones.
    QPixmap buttonPictures_[4];
    QPixmap barPictureDown_;

    bool dragging_ = false;
    bool button1Pressed_ = false;
    bool button2Pressed_ = false;
    // Value and pointer place at the start of the drag; just the coordinate along the bar is set.
    qint32 dragStartValue_ = 0;
    qint32 dragStartX_ = 0;
    qint32 dragStartY_ = 0;
    // 0 small step down, 1 page up, 2 page down, 3 small step up, where up means a larger value.
    // Set by press, read by repeatTick.
    qint32 repeatAction_ = 0;
    // The pointer's latest place in whole pixels, which decides when a repeat has reached it.
    qint32 lastX_ = 0;
    qint32 lastY_ = 0;
    LastEvent lastEvent_;
    // Once set it stays set: the bar's own wheelEvent then leaves the turns to the parent's
    // filter.
    bool redirected_ = false;

    // Waits out RepeatDelay after a press, then starts buttonRepeater_, which ticks every
    // RepeatSpeedDelay milliseconds.
    QTimer repeatControl_;
    QTimer buttonRepeater_;
    // The finished picture of the bar, kept between paint events and replaced when the size
    // changes.
    QImage image_;
};
