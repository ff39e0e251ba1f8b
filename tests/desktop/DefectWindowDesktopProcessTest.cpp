// The defect window of korrinweb on a real X server: Enter on the defect list opens the first
// defect for editing, a new summary is typed into it and Enter saves it; after the server ends,
// kntool reads the new summary from the project file.
#include <string>

#include <gtest/gtest.h>

#include "desktop/DesktopProcess.h"
#include "support/ToolRun.h"

namespace {

class DefectWindowDesktopProcessTest : public DesktopProcessTest {};

TEST_F(DefectWindowDesktopProcessTest, EnterOnTheListOpensTheDefectAndEnterSavesItsNewSummary) {
    const RunResult before = ListedRecords();
    ASSERT_EQ(before.status, 0) << before.err;
    ASSERT_EQ(before.out.find("xyzzy"), std::string::npos);

    ASSERT_NO_FATAL_FAILURE(Start());
    // The list starts without the keyboard focus: a click on the first row (the list stands at
    // the client's top-left corner) gives it the focus and that row.
    ASSERT_NO_FATAL_FAILURE(Click(160, 136, "the click on the first row"));
    ASSERT_NO_FATAL_FAILURE(Press({"Return"}, "Enter on the list"));

    // The summary has the focus of an edit window.
    ASSERT_NO_FATAL_FAILURE(Press({"ctrl+a", "x", "y", "z", "z", "y"}, "typing the summary"));
    Screenshot("desktop-defect-window.png");
    ASSERT_NO_FATAL_FAILURE(Press({"Return"}, "Enter in the defect window"));

    ASSERT_NO_FATAL_FAILURE(Stop());
    const RunResult after = ListedRecords();
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("xyzzy"), std::string::npos) << after.out;
}

}  // namespace
