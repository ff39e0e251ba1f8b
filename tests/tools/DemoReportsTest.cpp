// The demo's report definitions: made with the demo, and added by kntool to a demo made before
// them, which otherwise stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "tools/demo/DemoProject.h"
#include "tools/demo/ProjectMaker.h"

namespace {

class DemoReportsTest : public testing::Test {
protected:
    RunResult Tool(const char* program, const std::vector<std::string>& args) {
        std::string command = Quote(program);
        for (const std::string& arg : args) command += " " + Quote(arg);
        return Shell(command, dir_.File("stderr"));
    }
    std::string List(const std::string& project) {
        const RunResult run = Tool(KORRIN_KNREPORT, {project, "demo", "demo", "--list"});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    TempDir dir_;
};

constexpr const char* kThreeDefinitions =
    "Defects by type\tDefects by type\tDistribution\tdemo\tPublic\n"
    "Status by day\tStatus by day\tTrend\tdemo\tPublic\n"
    "Open defects\tOpen defects\tList\tdemo\tPublic\n";

TEST_F(DemoReportsTest, TheDemoHoldsThreeDefinitionsAndAddingThemChangesNoByte) {
    const std::string project = dir_.File("Demo.knr");
    std::string error;
    ASSERT_TRUE(MakeDemoProject(project, &error)) << error;

    const std::string before = ReadWholeFile(project);
    const RunResult run = Tool(KORRIN_KNTOOL, {"demo", "--add-reports", project});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadWholeFile(project) == before);
    EXPECT_EQ(List(project), kThreeDefinitions);
}

TEST_F(DemoReportsTest, AnOlderDemoGetsTheThreeAndTheirRunsWrite) {
    // A demo as it was made before it had definitions.
    const std::string project = dir_.File("Older.knr");
    std::string error;
    ASSERT_TRUE(MakeFilledProject(project, "an older demo", kDemoEarliestDays,
                                  platform::SystemClock(), FillDemoProject, &error))
        << error;
    EXPECT_EQ(List(project), "");

    const RunResult run = Tool(KORRIN_KNTOOL, {"demo", "--add-reports", project});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(List(project), kThreeDefinitions);
    const std::string out = dir_.File("by-type.txt");
    const RunResult report =
        Tool(KORRIN_KNREPORT, {project, "demo", "demo", "--report", "Defects by type", "--text", out});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_NE(ReadWholeFile(out).find("Totals\t6\r\n"), std::string::npos);

    EXPECT_NE(Tool(KORRIN_KNTOOL, {"demo", "--add-reports", dir_.File("none.knr")}).status, 0);
}

}  // namespace
