#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tarnell::catalogue {

// Keys, clicks, the wheel, touch, drops and closing: what a blocked window must
// not take.
bool isUserInput(QEvent::Type type);

// While it lives, no window of the program takes the user's input (keys,
// clicks, the wheel, drops, closing), except a modal box opened meanwhile;
// windows go on painting and timers run. It counts as an open dialog, so no
// scan starts either. For work that no other command may cut into.
class InputBlock : public QObject {
public:
    // A window given here (its progress window with a Cancel button) keeps
    // taking input.
    explicit InputBlock(const QWidget* allowed = nullptr);
    ~InputBlock() override;
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<const QWidget> allowed_;
};

} // namespace tarnell::catalogue
