/*
 * Runs sending passes over two mail queues, on a worker thread or on the caller's own. A wake or a
 * direct call leads to SendQueuedMail, which holds the pass mutex while it drains the MAPI queue
 * and then the SMTP queue with one copy of the settings. Each drain publishes its session pointer
 * under the session mutex, so that StopMailThread can shut it down from another thread. Wakes and
 * the thread's end go through the thread mutex and condition variable, while an atomic stop flag
 * is polled between the steps of a pass.
 */
#include "exchange/mail/MailSender.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/services/Services.h"
#include "exchange/mail/MailUi.h"
#include "exchange/mail/MapiSession.h"
#include "exchange/mail/SmtpSession.h"

namespace {

// The format may hold at most two %d and no other conversion; b is ignored where there is one, and
// text past 159 bytes is cut.
std::string Format(const char* format, int a, int b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The progress window of a foreground pass; nothing in the background.
class Progress {
public:
    explicit Progress(bool shown) : shown_(shown) {}
    void Show(std::string_view text) {
        if (!shown_) return;
        // The window is made by the first text and reused by later ones, so a pass that returns
        // before its first Show opens none.
        if (window_ == nullptr) {
            window_ = ShowStatusWindow(text);
        } else {
            SetStatusWindowText(window_.get(), text);
        }
    }

private:
    bool shown_;
    std::unique_ptr<IStatusWindow> window_;
};

void SetIndicator(int32_t state) {
    if (IMailIndicator* indicator = Services().mailIndicator) indicator->SetMailIndicator(state);
}

}  // namespace

std::unique_ptr<CMapiSession> CMailSessions::CreateMapiSession(IMailUi&, const MailSettings& settings) {
    return std::make_unique<CMapiSession>(settings);
}

std::unique_ptr<CSmtpSession> CMailSessions::CreateSmtpSession(IMailUi& ui, const MailSettings& settings) {
    return std::make_unique<CSmtpSession>(&ui, std::chrono::seconds(settings.MailTimeout));
}

CMailSender::CMailSender(IMailUi& ui, IMailSessionFactory& sessions, SettingsSource settings)
    : ui_(ui), sessions_(sessions), settings_(std::move(settings)) {}

// Destroying a std::thread that is still joinable would terminate the program.
CMailSender::~CMailSender() { StopMailThread(); }

void CMailSender::StartMailThread() {
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(threadMutex_);
        stopRequested_ = false;
        // A previous run left this true; kept so, it would end the next stop's loop after a single
        // round.
        threadDone_ = false;
        pendingPasses_ = 1;  // look at the queues once at start
    }
    stopping_ = false;
    thread_ = std::thread([this] { MailThreadProc(); });
}

void CMailSender::StopMailThread() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(threadMutex_);
        // Set under the mutex, so the thread cannot test its wait condition, miss the change and
        // then sleep through the notify below.
        stopRequested_ = true;
    }
    // Prompt and the send loops read this one without a lock; stopRequested_ is looked at only
    // between passes.
    stopping_ = true;
    threadSignal_.notify_all();
    // Until the thread has ended, keep answering prompts and ending waits: one may begin after the
    // first round (a prompt the pass was about to show, a session it was about to open).
    for (;;) {
        ui_.CancelPrompt();
        {
            std::lock_guard lock(sessionMutex_);
            if (liveSmtp_ != nullptr) liveSmtp_->Shutdown();
            if (liveMapi_ != nullptr) liveMapi_->Shutdown();
        }
        std::unique_lock lock(threadMutex_);
        // The wait releases threadMutex_, which the thread needs to set threadDone_. After 50 ms
        // without that, the next round cancels and shuts down again.
        if (threadSignal_.wait_for(lock, std::chrono::milliseconds(50), [this] { return threadDone_; })) break;
    }
    thread_.join();
    // Foreground passes test the same flag and would return at once if it stayed set.
    stopping_ = false;
}

void CMailSender::WakeMailThread() {
    // A paused queue causes no wake, and SetSendingEnabled does not signal the thread, so resuming
    // a queue needs a wake after it.
    if (!thread_.joinable() || !(mapi_.HasWork() || smtp_.HasWork())) return;
    {
        std::lock_guard lock(threadMutex_);
        ++pendingPasses_;
    }
    threadSignal_.notify_all();
}

void CMailSender::MailThreadProc() {
    // The lowest priority: the mail waits for everything else the machine does.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    for (;;) {
        {
            std::unique_lock lock(threadMutex_);
            threadSignal_.wait(lock, [this] { return pendingPasses_ > 0 || stopRequested_; });
            if (stopRequested_) break;
            // Wakes merge: three that arrive during a pass leave the count at 3, and one further
            // pass answers them all, since a pass takes messages until the queue is empty.
            pendingPasses_ = 0;
        }
        if (mapi_.HasWork() || smtp_.HasWork()) SendQueuedMail(false);
    }
    {
        std::lock_guard lock(threadMutex_);
        threadDone_ = true;
    }
    threadSignal_.notify_all();
}

void CMailSender::DeliverQueuedMail() {
    const MailSettings settings = settings_();
    // With BackgroundMail set but no thread running, nothing is sent here and the messages stay
    // queued.
    if (settings.BackgroundMail != 0) {
        WakeMailThread();
    } else {
        SendQueuedMail(true);
    }
}

int CMailSender::Prompt(std::string_view text, bool showDelete, bool showStop, bool showTryAgain) {
    if (Stopping()) return kMailStopSending;
    const int answer = ui_.MailErrorPrompt(text, showDelete, showStop, showTryAgain);
    // Asked again because a stop may arrive while the prompt is open; it then overrides the
    // answer, so a message is not deleted during a stop.
    return Stopping() ? kMailStopSending : answer;
}

void CMailSender::SendQueuedMail(bool foreground) {
    std::unique_lock pass(passMutex_, std::defer_lock);
    if (foreground) {
        if (!pass.try_lock()) return;
    } else {
        pass.lock();
    }
    const MailSettings settings = settings_();
    if (!foreground) SetIndicator(1);
    SendMapiQueue(foreground, settings);
    SendSmtpQueue(foreground, settings);
    if (!foreground) SetIndicator(0);
}

void CMailSender::SendMapiQueue(bool foreground, const MailSettings& settings) {
    if (mapi_.GetCount() == 0 || !mapi_.IsSendingEnabled() || settings.EnableMAPI == 0 || Stopping()) return;
    Progress progress(foreground);
    std::unique_ptr<CMapiSession> session = sessions_.CreateMapiSession(ui_, settings);
    {
        std::lock_guard lock(sessionMutex_);
        // From here until the pointer is cleared, StopMailThread may call Shutdown on the session
        // while this thread is inside one of its calls.
        liveMapi_ = session.get();
    }
    progress.Show("Initializing MAPI...");
    bool ready = true;
    while (ready && !session->LoadMapi()) {
        if (Prompt("Error occured while initializing MAPI.", false, true, true) != kMailTryAgain) {
            // A stop also yields kMailStopSending, but only a person's choice may pause the queue;
            // otherwise the next thread would find it disabled.
            if (!Stopping()) mapi_.SetSendingEnabled(false);
            ready = false;
        }
    }
    if (ready) progress.Show("Logging into MAPI...");
    while (ready && !session->Logon(settings.MAPIProfile, settings.MAPIPassword)) {
        if (Prompt(Format("Error %d occured while logging into MAPI.", session->LastResult()), false, true, true) !=
            kMailTryAgain) {
            if (!Stopping()) mapi_.SetSendingEnabled(false);
            ready = false;
        }
    }
    if (ready) {
        // The total serves the progress text only. The loop ends on an empty queue, so messages
        // appended during the pass are sent in it too.
        const int total = static_cast<int>(mapi_.GetCount());
        for (int n = 1; !Stopping(); ++n) {
            std::unique_ptr<CMailMessage> message = mapi_.TakeFirst();
            if (message == nullptr) break;
            progress.Show(Format("Sending message %d of %d via MAPI...", n, total));
            if (session->Send(*message)) continue;
            if (Stopping()) {
                // TakeFirst gave this function the only owner, so leaving without putting the
                // message back would free it unsent.
                mapi_.PushFront(std::move(message));
                break;
            }
            const int answer = Prompt(Format("Sending mail failed with MAPI error %d. Delete message?", session->LastResult()),
                                      true, true, true);
            // Not put back, so the message is freed when this round ends.
            if (answer == kMailDeleteMessage) continue;
            // Back at the head, where Try Again makes the next round take the same message and the
            // order is kept.
            mapi_.PushFront(std::move(message));
            if (answer == kMailStopSending) {
                if (!Stopping()) mapi_.SetSendingEnabled(false);
                break;
            }
        }
        progress.Show("Closing MAPI session...");
        session->Logoff();
    }
    {
        // Cleared under the mutex before the session is destroyed at the end of the function, so a
        // concurrent stop cannot reach a dead object.
        std::lock_guard lock(sessionMutex_);
        liveMapi_ = nullptr;
    }
}

// Works as SendMapiQueue does, with Connect as the single step before the loop and the same rules
// for pausing and putting back.
void CMailSender::SendSmtpQueue(bool foreground, const MailSettings& settings) {
    if (smtp_.GetCount() == 0 || !smtp_.IsSendingEnabled() || settings.EnableSMTP == 0 || Stopping()) return;
    Progress progress(foreground);
    std::unique_ptr<CSmtpSession> session = sessions_.CreateSmtpSession(ui_, settings);
    {
        std::lock_guard lock(sessionMutex_);
        liveSmtp_ = session.get();
    }
    // A stop that came before the session was known: its waits end at once.
    if (Stopping()) session->Shutdown();
    progress.Show("Initializing SMTP...");
    progress.Show("Connecting to SMTP host...");
    bool ready = true;
    while (ready && !session->Connect(settings.SMTPHost)) {
        if (Prompt("An error occured while logging into SMTP server.", false, true, true) != kMailTryAgain) {
            if (!Stopping()) smtp_.SetSendingEnabled(false);
            ready = false;
        }
    }
    if (ready) {
        const int total = static_cast<int>(smtp_.GetCount());
        for (int n = 1; !Stopping(); ++n) {
            std::unique_ptr<CMailMessage> message = smtp_.TakeFirst();
            if (message == nullptr) break;
            progress.Show(Format("Sending message %d of %d via SMTP...", n, total));
            if (session->Send(*message)) continue;
            if (Stopping()) {
                smtp_.PushFront(std::move(message));
                break;
            }
            const int answer = Prompt("SMTP send mail failed. Delete message?", true, true, true);
            if (answer == kMailDeleteMessage) continue;
            // Precedes the test for Stop Sending, so the message is kept whether the person
            // retries or stops.
            smtp_.PushFront(std::move(message));
            if (answer == kMailStopSending) {
                if (!Stopping()) smtp_.SetSendingEnabled(false);
                break;
            }
        }
        progress.Show("Closing SMTP connection...");
        // Reached only after a successful Connect, also when a stop ended the loop.
        session->Quit();
    }
    {
        std::lock_guard lock(sessionMutex_);
        liveSmtp_ = nullptr;
    }
}
