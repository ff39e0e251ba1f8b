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
    ASSERT_TRUE(Display().SendKeys(MainWindow(), {"alt+v", "r"})) << "View > Reports";
    std::vector<AccessibleNode> nodes = tree.ReadUntil(
        [](const std::vector<AccessibleNode>& read) {
            const int frame = Frame(read, "Reports - ");
            return frame >= 0 && Inside(read, frame, "cell", "Open defects") &&
                   Inside(read, frame, "push button", "Add");
        },
        kWaitMs);
    int reports = Frame(nodes, "Reports - ");
    ASSERT_GE(reports, 0) << Listing(nodes);
    const std::optional<QPoint> row =
        Centre(tree, Inside(nodes, reports, "cell", "Open defects"));
    ASSERT_TRUE(row.has_value()) << Listing(nodes);
    const std::optional<QPoint> add = Centre(tree, Inside(nodes, reports, "push button", "Add"));
    ASSERT_TRUE(add.has_value()) << Listing(nodes);

    // Add asks for the type; Enter takes the first, and the new report window opens.
    ASSERT_TRUE(Display().Click(add->x(), add->y())) << "Add in the report list";
    const std::optional<std::string> type = OpenedDialog("^Create Report$");
    ASSERT_TRUE(type.has_value()) << Server().StandardError();
    ASSERT_NO_FATAL_FAILURE(PressToClose(*type, {"Return"}, "OK in Create Report"));
    nodes = tree.ReadUntil(
        [](const std::vector<AccessibleNode>& read) {
            const int frame = Frame(read, "Add ");
            return frame >= 0 && Inside(read, frame, "push button", "Close");
        },
        kWaitMs);
    const int window = Frame(nodes, "Add ");
    ASSERT_GE(window, 0) << Listing(nodes);
    const std::optional<QPoint> close =
        Centre(tree, Inside(nodes, window, "push button", "Close"));
    ASSERT_TRUE(close.has_value()) << Listing(nodes);
    ASSERT_TRUE(Display().Click(close->x(), close->y())) << "Close in the report window";
    // Closed is what a read that found the report list tells: an empty read tells nothing.
    const auto closed = [](const std::vector<AccessibleNode>& read) {
        return Frame(read, "Reports - ") >= 0 && Frame(read, "Add ") < 0;
    };
    nodes = tree.ReadUntil(closed, kWaitMs);
    ASSERT_TRUE(closed(nodes)) << "Close left the report window open\n" << Listing(nodes);

    // The user clicks the report list's row where it stood before the window opened.
    ASSERT_TRUE(Display().Click(row->x(), row->y())) << "a click on a report";
    nodes = tree.ReadUntil(
        [](const std::vector<AccessibleNode>& read) {
            return Frame(read, "Reports - (3 items, 1 selected)") >= 0;
        },
        kWaitMs);
    Screenshot("desktop-report-list-after-add.png");
    EXPECT_GE(Frame(nodes, "Reports - (3 items, 1 selected)"), 0) << Listing(nodes);
    EXPECT_GE(Frame(nodes, "Defects - (6 items, 0 selected)"), 0) << Listing(nodes);
    ASSERT_NO_FATAL_FAILURE(Stop());
}

}  // namespace
