// The list windows of korrinweb on a real X server as a screen reader meets them: the defect
// list's headings and a row's summary read through the accessibility tree, then the test
// configuration list's "Name" heading found there and clicked, which sorts the list by name.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/AccessibleTree.h"
#include "desktop/DesktopProcess.h"

namespace {

// The column headers of the table that has one named heading, in their order; empty when no
// table has.
std::vector<std::string> HeadingsBeside(const std::vector<AccessibleNode>& nodes,
                                        const std::string& heading) {
    for (const AccessibleNode& node : nodes) {
        if (node.role != "column header" || node.name != heading) continue;
        std::vector<std::string> headings;
        for (const AccessibleNode& other : nodes) {
            if (other.parent == node.parent && other.role == "column header") {
                headings.push_back(other.name);
            }
        }
        return headings;
    }
    return {};
}

// The node of the column header named heading; nothing when none is.
std::optional<AccessibleNode> Heading(const std::vector<AccessibleNode>& nodes,
                                      const std::string& heading) {
    for (const AccessibleNode& node : nodes) {
        if (node.role == "column header" && node.name == heading) return node;
    }
    return std::nullopt;
}

// The text of the first cell of the table that has a column header named heading.
std::string FirstCellBeside(const std::vector<AccessibleNode>& nodes, const std::string& heading) {
    const std::optional<AccessibleNode> header = Heading(nodes, heading);
    if (!header) return {};
    for (const AccessibleNode& node : nodes) {
        if (node.parent == header->parent && node.role == "cell") return node.name;
    }
    return {};
}

bool HasCell(const std::vector<AccessibleNode>& nodes, const std::string& text) {
    return std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
        return node.role == "cell" && node.name == text;
    });
}

TEST_F(DesktopProcessTest, AScreenReaderReadsTheListsAndTheNameHeadingSortsByName) {
    AccessibilityBus bus;
    ASSERT_FALSE(bus.Address().empty()) << bus.Failure();
    ScopedVariable session("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    ASSERT_NO_FATAL_FAILURE(Start());
    AccessibleTree tree(bus.Address());

    // The defect list opens with the project: its headings, the sort mark on No., and a defect's
    // summary as its row says it.
    std::vector<AccessibleNode> nodes = tree.ReadUntil(
        [](const std::vector<AccessibleNode>& read) {
            return !FirstCellBeside(read, "Summary").empty();
        },
        kWaitMs);
    EXPECT_EQ(HeadingsBeside(nodes, "Summary"),
              (std::vector<std::string>{"", "No. '", "Summary", "Type", "Priority", "Status"}))
        << Listing(nodes);
    EXPECT_TRUE(HasCell(nodes, "Search finds nothing when the text ends with a blank"))
        << Listing(nodes);

    // The test configurations, sorted by brand as a new list is.
    ASSERT_TRUE(Display().SendKeys(MainWindow(), {"alt+v", "c"})) << "View > Test Configurations";
    nodes = tree.ReadUntil(
        [](const std::vector<AccessibleNode>& read) {
            return !FirstCellBeside(read, "Name").empty();
        },
        kWaitMs);
    ASSERT_EQ(HeadingsBeside(nodes, "Name"),
              (std::vector<std::string>{"Name", "Brand '", "Model"}))
        << Listing(nodes);
    EXPECT_EQ(FirstCellBeside(nodes, "Name"), "Office desktop");  // Dell
    const std::optional<QRect> name = tree.Extents(*Heading(nodes, "Name"));
    ASSERT_TRUE(name.has_value()) << "the Name heading does not say where it stands";
    ASSERT_TRUE(Display().Click(name->center().x(), name->center().y()))
        << "a click on the Name heading";
    nodes = tree.ReadUntil(
        [](const std::vector<AccessibleNode>& read) {
            return !FirstCellBeside(read, "Name '").empty();
        },
        kWaitMs);
    Screenshot("desktop-test-configs-by-name.png");

    EXPECT_EQ(HeadingsBeside(nodes, "Name '"),
              (std::vector<std::string>{"Name '", "Brand", "Model"}))
        << Listing(nodes);
    EXPECT_EQ(FirstCellBeside(nodes, "Name '"), "Build server");
    ASSERT_NO_FATAL_FAILURE(Stop());
}

}  // namespace
