#pragma once

// What the benchmarks measure besides time: the process's peak memory (its
// resident high-water mark, reset before each step) and the longest time the
// window's thread went without processing its events.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace benchmeasure {

// A line of /proc/self/status in KB ("VmHWM", "VmRSS"); -1 when unreadable.
inline long statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The peak resident memory since the last reset, in KB.
inline long peakKb() { return statusKb("VmHWM"); }

// The high-water mark back to the memory resident now.
inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A thread of its own posts an event to the window's thread whenever the one
// before was delivered (5 ms later); the longest wait of one for its delivery
// is the longest time the window's thread processed no events. Made on the
// window's thread.
class GapMeter : public QObject {
public:
    GapMeter()
        : ticker_([this] {
              while (!stop_.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  if (pending_.exchange(true))
                      continue;
                  QCoreApplication::postEvent(this, new Tick(clock_.nsecsElapsed()));
              }
          })
    {
    }
    ~GapMeter() override
    {
        stop_ = true;
        ticker_.join();
        QCoreApplication::removePostedEvents(this);
    }
    GapMeter(const GapMeter&) = delete;
    GapMeter& operator=(const GapMeter&) = delete;

    // The longest gap since the last reset, in ms.
    double longestMs() const { return double(longest_.load()) / 1e6; }
    void reset() { longest_ = 0; }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kType)
            return QObject::event(e);
        const qint64 waited = clock_.nsecsElapsed() - static_cast<Tick*>(e)->posted;
        longest_ = std::max(longest_.load(), waited);
        pending_ = false;
        return true;
    }

private:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 917);
    struct Tick : QEvent {
        explicit Tick(qint64 at) : QEvent(kType), posted(at) {}
        qint64 posted;
    };

    QElapsedTimer clock_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    std::atomic<bool> stop_ = false;
    std::atomic<bool> pending_ = false;
    std::atomic<qint64> longest_ = 0;
    std::thread ticker_;
};

} // namespace benchmeasure
