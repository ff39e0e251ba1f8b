// The report pages in a real browser: headless Chromium, driven by tests/e2e/browser/reports.mjs,
// adds a distribution report on its page, runs it from its row's link in a new window and from
// the list's run button, and adds and runs a list report, through lighttpd and kncgi to korrinweb
// on the report test project and on the demo; it leaves a screenshot of the report's page and of
// the new window.
#include <gtest/gtest.h>

#include "support/WebReportProject.h"
#include "support/WebRoad.h"
#include "web/BrowserWalk.h"

namespace {

TEST(BrowserReports, AliceAddsADistributionAndRunsItInANewWindow) {
    ASSERT_NO_FATAL_FAILURE(RequireBrowser());
    WebRoad road([](const std::string& path, std::string* error) {
        return MakeWebReportProject(path, error);
    });
    ASSERT_TRUE(road.IsReady()) << road.Failure();
    // The time limit: Chromium's start and some twenty pages through the gateway take seconds.
    RunBrowserWalk(road, {"reports.mjs", {"web-report-edit.png", "web-report-run.png"}, {}, 180000});
}

// The demo scripts/run serves: its REPORTS list runs one of its own definitions in a new window,
// and a new report is saved and run there as well.
TEST(BrowserReports, TheDemosReportsRunAndNewOnesAreSavedAndRun) {
    ASSERT_NO_FATAL_FAILURE(RequireBrowser());
    WebRoad road(MakeDemoWebProject);
    ASSERT_TRUE(road.IsReady()) << road.Failure();
    RunBrowserWalk(road, {"reports.mjs",
                          {"demo-report-edit.png", "demo-report-run.png"},
                          {"alice", "alice", "Defects by type", "demo-report"},
                          180000});
}

}  // namespace
