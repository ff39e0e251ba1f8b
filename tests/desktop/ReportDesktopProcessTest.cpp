// The report windows of korrinweb on a real X server: View > Reports lists the demo's three
// report definitions, New > Distribution Report opens the definition window, a name and a title
// typed into it and Enter add the report; after the server ends, knreport lists it for demo
// beside the three.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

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

TEST(ReportDesktopProcessTest, ADistributionReportAddedInItsWindowIsListedForItsOwner) {
    ASSERT_TRUE(gReportDisplay->IsRunning()) << gReportDisplay->Failure();
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));

    std::unique_ptr<KorrinwebProcess> server =
        StartKorrinweb(project, "demo", "demo", webclient::FreePort(), {}, gReportDisplay->Name());
    ASSERT_TRUE(server->IsReady()) << server->Failure();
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
    // The name has the focus; the title follows it.
    ASSERT_TRUE(gReportDisplay->SendKeys(
        *main, {"W", "e", "e", "k", "l", "y", "Tab", "B", "y", "space", "t", "y", "p", "e"}));
    screen = gReportDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "typing changed nothing\n" << server->StandardError();
    const std::filesystem::path screenshots = KORRIN_SCREENSHOTS;
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(
        gReportDisplay->Screenshot((screenshots / "desktop-report-definition.png").string()));
    ASSERT_TRUE(gReportDisplay->SendKeys(*main, {"Return"}));
    ASSERT_FALSE(gReportDisplay->WaitForScreenChange(screen, kWaitMs).empty())
        << "Enter did not add\n" << server->StandardError();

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
