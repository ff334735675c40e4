#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// The program asked to end while it runs: the desktop session ends, or it is
// sent SIGTERM, SIGHUP or SIGINT. From then on the work that runs stops as its
// Cancel stops it (keeping what it has stored), no box waits for an answer,
// and the program leaves through its usual unload. All of it on the thread of
// the windows.
namespace tarnell::programend {

// True once the program has been asked to end.
bool requested();
// Marks the program as ending and cancels every work that runs (the newest
// first). Later calls do nothing.
void request();
// Tests: the program runs again.
void resetForTests();

// While it lives, `cancel` runs when the program is asked to end; at once when
// it already has been.
class CancelOnEnd {
public:
    explicit CancelOnEnd(std::function<void()> cancel);
    ~CancelOnEnd();
    CancelOnEnd(const CancelOnEnd&) = delete;
    CancelOnEnd& operator=(const CancelOnEnd&) = delete;

private:
    std::function<void()> cancel_;
};

// SIGTERM, SIGHUP and SIGINT as a Qt signal of the thread that made it. The
// handler only writes the signal's number into a pipe; a socket notifier reads
// it when the event loop (any loop: a modal dialog's, or the window messages a
// long work lets through) next looks. A signal ignored when it is made (as
// nohup ignores SIGHUP) stays ignored. One at a time; the handlers that were
// there before come back when it goes.
class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPipe();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tarnell::programend
