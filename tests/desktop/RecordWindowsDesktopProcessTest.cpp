// The user and to-do windows of korrinweb on a real X server: New > User by its accelerators, the
// names, a login and a password typed, "Developers" chosen, Enter in the password; New > To Do
// Task, a text typed, Enter. After the server ends, the project opened again holds the user in
// the group's member list with its group id, and the task as demo's, open. The defect list's
// funnel runs the filter window modally: the filter added there is stored and kept as the list's.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "desktop/DesktopProcess.h"
#include "document/DBDoc.h"
#include "platform/Clock.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

class RecordWindowsDesktopProcessTest : public DesktopProcessTest {};

TEST_F(RecordWindowsDesktopProcessTest, NewUserAndNewTaskAreStoredFromTheirWindows) {
    ASSERT_NO_FATAL_FAILURE(Start());

    // New > User: the window opens with First Name focused. Past the password come the tabs and
    // the two buttons, then the Info page's group list, where a typed letter picks "Developers".
    ASSERT_NO_FATAL_FAILURE(Press({"alt+n", "u"}, "New > User"));
    ASSERT_NO_FATAL_FAILURE(Press({"Z", "e", "d", "Tab", "Q", "u", "i", "l", "l", "Tab", "z", "q",
                                   "u", "i", "l", "l", "Tab", "Tab", "Tab", "Tab", "D"},
                                  "typing the user"));
    Screenshot("desktop-user-window.png");
    // Back across Add and Close to the password: a password typed there, Enter presses Add
    // though the tabbing took the focus across it.
    ASSERT_NO_FATAL_FAILURE(
        Press({"shift+Tab", "shift+Tab", "shift+Tab", "z", "p", "a", "s", "s", "Return"},
              "Add with the password typed"));

    // New > To Do Task: the text typed, Enter adds it.
    ASSERT_NO_FATAL_FAILURE(Press({"alt+n", "k"}, "New > To Do Task"));
    ASSERT_NO_FATAL_FAILURE(Press({"C", "a", "l", "l", "space", "Z", "e", "d"}, "typing the task"));
    Screenshot("desktop-task-window.png");
    ASSERT_NO_FATAL_FAILURE(Press({"Return"}, "Enter in the task"));

    ASSERT_NO_FATAL_FAILURE(Stop());

    platform::ManualClock clock;
    CDBDoc document(clock);
    ASSERT_TRUE(document.OpenProject(project_, "demo", "demo"));
    CUserRecord* zed = document.Users().FindByLoginName("zquill");
    ASSERT_NE(zed, nullptr) << "the user was not stored";
    CUserGroupRecord* group = zed->GetGroupRecord();
    ASSERT_NE(group, nullptr);
    std::string name;
    group->GetName(name);
    EXPECT_EQ(name, "Developers");
    EXPECT_TRUE(group->IsMember(zed->Id()));
    std::string password;
    zed->GetPassword(password);
    EXPECT_EQ(password, "zpass");

    const CUserRecord* demo = document.Users().FindByLoginName("demo");
    ASSERT_NE(demo, nullptr);
    const CTaskRecord* call = nullptr;
    for (uint32_t i = 1; i <= document.Tasks().Count(); ++i) {
        const auto* task = static_cast<const CTaskRecord*>(document.Tasks().RecordAt(i));
        std::string text;
        task->GetToDoText(text);
        if (text == "Call Zed") call = task;
    }
    ASSERT_NE(call, nullptr) << "the task was not stored";
    EXPECT_EQ(call->GetUserId(), demo->Id());
    EXPECT_EQ(call->GetStatus(), CTaskRecord::kOpen);
    EXPECT_EQ(call->GetKind(), CTaskRecord::kReminder);
    document.Close();
}

TEST_F(RecordWindowsDesktopProcessTest, TheDefectListsFunnelAddsAFilterThatTheListKeeps) {
    ASSERT_NO_FATAL_FAILURE(Start());

    // The funnel stands right of the filter choice, at the top of the defect list, which opens
    // with the project at the client's top-left corner.
    ASSERT_NO_FATAL_FAILURE(Click(600, 95, "the funnel"));
    // The filter window runs modally with the name focused; Enter adds the filter and closes it.
    ASSERT_NO_FATAL_FAILURE(Press({"Z", "e", "d"}, "typing the name"));
    Screenshot("desktop-new-filter.png");
    ASSERT_NO_FATAL_FAILURE(Press({"Return"}, "Enter in the filter"));

    ASSERT_NO_FATAL_FAILURE(Stop());

    // The filter is demo's, and the list kept it as its filter for next time.
    platform::ManualClock clock;
    CDBDoc document(clock);
    ASSERT_TRUE(document.OpenProject(project_, "demo", "demo"));
    const CUserRecord* demo = document.Users().FindByLoginName("demo");
    ASSERT_NE(demo, nullptr);
    CFilterRecord* zed = document.Filters().FindNameClash("Zed", 0, demo->Id());
    ASSERT_NE(zed, nullptr) << "the filter was not stored";
    EXPECT_EQ(zed->GetOwnerId(), demo->Id());
    EXPECT_EQ(document.GetUserSettings().defectFilterId, zed->Id());
    document.Close();
}

}  // namespace
