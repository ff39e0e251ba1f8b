// The SMTP client's bytes on the wire, against a scripted server: the dialogue, the body's dots,
// line ends and long lines, multi-line and split replies, a refusing greeting, a silent server,
// and the headers that keep every text in its place.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/mail/MailQueue.h"
#include "exchange/mail/MailSender.h"
#include "exchange/mail/MailUi.h"
#include "exchange/mail/SmtpSession.h"
#include "fakes/FakeServices.h"
#include "platform/HostName.h"
#include "support/ScriptedMailUi.h"
#include "support/ScriptedTcpPeer.h"

namespace {

class RecordingUi : public IMailUi {
public:
    int MailErrorPrompt(std::string_view, bool, bool, bool) override { return kMailStopSending; }
    void Alert(std::string_view text) override { alerts.emplace_back(text); }
    bool CanAsk() const override { return false; }
    std::vector<std::string> alerts;
};

std::string Host(const ScriptedTcpPeer& peer) { return "127.0.0.1:" + std::to_string(peer.Port()); }

// Asked of the machine that runs the test, since the client greets with its host's name and the
// script compares the line byte for byte.
const std::string kHelo = "HELO " + platform::HostName() + "\r\n";

ScriptedTcpPeer::Script& Greeted(ScriptedTcpPeer::Script& script) {
    return script.Send("220 sink ready\r\n").Expect(kHelo).Send("250 hello\r\n");
}

// A unique_ptr, because the queue takes over the message given to Append; tests of the session
// alone keep it and pass a reference.
std::unique_ptr<CMailMessage> Message(std::string_view body, std::vector<std::string> recipients = {"r@x"}) {
    auto message = std::make_unique<CMailMessage>();
    message->SetSender("A", "a@x");
    message->SetSubject("S");
    message->SetBody(body);
    for (const std::string& address : recipients) message->AddRecipient("R", address, 1);
    return message;
}

// The whole transaction of message to r@x as the server sees it; the header and body are captured.
ScriptedTcpPeer::Script& Transaction(ScriptedTcpPeer::Script& script, const CMailMessage& message) {
    // Capture needs the exact byte count before the send. Time 0 gives the right one because the
    // date has a fixed length. The recipient must not be marked refused at this point, as it would
    // then drop out of the To header and the count would be too small.
    const size_t dataLength = CSmtpSession::BuildHeader(message, 0).size() + CSmtpSession::BuildBody(message.Body()).size();
    return script.Expect("MAIL FROM:<a@x>\r\n").Send("250 ok\r\n")
        .Expect("RCPT TO:<r@x>\r\n").Send("250 ok\r\n")
        .Expect("DATA\r\n").Send("354 go on\r\n")
        .Capture(dataLength).Send("250 queued\r\n");
}

// The search starts at "Subject:", past the commands, and the result runs to the end of the
// connection, so it includes the end marker and a QUIT. Without a Subject the second find starts
// at npos, finds nothing and the result is empty.
std::string AfterHeader(const std::vector<uint8_t>& received) {
    const std::string text(received.begin(), received.end());
    const size_t end = text.find("\r\n\r\n", text.find("Subject:"));
    return end == std::string::npos ? "" : text.substr(end + 4);
}

TEST(SmtpClientWireTest, TheBodyGoesWithCrLfDoubledDotsAndShortLines) {
    // The end marker brings its own CR LF, hence the empty line after a body that already ends
    // with one. CR, LF and CR LF each end a line. 3000 characters become three lines of 998 and
    // one of 6. In the last case the dot begins a line just because the text was split after 998,
    // so dots have to be doubled with the splitting taken into account.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r.b\r", "a\r\n..b\r\n\r\n.\r\n"},
        {"x\n.\r\ny\r\n.\r\nz", "x\r\n..\r\ny\r\n..\r\nz\r\n.\r\n"},
        {".", "..\r\n.\r\n"},
        {"", "\r\n.\r\n"},
        {std::string(3000, 'x'), std::string(998, 'x') + "\r\n" + std::string(998, 'x') + "\r\n" +
                                     std::string(998, 'x') + "\r\n" + std::string(6, 'x') + "\r\n.\r\n"},
        {std::string(998, 'x') + ".", std::string(998, 'x') + "\r\n..\r\n.\r\n"},
    };
    for (const auto& [body, wire] : cases) {
        SCOPED_TRACE(body.substr(0, 20));
        EXPECT_EQ(CSmtpSession::BuildBody(body), wire);
    }

    ScriptedTcpPeer peer;
    auto message = Message("a\r.b\r");
    Transaction(Greeted(peer.NextConnection()), *message).Expect("QUIT\r\n").Send("221 bye\r\n");
    RecordingUi ui;
    CSmtpSession session(&ui, std::chrono::seconds(5));
    ASSERT_TRUE(session.Connect(Host(peer)));
    EXPECT_TRUE(session.Send(*message));
    session.Quit();
    EXPECT_EQ(peer.Finish(), "");
    EXPECT_EQ(AfterHeader(peer.Received(0)), "a\r\n..b\r\n\r\n.\r\nQUIT\r\n");
    EXPECT_TRUE(ui.alerts.empty());
}

TEST(SmtpClientWireTest, RepliesAreReadWholeWhateverTheirLinesAndPieces) {
    ScriptedTcpPeer peer;
    auto message = Message("b\r");
    // "220-" announces further lines and "220 " is the last one. The reply to HELO comes in pieces
    // of three bytes and the 250 to MAIL is cut inside its code, so the client must not take one
    // read for one reply.
    peer.NextConnection()
        .Send("220-first line\r\n220 b\r\n").Expect(kHelo)
        .SendInPieces(ScriptedTcpPeer::Bytes{'2', '5', '0', '-', 'x', '\r', '\n', '2', '5', '0', ' ', 'y', '\r', '\n'}, 3)
        .Expect("MAIL FROM:<a@x>\r\n").Send("25").Send("0 ok\r\n")
        .Expect("RCPT TO:<r@x>\r\n").Send("250 ok\r\n")
        .Expect("DATA\r\n").Send("354 go on\r\n")
        .Capture(CSmtpSession::BuildHeader(*message, 0).size() + CSmtpSession::BuildBody("b\r").size())
        .Send("250 queued\r\n");
    RecordingUi ui;
    CSmtpSession session(&ui, std::chrono::seconds(5));
    ASSERT_TRUE(session.Connect(Host(peer)));
    EXPECT_TRUE(session.Send(*message));
    EXPECT_EQ(peer.Finish(), "");
    EXPECT_TRUE(ui.alerts.empty());
}

// A server (or anything between) that sends the answers to commands not written yet, and hangs up
// on DATA: whatever step it starts at, the queue's send counts nothing as sent and keeps the
// message for the next try.
TEST(SmtpClientWireTest, RepliesSentAheadOfTheirCommandsSendNothingAndTheMessageStaysQueued) {
    using Script = ScriptedTcpPeer::Script;
    const std::string ahead = "250 ok\r\n250 ok\r\n354 go on\r\n250 queued\r\n";  // MAIL, RCPT, DATA, message
    struct Case {
        const char* what;
        // The lambdas state the return type Script&, as deduction would yield a copy and the
        // Expect chained to the result would be added to that copy.
        std::function<Script&(Script&)> dialogue;  // up to the answer sent ahead
    };
    const Case cases[] = {
        {"with the greeting",
         [&](Script& script) -> Script& { return script.Send("220 sink ready\r\n250 hello\r\n" + ahead); }},
        {"with the answer to HELO",
         [&](Script& script) -> Script& {
             return script.Send("220 sink ready\r\n").Expect(kHelo).Send("250 hello\r\n" + ahead);
         }},
        {"with the answer to RCPT",
         [&](Script& script) -> Script& {
             return Greeted(script).Expect("MAIL FROM:<a@x>\r\n").Send("250 ok\r\n")
                 .Expect("RCPT TO:<r@x>\r\n").Send("250 ok\r\n354 go on\r\n250 queued\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTcpPeer peer;
        // QUIT is the one command the script takes after the early answers, so the client has to
        // notice the surplus bytes before it writes its next command.
        c.dialogue(peer.NextConnection()).Expect("QUIT\r\n");
        fakes::FakeServices services;
        ScriptedMailUi ui;  // every failure answered "Stop Sending"
        CMailSessions sessions;
        MailSettings settings;
        settings.EnableSMTP = 1;
        settings.SMTPHost = Host(peer);
        settings.MailTimeout = 5;
        settings.BackgroundMail = 0;
        CMailSender sender(ui, sessions, [&] { return settings; });
        CMailQueue& queue = sender.Queue(MailQueueKind::kSmtp);
        queue.SetSendingEnabled(true);
        ASSERT_TRUE(queue.Append(Message("b\r")));
        sender.SendQueuedMail(true);
        EXPECT_EQ(peer.Finish(), "");
        // The failure is reported once and, answered with Stop Sending, not tried again.
        EXPECT_EQ(ui.Prompts().size(), 1u);
        EXPECT_EQ(queue.GetCount(), 1u);
        // A failed EXPECT does not end the test, so the queue may be empty here and the pointer is
        // tested before use.
        if (std::unique_ptr<CMailMessage> kept = queue.TakeFirst()) EXPECT_EQ(kept->Body(), "b\r");
    }
}

TEST(SmtpClientWireTest, AGreetingOtherThan220FailsConnectAfterQuit) {
    ScriptedTcpPeer peer;
    // Connect itself sends the QUIT, without a HELO before it. The session has nullptr for its UI,
    // so it has to cope without one.
    peer.NextConnection().Send("421 busy\r\n").Expect("QUIT\r\n");
    CSmtpSession session(nullptr, std::chrono::seconds(5));
    EXPECT_FALSE(session.Connect(Host(peer)));
    EXPECT_FALSE(session.IsConnected());
    EXPECT_EQ(peer.Finish(), "");
}

TEST(SmtpClientWireTest, AnUnusableHostFailsConnect) {
    // A missing name or port, 0 and 65536 just outside the ports 1 to 65535, a letter after the
    // digits, a bracket that is not closed, a blank, and line breaks. No server is set up, as the
    // text alone has to make Connect fail.
    for (const char* host : {"", ":25", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:2x", "[::1",
                             "a b", "host\r\nQUIT"}) {
        SCOPED_TRACE(host);
        CSmtpSession session(nullptr, std::chrono::seconds(1));
        EXPECT_FALSE(session.Connect(host));
    }
}

TEST(SmtpClientWireTest, ASilentServerFailsSendWithinTheTimeOutAndTheNextSendConnectsAgain) {
    ScriptedTcpPeer peer;
    // This script serves the first connection and the next one the second, so the test passes when
    // the client really connects twice.
    Greeted(peer.NextConnection()).Expect("MAIL FROM:<a@x>\r\n").Silence();
    auto message = Message("b\r");
    Transaction(Greeted(peer.NextConnection()), *message);
    RecordingUi ui;
    CSmtpSession session(&ui, std::chrono::seconds(1));
    ASSERT_TRUE(session.Connect(Host(peer)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.Send(*message));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The connection is given up after a time-out, since a late reply would be read as the answer
    // to a later command. The next Send then connects to the same host without a call of Connect.
    EXPECT_FALSE(session.IsConnected());
    EXPECT_TRUE(session.Send(*message));
    session.Shutdown();
    session.Quit();
    EXPECT_EQ(peer.Finish(), "");
    EXPECT_EQ(peer.Connections(), 2u);
    // Code 0 means that no reply was read. The second Send succeeds and adds no alert.
    EXPECT_EQ(ui.alerts, (std::vector<std::string>{"SMTP server returned reply 0"}));
}

TEST(SmtpClientWireTest, RefusedRecipientsAreMarkedAndAFailedTransactionIsReset) {
    ScriptedTcpPeer peer;
    auto refused = Message("b\r", {"r@x", "bad address", "s@x"});
    auto accepted = Message("b\r");
    // Both messages share one connection: after RSET the second starts at MAIL, without a new
    // HELO. "bad address" has no RCPT in the script because it must not reach the wire, yet it is
    // marked refused like the other two.
    Transaction(Greeted(peer.NextConnection())
                    .Expect("MAIL FROM:<a@x>\r\n").Send("250 ok\r\n")
                    .Expect("RCPT TO:<r@x>\r\n").Send("550 no such user\r\n")
                    .Expect("RCPT TO:<s@x>\r\n").Send("550 nor this one\r\n")
                    .Expect("RSET\r\n").Send("250 reset\r\n"),
                *accepted);
    RecordingUi ui;
    CSmtpSession session(&ui, std::chrono::seconds(5));
    ASSERT_TRUE(session.Connect(Host(peer)));
    EXPECT_FALSE(session.Send(*refused));
    for (const CMailRecipient& recipient : refused->Recipients()) EXPECT_EQ(recipient.refused, 1) << recipient.address;
    // Of the two refusals, the text of the last is shown.
    EXPECT_EQ(ui.alerts, (std::vector<std::string>{"nor this one"}));
    // The refused flags clear at each send: the same recipients go out afresh.
    accepted->Recipients()[0].refused = 1;
    EXPECT_TRUE(session.Send(*accepted));
    EXPECT_EQ(accepted->Recipients()[0].refused, 0);
    session.Shutdown();
    EXPECT_EQ(peer.Finish(), "");
}

TEST(SmtpClientWireTest, HeadersKeepEveryTextOnItsLine) {
    CMailMessage message;
    // The final backslash has to be doubled, or it would escape the closing quote and draw the
    // address into the name.
    message.SetSender("Ann \"Q\" Lee\\", "s@x");
    message.SetSubject("x\r\nBcc: evil@x");
    message.SetBody("plain\r");
    message.AddRecipient("A", "a@x", 1);
    message.AddRecipient("B", "refuse1@x", 1);
    message.Recipients()[1].refused = 1;
    const std::string header = CSmtpSession::BuildHeader(message, 0);
    const size_t dateEnd = header.find("\r\n");
    EXPECT_EQ(header.substr(0, 6), "Date: ");
    // 6 characters of "Date: " and 31 of the date. Transaction counts on this fixed length.
    EXPECT_EQ(dateEnd, 37u);  // "Thu, 01 Jan 1970 00:00:00 +0000" whatever the zone's name
    EXPECT_EQ(header.substr(dateEnd + 2),
              "To: <a@x>\r\nX-Mailer: Korrin SMTP\r\nFrom: \"Ann \\\"Q\\\" Lee\\\\\" <s@x>\r\n"
              "Subject: x  Bcc: evil@x\r\n\r\n");

    // An address with '>' or a line break is not repaired but left out whole, so the header shows
    // "<>" and the text after the break cannot begin a line.
    message.SetSender("Ann", "s@x>\r\nRCPT TO:<e@x");
    EXPECT_NE(CSmtpSession::BuildHeader(message, 0).find("From: \"Ann\" <>\r\n"), std::string::npos);
    for (const char* address : {"a b@x", "a<b@x", "a>b", "a\rb", "", "a\x7f"}) EXPECT_FALSE(CSmtpSession::IsUsableAddress(address));
    EXPECT_TRUE(CSmtpSession::IsUsableAddress("a@x"));
}

TEST(SmtpClientWireTest, NonAsciiTextsAreDeclaredAndEncoded) {
    CMailMessage message;
    message.SetSender("Zoë", "s@x");
    message.SetSubject("Caf\xE9");  // Windows-1252 from an older file
    message.SetBody("Café\r");
    message.AddRecipient("A", "a@x", 1);
    const std::string header = CSmtpSession::BuildHeader(message, 0);
    EXPECT_NE(header.find("From: =?UTF-8?B?Wm/Dqw==?= <s@x>\r\n"), std::string::npos) << header;
    // E9 alone is not valid UTF-8, so the text is read as Windows-1252, where that byte is é, and
    // goes out as C3 A9.
    EXPECT_NE(header.find("Subject: =?UTF-8?B?Q2Fmw6k=?=\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                          "Content-Transfer-Encoding: 8bit\r\n\r\n"),
              std::string::npos);
    // The body is converted in the same way as the subject, which keeps the declared charset=UTF-8
    // true for text from older files.
    EXPECT_EQ(CSmtpSession::BuildBody("Caf\xE9\r"), "Café\r\n\r\n.\r\n");
}

}  // namespace
