// Opening a project and confirming the Options sheet unchanged, while the project file fails one
// read, every read of the two in turn. The sheet shows what the file holds or the project does
// not open: an OK the user made without a change stores no settings record other than it was.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/options/OptionsSheet.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "platform/ModalDialog.h"
#include "support/ProjectFileFacts.h"
#include "support/ReadFaults.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "ui/framework/RecordPopup.h"

namespace {

using platform::kIdOk;
using platform::ModalDialog;
using namespace options;

class OptionSheetReadsTest : public testing::TestWithParam<int16_t> {
protected:
    void SetUp() override {
        setenv("KORRIN_REGISTRY", dir_.File("registry").c_str(), 1);
        RegisterFrameworkControlClasses();
        preferences_.LoadPreferences();
        prompts_.AllowUnscripted();
    }

    // A project whose settings records all differ from a new project's, in the form the sheet
    // shows and stores them (the report fonts named, sizes the lists offer), closed.
    void MakeSettledProject(int16_t secured, const std::string& file) {
        CDBDoc document(clock_);
        ASSERT_TRUE(document.CreateProject(file, secured));
        document.SetPop3Host("pop.example.com");
        document.SetPop3Account("bugs");
        document.SetAckMailSubmitter(false);
        document.SetMailImportInterval(4);
        ASSERT_EQ(document.SaveMailImportSettings(), dbNoError);
        DefectNumberingSettings numbering;
        numbering.numberFennickImports = 0;
        numbering.numberTextImports = 0;
        document.SetNumbering(numbering);
        ASSERT_EQ(document.SaveDefectNumberingSettings(), dbNoError);
        if (secured == 0) {
            document.SetReportFonts({ReportFont{"Arial", 11}, ReportFont{"Arial", 12},
                                     ReportFont{"Arial", 10}});
            ASSERT_EQ(document.SetDefectListFilter(7), dbNoError);
        }
        document.Close();
    }

    // Opens file as admin; with opened, the Options sheet confirmed without a change.
    bool OpenThenOk(CDBDoc& document, const std::string& file) {
        if (!document.OpenProject(file, "admin", "")) return false;
        prompts_.OnModal([](ModalDialog& dialog) { dialog.PressButton(kIdOk); });
        EXPECT_TRUE(RunOptions(preferences_, &document, nullptr));
        return true;
    }

    std::string CopyOf(const std::string& from, const std::string& name) {
        const std::string to = dir_.File(name);
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    TempDir dir_;
    platform::ManualClock clock_;
    fakes::FakeServices services_;
    CPreferences preferences_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
};

TEST_P(OptionSheetReadsTest, AnUnchangedOkAfterAnOpeningThatFailedOneReadStoresNoDefaults) {
    const int16_t secured = GetParam();
    const std::string pristine = dir_.File("Pristine.knr");
    MakeSettledProject(secured, pristine);
    ASSERT_FALSE(HasFatalFailure());
    const ProjectFileFacts before = ReadProjectFileFacts(pristine);
    ASSERT_EQ(before.misc.count(kMiscMailImport), 1u);

    // The control: nothing fails, the sheet stores what it showed, and that is what was stored.
    size_t reads = 0;
    {
        const std::string file = CopyOf(pristine, "Control.knr");
        CDBDoc document(clock_);
        reads = CountReads([&] { EXPECT_TRUE(OpenThenOk(document, file)); });
        document.Close();
        EXPECT_TRUE(prompts_.Shown().empty());
        const ProjectFileFacts after = ReadProjectFileFacts(file);
        ASSERT_EQ(after.misc, before.misc) << "'misc' " << DifferingMisc(before, after);
    }
    ASSERT_GT(reads, 20u);

    RecordProperty("read_points", static_cast<int>(reads));
    SweepFindings found;
    for (size_t k = 0; k < reads; ++k) {
        const std::string file = CopyOf(pristine, "Run.knr");
        const size_t toldFrom = prompts_.Shown().size();
        bool opened = false;
        {
            CDBDoc document(clock_);
            {
                ReadFaults fault = ReadFaults::Once(k);
                opened = OpenThenOk(document, file);
            }
            if (opened) document.Close();
        }
        found.Expect(opened || prompts_.Shown().size() > toldFrom, k, "failed to open untold");
        const ProjectFileFacts after = ReadProjectFileFacts(file);
        found.Expect(after.misc == before.misc, k,
                     "'misc' " + DifferingMisc(before, after) + " written over");
        found.Expect(after.locksEntered == 0, k, "a record lock left");
    }
    EXPECT_TRUE(found.Empty()) << found.Summary(reads);
}

INSTANTIATE_TEST_SUITE_P(SharedAndSingleUser, OptionSheetReadsTest, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int16_t>& info) {
                             return info.param != 0 ? "Shared" : "SingleUser";
                         });

}  // namespace
