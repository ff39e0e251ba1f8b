// The demo's report definitions: made with the demo, and added by kntool to a demo made before
// them, which otherwise stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/DBDoc.h"
#include "core/containers/Dates.h"
#include "platform/Clock.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "core/services/Services.h"
#include "reports/model/ReportRecord.h"
#include "reports/model/ReportService.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "tools/demo/DemoProject.h"
#include "tools/demo/ProjectMaker.h"

namespace {

class DemoReportsTest : public testing::Test {
protected:
    // Program and arguments are quoted one by one before they go to the shell, since names such as
    // Defects by type contain spaces.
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

// The full output of --list, order included: one line per definition, its fields parted by tabs.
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
    // Compared with == so that a failure does not print two whole project files.
    EXPECT_TRUE(ReadWholeFile(project) == before);
    EXPECT_EQ(List(project), kThreeDefinitions);
}

TEST_F(DemoReportsTest, AnOlderDemoGetsTheThreeAndTheirRunsWrite) {
    // A demo as it was made before it had definitions.
    const std::string project = dir_.File("Older.knr");
    std::string error;
    // FillDemoProject fills in the demo's records without the report definitions, which the empty
    // list below confirms. The rest of the test depends on starting from that state.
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

// A defect brought in without a date found: "Defects by type" over all dates counts it under its
// type beside the demo's six; bounded to a week, it is left out.
TEST_F(DemoReportsTest, ADefectImportedWithoutADateCountsOverAllDatesButNotInAWeek) {
    const std::string project = dir_.File("Demo.knr");
    std::string error;
    ASSERT_TRUE(MakeDemoProject(project, &error)) << error;
    // Runs the report in a process of its own and reads the file it wrote. The output path is the
    // same each time, so a result has to be kept as a string before the next call.
    auto byType = [&] {
        const std::string out = dir_.File("by-type.txt");
        const RunResult report = Tool(KORRIN_KNREPORT, {project, "demo", "demo", "--report",
                                                        "Defects by type", "--text", out});
        EXPECT_EQ(report.status, 0) << report.err;
        return ReadWholeFile(out);
    };
    const std::string before = byType();
    ASSERT_NE(before.find("\r\nCosmetic\t1\r\n"), std::string::npos) << before;
    ASSERT_NE(before.find("\r\nTotals\t6\r\n"), std::string::npos) << before;

    // The import's first columns: number (not taken), summary, description and type; no "Date
    // Found".
    const std::string csv = dir_.File("one.csv");
    // The line starts with a comma, leaving the number empty, so the project's counter gives the
    // next one. As the demo has used 1 to 6, the new defect is looked up as 7 below.
    const std::string line = ",Toolbar icons blur,Icons look blurred at 150 %,Cosmetic\r\n";
    WriteFileBytes(csv, std::vector<uint8_t>(line.begin(), line.end()));
    const RunResult imported = Tool(KORRIN_KNTOOL, {"import", project, "demo", "demo", csv, "--comma"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const RunResult shown = Tool(KORRIN_KNTOOL, {"records", "show", project, "7"});
    ASSERT_NE(shown.out.find("Summary: Toolbar icons blur"), std::string::npos) << shown.out;
    // The line break right after the colon and space shows that the date is empty.
    ASSERT_NE(shown.out.find("Date Found: \n"), std::string::npos) << shown.out;

    const std::string all = byType();
    EXPECT_NE(all.find("\r\nCosmetic\t2\r\n"), std::string::npos) << all;
    EXPECT_NE(all.find("\r\nTotals\t7\r\n"), std::string::npos) << all;

    // The week up to the latest date found: the demo's defects found in it, and no other.
    uint32_t inWeek = 0;
    {
        // The document holds its report definitions only with the report service there.
        CReportService reports;
        IReports* const saved = Services().reports;
        Services().reports = &reports;
        // A destructor does this because a failed ASSERT returns from the middle of the block.
        struct Restore {
            IReports* saved;
            ~Restore() { Services().reports = saved; }
        } restore{saved};
        CDBDoc document;
        ASSERT_TRUE(document.OpenProject(project, "demo", "demo"));
        uint32_t latest = 0;
        document.Defects().VisitAll([&](const CDefectRecord& defect) {
            // A date not set is no point in time and must not enter the maximum.
            if (defect.GetDateFound() != kDateNotSet) latest = std::max(latest, defect.GetDateFound());
        });
        // Were latest still 0, taking off the week would wrap around to a huge start.
        ASSERT_NE(latest, 0u);
        const uint32_t start = latest - 7 * 86400;
        document.Defects().VisitAll([&](const CDefectRecord& defect) {
            const uint32_t found = defect.GetDateFound();
            // Both ends belong to the week, so the defect with the latest date counts and inWeek
            // is at least 1.
            if (found != kDateNotSet && found >= start && found <= latest) ++inWeek;
        });
        auto* report = static_cast<CReportRecord*>(
            document.FindRecordByName(CReportRecord::kTableCode, "Defects by type"));
        ASSERT_NE(report, nullptr);
        report->SetPeriodStart(start);
        report->SetPeriodEnd(latest);
        // The period has to reach the file, because the next report is run by another process.
        ASSERT_EQ(document.GetTable(CReportRecord::kTableCode)->UpdateRecord(report), dbNoError);
        // Closed before the tool logs in to the same project as the same user.
        document.Close();
    }
    ASSERT_GT(inWeek, 0u);
    const std::string week = byType();
    // The tab and line breaks around the number keep a total of 1 from matching 10 or more.
    EXPECT_NE(week.find("\r\nTotals\t" + std::to_string(inWeek) + "\r\n"), std::string::npos)
        << week;
}

}  // namespace
