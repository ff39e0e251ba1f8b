// The project commands that store the project's settings records: each writer of the project
// information stores its own fields over what the file holds now, and a write that fails is told
// and leaves the record and the station's copy as the file has them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "core/containers/FileStream.h"
#include "core/services/IRecordWindows.h"
#include "document/OptionsSave.h"
#include "platform/File.h"
#include "records/defects/ProjectInfo.h"

namespace {

using namespace station_fixture;

constexpr uint32_t kMisc = FourCharCode("misc");
constexpr uint32_t kProjectInfoCommand = 32777;
constexpr uint32_t kNumberingCommand = 32961;
constexpr uint32_t kLogInCommand = 32780;

class ProjectCommandsSettingsTest : public StationFixture {
protected:
    void Run(uint32_t id) {
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == id) {
                (Doc().*(command.handler))();
                return;
            }
        }
        ADD_FAILURE() << "no command " << id;
    }
    std::vector<uint8_t> StoredBody(uint32_t id) {
        std::vector<uint8_t> body;
        EXPECT_EQ(Doc().GetRecordStore()->ReadRecord(kMisc, id, body), dbNoError);
        return body;
    }
    std::unique_ptr<CProjectInfo> StoredInfo() {
        const std::vector<uint8_t> body = StoredBody(kMiscProjectInfo);
        auto info = std::make_unique<CProjectInfo>(nullptr);
        CMemoryFile file(body.data(), body.size());
        info->ReadStream(file);
        return info;
    }
    static std::string NameOf(CProjectInfo& info) {
        std::string name;
        info.GetName(name);
        return name;
    }
    // Every write to the project file fails from now on.
    void FailProjectWrites() {
        const std::string project = path_;
        platform::SetWriteHook([project](const platform::WriteHookCall& call) {
            if (call.path != project) return platform::WriteHookDecision{};
            return platform::WriteHookDecision{platform::WriteHookDecision::Fail, 0, 5};
        });
    }
    std::string LastShown() {
        return prompts_.Shown().empty() ? std::string() : prompts_.Shown().back().text;
    }
};

TEST_F(ProjectCommandsSettingsTest, ProjectInformationKeepsTheRulesAnotherStationStoredMeanwhile) {
    MakeProject(1);
    CDBDoc& other = OtherStation("bob");
    // This station's copy is older than the file once bob stores his assignment rules.
    ASSERT_EQ(StoreAssignmentSettings(other, AssignmentSettings{2, carlId_, 3, carlId_}), dbNoError);

    ProjectInfoChoice answer;
    answer.name = "Ledger";
    answer.description = "first\r\nsecond";
    services_.recordWindows.projectInfoAnswers.Push(answer);
    Run(kProjectInfoCommand);

    std::unique_ptr<CProjectInfo> stored = StoredInfo();
    EXPECT_EQ(NameOf(*stored), "Ledger");
    EXPECT_EQ(stored->Description(), "first\rsecond");
    EXPECT_EQ(stored->NewDefectAssignment(), 2);
    EXPECT_EQ(stored->NewDefectAssignee(), carlId_);
    EXPECT_EQ(stored->AfterEventAssignment(), 3);
    EXPECT_EQ(stored->AfterEventAssignee(), carlId_);
    // The station now works by the rules the file holds.
    EXPECT_EQ(GetAssignmentSettings(Doc()), (AssignmentSettings{2, carlId_, 3, carlId_}));
    EXPECT_TRUE(prompts_.Shown().empty());

    // And the other way round: bob's rules, stored over the file, keep this station's name.
    ASSERT_EQ(StoreAssignmentSettings(other, AssignmentSettings{1, 0, 0, 0}), dbNoError);
    stored = StoredInfo();
    EXPECT_EQ(NameOf(*stored), "Ledger");
    EXPECT_EQ(stored->NewDefectAssignment(), 1);
}

TEST_F(ProjectCommandsSettingsTest, ProjectInformationThatCannotBeStoredIsToldAndNothingChanges) {
    MakeProject(1);
    Doc().ProjectInfo().SetName("Payroll");
    Doc().SaveProjectInfo();
    const std::vector<uint8_t> before = StoredBody(kMiscProjectInfo);

    ProjectInfoChoice answer;
    answer.name = "Ledger";
    answer.description = "changed";
    services_.recordWindows.projectInfoAnswers.Push(answer);
    FailProjectWrites();
    EXPECT_FALSE(Doc().EditProjectInfo());
    platform::SetWriteHook(nullptr);

    const std::string shown = LastShown();
    EXPECT_EQ(shown.rfind("Error ", 0), 0u) << shown;
    EXPECT_NE(shown.find(" occured while saving the project settings."), std::string::npos) << shown;
    EXPECT_EQ(StoredBody(kMiscProjectInfo), before);
    // The station's copy is the file's again, not the refused edit.
    EXPECT_EQ(NameOf(Doc().ProjectInfo()), "Payroll");
    EXPECT_NE(Doc().ProjectInfo().Description(), "changed");
}

TEST_F(ProjectCommandsSettingsTest, NumberingChoicesThatCannotBeStoredAreToldAndNotTaken) {
    MakeProject(1);
    const DefectNumberingSettings was = Doc().GetNumbering();
    const std::vector<uint8_t> before = StoredBody(kMiscDefectNumbering);

    DefectNumberingChoice answer;
    answer.submittedByUsers = !was.numberSubmitted;
    answer.importedFromFennick = was.numberFennickImports != 0;
    answer.importedViaMail = !was.numberMailImports;
    answer.nextNumber = 0;
    services_.recordWindows.numberingAnswers.Push(answer);
    FailProjectWrites();
    Run(kNumberingCommand);
    platform::SetWriteHook(nullptr);

    const std::string shown = LastShown();
    EXPECT_EQ(shown.rfind("Error ", 0), 0u) << shown;
    EXPECT_NE(shown.find(" occured while saving the project settings."), std::string::npos) << shown;
    EXPECT_EQ(StoredBody(kMiscDefectNumbering), before);
    EXPECT_EQ(Doc().GetNumbering(), was);

    // Stored, the choice is taken.
    services_.recordWindows.numberingAnswers.Push(answer);
    const size_t shownBefore = prompts_.Shown().size();
    Run(kNumberingCommand);
    EXPECT_EQ(prompts_.Shown().size(), shownBefore);
    EXPECT_EQ(Doc().GetNumbering().numberSubmitted, answer.submittedByUsers ? 1 : 0);
    EXPECT_NE(StoredBody(kMiscDefectNumbering), before);
}

TEST_F(ProjectCommandsSettingsTest, AnAutomaticLogInThatCannotBeRememberedIsTold) {
    MakeProject(1);
    preferences_.AutoLogin = 1;
    services_.loginDialogs.checker = [&](std::string_view name, std::string_view password, CUserRecord** user) {
        return Doc().GetAccessControl()->CheckLogin(name, password, user);
    };
    services_.loginDialogs.logonAttempts.push_back({"bob", kBobPassword});
    // The key store writes a new file beside it, then puts it in place; the project's own writes
    // go through.
    const std::string project = path_;
    platform::SetWriteHook([project](const platform::WriteHookCall& call) {
        if (call.path == project) return platform::WriteHookDecision{};
        return platform::WriteHookDecision{platform::WriteHookDecision::Fail, 0, 5};
    });
    Run(kLogInCommand);
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(Doc().GetCurrentUserId(), bobId_);
    EXPECT_EQ(LastShown(), "The preferences could not be saved.");

    // Remembered, nothing is said.
    const size_t shown = prompts_.Shown().size();
    services_.loginDialogs.logonAttempts.push_back({"carl", ""});
    Run(kLogInCommand);
    EXPECT_EQ(Doc().GetCurrentUserId(), carlId_);
    EXPECT_EQ(prompts_.Shown().size(), shown);
    char name[64];
    char password[64];
    preferences_.GetLastLogin(name, password);
    EXPECT_STREQ(name, "carl");
}

}  // namespace
