// The record pages in a real browser: headless Chromium, driven by tests/e2e/browser/records.mjs,
// adds a user across three tabs and a group with that user and no rights, logs in as the user,
// and finds a user alice holds in use from a second browser, through lighttpd and kncgi to
// korrinweb on the web test project; it leaves a screenshot of the user page and of the group's
// rights in the build folder.
#include <gtest/gtest.h>

#include "support/WebTestProject.h"
#include "support/WebRoad.h"
#include "web/BrowserWalk.h"

namespace {

TEST(BrowserRecordsTest, AliceAddsAUserAndARightlessGroupWhileErinFindsAUserInUse) {
    ASSERT_NO_FATAL_FAILURE(RequireBrowser());
    WebRoad road([](const std::string& path, std::string* error) {
        return MakeWebTestProject(path, error);
    });
    ASSERT_TRUE(road.IsReady()) << road.Failure();
    // The time limit: Chromium's start, three browsers and some twenty pages take seconds.
    RunBrowserWalk(road, {"records.mjs",
                          {"web-user-page.png", "web-group-rights.png"},
                          {},
                          180000});
}

}  // namespace
