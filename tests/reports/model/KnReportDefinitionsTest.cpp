// knreport run as the program it is on a copy of the secured report fixture, as ann: the
// definitions it lists, and definitions it runs.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reports/model/ReportTestSupport.h"
#include "support/ToolRun.h"

namespace {

using reporttest::ReportFixtureTest;

// Starts knreport through the shell on a private copy of the fixture project and checks its exit
// status, its output and the files it writes. SetUp makes the copy, KnReport builds the command
// line and runs it, and the tests read the results back from the same temporary directory. Output
// files are named per test inside that directory, so a check that no file exists can't be misled
// by an earlier run.
class KnReportDefinitionsTest : public ReportFixtureTest {
protected:
    void SetUp() override {
        ReportFixtureTest::SetUp();
        const std::string fixture = PathOf(true);
        ASSERT_FALSE(fixture.empty());
        // Copying keeps the runs away from the shared fixture file. The target must not exist yet,
        // as copy_file fails on an existing one.
        std::filesystem::copy_file(fixture, project_);
    }

    RunResult KnReport(const std::vector<std::string>& args) {
        std::string command = Quote(KORRIN_KNREPORT) + " " + Quote(project_) + " ann ann";
        // Arguments are quoted one by one, because definition names such as "List defects" contain
        // spaces and would otherwise split into several arguments.
        for (const std::string& arg : args) command += " " + Quote(arg);
        // Errors go to a file of their own, so the exact checks on standard output don't see them.
        return Shell(command, dir_.File("stderr"));
    }

    // The text without its second line, today's date on the machine running knreport.
    static std::string WithoutDate(const std::string& text) {
        // For "T\r\n03/20/2001\r\n\r\nType" first is 1 and second is 13. The result joins "T\r\n"
        // and the text from 15 on, giving "T\r\n\r\nType". A text with fewer than two line ends
        // comes back unchanged.
        const size_t first = text.find("\r\n");
        if (first == std::string::npos) return text;
        const size_t second = text.find("\r\n", first + 2);
        if (second == std::string::npos) return text;
        return text.substr(0, first + 2) + text.substr(second + 2);
    }

    TempDir dir_;
    // Must stay declared after dir_, since members are initialized in the order of declaration and
    // this one uses it.
    std::string project_ = dir_.File("F3.knr");
};

TEST_F(KnReportDefinitionsTest, ListNamesTheStoredDefinitions) {
    const RunResult run = KnReport({"--list"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name :
         {reportfixture::kDetailCustomers, reportfixture::kDetailDefects, reportfixture::kDetailUsers,
          reportfixture::kListCustomers, reportfixture::kListDefects, reportfixture::kListUsers}) {
        EXPECT_NE(run.out.find(std::string(name) + "\tT\t"), std::string::npos) << name;
    }
    // The fields are name, title, kind, owner and sharing, with a tab between them. A public
    // definition leaves the owner empty, hence the two tabs in a row.
    EXPECT_NE(run.out.find("List defects\tT\tList\t\tPublic\n"), std::string::npos) << run.out;
    // Another's shared definition is listed, another's private one is not.
    EXPECT_NE(run.out.find("Bob shared\tT\tList\tBob\tShared\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(reportfixture::kBobPrivate), std::string::npos) << run.out;
}

TEST_F(KnReportDefinitionsTest, ReportRunsADefinitionForTheUser) {
    const std::string out = dir_.File("list.txt");
    const RunResult run = KnReport({"--report", reportfixture::kListDefects, "--text", out});
    ASSERT_EQ(run.status, 0) << run.err;
    // Rows are ordered by type and then by summary, and the three defects show that the run for
    // ann leaves none out.
    EXPECT_EQ(WithoutDate(ReadWholeFile(out)),
              "T\r\n\r\nType\tSummary\r\nBug\tBad\r\nBug\tCrash\r\nFeature\tAdd\r\n");

    const std::string html = dir_.File("users.html");
    const RunResult users = KnReport({"--report", reportfixture::kListUsers, "--html", html});
    ASSERT_EQ(users.status, 0) << users.err;
    const std::string page = ReadWholeFile(html);
    EXPECT_NE(page.find("Ann"), std::string::npos);
    // Cy is a customer and must not appear in a list of users.
    EXPECT_EQ(page.find("Cy"), std::string::npos);

    const std::string pdf = dir_.File("list.pdf");
    const RunResult printed = KnReport({"--report", reportfixture::kListDefects, "--pdf", pdf});
    ASSERT_EQ(printed.status, 0) << printed.err;
    // The dash makes pdftotext write to standard output. Single words are looked for, not whole
    // lines, because the spacing in the extracted text depends on the page layout.
    const RunResult text = Shell("pdftotext " + Quote(pdf) + " -", dir_.File("pdferr"));
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* word : {"Summary", "Crash", "Feature"}) {
        EXPECT_NE(text.out.find(word), std::string::npos) << word;
    }
}

TEST_F(KnReportDefinitionsTest, AnothersPrivateDefinitionDoesNotRun) {
    const std::string out = dir_.File("bob.txt");
    // Status 1 is also what a name without a definition gives, so the exit status doesn't tell the
    // two cases apart.
    EXPECT_EQ(KnReport({"--report", reportfixture::kBobPrivate, "--text", out}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(KnReportDefinitionsTest, ANameThatIsNoDefinitionEndsWithOneAndWritesNothing) {
    const std::string out = dir_.File("none.txt");
    const RunResult run = KnReport({"--report", "No such report", "--text", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No such report"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    // The definition exists here, but no output is asked for. That is a mistake in the arguments
    // and gives 2, not 1.
    EXPECT_EQ(KnReport({"--report", reportfixture::kListDefects}).status, 2);
}

}  // namespace
