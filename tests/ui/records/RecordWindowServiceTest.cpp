// The record windows as the records and the document reach them: openers by kind, the Re-Assign
// Name dialog, and the small dialogs' choices mapped to and from the seam's values.
#include <string>
#include <vector>

#include <QComboBox>

#include <gtest/gtest.h>

#include "platform/ModalDialog.h"
#include "records/defects/ListItem.h"
#include "support/ScriptedPromptService.h"
#include "ui/records/DemoDocument.h"
#include "ui/records/RecordWindows.h"
#include "ui/records/SmallDialogs.h"

namespace {

using platform::kIdCancel;
using platform::kIdOk;
using platform::ModalDialog;

// Drives CRecordWindows the way its callers do. A request goes to the opener set for its kind and
// answers false if there is none; setting nullptr takes an opener away again. The small dialogs
// run through the Run methods, which take their starting values by reference, write the user's
// choice back on OK and leave it alone on Cancel. Each run blocks until its dialog ends, so the
// script that answers it must be queued beforehand.
TEST(RecordWindowServiceTest, AKindWithoutAnOpenerOpensNothing) {
    CRecordWindows windows;
    RecordWindowRequest request;
    request.kind = RecordWindowKind::kUser;
    EXPECT_FALSE(windows.OpenRecordWindow(request));

    std::vector<RecordWindowKind> asked;
    windows.SetOpener(RecordWindowKind::kUser, [&](const RecordWindowRequest& r) {
        asked.push_back(r.kind);
        return true;
    });
    EXPECT_TRUE(windows.OpenRecordWindow(request));
    request.kind = RecordWindowKind::kDefect;
    EXPECT_FALSE(windows.OpenRecordWindow(request));
    windows.SetOpener(RecordWindowKind::kUser, nullptr);
    request.kind = RecordWindowKind::kUser;
    EXPECT_FALSE(windows.OpenRecordWindow(request));
    EXPECT_EQ(asked, std::vector<RecordWindowKind>{RecordWindowKind::kUser});
}

TEST(RecordWindowServiceTest, SmallDialogChoicesCountFromOneOutsideAndFromZeroInside) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CRecordWindows windows;

    // The 2 given for whereToLook shows as Description, which is index 1 in the dialog's own list,
    // and comes back as 2. Pressing Select replaces the 3 in whatToDo with 1, the dialog's index 0
    // plus one.
    FindDefectsChoice find{"crash", 2, 3};
    prompts.OnModal([](ModalDialog& modal) {
        EXPECT_EQ(modal.GetFieldText(CFindDefectsDialog::kIdText), "crash");
        EXPECT_EQ(modal.GetFieldText(CFindDefectsDialog::kIdField), "Description");
        modal.PressButton(CFindDefectsDialog::kIdSelect);
        modal.PressButton(kIdOk);
    });
    ASSERT_TRUE(windows.RunFindDefectsDialog(find));
    EXPECT_EQ(find.whereToLook, 2);
    EXPECT_EQ(find.whatToDo, 1);

    // The same variable carries the number in and out: 12 must appear in the field, and the typed
    // 100001 must replace it.
    int32_t number = 12;
    prompts.OnModal([](ModalDialog& modal) {
        EXPECT_EQ(modal.GetFieldText(CGoToDefectDialog::kIdNumber), "12");
        modal.SetFieldText(CGoToDefectDialog::kIdNumber, "100001");
        modal.PressButton(kIdOk);
    });
    ASSERT_TRUE(windows.RunGoToDefectDialog(number));
    EXPECT_EQ(number, 100001);

    // The first two flags differ, so mixing them up on the way in or out would show.
    DefectNumberingChoice numbering{true, false, true, 8};
    prompts.OnModal([](ModalDialog& modal) {
        EXPECT_EQ(modal.GetFieldText(CDefectNumberingDialog::kIdNext), "8");
        modal.SetFieldText(CDefectNumberingDialog::kIdNext, "20");
        modal.PressButton(kIdOk);
    });
    ASSERT_TRUE(windows.RunDefectNumberingDialog(numbering));
    EXPECT_TRUE(numbering.submittedByUsers);
    EXPECT_FALSE(numbering.importedFromFennick);
    EXPECT_EQ(numbering.nextNumber, 20u);

    // Cancel must answer false and leave the 7 in place.
    uint32_t start = 7;
    prompts.OnModal([](ModalDialog& modal) { modal.PressButton(kIdCancel); });
    EXPECT_FALSE(windows.RunRenumberDefectsDialog(start));
    EXPECT_EQ(start, 7u);
}

// Member order matters: dir_ comes before the demo document made in it, and prompts_ before the
// scope object that installs it. Destruction runs the other way, so the service is uninstalled
// before it is destroyed.
class SmallRecordDialogsReassignTest : public testing::Test {
protected:
    SmallRecordDialogsReassignTest() : installed_(prompts_) {}
    TempDir dir_;
    DemoDocument demo_{dir_};
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
};

TEST_F(SmallRecordDialogsReassignTest, ListsWhatIsNotLeftOutWithTheFirstChosen) {
    CRecordTable& types = *demo_.Doc().GetTable(FourCharCode("type"));
    ASSERT_GE(types.Count(), 2u);
    // RecordAt counts from one, so 1 is the first record and Count() is the last valid position.
    CRecord* first = types.RecordAt(1);
    std::vector<CRecord*> leaveOut = {first};
    std::string expected;
    types.RecordAt(2)->GetName(expected);
    CRecordWindows windows;
    // Starts at 99 so that the check after OK shows the dialog wrote the chosen id. With the first
    // type left out, the second heads the list and is preselected, so OK alone picks it.
    uint32_t chosen = 99;
    prompts_.OnModal([&](ModalDialog& modal) {
        EXPECT_EQ(modal.Title(), "Re-Assign Name");
        EXPECT_EQ(modal.GetFieldText(CReassignNameDialog::kIdMessage), "Pick one.");
        EXPECT_EQ(modal.GetFieldText(CReassignNameDialog::kIdLabel), "New name:");
        EXPECT_EQ(modal.GetFieldText(CReassignNameDialog::kIdList), expected);
        modal.PressButton(kIdOk);
    });
    EXPECT_EQ(windows.RunReassignNameDialog(demo_.Doc(), types, leaveOut, chosen, "Pick one.",
                                            "New name:"),
              kIdOk);
    EXPECT_EQ(chosen, types.RecordAt(2)->Id());

    // Everything left out: an empty list, and OK gives 0.
    std::vector<CRecord*> all;
    for (uint32_t n = 1; n <= types.Count(); ++n) all.push_back(types.RecordAt(n));
    prompts_.OnModal([](ModalDialog& modal) {
        EXPECT_EQ(modal.GetFieldText(CReassignNameDialog::kIdList), "");
        modal.PressButton(kIdOk);
    });
    EXPECT_EQ(windows.RunReassignNameDialog(demo_.Doc(), types, all, chosen, "", ""), kIdOk);
    EXPECT_EQ(chosen, 0u);

    // Set to 5 because the previous run left 0, which could not be told apart from a Cancel that
    // cleared the value.
    chosen = 5;
    prompts_.OnModal([](ModalDialog& modal) { modal.PressButton(kIdCancel); });
    EXPECT_EQ(windows.RunReassignNameDialog(demo_.Doc(), types, leaveOut, chosen, "", ""),
              kIdCancel);
    EXPECT_EQ(chosen, 5u);
    // Leaving records out only filters what the dialog lists: the same object is still at position
    // 1 of the table.
    EXPECT_EQ(types.RecordAt(1), first) << "the source keeps its records";
}

}  // namespace
