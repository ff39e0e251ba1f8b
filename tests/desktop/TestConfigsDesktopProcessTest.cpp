// The test configuration list window of korrinweb on a real X server: opened from the View menu,
// every row selected from the Edit menu, photographed, stored at the end and opened again, unasked,
// at the next start.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/DesktopProcess.h"

namespace {

TEST_F(DesktopProcessTest, TheTestConfigListOpensFromTheMenuIsStoredAtTheEndAndComesBackNextTime) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // View > Test Configurations, then Edit > Select All (Alt+E is the accelerator that edits
    // the active list's item, so the Edit menu is reached from the View menu).
    ASSERT_NO_FATAL_FAILURE(Press({"alt+v", "c"}, "View > Test Configurations"));
    ASSERT_NO_FATAL_FAILURE(Press({"alt+v", "Left", "a"}, "Select All"));
    Screenshot("desktop-test-configs.png");

    ASSERT_NO_FATAL_FAILURE(Stop());
    const StoredValue placement = Stored("ConfigListPos");
    EXPECT_EQ(placement.result, 0);
    EXPECT_GT(placement.bytes.size(), 22u);  // the placement, then the column layout
    // The defect list opens with the project, so it is stored open too.
    EXPECT_EQ(StoredListWindows(), (std::vector<uint32_t>{141, 144}));

    // The next start opens it again unasked, so its end names it again.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Stop());
    EXPECT_EQ(StoredListWindows(), (std::vector<uint32_t>{141, 144}));
}

}  // namespace
