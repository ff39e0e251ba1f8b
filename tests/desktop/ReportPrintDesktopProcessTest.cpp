// Printing a report on a desktop with no printer queue, on a real X server: View > Reports, the
// demo's list report selected, Print: the print dialog offers a PDF file, chosen by its name, which
// then holds the report's first page; the same through the preview's Print.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/DesktopProcess.h"
#include "support/ToolRun.h"

namespace {

class ReportPrintDesktopProcessTest : public DesktopProcessTest {
protected:
    // In the print dialog now open: the output file named path ("Output file", Alt+F), then Enter.
    void PrintToFile(const std::string& path) {
        const std::optional<std::string> dialog = OpenedDialog("^Print$");
        ASSERT_TRUE(dialog.has_value()) << "no print dialog\n" << Server().StandardError();
        ASSERT_EQ(Display()
                      .Xdotool({"windowfocus", "--sync", *dialog, "key", "--clearmodifiers",
                                "alt+f", "ctrl+a", "type", path},
                               kWaitMs)
                      .status,
                  0);
        ASSERT_TRUE(Display().SendKeys(*dialog, {"Return"}));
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
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Press({"alt+v", "r"}, "View > Reports"));
    // The report list opens at the client's top-left, sorted by type: the list report, "Open
    // defects", is its second row; Print and Preview stand at the pane's right.
    ASSERT_NO_FATAL_FAILURE(Click(68, 177, "the list report's row"));
    ASSERT_NO_FATAL_FAILURE(Click(487, 120, "Print"));
    const std::string listed = dir_.File("from the list.pdf");
    ASSERT_NO_FATAL_FAILURE(PrintToFile(listed));
    // The program takes the click after the key that ended the dialog, so the print has run when
    // the preview the click opens shows.
    ASSERT_NO_FATAL_FAILURE(Click(589, 120, "Preview"));
    const std::string page = FirstPage(listed);
    EXPECT_NE(page.find("Open defects"), std::string::npos) << page;
    EXPECT_NE(page.find("The program quits when a report has no rows"), std::string::npos) << page;

    // The preview's Print... stands at its top-left.
    ASSERT_NO_FATAL_FAILURE(Click(51, 97, "the preview's Print"));
    const std::string previewed = dir_.File("from the preview.pdf");
    ASSERT_NO_FATAL_FAILURE(PrintToFile(previewed));
    // Closing the preview (its title bar's right end) comes after the print, as above.
    ASSERT_NO_FATAL_FAILURE(Click(604, 69, "closing the preview"));
    ASSERT_NO_FATAL_FAILURE(Stop());
    EXPECT_EQ(FirstPage(previewed), page);
    EXPECT_EQ(Server().StandardError().find("Sanitizer"), std::string::npos)
        << Server().StandardError();
}

}  // namespace
