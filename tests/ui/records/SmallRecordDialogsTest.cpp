// The small dialogs of the defect commands: the number checks of Go To, Renumber and Numbering,
// Find's remembered text and choices, and Locked By's three texts.
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "platform/ModalDialog.h"
#include "support/ScriptedPromptService.h"
#include "support/qt/Driving.h"
#include "ui/records/SmallDialogs.h"

namespace {

using platform::kIdCancel;
using platform::kIdOk;
using platform::ModalDialog;

// Runs each small dialog directly, with no document behind it. Members set before DoModal become
// the contents of the controls, a queued script acts as the user while DoModal is running, and the
// members are compared afterwards. The number checks go through TryNumber, which types one entry,
// presses OK and reports both the message shown and whether the dialog accepted it. A rejected
// entry must leave the dialog open and its number unchanged.
constexpr char kRange[] = "Please enter an integer between 1 and 2147483647.";
constexpr char kPositive[] = "Please enter a positive integer.";
constexpr char kInteger[] = "Please enter an integer.";

// One row settles both expectations: a message means that text is shown and the dialog stays open,
// and null means no message and a dialog ended by OK.
struct NumberCase {
    const char* entry;
    const char* message;  // null: taken
};

// Runs dialog with the entry typed into field and OK pressed; the message it gave (empty for
// none) and whether OK ended it.
template <class Dialog>
std::string TryNumber(Dialog& dialog, int field, const char* entry, bool& ended) {
    // A new service for each call, so the first prompt in Shown() belongs to this entry and not to
    // an earlier one.
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // The dialog's complaint is a prompt for which nothing was scripted, so unscripted prompts
    // have to be allowed for it to go through.
    prompts.AllowUnscripted();
    prompts.OnModal([&](ModalDialog& modal) {
        modal.SetFieldText(field, entry);
        modal.PressButton(kIdOk);
        // An accepted entry has already ended the dialog. A rejected one keeps it open, and
        // DoModal would not return without the Cancel below.
        if (modal.IsEnded()) return;
        EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(field)) << "the focus is on the field";
        modal.PressButton(kIdCancel);
    });
    // Cancel also ends the dialog but gives kIdCancel, so ended is true only where OK was
    // accepted.
    ended = dialog.DoModal() == kIdOk;
    return prompts.Shown().empty() ? std::string() : prompts.Shown()[0].text;
}

TEST(SmallRecordDialogsTest, GoToAndRenumberTakeAPositiveDefectNumber) {
    // The message depends on where the entry fails. Empty text, letters and a minus sign do not
    // read as an unsigned number and give kPositive. 0 and 2147483648 do read as numbers but lie
    // outside 1 to 2147483647, so they give kRange. The accepted rows include both ends of the
    // range.
    const NumberCase cases[] = {
        {"", kPositive},       {"0", kRange},          {"2147483648", kRange},
        {"abc", kPositive},    {"-5", kPositive},      {"100001", nullptr},
        {"2147483647", nullptr}, {"1", nullptr},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.entry);
        {
            CGoToDefectDialog dialog;
            // A start value that no row enters, so a rejected entry that still changed the number
            // would be noticed.
            dialog.number = 7;
            bool ended = false;
            const std::string message = TryNumber(dialog, CGoToDefectDialog::kIdNumber, c.entry, ended);
            EXPECT_EQ(message, c.message != nullptr ? c.message : "");
            EXPECT_EQ(ended, c.message == nullptr);
            EXPECT_EQ(dialog.number, c.message == nullptr ? std::stoul(c.entry) : 7u);
        }
        {
            CRenumberDefectsDialog dialog;
            bool ended = false;
            const std::string message =
                TryNumber(dialog, CRenumberDefectsDialog::kIdNumber, c.entry, ended);
            EXPECT_EQ(message, c.message != nullptr ? c.message : "");
            EXPECT_EQ(ended, c.message == nullptr);
        }
    }
}

TEST(SmallRecordDialogsTest, NumberingReadsASignedNumberInTheSameRange) {
    // Reading a signed number changes two rows against the test above. -5 now reads as a number
    // and fails the range check, giving kRange, while 2147483648 is one more than a signed 32-bit
    // value can hold and gives kInteger.
    const NumberCase cases[] = {
        {"-5", kRange}, {"x", kInteger}, {"", kInteger}, {"0", kRange},
        {"2147483648", kInteger}, {"42", nullptr},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.entry);
        CDefectNumberingDialog dialog;
        bool ended = false;
        const std::string message = TryNumber(dialog, CDefectNumberingDialog::kIdNext, c.entry, ended);
        EXPECT_EQ(message, c.message != nullptr ? c.message : "");
        EXPECT_EQ(ended, c.message == nullptr);
        // The 1 is the dialog's initial number, which a rejected entry must not change. std::stoi
        // is evaluated only for accepted entries; for x it would throw.
        EXPECT_EQ(dialog.nextNumber, c.message == nullptr ? std::stoi(c.entry) : 1);
    }
}

TEST(SmallRecordDialogsTest, NumberingShowsAndReturnsItsFlags) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CDefectNumberingDialog dialog;
    EXPECT_EQ(dialog.submittedByUsers, 1);
    EXPECT_EQ(dialog.importedFromFennick, 1);
    EXPECT_EQ(dialog.importedViaMail, 1);
    // Each flag takes a different path: the first keeps its initial 1, this one is cleared before
    // the dialog opens, and the mail flag is cleared by a click inside it. The expected result is
    // 1, 0, 0.
    dialog.importedFromFennick = 0;
    dialog.nextNumber = 12;
    prompts.OnModal([](ModalDialog& modal) {
        EXPECT_EQ(modal.GetFieldText(CDefectNumberingDialog::kIdNext), "12");
        modal.PressButton(CDefectNumberingDialog::kIdMail);  // clears it
        modal.PressButton(kIdOk);
    });
    // A check box is pressed as a click: it toggles.
    ASSERT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.submittedByUsers, 1);
    EXPECT_EQ(dialog.importedFromFennick, 0);
    EXPECT_EQ(dialog.importedViaMail, 0);
    EXPECT_EQ(dialog.nextNumber, 12);
}

TEST(SmallRecordDialogsTest, FindShowsTheRememberedTextSelectedAndTypingReplacesIt) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CFindDefectsDialog dialog;
    EXPECT_EQ(dialog.field, -1);
    EXPECT_EQ(dialog.action, -1);
    dialog.text = "crash";
    dialog.field = 1;
    dialog.action = 2;
    // The script captures the dialog itself, because the focus, the selection and the combo box
    // items are read from its Qt widgets.
    prompts.OnModal([&](ModalDialog&) {
        auto* edit = dialog.GetDlgItem<QLineEdit>(CFindDefectsDialog::kIdText);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(dialog.focusWidget(), edit);
        // The whole remembered text must be selected, or typing would add to it and not replace
        // it: the result has to be hang alone.
        EXPECT_EQ(edit->selectedText(), "crash");
        auto* field = dialog.GetDlgItem<QComboBox>(CFindDefectsDialog::kIdField);
        ASSERT_EQ(field->count(), 2);
        EXPECT_EQ(field->itemText(0), "Summary");
        EXPECT_EQ(field->currentText(), "Description");
        TypeText(edit, "hang");
        // Moves action from 2 to 1, while field is not touched and must come back as the 1 it was
        // given.
        dialog.PressButton(CFindDefectsDialog::kIdView);
        dialog.PressButton(kIdOk);
    });
    ASSERT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.text, "hang");
    EXPECT_EQ(dialog.field, 1);
    EXPECT_EQ(dialog.action, 1);
}

TEST(SmallRecordDialogsTest, LockedByShowsExactlyItsThreeTexts) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CLockedByDialog dialog;
    EXPECT_TRUE(dialog.holder.empty() && dialog.time.empty() && dialog.date.empty());
    // Three different texts, so two of them landing in each other's fields would show. They are
    // expected back exactly as set, with no formatting by the dialog.
    dialog.holder = "alice";
    dialog.time = "10:15 AM";
    dialog.date = "3/4/26";
    prompts.OnModal([](ModalDialog& modal) {
        EXPECT_EQ(modal.Title(), "Locked By");
        EXPECT_EQ(modal.GetFieldText(CLockedByDialog::kIdHolder), "alice");
        EXPECT_EQ(modal.GetFieldText(CLockedByDialog::kIdTime), "10:15 AM");
        EXPECT_EQ(modal.GetFieldText(CLockedByDialog::kIdDate), "3/4/26");
        modal.PressButton(kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.holder, "alice");
}

}  // namespace
