// The SMTP client against a real server (aiosmtpd, scripts/smtp-sink): what arrives, read back by
// Python's own mail parser, and a failed message that does not keep the next from going.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "exchange/mail/MailQueue.h"
#include "exchange/mail/MailUi.h"
#include "exchange/mail/SmtpSession.h"
#include "platform/Subprocess.h"
#include "support/SmtpSink.h"

namespace {

class SilentUi : public IMailUi {
public:
    int MailErrorPrompt(std::string_view, bool, bool, bool) override { return kMailStopSending; }
    void Alert(std::string_view text) override { alerts.emplace_back(text); }
    bool CanAsk() const override { return false; }
    std::vector<std::string> alerts;
};

CMailMessage Message(std::string_view name, std::string_view subject, std::string_view body,
                     std::vector<std::string> recipients) {
    CMailMessage message;
    message.SetSender(name, "s@x");
    message.SetSubject(subject);
    message.SetBody(body);
    for (const std::string& address : recipients) message.AddRecipient("R", address, 1);
    return message;
}

// What Python's email package reads from an .eml file: the From, Subject and Bcc headers
// (decoded) and the body with its line ends as "|". The body's last line end comes
// back doubled: the end marker's CR LF begins a line of its own.
std::string ParsedByPython(const std::string& path) {
    platform::Subprocess python;
    platform::SubprocessOptions options;
    options.pipeOutput = true;
    const std::string script =
        "import sys, email, email.policy\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
        "print('From=' + str(m['From']))\n"
        "print('Subject=' + str(m['Subject']))\n"
        "print('Bcc=' + str(m['Bcc']))\n"
        "print('Body=' + m.get_content().replace('\\n', '|'))\n";
    if (python.Start({"/usr/bin/python3", "-c", script, path}, options) != 0) return "not run";
    std::string out;
    const auto deadline = platform::Subprocess::Clock::now() + std::chrono::seconds(20);
    while (std::optional<std::string> line = python.ReadLine(deadline)) out += *line + "\n";
    python.Wait(deadline);
    return out;
}

TEST(SmtpClientTest, WhatArrivesIsWhatWasQueued) {
    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    const size_t before = sink.Envelopes().size();
    SilentUi ui;
    CSmtpSession session(&ui, std::chrono::seconds(10));
    ASSERT_TRUE(session.Connect(sink.Host()));

    CMailMessage partly = Message("Ann \"Q\" Lee", "x\r\nBcc: evil@x", "one\rtwo\r", {"a@x", "refuse1@x"});
    EXPECT_TRUE(session.Send(partly));
    EXPECT_EQ(partly.Recipients()[1].refused, 1);
    CMailMessage accented = Message("Zoë", "Café", "Café au lait\r.dot\r", {"b@x"});
    EXPECT_TRUE(session.Send(accented));
    session.Quit();
    ASSERT_TRUE(sink.WaitForMessages(before + 2, std::chrono::seconds(10)));

    const std::vector<std::string> envelopes = sink.Envelopes();
    EXPECT_EQ(envelopes[before],
              R"({"from": "s@x", "recipients": ["a@x"], "file": ")" + std::to_string(before + 1) + R"(.eml"})");
    const std::string first = sink.MessageText(before + 1);
    EXPECT_NE(first.find("\r\nTo: <a@x>, \r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\r\nFrom: \"Ann \\\"Q\\\" Lee\" <s@x>\r\n"), std::string::npos) << first;
    EXPECT_EQ(ParsedByPython(sink.Folder() + "/" + std::to_string(before + 1) + ".eml"),
              "From=\"Ann \\\"Q\\\" Lee\" <s@x>\nSubject=x  Bcc: evil@x\nBcc=None\nBody=one|two||\n");
    EXPECT_EQ(ParsedByPython(sink.Folder() + "/" + std::to_string(before + 2) + ".eml"),
              "From=Zoë <s@x>\nSubject=Café\nBcc=None\nBody=Café au lait|.dot||\n");
    EXPECT_TRUE(ui.alerts.empty());
}

TEST(SmtpClientTest, AFailedMessageDoesNotKeepTheNextFromGoing) {
    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    const size_t before = sink.Envelopes().size();
    SilentUi ui;
    CSmtpSession session(&ui, std::chrono::seconds(10));
    ASSERT_TRUE(session.Connect(sink.Host()));

    CMailMessage refused = Message("A", "1", "b\r", {"refuse1@x", "refuse2@x"});
    EXPECT_FALSE(session.Send(refused));
    CMailMessage second = Message("A", "2", "b\r", {"a@x"});
    EXPECT_TRUE(session.Send(second));
    sink.RefuseData(true);
    CMailMessage dataRefused = Message("A", "3", "b\r", {"a@x"});
    EXPECT_FALSE(session.Send(dataRefused));
    sink.RefuseData(false);
    CMailMessage fourth = Message("A", "4", "b\r", {"a@x"});
    EXPECT_TRUE(session.Send(fourth));
    session.Quit();

    ASSERT_TRUE(sink.WaitForMessages(before + 2, std::chrono::seconds(10)));
    EXPECT_EQ(sink.Envelopes().size(), before + 2);
    EXPECT_NE(sink.MessageText(before + 1).find("Subject: 2\r\n"), std::string::npos);
    EXPECT_NE(sink.MessageText(before + 2).find("Subject: 4\r\n"), std::string::npos);
    EXPECT_EQ(ui.alerts, (std::vector<std::string>{"No such user here", "Transaction failed"}));
}

}  // namespace
