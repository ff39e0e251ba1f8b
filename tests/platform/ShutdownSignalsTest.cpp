// SIGTERM and SIGINT reach the GUI loop once, through the pipe, and never run the shutdown inside
// the handler; SIGPIPE is harmless while the object lives; the dispositions come back after it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "fakes/FakeFdWatcher.h"
#include "platform/ShutdownSignals.h"
#include "support/ForkedChild.h"

namespace {

// Passing null as the new action only reads the current one, so the check leaves the disposition
// unchanged.
sighandler_t DispositionOf(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// The parameter is the number of the signal that arrives first.
class ShutdownSignalsTest : public testing::TestWithParam<int> {};

TEST_P(ShutdownSignalsTest, TheFirstSignalCallsBackOnceFromTheLoop) {
    // Declared before signals, so the loop outlives the object whose pipe it watches.
    fakes::FakeFdWatcherFactory loop;
    int calls = 0;
    platform::ShutdownSignals signals([&] { ++calls; });
    ASSERT_TRUE(signals.IsInstalled());

    // raise returns only after the handler has run in this thread, so the checks below see the
    // state between the handler and the loop.
    ASSERT_EQ(raise(GetParam()), 0);
    EXPECT_EQ(calls, 0) << "the handler itself must do no work";
    EXPECT_FALSE(signals.HasArrived());
    EXPECT_EQ(loop.DispatchReady(1000), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(signals.HasArrived());

    // Later signals of either kind are ignored while the orderly end runs.
    ASSERT_EQ(raise(SIGTERM), 0);
    // The handlers must still be in place here, since the default action of either signal would
    // end the test process.
    ASSERT_EQ(raise(SIGINT), 0);
    loop.DispatchReady(0);
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, ShutdownSignalsTest, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST(ShutdownSignalsTest, SigpipeIsIgnoredAndTheDispositionsComeBack) {
    // The checks at the end compare with the default action, so the test has to start from it.
    ASSERT_EQ(DispositionOf(SIGTERM), SIG_DFL);
    ASSERT_EQ(DispositionOf(SIGPIPE), SIG_DFL);
    fakes::FakeFdWatcherFactory loop;
    {
        platform::ShutdownSignals signals([] {});
        ASSERT_TRUE(signals.IsInstalled());
        EXPECT_EQ(DispositionOf(SIGPIPE), SIG_IGN);

        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        // With its read end closed, a write to the pipe raises SIGPIPE, which would end the
        // process by default. While the signal is ignored, write returns -1 with EPIPE instead.
        close(fds[0]);
        errno = 0;
        EXPECT_EQ(write(fds[1], "x", 1), -1);  // the process lives on
        EXPECT_EQ(errno, EPIPE);
        close(fds[1]);
    }
    EXPECT_EQ(DispositionOf(SIGTERM), SIG_DFL);
    EXPECT_EQ(DispositionOf(SIGINT), SIG_DFL);
    EXPECT_EQ(DispositionOf(SIGPIPE), SIG_DFL);
    // The watcher on the signal pipe is gone as well.
    EXPECT_EQ(loop.LiveCount(), 0u);
}

TEST(ShutdownSignalsTest, OnlyOneIsInstalledAtATime) {
    fakes::FakeFdWatcherFactory loop;
    int firstCalls = 0;
    int secondCalls = 0;
    platform::ShutdownSignals first([&] { ++firstCalls; });
    {
        // The refused object is destroyed before the signal is raised. Had its destructor restored
        // the dispositions, SIGTERM would end the process instead of reaching first.
        platform::ShutdownSignals second([&] { ++secondCalls; });
        EXPECT_FALSE(second.IsInstalled());
    }
    // The refused one took nothing with it.
    ASSERT_EQ(raise(SIGTERM), 0);
    loop.DispatchReady(1000);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
}

TEST(ShutdownSignalsTest, AnInstallAfterAnEndedOneHearsSignalsAgain) {
    fakes::FakeFdWatcherFactory loop;
    {
        // The first object takes a signal and ends, so the second must start without the arrived
        // state left from it.
        platform::ShutdownSignals first([] {});
        ASSERT_EQ(raise(SIGINT), 0);
        loop.DispatchReady(1000);
        ASSERT_TRUE(first.HasArrived());
    }
    int calls = 0;
    platform::ShutdownSignals second([&] { ++calls; });
    ASSERT_EQ(raise(SIGTERM), 0);
    loop.DispatchReady(1000);
    EXPECT_EQ(calls, 1);
}

// A signal sent by another process ends a server that waits in its loop, in order.
TEST(ShutdownSignalsTest, ASignalFromOutsideEndsTheLoopInOrder) {
    ForkedChild server([](int report, int control) {
        fakes::FakeFdWatcherFactory loop;
        bool ended = false;
        platform::ShutdownSignals signals([&] {
            ForkedChild::Say(report, "closing");
            ended = true;
        });
        // Sent only after the handlers are installed; the parent waits for this line, so its
        // SIGTERM cannot come too early.
        ForkedChild::Say(report, signals.IsInstalled() ? "waiting" : "not installed");
        const bool inTime = loop.RunUntil([&] { return ended; }, 10000);
        // An exit code of 3 means that the loop timed out without the callback having run.
        return inTime ? 0 : 3;
    });
    ASSERT_TRUE(server.Started());
    ASSERT_EQ(server.ReadLine(5000), "waiting");

    ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
    EXPECT_EQ(server.ReadLine(5000), "closing");
    const int status = server.Wait(5000);
    // Tells a normal exit from a death by the signal itself, which would have no exit code to
    // check.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
