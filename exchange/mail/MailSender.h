// CMailSender sends the two mail queues: in the background by the mail thread, which sends while
// an enabled queue holds messages and then sleeps until woken, or in the foreground on the
// calling thread with a progress window. One sending pass goes over the MAPI queue, then the SMTP
// queue, each only while it is enabled and its transport is switched on; every failure is put to
// the person through the Mail Error prompt (IMailUi), which offers to try again, to delete the
// message or to stop sending (which pauses the queue). A message leaves its queue only when it was
// sent or the person deleted it.
//
//   CMailSender sender(ui, sessions, [] { return gPreferences->GetMailSettings(); });
//   sender.StartMailThread();                 // at project open, with BackgroundMail
//   ... notices append to sender.Queue(MailQueueKind::kSmtp) ...
//   sender.DeliverQueuedMail();               // after the last notice: wake, or send now
//   sender.StopMailThread();                  // at project close
//
// The thread. A wake is counted, never lost: a wake during a pass gives one more pass. The thread
// runs at the lowest priority and touches no widget and no document: the queues, the sessions, the
// prompt (which IMailUi carries to the GUI thread) and the status bar's mail indicator
// (Services().mailIndicator) are all it reaches. StopMailThread never waits without end: it sets
// the stop, answers a prompt that waits ("Stop Sending", without pausing the queue), shuts the
// SMTP connection down and ends a mail submission program that runs, then joins; a message
// interrupted so goes back to the head of its queue.
//
// One pass at a time: a foreground pass that finds another pass running returns at once (the
// running one sends what was queued); a background pass waits for a foreground one to end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/services/IMailExchange.h"
#include "document/prefs/Preferences.h"
#include "exchange/mail/MailQueue.h"

class CMapiSession;
class CSmtpSession;
class IMailUi;

// Makes the sessions of a pass; the loop's tests give sessions that play answers.
class IMailSessionFactory {
public:
    virtual ~IMailSessionFactory() = default;
    virtual std::unique_ptr<CMapiSession> CreateMapiSession(IMailUi& ui, const MailSettings& settings) = 0;
    virtual std::unique_ptr<CSmtpSession> CreateSmtpSession(IMailUi& ui, const MailSettings& settings) = 0;
};

// The real ones: sendmail for the MAPI queue, CSmtpSession with MailTimeout for the SMTP queue.
class CMailSessions : public IMailSessionFactory {
public:
    std::unique_ptr<CMapiSession> CreateMapiSession(IMailUi& ui, const MailSettings& settings) override;
    std::unique_ptr<CSmtpSession> CreateSmtpSession(IMailUi& ui, const MailSettings& settings) override;
};

class CMailSender {
public:
    using SettingsSource = std::function<MailSettings()>;

    // ui, sessions and what settings reads must outlive the sender. settings is asked at the
    // start of each pass, on the thread that runs it.
    CMailSender(IMailUi& ui, IMailSessionFactory& sessions, SettingsSource settings);
    // Stops the thread.
    ~CMailSender();

    CMailSender(const CMailSender&) = delete;
    CMailSender& operator=(const CMailSender&) = delete;

    CMailQueue& Queue(MailQueueKind kind) { return kind == MailQueueKind::kMapi ? mapi_ : smtp_; }
    const CMailQueue& Queue(MailQueueKind kind) const { return kind == MailQueueKind::kMapi ? mapi_ : smtp_; }

    // Starts the thread (nothing when it runs); it makes a first pass at once.
    void StartMailThread();
    void StopMailThread();
    // One more pass of the thread when it runs and a queue has work.
    void WakeMailThread();
    bool HasMailThread() const { return thread_.joinable(); }

    // One pass on the calling thread; foreground shows the progress window.
    void SendQueuedMail(bool foreground);
    // The step after queuing: WakeMailThread with BackgroundMail set, else SendQueuedMail(true).
    void DeliverQueuedMail();

private:
    void MailThreadProc();
    void SendMapiQueue(bool foreground, const MailSettings& settings);
    void SendSmtpQueue(bool foreground, const MailSettings& settings);
    // The Mail Error prompt, answered "Stop Sending" while the thread is being stopped.
    int Prompt(std::string_view text, bool showDelete, bool showStop, bool showTryAgain);
    bool Stopping() const { return stopping_.load(); }

    IMailUi& ui_;
    IMailSessionFactory& sessions_;
    SettingsSource settings_;
    CMailQueue mapi_;
    CMailQueue smtp_;

    std::mutex passMutex_;

    std::mutex threadMutex_;
    std::condition_variable threadSignal_;
    unsigned pendingPasses_ = 0;
    bool stopRequested_ = false;
    bool threadDone_ = false;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    // The sessions of the running pass, for StopMailThread to shut down.
    std::mutex sessionMutex_;
    CMapiSession* liveMapi_ = nullptr;
    CSmtpSession* liveSmtp_ = nullptr;
};
