// Watching a file descriptor from the GUI loop. The server does its socket and signal work on the
// GUI thread, one event at a time, as it was designed: the listening sockets of the request server
// and of the single-instance check, and the pipe the shutdown signals write to, are each handed to
// a watcher that calls back when the descriptor has something to read.
//
//   auto watcher = platform::CreateFdWatcher(listenFd, [&] { AcceptOne(); });
//   watcher->Disarm();   // no call-backs while a request is served
//   watcher->Rearm();
//
// Call-backs are level-triggered: as long as the descriptor stays readable and the watcher armed,
// the loop calls back again, so a call-back that reads only part of what waits is called once more.
// They run on the GUI thread, inside whatever event loop runs there (a modal dialog's nested loop
// too). A call-back may disarm or destroy its own watcher.
//
// Start-up installs the factory of the window layer (platform/qt/QtFdWatcher.h) before anything
// creates a watcher. Without a factory a watcher never calls back: such a run has no event loop to
// call back from. Tests install a double whose watchers they fire by hand
// (tests/fakes/FakeFdWatcher.h).
//
// A watcher never owns its descriptor: the caller closes it, after destroying the watcher.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class FdWatcher {
public:
    virtual ~FdWatcher() = default;

    // The descriptor watched.
    virtual int Fd() const = 0;
    // Whether read-ready calls back now. A watcher starts armed.
    virtual bool IsArmed() const = 0;
    // No call-back until Rearm; readiness that arrives meanwhile is not lost, since the descriptor
    // stays readable.
    virtual void Disarm() = 0;
    virtual void Rearm() = 0;
};

class IFdWatcherFactory {
public:
    virtual ~IFdWatcherFactory() = default;

    // An armed watcher of fd that calls onReadable whenever fd is readable.
    virtual std::unique_ptr<FdWatcher> CreateWatcher(int fd, std::function<void()> onReadable) = 0;
};

// The process's factory; none until one is set. Setting null removes it. The caller keeps
// ownership and keeps the factory alive while it is current and while watchers it made live.
IFdWatcherFactory* CurrentFdWatcherFactory();
void SetFdWatcherFactory(IFdWatcherFactory* factory);

// A watcher from the current factory; without one, a watcher that never calls back. Never null.
std::unique_ptr<FdWatcher> CreateFdWatcher(int fd, std::function<void()> onReadable);

}  // namespace platform
