#pragma once

#include <QtGlobal>

class QWidget;

// Twips (1/1440 inch) against pixels, with the screen's logical resolution.
namespace tarnell::controls {

double twipsPerPixelX(const QWidget* w = nullptr);
double twipsPerPixelY(const QWidget* w = nullptr);

// Real to whole number: the nearest one, halves to the even neighbour.
qint64 nearest(double v);

} // namespace tarnell::controls
