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

int PdfPages(const std::string& pdf, const std::string& errPath) {
    const RunResult info = Shell("pdfinfo " + Quote(pdf), errPath);
    std::smatch match;
    if (info.status != 0 || !std::regex_search(info.out, match, std::regex("Pages:\\s+(\\d+)"))) {
        return -1;
    }
    return std::stoi(match[1]);
}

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

    RunResult KnReport(const std::vector<std::string>& args) {
        std::string command = Quote(KORRIN_KNREPORT);
        for (const std::string& arg : args) command += " " + Quote(arg);
        return Shell(command, dir_.File("stderr"));
    }

    static TempDir* demoDir_;
    TempDir dir_;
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
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u + 6u);
    EXPECT_EQ(lines[0], "Defects\r");
    EXPECT_EQ(lines[2], "\r");
    EXPECT_EQ(lines[3], "No.\tSummary\tStatus\tAssigned To\tType\tPriority\r");
    for (int n = 1; n <= 6; ++n) {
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
    // The six columns, each as wide as its widest text in DejaVu Sans 9 plus 360 twips, need
    // about 15,000 twips against the 11,520 of a Letter body: one page row, cut in two across,
    // No. to Assigned To on the first page and Type and Priority on the second.
    EXPECT_EQ(PdfPages(list, dir_.File("stderr")), 2);
    const RunResult firstPage = Shell("pdftotext -f 1 -l 1 -layout " + Quote(list) + " -",
                                      dir_.File("stderr"));
    for (const char* shown : {"The program quits", "Export loses accented", "Assigned To"}) {
        EXPECT_NE(firstPage.out.find(shown), std::string::npos) << shown;
    }
    EXPECT_EQ(firstPage.out.find("Priority"), std::string::npos);
    const RunResult secondPage = Shell("pdftotext -f 2 -l 2 -layout " + Quote(list) + " -",
                                       dir_.File("stderr"));
    for (const char* shown : {"Type", "Priority", "Crash - Data Loss", "Future Release"}) {
        EXPECT_NE(secondPage.out.find(shown), std::string::npos) << shown;
    }
    EXPECT_EQ(secondPage.out.find("The program quits"), std::string::npos);
    EXPECT_EQ(PdfPages(detail, dir_.File("stderr")), 6);
}

TEST_F(KnReportDefectsTest, FailuresEndWithOneLineAndNoFile) {
    struct Case {
        const char* name;
        std::string password;
        std::string out;
        const char* format;
    };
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
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(run.err.starts_with("knreport: ")) << run.err;
        EXPECT_FALSE(std::filesystem::exists(c.out));
    }
}

}  // namespace
