// The to-do and filter pages in a real browser: headless Chromium, driven by
// tests/e2e/browser/todo-filters.mjs, adds a task and ticks it done, builds a filter over two
// restrictions and uses it on the defect list, and opens a workbook item that mirrors a defect,
// through lighttpd and kncgi to korrinweb on the to-do and filter test project; it leaves a
// screenshot of the task page and of the filter page in the build folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/ToDoFilterProject.h"
#include "support/WebRoad.h"

namespace {

const std::string kWalk = std::string(KORRIN_SOURCE_DIR) + "/tests/e2e/browser/todo-filters.mjs";
const std::string kScreenshots = KORRIN_SCREENSHOTS;

// Chromium's start and some twenty pages through the gateway take seconds; a run still going
// after this has hung somewhere.
constexpr int kWalkTimeoutMs = 180000;

bool IsNonEmptyFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

bool MakeProject(const std::string& path, std::string* error) {
    return MakeToDoFilterProject(path, error);
}

TEST(BrowserToDoFilters, AliceAddsATaskAndAFilterUsesItAndOpensAMirrorItem) {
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
    const std::string task = kScreenshots + "/web-todo-page.png";
    const std::string filter = kScreenshots + "/web-filter-page.png";
    unlink(task.c_str());
    unlink(filter.c_str());

    std::string output;
    const int status =
        RunProgram({"node", kWalk, road.Url("/"), kScreenshots}, &output, kWalkTimeoutMs);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.rfind("node v", 0), 0u) << output;
    EXPECT_TRUE(IsNonEmptyFile(task)) << task;
    EXPECT_TRUE(IsNonEmptyFile(filter)) << filter;
    road.Stop();
    EXPECT_EQ(road.BreakageLog(), "");
    EXPECT_EQ(road.ServerStandardError().find("Sanitizer"), std::string::npos)
        << road.ServerStandardError();
}

}  // namespace
