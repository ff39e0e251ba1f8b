// The stored distribution and trend definitions of the report fixture: loaded through the
// project's report table and run there, and run by knreport as the program it is.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ReportTestSupport.h"
#include "reports/model/TabularReportView.h"
#include "reports/model/TrendReportRecord.h"
#include "support/ToolRun.h"

namespace {

using reporttest::ReportFixtureTest;

// Runs the fixture's distribution and trend definitions twice over: inside the test through
// CreateReportView, and outside it through knreport on a copied project. The in-process test can
// compare the date line exactly, since it comes from the fixture, while the program prints the
// current date and is checked around it. This helper builds the string from the buffer and its
// length, so it needs no terminating zero in the file's data.
std::string Written(const CMemoryFile& file) {
    return std::string(reinterpret_cast<const char*>(file.GetData()),
                       static_cast<size_t>(file.GetLength()));
}

TEST_F(ReportFixtureTest, DistributionReportRunOfTheStoredDefinitions) {
    Open();
    auto* byType = dynamic_cast<CDistributionReportRecord*>(Definition(reportfixture::kByType));
    ASSERT_NE(byType, nullptr);
    // User 0 means no person's restrictions, so all three defects are counted: two bugs and one
    // feature, 2 + 1 = 3 in the totals row.
    std::unique_ptr<CReportPageView> view = byType->CreateReportView(0);
    ASSERT_NE(view, nullptr);
    CMemoryFile text;
    view->WriteText(text);
    EXPECT_EQ(Written(text),
              "T\r\n03/20/2001\r\n\r\n\tFound\r\nBug\t2\r\nFeature\t1\r\nTotals\t3\r\n");

    auto* byUser = dynamic_cast<CDistributionReportRecord*>(Definition(reportfixture::kByUser));
    ASSERT_NE(byUser, nullptr);
    // Assigning the new view frees the one before it, so nothing may keep a reference into the old
    // view past this line.
    view = byUser->CreateReportView(0);
    ASSERT_NE(view, nullptr);
    // The rows are read from the table itself, before any text is made of it.
    EXPECT_EQ(static_cast<CTabularReportView&>(*view).Table().rows.size(), 4u);

    auto* daily = dynamic_cast<CTrendReportRecord*>(Definition(reportfixture::kDailyStatus));
    ASSERT_NE(daily, nullptr);
    // This run is for a person, so the counts below also show that a trend report applies the
    // person's restrictions before it counts.
    view = daily->CreateReportView(ids_.cy);
    ASSERT_NE(view, nullptr);
    const CReportCountTable& table = static_cast<CTabularReportView&>(*view).Table();
    ASSERT_EQ(table.rows.size(), 7u);
    EXPECT_EQ(table.columns[0].total, 1);  // Cy sees D2 alone
}

class KnReportDefinitionsTabularTest : public ReportFixtureTest {
protected:
    void SetUp() override {
        ReportFixtureTest::SetUp();
        const std::string fixture = PathOf(true);
        ASSERT_FALSE(fixture.empty());
        // Each test gets its own copy in its own temporary directory, so the tests can run side by
        // side without sharing a project file.
        std::filesystem::copy_file(fixture, project_);
    }
    RunResult KnReport(const std::vector<std::string>& args) {
        std::string command = Quote(KORRIN_KNREPORT) + " " + Quote(project_) + " ann ann";
        for (const std::string& arg : args) command += " " + Quote(arg);
        return Shell(command, dir_.File("stderr"));
    }

    TempDir dir_;
    // Built from dir_, so it has to come after it in the class.
    std::string project_ = dir_.File("F3.knr");
};

TEST_F(KnReportDefinitionsTabularTest, TheByTypeDefinitionWritesItsCounts) {
    const RunResult list = KnReport({"--list"});
    ASSERT_EQ(list.status, 0) << list.err;
    // Also shows that the kind column tells the tabular reports apart by name.
    EXPECT_NE(list.out.find("By type\tT\tDistribution\t\tPublic\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Daily status\tT\tTrend\t\tPublic\n"), std::string::npos) << list.out;

    const std::string out = dir_.File("by-type.txt");
    const RunResult run = KnReport({"--report", reportfixture::kByType, "--text", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = ReadWholeFile(out);
    // The second line is today's date where knreport runs.
    ASSERT_EQ(text.find("T\r\n"), 0u);
    // The expected end starts with the line end of the date and the empty line after it. Together
    // with the check on the title, this leaves just the date itself open.
    EXPECT_TRUE(text.ends_with("\r\n\r\n\tFound\r\nBug\t2\r\nFeature\t1\r\nTotals\t3\r\n")) << text;
}

}  // namespace
