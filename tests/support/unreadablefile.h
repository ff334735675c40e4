#pragma once

#include <QString>

namespace tarnell::test {

// While it lives, the calling thread's permission-override capabilities are
// off, so a test that runs as root meets file modes as every other user does.
// Nothing changes when the thread has none.
class PermissionsEnforced {
public:
    PermissionsEnforced();
    ~PermissionsEnforced();
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

private:
    unsigned savedEffective_ = 0;
    bool changed_ = false;
};

// While it lives, nothing can be created, renamed or removed in an existing
// folder by this thread: its mode is read and search only (permission
// overrides off, as above). The mode comes back at the end.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // True when creating a file in the folder really fails now.
    bool active() const { return active_; }

private:
    QString path_;
    unsigned mode_ = 0;
    PermissionsEnforced enforced_;
    bool active_ = false;
};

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
    PermissionsEnforced enforced_;
    bool active_ = false;
};

} // namespace tarnell::test
