#pragma once

// Short-lived child processes that read outside input the program does not
// trust in its own process (a library not made for hostile files): the program
// starts its own executable with an argument of the job's, the child limits
// itself and reports on its standard output, and the parent stops it when it
// runs too long or says nothing for too long. A crash or a hang of the child is
// then only an outcome the parent tells.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace tarnell::childprocess {

// --- in the child ---------------------------------------------------------------

// Keeps the standard output for the child's report, returned as a stream;
// whatever else writes to the standard output (a library's chatter) goes
// nowhere. The child also dies with its parent. nullptr when the report
// channel cannot be set up.
FILE* takeReportChannel();

// No core file; processor time (seconds) and address space (MiB) limited, 0
// for no limit. Under the address sanitizer the address space stays free: it
// reserves far more than it uses.
void limitSelf(long cpuSeconds, long memoryMiB);

// --- in the parent --------------------------------------------------------------

// What a reader made of the child's output.
enum class Heard {
    Nothing, // nothing that counts as a report yet
    Report,  // a report: the silence clock starts again
    Stop,    // the output cannot be the child talking: stop it
};

struct Request {
    QString program;
    QStringList arguments;
    QByteArray input;          // written to its standard input, which is then closed
    qint64 silenceMs = 0;      // stopped after this long without a report; 0: never
    qint64 wallMs = 0;         // stopped after this long in all; 0: never
    bool letEventsRun = false; // window messages run meanwhile; otherwise this thread only waits
    // What the child wrote since the last call, appended to pending; the reader
    // takes from it what it can use. Called once more after the child ended.
    std::function<Heard(QByteArray& pending)> read;
    std::function<void(qint64 pid)> started;
    // Every 50 ms while it runs; true stops it (a Cancel, or the work that
    // runs it no longer wanted).
    std::function<bool()> tick;
};

struct Outcome {
    bool started = false;
    QString startError;     // why it could not be started
    bool timedOut = false;  // stopped for its silence or its time
    bool stopped = false;   // stopped because tick or read asked
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    // It ended by itself with that exit code.
    bool exitedWith(int code) const
    {
        return started && !timedOut && !stopped && exitStatus == QProcess::NormalExit && exitCode == code;
    }
};

// Runs the child to its end. The error channel is passed through (for
// diagnostics only). On the window's thread the program's end stops the child
// as a Cancel would; on another thread (a background work) that is for tick to
// tell, as the work is asked to stop.
Outcome run(const Request& request);

} // namespace tarnell::childprocess
