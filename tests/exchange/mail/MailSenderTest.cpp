// The sending loop and the mail thread over scripted sessions and a scripted Mail Error prompt:
// attempts counted, Stop Sending pausing a queue, transports switched off, wakes that are never
// lost, a stop that never waits without end, one pass at a time and a thread that yields to the
// rest of the machine.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "exchange/mail/MailQueue.h"
#include "exchange/mail/MailSender.h"
#include "exchange/mail/MapiSession.h"
#include "exchange/mail/SmtpSession.h"
#include "fakes/FakeServices.h"
#include "platform/HostName.h"
#include "support/ScriptedMailUi.h"
#include "support/ScriptedTcpPeer.h"

namespace {

using namespace std::chrono_literals;

// What the scripted sessions answer and what they were given; shared with the mail thread.
struct Server {
    // Guards the fields below while the mail thread runs. Tests set them without it before
    // StartMailThread() and read the plain counters after StopMailThread().
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<bool> sends;        // results in order; true when used up
    std::vector<std::string> sent;  // subjects, one per attempt, with the transport ("smtp:1")
    bool holdSends = false;        // a send waits until released or shut down
    bool sending = false;          // a held send is waiting
    bool shutDown = false;
    int sessions = 0;
    int openSessions = 0;      // made and not yet destroyed
    int mostOpenSessions = 0;
    pid_t connectedFrom = 0;   // the thread of the last Connect

    // One attempt to send. It is logged before the result is known, so failed attempts appear in
    // sent too. A held send waits for Release() or a shutdown; a shutdown makes it fail without
    // using up a scripted result. The wait is limited to 30 s so that a broken test ends.
    bool Next(const std::string& what) {
        std::unique_lock lock(mutex);
        sent.push_back(what);
        if (holdSends) {
            sending = true;
            // Wakes WaitUntilSending(), by which a test knows that the mail thread is in the
            // middle of a send.
            changed.notify_all();
            changed.wait_for(lock, 30s, [this] { return !holdSends || shutDown; });
            sending = false;
            if (shutDown) return false;
        }
        if (sends.empty()) return true;
        const bool result = sends.front();
        sends.pop_front();
        return result;
    }
    void Release() {
        std::lock_guard lock(mutex);
        holdSends = false;
        changed.notify_all();
    }
    // False after 10 s without a held send, so callers wrap it in ASSERT_TRUE and do not go on
    // with a pass that never began.
    bool WaitUntilSending() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [this] { return sending; });
    }
    std::vector<std::string> Sent() {
        std::lock_guard lock(mutex);
        return sent;
    }
};

class ScriptedSmtp : public CSmtpSession {
public:
    // The base class gets no UI and a token timeout: Connect, Send and Quit are overridden and do
    // no network work.
    explicit ScriptedSmtp(Server& server) : CSmtpSession(nullptr, 1s), server_(server) {}
    ~ScriptedSmtp() override {
        std::lock_guard lock(server_.mutex);
        --server_.openSessions;
    }
    bool Connect(std::string_view) override {
        std::lock_guard lock(server_.mutex);
        server_.connectedFrom = gettid();
        return true;
    }
    bool Send(CMailMessage& message) override { return server_.Next("smtp:" + message.Subject()); }
    bool Quit() override { return true; }
    // Called from the thread that stops the mail thread while Send waits in Next(). Without the
    // notify the held send would go on waiting until its own limit.
    void Shutdown() override {
        std::lock_guard lock(server_.mutex);
        server_.shutDown = true;
        server_.changed.notify_all();
    }

private:
    Server& server_;
};

class ScriptedMapi : public CMapiSession {
public:
    explicit ScriptedMapi(Server& server) : CMapiSession(MailSettings()), server_(server) {}
    bool LoadMapi() override { return true; }
    bool Send(CMailMessage& message) override {
        const bool sent = server_.Next("mapi:" + message.Subject());
        // The number is the error that TheMapiQueueGoesFirstAndOnlyWithItsTransport expects to
        // read in the prompt.
        lastResult_ = sent ? 0 : 75;
        return sent;
    }

private:
    Server& server_;
};

class ScriptedSessions : public IMailSessionFactory {
public:
    explicit ScriptedSessions(Server& server) : server_(server) {}
    std::unique_ptr<CMapiSession> CreateMapiSession(IMailUi&, const MailSettings&) override {
        std::lock_guard lock(server_.mutex);
        ++server_.sessions;
        return std::make_unique<ScriptedMapi>(server_);
    }
    std::unique_ptr<CSmtpSession> CreateSmtpSession(IMailUi&, const MailSettings&) override {
        std::lock_guard lock(server_.mutex);
        ++server_.sessions;
        // Counted here and taken back in ScriptedSmtp's destructor, so mostOpenSessions shows
        // whether two SMTP sessions ever existed at once. MAPI sessions count in sessions alone.
        server_.mostOpenSessions = std::max(server_.mostOpenSessions, ++server_.openSessions);
        return std::make_unique<ScriptedSmtp>(server_);
    }

private:
    Server& server_;
};

std::unique_ptr<CMailMessage> Message(const std::string& subject) {
    auto message = std::make_unique<CMailMessage>();
    message->SetSender("A", "a@x");
    message->SetSubject(subject);
    message->SetBody("b\r");
    message->AddRecipient("R", "r@x", 1);
    return message;
}

std::vector<std::string> Subjects(const CMailQueue& queue) {
    std::vector<std::string> subjects;
    for (const CMailMessage& message : queue.Snapshot()) subjects.push_back(message.Subject());
    return subjects;
}

class MailSenderTest : public testing::Test {
protected:
    MailSenderTest() {
        settings_.EnableSMTP = 1;
        settings_.EnableMAPI = 1;
        // With 0 DeliverQueuedMail() sends in the caller's thread; the tests of the mail thread
        // set it to 1.
        settings_.BackgroundMail = 0;
    }

    // Makes a new sender with empty queues each time, so a second call in a test drops what the
    // first one still had. The answers are given to the Mail Error prompts in order.
    CMailSender& Sender(std::deque<int> answers, IMailSessionFactory* sessions = nullptr) {
        ui_ = std::make_unique<ScriptedMailUi>(std::move(answers));
        // The settings are fetched through a call and not copied, so a test can change settings_
        // after the sender was made and the next pass sees it.
        sender_ = std::make_unique<CMailSender>(*ui_, sessions != nullptr ? *sessions : scripted_,
                                                [this] { return settings_; });
        for (MailQueueKind kind : {MailQueueKind::kMapi, MailQueueKind::kSmtp}) sender_->Queue(kind).SetSendingEnabled(true);
        return *sender_;
    }
    CMailQueue& Smtp() { return sender_->Queue(MailQueueKind::kSmtp); }
    CMailQueue& Mapi() { return sender_->Queue(MailQueueKind::kMapi); }
    // Waits, at most 10 s, until the mail thread has emptied queue.
    void WaitUntilEmpty(CMailQueue& queue) {
        // Looks again at least every 20 ms, because the server does not signal when the queue
        // itself becomes empty.
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             queue.GetCount() > 0 && std::chrono::steady_clock::now() < deadline;) {
            std::unique_lock lock(server_.mutex);
            server_.changed.wait_for(lock, 20ms);
        }
    }

    fakes::FakeServices services_;
    MailSettings settings_;
    Server server_;
    ScriptedSessions scripted_{server_};
    std::unique_ptr<ScriptedMailUi> ui_;
    // Declared last and so destroyed first, while the UI, the sessions and the settings it refers
    // to still exist.
    std::unique_ptr<CMailSender> sender_;
};

TEST_F(MailSenderTest, TryAgainCountsEveryAttempt) {
    // Three failures and three "try again" answers for message 1, then a success for each message.
    // That makes five attempts for two messages, and because the status text counts attempts
    // against the number queued at the start, it reaches "message 5 of 2".
    server_.sends = {false, false, false, true, true};
    CMailSender& sender = Sender({kMailTryAgain, kMailTryAgain, kMailTryAgain});
    Smtp().Append(Message("1"));
    Smtp().Append(Message("2"));
    sender.DeliverQueuedMail();

    ASSERT_EQ(services_.shell.statusWindows.size(), 1u);
    EXPECT_EQ(services_.shell.statusWindows[0]->texts,
              (std::vector<std::string>{"Initializing SMTP...", "Connecting to SMTP host...",
                                        "Sending message 1 of 2 via SMTP...", "Sending message 2 of 2 via SMTP...",
                                        "Sending message 3 of 2 via SMTP...", "Sending message 4 of 2 via SMTP...",
                                        "Sending message 5 of 2 via SMTP...", "Closing SMTP connection..."}));
    EXPECT_TRUE(services_.shell.statusWindows[0]->closed);
    EXPECT_EQ(server_.Sent(), (std::vector<std::string>{"smtp:1", "smtp:1", "smtp:1", "smtp:1", "smtp:2"}));
    EXPECT_EQ(ui_->Prompts(), std::vector<std::string>(3, "SMTP send mail failed. Delete message?"));
    EXPECT_EQ(ui_->Buttons(), std::vector<std::string>(3, "DST"));
    EXPECT_EQ(Smtp().GetCount(), 0u);
}

TEST_F(MailSenderTest, StopSendingPausesTheQueueWithTheFailedMessageFirst) {
    server_.sends = {true, false};
    CMailSender& sender = Sender({kMailStopSending});
    for (const char* subject : {"1", "2", "3"}) Smtp().Append(Message(subject));
    sender.SendQueuedMail(true);
    // "1" went out, "2" failed and was put back ahead of "3", so the order holds when sending is
    // resumed.
    EXPECT_EQ(Subjects(Smtp()), (std::vector<std::string>{"2", "3"}));
    EXPECT_FALSE(Smtp().IsSendingEnabled());

    // Deleting instead: the message is gone and the rest goes.
    server_.sends = {false};
    CMailSender& again = Sender({kMailDeleteMessage});
    for (const char* subject : {"4", "5"}) Smtp().Append(Message(subject));
    again.SendQueuedMail(true);
    EXPECT_EQ(Smtp().GetCount(), 0u);
    EXPECT_EQ(server_.Sent().back(), "smtp:5");
}

TEST_F(MailSenderTest, TheMapiQueueGoesFirstAndOnlyWithItsTransport) {
    // There is one scripted failure, and it falls to whichever transport sends first. The MAPI
    // message takes it, and the SMTP message succeeds because an empty script means success.
    server_.sends = {false};
    CMailSender& sender = Sender({kMailStopSending});
    Mapi().Append(Message("m"));
    Smtp().Append(Message("s"));
    sender.SendQueuedMail(true);
    // A stopped MAPI pass leaves the SMTP pass to run.
    EXPECT_EQ(server_.Sent(), (std::vector<std::string>{"mapi:m", "smtp:s"}));
    EXPECT_EQ(ui_->Prompts(), (std::vector<std::string>{"Sending mail failed with MAPI error 75. Delete message?"}));
    EXPECT_FALSE(Mapi().IsSendingEnabled());

    // Lifts the pause left by the stop, so that the disabled transport is the one reason why "m"
    // stays queued.
    Mapi().SetSendingEnabled(true);
    settings_.EnableMAPI = 0;
    sender.SendQueuedMail(true);
    EXPECT_EQ(Subjects(Mapi()), (std::vector<std::string>{"m"}));
    EXPECT_EQ(server_.Sent().size(), 2u);
}

TEST_F(MailSenderTest, PausedQueuesSendNothingAndShowNoWindow) {
    CMailSender& sender = Sender({});
    Mapi().Append(Message("m"));
    Smtp().Append(Message("s"));
    Mapi().SetSendingEnabled(false);
    Smtp().SetSendingEnabled(false);
    sender.DeliverQueuedMail();
    EXPECT_TRUE(services_.shell.statusWindows.empty());
    // Not even a session is made when both queues are paused, so nothing connects to a server in
    // vain.
    EXPECT_EQ(server_.sessions, 0);
    sender.WakeMailThread();  // no thread: nothing
    EXPECT_EQ(server_.sessions, 0);
}

TEST_F(MailSenderTest, AWakeDuringAPassGivesOneMorePass) {
    settings_.BackgroundMail = 1;
    CMailSender& sender = Sender({});
    server_.holdSends = true;
    Smtp().Append(Message("s"));
    sender.StartMailThread();
    ASSERT_TRUE(server_.WaitUntilSending());
    // The MAPI part of this pass is over: only a second pass sends this one.
    Mapi().Append(Message("m"));
    // The thread is busy, so this wake has to be remembered until the running pass is over.
    sender.DeliverQueuedMail();
    server_.Release();
    WaitUntilEmpty(Mapi());
    sender.StopMailThread();
    EXPECT_EQ(server_.Sent(), (std::vector<std::string>{"smtp:s", "mapi:m"}));
    // The indicator goes on and off twice, once for each pass. The mail thread uses it in place of
    // the status window.
    EXPECT_EQ(services_.mailIndicator.States(), (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_TRUE(services_.shell.statusWindows.empty());
}

// A foreground pass that finds the mail thread sending leaves the new message to it, at once,
// without a session or a window of its own.
TEST_F(MailSenderTest, AForegroundPassFindingAnotherRunningReturnsAtOnce) {
    settings_.BackgroundMail = 1;
    CMailSender& sender = Sender({});
    server_.holdSends = true;
    Smtp().Append(Message("1"));
    sender.StartMailThread();
    ASSERT_TRUE(server_.WaitUntilSending());
    Smtp().Append(Message("2"));
    // A pass that waited for the held send would never return while the server holds it.
    auto pass = std::async(std::launch::async, [&sender] { sender.SendQueuedMail(true); });
    const bool returned = pass.wait_for(10s) == std::future_status::ready;
    // Must come before the ASSERT: the destructor of a future from std::async waits for its
    // thread, so leaving the test with the send still held would block here as well.
    if (!returned) server_.Release();
    ASSERT_TRUE(returned) << "the foreground pass waited for the running one";
    // The message being sent is out of the queue meanwhile, so just the new one is left.
    EXPECT_EQ(Subjects(Smtp()), (std::vector<std::string>{"2"}));
    EXPECT_TRUE(services_.shell.statusWindows.empty());

    server_.Release();
    WaitUntilEmpty(Smtp());
    sender.StopMailThread();
    // The running pass sent both.
    EXPECT_EQ(server_.Sent(), (std::vector<std::string>{"smtp:1", "smtp:2"}));
    // The running pass picked up the second message within its own session, and the foreground
    // pass made none.
    EXPECT_EQ(server_.sessions, 1);
    EXPECT_EQ(server_.mostOpenSessions, 1);
}

// The mail thread lowers its own priority to the least (nice 19) and no other thread's: the GUI
// thread that started it keeps its own.
TEST_F(MailSenderTest, TheMailThreadRunsAtTheLowestPriority) {
    // getpriority can return -1 as a real priority, so an error shows in errno alone, which has to
    // be cleared first.
    errno = 0;
    const int ownBefore = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    ASSERT_EQ(errno, 0);
    settings_.BackgroundMail = 1;
    CMailSender& sender = Sender({});
    server_.holdSends = true;
    Smtp().Append(Message("1"));
    sender.StartMailThread();
    ASSERT_TRUE(server_.WaitUntilSending());
    pid_t mailThread = 0;
    {
        std::lock_guard lock(server_.mutex);
        // Connect noted the id of the thread it ran in, which is the mail thread's. On Linux the
        // nice value belongs to a thread, so each can be asked for separately by its id.
        mailThread = server_.connectedFrom;
    }
    ASSERT_NE(mailThread, 0);
    ASSERT_NE(mailThread, gettid());
    errno = 0;
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(mailThread)), 19);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), ownBefore);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())), ownBefore);
    server_.Release();
    sender.StopMailThread();
}

TEST_F(MailSenderTest, StopNeverWaitsForAPersonAndPutsTheMessageBack) {
    settings_.BackgroundMail = 1;
    server_.sends = {false};
    // This answer leaves the prompt open until it is cancelled, like a person who does not react.
    CMailSender& sender = Sender({ScriptedMailUi::kWaitForCancel});
    Smtp().Append(Message("1"));
    Smtp().Append(Message("2"));
    sender.StartMailThread();
    ASSERT_TRUE(ui_->WaitForPrompts(1, 10s));
    const auto start = std::chrono::steady_clock::now();
    sender.StopMailThread();
    // Stopping has to cancel the prompt, not wait for it; 3 s leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(Subjects(Smtp()), (std::vector<std::string>{"1", "2"}));
    // A cancelled prompt is not the answer Stop Sending: the failed message returns to the front
    // and the queue is not paused.
    EXPECT_TRUE(Smtp().IsSendingEnabled());
}

TEST_F(MailSenderTest, StopEndsTheWaitForASilentServer) {
    ScriptedTcpPeer peer;
    // The length depends on the name of the machine, so it is worked out and not written down.
    const size_t helo = ("HELO " + platform::HostName() + "\r\n").size();
    peer.NextConnection().Send("220 hi\r\n").Capture(helo).Silence();
    settings_.BackgroundMail = 1;
    settings_.SMTPHost = "127.0.0.1:" + std::to_string(peer.Port());
    // Much longer than the 3 s allowed below, so a quick stop cannot be the session's timeout
    // running out.
    settings_.MailTimeout = 60;
    CMailSessions real;
    CMailSender& sender = Sender({}, &real);
    Smtp().Append(Message("1"));
    sender.StartMailThread();
    // Waits until the whole HELO has arrived. WaitForPrompts serves as a pause of 20 ms here, as
    // no prompt is expected.
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         (peer.Connections() == 0 || peer.Received(0).size() < helo) && std::chrono::steady_clock::now() < deadline;) {
        ui_->WaitForPrompts(1, 20ms);
    }
    // The session waits for the answer to its HELO.
    ASSERT_EQ(peer.Connections(), 1u);
    ASSERT_EQ(peer.Received(0).size(), helo);
    const auto start = std::chrono::steady_clock::now();
    sender.StopMailThread();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(Subjects(Smtp()), (std::vector<std::string>{"1"}));
    // The broken send is caused by the stop itself, so it must not be reported to the user as a
    // mail error.
    EXPECT_TRUE(ui_->Prompts().empty());
    EXPECT_EQ(peer.Finish(), "");
}

}  // namespace
