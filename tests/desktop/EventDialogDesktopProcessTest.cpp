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
    const RunResult before = ListedRecords();
    ASSERT_EQ(before.status, 0) << before.err;
    ASSERT_EQ(ListedLine(before.out, 1).find("alice"), std::string::npos) << before.out;

    ASSERT_NO_FATAL_FAILURE(Start());
    // The list opens at the main window's top-left with no row selected: a click on its first
    // row (defect 1) selects it, then Defect Actions > Assign.
    ASSERT_NO_FATAL_FAILURE(Click(110, 136, "the click on the first row"));
    ASSERT_TRUE(Display().SendKeys(MainWindow(), {"alt+d", "a"}));
    const std::optional<std::string> dialog = OpenedDialog("^Assign Defect$");
    ASSERT_TRUE(dialog.has_value()) << "no assign dialog\n" << Server().StandardError();

    // The picture is taken once the chosen name is drawn. The user list has the focus and nobody
    // chosen: "a" picks alice, Enter is OK.
    const std::string opened = Display().WaitForWindowChange(*dialog, "", kWaitMs);
    ASSERT_FALSE(opened.empty()) << Server().StandardError();
    ASSERT_TRUE(Display().SendKeys(*dialog, {"a"}));
    ASSERT_FALSE(Display().WaitForWindowChange(*dialog, opened, kWaitMs).empty())
        << "choosing alice drew nothing\n" << Server().StandardError();
    Screenshot("desktop-event-dialog.png");
    ASSERT_NO_FATAL_FAILURE(PressToClose(*dialog, {"Return"}, "OK in the assign dialog"));

    ASSERT_NO_FATAL_FAILURE(Stop());
    const RunResult after = ListedRecords();
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_NE(ListedLine(after.out, 1).find("alice"), std::string::npos) << after.out;
    EXPECT_EQ(Server().StandardError().find("Sanitizer"), std::string::npos)
        << Server().StandardError();
}

}  // namespace
