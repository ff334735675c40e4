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
