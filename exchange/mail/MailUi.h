// What the sending of mail asks of the person at the program: the Mail Error prompt and the
// clients' detail alerts. Either thread may call: the GUI thread in a foreground pass, the mail
// thread in a background one, which then waits for the answer. With nobody to ask (a headless
// server, a gateway request being served) CanAsk is false, MailErrorPrompt answers "Stop
// Sending" at once, as Escape would, and Alert only writes its text where an operator reads it.
#pragma once

#include <string_view>

// The answers of the Mail Error prompt.
enum MailErrorAnswer : int {
    kMailTryAgain = 0,
    kMailDeleteMessage = 1,
    kMailStopSending = 2,
};

class IMailUi {
public:
    virtual ~IMailUi() = default;

    // The Mail Error prompt with text and the buttons asked for. kMailTryAgain, kMailDeleteMessage
    // or kMailStopSending (also for Escape and for nobody to ask).
    virtual int MailErrorPrompt(std::string_view text, bool showDelete, bool showStop,
                                bool showTryAgain) = 0;
    // A warning with one OK button.
    virtual void Alert(std::string_view text) = 0;
    // Whether a person can answer now.
    virtual bool CanAsk() const = 0;
    // Ends a prompt that is waiting for an answer, as "Stop Sending", from any thread; nothing when
    // none waits. The mail thread's stop uses it so that it never waits on a person.
    virtual void CancelPrompt() {}
};

// Nobody to ask: every prompt answers "Stop Sending", and it and every alert is written to
// standard error as "Mail Error: text", where the operator of a headless server reads it.
class HeadlessMailUi : public IMailUi {
public:
    int MailErrorPrompt(std::string_view text, bool showDelete, bool showStop, bool showTryAgain) override;
    void Alert(std::string_view text) override;
    bool CanAsk() const override { return false; }
};
