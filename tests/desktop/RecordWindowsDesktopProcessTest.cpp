// The user and to-do windows of korrinweb on a real X server: New > User by its accelerators, the
// names, a login and a password typed, "Developers" chosen, Enter in the password; New > To Do
// Task, a text typed, Enter. After the server ends, the project opened again holds the user in
// the group's member list with its group id, and the task as demo's, open. The defect list's
// funnel runs the filter window modally: the filter added there is stored and kept as the list's.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/document/DBDoc.h"
#include "platform/Clock.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/XDisplay.h"
#include "tools/demo/DemoProject.h"

namespace {

XvfbDisplay* const gWindowDisplay = XvfbDisplay::Install();

constexpr int kWaitMs = 20000;

bool EndedCleanly(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

TEST(RecordWindowsDesktopProcessTest, NewUserAndNewTaskAreStoredFromTheirWindows) {
    ASSERT_TRUE(gWindowDisplay->IsRunning()) << gWindowDisplay->Failure();
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));

    std::unique_ptr<KorrinwebProcess> server =
        StartKorrinweb(project, "demo", "demo", webclient::FreePort(), {}, gWindowDisplay->Name());
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    const std::optional<std::string> main =
        gWindowDisplay->WaitForWindow("^Korrin Web - Demo", kWaitMs);
    ASSERT_TRUE(main.has_value()) << server->StandardError();
    std::string screen = gWindowDisplay->Capture(kWaitMs);
    ASSERT_FALSE(screen.empty());

    // New > User: the window opens with First Name focused. Past the password come the tabs and
    // the two buttons, then the Info page's group list, where a typed letter picks "Developers".
    ASSERT_TRUE(gWindowDisplay->SendKeys(*main, {"alt+n", "u"}));
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "New > User opened nothing\n" << server->StandardError();
    ASSERT_TRUE(gWindowDisplay->SendKeys(
        *main, {"Z", "e", "d", "Tab", "Q", "u", "i", "l", "l", "Tab", "z", "q", "u", "i", "l", "l",
                "Tab", "Tab", "Tab", "Tab", "D"}));
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "typing changed nothing\n" << server->StandardError();
    const std::filesystem::path screenshots = KORRIN_SCREENSHOTS;
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(gWindowDisplay->Screenshot((screenshots / "desktop-user-window.png").string()));
    // Back across Add and Close to the password: a password typed there, Enter presses Add
    // though the tabbing took the focus across it.
    ASSERT_TRUE(gWindowDisplay->SendKeys(
        *main, {"shift+Tab", "shift+Tab", "shift+Tab", "z", "p", "a", "s", "s", "Return"}));
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "Add did not add\n" << server->StandardError();

    // New > To Do Task: the text typed, Enter adds it.
    ASSERT_TRUE(gWindowDisplay->SendKeys(*main, {"alt+n", "k"}));
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "New > To Do Task opened nothing\n" << server->StandardError();
    ASSERT_TRUE(gWindowDisplay->SendKeys(*main, {"C", "a", "l", "l", "space", "Z", "e", "d"}));
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "typing changed nothing\n" << server->StandardError();
    EXPECT_TRUE(gWindowDisplay->Screenshot((screenshots / "desktop-task-window.png").string()));
    ASSERT_TRUE(gWindowDisplay->SendKeys(*main, {"Return"}));
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "Enter did not add the task\n" << server->StandardError();

    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_TRUE(EndedCleanly(server->WaitForExit(kWaitMs))) << server->StandardError();

    platform::ManualClock clock;
    CDBDoc document(clock);
    ASSERT_TRUE(document.OpenProject(project, "demo", "demo"));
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

TEST(RecordWindowsDesktopProcessTest, TheDefectListsFunnelAddsAFilterThatTheListKeeps) {
    ASSERT_TRUE(gWindowDisplay->IsRunning()) << gWindowDisplay->Failure();
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));

    std::unique_ptr<KorrinwebProcess> server =
        StartKorrinweb(project, "demo", "demo", webclient::FreePort(), {}, gWindowDisplay->Name());
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    const std::optional<std::string> main =
        gWindowDisplay->WaitForWindow("^Korrin Web - Demo", kWaitMs);
    ASSERT_TRUE(main.has_value()) << server->StandardError();
    std::string screen = gWindowDisplay->Capture(kWaitMs);
    ASSERT_FALSE(screen.empty());

    // The funnel stands right of the filter choice, at the top of the defect list, which opens
    // with the project at the client's top-left corner.
    ASSERT_EQ(gWindowDisplay->Xdotool({"mousemove", "--sync", "600", "95", "click", "1"}, kWaitMs)
                  .status,
              0);
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "the funnel opened nothing\n" << server->StandardError();
    // The filter window runs modally with the name focused; Enter adds the filter and closes it.
    ASSERT_TRUE(gWindowDisplay->SendKeys(*main, {"Z", "e", "d"}));
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "typing changed nothing\n" << server->StandardError();
    const std::filesystem::path screenshots = KORRIN_SCREENSHOTS;
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(gWindowDisplay->Screenshot((screenshots / "desktop-new-filter.png").string()));
    ASSERT_TRUE(gWindowDisplay->SendKeys(*main, {"Return"}));
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "Enter did not add the filter\n" << server->StandardError();

    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_TRUE(EndedCleanly(server->WaitForExit(kWaitMs))) << server->StandardError();

    // The filter is demo's, and the list kept it as its filter for next time.
    platform::ManualClock clock;
    CDBDoc document(clock);
    ASSERT_TRUE(document.OpenProject(project, "demo", "demo"));
    const CUserRecord* demo = document.Users().FindByLoginName("demo");
    ASSERT_NE(demo, nullptr);
    CFilterRecord* zed = document.Filters().FindNameClash("Zed", 0, demo->Id());
    ASSERT_NE(zed, nullptr) << "the filter was not stored";
    EXPECT_EQ(zed->GetOwnerId(), demo->Id());
    EXPECT_EQ(document.GetUserSettings().defectFilterId, zed->Id());
    document.Close();
}

}  // namespace
