// The test configuration window over a copy of the demo project: capture from a described
// machine, the name checks, view mode, saving and the message other stations read, and the pages'
// looks.
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "document/DBDoc.h"
#include "fakes/FakeMachineInfo.h"
#include "records/project/SystemRecord.h"
#include "ui/records/ConfigPages.h"
#include "ui/records/SystemForm.h"
#include "StationWindowsFixture.h"

namespace {

constexpr uint32_t kScfg = FourCharCode("scfg");

// Opens configuration windows through the station fixture and reaches into their forms. The form
// belongs to its frame, so a pointer from OpenConfig is good just while that window is open.
class ConfigWindowTest : public StationWindowsFixture {
protected:
    CSystemForm* OpenConfig(RecordWindowMode mode, std::vector<CRecord*> configurations) {
        // Answers null both when the window does not open and when the newest frame is of another
        // kind, so callers assert on the result before using it.
        if (!Open(RecordWindowKind::kTestConfig, mode, std::move(configurations))) return nullptr;
        CSystemFrame* frame = LastFrame<CSystemFrame>();
        return frame != nullptr ? &frame->SystemForm() : nullptr;
    }
    CSystemRecord* Named(const char* name) {
        // The cast rests on the lookup being limited to the configuration type; a name that is not
        // found stays null.
        return static_cast<CSystemRecord*>(Doc().FindRecordByName(kScfg, name));
    }
    static std::string Text(CConfigPages& config, int id) {
        return config.Edit(id)->text().toStdString();
    }
    void Capture(CSystemForm& form) {
        // The page with the button is chosen first, then the button is clicked as a user would. Qt
        // ignores click() on a disabled button, so this has an effect just in windows that allow
        // editing.
        form.SelectTab(CSystemForm::kPageCpu);
        form.Config().CaptureButton()->click();
    }

    // Stands for the computer being captured. Tests change its fields between captures, and the
    // next capture shows the new values.
    fakes::FakeMachineInfo machine_;
};

TEST_F(ConfigWindowTest, CaptureNamesThePrinterAloneOrClearsItAndLeavesTypedFieldsAlone) {
    CSystemForm* form = OpenConfig(RecordWindowMode::kAdd, {});
    ASSERT_NE(form, nullptr);
    CConfigPages& config = form->Config();
    // Typed before the capture, to show at the end that these three fields are not overwritten.
    config.Edit(CConfigPages::kIdModel)->setText("OptiPlex 7010");
    config.Edit(CConfigPages::kIdBrand)->setText("Dell");
    config.Edit(CConfigPages::kIdCpuSpeed)->setText("3400");
    // The printer text holds a name, a driver and a port divided by commas; the window keeps the
    // part before the first comma, "Laser 5".
    machine_.printer = "Laser 5,winspool,LPT1:";
    machine_.cpu = "Zorp Quantum 9";
    Capture(*form);
    EXPECT_TRUE(config.Box(CConfigPages::kIdPrinter)->isChecked());
    EXPECT_EQ(Text(config, CConfigPages::kIdPrinterModel), "Laser 5");
    // The system, its version and the memory are not set by this test, so these values are the
    // fake's defaults.
    EXPECT_EQ(Text(config, CConfigPages::kIdOperatingSystem), machine_.os);
    EXPECT_EQ(Text(config, CConfigPages::kIdOsVersion), "6.1");
    EXPECT_EQ(Text(config, CConfigPages::kIdCpuType), "Zorp Quantum 9")
        << "an unknown processor shows its model name, not the version";
    EXPECT_EQ(Text(config, CConfigPages::kIdRam), "64");
    EXPECT_EQ(Text(config, CConfigPages::kIdModel), "OptiPlex 7010");
    EXPECT_EQ(Text(config, CConfigPages::kIdBrand), "Dell");
    EXPECT_EQ(Text(config, CConfigPages::kIdCpuSpeed), "3400");

    // With no printer reported, the second capture must undo what the first one filled in: the
    // tick and the model name.
    machine_.printer.clear();
    Capture(*form);
    EXPECT_FALSE(config.Box(CConfigPages::kIdPrinter)->isChecked());
    EXPECT_EQ(Text(config, CConfigPages::kIdPrinterModel), "");
}

TEST_F(ConfigWindowTest, MemoryIsRoundedUpHereAndCutInThePersonWindowsAndLongTextsAreCut) {
    struct Case {
        uint64_t bytes;
        CConfigPages::RamRounding rounding;
        const char* shown;
    };
    const uint64_t mb = 1048576;
    // 64 MB less half a megabyte is 63.5 MB, shown as 64 when rounded up and 63 when cut. An exact
    // 64 MB is the same both ways, and a single byte above 16384 MB already rounds up to 16385.
    const Case cases[] = {
        {64 * mb - mb / 2, CConfigPages::RamRounding::kRoundUp, "64"},
        {64 * mb - mb / 2, CConfigPages::RamRounding::kTruncate, "63"},
        {64 * mb, CConfigPages::RamRounding::kRoundUp, "64"},
        {64 * mb, CConfigPages::RamRounding::kTruncate, "64"},
        {16384 * mb + 1, CConfigPages::RamRounding::kRoundUp, "16385"},
    };
    CSystemForm* form = OpenConfig(RecordWindowMode::kAdd, {});
    ASSERT_NE(form, nullptr);
    for (const Case& c : cases) {
        machine_.ramBytes = c.bytes;
        form->Config().CaptureMachineInfo(c.rounding);
        EXPECT_EQ(Text(form->Config(), CConfigPages::kIdRam), c.shown) << c.bytes;
    }
    // A 40-character processor name keeps the field's 32; "é" is not split.
    machine_.cpu = std::string(31, 'x') + "\xC3\xA9" + "yyyyyyy";
    // Sends the capture event straight to the form, without going through the button.
    form->OnFormEvent(CConfigPages::kEventCapture, 0);
    EXPECT_EQ(Text(form->Config(), CConfigPages::kIdCpuType), std::string(31, 'x'));
}

TEST_F(ConfigWindowTest, NamesMustBeGivenAndDifferTrimmedWithoutCaseFromLiveOthers) {
    CSystemRecord* server = Named("Build server");
    ASSERT_NE(server, nullptr);
    CSystemRecord* laptop = Named("Travel laptop");
    ASSERT_NE(laptop, nullptr);
    // A deleted record no longer holds its name, which is why "travel laptop" is accepted below.
    // The mark is taken back at the end of the test.
    laptop->SetDeleted(true);
    struct Case {
        RecordWindowMode mode;
        const char* name;
        const char* message;  // null: accepted
    };
    const char* kMissing =
        "Please enter a unique name for this test configuration to disinguish it from other "
        "configurations.";
    const char* kTaken =
        "A test configuration with this name already exists, please enter a unique name.";
    // Blank names count as missing, and case and outer spaces are ignored when comparing. In edit
    // mode the record is not compared with itself, so "Build Server" is accepted for Build server
    // while another record's name is refused.
    const Case cases[] = {
        {RecordWindowMode::kAddSingle, "", kMissing},
        {RecordWindowMode::kAddSingle, "   ", kMissing},
        {RecordWindowMode::kAddSingle, "build SERVER", kTaken},
        {RecordWindowMode::kAddSingle, "  Build server ", kTaken},
        {RecordWindowMode::kAddSingle, "Build server 2", nullptr},
        {RecordWindowMode::kAddSingle, "travel laptop", nullptr},
        {RecordWindowMode::kEdit, "Build Server", nullptr},
        {RecordWindowMode::kEdit, "Office desktop", kTaken},
    };
    for (const Case& c : cases) {
        std::vector<CRecord*> records;
        // Only the edit case hands over a record; the adding cases open with an empty list.
        if (c.mode == RecordWindowMode::kEdit) records.push_back(server);
        CSystemForm* form = OpenConfig(c.mode, records);
        ASSERT_NE(form, nullptr);
        form->NameEdit()->setText(c.name);
        // Prompts pile up over the cases, so each one is measured against the count before it.
        const size_t shown = prompts_.Shown().size();
        // An answer is scripted just where a message is due, so none is left over for a later
        // case.
        if (c.message != nullptr) prompts_.Expect(platform::PromptAnswer::Ok);
        EXPECT_EQ(form->Validate(), c.message == nullptr) << c.name;
        if (c.message != nullptr) {
            ASSERT_EQ(prompts_.Shown().size(), shown + 1) << c.name;
            EXPECT_EQ(prompts_.Shown().back().text, c.message) << c.name;
        }
        // The window is closed before the next case opens its own. Settle follows so that the
        // closing is finished by then.
        form->OnCancel();
        Settle();
    }
    laptop->SetDeleted(false);
}

TEST_F(ConfigWindowTest, ViewModeDisablesTheNameEveryFieldAndCapture) {
    CSystemRecord* server = Named("Build server");
    CSystemForm* form = OpenConfig(RecordWindowMode::kView, {server});
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(LastFrame<CSystemFrame>()->windowTitle().toStdString(), "View Test Config");
    EXPECT_FALSE(form->NameEdit()->isEnabled());
    QWidget* cpu = form->Page(CSystemForm::kPageCpu);
    // isEnabledTo looks at the control and its parents below the page, so the answer does not
    // depend on whether the page itself or the window around it is enabled.
    EXPECT_FALSE(form->Config().CaptureButton()->isEnabledTo(cpu));
    EXPECT_FALSE(form->Config().Edit(CConfigPages::kIdModel)->isEnabledTo(cpu));
    QWidget* peripherals = form->Page(CSystemForm::kPagePeripherals);
    EXPECT_FALSE(form->Config().Box(CConfigPages::kIdCdRom)->isEnabledTo(peripherals));
    EXPECT_FALSE(form->Config().OtherHardware()->isEnabledTo(peripherals));
    // Disabled fields must still show the record's values.
    EXPECT_EQ(Text(form->Config(), CConfigPages::kIdBrand), "HP");

    // The counterpart in edit mode, which shows that the same check can succeed and that view mode
    // is what disabled the button.
    CSystemForm* edit = OpenConfig(RecordWindowMode::kEdit, {Named("Office desktop")});
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->Config().CaptureButton()->isEnabledTo(edit->Page(CSystemForm::kPageCpu)));
}

TEST_F(ConfigWindowTest, AnEditIsStoredWholeAndPostedOnlyWhenSomethingChanged) {
    CSystemRecord* server = Named("Build server");
    CSystemForm* form = OpenConfig(RecordWindowMode::kEdit, {server});
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(LastFrame<CSystemFrame>()->windowTitle().toStdString(), "Edit Test Config");
    // Filling the fields from the record must not count as a change; the first tick below must.
    EXPECT_FALSE(form->IsModified());
    CConfigPages& config = form->Config();
    config.Box(CConfigPages::kIdModem)->setChecked(true);
    EXPECT_TRUE(form->IsModified());
    config.Edit(CConfigPages::kIdModemModel)->setText("Hayes 28.8");
    config.Edit(CConfigPages::kIdHardDiskSize)->setText("512");
    config.Box(CConfigPages::kIdMultipleMonitors)->setChecked(true);
    config.OtherHardware()->setPlainText("SCSI card\nTape drive");
    form->OnOK();
    Settle();
    EXPECT_EQ(LastFrame<CSystemFrame>(), nullptr);
    // Read back from the store and parsed into a record of its own, so the checks below see what
    // was written and not the object the form worked on.
    const std::vector<uint8_t> body = Stored(kScfg, server->Id());
    ASSERT_FALSE(body.empty());
    CSystemRecord stored(nullptr, body.data(), body.size());
    bool modem = false;
    std::string text;
    stored.GetModem(modem, text);
    EXPECT_TRUE(modem);
    EXPECT_EQ(text, "Hayes 28.8");
    stored.GetHardDiskSize(text);
    EXPECT_EQ(text, "512");
    EXPECT_TRUE(stored.HasMultipleMonitors());
    stored.GetOtherHardware(text);
    // Line breaks typed as "\n" are stored as "\r".
    EXPECT_EQ(text, "SCSI card\rTape drive");
    // The brand was not touched in the window. It must survive, because the record is written as a
    // whole.
    stored.GetBrand(text);
    EXPECT_EQ(text, "HP");
    // Five controls were changed, yet the other station gets one message for the record. Reading
    // also empties its queue, which the check for no messages at the end relies on.
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{kRecordChangedMessage, kScfg, server->Id()}}));

    // Unchanged: OK writes nothing and posts nothing.
    form = OpenConfig(RecordWindowMode::kEdit, {server});
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->IsModified());
    form->OnOK();
    Settle();
    EXPECT_TRUE(AliceReads().empty());
}

TEST_F(ConfigWindowTest, NewTestConfigAddsOneAndStartsEmpty) {
    Doc().OnNewTestConfig();
    CSystemFrame* frame = LastFrame<CSystemFrame>();
    ASSERT_NE(frame, nullptr);
    CSystemForm& form = frame->SystemForm();
    EXPECT_EQ(frame->windowTitle().toStdString(), "Add Test Config");
    EXPECT_EQ(form.NameEdit()->text().toStdString(), "");
    EXPECT_FALSE(form.Config().Box(CConfigPages::kIdPrinter)->isChecked());
    // The frame may not be made lower than its pane, or the lower part of a page would be cut off.
    EXPECT_GE(frame->minimumHeight(), form.PaneSize().height());
    Grab(frame, "config-cpu");
    form.SelectTab(CSystemForm::kPagePeripherals);
    Grab(frame, "config-peripherals");
    // Taken before OK, so the test does not depend on how many configurations the project starts
    // with.
    const uint32_t before = Doc().TestConfigs().Count();
    form.NameEdit()->setText("Lab box");
    form.Config().Edit(CConfigPages::kIdRam)->setText("16384");
    form.OnOK();
    ASSERT_EQ(Doc().TestConfigs().Count(), before + 1);
    CSystemRecord* added = Named("Lab box");
    ASSERT_NE(added, nullptr);
    std::string ram;
    added->GetRam(ram);
    EXPECT_EQ(ram, "16384");
    // After OK in add mode the window stays open for another entry, so the form reference is still
    // valid here and its fields must be empty again.
    EXPECT_EQ(form.NameEdit()->text().toStdString(), "") << "cleared for the next one";
    EXPECT_EQ(form.Config().Edit(CConfigPages::kIdRam)->text().toStdString(), "");
}

}  // namespace
