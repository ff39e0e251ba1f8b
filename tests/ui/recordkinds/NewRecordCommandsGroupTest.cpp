// New > User Group, New > Test Config and New > To Do Task: each offered by its right (the to-do
// command always) and opening its window to add, with nothing to step through; and the tables'
// openers reaching the windows for view and edit.
#include <string>

#include <gtest/gtest.h>

#include "document/DBDoc.h"
#include "records/project/AccessControl.h"
#include "records/project/SystemRecord.h"
#include "records/project/TaskRecord.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "ui/records/SystemForm.h"
#include "ui/records/TaskForm.h"
#include "ui/records/UserGroupForm.h"
#include "StationWindowsFixture.h"

namespace {

// Runs the document's New commands through their table entries, calling the enabled and handler
// member functions on an open document as a menu would. It then checks that a window was added,
// with the right title, in add mode and with no records. A second test stores a group without two
// of the rights and signs in as a member of it. The last one opens windows from the records
// themselves.
class NewRecordCommandsGroupTest : public StationWindowsFixture {
protected:
    // The pointer leads into the list Commands() gives, so that list must outlive the call. Null
    // means no command has the id.
    const CDBDoc::Command* Find(uint32_t id) {
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == id) return &command;
        }
        return nullptr;
    }
    // The title of the newest record window.
    std::string NewestTitle() {
        // Qt lists subwindows in creation order by default, so the last one is the newest.
        const QList<QMdiSubWindow*> windows = area_.subWindowList();
        return windows.empty() ? std::string() : windows.back()->windowTitle().toStdString();
    }
};

TEST_F(NewRecordCommandsGroupTest, EachIsOfferedByItsRightAndOpensAnAddWindow) {
    struct Case {
        uint32_t id;
        int16_t right;  // 0: always offered
        const char* title;
    };
    const Case cases[] = {
        {32798, kRightAddUserGroups, "Add User Group"},
        {32799, kRightAddTestConfigs, "Add Test Config"},
        {32795, 0, "Add To Do"},
    };
    for (const Case& c : cases) {
        const CDBDoc::Command* command = Find(c.id);
        ASSERT_NE(command, nullptr) << c.id;
        EXPECT_TRUE((Doc().*command->enabled)()) << "demo holds every right";
        // Windows from earlier rows stay open, so the count is compared with the one just before
        // the command, not with a fixed number.
        const int before = area_.subWindowList().size();
        (Doc().*command->handler)();
        ASSERT_EQ(area_.subWindowList().size(), before + 1) << c.id;
        EXPECT_EQ(NewestTitle(), c.title);
        auto* frame = dynamic_cast<CRecordFrame*>(area_.subWindowList().back());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->Form()->Mode(), CRecordForm::kModeAdd);
        EXPECT_TRUE(frame->Form()->Records().empty());
    }
    // Relies on the to-do row being the last in the table.
    EXPECT_EQ(LastFrame<CTaskFrame>()->TaskForm().TaskKind(), CTaskRecord::kReminder);
}

TEST(NewRecordCommandsGroupRightsTest, WithoutTheRightTheCommandIsNotOffered) {
    TempDir dir;
    std::string path;
    {
        // The inner scope destroys this document before bob's opens the same file; only the path
        // is carried out of it.
        DemoDocument demo(dir);
        path = demo.Path();
        auto* developers = static_cast<CUserGroupRecord*>(
            demo.Doc().FindRecordByName(FourCharCode("ugrp"), "Developers"));
        // InsertAt takes the address of a value, so the constants are first widened into a 32-bit
        // variable.
        for (int32_t right : {int32_t(kRightAddUserGroups), int32_t(kRightAddTestConfigs)})
            developers->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
        // Must be stored, because bob's document learns of the withheld rights from the file.
        ASSERT_EQ(demo.Doc().UserGroups().UpdateRecord(developers), dbNoError);
    }
    platform::ManualClock clock;
    CDBDoc bob(clock);
    ASSERT_TRUE(bob.OpenProject(path, "bob", "bob"));
    for (const CDBDoc::Command& command : CDBDoc::Commands()) {
        if (command.id == 32798 || command.id == 32799) {
            EXPECT_FALSE((bob.*command.enabled)()) << command.id;
        }
        if (command.id == 32795) {
            EXPECT_TRUE((bob.*command.enabled)());
        }
    }
    bob.Close();
}

TEST_F(NewRecordCommandsGroupTest, TheTablesOpenersOpenTheseWindowsForViewAndEdit) {
    auto* developers = static_cast<CUserGroupRecord*>(
        Doc().FindRecordByName(FourCharCode("ugrp"), "Developers"));
    ASSERT_NE(developers, nullptr);
    developers->OpenEditWindow();
    EXPECT_EQ(NewestTitle(), "Edit User Group");
    auto* configuration = static_cast<CSystemRecord*>(
        Doc().FindRecordByName(FourCharCode("scfg"), "Build server"));
    ASSERT_NE(configuration, nullptr);
    configuration->OpenViewWindow();
    EXPECT_EQ(NewestTitle(), "View Test Config");
    CSystemForm& form = LastFrame<CSystemFrame>()->SystemForm();
    // Compares pointers: the window shows the document's own record, not a copy of it.
    EXPECT_EQ(form.Record(), configuration);
}

}  // namespace
