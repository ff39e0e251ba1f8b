// Watchers served by Qt's own event loop: read-ready, disarm and rearm, a call-back that ends its
// watcher, and the two users of the seam running over it (the single-instance door and the
// shutdown pipe).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/FdWatcher.h"
#include "platform/ShutdownSignals.h"
#include "platform/SingleInstance.h"
#include "platform/qt/QtFdWatcher.h"
#include "support/TempDir.h"

namespace {

class DesktopQtFdWatcherTest : public testing::Test {
protected:
    DesktopQtFdWatcherTest() {
        platform::SetFdWatcherFactory(&factory_);
        EXPECT_EQ(pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0);
    }
    ~DesktopQtFdWatcherTest() override {
        platform::SetFdWatcherFactory(nullptr);
        close(fds_[0]);
        close(fds_[1]);
    }

    // Runs Qt's loop until done() holds or timeoutMs pass; a timer wakes the loop to look.
    static bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
        QTimer wake;
        wake.start(5);
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done() && elapsed.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return done();
    }
    // Lets Qt's loop run for a few rounds with nothing expected to happen.
    static void SpinAFewRounds() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    void Put() { ASSERT_EQ(write(fds_[1], "x", 1), 1); }
    void Drain() {
        char bytes[16];
        while (read(fds_[0], bytes, sizeof bytes) > 0) {
        }
    }

    platform::QtFdWatcherFactory factory_;
    int fds_[2] = {-1, -1};
};

TEST_F(DesktopQtFdWatcherTest, ReadReadyCallsBackWhileArmed) {
    int calls = 0;
    auto watcher = platform::CreateFdWatcher(fds_[0], [&] {
        ++calls;
        Drain();
    });
    EXPECT_TRUE(watcher->IsArmed());
    EXPECT_EQ(watcher->Fd(), fds_[0]);
    SpinAFewRounds();
    EXPECT_EQ(calls, 0);

    Put();
    ASSERT_TRUE(SpinUntil([&] { return calls == 1; }, 5000));

    watcher->Disarm();
    EXPECT_FALSE(watcher->IsArmed());
    Put();
    SpinAFewRounds();
    EXPECT_EQ(calls, 1);
    watcher->Rearm();
    ASSERT_TRUE(SpinUntil([&] { return calls == 2; }, 5000)) << "what came meanwhile is served";
}

TEST_F(DesktopQtFdWatcherTest, ACallBackMayDestroyItsOwnWatcher) {
    int calls = 0;
    std::unique_ptr<platform::FdWatcher> watcher;
    watcher = platform::CreateFdWatcher(fds_[0], [&] {
        ++calls;
        watcher.reset();
    });
    Put();
    ASSERT_TRUE(SpinUntil([&] { return watcher == nullptr; }, 5000));
    SpinAFewRounds();
    EXPECT_EQ(calls, 1);
}

// A later start on another thread asks; the holder answers from Qt's loop, here a nested one as
// a modal dialog would run.
TEST_F(DesktopQtFdWatcherTest, TheSingleInstanceHolderAnswersFromQtsLoop) {
    TempDir dir;
    int activations = 0;
    platform::SingleInstance holder([&] { ++activations; }, dir.File("run"));
    ASSERT_EQ(holder.Start(false), platform::InstanceStart::Holder);

    std::atomic<int> outcome{-1};
    std::thread later([&] {
        platform::SingleInstance instance([] {}, dir.File("run"));
        outcome = static_cast<int>(instance.Start(false));
    });
    QEventLoop nested;
    QTimer::singleShot(0, [&] { SpinUntil([&] { return outcome >= 0; }, 5000); nested.quit(); });
    nested.exec();
    later.join();
    EXPECT_EQ(outcome, static_cast<int>(platform::InstanceStart::OtherActivated));
    EXPECT_EQ(activations, 1);
}

TEST_F(DesktopQtFdWatcherTest, ASignalReachesQtsLoopOnce) {
    int calls = 0;
    platform::ShutdownSignals shutdown([&] { ++calls; });
    ASSERT_TRUE(shutdown.IsInstalled());
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_TRUE(SpinUntil([&] { return calls == 1; }, 5000));
    ASSERT_EQ(raise(SIGINT), 0);
    SpinAFewRounds();
    EXPECT_EQ(calls, 1);
}

}  // namespace
