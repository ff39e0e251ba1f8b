// The watcher seam and the double the other tests drive it with: a watcher is the factory's,
// read-ready calls back only while armed, and a call-back may destroy its own watcher.
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "fakes/FakeFdWatcher.h"
#include "platform/FdWatcher.h"

namespace {

class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    int ReadEnd() const { return fds_[0]; }
    void Put() { ASSERT_EQ(write(fds_[1], "x", 1), 1); }
    void Drain() {
        char bytes[16];
        while (read(fds_[0], bytes, sizeof bytes) > 0) {
        }
    }

private:
    int fds_[2] = {-1, -1};
};

TEST(FdWatcherTest, WithoutAFactoryAWatcherNeverCallsBack) {
    ASSERT_EQ(platform::CurrentFdWatcherFactory(), nullptr);
    Pipe pipe;
    pipe.Put();
    int calls = 0;
    auto watcher = platform::CreateFdWatcher(pipe.ReadEnd(), [&] { ++calls; });
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->Fd(), pipe.ReadEnd());
    EXPECT_TRUE(watcher->IsArmed());
    watcher->Disarm();
    EXPECT_FALSE(watcher->IsArmed());

    // A factory installed later does not adopt it.
    fakes::FakeFdWatcherFactory factory;
    watcher->Rearm();
    EXPECT_EQ(factory.DispatchReady(0), 0);
    EXPECT_EQ(calls, 0);
}

TEST(FdWatcherTest, ReadReadyCallsBackWhileArmedAndAgainUntilRead) {
    fakes::FakeFdWatcherFactory factory;
    Pipe pipe;
    int calls = 0;
    auto watcher = platform::CreateFdWatcher(pipe.ReadEnd(), [&] { ++calls; });
    EXPECT_EQ(factory.CreatedCount(), 1);
    EXPECT_EQ(factory.DispatchReady(0), 0);  // nothing to read yet

    pipe.Put();
    EXPECT_EQ(factory.DispatchReady(1000), 1);
    EXPECT_EQ(factory.DispatchReady(0), 1);  // still unread: called again
    EXPECT_EQ(calls, 2);

    watcher->Disarm();
    EXPECT_EQ(factory.DispatchReady(0), 0);
    EXPECT_EQ(factory.Fire(pipe.ReadEnd()), 0);
    watcher->Rearm();
    EXPECT_EQ(factory.DispatchReady(0), 1);  // what came meanwhile is still there
    pipe.Drain();
    EXPECT_EQ(factory.DispatchReady(0), 0);
    EXPECT_EQ(calls, 3);

    watcher.reset();
    EXPECT_EQ(factory.LiveCount(), 0u);
    pipe.Put();
    EXPECT_EQ(factory.DispatchReady(0), 0);
}

TEST(FdWatcherTest, ACallBackMayDestroyItsOwnWatcher) {
    fakes::FakeFdWatcherFactory factory;
    Pipe first;
    Pipe second;
    std::unique_ptr<platform::FdWatcher> firstWatcher;
    std::unique_ptr<platform::FdWatcher> secondWatcher;
    int secondCalls = 0;
    // The first call-back ends both watchers; the second, readable in the same round, is skipped.
    firstWatcher = platform::CreateFdWatcher(first.ReadEnd(), [&] {
        firstWatcher.reset();
        secondWatcher.reset();
    });
    secondWatcher = platform::CreateFdWatcher(second.ReadEnd(), [&] { ++secondCalls; });
    first.Put();
    second.Put();

    EXPECT_EQ(factory.DispatchReady(1000), 1);
    EXPECT_EQ(firstWatcher, nullptr);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(factory.LiveCount(), 0u);
}

}  // namespace
