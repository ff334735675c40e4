// Work done on a pooled thread while the window's thread goes on: its result
// told from the event loop, never after it was dropped; a dropped work asked to stop.

#include "platform/core/background.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

using tarnell::Background;

TEST(Background, TheResultComesFromTheEventLoop)
{
    QThread* const windowThread = QThread::currentThread();
    std::atomic<QThread*> workThread{nullptr};
    std::optional<int> result;
    QThread* toldOn = nullptr;
    Background<int> work(
        [&](std::stop_token) {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](const int& value) {
            result = value;
            toldOn = QThread::currentThread();
        });
    EXPECT_FALSE(result) << "not at once";
    EXPECT_FALSE(work.finished());
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(*result, 42);
    EXPECT_TRUE(work.finished());
    EXPECT_EQ(toldOn, windowThread);
    EXPECT_NE(workThread.load(), windowThread);
}

TEST(Background, ADroppedWorkIsAskedToStopAndNeverTold)
{
    // The work waits until it is asked to stop; dropped, it is, and ends.
    std::mutex m;
    std::condition_variable_any wake;
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    bool told = false;
    auto work = std::make_unique<Background<int>>(
        [&](std::stop_token stop) {
            started = true;
            std::unique_lock lock(m);
            wake.wait(lock, stop, [] { return false; });
            ended = true;
            return 1;
        },
        [&](const int&) { told = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 60000));
    EXPECT_FALSE(ended);
    work.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);

    // Dropped after its result was sent, before the event loop told it.
    auto late = std::make_unique<Background<int>>([](std::stop_token) { return 2; }, [&](const int&) { told = true; });
    QThreadPool::globalInstance()->waitForDone();
    late.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);
}

TEST(Background, DoneMayDropTheWork)
{
    std::unique_ptr<Background<QString>> work;
    QString result;
    work = std::make_unique<Background<QString>>([](std::stop_token) { return QStringLiteral("drawn"); },
                                                 [&](const QString& value) {
                                                     result = value;
                                                     work.reset();
                                                 });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !work; }, 60000));
    EXPECT_EQ(result, QStringLiteral("drawn"));
}

TEST(Background, AWorkThatThrowsGivesTheDefaultResult)
{
    std::optional<QString> result;
    const Background<QString> work([](std::stop_token) -> QString { throw std::runtime_error("no"); },
                                   [&](const QString& value) { result = value; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    EXPECT_TRUE(result->isNull());
}

namespace {

// Notes the thread it is destroyed on.
struct Job {
    std::atomic<QThread*>* destroyedOn;
    ~Job() { *destroyedOn = QThread::currentThread(); }
};

} // namespace

TEST(BackgroundJob, AJobLivesOnOneThreadOfItsOwnToItsEnd)
{
    // Completed: its steps run in order on one thread, not the window's, their
    // results told from the event loop; dropped, the job goes on that thread.
    // Dropped during a step: the step is asked to stop, no later step runs,
    // nothing more is told, and the job goes on its thread too. Meanwhile the
    // pool's other work goes on.
    QThread* const windowThread = QThread::currentThread();
    for (const bool dropDuringAStep : {false, true}) {
        SCOPED_TRACE(dropDuringAStep ? "dropped during a step" : "completed");
        std::atomic<QThread*> destroyedOn{nullptr};
        std::vector<QThread*> ranOn(3, nullptr);
        std::vector<int> told;
        std::atomic<bool> waiting{false};
        auto job = std::make_unique<tarnell::BackgroundJob<Job, int>>(std::make_unique<Job>(Job{&destroyedOn}));
        for (int i = 0; i < 3; ++i) {
            job->step(
                [&, i](Job&, std::stop_token stop) {
                    ranOn[size_t(i)] = QThread::currentThread();
                    if (dropDuringAStep && i == 1) {
                        std::mutex m;
                        std::condition_variable_any wake;
                        std::unique_lock lock(m);
                        waiting = true;
                        wake.wait(lock, stop, [] { return false; });
                    }
                    return i;
                },
                [&](const int& value) { told.push_back(value); });
        }
        const Background<int> other([](std::stop_token) { return 1; }, [](const int&) {});
        if (dropDuringAStep) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.load(); }, 60000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return other.finished() && told.size() == 1; }, 60000));
            job.reset();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 3; }, 60000));
            job.reset();
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_NE(ranOn[0], windowThread);
        EXPECT_EQ(ranOn[1], ranOn[0]);
        EXPECT_EQ(destroyedOn.load(), ranOn[0]);
        if (dropDuringAStep) {
            EXPECT_EQ(ranOn[2], nullptr) << "no step after the job was dropped";
            EXPECT_EQ(told, std::vector<int>{0});
        } else {
            EXPECT_EQ(ranOn[2], ranOn[0]);
            EXPECT_EQ(told, (std::vector<int>{0, 1, 2}));
        }
    }
}
