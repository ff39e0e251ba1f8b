// The defect page in a real browser: headless Chromium, driven by tests/e2e/browser/defect.mjs,
// adds a defect across the tabs, fixes it while a second browser finds it in use, and saves the
// hostile defect untouched, through lighttpd and kncgi to korrinweb on the web test project with
// the hostile defect; it leaves a screenshot of the defect page and of the fix's page in the build
// folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/HostileDefectProject.h"
#include "support/WebRoad.h"

namespace {

const std::string kDefectWalk = std::string(KORRIN_SOURCE_DIR) + "/tests/e2e/browser/defect.mjs";
const std::string kScreenshots = KORRIN_SCREENSHOTS;

// Chromium's start, two browsers, some thirty pages through the gateway and two screenshots take
// seconds; a run still going after this has hung somewhere.
constexpr int kWalkTimeoutMs = 180000;

bool IsNonEmptyFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

TEST(BrowserDefectTest, AliceAddsFixesAndSavesDefectsInChromium) {
    ASSERT_EQ(access("/usr/bin/chromium", X_OK), 0) << "scripts/deps installs chromium";
    ASSERT_EQ(access((std::string(KORRIN_SOURCE_DIR) +
                      "/tests/e2e/browser/node_modules/playwright-core/package.json")
                         .c_str(),
                     R_OK),
              0)
        << "scripts/deps runs npm ci in tests/e2e/browser";

    WebRoad road(MakeHostileDefectProject);
    ASSERT_TRUE(road.IsReady()) << road.Failure();

    ASSERT_TRUE(mkdir(kScreenshots.c_str(), 0755) == 0 || errno == EEXIST) << kScreenshots;
    const std::string page = kScreenshots + "/web-defect-page.png";
    const std::string fix = kScreenshots + "/web-defect-event-fix.png";
    unlink(page.c_str());
    unlink(fix.c_str());

    std::string output;
    const int status = RunProgram(
        {"node", kDefectWalk, road.Url("/"), kScreenshots, road.ProjectPath(), KORRIN_KNTOOL},
        &output, kWalkTimeoutMs);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.rfind("node v", 0), 0u) << output;
    EXPECT_TRUE(IsNonEmptyFile(page)) << page;
    EXPECT_TRUE(IsNonEmptyFile(fix)) << fix;
    road.Stop();
    EXPECT_EQ(road.BreakageLog(), "");
    EXPECT_EQ(road.ServerStandardError().find("Sanitizer"), std::string::npos)
        << road.ServerStandardError();
}

}  // namespace
