// The web road in a real browser: headless Chromium, driven by tests/e2e/browser/walk.mjs, logs
// in through lighttpd and kncgi to korrinweb on the demo project, pages, sorts and changes the
// list's columns, and leaves a screenshot of the list and of the column page in the build folder.
#include <gtest/gtest.h>

#include "support/WebRoad.h"
#include "web/BrowserWalk.h"

namespace {

TEST(BrowserSessionTest, AliceLogsInPagesSortsAndSetsColumnsInChromium) {
    ASSERT_NO_FATAL_FAILURE(RequireBrowser());
    WebRoad road;
    ASSERT_TRUE(road.IsReady()) << road.Failure();
    // The time limit: Chromium's start, a dozen pages through the gateway and two screenshots take seconds.
    RunBrowserWalk(road, {"walk.mjs",
                          {"web-defect-list.png", "web-set-columns.png"},
                          {},
                          120000});
}

}  // namespace
