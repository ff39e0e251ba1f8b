// The bug form and the defect list's actions on checked rows in a real browser: headless
// Chromium, driven by tests/e2e/browser/bulk.mjs, sends a report from the public form without a
// log-in, then alice finds it with another defect, assigns both to erin, numbers the report,
// merges the two and deletes what is left after the confirm page, through lighttpd and kncgi to
// korrinweb on the web test project (reports left unnumbered); it leaves a screenshot of the bug
// form and of the confirm page in the build folder.
#include <gtest/gtest.h>

#include "web/UnnumberedReportsProject.h"
#include "support/WebRoad.h"
#include "web/BrowserWalk.h"

namespace {

TEST(BrowserBulkTest, AReportIsThankedFoundAssignedNumberedMergedAndDeletedInChromium) {
    ASSERT_NO_FATAL_FAILURE(RequireBrowser());
    WebRoad road(MakeUnnumberedReportsProject);
    ASSERT_TRUE(road.IsReady()) << road.Failure();
    // The time limit: Chromium's start, two contexts, some fifteen pages through the gateway and two screenshots take seconds.
    RunBrowserWalk(road, {"bulk.mjs",
                          {"web-bug-form.png", "web-confirm-delete.png"},
                          {},
                          180000});
}

}  // namespace
