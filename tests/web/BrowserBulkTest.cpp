// The bug form and the defect list's actions on checked rows in a real browser: headless
// Chromium, driven by tests/e2e/browser/bulk.mjs, sends a report from the public form without a
// log-in, then alice finds it with another defect, assigns both to erin, numbers the report,
// merges the two and deletes what is left after the confirm page, through lighttpd and kncgi to
// korrinweb on the web test project (reports left unnumbered); it leaves a screenshot of the bug
// form and of the confirm page in the build folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/WebRoad.h"
#include "web/UnnumberedReportsProject.h"

namespace {

const std::string kBulkWalk = std::string(KORRIN_SOURCE_DIR) + "/tests/e2e/browser/bulk.mjs";
const std::string kScreenshots = KORRIN_SCREENSHOTS;

// Chromium's start, two contexts, some fifteen pages through the gateway and two screenshots
// take seconds; a run still going after this has hung somewhere.
constexpr int kWalkTimeoutMs = 180000;

bool IsNonEmptyFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

TEST(BrowserBulkTest, AReportIsThankedFoundAssignedNumberedMergedAndDeletedInChromium) {
    ASSERT_EQ(access("/usr/bin/chromium", X_OK), 0) << "scripts/deps installs chromium";
    ASSERT_EQ(access((std::string(KORRIN_SOURCE_DIR) +
                      "/tests/e2e/browser/node_modules/playwright-core/package.json")
                         .c_str(),
                     R_OK),
              0)
        << "scripts/deps runs npm ci in tests/e2e/browser";

    WebRoad road(MakeUnnumberedReportsProject);
    ASSERT_TRUE(road.IsReady()) << road.Failure();

    ASSERT_TRUE(mkdir(kScreenshots.c_str(), 0755) == 0 || errno == EEXIST) << kScreenshots;
    const std::string form = kScreenshots + "/web-bug-form.png";
    const std::string confirm = kScreenshots + "/web-confirm-delete.png";
    unlink(form.c_str());
    unlink(confirm.c_str());

    std::string output;
    const int status =
        RunProgram({"node", kBulkWalk, road.Url("/"), kScreenshots}, &output, kWalkTimeoutMs);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.rfind("node v", 0), 0u) << output;
    EXPECT_TRUE(IsNonEmptyFile(form)) << form;
    EXPECT_TRUE(IsNonEmptyFile(confirm)) << confirm;
    road.Stop();
    EXPECT_EQ(road.BreakageLog(), "");
    EXPECT_EQ(road.ServerStandardError().find("Sanitizer"), std::string::npos)
        << road.ServerStandardError();
}

}  // namespace
