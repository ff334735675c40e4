#pragma once

#include <QString>

namespace tarnell::test {

// While it lives, an existing file cannot be opened for reading by this thread:
// its mode is 000 and, since the tests may run as root, the thread's effective
// permission-override capabilities are off. Both come back at the end. Only the
// file's readability changes; its content and its folder stay as they are.
class UnreadableFile {
public:
    explicit UnreadableFile(QString path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // True when opening the file for reading really fails now.
    bool active() const { return active_; }

private:
    QString path_;
    unsigned mode_ = 0;
    unsigned savedEffective_ = 0;
    bool capsChanged_ = false;
    bool active_ = false;
};

} // namespace tarnell::test
