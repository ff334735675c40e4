#pragma once

// Work on outside input that may take long (decoding a picture, reading and
// drawing a cover) done on a pooled thread while the window's thread goes on
// with its messages.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace tarnell {

namespace background_detail {

// Runs work on the calling (pool) thread, taking the default result when it
// throws; unless a stop was asked for meanwhile, hands the result to tell on
// the window's event loop.
template <class Result, class Work, class Tell>
void runAndTell(const std::stop_token& stop, Work&& work, Tell tell)
{
    Result result{};
    try {
        result = work();
    } catch (...) {
        result = Result{};
    }
    if (stop.stop_requested())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [tell = std::move(tell), result] { tell(result); }, Qt::QueuedConnection);
}

} // namespace background_detail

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
                background_detail::runAndTell<Result>(stop, [&] { return work(stop); }, [owner](const Result& result) {
                    if (const std::shared_ptr<Background*> self = owner.lock())
                        (*self)->finish(result);
                });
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

// A job that holds state across its steps (a print job's painter and printer,
// and the fonts they keep of the thread that first drew with them) lives on
// one thread of its own for its whole life: a thread of the program's pool,
// taken at once (even when the pool is busy) for as long as the job lasts. The
// job is handed over on the window's thread and from then on touched only
// there: the steps the owner asks for run there one after the other, each
// result told as Background tells its. When the owner drops it, the step under
// way is asked to stop, no later step runs, and the job is destroyed on its
// thread (a job not complete undoes itself in its destructor). The program's
// wait for its pool waits for the job too.
template <class Job, class Result>
class BackgroundJob {
public:
    explicit BackgroundJob(std::unique_ptr<Job> job) : queue_(std::make_shared<Queue>())
    {
        queue_->job = std::move(job);
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->reserveThread();
        pool->startOnReservedThread([queue = queue_, stop = stop_.get_token()] {
            const std::unique_ptr<Job> job = std::move(queue->job);
            for (;;) {
                std::function<void(Job&)> next;
                {
                    std::unique_lock lock(queue->m);
                    queue->wake.wait(lock, stop, [&] { return !queue->steps.empty(); });
                    if (stop.stop_requested())
                        break;
                    next = std::move(queue->steps.front());
                    queue->steps.pop_front();
                }
                next(*job);
            }
        });
    }
    ~BackgroundJob() { stop_.request_stop(); }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Runs work on the job's thread after the steps asked for before; done is
    // called from the window's event loop with its result (the default result
    // when it threw), unless the job was dropped meanwhile. done may drop it.
    void step(std::function<Result(Job&, std::stop_token)> work, std::function<void(const Result&)> done)
    {
        {
            const std::lock_guard lock(queue_->m);
            queue_->steps.push_back([work = std::move(work), done = std::move(done), stop = stop_.get_token(),
                                     owner = std::weak_ptr<BackgroundJob*>(self_)](Job& job) {
                background_detail::runAndTell<Result>(stop, [&] { return work(job, stop); },
                                                      [owner, done](const Result& result) {
                                                          if (owner.lock())
                                                              done(result);
                                                      });
            });
        }
        queue_->wake.notify_one();
    }

private:
    struct Queue {
        std::mutex m;
        std::condition_variable_any wake;
        std::deque<std::function<void(Job&)>> steps;
        std::unique_ptr<Job> job; // until its thread takes it
    };

    std::shared_ptr<Queue> queue_;
    std::stop_source stop_;
    // Tells a result arriving from the job's thread whether its owner is still there.
    std::shared_ptr<BackgroundJob*> self_ = std::make_shared<BackgroundJob*>(this);
};

} // namespace tarnell
