#pragma once

#include <QObject>

namespace tarnell::catalogue {

// While it lives, no window of the program takes the user's input (keys,
// clicks, the wheel, drops, closing), except a modal box opened meanwhile;
// windows go on painting and timers run. It counts as an open dialog, so no
// scan starts either. For work that no other command may cut into.
class InputBlock : public QObject {
public:
    InputBlock();
    ~InputBlock() override;
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tarnell::catalogue
