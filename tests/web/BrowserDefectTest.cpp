// The defect page in a real browser: headless Chromium, driven by tests/e2e/browser/defect.mjs,
// adds a defect across the tabs, fixes it while a second browser finds it in use, and saves the
// hostile defect untouched, through lighttpd and kncgi to korrinweb on the web test project with
// the hostile defect; it leaves a screenshot of the defect page and of the fix's page in the build
// folder.
#include <gtest/gtest.h>

#include "support/HostileDefectProject.h"
#include "support/WebRoad.h"
#include "web/BrowserWalk.h"

namespace {

TEST(BrowserDefectTest, AliceAddsFixesAndSavesDefectsInChromium) {
    ASSERT_NO_FATAL_FAILURE(RequireBrowser());
    WebRoad road(MakeHostileDefectProject);
    ASSERT_TRUE(road.IsReady()) << road.Failure();
    // The time limit: Chromium's start, two browsers, some thirty pages through the gateway and two screenshots take seconds.
    RunBrowserWalk(road, {"defect.mjs",
                          {"web-defect-page.png", "web-defect-event-fix.png"},
                          {road.ProjectPath(), KORRIN_KNTOOL},
                          180000});
}

}  // namespace
