// The Attachment Settings dialog over a copy of the demo project: the choice shown, the folder
// controls and the explanation following the buttons, and OK's checks of the folder name.
#include <string>

#include <QWidget>

#include <gtest/gtest.h>

#include "app/dialogs/AppRecordWindows.h"
#include "app/dialogs/AttachmentPrefsDialog.h"
#include "fakes/FakeServices.h"
#include "platform/File.h"
#include "platform/ModalDialog.h"
#include "platform/StringTable.h"
#include "support/ScriptedPromptService.h"
#include "ui/records/DemoDocument.h"

namespace {

using platform::kIdOk;
using platform::ModalDialog;
using Dialog = CAttachmentPrefsDlg;

std::string Text(uint32_t id) { return std::string(platform::LoadString(id).value_or("?")); }

TEST(AppDialogsAttachmentSettingsTest, TheExplanationFollowsTheChoiceAndOkNeedsAUsableFolder) {
    TempDir dir;
    DemoDocument demo(dir);
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CAppRecordWindows windows;
    const std::string folder = dir.File("Att2");

    prompts.OnModal([&](ModalDialog& modal) {
        auto& dialog = dynamic_cast<Dialog&>(modal);
        EXPECT_EQ(modal.Title(), "Attachment Settings");
        const auto folderControlsOn = [&] {
            return dialog.GetDlgItem(Dialog::kIdDirectory)->isEnabled() &&
                   dialog.GetDlgItem(Dialog::kIdDirectoryLabel)->isEnabled() &&
                   dialog.GetDlgItem(Dialog::kIdDirectoryNote)->isEnabled();
        };
        EXPECT_FALSE(folderControlsOn());
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdDirectory), "Attachments");
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdExplanation), Text(1005));

        // The project keeps its attachments in the file: the folder says what OK moves.
        modal.PressButton(Dialog::kIdInFolder);
        EXPECT_TRUE(folderControlsOn());
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdExplanation), Text(1007));
        modal.PressButton(Dialog::kIdInProjectFile);
        EXPECT_FALSE(folderControlsOn());
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdExplanation), Text(1005));
        modal.PressButton(Dialog::kIdInFolder);

        // OK stays open until the name is a folder that is there.
        struct Case {
            const char* name;
            platform::PromptAnswer answer;  // to the question of making the folder
            const char* message;
        };
        const Case cases[] = {
            {"", platform::PromptAnswer::Ok,
             "You must specify a directory to hold attachments for this project file."},
            {"../x", platform::PromptAnswer::Ok,
             "The directory name must be a plain name inside the project file's folder."},
            {"Att2", platform::PromptAnswer::Cancel, nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const size_t shown = prompts.Shown().size();
            modal.SetFieldText(Dialog::kIdDirectory, c.name);
            prompts.Expect(c.answer);
            modal.PressButton(kIdOk);
            EXPECT_FALSE(modal.IsEnded());
            ASSERT_EQ(prompts.Shown().size(), shown + 1);
            EXPECT_EQ(prompts.Shown().back().text,
                      c.message != nullptr ? std::string(c.message)
                                           : "Attachments directory " + folder +
                                                 " does not exist. Do you want to create it?");
        }
        EXPECT_FALSE(platform::IsDirectory(folder));
        prompts.Expect(platform::PromptAnswer::Ok);
        modal.PressButton(kIdOk);
        EXPECT_TRUE(modal.IsEnded());
    });
    AttachmentSettingsChoice choice{"Attachments", false};
    ASSERT_TRUE(windows.RunAttachmentSettingsDialog(demo.Doc(), choice));
    EXPECT_TRUE(platform::IsDirectory(folder));
    EXPECT_EQ(choice.folderName, "Att2");
    EXPECT_TRUE(choice.inFolder);
    EXPECT_TRUE(prompts.Unexpected().empty());

    // Cancel gives nothing back; a project keeping its files in the folder explains the way back.
    prompts.OnModal([&](ModalDialog& modal) {
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdExplanation), Text(1005));
        modal.PressButton(Dialog::kIdInProjectFile);
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdExplanation), Text(1006));
        modal.Dismiss();
    });
    EXPECT_FALSE(windows.RunAttachmentSettingsDialog(demo.Doc(), choice));
    EXPECT_EQ(choice.folderName, "Att2");
    EXPECT_TRUE(choice.inFolder);
}

}  // namespace
