#include "platform/FdWatcher.h"

#include <atomic>
#include <utility>

namespace platform {

namespace {

// What a run without an event loop gets: it remembers whether it is armed and nothing else.
class SilentFdWatcher : public FdWatcher {
public:
    explicit SilentFdWatcher(int fd) : fd_(fd) {}

    int Fd() const override { return fd_; }
    bool IsArmed() const override { return armed_; }
    void Disarm() override { armed_ = false; }
    void Rearm() override { armed_ = true; }

private:
    int fd_;
    bool armed_ = true;
};

std::atomic<IFdWatcherFactory*> gFactory{nullptr};

}  // namespace

IFdWatcherFactory* CurrentFdWatcherFactory() { return gFactory.load(std::memory_order_acquire); }

void SetFdWatcherFactory(IFdWatcherFactory* factory) {
    // Release pairs with the acquire load above: a thread that sees the new pointer also sees the
    // factory fully built.
    gFactory.store(factory, std::memory_order_release);
}

std::unique_ptr<FdWatcher> CreateFdWatcher(int fd, std::function<void()> onReadable) {
    if (IFdWatcherFactory* factory = CurrentFdWatcherFactory()) {
        // A null answer falls through to the silent watcher; onReadable may be moved from by then,
        // but that watcher takes no callback.
        if (auto watcher = factory->CreateWatcher(fd, std::move(onReadable))) return watcher;
    }
    return std::make_unique<SilentFdWatcher>(fd);
}

}  // namespace platform
