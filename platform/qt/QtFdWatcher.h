// The GUI loop's watchers of file descriptors: a QSocketNotifier for read-ready per watcher, so
// that the server's sockets and its shutdown pipe are served by Qt's event loop on the GUI thread.
//
//   platform::QtFdWatcherFactory watchers;            // lives as long as the QApplication
//   platform::SetFdWatcherFactory(&watchers);
//   ...
//   platform::SetFdWatcherFactory(nullptr);           // before the factory goes
//
// Qt's notifiers are level-triggered: while the descriptor stays readable the loop delivers
// again. A watcher must be made, used and destroyed on the GUI thread, while the application
// object lives.
#pragma once

#include <functional>
#include <memory>

#include "platform/FdWatcher.h"

namespace platform {

class QtFdWatcherFactory : public IFdWatcherFactory {
public:
    std::unique_ptr<FdWatcher> CreateWatcher(int fd, std::function<void()> onReadable) override;
};

}  // namespace platform
