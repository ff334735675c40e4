#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace Globals {

// Counted windows are here while they are loaded (see WindowRules), and so is
// work that no other command may cut into; no scan starts while it is above zero.
inline int OpenDialogCount = 0;
// Opens the help; set by the main window, called on F1.
inline std::function<void()> ShowHelp;

} // namespace Globals

namespace tarnell::windows {

// What Esc does when it reaches the window.
enum class Esc {
    Unbound,  // nothing: a dialog is not closed by it
    Closes,   // the window's cancel: Rules::cancel, or closing the window
    ByWindow, // the window handles it itself
};

// Where a window goes whenever the program shows it: centred on its owner, or
// on the screen; either way wholly within the screen's available area, made
// smaller where its size (a remembered one too) would not fit.
enum class Place { OnOwner, OnScreen };

struct Rules {
    // In the open-dialog count from its load (attaching the rules) to its unload.
    bool counted = true;
    // F1 asks for the help.
    bool help = true;
    Esc esc = Esc::Unbound;
    // F1 and a bound Esc reach the window before its controls.
    bool keyPreview = false;
    Place place = Place::OnOwner;
    // For Esc::Closes; closing the window when empty.
    std::function<void()> cancel = {};
    // F1 with Shift, Ctrl or Alt held asks for the help too.
    bool helpWithModifiers = true;
};

// The rules every window of the program keeps, attached to the window as its
// child: its owner's icon, the open-dialog count, taken once on load and given back once on the
// first way of unloading (a dialog finishing, a close that is accepted, or the
// window's end); F1; Esc; placement on show. A window's own unload work runs
// once, at the same moment, through onUnload. The rules object goes with the
// window, after the window's own destructor: a window whose unload work uses
// its members calls unload() from its destructor.
class WindowRules final : public QObject {
    Q_OBJECT
public:
    // Loads the window: counts it when the rules say so. The owner to centre on
    // is the parent's window unless one is given.
    WindowRules(QWidget* window, Rules rules, QWidget* owner = nullptr);
    ~WindowRules() override;
    WindowRules(const WindowRules&) = delete;
    WindowRules& operator=(const WindowRules&) = delete;

    void onUnload(std::function<void()> work) { unloading_ = std::move(work); }
    // Unloads now, once: gives the count back and runs the unload work.
    void unload();
    bool unloaded() const { return unloaded_; }

    // Places the window now, as showing it does; before its first show only
    // its size is made to fit (its place is given when it shows).
    void place();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class KeyPreview;
    bool key(QObject* watched, QEvent* event);
    void release();

    QWidget* window_;
    Rules rules_;
    QPointer<QWidget> owner_;
    std::function<void()> unloading_;
    bool counted_ = false;
    bool unloaded_ = false;
    bool forwardingClose_ = false;
};

// Where a window's frame of `frame` size goes: centred on `centreOn`, made no
// larger than `available` and moved to lie wholly within it.
QRect placeWithin(QSize frame, const QRect& centreOn, const QRect& available);

} // namespace tarnell::windows
