// The record pages in a real browser: headless Chromium, driven by tests/e2e/browser/records.mjs,
// adds a user across three tabs and a group with that user and no rights, logs in as the user,
// and finds a user alice holds in use from a second browser, through lighttpd and kncgi to
// korrinweb on the web test project; it leaves a screenshot of the user page and of the group's
// rights in the build folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/WebRoad.h"
#include "support/WebTestProject.h"

namespace {

const std::string kRecordWalk = std::string(KORRIN_SOURCE_DIR) + "/tests/e2e/browser/records.mjs";
const std::string kScreenshots = KORRIN_SCREENSHOTS;

// Chromium's start, three browsers and some twenty pages take seconds; a run still going after
// this has hung somewhere.
constexpr int kWalkTimeoutMs = 180000;

bool IsNonEmptyFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

bool MakeProject(const std::string& path, std::string* error) {
    return MakeWebTestProject(path, error);
}

TEST(BrowserRecordsTest, AliceAddsAUserAndARightlessGroupWhileErinFindsAUserInUse) {
    ASSERT_EQ(access("/usr/bin/chromium", X_OK), 0) << "scripts/deps installs chromium";
    ASSERT_EQ(access((std::string(KORRIN_SOURCE_DIR) +
                      "/tests/e2e/browser/node_modules/playwright-core/package.json")
                         .c_str(),
                     R_OK),
              0)
        << "scripts/deps runs npm ci in tests/e2e/browser";

    WebRoad road(MakeProject);
    ASSERT_TRUE(road.IsReady()) << road.Failure();

    ASSERT_TRUE(mkdir(kScreenshots.c_str(), 0755) == 0 || errno == EEXIST) << kScreenshots;
    const std::string user = kScreenshots + "/web-user-page.png";
    const std::string rights = kScreenshots + "/web-group-rights.png";
    unlink(user.c_str());
    unlink(rights.c_str());

    std::string output;
    const int status =
        RunProgram({"node", kRecordWalk, road.Url("/"), kScreenshots}, &output, kWalkTimeoutMs);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.rfind("node v", 0), 0u) << output;
    EXPECT_TRUE(IsNonEmptyFile(user)) << user;
    EXPECT_TRUE(IsNonEmptyFile(rights)) << rights;
    road.Stop();
    EXPECT_EQ(road.BreakageLog(), "");
    EXPECT_EQ(road.ServerStandardError().find("Sanitizer"), std::string::npos)
        << road.ServerStandardError();
}

}  // namespace
