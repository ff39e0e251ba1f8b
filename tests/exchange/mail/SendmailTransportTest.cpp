// The mail submission program in place of Simple MAPI: a fake sendmail that records its argv and
// standard input and exits as told, the sending loop's prompts over it, and msmtp delivering to a
// real SMTP server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "exchange/mail/MailQueue.h"
#include "exchange/mail/MailSender.h"
#include "exchange/mail/MapiSession.h"
#include "fakes/FakeServices.h"
#include "support/ScriptedMailUi.h"
#include "support/SmtpSink.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// The temporary stream closes the file at the end of its statement, before chmod; Linux refuses to
// run a file still open for writing.
void WriteExecutable(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    chmod(path.c_str(), 0700);
}

// A final '\n' adds no empty line: "a\n\nb\n" gives "a", "", "b". A CR stays in its line, so bare
// CRs left in a body would fail the comparisons below.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

class SendmailTransportTest : public testing::Test {
protected:
    // The script enters the test's folder first, because argv, stdin, sleep and exit are relative
    // names. It reads its whole input before it sleeps or exits, and exec puts sleep in the
    // shell's own process, where a signal to the program reaches it directly.
    SendmailTransportTest() {
        // Records its arguments and input, then exits with the status in "exit" (0 without), or
        // first sleeps when "sleep" exists.
        WriteExecutable(Program(), "#!/bin/sh\n"
                                   "cd '" + dir_.Path() + "'\n"
                                   "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > argv\n"
                                   "cat > stdin\n"
                                   "[ -f sleep ] && exec sleep 30\n"
                                   "[ -f exit ] && exit \"$(cat exit)\"\n"
                                   "exit 0\n");
        settings_.EnableMAPI = 1;
        settings_.BackgroundMail = 0;
        settings_.SendmailPath = Program();
        settings_.MailTimeout = 1;
    }

    std::string Program() const { return dir_.File("sendmail"); }
    void ExitWith(int status) { std::ofstream(dir_.File("exit")) << status << "\n"; }

    // The body has bare CR line ends and the recipient an "SMTP:" prefix, which must not show in
    // the To header.
    static CMailMessage Message(std::string_view subject = "S") {
        CMailMessage message;
        message.SetSender("A", "a@x");
        message.SetSubject(subject);
        message.SetBody("line 1\rline 2\r");
        message.AddRecipient("R", "SMTP:r@x", 1);
        return message;
    }

    TempDir dir_;
    MailSettings settings_;
};

TEST_F(SendmailTransportTest, TheProgramGetsTheSenderTheHeadersAndTheBody) {
    CMapiSession session(settings_);
    ASSERT_TRUE(session.LoadMapi());
    ASSERT_TRUE(session.Logon("", ""));
    CMailMessage message = Message();
    ASSERT_TRUE(session.Send(message));
    EXPECT_EQ(session.LastResult(), 0);

    EXPECT_EQ(LinesOf(ReadWholeFile(dir_.File("argv"))),
              (std::vector<std::string>{Program(), "-t", "-i", "-f", "a@x"}));
    const std::vector<std::string> input = LinesOf(ReadWholeFile(dir_.File("stdin")));
    // Five headers, the blank line and two body lines. An assertion, since input[0] and begin() +
    // 1 need a line to be there.
    ASSERT_EQ(input.size(), 8u);
    EXPECT_EQ(input[0].rfind("Date: ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(input.begin() + 1, input.end()),
              (std::vector<std::string>{"To: <r@x>", "X-Mailer: Korrin SMTP", "From: \"A\" <a@x>", "Subject: S", "",
                                        "line 1", "line 2"}));
}

TEST_F(SendmailTransportTest, AHeaderTextNeverBecomesAnotherHeader) {
    CMapiSession session(settings_);
    ASSERT_TRUE(session.LoadMapi());
    // With -t the program takes recipients from the headers, so a line break kept in the subject
    // would make e@x a real recipient. The break becomes one blank instead.
    CMailMessage message = Message("x\nBcc: e@x");
    message.SetSender("A", "-oQ/tmp");  // never taken for an option
    ASSERT_TRUE(session.Send(message));
    // The address that begins with '-' is left out together with its -f.
    EXPECT_EQ(LinesOf(ReadWholeFile(dir_.File("argv"))), (std::vector<std::string>{Program(), "-t", "-i"}));
    const std::string input = ReadWholeFile(dir_.File("stdin"));
    EXPECT_NE(input.find("\nSubject: x Bcc: e@x\n"), std::string::npos) << input;
    EXPECT_EQ(input.find("\nBcc:"), std::string::npos);

    CMailMessage nobody = Message();
    // The blank makes the message's single address unusable, so Send fails with a code of the
    // session instead of a program's exit status.
    nobody.Recipients()[0].address = "SMTP:a b@x";
    EXPECT_FALSE(session.Send(nobody));
    EXPECT_EQ(session.LastResult(), CMapiSession::kNoUsableRecipient);
}

TEST_F(SendmailTransportTest, TheSendingLoopAsksWithTheProgramsStatus) {
    fakes::FakeServices services;
    ScriptedMailUi ui({kMailTryAgain, kMailStopSending});
    CMailSessions sessions;
    // The lambda reads settings_ when it is called, which lets the missing path set further down
    // reach this same sender.
    CMailSender sender(ui, sessions, [this] { return settings_; });
    CMailQueue& queue = sender.Queue(MailQueueKind::kMapi);
    queue.SetSendingEnabled(true);

    queue.Append(std::make_unique<CMailMessage>(Message("1")));
    sender.DeliverQueuedMail();
    EXPECT_EQ(queue.GetCount(), 0u);  // exit 0: sent and gone

    ExitWith(75);
    queue.Append(std::make_unique<CMailMessage>(Message("2")));
    sender.DeliverQueuedMail();
    // Two prompts for one message: Try Again runs the program a second time, it exits with 75
    // again, and Stop Sending then keeps the message and turns the queue's sending off.
    EXPECT_EQ(ui.Prompts(), std::vector<std::string>(2, "Sending mail failed with MAPI error 75. Delete message?"));
    EXPECT_EQ(queue.GetCount(), 1u);
    EXPECT_FALSE(queue.IsSendingEnabled());

    // No program at the path: the mail system does not load.
    settings_.SendmailPath = dir_.File("missing");
    // Stop Sending turned this off; message 2 is still queued, so the loop has something to load
    // the mail system for.
    queue.SetSendingEnabled(true);
    sender.DeliverQueuedMail();
    EXPECT_EQ(ui.Prompts().back(), "Error occured while initializing MAPI.");
    EXPECT_EQ(ui.Buttons().back(), "ST");
}

TEST_F(SendmailTransportTest, AProgramThatDoesNotEndIsEndedAfterTheTimeOut) {
    std::ofstream(dir_.File("sleep")) << "\n";
    CMapiSession session(settings_);
    ASSERT_TRUE(session.LoadMapi());
    CMailMessage message = Message();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.Send(message));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    // 128 plus the signal number is the shell's way to report a process ended by a signal; 15 is
    // SIGTERM, so this is 143.
    EXPECT_EQ(session.LastResult(), 128 + 15);
}

TEST_F(SendmailTransportTest, ThroughMsmtpTheMailReachesAnSmtpServer) {
    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    const std::string configuration = dir_.File("msmtprc");
    std::ofstream(configuration) << "account default\nhost 127.0.0.1\nport " << sink.Port()
                                 << "\nauth off\ntls off\nfrom tracker@x\n";
    chmod(configuration.c_str(), 0600);
    settings_.SendmailPath = dir_.File("msmtp-sendmail");
    // SendmailPath names a program without arguments, so a wrapper adds the configuration and
    // hands on the arguments it gets.
    WriteExecutable(settings_.SendmailPath, "#!/bin/sh\nexec /usr/bin/msmtp -C '" + configuration + "' \"$@\"\n");
    settings_.MailTimeout = 20;

    CMapiSession session(settings_);
    ASSERT_TRUE(session.LoadMapi());
    // The sink is shared, so it may hold messages already. Envelopes count from 0 and files from
    // 1: with 3 before, the new one is Envelopes()[3] in 4.eml.
    const size_t before = sink.Envelopes().size();
    CMailMessage message = Message("Through msmtp");
    ASSERT_TRUE(session.Send(message)) << session.LastResult();
    ASSERT_TRUE(sink.WaitForMessages(before + 1, 10s));
    // The sender is the one given with -f, not the "from" of the configuration.
    EXPECT_EQ(sink.Envelopes()[before],
              R"({"from": "a@x", "recipients": ["r@x"], "file": ")" + std::to_string(before + 1) + R"(.eml"})");
    const std::string eml = sink.MessageText(before + 1);
    EXPECT_NE(eml.find("Subject: Through msmtp\r\n"), std::string::npos) << eml;
    EXPECT_NE(eml.find("\r\n\r\nline 1\r\nline 2\r\n"), std::string::npos) << eml;
}

}  // namespace
