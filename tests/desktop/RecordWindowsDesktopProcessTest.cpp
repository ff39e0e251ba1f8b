// The user window of korrinweb on a real X server: New > User by its accelerators, the names and a
// login typed, "Developers" chosen, Add pressed. After the server ends, the project opened again
// holds the user in the group's member list with its group id.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/document/DBDoc.h"
#include "platform/Clock.h"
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

TEST(RecordWindowsDesktopProcessTest, NewUserIsStoredFromItsWindowInItsGroupOnBothSides) {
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
    // Add stands just before the group list: back to it and pressed with the space bar.
    ASSERT_TRUE(gWindowDisplay->SendKeys(*main, {"shift+Tab", "space"}));
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "Add did not add\n" << server->StandardError();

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
    document.Close();
}

}  // namespace
