/*
 * Hands out the colours of a fade one at a time. Setting a colour or the step count, like Reset,
 * runs Recalculate, which splits the start colour into three channels and finds a step for each.
 * GetNextColor adds counter_ steps to the start and rounds only the result, so rounding errors do
 * not pile up.
 */
#include "app/about/colorfader.h"

#include "app/controls/twips.h"

#include <cmath>
#include <utility>

using tarnell::controls::nearest;

void ColorFader::setStartColor(qint32 c)
{
    startColor_ = c;
    Recalculate();
}

void ColorFader::setEndColor(qint32 c)
{
    endColor_ = c;
    Recalculate();
}

void ColorFader::setSteps(qint32 n)
{
    steps_ = n;
    Recalculate();
}

void ColorFader::Recalculate()
{
    if (startColor_ == -1 || endColor_ == -1 || steps_ == -1)
        return;
    counter_ = 0;
    const auto channel = [](qint32 c, int shift) { return double((qint64(c) >> shift) & 255); };
    startR_ = channel(startColor_, 0);
    startG_ = channel(startColor_, 8);
    startB_ = channel(startColor_, 16);
    // With no steps the division fails and the previous steps stay.
    if (steps_ == 0)
        return;
    // The signed change per step: 200 to 100 in 4 steps gives -25.
    const auto step = [this](double from, double to) {
        const double s = std::abs(to - from) / steps_;
        return to < from ? -s : s;
    };
    stepR_ = step(startR_, channel(endColor_, 0));
    stepG_ = step(startG_, channel(endColor_, 8));
    stepB_ = float(step(startB_, channel(endColor_, 16)));
}

qint32 ColorFader::GetNextColor()
{
    // The counter runs from 0 to steps_ inclusive, so 4 steps give five colours.
    if (counter_ > steps_) {
        if (!pingPong_ || endColor_ == lastEnd_)
            return -1;
        lastEnd_ = endColor_;
        std::swap(startColor_, endColor_);
        Recalculate();
    }
    if (startColor_ == -1 || endColor_ == -1 || steps_ == -1)
        return -1;
    const qint64 r = nearest(startR_ + counter_ * stepR_);
    const qint64 g = nearest(startG_ + counter_ * stepG_);
    const qint64 b = nearest(startB_ + counter_ * double(stepB_));
    ++counter_;
    return qint32(r + 256 * g + 65536 * b);
}
