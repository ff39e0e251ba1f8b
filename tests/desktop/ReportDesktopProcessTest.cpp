// The report windows of korrinweb on a real X server: View > Reports lists the demo's three
// report definitions, New > Distribution Report opens the definition window, a name and a title
// typed into it, Share ticked and Enter add the report, which alice's web session, logged in
// beforehand, lists at once; after the server ends, knreport lists it for demo beside the three.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/DesktopProcess.h"
#include "support/ToolRun.h"
#include "support/WebClient.h"

namespace {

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

class ReportDesktopProcessTest : public DesktopProcessTest {};

TEST_F(ReportDesktopProcessTest, ADistributionReportSharedInItsWindowIsListedForItsOwnerAndOnAlicesWebList) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(webclient::WaitUntilServing(Port(), kWaitMs)) << Server().StandardError();
    const std::optional<uint32_t> alice = webclient::Login(Port(), "alice", "alice");
    ASSERT_TRUE(alice.has_value()) << Server().StandardError();
    ASSERT_TRUE(WebListsReport(Port(), *alice, "Defects by type"));
    ASSERT_FALSE(WebListsReport(Port(), *alice, "Weekly"));

    ASSERT_NO_FATAL_FAILURE(Press({"alt+v", "r"}, "View > Reports"));
    ASSERT_NO_FATAL_FAILURE(Press({"alt+n", "s"}, "New > Distribution Report"));
    // The name has the focus; the title follows it, then the distribution pane's nine controls,
    // then Share (demo is the owner, so it shows), which the space bar ticks.
    ASSERT_NO_FATAL_FAILURE(
        Press({"W", "e", "e", "k", "l", "y", "Tab", "B", "y", "space", "t", "y", "p", "e", "Tab",
               "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"},
              "typing the definition"));
    Screenshot("desktop-report-definition.png");
    ASSERT_NO_FATAL_FAILURE(Press({"Return"}, "Enter in the definition"));
    // Shared, so alice sees it on the web while the desktop that added it still runs.
    EXPECT_TRUE(WebListsReportWithin(Port(), *alice, "Weekly", kWaitMs))
        << Server().StandardError();

    ASSERT_NO_FATAL_FAILURE(Stop());
    const RunResult listed = Shell(Quote(KORRIN_KNREPORT) + " " + Quote(project_) +
                                       " demo demo --list",
                                   dir_.File("stderr"));
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const char* name : {"Weekly", "Defects by type", "Status by day", "Open defects"}) {
        EXPECT_NE(listed.out.find(name), std::string::npos) << name << "\n" << listed.out;
    }
}

}  // namespace
