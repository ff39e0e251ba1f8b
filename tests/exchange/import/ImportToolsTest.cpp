// kntool's commands for the imports, run as the program: the sample report and the Import Mail
// settings.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "document/DBDoc.h"
#include "core/containers/Dates.h"
#include "exchange/import/FennickReport.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "support/ScriptedPromptService.h"
#include "support/ToolRun.h"
#include "support/TempDir.h"
#include "tools/demo/DemoProject.h"

namespace {

// kntool in the C locale, whose date form this process reads.
int Kntool(const TempDir& dir, const std::string& args) {
    // The C locale fixes the form in which the tool writes dates, and the registry setting points
    // into the test's own folder. Standard error goes to a file there, so a failing test can print
    // it.
    const std::string command = "LC_ALL=C KORRIN_REGISTRY=" + Quote(dir.File("registry")) + " " + Quote(KORRIN_KNTOOL) +
                                " " + args + " 2>" + Quote(dir.File("stderr"));
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code. A program ended by a signal gives -1,
    // which matches none of the codes expected here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ImportToolsTest, FennickSampleWritesAReportTheImportReads) {
    TempDir dir;
    ASSERT_EQ(Kntool(dir, "fennick-sample " + Quote(dir.File("sample.fnk"))), 0);
    FennickReport report;
    ASSERT_TRUE(ReadFennickFile(dir.File("sample.fnk"), report));
    EXPECT_FALSE(report.bug.summary.empty());
    EXPECT_FALSE(report.person.email.empty());
    EXPECT_TRUE(report.hasAttachment);
    // The path is left out, and the tool answers 2, the code it also gives below for an interval
    // it doesn't accept.
    EXPECT_EQ(Kntool(dir, "fennick-sample"), 2);
}

// The sample scripts/run drops into the demo's watched folder becomes a defect found today, which
// every report of a period counts.
TEST(ImportToolsTest, TheSampleReportGivesTheDemoADefectWithADateFound) {
    TempDir dir;
    uint32_t before = 0;
    // Taken before the sample is written, so that before and after enclose the moment the tool
    // ran.
    GetNowSeconds(&before);
    ASSERT_EQ(Kntool(dir, "fennick-sample " + Quote(dir.File("sample.fnk"))), 0);
    const std::string project = dir.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CDBDoc document;
    ASSERT_TRUE(document.OpenProject(project, "demo", "demo"));
    const uint32_t count = document.Defects().Count();
    ASSERT_TRUE(ImportFennickReport(document, dir.File("sample.fnk"), true, nullptr));
    ASSERT_EQ(document.Defects().Count(), count + 1);
    // The demo project may have defects of its own. Positions count from 1, so the imported one is
    // at the old count plus 1.
    auto* defect = static_cast<CDefectRecord*>(document.Defects().RecordAt(count + 1));
    uint32_t after = 0;
    GetNowSeconds(&after);
    const uint32_t found = defect->GetDateFound();
    ASSERT_NE(found, kDateNotSet);
    // The date found may hold the day without the time, so the lower bound is rounded down to
    // midnight: 200000 would become 200000 - 27200 = 172800.
    EXPECT_GE(found, before - before % 86400) << "the day the sample was written";
    EXPECT_LE(found, after);
    EXPECT_EQ(defect->GetReportedByEntry(1)->GetDateFound(), found);
    document.Close();
}

// The tool stores the settings in a process of its own, and they are read back by opening the
// project as the same user. Host and port stay together in one string.
TEST(ImportToolsTest, MailImportSetStoresTheUsersOwnSettings) {
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));
    ASSERT_EQ(Kntool(dir, "mail-import set " + Quote(project) + " demo demo 127.0.0.1:8110 bugs secret 0"), 0)
        << ReadWholeFile(dir.File("stderr"));
    CDBDoc document;
    ASSERT_TRUE(document.OpenProject(project, "demo", "demo"));
    EXPECT_TRUE(document.IsMultiUser());
    EXPECT_TRUE(document.GetPop3ImportOn());
    EXPECT_EQ(document.GetPop3Host(), "127.0.0.1:8110");
    EXPECT_EQ(document.GetPop3Account(), "bugs");
    EXPECT_EQ(document.GetPop3Password(), "secret");
    EXPECT_EQ(document.GetMailImportInterval(), 0);
    // Closed before the tool is run on the same project again.
    document.Close();
    // A wrong password gives 1, while the interval of 11 in the next call gives 2, so a script can
    // tell a refused login from a wrong argument.
    EXPECT_EQ(Kntool(dir, "mail-import set " + Quote(project) + " demo wrong h a p"), 1);
    EXPECT_EQ(Kntool(dir, "mail-import set " + Quote(project) + " demo demo h a p 11"), 2);
}

}  // namespace
