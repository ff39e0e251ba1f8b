// Back in the window the user came from, on korrinweb on a real X server: with the defect list
// open, View > Reports, its Add, the type taken, and the new report window's Close clicked; a
// click on a row of the report list, where the user left it, then selects that row, as the
// list's title counts it.
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include "desktop/AccessibleTree.h"
#include "desktop/DesktopProcess.h"

namespace {

// The index of the first window frame whose name starts with prefix; -1 when none does.
int Frame(const std::vector<AccessibleNode>& nodes, const std::string& prefix) {
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].role == "frame" && nodes[i].name.rfind(prefix, 0) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The first node of that role and name inside the node at index frame; nothing when none is.
std::optional<AccessibleNode> Inside(const std::vector<AccessibleNode>& nodes, int frame,
                                     const std::string& role, const std::string& name) {
    for (const AccessibleNode& node : nodes) {
        if (node.role != role || node.name != name) continue;
        for (int step = node.parent; step >= 0; step = nodes[step].parent) {
            if (step == frame) return node;
        }
    }
    return std::nullopt;
}

class WindowReturnDesktopProcessTest : public DesktopProcessTest {
protected:
    // The centre of the node on the screen, where the user clicks it.
    std::optional<QPoint> Centre(AccessibleTree& tree, const std::optional<AccessibleNode>& node) {
        if (!node) return std::nullopt;
        const std::optional<QRect> place = tree.Extents(*node);
        if (!place) return std::nullopt;
        return place->center();
    }
};

TEST_F(WindowReturnDesktopProcessTest, AReportListRowClickedAfterItsAddWindowClosesIsSelected) {
    AccessibilityBus bus;
    ASSERT_FALSE(bus.Address().empty()) << bus.Failure();
    ScopedVariable session("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    ASSERT_NO_FATAL_FAILURE(Start());
    AccessibleTree tree(bus.Address());

    // The report list comes up over the defect list, which opened with the project.
    ASSERT_NO_FATAL_FAILURE(Press({"alt+v", "r"}, "View > Reports"));
    std::vector<AccessibleNode> nodes = tree.Read();
    int reports = Frame(nodes, "Reports - ");
    ASSERT_GE(reports, 0) << Listing(nodes);
    const std::optional<QPoint> row =
        Centre(tree, Inside(nodes, reports, "cell", "Open defects"));
    ASSERT_TRUE(row.has_value()) << Listing(nodes);
    const std::optional<QPoint> add = Centre(tree, Inside(nodes, reports, "push button", "Add"));
    ASSERT_TRUE(add.has_value()) << Listing(nodes);

    // Add asks for the type; Enter takes the first, and the new report window opens.
    ASSERT_NO_FATAL_FAILURE(Click(add->x(), add->y(), "Add in the report list"));
    const std::optional<std::string> type = OpenedDialog("^Create Report$");
    ASSERT_TRUE(type.has_value()) << Server().StandardError();
    ASSERT_NO_FATAL_FAILURE(PressIn(*type, {"Return"}, "OK in Create Report"));
    nodes = tree.Read();
    const int window = Frame(nodes, "Add ");
    ASSERT_GE(window, 0) << Listing(nodes);
    const std::optional<QPoint> close =
        Centre(tree, Inside(nodes, window, "push button", "Close"));
    ASSERT_TRUE(close.has_value()) << Listing(nodes);
    ASSERT_NO_FATAL_FAILURE(Click(close->x(), close->y(), "Close in the report window"));

    // The user clicks the report list's row where it stood before the window opened.
    ASSERT_NO_FATAL_FAILURE(Click(row->x(), row->y(), "a click on a report"));
    Screenshot("desktop-report-list-after-add.png");
    nodes = tree.Read();
    EXPECT_GE(Frame(nodes, "Reports - (3 items, 1 selected)"), 0) << Listing(nodes);
    EXPECT_GE(Frame(nodes, "Defects - (6 items, 0 selected)"), 0) << Listing(nodes);
    ASSERT_NO_FATAL_FAILURE(Stop());
}

}  // namespace
