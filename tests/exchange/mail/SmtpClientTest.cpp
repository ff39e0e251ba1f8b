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
                     std::vector<std::string> recipients, std::string_view address = "s@x") {
    CMailMessage message;
    message.SetSender(name, address);
    message.SetSubject(subject);
    message.SetBody(body);
    for (const std::string& address : recipients) message.AddRecipient("R", address, 1);
    return message;
}

// The lines a Python script prints about the files at paths; none when it cannot run.
std::vector<std::string> PythonLines(const std::string& script, const std::vector<std::string>& paths) {
    platform::Subprocess python;
    platform::SubprocessOptions options;
    options.pipeOutput = true;
    // With -c Python sets sys.argv[0] to "-c", so the paths begin at sys.argv[1].
    std::vector<std::string> arguments = {"/usr/bin/python3", "-c", script};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    std::vector<std::string> lines;
    if (python.Start(arguments, options) != 0) return lines;
    // The same moment limits each read and the final wait: 20 seconds for the whole script, not
    // for each line.
    const auto deadline = platform::Subprocess::Clock::now() + std::chrono::seconds(20);
    while (std::optional<std::string> line = python.ReadLine(deadline)) lines.push_back(*line);
    python.Wait(deadline);
    return lines;
}

// What Python's email package reads from an .eml file: the From, Subject and Bcc headers
// (decoded) and the body with its line ends as "|". The body's last line end comes
// back doubled: the end marker's CR LF begins a line of its own.
std::string ParsedByPython(const std::string& path) {
    const std::string script =
        "import sys, email, email.policy\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
        "print('From=' + str(m['From']))\n"
        "print('Subject=' + str(m['Subject']))\n"
        "print('Bcc=' + str(m['Bcc']))\n"
        "print('Body=' + m.get_content().replace('\\n', '|'))\n";
    std::string out;
    for (const std::string& line : PythonLines(script, {path})) out += line + "\n";
    return out;
}

TEST(SmtpClientTest, WhatArrivesIsWhatWasQueued) {
    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    // Other tests may have left messages in the shared sink, so this test's two are counted from
    // here: Envelopes()[before] and the file before + 1 are the first.
    const size_t before = sink.Envelopes().size();
    SilentUi ui;
    CSmtpSession session(&ui, std::chrono::seconds(10));
    ASSERT_TRUE(session.Connect(sink.Host()));

    // The server turns refuse1@x away, but one accepted recipient is enough for Send to succeed;
    // the refused one is marked in the message.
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
    // The To header names just the recipient the server took, so it has to be built after the
    // answers to RCPT.
    EXPECT_NE(first.find("\r\nTo: <a@x>\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\r\nFrom: \"Ann \\\"Q\\\" Lee\" <s@x>\r\n"), std::string::npos) << first;
    // CR and LF each become a blank, hence the two before "Bcc", and Bcc=None shows that no such
    // header arose. "one\rtwo\r" goes out as two lines, an empty one and the end marker, which
    // reads back as "one|two||".
    EXPECT_EQ(ParsedByPython(sink.Folder() + "/" + std::to_string(before + 1) + ".eml"),
              "From=\"Ann \\\"Q\\\" Lee\" <s@x>\nSubject=x  Bcc: evil@x\nBcc=None\nBody=one|two||\n");
    // The dot of ".dot" is doubled on the wire and the server takes one off again, so a single dot
    // comes back.
    EXPECT_EQ(ParsedByPython(sink.Folder() + "/" + std::to_string(before + 2) + ".eml"),
              "From=Zoë <s@x>\nSubject=Café\nBcc=None\nBody=Café au lait|.dot||\n");
    // The refused recipient of the first message raises no alert, since that message still went.
    EXPECT_TRUE(ui.alerts.empty());
}

// What Python's email package reads from each .eml file: the Subject, the From's display name and
// the To addresses (decoded), a line each.
std::vector<std::string> HeadersByPython(const std::vector<std::string>& paths) {
    // repr keeps each value on one line and shows a tab as \t. A file gives three lines, the
    // stride with which the test below picks them.
    return PythonLines(
        "import sys, email, email.policy\n"
        "for path in sys.argv[1:]:\n"
        "    m = email.message_from_binary_file(open(path, 'rb'), policy=email.policy.default)\n"
        "    print('Subject=' + repr(str(m['Subject'])))\n"
        "    print('Name=' + repr(m['From'].addresses[0].display_name))\n"
        "    print('To=' + ','.join(a.addr_spec for a in m['To'].addresses))\n",
        paths);
}

// A text as Python's repr writes it (the texts here hold no quote and no backslash).
std::string Repr(const std::string& text) {
    std::string out = "'";
    // Python's repr leaves printable letters beyond ASCII as they are, so their UTF-8 bytes are
    // copied unchanged. The test has already turned control bytes other than the tab into blanks.
    for (char c : text) out += c == '\t' ? std::string("\\t") : std::string(1, c);
    return out + "'";
}

TEST(SmtpClientTest, HeadersAreWrittenAsTheStandardsSay) {
    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    const size_t before = sink.Envelopes().size();
    std::vector<std::string> twenty;
    // Each address has 52 characters, so twenty come to more than 1000 and the To header has to
    // fold.
    for (int i = 10; i < 30; ++i) {
        twenty.push_back("quality-assurance-recipient-" + std::to_string(i) + "@customers.example.org");
    }
    // The forty words make 199 characters that can fold at their blanks; the 200 x in run offer no
    // place to fold.
    std::string words, run(200, 'x'), japanese, german;
    for (int i = 0; i < 40; ++i) words += i == 0 ? "word" : " word";
    for (int i = 0; i < 100; ++i) japanese += "保存";
    while (german.size() < 200) german += "Speichern schlägt fehl. ";
    // A name of one whole encoded word (39 bytes), which with the address fills 78 characters.
    std::string wordName;
    // 39 bytes are 52 Base64 characters, 64 with "=?UTF-8?B?" and "?=". "From: " adds 6 and "
    // <ann@x>" 8, which makes 78: within the general limit but over the 76 for a line with an
    // encoded word, so this header has to fold.
    for (int i = 0; i < 13; ++i) wordName += "田";
    struct Case {
        std::string subject, name;
        std::vector<std::string> recipients;
        std::vector<std::string> to;  // those the server took
        bool foldable;                // every line within 78 characters, 76 where it holds an encoded word
        std::string address = "s@x";
    };
    // The subject with control bytes names its length, 9, because its NUL would otherwise end it.
    // The name "=?UTF-8?Q?x?=" looks like an encoded word but is plain text, and has to come back
    // as typed, not as "x".
    const std::vector<Case> cases = {
        {"Absturz beim Öffnen", "Jürgen Müller", {"a@x"}, {"a@x"}, true},
        {german, "山田太郎", twenty, twenty, true},
        {std::string("a\0b\x1b" "c\x7f" "d\te", 9), "Ann\x01Lee", {"a@x", "b@x", "refuse1@x"}, {"a@x", "b@x"}, true},
        {words, words, {"a@x"}, {"a@x"}, true},
        {run, run, {"a@x"}, {"a@x"}, false},
        {japanese, "=?UTF-8?Q?x?=", {"refuse1@x", "a@x"}, {"a@x"}, true},
        {"Überschrift " + std::string(60, 'x'), wordName, {"a@x"}, {"a@x"}, true, "ann@x"},
    };
    SilentUi ui;
    CSmtpSession session(&ui, std::chrono::seconds(10));
    ASSERT_TRUE(session.Connect(sink.Host()));
    // What the reader should get: the texts the messages hold (cut to their limits), control
    // bytes but the tab as blanks.
    std::vector<std::pair<std::string, std::string>> typed;
    for (const Case& c : cases) {
        CMailMessage message = Message(c.name, c.subject, "b\r", c.recipients, c.address);
        std::string subject = message.Subject(), name = message.SenderName();
        for (std::string* text : {&subject, &name}) {
            for (char& ch : *text) {
                // Bytes of UTF-8 letters are 0x80 and above, negative where char is signed;
                // without the cast they would pass for control bytes and be blanked.
                if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\t') || ch == 0x7F) ch = ' ';
            }
        }
        typed.emplace_back(subject, name);
        EXPECT_TRUE(session.Send(message));
    }
    session.Quit();
    ASSERT_TRUE(sink.WaitForMessages(before + cases.size(), std::chrono::seconds(10)));

    std::vector<std::string> paths;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        paths.push_back(sink.Folder() + "/" + std::to_string(before + 1 + i) + ".eml");
        const std::string text = sink.MessageText(before + 1 + i);
        // The + 2 keeps the CR LF of the last header line, since the loop below takes a line by
        // finding its CR LF.
        const std::string header = text.substr(0, text.find("\r\n\r\n") + 2);
        std::string unfolded;
        for (size_t start = 0, end; (end = header.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string line = header.substr(start, end - start);
            // 998 is the mail standard's hard limit for a line without its CR LF, 78 the
            // recommended one. The case with nowhere to fold is held to the hard limit alone.
            EXPECT_LE(line.size(), cases[i].foldable ? 78u : 998u) << line;
            if (cases[i].foldable && line.find("=?") != std::string::npos) EXPECT_LE(line.size(), 76u) << line;
            for (char ch : line) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') << line;
            // A line that begins with a blank or tab continues the header before it and is joined
            // to it. Others get a '\n' in front, even the first, so "\nTo:" matches at the start
            // of a header and not inside a text.
            unfolded += (line[0] == ' ' || line[0] == '\t' ? "" : "\n") + line;
        }
        // The To line ends with its last address, not with a separator.
        const size_t to = unfolded.find("\nTo:");
        ASSERT_NE(to, std::string::npos);
        // Other headers follow To, so there is a next '\n', and the character before it is the
        // last of the unfolded To header.
        EXPECT_EQ(unfolded[unfolded.find('\n', to + 1) - 1], '>') << unfolded;
    }
    const std::vector<std::string> parsed = HeadersByPython(paths);
    ASSERT_EQ(parsed.size(), 3 * cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        std::string to;
        for (const std::string& address : cases[i].to) to += (to.empty() ? "" : ",") + address;
        EXPECT_EQ(parsed[3 * i], "Subject=" + Repr(typed[i].first));
        EXPECT_EQ(parsed[3 * i + 1], "Name=" + Repr(typed[i].second));
        EXPECT_EQ(parsed[3 * i + 2], "To=" + to);
    }
    EXPECT_TRUE(ui.alerts.empty());
}

TEST(SmtpClientTest, AFailedMessageDoesNotKeepTheNextFromGoing) {
    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    const size_t before = sink.Envelopes().size();
    SilentUi ui;
    CSmtpSession session(&ui, std::chrono::seconds(10));
    ASSERT_TRUE(session.Connect(sink.Host()));

    // With every recipient refused Send fails, yet the same session has to carry message 2 without
    // a new Connect.
    CMailMessage refused = Message("A", "1", "b\r", {"refuse1@x", "refuse2@x"});
    EXPECT_FALSE(session.Send(refused));
    CMailMessage second = Message("A", "2", "b\r", {"a@x"});
    EXPECT_TRUE(session.Send(second));
    sink.RefuseData(true);
    CMailMessage dataRefused = Message("A", "3", "b\r", {"a@x"});
    EXPECT_FALSE(session.Send(dataRefused));
    // Switched back for message 4, and because other tests use the same sink.
    sink.RefuseData(false);
    CMailMessage fourth = Message("A", "4", "b\r", {"a@x"});
    EXPECT_TRUE(session.Send(fourth));
    session.Quit();

    ASSERT_TRUE(sink.WaitForMessages(before + 2, std::chrono::seconds(10)));
    EXPECT_EQ(sink.Envelopes().size(), before + 2);
    // The failed messages take no number in the sink, so 2 and 4 are the next two files.
    EXPECT_NE(sink.MessageText(before + 1).find("Subject: 2\r\n"), std::string::npos);
    EXPECT_NE(sink.MessageText(before + 2).find("Subject: 4\r\n"), std::string::npos);
    // One alert for each failed message, though message 1 had two refused recipients. It holds the
    // text of the reply without its code.
    EXPECT_EQ(ui.alerts, (std::vector<std::string>{"No such user here", "Transaction failed"}));
}

}  // namespace
