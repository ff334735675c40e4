#include "app/windows/windowrules.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace tarnell::windows {

namespace {

QMargins frameMargins(const QWidget* w)
{
    if (!w)
        return {};
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

bool isEsc(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

// Key preview: F1 and a bound Esc pressed on a control of the window reach the
// window's rules before the control.
class WindowRules::KeyPreview final : public QObject {
public:
    explicit KeyPreview(WindowRules* rules) : QObject(rules), rules_(rules) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched == rules_->window_)
            return false;
        const auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != rules_->window_)
            return false;
        const auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_F1 || (isEsc(e) && rules_->rules_.esc == Esc::Closes))
            return rules_->key(watched, event);
        return false;
    }

private:
    WindowRules* rules_;
};

QRect placeWithin(QSize frame, const QRect& centreOn, const QRect& available)
{
    QRect r(QPoint(0, 0), frame.boundedTo(available.size()));
    r.moveCenter(centreOn.center());
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

WindowRules::WindowRules(QWidget* window, Rules rules, QWidget* owner)
    : QObject(window), window_(window), rules_(std::move(rules)), owner_(owner)
{
    if (!owner_ && window->parentWidget())
        owner_ = window->parentWidget()->window();
    // Every window but the main one shows its owner's icon.
    if (owner_)
        window->setWindowIcon(owner_->window()->windowIcon());
    if (rules_.counted) {
        ++Globals::OpenDialogCount;
        counted_ = true;
    }
    window->installEventFilter(this);
    // Keys reach the controls first; with key preview the window sees them
    // before, wherever the focus is.
    if (rules_.keyPreview)
        new KeyPreview(this);
    if (auto* dialog = qobject_cast<QDialog*>(window))
        connect(dialog, &QDialog::finished, this, [this] { unload(); });
}

WindowRules::~WindowRules()
{
    // The window's own members are gone by now: only the count is given back.
    unloading_ = nullptr;
    release();
}

void WindowRules::release()
{
    if (counted_) {
        counted_ = false;
        --Globals::OpenDialogCount;
    }
}

void WindowRules::unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    release();
    if (const auto work = std::move(unloading_))
        work();
}

void WindowRules::place()
{
    if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QWidget* owner = rules_.place == Place::OnOwner ? owner_.data() : nullptr;
    QScreen* screen = owner ? owner->screen() : window_->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Before its first show a window knows no frame yet: its owner's is the
    // nearest guess, else a title bar, so that the top stays within reach.
    QMargins margins = frameMargins(window_);
    if (margins.isNull())
        margins = frameMargins(owner_);
    if (margins.isNull() && !(window_->windowFlags() & Qt::FramelessWindowHint))
        margins.setTop(window_->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window_));
    const QSize frame = window_->size().grownBy(margins);
    const QRect r = placeWithin(frame, owner ? owner->frameGeometry() : available, available);
    const QSize inner = r.size().shrunkBy(margins).expandedTo(window_->minimumSize());
    if (inner != window_->size())
        window_->resize(inner.boundedTo(window_->size()));
    // Its place waits for its show, when the window exists: move() then places
    // its client area less the frame it knows, so room is left for the rest of
    // the frame guessed above.
    if (!window_->testAttribute(Qt::WA_WState_Created))
        return;
    const QPoint known = window_->geometry().topLeft() - window_->pos();
    window_->move(r.topLeft() + QPoint(margins.left(), margins.top()) - known);
}

bool WindowRules::key(QObject* watched, QEvent* event)
{
    const auto* e = static_cast<QKeyEvent*>(event);
    const bool modified = (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier;
    if (e->key() == Qt::Key_F1 && rules_.help && (rules_.helpWithModifiers || !modified)) {
        if (Globals::ShowHelp)
            Globals::ShowHelp();
        return true;
    }
    if (!isEsc(e))
        return false;
    switch (rules_.esc) {
    case Esc::Closes:
        if (rules_.cancel)
            rules_.cancel();
        else
            window_->close();
        return true;
    case Esc::Unbound:
        // Only where the window itself would take it: a control keeps its own Esc.
        return watched == window_;
    case Esc::ByWindow:
        return false;
    }
    return false;
}

bool WindowRules::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return watched == window_ && key(watched, event);
    case QEvent::Show:
        if (watched == window_ && !event->spontaneous())
            place();
        return false;
    case QEvent::Close: {
        if (watched != window_ || forwardingClose_)
            return false;
        // Whether the close unloads shows only once the window has answered it.
        forwardingClose_ = true;
        const QPointer<QObject> alive(this);
        static_cast<QObject*>(window_)->event(event);
        if (!alive)
            return true;
        forwardingClose_ = false;
        if (event->isAccepted())
            unload();
        return true;
    }
    default:
        return false;
    }
}

} // namespace tarnell::windows
