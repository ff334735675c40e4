#include "platform/core/childprocess.h"
#include "platform/core/programend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace tarnell::programend;

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The three signals as the system gives them to a program started from a
// terminal (a test runner in the background may have SIGINT ignored), put
// back afterwards.
class SystemDispositions {
public:
    SystemDispositions()
    {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(kSignals[i], &dfl, &saved_[i]);
        }
    }
    ~SystemDispositions()
    {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &saved_[i], nullptr);
    }

private:
    struct sigaction saved_[std::size(kSignals)];
};

// Lets the event loop run until the condition holds (or a minute has passed).
bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

} // namespace

TEST(EndSignals, EachSignalArrivesOnTheEventLoop)
{
    const SystemDispositions system;
    QList<int> received;
    {
        EndSignals endSignals;
        QObject::connect(&endSignals, &EndSignals::received, [&](int number) { received << number; });
        for (const int number : kSignals)
            ASSERT_EQ(::raise(number), 0);
        EXPECT_TRUE(received.isEmpty()) << "the handler only writes into the pipe";
        EXPECT_TRUE(runUntil([&] { return received.size() == 3; }));
    }
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGHUP, SIGINT}));
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the handler that was there before is back";
}

TEST(EndSignals, ASignalIgnoredAtStartStaysIgnored)
{
    const SystemDispositions system;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, nullptr); // as nohup starts a program
    QList<int> received;
    EndSignals endSignals;
    QObject::connect(&endSignals, &EndSignals::received, [&](int number) { received << number; });
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(runUntil([&] { return !received.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(received, QList<int>{SIGTERM});
}

TEST(ProgramEnd, TheWorkThatRunsIsCancelledOnceNewestFirst)
{
    QStringList cancelled;
    {
        const CancelOnEnd first([&] { cancelled << QStringLiteral("first"); });
        {
            const CancelOnEnd over([&] { cancelled << QStringLiteral("over"); });
        }
        const CancelOnEnd second([&] { cancelled << QStringLiteral("second"); });
        EXPECT_FALSE(requested());
        request();
        EXPECT_TRUE(requested());
        EXPECT_EQ(cancelled, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
        request();
        EXPECT_EQ(cancelled.size(), 2) << "asked once";
        const CancelOnEnd late([&] { cancelled << QStringLiteral("late"); });
        EXPECT_EQ(cancelled.size(), 3) << "work started afterwards is cancelled at once";
    }
    resetForTests();
    EXPECT_FALSE(requested());
}

// A child process the program runs (the Jet conversion, a metafile's drawing)
// is stopped as soon as the program is asked to end, also one started after.
TEST(ProgramEnd, AChildProcessIsStoppedWhenTheProgramIsAskedToEnd)
{
    for (const bool before : {false, true}) {
        if (before)
            request();
        tarnell::childprocess::Request r;
        r.program = QStringLiteral("sleep");
        r.arguments = {QStringLiteral("600")};
        r.letEventsRun = true;
        r.tick = [] {
            request(); // as the signal's handler on the event loop does
            return false;
        };
        const tarnell::childprocess::Outcome out = tarnell::childprocess::run(r);
        EXPECT_TRUE(out.started) << before;
        EXPECT_TRUE(out.stopped) << before;
        EXPECT_FALSE(out.exitedWith(0)) << before;
        resetForTests();
    }
}
