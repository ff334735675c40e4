#pragma once

// Work on outside input that may take long (decoding a picture, reading and
// drawing a cover) done on a pooled thread while the window's thread goes on
// with its messages.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <stop_token>

namespace tarnell {

// Made on the window's thread. The work runs on a thread of the program's pool
// with only what it was given, and a stop token that is asked to stop when the
// owner drops the work: it then ends soon, and its result goes nowhere.
// Otherwise `done` is called once, from the window's event loop, with the
// result (the default result when the work threw); done may drop the work.
// The program waits for its pool before its application object goes, so an
// owner drops its work before it goes.
template <class Result>
class Background {
public:
    Background(std::function<Result(std::stop_token)> work, std::function<void(const Result&)> done)
        : done_(std::move(done))
    {
        QThreadPool::globalInstance()->start(
            [work = std::move(work), stop = stop_.get_token(), owner = std::weak_ptr<Background*>(self_)] {
                Result result{};
                try {
                    result = work(stop);
                } catch (...) {
                    result = Result{};
                }
                if (stop.stop_requested())
                    return;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [owner, result] {
                        if (const std::shared_ptr<Background*> self = owner.lock())
                            (*self)->finish(result);
                    },
                    Qt::QueuedConnection);
            });
    }
    ~Background() { stop_.request_stop(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // True once done has been called.
    bool finished() const { return finished_; }

private:
    void finish(const Result& result)
    {
        finished_ = true;
        // done may destroy this.
        const auto done = done_;
        done(result);
    }

    std::function<void(const Result&)> done_;
    std::stop_source stop_;
    // Tells a result arriving from the pool whether its owner is still there.
    std::shared_ptr<Background*> self_ = std::make_shared<Background*>(this);
    bool finished_ = false;
};

} // namespace tarnell
