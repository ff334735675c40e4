#pragma once

#include "app/controls/olecolor.h"
#include "app/controls/propertybag.h"

#include <QFont>
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tarnell {
class Error;
}

// The credits scroller: scrolls a multi-line text ("|" between lines) through
// its area one pixel per tick of its scroll timer, upward or leftward. The text
// is drawn once, with a coloured shadow, into a hidden picture (PicText) that
// ends with a blank band as tall (or wide) as the control; every tick copies that
// picture one pixel further onto the control's surface. After each pass it
// re-renders, starts again from the edge and raises ScrollFinished; after
// ScrollRepeatCount passes (when above 0) it stops. Holding a mouse button other
// than the left one scrolls fast; pause() slows it down to a halt and resumes.
// Run-time failures of its routines are told in an "Error" box naming the routine.
class QLXScroller : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(int BorderStyle READ BorderStyle WRITE setBorderStyleProperty)
    Q_PROPERTY(int BackStyle READ BackStyle WRITE setBackStyleProperty)
    Q_PROPERTY(qint32 ScrollSpeed READ ScrollSpeed WRITE setScrollSpeed)
    Q_PROPERTY(float ScrollRepeatCount READ ScrollRepeatCount WRITE setScrollRepeatCount)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)
    Q_PROPERTY(bool IsScrolling READ IsScrolling)
public:
    using OleColor = tarnell::controls::OleColor;

    // A newly placed control (placeholder text, red on yellow shadow, upward,
    // centred); nothing is rendered yet.
    explicit QLXScroller(QWidget* parent = nullptr);

    static QString placeholderText();

    OleColor BackColor() const { return backColor_; }
    void setBackColor(OleColor c);
    bool Enabled() const { return isEnabled(); }
    void setEnabledProperty(bool on) { setEnabled(on); }
    QFont Font() const { return font_; }
    void setFontProperty(const QFont& f);
    qint16 BackStyle() const { return backStyle_; }
    void setBackStyleProperty(int style);
    qint16 BorderStyle() const { return borderStyle_; }
    void setBorderStyleProperty(int style);
    void Refresh() { update(); }
    QString Text() const { return text_; }
    void setText(const QString& text);
    OleColor FontColor() const { return fontColor_; }
    void setFontColor(OleColor c);
    OleColor ShadowColor() const { return shadowColor_; }
    void setShadowColor(OleColor c);
    qint16 ShadowSize() const { return shadowSize_; }
    void setShadowSize(int size);
    qint32 ShadowDirection() const { return shadowDirection_; }
    void setShadowDirection(qint32 d);
    qint32 ScrollDirection() const { return scrollDirection_; }
    void setScrollDirection(qint32 d);
    // The scroll timer's interval in milliseconds; writing it takes effect at once
    // and becomes the normal interval (the timer never runs faster than 1 ms).
    qint32 ScrollSpeed() const { return Timer1.interval(); }
    void setScrollSpeed(qint32 ms);
    void StartScroll();
    void StopScroll();
    // Takes the text of a file, its lines joined by "|". False, with the text
    // unchanged, when the file is missing (or hidden) or cannot be read.
    bool LoadFromFile(const QString& path);
    float ScrollRepeatCount() const { return scrollRepeatCount_; }
    void setScrollRepeatCount(float n) { scrollRepeatCount_ = n; }
    qint32 TextAlign() const { return textAlign_; }
    void setTextAlign(qint32 a);
    bool IsScrolling() const { return Timer1.isActive(); }
    bool WordWrap() const { return wordWrap_; }
    void setWordWrap(bool on);
    // Toggles the pause: slowing down to a halt, or resuming at once.
    void pause();
    // Clears the surface to the background colour.
    void Ref();

    // The stored settings: read when the control is loaded, written when saved.
    void readProperties(const tarnell::controls::PropertyBag& bag);
    void writeProperties(tarnell::controls::PropertyBag& bag) const;

    // The whole render of the text into PicText.
    void DrawText();

    // What the ticks work with, for hosts and tests.
    const QImage& surface() const { return surface_; }
    const QImage& picText() const { return picText_; }
    double picLeft() const { return picLeft_; }
    double picTop() const { return picTop_; }
    float PosX() const { return posX_; }
    float PosY() const { return posY_; }
    const QStringList& Lines() const { return lines_; }
    float PassCount() const { return passCount_; }
    bool Paused() const { return paused_; }
    qint16 CurrentInterval() const { return currentInterval_; }
    qint16 StoredInterval() const { return storedInterval_; }
    // The inner size in pixels (inside the border).
    int innerWidth() const;
    int innerHeight() const;
    QTimer& scrollTimer() { return Timer1; }
    QTimer& pauseTimer() { return Tmr; }
    void Timer1_Timer();
    void Tmr_Timer();
    // Tests make a scroll tick fail by throwing from here.
    void setTickHook(std::function<void()> hook) { tickHook_ = std::move(hook); }

    // The error box of the control's routines.
    void ShowError(const QString& location, const tarnell::Error& error);

Q_SIGNALS:
    void Click();
    void DblClick();
    void KeyDown(int& KeyCode, int& Shift);
    void KeyPress(int& KeyAscii);
    void KeyUp(int& KeyCode, int& Shift);
    void MouseDown(int& Button, int& Shift, float& X, float& Y);
    void MouseMove(int& Button, int& Shift, float& X, float& Y);
    void MouseUp(int& Button, int& Shift, float& X, float& Y);
    void ScrollFinished();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    // Runs work; a failure is told with "(User Control) zltTextScroll::" + location.
    template <class F>
    void guarded(const char* location, F&& work);
    void LoadTextArray();
    void DoWordWrap();
    void PrintText(const QString& line);
    void ScrollDone();
    void printLine(const QString& line);
    // The surface follows the inner size; what it showed stays.
    void ensureSurface();
    // The scroll timer's interval, never below 1 ms.
    void setScrollInterval(qint64 ms);
    QColor color(OleColor c) const;

    OleColor backColor_ = tarnell::controls::kButtonFace;
    QFont font_;
    qint16 backStyle_ = 1;
    qint16 borderStyle_ = 0;
    QString text_;
    OleColor fontColor_ = 255;
    OleColor shadowColor_ = 65535;
    qint16 shadowSize_ = 1;
    qint32 shadowDirection_ = 4;
    qint32 scrollDirection_ = 1;
    float scrollRepeatCount_ = 0;
    qint32 textAlign_ = 1;
    bool wordWrap_ = false;

    qint16 currentInterval_ = 0;
    qint16 storedInterval_ = 0;
    bool paused_ = false;
    QStringList lines_;
    float posY_ = 0;
    float posX_ = 0;
    float passCount_ = 0;

    QImage picText_;
    double picLeft_ = 0;
    double picTop_ = 0;
    QPointF pen_;
    QColor penColor_;
    QImage surface_;
    QTimer Timer1;
    QTimer Tmr;
    std::function<void()> tickHook_;
};
