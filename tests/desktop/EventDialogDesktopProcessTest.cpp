// The defect list's Assign command on a real X server: the first row selected from the keyboard,
// Defect Actions > Assign opens the assign dialog as a window of its own, alice is chosen and
// confirmed, and the project file holds defect 1 assigned to her after korrinweb ends.
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "desktop/DesktopProcess.h"
#include "support/ToolRun.h"

namespace {

// The line "kntool records list" prints for defect number, or empty when it prints none.
std::string ListedLine(const std::string& out, unsigned number) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        unsigned first = 0;
        if (words >> first && first == number) return line;
    }
    return {};
}

class EventDialogDesktopProcessTest : public DesktopProcessTest {};

TEST_F(EventDialogDesktopProcessTest, AssignFromTheListOpensTheDialogAndStoresTheChosenUser) {
    const RunResult before =
        Shell(Quote(KORRIN_KNTOOL) + " records list " + Quote(project_), dir_.File("stderr"));
    ASSERT_EQ(before.status, 0) << before.err;
    ASSERT_EQ(ListedLine(before.out, 1).find("alice"), std::string::npos) << before.out;

    ASSERT_NO_FATAL_FAILURE(Start());
    // The list opens at the main window's top-left with no row selected: a click on its first
    // row (defect 1) selects it, then Defect Actions > Assign.
    ASSERT_NO_FATAL_FAILURE(Click(110, 136, "the click on the first row"));
    ASSERT_TRUE(Display().SendKeys(MainWindow(), {"alt+d", "a"}));
    const std::optional<std::string> dialog = Display().WaitForWindow("^Assign Defect$", kWaitMs);
    ASSERT_TRUE(dialog.has_value()) << "no assign dialog\n" << Server().StandardError();

    // The dialog's window is mapped before korrinweb has painted it: the picture is taken once
    // the window holds more than the server's black and the chosen name is drawn. The user list
    // has the focus and nobody chosen: "a" picks alice, Enter is OK.
    ASSERT_TRUE(Display().WaitForPainted(*dialog, kWaitMs))
        << "the dialog was never painted\n" << Server().StandardError();
    const std::string opened = Display().WaitForWindowChange(*dialog, "", kWaitMs);
    ASSERT_FALSE(opened.empty()) << Server().StandardError();
    ASSERT_TRUE(Display().SendKeys(*dialog, {"a"}));
    ASSERT_FALSE(Display().WaitForWindowChange(*dialog, opened, kWaitMs).empty())
        << "choosing alice drew nothing\n" << Server().StandardError();
    Screenshot("desktop-event-dialog.png");
    const std::string screen = Display().Capture(kWaitMs);
    ASSERT_TRUE(Display().SendKeys(*dialog, {"Return"}));
    ASSERT_FALSE(Display().WaitForScreenChange(screen, kWaitMs).empty())
        << "the dialog stayed\n" << Server().StandardError();

    ASSERT_NO_FATAL_FAILURE(Stop());
    const RunResult after =
        Shell(Quote(KORRIN_KNTOOL) + " records list " + Quote(project_), dir_.File("stderr"));
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_NE(ListedLine(after.out, 1).find("alice"), std::string::npos) << after.out;
    EXPECT_EQ(Server().StandardError().find("Sanitizer"), std::string::npos)
        << Server().StandardError();
}

}  // namespace
