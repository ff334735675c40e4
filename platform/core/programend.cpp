#include "platform/core/programend.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QtDebug>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tarnell::programend {

namespace {

bool ending = false;
// The cancels of the works that run, oldest first.
std::vector<const std::function<void()>*>& running()
{
    static std::vector<const std::function<void()>*> works;
    return works;
}

// What the signal handler may touch: a lock-free number and write(2).
std::atomic<int> writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction previous[std::size(kSignals)];
bool taken[std::size(kSignals)] = {};

extern "C" void onEndSignal(int number)
{
    const int saved = errno;
    const int fd = writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(number);
        if (::write(fd, &byte, 1) < 0) {
            // a full pipe already holds a request to end
        }
    }
    errno = saved;
}

} // namespace

bool requested() { return ending; }

void request()
{
    if (ending)
        return;
    ending = true;
    // A cancel only sets its work's flag; still, one that goes meanwhile is not called.
    for (std::size_t i = running().size(); i > 0; --i) {
        if (i > running().size())
            continue;
        const std::function<void()>& cancel = *running()[i - 1];
        if (!cancel)
            continue;
        try {
            cancel();
        } catch (...) {
            // the others are cancelled all the same
        }
    }
}

void resetForTests() { ending = false; }

CancelOnEnd::CancelOnEnd(std::function<void()> cancel) : cancel_(std::move(cancel))
{
    running().push_back(&cancel_);
    if (ending && cancel_)
        cancel_();
}

CancelOnEnd::~CancelOnEnd()
{
    std::vector<const std::function<void()>*>& works = running();
    for (auto it = works.begin(); it != works.end(); ++it) {
        if (*it == &cancel_) {
            works.erase(it);
            break;
        }
    }
}

EndSignals::EndSignals(QObject* parent) : QObject(parent)
{
    if (writeEnd.load() >= 0) {
        qWarning("EndSignals: the signals are already taken");
        return;
    }
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("EndSignals: no pipe: %s", std::strerror(errno));
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::readPipe);
    writeEnd.store(pipe_[1]);
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the calls a signal interrupts go on
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        // A signal ignored from the start stays so (nohup ignores SIGHUP).
        taken[i] = ::sigaction(kSignals[i], nullptr, &previous[i]) == 0 && previous[i].sa_handler != SIG_IGN
            && ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

EndSignals::~EndSignals()
{
    if (pipe_[1] < 0)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (taken[i])
            ::sigaction(kSignals[i], &previous[i], nullptr);
        taken[i] = false;
    }
    writeEnd.store(-1);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void EndSignals::readPipe()
{
    unsigned char bytes[16];
    std::vector<int> numbers;
    for (;;) {
        const ssize_t n = ::read(pipe_[0], bytes, sizeof bytes);
        if (n <= 0)
            break;
        numbers.insert(numbers.end(), bytes, bytes + n);
    }
    const QPointer<EndSignals> self(this);
    for (const int number : numbers) {
        if (!self)
            return;
        Q_EMIT received(number);
    }
}

} // namespace tarnell::programend
