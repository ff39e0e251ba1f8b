// The Set Up dialog of a pick list over a copy of the demo project: its caption, explanation and
// lines, Add and Edit through the Add/Edit List Item dialog, Up, Down and Delete on the selected
// line, each change stored at once.
#include <filesystem>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "app/dialogs/AppRecordWindows.h"
#include "app/dialogs/ListSetupDialog.h"
#include "fakes/FakeServices.h"
#include "platform/ModalDialog.h"
#include "records/defects/ListItem.h"
#include "support/ScriptedPromptService.h"
#include "support/qt/Driving.h"
#include "ui/framework/ListItemDialog.h"
#include "ui/records/DemoDocument.h"

namespace {

using platform::kIdCancel;
using platform::kIdOk;
using platform::ModalDialog;

ListSetupRequest PriorityRequest() {
    ListSetupRequest request;
    request.listCode = FourCharCode("prio");
    request.fieldId = 5;
    request.title = "Defect Priority";
    request.noun = "defect priority";
    request.reassignOnDelete = true;
    return request;
}

std::vector<std::string> Names(CListItemTable& list) {
    std::vector<std::string> names;
    for (uint32_t n = 1; n <= list.Count(); ++n) {
        names.push_back(static_cast<CListItem*>(list.RecordAt(n))->Name());
    }
    return names;
}

TEST(AppDialogsListSetupTest, AddsMovesRenamesAndDeletesOnTheSelectedLine) {
    TempDir dir;
    DemoDocument demo(dir);
    fakes::FakeServices services;
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CListItemTable& list = *demo.Doc().GetPickList(FourCharCode("prio"));
    std::vector<std::string> names = Names(list);
    ASSERT_GE(names.size(), 2u);

    CPickListSetup setup(demo.Doc(), PriorityRequest());
    CListSetupDialog dialog(setup);
    prompts.OnModal([&](ModalDialog& modal) {
        EXPECT_EQ(modal.Title(), "Set Up Defect Priority");
        EXPECT_EQ(modal.GetFieldText(CListSetupDialog::kIdExplanation),
                  "Use this dialog to add, edit, delete or re-order the defect priority names.");
        CListItemListBox* lines = dialog.List();
        ASSERT_NE(lines, nullptr);
        EXPECT_EQ(lines->count(), int(names.size()));

        // Add: the name dialog, titled for adding, empty.
        prompts.OnModal([&](ModalDialog& add) {
            EXPECT_EQ(add.Title(), "Add Defect Priority");
            EXPECT_EQ(add.GetFieldText(CListItemDialog::kIdPrompt), "Enter a unique name for this item.");
            EXPECT_EQ(add.GetFieldText(CListItemDialog::kIdName), "");
            add.SetFieldText(CListItemDialog::kIdName, " Urgent ");
            add.PressButton(kIdOk);
        });
        modal.PressButton(CListSetupDialog::kIdAdd);
        names.push_back("Urgent");
        EXPECT_EQ(Names(list), names);
        EXPECT_EQ(lines->count(), int(names.size()));
        EXPECT_EQ(lines->currentRow(), int(names.size()) - 1);

        // Up moves the new item one place; the selection follows it.
        modal.PressButton(CListSetupDialog::kIdUp);
        std::swap(names[names.size() - 1], names[names.size() - 2]);
        EXPECT_EQ(Names(list), names);
        EXPECT_EQ(lines->currentRow(), int(names.size()) - 2);

        // Edit: the name dialog shows the selected name.
        prompts.OnModal([&](ModalDialog& edit) {
            EXPECT_EQ(edit.Title(), "Edit Defect Priority");
            EXPECT_EQ(edit.GetFieldText(CListItemDialog::kIdName), "Urgent");
            edit.SetFieldText(CListItemDialog::kIdName, "Blocker");
            edit.PressButton(kIdOk);
        });
        modal.PressButton(CListSetupDialog::kIdEdit);
        names[names.size() - 2] = "Blocker";
        EXPECT_EQ(Names(list), names);

        // Delete asks first; the unused item goes.
        prompts.Expect(platform::PromptAnswer::Ok);
        modal.PressButton(CListSetupDialog::kIdDelete);
        names.erase(names.end() - 2);
        EXPECT_EQ(Names(list), names);
        EXPECT_EQ(lines->count(), int(names.size()));

        std::filesystem::create_directories(KORRIN_SCREENSHOTS);
        EXPECT_TRUE(dialog.grab().save(QStringLiteral(KORRIN_SCREENSHOTS "/app-setup.png")));
        modal.PressButton(kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.HelpContext(), CListSetupDialog::kHelpContext);
}

TEST(AppDialogsListSetupTest, ButtonsWithoutASelectedLineDoNothing) {
    TempDir dir;
    DemoDocument demo(dir);
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CListItemTable& list = *demo.Doc().GetPickList(FourCharCode("prio"));
    const std::vector<std::string> names = Names(list);
    CPickListSetup setup(demo.Doc(), PriorityRequest());
    CListSetupDialog dialog(setup);
    prompts.OnModal([&](ModalDialog& modal) {
        dialog.List()->clearSelection();
        dialog.List()->setCurrentRow(-1);
        for (int id : {CListSetupDialog::kIdEdit, CListSetupDialog::kIdDelete, CListSetupDialog::kIdUp,
                       CListSetupDialog::kIdDown}) {
            modal.PressButton(id);
        }
        // Escape: the dialog has no Cancel button.
        modal.Dismiss();
    });
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    EXPECT_EQ(Names(list), names);
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST(AppDialogsListSetupTest, TheProgramsRecordWindowsRunIt) {
    TempDir dir;
    DemoDocument demo(dir);
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CAppRecordWindows windows;
    prompts.OnModal([&](ModalDialog& modal) {
        EXPECT_EQ(modal.Title(), "Set Up Defect Priority");
        modal.PressButton(kIdOk);
    });
    EXPECT_EQ(windows.RunListSetupDialog(demo.Doc(), PriorityRequest()), 1);
    prompts.OnModal([&](ModalDialog& modal) { modal.Dismiss(); });
    EXPECT_EQ(windows.RunListSetupDialog(demo.Doc(), PriorityRequest()), 2);
}

}  // namespace
