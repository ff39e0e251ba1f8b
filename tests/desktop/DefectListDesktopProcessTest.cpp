// The defect list window of korrinweb on a real X server: it opens with the project, every row is
// selected and duplicated from the keyboard, the workbook opens from the View menu; both are
// stored at the end and come back at the next start. A double click on a row opens its defect.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/DesktopProcess.h"
#include "support/ToolRun.h"

namespace {

// The defect numbers "kntool records list" prints, one a line.
std::vector<uint32_t> ListedNumbers(const std::string& out) {
    std::vector<uint32_t> numbers;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        uint32_t number = 0;
        if (words >> number) numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

TEST_F(DesktopProcessTest, TheDefectListOpensWithTheProjectDuplicatesAllAndComesBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Edit > Select All (reached from the View menu, Alt+E being the edit accelerator), then
    // Ctrl+D duplicates every selected defect, then View > Workbook; each changes the screen.
    // The child windows are no windows of the X server: the screen tells what they show.
    ASSERT_NO_FATAL_FAILURE(Press({"alt+v", "Left", "a"}, "Select All"));
    ASSERT_NO_FATAL_FAILURE(Press({"ctrl+d"}, "Duplicate"));
    ASSERT_NO_FATAL_FAILURE(Press({"alt+v", "w"}, "View > Workbook"));
    Screenshot("desktop-defect-list.png");

    ASSERT_NO_FATAL_FAILURE(Stop());
    EXPECT_EQ(StoredListWindows(), (std::vector<uint32_t>{141, 146}));

    const RunResult listed = ListedRecords();
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(ListedNumbers(listed.out),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    // The next start opens both again, so its end names both again.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Stop());
    EXPECT_EQ(StoredListWindows(), (std::vector<uint32_t>{141, 146}));
}

TEST_F(DesktopProcessTest, ADoubleClickOnADefectOpensIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The list opens with the project at the client's top-left corner; its first row is here.
    ASSERT_NO_FATAL_FAILURE(DoubleClick(160, 136, "a double click on the first defect"));
    // The demo's double clicks edit: the defect window has its summary focused; Enter saves.
    ASSERT_NO_FATAL_FAILURE(Press({"ctrl+a", "x", "y", "z", "z", "y"}, "typing a summary"));
    ASSERT_NO_FATAL_FAILURE(Press({"Return"}, "Enter in the defect window"));
    ASSERT_NO_FATAL_FAILURE(Stop());

    const RunResult listed = ListedRecords();
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("xyzzy"), std::string::npos) << listed.out;
}

}  // namespace
