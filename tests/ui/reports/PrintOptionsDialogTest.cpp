// The Print Options dialog offscreen: what each choice allows, and what each button answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QRadioButton>
#include <QWidget>

#include "ui/framework/lists/PrintOptionsDialog.h"

namespace {

// Opens the Print Options dialog with given members and checks which controls each choice enables,
// what the OK button is called and what the members hold afterwards. Members are set before Open,
// which fills the controls from them; the tests then click buttons and read the controls while the
// dialog is up. OK and Preview carry the controls back into the members, and Cancel does not. This
// helper counts a control that does not exist as disabled.
bool Enabled(const CPrintOptionsDialog& dialog, int id) {
    QWidget* control = dialog.GetDlgItem(id);
    return control != nullptr && control->isEnabled();
}

// The first two fields are what the dialog is given, the rest what it must show.
struct Case {
    int32_t hasSelection;
    int32_t choice;
    bool selectedOnlyEnabled;
    const char* button;
    bool previewEnabled;
    bool gridEnabled;
    bool pagesEnabled;
};

TEST(PrintOptionsDialogTest, EachChoiceEnablesItsControls) {
    // Selected Only depends on hasSelection alone. Choice 0 allows preview and grid lines, choice
    // 1 preview and separate pages, and choice 2 none of these, with the button renamed to Save. A
    // choice of -1 gives the same controls as 2.
    const std::vector<Case> cases = {
        {0, 0, false, "Print", true, true, false},  {1, 0, true, "Print", true, true, false},
        {0, 1, false, "Print", true, false, true},  {1, 1, true, "Print", true, false, true},
        {1, 2, true, "Save", false, false, false},  {0, -1, false, "Save", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hasSelection) + "/" + std::to_string(c.choice));
        CPrintOptionsDialog dialog;
        dialog.hasSelection = c.hasSelection;
        dialog.choice = c.choice;
        // Open returns while the dialog is still up, so the controls can be examined from here
        // without a modal script. Dismiss then takes the dialog down.
        dialog.Open();
        EXPECT_EQ(dialog.windowTitle(), "Print Options");
        EXPECT_EQ(Enabled(dialog, CPrintOptionsDialog::kIdSelectedOnly), c.selectedOnlyEnabled);
        EXPECT_EQ(dialog.GetDlgItemText(platform::kIdOk), c.button);
        EXPECT_EQ(Enabled(dialog, CPrintOptionsDialog::kIdPreview), c.previewEnabled);
        EXPECT_EQ(Enabled(dialog, CPrintOptionsDialog::kIdGridLines), c.gridEnabled);
        EXPECT_EQ(Enabled(dialog, CPrintOptionsDialog::kIdSeparatePages), c.pagesEnabled);
        dialog.Dismiss();
    }
}

TEST(PrintOptionsDialogTest, ClickingAChoiceSwitchesTheControls) {
    CPrintOptionsDialog dialog;
    dialog.choice = 0;
    dialog.Open();
    // The controls must follow the click at once, before any button ends the dialog, and must come
    // back when the list choice is clicked again.
    dialog.GetDlgItem<QAbstractButton>(CPrintOptionsDialog::kIdFromTemplate)->click();
    EXPECT_EQ(dialog.GetDlgItemText(platform::kIdOk), "Save");
    EXPECT_FALSE(Enabled(dialog, CPrintOptionsDialog::kIdPreview));
    EXPECT_FALSE(Enabled(dialog, CPrintOptionsDialog::kIdGridLines));
    dialog.GetDlgItem<QAbstractButton>(CPrintOptionsDialog::kIdAsList)->click();
    EXPECT_EQ(dialog.GetDlgItemText(platform::kIdOk), "Print");
    EXPECT_TRUE(Enabled(dialog, CPrintOptionsDialog::kIdGridLines));
    dialog.Dismiss();
}

TEST(PrintOptionsDialogTest, PreviewAnswers1301WithTheChoicesTaken) {
    CPrintOptionsDialog dialog;
    dialog.choice = 0;
    dialog.hasSelection = 1;
    dialog.Open();
    // This click has to come first: Separate Pages is disabled under choice 0, and Qt ignores
    // click() on a disabled button.
    dialog.GetDlgItem<QAbstractButton>(CPrintOptionsDialog::kIdAsDetail)->click();
    dialog.GetDlgItem<QAbstractButton>(CPrintOptionsDialog::kIdSeparatePages)->click();
    dialog.GetDlgItem<QAbstractButton>(CPrintOptionsDialog::kIdSelectedOnly)->click();
    ASSERT_TRUE(dialog.PressButton(CPrintOptionsDialog::kIdPreview));
    EXPECT_TRUE(dialog.IsEnded());
    // Preview ends the dialog as OK does but with its own id as the result, so the caller can tell
    // the two apart while the choices are taken over in both cases.
    EXPECT_EQ(dialog.Result(), CPrintOptionsDialog::kIdPreview);
    EXPECT_EQ(dialog.choice, 1);
    EXPECT_EQ(dialog.separatePages, 1);
    EXPECT_EQ(dialog.selectedOnly, 1);
    EXPECT_EQ(dialog.gridLines, 0);
}

TEST(PrintOptionsDialogTest, PrintWithoutASelectionAnswersSelectedOnlyZero) {
    CPrintOptionsDialog dialog;
    dialog.choice = 0;
    dialog.selectedOnly = 1;  // remembered, but the list has no selection now
    // hasSelection is not set here, so the remembered 1 belongs to a control that cannot be used.
    // OK must answer 0, or the caller would print a selection that does not exist.
    dialog.Open();
    ASSERT_TRUE(dialog.PressButton(platform::kIdOk));
    EXPECT_EQ(dialog.Result(), platform::kIdOk);
    EXPECT_EQ(dialog.selectedOnly, 0);
}

TEST(PrintOptionsDialogTest, CancelLeavesTheMembers) {
    CPrintOptionsDialog dialog;
    dialog.choice = 1;
    dialog.separatePages = 1;
    dialog.gridLines = 1;
    dialog.Open();
    // Switching to the list first enables Grid Lines, which choice 1 keeps disabled. The next
    // click then really changes a control, so Cancel has two changes to discard.
    dialog.GetDlgItem<QAbstractButton>(CPrintOptionsDialog::kIdAsList)->click();
    dialog.GetDlgItem<QAbstractButton>(CPrintOptionsDialog::kIdGridLines)->click();
    ASSERT_TRUE(dialog.PressButton(platform::kIdCancel));
    EXPECT_EQ(dialog.Result(), platform::kIdCancel);
    EXPECT_EQ(dialog.choice, 1);
    EXPECT_EQ(dialog.separatePages, 1);
    EXPECT_EQ(dialog.gridLines, 1);
}

}  // namespace
