// The to-do and filter pages in a real browser: headless Chromium, driven by
// tests/e2e/browser/todo-filters.mjs, adds a task and ticks it done, builds a filter over two
// restrictions and uses it on the defect list, and opens a workbook item that mirrors a defect,
// through lighttpd and kncgi to korrinweb on the to-do and filter test project; it leaves a
// screenshot of the task page and of the filter page in the build folder.
#include <gtest/gtest.h>

#include "support/ToDoFilterProject.h"
#include "support/WebRoad.h"
#include "web/BrowserWalk.h"

namespace {

TEST(BrowserToDoFilters, AliceAddsATaskAndAFilterUsesItAndOpensAMirrorItem) {
    ASSERT_NO_FATAL_FAILURE(RequireBrowser());
    WebRoad road([](const std::string& path, std::string* error) {
        return MakeToDoFilterProject(path, error);
    });
    ASSERT_TRUE(road.IsReady()) << road.Failure();
    // The time limit: Chromium's start and some twenty pages through the gateway take seconds.
    RunBrowserWalk(road, {"todo-filters.mjs",
                          {"web-todo-page.png", "web-filter-page.png"},
                          {},
                          180000});
}

}  // namespace
