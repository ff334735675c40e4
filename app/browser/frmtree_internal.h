#pragma once

#include <QIcon>

namespace tarnell::db {
class Connection;
}

// What the parts of the disk index window share.
namespace tarnell::browser::detail {

// The pictures of closed and open folders.
QIcon folderPicture(bool open);
// The shared catalogue connection; error 91 when there is none.
db::Connection& catalog();

// The hourglass while it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    // Back to the normal pointer before the end (once).
    void restore();

private:
    bool active_ = true;
};

} // namespace tarnell::browser::detail
