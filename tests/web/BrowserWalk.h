// What the browser tests share: a walk of tests/e2e/browser run by node in headless Chromium
// against a web road, and what every walk must leave behind.
//
//   ASSERT_NO_FATAL_FAILURE(RequireBrowser());
//   WebRoad road(MakeWebTestProject);
//   ASSERT_TRUE(road.IsReady()) << road.Failure();
//   RunBrowserWalk(road, {"records.mjs", {"web-user-page.png"}, {}, 180000});
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/WebRoad.h"

struct BrowserWalk {
    std::string script;                    // in tests/e2e/browser
    std::vector<std::string> screenshots;  // the files the walk must leave in KORRIN_SCREENSHOTS
    std::vector<std::string> arguments;    // after the road's address and the screenshot folder
    int timeoutMs = 120000;                // a walk still running after this has hung somewhere
};

// Chromium and the walks' node packages, which scripts/deps installs.
inline void RequireBrowser() {
    ASSERT_EQ(access("/usr/bin/chromium", X_OK), 0) << "scripts/deps installs chromium";
    ASSERT_EQ(access((std::string(KORRIN_SOURCE_DIR) +
                      "/tests/e2e/browser/node_modules/playwright-core/package.json")
                         .c_str(),
                     R_OK),
              0)
        << "scripts/deps runs npm ci in tests/e2e/browser";
}

// Runs the walk on a ready road: it must end well and leave each screenshot (none is left over
// from an earlier run); then the road is stopped, and neither the road nor the server may have
// reported a fault.
inline void RunBrowserWalk(WebRoad& road, const BrowserWalk& walk) {
    const std::string folder = KORRIN_SCREENSHOTS;
    ASSERT_TRUE(mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) << folder;
    for (const std::string& name : walk.screenshots) unlink((folder + "/" + name).c_str());

    std::vector<std::string> command = {
        "node", std::string(KORRIN_SOURCE_DIR) + "/tests/e2e/browser/" + walk.script,
        road.Url("/"), folder};
    command.insert(command.end(), walk.arguments.begin(), walk.arguments.end());
    std::string output;
    EXPECT_EQ(RunProgram(command, &output, walk.timeoutMs), 0) << output;
    EXPECT_EQ(output.rfind("node v", 0), 0u) << output;
    for (const std::string& name : walk.screenshots) {
        struct stat info {};
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
            << path;
    }
    road.Stop();
    EXPECT_EQ(road.BreakageLog(), "");
    EXPECT_EQ(road.ServerStandardError().find("Sanitizer"), std::string::npos)
        << road.ServerStandardError();
}
