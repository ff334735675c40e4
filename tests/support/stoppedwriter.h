#pragma once

#include <QString>

#include <QProcessEnvironment>
#include <QStringList>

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

// Runs "tarnell_cut_off_worker" (built beside the tests) with the arguments
// (see cutoffworker.cpp) until it stops half-way through its work and says so,
// then kills it (SIGKILL), as a program killed at that moment. With
// environment, the worker runs with it instead of this program's. False, with
// what the worker said, when it did not get that far.
bool killWorkerHalfWay(const QStringList& arguments, QString* failure = nullptr,
                       const QProcessEnvironment& environment = {});

// Starts the worker likewise and leaves it running where it stopped; true once
// it got there. The caller kills it.
bool startWorkerHalfWay(QProcess& worker, const QStringList& arguments, QString* failure = nullptr);

} // namespace tarnell::test
