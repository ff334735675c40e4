#pragma once

// The stock SQLite shell (Debian's sqlite3: its own SQLite, with none of the
// program's collations and functions), for tests that a catalogue reads, checks,
// dumps and changes in any SQLite tool as it does in the program.

#include <QByteArray>
#include <QString>

#include <memory>

class QProcess;

namespace tarnell::test::stockshell {

// Runs the shell on the file with the commands on its standard input; the first
// failing command ends it. An empty text when every command went through (its
// output in `output`), else what went wrong.
QString run(const QString& file, const QByteArray& commands, QByteArray* output = nullptr);

// What PRAGMA integrity_check says: "ok" for a sound file.
QString integrityCheck(const QString& file);

// The file's .dump.
QByteArray dump(const QString& file);

// Reads the file's .dump into a new file at `into`: an empty text when every
// statement of the dump was taken, else the first one refused and why.
QString reload(const QString& file, const QString& into);

// The shell holding the file as another program does inside a transaction of
// its own: from `hold` (which returns once the lock is taken) until `release`
// (or the holder's end), which commits and waits for the shell to end.
class Holder {
public:
    Holder();
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // `begin` is "BEGIN EXCLUSIVE" (no one else reads or writes) or "BEGIN
    // IMMEDIATE" (others read, no one else writes). False, with the reason,
    // when the shell did not get the lock.
    bool hold(const QString& file, const QByteArray& begin = "BEGIN EXCLUSIVE", QString* failure = nullptr);
    void release();
    bool holding() const;

private:
    std::unique_ptr<QProcess> shell_;
};

} // namespace tarnell::test::stockshell
