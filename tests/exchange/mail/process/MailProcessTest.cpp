// korrinweb as a process with mail to send: a message queued while the SMTP server is down
// outlives SIGTERM in the queue file and goes out when the server, started again, finds the
// SMTP server up.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/ByteBuilder.h"
#include "support/KorrinwebProcess.h"
#include "support/SmtpSink.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "tools/demo/DemoProject.h"

namespace {

using namespace std::chrono_literals;

// Runs korrinweb twice on one project and one web port, the runs differing only in the SMTP host
// that MailTo writes into their preferences. The first finds no listener, takes one posted form
// and is ended by a signal; the second points at the sink and must deliver. Between them only the
// files on disk carry the message, so the first process must have exited before its queue file is
// examined and the second is started.
PreferencesEdit MailTo(const std::string& host) {
    return [host](CPreferences& preferences) {
        MailSettings settings = preferences.GetMailSettings();
        settings.EnableSMTP = 1;
        settings.SMTPHost = host;
        settings.EMailReturnAddress = "tracker@demo.example";
        preferences.SetMailSettings(settings);
        preferences.AckFennickSubmitter = 1;
    };
}

// With no TMPDIR and user id 1000 this gives /tmp/korrin-1000/knsmtp.dat. It matches the server's
// file only while test and server share TMPDIR and effective user.
std::string QueueFile() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/korrin-" + std::to_string(geteuid()) + "/knsmtp.dat";
}

TEST(MailProcessTest, UnsentMailOutlivesARestart) {
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    std::string error;
    ASSERT_TRUE(MakeDemoProject(project, &error)) << error;

    // No SMTP server where the first run looks.
    const uint16_t nobody = webclient::FreePort();
    const uint16_t port = webclient::FreePort();
    std::unique_ptr<KorrinwebProcess> first =
        StartKorrinweb(project, "demo", "demo", port, MailTo("127.0.0.1:" + std::to_string(nobody)));
    ASSERT_TRUE(first->IsReady()) << first->Failure();
    ASSERT_TRUE(webclient::WaitUntilServing(port, 10000));

    // The public bug form with an address: the reporter's acknowledgement is queued.
    const webclient::Reply reply = webclient::Exchange(
        port, ParseHexText("70 2A 2A 2A 2A 53 55 4D 4D 01 00 73 44 45 53 43 03 00 78 0D 79 "
                           "45 4D 41 4C 03 00 61 40 62 2A 2A 2A 2A"));
    ASSERT_EQ(reply.bytes, webclient::Bytes{0});

    // Taken before the signal, so the span covers the whole shutdown.
    const auto start = std::chrono::steady_clock::now();
    first->Signal(SIGTERM);
    const std::optional<int> status = first->WaitForExit(10000);
    ASSERT_TRUE(status.has_value()) << first->StandardError();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Death by the signal itself would fail here: the server has to catch SIGTERM and exit with 0.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    struct stat info {};
    ASSERT_EQ(stat(QueueFile().c_str(), &info), 0) << first->StandardError();
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    std::unique_ptr<KorrinwebProcess> second = StartKorrinweb(project, "demo", "demo", port, MailTo(sink.Host()));
    ASSERT_TRUE(second->IsReady()) << second->Failure();
    ASSERT_TRUE(sink.WaitForMessages(1, 10s)) << second->StandardError();
    // Envelope 0 and 1.eml are the sink's first message, so the shared sink must have received
    // none before this test.
    EXPECT_EQ(sink.Envelopes()[0], R"({"from": "tracker@demo.example", "recipients": ["a@b"], "file": "1.eml"})");
    EXPECT_NE(sink.MessageText(1).find("\r\n>x\r\n>y\r\n"), std::string::npos) << sink.MessageText(1);
    EXPECT_NE(stat(QueueFile().c_str(), &info), 0);

    second->Signal(SIGTERM);
    EXPECT_TRUE(second->WaitForExit(10000).has_value());
    // Shutting down with nothing left to send must not bring the file back.
    EXPECT_NE(stat(QueueFile().c_str(), &info), 0);
}

}  // namespace
