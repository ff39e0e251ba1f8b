// The report windows of korrinweb on a real X server: View > Reports lists the demo's three
// report definitions, New > Distribution Report opens the definition window, a name and a title
// typed into it, Share ticked and Enter add the report, which alice's web session, logged in
// beforehand, lists at once; after the server ends, knreport lists it for demo beside the three.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "support/WebClient.h"
#include "support/XDisplay.h"
#include "tools/demo/DemoProject.h"

namespace {

XvfbDisplay* const gReportDisplay = XvfbDisplay::Install();

constexpr int kWaitMs = 20000;

bool EndedCleanly(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// Whether the web report list of the session cookie has a cell that reads name.
bool WebListsReport(uint16_t port, uint32_t cookie, const std::string& name) {
    const std::optional<std::vector<std::string>> rows =
        webclient::ListedRows(port, cookie, wire::kReportTableCode);
    if (!rows) return false;
    for (const std::string& row : *rows) {
        if (("|" + row).find("|" + name + "|") != std::string::npos) return true;
    }
    return false;
}

// Asks until the web report list shows name, for at most timeoutMs: the desktop adds the report
// while handling the key the X server delivers, which nothing here can wait on directly.
bool WebListsReportWithin(uint16_t port, uint32_t cookie, const std::string& name,
                          int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (WebListsReport(port, cookie, name)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        struct timespec interval {0, 50'000'000};
        nanosleep(&interval, nullptr);
    }
}

TEST(ReportDesktopProcessTest, ADistributionReportSharedInItsWindowIsListedForItsOwnerAndOnAlicesWebList) {
    ASSERT_TRUE(gReportDisplay->IsRunning()) << gReportDisplay->Failure();
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));

    const uint16_t port = webclient::FreePort();
    ASSERT_NE(port, 0);
    std::unique_ptr<KorrinwebProcess> server =
        StartKorrinweb(project, "demo", "demo", port, {}, gReportDisplay->Name());
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    ASSERT_TRUE(webclient::WaitUntilServing(port, kWaitMs)) << server->StandardError();
    const std::optional<uint32_t> alice = webclient::Login(port, "alice", "alice");
    ASSERT_TRUE(alice.has_value()) << server->StandardError();
    ASSERT_TRUE(WebListsReport(port, *alice, "Defects by type"));
    ASSERT_FALSE(WebListsReport(port, *alice, "Weekly"));
    const std::optional<std::string> main =
        gReportDisplay->WaitForWindow("^Korrin Web - Demo", kWaitMs);
    ASSERT_TRUE(main.has_value()) << server->StandardError();
    std::string screen = gReportDisplay->Capture(kWaitMs);
    ASSERT_FALSE(screen.empty());

    ASSERT_TRUE(gReportDisplay->SendKeys(*main, {"alt+v", "r"}));
    screen = gReportDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "View > Reports showed nothing\n" << server->StandardError();

    ASSERT_TRUE(gReportDisplay->SendKeys(*main, {"alt+n", "s"}));
    screen = gReportDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "New > Distribution Report opened nothing\n"
                                 << server->StandardError();
    // The name has the focus; the title follows it, then the distribution pane's nine controls,
    // then Share (demo is the owner, so it shows), which the space bar ticks.
    ASSERT_TRUE(gReportDisplay->SendKeys(
        *main, {"W", "e", "e", "k", "l", "y", "Tab", "B", "y", "space", "t", "y", "p", "e", "Tab",
                "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}));
    screen = gReportDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "typing changed nothing\n" << server->StandardError();
    const std::filesystem::path screenshots = KORRIN_SCREENSHOTS;
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(
        gReportDisplay->Screenshot((screenshots / "desktop-report-definition.png").string()));
    ASSERT_TRUE(gReportDisplay->SendKeys(*main, {"Return"}));
    ASSERT_FALSE(gReportDisplay->WaitForScreenChange(screen, kWaitMs).empty())
        << "Enter did not add\n" << server->StandardError();
    // Shared, so alice sees it on the web while the desktop that added it still runs.
    EXPECT_TRUE(WebListsReportWithin(port, *alice, "Weekly", kWaitMs)) << server->StandardError();

    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_TRUE(EndedCleanly(server->WaitForExit(kWaitMs))) << server->StandardError();
    const RunResult listed = Shell(Quote(KORRIN_KNREPORT) + " " + Quote(project) +
                                       " demo demo --list",
                                   dir.File("stderr"));
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const char* name : {"Weekly", "Defects by type", "Status by day", "Open defects"}) {
        EXPECT_NE(listed.out.find(name), std::string::npos) << name << "\n" << listed.out;
    }
}

}  // namespace
