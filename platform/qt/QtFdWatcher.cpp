/*
 * Wraps a Qt socket notifier as a watcher that runs a call-back whenever its descriptor can be
 * read. The watcher is armed from construction, and neither it nor the notifier closes the
 * descriptor, which stays the caller's to close.
 */
#include "platform/qt/QtFdWatcher.h"

#include <utility>

#include <QObject>
#include <QSocketNotifier>

namespace platform {

namespace {

class QtFdWatcher : public FdWatcher {
public:
    QtFdWatcher(int fd, std::function<void()> onReadable)
        : fd_(fd),
          onReadable_(std::make_shared<std::function<void()>>(std::move(onReadable))),
          notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
        // The call-back is shared with the connection so that it outlives a call in which it
        // destroys this watcher, notifier and connection with it.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [callback = onReadable_] {
                             // The captured pointer dies with the connection if the call-back
                             // destroys the watcher, so this local copy keeps the function alive
                             // until it returns.
                             const std::shared_ptr<std::function<void()>> keep = callback;
                             if (*keep) (*keep)();
                         });
    }

    int Fd() const override { return fd_; }
    bool IsArmed() const override { return notifier_->isEnabled(); }
    void Disarm() override { notifier_->setEnabled(false); }
    // Input that arrived while disarmed is still reported if the descriptor remains readable.
    void Rearm() override { notifier_->setEnabled(true); }

private:
    int fd_;
    std::shared_ptr<std::function<void()>> onReadable_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<FdWatcher> QtFdWatcherFactory::CreateWatcher(int fd,
                                                            std::function<void()> onReadable) {
    return std::make_unique<QtFdWatcher>(fd, std::move(onReadable));
}

}  // namespace platform
