/*
 * Derives the twips per pixel of each axis from the logical resolution of a widget's screen, or of
 * the primary screen without one.
 */
#include "app/controls/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace tarnell::controls {

namespace {

QScreen* screenOf(const QWidget* w)
{
    if (w && w->screen())
        return w->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

double twipsPerPixelX(const QWidget* w)
{
    const QScreen* s = screenOf(w);
    // With no screen or no usable resolution 96 dpi is assumed, giving 1440 / 96 = 15 twips per
    // pixel.
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

double twipsPerPixelY(const QWidget* w)
{
    const QScreen* s = screenOf(w);
    const double dpi = s ? s->logicalDotsPerInchY() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

qint64 nearest(double v)
{
    return static_cast<qint64>(std::nearbyint(v)); // the default rounding mode rounds halves to even
}

} // namespace tarnell::controls
