// The Add/Edit List Item dialog: its title, prompt and selected name at opening, the name's
// byte limit, and what OK and Cancel give back.
#include <string>

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "platform/ModalDialog.h"
#include "platform/PromptService.h"
#include "support/ScriptedPromptService.h"
#include "support/qt/Driving.h"
#include "ui/framework/ListItemDialog.h"

namespace {

using platform::kIdCancel;
using platform::kIdOk;
using platform::ModalDialog;

// The handler given to OnModal runs while DoModal is open, so it must be registered first, and it
// has to press a button to end the dialog. Title, prompt and name are plain members filled in
// before opening; name is also where the result is read afterwards.
TEST(AppDialogsListItemTest, OpensTitledWithThePromptAndTheWholeNameSelected) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CListItemDialog dialog;
    dialog.title = "Edit Defect Priority";
    dialog.prompt = "Enter a unique name for this item.";
    dialog.name = "High";
    prompts.OnModal([&](ModalDialog& modal) {
        EXPECT_EQ(modal.Title(), "Edit Defect Priority");
        EXPECT_EQ(modal.GetFieldText(CListItemDialog::kIdPrompt), "Enter a unique name for this item.");
        auto* edit = dialog.GetDlgItem<QLineEdit>(CListItemDialog::kIdName);
        ASSERT_NE(edit, nullptr);
        // focusWidget() tells which child would have the focus, so this does not depend on the
        // window being active.
        EXPECT_EQ(dialog.focusWidget(), edit);
        EXPECT_EQ(edit->selectedText(), "High");
        // Typing replaces the selected name.
        TypeText(edit, "Urgent");
        modal.PressButton(kIdOk);
    });
    ASSERT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.name, "Urgent");
    // With a title set the dialog reports its ordinary help topic; the cancel test below covers
    // the one without.
    EXPECT_EQ(dialog.HelpContext(), CListItemDialog::kHelpContext);
}

TEST(AppDialogsListItemTest, TheNameIsCutTo32BytesAtACharacterBoundary) {
    struct Case {
        std::string typed;
        std::string kept;
    };
    const std::string a32(32, 'a');
    // The limit counts bytes: 35 typed bytes keep 32, but 31 letters and a two-byte one make 33
    // and keep only 31.
    const Case cases[] = {
        {a32, a32},
        {a32 + "bcd", a32},
        // 31 bytes then a two-byte letter: it does not fit and is left out whole.
        {std::string(31, 'a') + "\xC3\xA9", std::string(31, 'a')},
        {"  Low  ", "  Low  "},  // spaces are the caller's to remove
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedPromptService prompts;
        ScopedPromptService installed(prompts);
        // A new dialog for each case, so no name is carried over from the case before.
        CListItemDialog dialog;
        prompts.OnModal([&](ModalDialog& modal) {
            TypeText(dialog.GetDlgItem<QLineEdit>(CListItemDialog::kIdName), QString::fromUtf8(c.typed));
            modal.PressButton(kIdOk);
        });
        ASSERT_EQ(dialog.DoModal(), kIdOk);
        EXPECT_EQ(dialog.name, c.kept);
    }
}

TEST(AppDialogsListItemTest, CancelKeepsTheNameAndAnUntitledDialogHasItsOwnHelpTopic) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CListItemDialog dialog;
    dialog.name = "Medium";
    prompts.OnModal([&](ModalDialog& modal) {
        // The field does change here; only OK copies it back into name, so "Medium" must survive.
        modal.SetFieldText(CListItemDialog::kIdName, "Other");
        modal.PressButton(kIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    EXPECT_EQ(dialog.name, "Medium");
    EXPECT_EQ(dialog.HelpContext(), CListItemDialog::kHelpContextUntitled);
}

TEST(AppDialogsListItemTest, HeadlessTheDialogCancelsUnshown) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // No handler is registered: within this scope DoModal returns Cancel by itself instead of
    // waiting for a button.
    platform::NonInteractiveScope headless;
    CListItemDialog dialog;
    dialog.name = "Keep";
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    EXPECT_EQ(dialog.name, "Keep");
}

}  // namespace
