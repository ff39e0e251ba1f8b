// The customer, user, user group and filter lists of korrinweb on a real X server: each opened
// from the View menu, the windows tiled and photographed, and each stored at the end with its
// placement and column layout.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/DesktopProcess.h"

namespace {

TEST_F(DesktopProcessTest, TheFourTableListsOpenFromTheViewMenuTileAndAreStoredAtTheEnd) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // View > Users, Customers, User Groups, Filters, then Window > Tile. "G" also marks Go To
    // Defect in the View menu: it only moves to User Groups, Enter opens it.
    const std::vector<std::vector<std::string>> steps = {
        {"alt+v", "u"}, {"alt+v", "t"}, {"alt+v", "g", "Return"}, {"alt+v", "f"}, {"alt+w", "t"}};
    for (const std::vector<std::string>& keys : steps) {
        ASSERT_NO_FATAL_FAILURE(Press(keys, keys[0] + " " + keys[1]));
    }
    // "Users - (3 items, 0 selected)", "Customers - (1 item, 0 selected)", "User Groups -
    // (2 items, 0 selected)", "Filters - (1 item, 0 selected)" side by side, for a person to see.
    Screenshot("desktop-table-lists.png");

    ASSERT_NO_FATAL_FAILURE(Stop());
    const std::vector<uint32_t> open = StoredListWindows();
    for (uint32_t kind : {142u, 261u, 143u, 147u}) {
        EXPECT_NE(std::find(open.begin(), open.end(), kind), open.end()) << kind;
    }
    for (const char* name : {"UserListPos", "CustomerListPos", "UserGroupListPos", "FilterListPos"}) {
        const StoredValue placement = Stored(name);
        EXPECT_EQ(placement.result, 0) << name;
        EXPECT_GT(placement.bytes.size(), 22u) << name << ": the placement, then the layout";
    }
}

}  // namespace
