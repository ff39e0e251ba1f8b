// Printing a report on a desktop with no printer queue, on a real X server: View > Reports, the
// demo's list report selected, Print: the print dialog offers a PDF file, chosen by its name, which
// then holds the report's first page; the same through the preview's Print.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/AccessibleTree.h"
#include "desktop/DesktopProcess.h"
#include "support/ToolRun.h"

namespace {

// The preview's window is titled with the report's name.
constexpr char kPreview[] = "Open defects";

class ReportPrintDesktopProcessTest : public DesktopProcessTest {
protected:
    // In the print dialog now open: the output file named path ("Output file", Alt+F), then Enter,
    // which prints once the dialog has closed.
    void PrintToFile(const std::string& path) {
        const std::optional<std::string> dialog = OpenedDialog("^Print$");
        ASSERT_TRUE(dialog.has_value()) << "no print dialog\n" << Server().StandardError();
        ASSERT_EQ(Display()
                      .Xdotool({"windowfocus", "--sync", *dialog, "key", "--clearmodifiers",
                                "alt+f", "ctrl+a", "type", path},
                               kWaitMs)
                      .status,
                  0);
        ASSERT_NO_FATAL_FAILURE(ReturnToClose(*dialog, *dialog, "Print in the print dialog"));
    }
    // Clicks at x, y and waits until the program's windows read as shows has them; what names the
    // click in the failure.
    void ClickUntil(AccessibleTree& tree, int x, int y,
                    const std::function<bool(const std::vector<AccessibleNode>&)>& shows,
                    const std::string& what) {
        ASSERT_TRUE(Display().Click(x, y, 1, kWaitMs)) << what;
        const std::vector<AccessibleNode> nodes = tree.ReadUntil(shows, kWaitMs);
        ASSERT_TRUE(shows(nodes)) << what << " did not show\n" << Listing(nodes);
    }
    // The first page of the PDF at path as pdftotext lays it out.
    std::string FirstPage(const std::string& path) {
        const RunResult text =
            Shell("pdftotext -f 1 -l 1 -layout " + Quote(path) + " -", dir_.File("pdferr"));
        EXPECT_EQ(text.status, 0) << path << ": " << text.err;
        return text.out;
    }
};

TEST_F(ReportPrintDesktopProcessTest, TheListReportPrintsToAPdfFileFromTheListAndFromThePreview) {
    // The report list's selection and the preview are windows inside the main one: they are read
    // from the accessibility tree.
    AccessibilityBus bus;
    ASSERT_FALSE(bus.Address().empty()) << bus.Failure();
    ScopedVariable session("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    ASSERT_NO_FATAL_FAILURE(Start());
    AccessibleTree tree(bus.Address());
    ASSERT_TRUE(Display().SendKeys(MainWindow(), {"alt+v", "r"})) << "View > Reports";
    const std::vector<AccessibleNode> reports = tree.ReadUntil(
        [](const std::vector<AccessibleNode>& read) {
            const int frame = Frame(read, "Reports - ");
            return frame >= 0 && Inside(read, frame, "cell", kPreview);
        },
        kWaitMs);
    ASSERT_GE(Frame(reports, "Reports - "), 0) << "View > Reports\n" << Listing(reports);
    // The report list opens at the client's top-left, sorted by type: the list report, "Open
    // defects", is its second row; Print and Preview stand at the pane's right.
    ASSERT_NO_FATAL_FAILURE(ClickUntil(
        tree, 68, 177,
        [](const std::vector<AccessibleNode>& read) {
            return Frame(read, "Reports - (3 items, 1 selected)") >= 0;
        },
        "the list report's row"));
    ASSERT_TRUE(Display().Click(487, 120, 1, kWaitMs)) << "Print";
    const std::string listed = dir_.File("from the list.pdf");
    ASSERT_NO_FATAL_FAILURE(PrintToFile(listed));
    // The program takes the click after the key that ended the dialog, so the print has run when
    // the preview the click opens shows.
    ASSERT_NO_FATAL_FAILURE(ClickUntil(
        tree, 589, 120,
        [](const std::vector<AccessibleNode>& read) { return Frame(read, kPreview) >= 0; },
        "Preview"));
    const std::string page = FirstPage(listed);
    EXPECT_NE(page.find("Open defects"), std::string::npos) << page;
    EXPECT_NE(page.find("The program quits when a report has no rows"), std::string::npos) << page;

    // The preview's Print... stands at its top-left.
    ASSERT_TRUE(Display().Click(51, 97, 1, kWaitMs)) << "the preview's Print";
    const std::string previewed = dir_.File("from the preview.pdf");
    ASSERT_NO_FATAL_FAILURE(PrintToFile(previewed));
    // Closing the preview (its title bar's right end) comes after the print, as above. Closed
    // is what a read that found the report list tells: an empty read tells nothing.
    ASSERT_NO_FATAL_FAILURE(ClickUntil(
        tree, 604, 69,
        [](const std::vector<AccessibleNode>& read) {
            return Frame(read, "Reports - ") >= 0 && Frame(read, kPreview) < 0;
        },
        "closing the preview"));
    ASSERT_NO_FATAL_FAILURE(Stop());
    EXPECT_EQ(FirstPage(previewed), page);
    EXPECT_EQ(Server().StandardError().find("Sanitizer"), std::string::npos)
        << Server().StandardError();
}

}  // namespace
