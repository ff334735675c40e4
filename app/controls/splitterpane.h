#pragma once

#include "app/controls/propertybag.h"

#include <QWidget>

// A container split into a left and a right pane by a vertical bar the user
// drags. It does not move the panes: the host lays them out in its handler of
// SizeChanged, whose values are twips.
class SplitterPane : public QWidget {
    Q_OBJECT
public:
    explicit SplitterPane(QWidget* parent = nullptr);

    // Computes the pane positions, raises SizeChanged and keeps them for the getters.
    void UpdateSize();

    qint16 SplitterWidth() const { return splitterWidth_; }
    void setSplitterWidth(qint16 w); // 1..100, with a warning outside
    qint16 MinSize() const { return minSize_; }
    void setMinSize(qint16 percent); // 1..50, with a warning outside
    qint16 DefLeftProc() const { return defLeftProc_; }
    void setDefLeftProc(qint16 percent); // MinSize..99, clamped silently
    bool FlySize() const { return flySize_; }
    void setFlySize(bool on) { flySize_ = on; }

    // Puts the bar's left edge at zWidth twips, without limits.
    void SetLeftWidthPx(qint16 zWidth);
    // The control's width less the bar's, in twips.
    qint16 GetScaleWidth() const;

    qint16 LeftPos() const { return leftPos_; }
    qint16 LeftWidth() const { return leftWidth_; }
    qint16 RightPos() const { return rightPos_; }
    qint16 RightWidth() const { return rightWidth_; }

    void readProperties(const tarnell::controls::PropertyBag& bag);
    void writeProperties(tarnell::controls::PropertyBag& bag) const;

    QWidget* bar() const { return bar_; }
    double barLeft() const { return barLeft_; }
    bool isDragging() const { return dragging_; }

Q_SIGNALS:
    void SizeChanged(qint16 LeftPos, qint16 LeftWidth, qint16 RightPos, qint16 RightWidth, qint16 TopPos,
                     qint16 ButtomPos);
    void BarMouseDown(int Button);
    void BarMouseUp(int Button);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void placeAt(double percent);
    void setBarLeft(double left);
    void setBarColor(bool dragging);

    QWidget* bar_;
    bool dragging_ = false;
    double dragReference_ = 0;
    qint16 grabOffset_ = 0;
    bool flySize_ = true;
    qint16 splitterWidth_ = 4;
    qint16 minSize_ = 5;
    qint16 defLeftProc_ = 50;
    qint16 leftPos_ = 0, leftWidth_ = 0, rightPos_ = 0, rightWidth_ = 0;
    double barLeft_ = 0;
};
