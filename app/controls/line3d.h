#pragma once

#include "app/controls/olecolor.h"
#include "app/controls/propertybag.h"

#include <QWidget>

// An etched separator: two parallel lines one pixel apart (Color1, then Color2),
// horizontal when the control is wider than high, vertical otherwise; the
// control keeps itself 30 twips thick.
class line3d : public QWidget {
    Q_OBJECT
public:
    explicit line3d(QWidget* parent = nullptr);

    bool Enabled() const { return enabled_; }
    // Only remembered: drawing and events go on either way.
    void setEnabledProperty(bool on) { enabled_ = on; }
    void Refresh() {}

    tarnell::controls::OleColor Color1() const { return color1_; }
    void setColor1(tarnell::controls::OleColor c);
    tarnell::controls::OleColor Color2() const { return color2_; }
    void setColor2(tarnell::controls::OleColor c);
    tarnell::controls::OleColor backColor() const { return backColor_; }

    void ReDraw() { layoutLines(); }

    bool isHorizontal() const { return horizontal_; }
    // The thickness in pixels that 30 twips make on this screen.
    int thickness() const;

    void readProperties(const tarnell::controls::PropertyBag& bag);
    void writeProperties(tarnell::controls::PropertyBag& bag) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void MouseDown(int Button, int Shift, double X, double Y);
    void MouseMove(int Button, int Shift, double X, double Y);
    void MouseUp(int Button, int Shift, double X, double Y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void layoutLines();
    void forward(QMouseEvent* e, void (line3d::*signal)(int, int, double, double));

    bool enabled_ = false;
    bool horizontal_ = true;
    tarnell::controls::OleColor color1_ = 0x808080;
    tarnell::controls::OleColor color2_ = 0xFFFFFF;
    tarnell::controls::OleColor backColor_ = tarnell::controls::kButtonFace;
};
