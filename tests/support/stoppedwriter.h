#pragma once

#include <QString>

class QProcess;

namespace tarnell::test {

// Leaves the database as a writer that crashes does: the program
// "tarnell_stopped_writer" (built beside the tests) begins a transaction, runs
// the statement, which must change more pages than its small cache holds, and
// is killed (SIGKILL) before it ends. The file then holds part of the change
// and "<file>-journal" what it replaced. False, with the reason, when the
// writer did not get that far.
bool killWriterMidTransaction(const QString& path, const QString& sql, const QString& key = {},
                              QString* failure = nullptr);

// Starts "tarnell_lock_holder" (built beside the tests), which takes the
// database for itself with an exclusive lock, as another program holds it
// while it commits, keeps it for the milliseconds given and then lets go and
// ends. Returns once the lock is held; false, with the reason, when it was
// not taken.
bool holdLockFor(QProcess& holder, const QString& path, int milliseconds, QString* failure = nullptr);

} // namespace tarnell::test
