// Ending the server in order when it is asked to from outside. SIGTERM (a service manager, kill)
// and SIGINT (Ctrl+C in the terminal that started it) do what closing the main window does; the
// work itself (saving the window placement, closing the project) must run on the GUI thread,
// never in a signal handler, so the handler only writes a byte to a pipe the GUI loop watches.
//
//   platform::ShutdownSignals signals([&] { mainFrame->close(); });
//   if (!signals.IsInstalled()) ... the default dispositions stay ...
//
// The first SIGTERM or SIGINT calls onShutdown once, on the GUI thread, from the loop that runs
// then (a modal dialog's nested loop too, which is how the caller gets to end such dialogs).
// Every later one is ignored: the orderly end is already under way, and a second Ctrl+C must not
// cut it short with the project half closed. SIGPIPE is ignored while the object lives, so that a
// peer that hangs up makes a write fail with EPIPE instead of killing the server.
//
// One object may be installed at a time. The destructor puts back the dispositions it found.
// The call-back needs the process's FdWatcher factory (platform/FdWatcher.h) to be installed.
#pragma once

#include <csignal>
#include <functional>
#include <memory>

#include "platform/FdWatcher.h"

namespace platform {

class ShutdownSignals {
public:
    explicit ShutdownSignals(std::function<void()> onShutdown);
    ~ShutdownSignals();

    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

    // False when another object is installed or the pipe could not be made; the process then
    // keeps its dispositions.
    bool IsInstalled() const { return installed_; }
    // Whether onShutdown has been called.
    bool HasArrived() const { return arrived_; }

private:
    void OnPipeReadable();

    std::function<void()> onShutdown_;
    bool installed_ = false;
    bool arrived_ = false;
    int readFd_ = -1;
    int writeFd_ = -1;
    std::unique_ptr<FdWatcher> watcher_;
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
    struct sigaction previousPipe_ {};
};

}  // namespace platform
