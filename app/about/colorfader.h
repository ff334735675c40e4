#pragma once

#include <QtGlobal>

// Steps from one colour to another (colours red + 256 x green + 65536 x blue):
// Steps + 1 colours from StartColor to EndColor, then -1; with PingPong the
// sweeps go back and forth. -1 in StartColor, EndColor or Steps means not set.
class ColorFader {
public:
    qint32 StartColor() const { return startColor_; }
    void setStartColor(qint32 c);
    qint32 EndColor() const { return endColor_; }
    void setEndColor(qint32 c);
    qint32 Steps() const { return steps_; }
    void setSteps(qint32 n);
    bool PingPong() const { return pingPong_; }
    void setPingPong(bool on) { pingPong_ = on; }

    qint32 GetNextColor();
    // Starts the sweep again with the colours as they now stand.
    void Reset() { Recalculate(); }

private:
    void Recalculate();

    qint32 startColor_ = -1;
    qint32 endColor_ = -1;
    qint32 steps_ = -1;
    bool pingPong_ = false;
    qint32 counter_ = 0;
    qint32 lastEnd_ = -1;
    double startR_ = 0, startG_ = 0, startB_ = 0;
    double stepR_ = 0, stepG_ = 0;
    float stepB_ = 0;
};
