// QtMailUi: the Mail Error prompt and the mail clients' alerts on the desktop. The GUI thread
// shows them at once; the mail thread hands a prompt to the GUI thread and waits for the answer,
// which CancelPrompt (the mail thread's stop, from the GUI thread) gives as "Stop Sending" without
// anybody answering, so that neither thread ever waits for the other. With nobody to ask (a
// headless server, or the GUI thread serving a gateway request) the prompt answers "Stop Sending"
// and writes "Mail Error: text" to standard error, as HeadlessMailUi does.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "exchange/mail/MailUi.h"

class CMailErrorDialog;

class QtMailUi : public IMailUi {
public:
    QtMailUi() = default;
    ~QtMailUi() override;

    int MailErrorPrompt(std::string_view text, bool showDelete, bool showStop,
                        bool showTryAgain) override;
    void Alert(std::string_view text) override;
    // platform::CanPrompt: a person at the desktop, and not inside a gateway request.
    bool CanAsk() const override;
    void CancelPrompt() override;

private:
    struct Request;
    // Runs the dialog on the GUI thread.
    int RunDialog(std::string_view text, bool showDelete, bool showStop, bool showTryAgain);

    HeadlessMailUi headless_;
    std::mutex mutex_;
    std::shared_ptr<Request> pending_;
    CMailErrorDialog* open_ = nullptr;  // the dialog shown now, GUI thread only
};
