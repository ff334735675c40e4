#include "platform/core/childprocess.h"

#include "platform/core/programend.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <csignal>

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

Outcome run(const Request& r)
{
    Outcome out;
    QProcess child;
    child.setProgram(r.program);
    child.setArguments(r.arguments);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForStarted(30000)) {
        out.startError = child.errorString();
        return out;
    }
    out.started = true;
    if (r.started)
        r.started(child.processId());
    child.write(r.input);
    child.closeWriteChannel();

    bool killed = false;
    const auto stop = [&](bool& why) {
        why = true;
        killed = true;
        child.kill();
    };
    // The program asked to end stops the child at once, as a Cancel would.
    const programend::CancelOnEnd onEnd([&] { stop(out.stopped); });
    QByteArray pending;
    QElapsedTimer sinceStart;
    QElapsedTimer sinceReport;
    sinceStart.start();
    sinceReport.start();
    const auto take = [&] {
        pending += child.readAllStandardOutput();
        if (!r.read) {
            pending.clear();
            return;
        }
        switch (r.read(pending)) {
        case Heard::Report:
            sinceReport.restart();
            break;
        case Heard::Stop:
            stop(out.stopped);
            break;
        case Heard::Nothing:
            break;
        }
    };
    // True once there is nothing more to wait for but its end.
    const auto check = [&] {
        if (killed || child.state() == QProcess::NotRunning)
            return true;
        if (r.tick && r.tick())
            stop(out.stopped);
        else if ((r.silenceMs > 0 && sinceReport.elapsed() > r.silenceMs) || (r.wallMs > 0 && sinceStart.elapsed() > r.wallMs))
            stop(out.timedOut);
        return killed;
    };

    if (r.letEventsRun) {
        QEventLoop loop;
        QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, take);
        QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer tick;
        tick.setInterval(50);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (child.state() == QProcess::NotRunning)
                loop.quit();
            else
                check();
        });
        tick.start();
        if (child.state() != QProcess::NotRunning)
            loop.exec();
    } else {
        while (!killed && child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(50);
            take();
            if (check())
                break;
        }
    }
    child.waitForFinished(-1);
    take();
    out.exitStatus = child.exitStatus();
    out.exitCode = child.exitCode();
    return out;
}

} // namespace tarnell::childprocess
