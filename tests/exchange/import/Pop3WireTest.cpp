// The POP3 dialogue of the mail import against a scripted server: what goes on the wire, when a
// message is deleted, how replies that come in pieces or not at all are read.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "exchange/import/MailImport.h"
#include "exchange/import/Pop3Session.h"
#include "platform/File.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "support/ScriptedPromptService.h"
#include "support/ScriptedTcpPeer.h"
#include "support/TempDir.h"

namespace {

// Runs ImportPop3Mail against a scripted TCP peer and compares the commands sent, the alerts shown
// and the defects left in a fresh project. LogOn scripts the part from the greeting to STAT, and a
// test chains what follows onto the script it returns. The script has to be complete before the
// import is called; afterwards Finish must give an empty string. Several tests prove that a
// command is not sent simply by leaving it out of the script. The last test needs no peer and
// checks how ParsePop3Host splits an address.
constexpr const char* kMessage1 = "From: ann@example.org\r\nSubject: First\r\n\r\nOne.\r\n";
// The line "..x" carries the extra dot that POP3 puts before a line beginning with one, so that it
// cannot be mistaken for the lone dot that ends a message. Tests that send a whole message add
// that closing line themselves.
constexpr const char* kMessage2 = "From: bob@example.org\r\nSubject: Second\r\n\r\n..x\r\n";

class Pop3WireTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(document_.CreateProject(dir_.File("Mail.knr"), 0));
        MailSettings settings;
        // Short, so that the test with a silent server ends soon; it allows two seconds for the
        // whole import.
        settings.MailTimeout = 1;
        preferences_.SetMailSettings(settings);
        // The tests do not script their alerts beforehand: they are let through and read back with
        // Alerts().
        prompts_.AllowUnscripted();
    }

    std::string Host() { return "127.0.0.1:" + std::to_string(peer_.Port()); }

    // The greeting and a log-on as bugs/pw, then STAT answered with stat.
    ScriptedTcpPeer::Script& LogOn(const std::string& stat) {
        // The reference returned is to this connection's script, so steps chained onto LogOn(...)
        // continue the same dialogue after the STAT reply.
        return peer_.NextConnection()
            .Send("+OK POP3 ready\r\n")
            .Expect("USER bugs\r\n")
            .Send("+OK\r\n")
            .Expect("PASS pw\r\n")
            .Send("+OK Logged in.\r\n")
            .Expect("STAT\r\n")
            .Send(stat);
    }

    std::vector<std::string> Alerts() {
        std::vector<std::string> texts;
        for (const auto& prompt : prompts_.Shown()) texts.push_back(prompt.text);
        return texts;
    }

    // Records count from 1. The cast and the uses of the result are unchecked, so check the defect
    // count with an ASSERT first.
    CDefectRecord* Defect(uint32_t n) { return static_cast<CDefectRecord*>(document_.Defects().RecordAt(n)); }

    // Declared first and so destroyed last, after the document whose project file lies in it.
    TempDir dir_;
    CPreferences preferences_;
    CDBDoc document_;
    ScriptedPromptService prompts_;
    // Refers to prompts_, so it has to stay below it: built after it and destroyed before it.
    ScopedPromptService installed_{prompts_};
    ScriptedTcpPeer peer_;
};

TEST_F(Pop3WireTest, AReplyAndItsMessageInOneSegmentAndARepliesInPieces) {
    const std::string message1 = kMessage1;
    const std::string message2 = kMessage2;
    // Three ways of cutting up the replies: the answer to LIST 1 comes in pieces, the answer to
    // RETR 1 goes out together with the message and its closing dot, and message 2 is split after
    // 20 bytes, one letter before the end of the sender's address.
    LogOn("+OK 2 100\r\n")
        .Expect("LIST 1\r\n")
        .SendInPieces(ScriptedTcpPeer::Bytes{'+', 'O', 'K', ' ', '1', ' ', '5', '0', '\r', '\n'}, 3)
        .Expect("RETR 1\r\n")
        .Send("+OK 50 octets\r\n" + message1 + ".\r\n")
        .Expect("DELE 1\r\n")
        .Send("+OK\r\n")
        .Expect("LIST 2\r\n")
        .Send("+OK 2 50\r\n")
        .Expect("RETR 2\r\n")
        .Send("+OK\r\n")
        .Send(message2.substr(0, 20))
        .Send(message2.substr(20) + ".\r\n")
        .Expect("DELE 2\r\n")
        .Send("+OK\r\n")
        .Expect("QUIT\r\n")
        .Send("+OK Bye\r\n");
    EXPECT_TRUE(ImportPop3Mail(document_, Host(), "bugs", "pw"));
    EXPECT_EQ(peer_.Finish(), "");
    ASSERT_EQ(document_.Defects().Count(), 2u);
    EXPECT_EQ(Defect(1)->GetSummary(), "First");
    // The body "One.\r\n" loses its line feed but keeps the carriage return.
    EXPECT_STREQ(Defect(1)->GetReportedByEntry(1)->GetDescription().GetText(), "One.\r");
    EXPECT_STREQ(Defect(2)->GetReportedByEntry(1)->GetDescription().GetText(), ".x\r");  // "..x" unstuffed
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(Pop3WireTest, ANegativeRetrAbortsWithQuitAfterTheDeleteBeforeIt) {
    LogOn("+OK 2 100\r\n")
        .Expect("LIST 1\r\n")
        .Send("+OK 1 50\r\n")
        .Expect("RETR 1\r\n")
        .Send(std::string("+OK\r\n") + kMessage1 + ".\r\n")
        .Expect("DELE 1\r\n")
        .Send("+OK\r\n")
        .Expect("LIST 2\r\n")
        .Send("+OK 2 50\r\n")
        .Expect("RETR 2\r\n")
        .Send("-ERR gone\r\n")
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    // True in spite of the -ERR, with the first message already stored and deleted. The first
    // alert is the server's own text without the minus sign.
    EXPECT_TRUE(ImportPop3Mail(document_, Host(), "bugs", "pw"));
    EXPECT_EQ(peer_.Finish(), "");
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"ERR gone", "An error occured while talking to the POP3 server: 7 0"}));
    EXPECT_EQ(document_.Defects().Count(), 1u);
}

TEST_F(Pop3WireTest, AMessageThatWasNotStoredIsNotDeleted) {
    // No DELE follows either message, yet the second is still fetched after the first could not be
    // stored.
    LogOn("+OK 2 100\r\n")
        .Expect("LIST 1\r\n")
        .Send("+OK 1 50\r\n")
        .Expect("RETR 1\r\n")
        .Send(std::string("+OK\r\n") + kMessage1 + ".\r\n")
        .Expect("LIST 2\r\n")
        .Send("+OK 2 50\r\n")
        .Expect("RETR 2\r\n")
        .Send(std::string("+OK\r\n") + kMessage2 + ".\r\n")
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    // The project file refuses every write: nothing is stored, so nothing may be deleted.
    const std::string project = document_.GetPathName();
    // Set only now because SetUp had to write the project file. Failing this one path leaves other
    // files writable.
    platform::SetWriteHook([project](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (call.path == project) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    EXPECT_TRUE(ImportPop3Mail(document_, Host(), "bugs", "pw"));
    // The hook belongs to neither the document nor the fixture, so it has to be taken out here or
    // it would still be in place for later tests.
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(peer_.Finish(), "");
    EXPECT_EQ(document_.Defects().Count(), 0u);
}

TEST_F(Pop3WireTest, SilenceAfterPassAbortsWithinTheTimeOutWithoutQuit) {
    peer_.NextConnection()
        .Send("+OK\r\n")
        .Expect("USER bugs\r\n")
        .Send("+OK\r\n")
        .Expect("PASS pw\r\n")
        .Silence();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ImportPop3Mail(document_, Host(), "bugs", "pw"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(peer_.Finish(), "");
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"PASS failed: 1", "An error occured while talking to the POP3 server: 4 1"}));
}

TEST_F(Pop3WireTest, AnEmptyMailboxAnswersFalseAndQuits) {
    LogOn("+OK 0 0\r\n").Expect("QUIT\r\n").Send("+OK\r\n");
    // An empty mailbox gives false, whereas the next test gets true although it stores nothing
    // either: there STAT reported messages.
    EXPECT_FALSE(ImportPop3Mail(document_, Host(), "bugs", "pw"));
    EXPECT_EQ(peer_.Finish(), "");
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(Pop3WireTest, SizeZeroAndOversizedMessagesStayOnTheServer) {
    // STAT counts two messages of 0 bytes in total, so the import must go by the count. Each
    // message is passed over after its LIST reply, with neither RETR nor DELE.
    LogOn("+OK 2 0\r\n")
        .Expect("LIST 1\r\n")
        .Send("+OK 1 0\r\n")
        .Expect("LIST 2\r\n")
        .Send("+OK 2 40000000\r\n")
        .Expect("QUIT\r\n")
        .Send("+OK\r\n");
    EXPECT_TRUE(ImportPop3Mail(document_, Host(), "bugs", "pw"));
    EXPECT_EQ(peer_.Finish(), "");
    EXPECT_EQ(document_.Defects().Count(), 0u);
}

TEST_F(Pop3WireTest, AnAccountWithALineBreakIsNeverSent) {
    // Sent as it stands, this account would put two lines on the wire, "USER a" and "DELE 1". The
    // script therefore goes from the greeting straight to QUIT.
    peer_.NextConnection().Send("+OK\r\n").Expect("QUIT\r\n").Send("+OK\r\n");
    EXPECT_FALSE(ImportPop3Mail(document_, Host(), "a\r\nDELE 1", "pw"));
    EXPECT_EQ(peer_.Finish(), "");
    EXPECT_EQ(Alerts().back(), "An error occured while talking to the POP3 server: 3 2");
}

TEST_F(Pop3WireTest, AMessageLargerThanItsListSizeFailsTheReceive) {
    // LIST announces 10 bytes, so this is 90 more than that size and kSizeSlack together. It has
    // no line break and no closing dot, so the message never comes to a regular end.
    const std::string big(CPop3Session::kSizeSlack + 100, 'x');
    LogOn("+OK 1 10\r\n")
        .Expect("LIST 1\r\n")
        .Send("+OK 1 10\r\n")
        .Expect("RETR 1\r\n")
        .Send("+OK\r\n" + big)
        .Close();
    EXPECT_TRUE(ImportPop3Mail(document_, Host(), "bugs", "pw"));
    EXPECT_EQ(peer_.Finish(), "");
    EXPECT_EQ(Alerts().back(), "An error occured while talking to the POP3 server: 8 3");
    EXPECT_EQ(document_.Defects().Count(), 0u);
}

TEST_F(Pop3WireTest, NoServerAlertsThatItCouldNotConnect) {
    // Port 0 lets the system pick a free port. Its number is read while the listener holds it;
    // once closed, nothing listens there and the connection fails.
    platform::TcpListener closed;
    ASSERT_EQ(closed.Create(0), 0);
    const uint16_t port = closed.Port();
    closed.Close();
    EXPECT_FALSE(ImportPop3Mail(document_, "127.0.0.1:" + std::to_string(port), "bugs", "pw"));
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0],
              "Could not connect to POP3 server. Check the POP server address and your TCP/IP network connection.");
    peer_.Finish();
}

TEST(Pop3HostTest, HostsAndPorts) {
    struct Case {
        const char* spec;
        bool ok;
        const char* host;
        uint16_t port;
    };
    // Without a port the POP3 default of 110 applies. An IPv6 address needs brackets to tell its
    // own colons from the one before the port, and they are removed from the host. An empty port,
    // one above 65535 and an unclosed bracket are refused.
    const Case cases[] = {{"mail.example.org", true, "mail.example.org", 110},
                          {"127.0.0.1:8110", true, "127.0.0.1", 8110},
                          {"[::1]:995", true, "::1", 995},
                          {"host:", false, "", 0},
                          {"host:70000", false, "", 0},
                          {"", false, "", 0},
                          {"[::1", false, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        std::string host;
        uint16_t port = 0;
        ASSERT_EQ(ParsePop3Host(c.spec, host, port), c.ok);
        // For a refused address the test expects nothing of host and port.
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

}  // namespace
