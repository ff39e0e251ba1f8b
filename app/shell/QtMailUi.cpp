/*
 * Asks the user about mail errors from whichever thread met them. A caller on the GUI thread runs
 * the dialog directly; another thread queues it there and blocks on a shared Request until Finish
 * is called. The first Finish wins, so CancelPrompt and the dialog may both answer without
 * changing a result already given.
 */
#include "app/shell/QtMailUi.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/shell/MailErrorDialog.h"
#include "core/containers/Messages.h"
#include "platform/PromptService.h"

// Held by both the waiting thread and the queued call, so it lasts until the later of them lets
// go.
struct QtMailUi::Request {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int answer = kMailStopSending;

    void Finish(int value) {
        std::lock_guard lock(mutex);
        if (finished) return;
        finished = true;
        answer = value;
        done.notify_all();
    }
};

namespace {

bool OnGuiThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

QtMailUi::~QtMailUi() { CancelPrompt(); }

bool QtMailUi::CanAsk() const { return QCoreApplication::instance() != nullptr && platform::CanPrompt(); }

int QtMailUi::RunDialog(std::string_view text, bool showDelete, bool showStop, bool showTryAgain) {
    CMailErrorDialog dialog(text, showDelete, showStop, showTryAgain);
    // DoModal runs a nested loop, and open_ is how CancelPrompt finds the dialog meanwhile.
    open_ = &dialog;
    dialog.DoModal();
    open_ = nullptr;
    return dialog.Answer();
}

int QtMailUi::MailErrorPrompt(std::string_view text, bool showDelete, bool showStop, bool showTryAgain) {
    if (!CanAsk()) return headless_.MailErrorPrompt(text, showDelete, showStop, showTryAgain);
    if (OnGuiThread()) return RunDialog(text, showDelete, showStop, showTryAgain);

    auto request = std::make_shared<Request>();
    {
        std::lock_guard lock(mutex_);
        pending_ = request;
    }
    // A cancel can let the caller return before the queued call runs, so that call needs its own
    // copy of the text.
    const std::string message(text);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, request, message, showDelete, showStop, showTryAgain] {
            {
                std::lock_guard lock(request->mutex);
                if (request->finished) return;  // cancelled before the GUI thread came to it
            }
            request->Finish(RunDialog(message, showDelete, showStop, showTryAgain));
        },
        Qt::QueuedConnection);
    std::unique_lock lock(request->mutex);
    request->done.wait(lock, [&] { return request->finished; });
    const int answer = request->answer;
    // Released before mutex_ is taken, so the two locks are not held together.
    lock.unlock();
    std::lock_guard pendingLock(mutex_);
    // A newer prompt may have replaced pending_ by now; that one must stay.
    if (pending_ == request) pending_ = nullptr;
    return answer;
}

void QtMailUi::CancelPrompt() {
    std::shared_ptr<Request> request;
    {
        std::lock_guard lock(mutex_);
        request = pending_;
    }
    if (request != nullptr) request->Finish(kMailStopSending);
    // The dialog itself closes as Escape would; the mail thread already has its answer.
    if (open_ != nullptr && OnGuiThread()) open_->Dismiss();
}

void QtMailUi::Alert(std::string_view text) {
    if (!CanAsk()) {
        headless_.Alert(text);
        return;
    }
    const std::string message(text);
    auto show = [message] {
        platform::Alert(message, std::string(kApplicationTitle), platform::PromptIcon::Warning);
    };
    if (OnGuiThread()) {
        show();
    } else {
        // An alert has no answer to wait for, so the calling thread goes on at once.
        QMetaObject::invokeMethod(QCoreApplication::instance(), show, Qt::QueuedConnection);
    }
}
