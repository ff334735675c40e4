/*
 * Filters the events of the whole application while an InputBlock lives. Each event first goes
 * through isUserInput, and whatever is not input passes untouched. Input passes only when its
 * receiver belongs to the allowed window or the active modal box; the rest is swallowed.
 */
#include "app/catalogue/inputblock.h"

#include "app/catalogue/globals.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace tarnell::catalogue {

InputBlock::InputBlock(const QWidget* allowed) : allowed_(allowed)
{
    qApp->installEventFilter(this);
    // A count rather than a flag, so blocks may nest; the destructor takes back exactly this one.
    ++Globals::OpenDialogCount;
}

InputBlock::~InputBlock()
{
    qApp->removeEventFilter(this);
    --Globals::OpenDialogCount;
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Close:
        return true;
    // Painting, timers and plain mouse moves end here and pass.
    default:
        return false;
    }
}

bool InputBlock::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type()))
        return false;
    // Null when no window was given or it has since been destroyed; then only a modal box takes
    // input.
    if (allowed_) {
        if (const auto* w = qobject_cast<QWidget*>(watched); w && w->window() == allowed_)
            return false;
        // Input reaches the native window before its widgets, so that object must pass too.
        if (const auto* window = qobject_cast<QWindow*>(watched); window && window == allowed_->windowHandle())
            return false;
    }
    // A box the work itself opened takes its answer.
    if (const QWidget* modal = QApplication::activeModalWidget()) {
        if (const auto* w = qobject_cast<QWidget*>(watched); w && w->window() == modal)
            return false;
        if (const auto* window = qobject_cast<QWindow*>(watched); window && window == modal->windowHandle())
            return false;
    }
    return true;
}

} // namespace tarnell::catalogue
