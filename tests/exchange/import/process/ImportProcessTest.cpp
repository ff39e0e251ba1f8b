// korrinweb as a process importing: a mailed bug report from dovecot and a report file dropped
// into the watched folder become defects that the web request server lists, that the project
// file holds, and whose reporter gets the acknowledgement.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/store/RecordStore.h"
#include "platform/Clock.h"
#include "support/KorrinwebProcess.h"
#include "support/Pop3Server.h"
#include "support/SmtpSink.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "support/WebClient.h"
#include "tools/demo/DemoProject.h"
#include "tools/demo/FennickFileWriter.h"
#include "wire/ListMessages.h"

namespace {

using namespace std::chrono_literals;

// Runs korrinweb as a separate process and follows two mails and one report file from their
// sources to the defect list, the project file and the outgoing mail. The account, the files and
// the mails are all in place before the server starts, so its imports find them waiting. The test
// then polls the list over the web, looks at the mailbox and the SMTP sink, and finally reads the
// project file through a store of its own while the server still runs.
bool AnyHolds(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(ImportProcessTest, MailAndReportFilesBecomeListedStoredDefects) {
    Pop3Server& pop3 = SharedPop3Server();
    ASSERT_TRUE(pop3.IsRunning()) << pop3.Why();
    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    const std::string box = pop3.TakeMailbox();

    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    std::string error;
    ASSERT_TRUE(MakeDemoProject(project, &error)) << error;
    // The command goes through a shell, hence Quote around the paths. KORRIN_REGISTRY is set for
    // this one command and points into the temporary directory.
    const std::string command = "KORRIN_REGISTRY=" + Quote(dir.File("registry")) + " " + Quote(KORRIN_KNTOOL) +
                                " mail-import set " + Quote(project) + " demo demo " + pop3.Host() + " " + box + " " +
                                box + " 0";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The folder has to exist before the report file is saved into it below.
    ASSERT_EQ(::mkdir(dir.File("fennick").c_str(), 0700), 0);
    FennickSampleBug bug;
    bug.summary = "Report file from the folder";
    FennickSamplePerson person;
    person.firstName = "Rita";
    person.lastName = "Field";
    ASSERT_TRUE(FennickFileWriter().Person(person).Bug(bug).End().Save(dir.File("fennick/one.fnk")));
    ASSERT_TRUE(pop3.Deliver(box, "From: Mia Stone <mia@example.org>\r\nSubject: Mailed bug report\r\n\r\n"
                                  "It fails.\r\n"));
    // As scripts/mail-bug and mail programs write a subject outside ASCII.
    ASSERT_TRUE(pop3.Deliver(box, "From: =?utf-8?q?J=C3=BCrgen_M=C3=BCller?= <juergen@example.de>\r\n"
                                  "Subject: Absturz beim =?utf-8?q?=C3=96ffnen?=\r\nMIME-Version: 1.0\r\n"
                                  "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n"
                                  "\r\nEs st\xC3\xBCrzt ab.\r\n"));

    const uint16_t port = webclient::FreePort();
    const std::string source = dir.File("fennick");
    // The callback changes the preferences the server is to run with: outgoing mail goes to the
    // sink, and reports come from the folder made above.
    std::unique_ptr<KorrinwebProcess> server =
        StartKorrinweb(project, "demo", "demo", port, [&](CPreferences& preferences) {
            MailSettings settings = preferences.GetMailSettings();
            settings.EnableSMTP = 1;
            settings.SMTPHost = sink.Host();
            settings.EMailReturnAddress = "tracker@demo.example";
            settings.MailTimeout = 5;
            preferences.SetMailSettings(settings);
            preferences.SetFennickSourcePath(source);
            preferences.FennickCheckTime = 0;
            preferences.FennickAfterImport = 1;
        });
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    ASSERT_TRUE(webclient::WaitUntilServing(port, 10000));
    const std::optional<uint32_t> cookie = webclient::Login(port, "alice", "alice");
    ASSERT_TRUE(cookie.has_value());

    // Bounded polling of another process: there is no notice to wait on.
    bool listed = false;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // All three summaries must appear in one and the same answer. A request that yields no rows
    // counts as not listed yet and is tried again 100 ms later, until 30 seconds have passed.
    while (!listed && std::chrono::steady_clock::now() < deadline) {
        const auto rows = webclient::ListedDefectRows(port, *cookie);
        // The third text is split into two literals because a hex escape takes in every hex digit
        // after it: "\x96ffnen" would swallow the two letters f.
        listed = rows && AnyHolds(*rows, "Mailed bug report") && AnyHolds(*rows, "Report file from the folder") &&
                 AnyHolds(*rows, "Absturz beim \xC3\x96" "ffnen");
        if (!listed) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(listed) << server->StandardError();
    // Both mails must be gone from the server once their defects are listed.
    EXPECT_EQ(pop3.MessageCount(box), 0u);
    EXPECT_TRUE(sink.WaitForMessages(1, 10s)) << server->StandardError();
    bool acknowledged = false;
    for (const std::string& envelope : sink.Envelopes()) acknowledged |= envelope.find("mia@example.org") != std::string::npos;
    EXPECT_TRUE(acknowledged);
    // The report file has to remain in the folder after the import, with these four bytes at its
    // start.
    EXPECT_EQ(ReadWholeFile(dir.File("fennick/one.fnk")).substr(0, 4), "FNCK");

    // Another reader of the file finds both.
    CRecordStore store(platform::SystemClock());
    ASSERT_EQ(store.Open(project), dbNoError);
    std::vector<uint8_t> body;
    int found = 0;
    // Positions count from 1, and the first one that cannot be read ends the loop.
    for (uint32_t i = 1; store.ReadRecordAt(FourCharCode("dfct"), i, body, nullptr) == dbNoError; ++i) {
        const std::string text(body.begin(), body.end());
        // Each comparison adds 0 or 1. One record for each of the two ASCII summaries gives 2; a
        // report imported twice would give 3. The third summary is not counted here.
        found += text.find("Mailed bug report") != std::string::npos;
        found += text.find("Report file from the folder") != std::string::npos;
    }
    EXPECT_EQ(found, 2);
    store.Close();

    server->Signal(SIGTERM);
    // Only the end of the process within 10 seconds is checked, not its exit code.
    EXPECT_TRUE(server->WaitForExit(10000).has_value());
}

}  // namespace
