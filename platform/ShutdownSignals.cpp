#include "platform/ShutdownSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace platform {

namespace {

// What the handler may touch: lock-free atomics only.
std::atomic<int> gWriteFd{-1};
std::atomic<bool> gSignalled{false};
std::atomic<bool> gInstalled{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

extern "C" void OnShutdownSignal(int) {
    const int savedErrno = errno;
    if (!gSignalled.exchange(true)) {
        const int fd = gWriteFd.load();
        if (fd >= 0) {
            const char byte = 1;
            // The pipe is empty and non-blocking: one byte always fits, and nothing here can block.
            [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
        }
    }
    errno = savedErrno;
}

}  // namespace

ShutdownSignals::ShutdownSignals(std::function<void()> onShutdown)
    : onShutdown_(std::move(onShutdown)) {
    if (gInstalled.exchange(true)) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        gInstalled = false;
        return;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    gSignalled = false;
    gWriteFd = writeFd_;
    watcher_ = CreateFdWatcher(readFd_, [this] { OnPipeReadable(); });

    struct sigaction action {};
    action.sa_handler = OnShutdownSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the GUI's own system calls carry on after the handler
    sigaction(SIGTERM, &action, &previousTerm_);
    sigaction(SIGINT, &action, &previousInt_);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe_);
    installed_ = true;
}

ShutdownSignals::~ShutdownSignals() {
    if (!installed_) return;
    // The handlers go first, so that none writes to the pipe once it is closed.
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGPIPE, &previousPipe_, nullptr);
    gWriteFd = -1;
    watcher_.reset();
    close(readFd_);
    close(writeFd_);
    gInstalled = false;
}

void ShutdownSignals::OnPipeReadable() {
    char bytes[16];
    while (read(readFd_, bytes, sizeof bytes) > 0) {
    }
    if (arrived_) return;
    arrived_ = true;
    watcher_->Disarm();
    // The call-back may end the loop and with it this object's owner: nothing is touched after it.
    onShutdown_();
}

}  // namespace platform
