#pragma once

#include <QString>

namespace tarnell::test {

// Leaves the database as a writer that crashes does: the program
// "tarnell_stopped_writer" (built beside the tests) begins a transaction, runs
// the statement, which must change more pages than its small cache holds, and
// is killed (SIGKILL) before it ends. The file then holds part of the change
// and "<file>-journal" what it replaced. False, with the reason, when the
// writer did not get that far.
bool killWriterMidTransaction(const QString& path, const QString& sql, const QString& key = {},
                              QString* failure = nullptr);

} // namespace tarnell::test
