// knreport run as the program it is, on a fresh copy of the demo project.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "tools/demo/DemoProject.h"

namespace {

// Runs pdfinfo and reads the number after "Pages:". A failed run or output without that line gives
// -1, so a caller's page check fails instead of std::stoi throwing on an empty match.
int PdfPages(const std::string& pdf, const std::string& errPath) {
    const RunResult info = Shell("pdfinfo " + Quote(pdf), errPath);
    std::smatch match;
    if (info.status != 0 || !std::regex_search(info.out, match, std::regex("Pages:\\s+(\\d+)"))) {
        return -1;
    }
    return std::stoi(match[1]);
}

// The demo project is built once for the whole suite in demoDir_, and each test works on its own
// copy in dir_, so nothing a test does to its project reaches the next test.
class KnReportDefectsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        demoDir_ = new TempDir;
        std::string error;
        ASSERT_TRUE(MakeDemoProject(demoDir_->File("Demo.knr"), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete demoDir_;
        demoDir_ = nullptr;
    }
    void SetUp() override {
        std::filesystem::copy_file(demoDir_->File("Demo.knr"), project_);
    }

    // Each argument is quoted on its own before the command is joined, so a path with a space in
    // it stays one argument.
    RunResult KnReport(const std::vector<std::string>& args) {
        std::string command = Quote(KORRIN_KNREPORT);
        for (const std::string& arg : args) command += " " + Quote(arg);
        return Shell(command, dir_.File("stderr"));
    }

    static TempDir* demoDir_;
    TempDir dir_;
    // Declared after dir_ because members are initialised in declaration order and this
    // initialiser calls dir_.File.
    std::string project_ = dir_.File("Demo.knr");
};

TempDir* KnReportDefectsTest::demoDir_ = nullptr;

TEST_F(KnReportDefectsTest, TheListTextHasTheSixDefectsInTableOrder) {
    const std::string out = dir_.File("defects-list.txt");
    const RunResult run = KnReport({project_, "demo", "demo", "--defects", "list", "--text", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::istringstream text(ReadWholeFile(out));
    std::vector<std::string> lines;
    // getline splits at "\n" only, so the "\r" of each CRLF stays on the line; the expected texts
    // below end in it for that reason.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // Four heading lines and six defect rows. This is an ASSERT because the indexing below would
    // run past the end of a shorter list.
    ASSERT_EQ(lines.size(), 4u + 6u);
    EXPECT_EQ(lines[0], "Defects\r");
    EXPECT_EQ(lines[2], "\r");
    EXPECT_EQ(lines[3], "No.\tSummary\tStatus\tAssigned To\tType\tPriority\r");
    for (int n = 1; n <= 6; ++n) {
        // Row n is at index 3 + n: defect 1 at lines[4], defect 6 at lines[9]. The tab keeps "1"
        // from matching a number such as 10.
        EXPECT_TRUE(lines[static_cast<size_t>(3 + n)].starts_with(std::to_string(n) + "\t"))
            << lines[static_cast<size_t>(3 + n)];
    }
}

TEST_F(KnReportDefectsTest, PdfsHoldTheListOnOnePageRowAndEachDetailOnItsOwnPage) {
    const std::string list = dir_.File("defects-list.pdf");
    const std::string detail = dir_.File("defects-detail.pdf");
    ASSERT_EQ(KnReport({project_, "demo", "demo", "--defects", "list", "--pdf", list}).status, 0);
    ASSERT_EQ(KnReport({project_, "demo", "demo", "--defects", "detail", "--pdf", detail}).status,
              0);
    // The six columns are wider than a Letter page: one page row, cut in two across.
    const int listPages = PdfPages(list, dir_.File("stderr"));
    // The lower bound also catches the -1 of a failed PdfPages, which the upper bound alone would
    // let through.
    EXPECT_GE(listPages, 1);
    EXPECT_LE(listPages, 2);
    const RunResult firstPage = Shell("pdftotext -f 1 -l 1 -layout " + Quote(list) + " -",
                                      dir_.File("stderr"));
    for (const char* summary : {"The program quits", "Export loses accented"}) {
        EXPECT_NE(firstPage.out.find(summary), std::string::npos) << summary;
    }
    EXPECT_EQ(PdfPages(detail, dir_.File("stderr")), 6);
}

TEST_F(KnReportDefectsTest, FailuresEndWithOneLineAndNoFile) {
    struct Case {
        const char* name;
        std::string password;
        std::string out;
        const char* format;
    };
    // The first case has a writable output path, so only the log-in can fail it. The other three
    // log in correctly and fail on a folder that does not exist, once for each format.
    const std::vector<Case> cases = {
        {"wrong password", "nope", dir_.File("w.txt"), "--text"},
        {"missing folder (text)", "demo", dir_.File("missing/x.txt"), "--text"},
        {"missing folder (html)", "demo", dir_.File("missing/x.html"), "--html"},
        {"missing folder (pdf)", "demo", dir_.File("missing/x.pdf"), "--pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run =
            KnReport({project_, "demo", c.password, "--defects", "list", c.format, c.out});
        EXPECT_EQ(run.status, 1);
        // Needed before the next check: on an empty string find gives npos and size() - 1 wraps
        // round to the same value, so no message at all would pass as one line.
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(run.err.starts_with("knreport: ")) << run.err;
        // Matters most for the wrong password, where the path could have been written.
        EXPECT_FALSE(std::filesystem::exists(c.out));
    }
}

}  // namespace
