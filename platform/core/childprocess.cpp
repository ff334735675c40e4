#include "platform/core/childprocess.h"

#include "platform/core/programend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TARNELL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNELL_ADDRESS_SANITIZER 1
#endif
#endif

namespace tarnell::childprocess {

namespace {

void limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit r {soft, hard};
    ::setrlimit(resource, &r);
}

} // namespace

FILE* takeReportChannel()
{
    const int reportFd = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (reportFd < 0 || devNull < 0 || ::dup2(devNull, STDOUT_FILENO) < 0)
        return nullptr;
    ::close(devNull);
    FILE* report = ::fdopen(reportFd, "w");
    if (!report)
        return nullptr;
    // Gone with the program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return report;
}

void limitSelf(long cpuSeconds, [[maybe_unused]] long memoryMiB)
{
    limit(RLIMIT_CORE, 0, 0);
    if (cpuSeconds > 0)
        limit(RLIMIT_CPU, rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 5);
#ifndef TARNELL_ADDRESS_SANITIZER
    if (memoryMiB > 0)
        limit(RLIMIT_AS, rlim_t(memoryMiB) << 20, rlim_t(memoryMiB) << 20);
#endif
}

namespace {

// One child from its start to its end: the report reader, the limits checked
// every 50 ms, the stop when the program is asked to end.
class Child : public QObject {
public:
    explicit Child(Request request) : r_(std::move(request))
    {
        process_.setProgram(r_.program);
        process_.setArguments(r_.arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    ~Child() override
    {
        // Its end is nobody's news any more.
        QObject::disconnect(&process_, nullptr, this, nullptr);
        onEnd_.reset();
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(-1);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts it; false (and ended) when it cannot be started. whenEnded is
    // called once it has ended, from inside the process's own signal.
    bool start(std::function<void()> whenEnded)
    {
        whenEnded_ = std::move(whenEnded);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { take(); });
        QObject::connect(&process_, &QProcess::finished, this, [this] { finish(); });
        process_.start();
        if (!process_.waitForStarted(30000)) {
            out_.startError = process_.errorString();
            ended_ = true;
            return false;
        }
        out_.started = true;
        if (r_.started)
            r_.started(process_.processId());
        process_.write(r_.input);
        process_.closeWriteChannel();
        sinceStart_.start();
        sinceReport_.start();
        // The program asked to end stops the child at once, as a Cancel would.
        // Its requests reach the window's thread only; a background work's
        // child is stopped through tick when the work is dropped.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            onEnd_.emplace([this] { stop(out_.stopped); });
        return true;
    }

    // Checks its limits every 50 ms from the event loop until it has ended.
    void watchFromEventLoop()
    {
        tick_.setInterval(50);
        QObject::connect(&tick_, &QTimer::timeout, this, [this] {
            if (process_.state() == QProcess::NotRunning)
                finish();
            else
                check();
        });
        if (!ended_)
            tick_.start();
    }

    // Waits for its end without letting window messages run.
    void wait()
    {
        while (!ended_ && !killed_ && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(50);
            take();
            if (check())
                break;
        }
        process_.waitForFinished(-1);
        finish();
    }

    bool ended() const { return ended_; }
    const Outcome& outcome() const { return out_; }

private:
    void stop(bool& why)
    {
        why = true;
        killed_ = true;
        process_.kill();
    }

    void take()
    {
        pending_ += process_.readAllStandardOutput();
        if (!r_.read) {
            pending_.clear();
            return;
        }
        switch (r_.read(pending_)) {
        case Heard::Report:
            sinceReport_.restart();
            break;
        case Heard::Stop:
            stop(out_.stopped);
            break;
        case Heard::Nothing:
            break;
        }
    }

    // True once there is nothing more to wait for but its end.
    bool check()
    {
        if (killed_ || process_.state() == QProcess::NotRunning)
            return true;
        if (r_.tick && r_.tick())
            stop(out_.stopped);
        else if ((r_.silenceMs > 0 && sinceReport_.elapsed() > r_.silenceMs)
                 || (r_.wallMs > 0 && sinceStart_.elapsed() > r_.wallMs))
            stop(out_.timedOut);
        return killed_;
    }

    void finish()
    {
        if (ended_ || process_.state() != QProcess::NotRunning)
            return;
        take();
        out_.exitStatus = process_.exitStatus();
        out_.exitCode = process_.exitCode();
        ended_ = true;
        tick_.stop();
        onEnd_.reset();
        if (whenEnded_)
            whenEnded_();
    }

    const Request r_;
    QProcess process_;
    Outcome out_;
    bool killed_ = false;
    bool ended_ = false;
    QByteArray pending_;
    QElapsedTimer sinceStart_;
    QElapsedTimer sinceReport_;
    QTimer tick_;
    std::function<void()> whenEnded_;
    std::optional<programend::CancelOnEnd> onEnd_;
};

} // namespace

Outcome run(const Request& r)
{
    QEventLoop loop;
    Child child(r);
    if (!child.start(r.letEventsRun ? std::function<void()>([&loop] { loop.quit(); }) : nullptr))
        return child.outcome();
    if (r.letEventsRun) {
        child.watchFromEventLoop();
        if (!child.ended())
            loop.exec();
    } else {
        child.wait();
    }
    return child.outcome();
}

} // namespace tarnell::childprocess
