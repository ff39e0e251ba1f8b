// The web road in a real browser: headless Chromium, driven by tests/e2e/browser/walk.mjs, logs
// in through lighttpd and kncgi to korrinweb on the demo project, pages, sorts and changes the
// list's columns, and leaves a screenshot of the list and of the column page in the build folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/WebRoad.h"

namespace {

const std::string kWalk = std::string(KORRIN_SOURCE_DIR) + "/tests/e2e/browser/walk.mjs";
const std::string kScreenshots = KORRIN_SCREENSHOTS;

// Chromium's start, a dozen pages through the gateway and two screenshots take seconds; a walk
// still running after this has hung somewhere.
constexpr int kWalkTimeoutMs = 120000;

bool IsNonEmptyFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

TEST(BrowserSessionTest, AliceLogsInPagesSortsAndSetsColumnsInChromium) {
    ASSERT_EQ(access("/usr/bin/chromium", X_OK), 0) << "scripts/deps installs chromium";
    ASSERT_EQ(access((std::string(KORRIN_SOURCE_DIR) +
                      "/tests/e2e/browser/node_modules/playwright-core/package.json")
                         .c_str(),
                     R_OK),
              0)
        << "scripts/deps runs npm ci in tests/e2e/browser";

    WebRoad road;
    ASSERT_TRUE(road.IsReady()) << road.Failure();

    ASSERT_TRUE(mkdir(kScreenshots.c_str(), 0755) == 0 || errno == EEXIST) << kScreenshots;
    const std::string list = kScreenshots + "/web-defect-list.png";
    const std::string columns = kScreenshots + "/web-set-columns.png";
    unlink(list.c_str());
    unlink(columns.c_str());

    std::string output;
    const int status = RunProgram({"node", kWalk, road.Url("/"), kScreenshots}, &output,
                                  kWalkTimeoutMs);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.rfind("node v", 0), 0u) << output;
    EXPECT_TRUE(IsNonEmptyFile(list)) << list;
    EXPECT_TRUE(IsNonEmptyFile(columns)) << columns;
    EXPECT_EQ(road.BreakageLog(), "");
}

}  // namespace
