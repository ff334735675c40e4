#pragma once

#include <QMouseEvent>

// The button and shift codes that mouse events have always carried:
// buttons 1 left, 2 right, 4 middle; shift 1 Shift, 2 Ctrl, 4 Alt.
namespace tarnell::controls {

inline int buttonCode(Qt::MouseButtons b)
{
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

inline int shiftCode(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// The button of a press or release, or the buttons held during a move.
inline int eventButtonCode(const QMouseEvent* e)
{
    return buttonCode(e->type() == QEvent::MouseMove ? e->buttons() : Qt::MouseButtons(e->button()));
}

} // namespace tarnell::controls
