// The defect window of korrinweb on a real X server: Enter on the defect list opens the first
// defect for editing, a new summary is typed into it and Enter saves it; after the server ends,
// kntool reads the new summary from the project file.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "support/WebClient.h"
#include "support/XDisplay.h"
#include "tools/demo/DemoProject.h"

namespace {

XvfbDisplay* const gWindowDisplay = XvfbDisplay::Install();

constexpr int kWaitMs = 20000;

bool EndedCleanly(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

TEST(DefectWindowDesktopProcessTest, EnterOnTheListOpensTheDefectAndEnterSavesItsNewSummary) {
    ASSERT_TRUE(gWindowDisplay->IsRunning()) << gWindowDisplay->Failure();
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));

    const RunResult before =
        Shell(Quote(KORRIN_KNTOOL) + " records list " + Quote(project), dir.File("stderr"));
    ASSERT_EQ(before.status, 0) << before.err;
    ASSERT_EQ(before.out.find("xyzzy"), std::string::npos);

    std::unique_ptr<KorrinwebProcess> server =
        StartKorrinweb(project, "demo", "demo", webclient::FreePort(), {}, gWindowDisplay->Name());
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    const std::optional<std::string> main =
        gWindowDisplay->WaitForWindow("^Korrin Web - Demo", kWaitMs);
    ASSERT_TRUE(main.has_value()) << server->StandardError();

    // The windows inside the main one are no windows of the X server: the screen tells what
    // they show.
    std::string screen = gWindowDisplay->Capture(kWaitMs);
    ASSERT_FALSE(screen.empty());
    // The list starts without the keyboard focus: a click on the first row (the list stands at
    // the client's top-left corner) gives it the focus and that row.
    ASSERT_EQ(gWindowDisplay->Xdotool({"mousemove", "--sync", "160", "136", "click", "1"}, kWaitMs)
                  .status,
              0);
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "the click selected no row\n" << server->StandardError();
    ASSERT_TRUE(gWindowDisplay->SendKeys(*main, {"Return"}));
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "Enter opened no window\n" << server->StandardError();

    // The summary has the focus of an edit window.
    ASSERT_TRUE(gWindowDisplay->SendKeys(*main, {"ctrl+a", "x", "y", "z", "z", "y"}));
    screen = gWindowDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "typing changed nothing\n" << server->StandardError();
    const std::filesystem::path screenshots = KORRIN_SCREENSHOTS;
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(gWindowDisplay->Screenshot((screenshots / "desktop-defect-window.png").string()));

    ASSERT_TRUE(gWindowDisplay->SendKeys(*main, {"Return"}));
    ASSERT_FALSE(gWindowDisplay->WaitForScreenChange(screen, kWaitMs).empty())
        << "Enter did not save\n" << server->StandardError();

    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_TRUE(EndedCleanly(server->WaitForExit(kWaitMs))) << server->StandardError();
    const RunResult after =
        Shell(Quote(KORRIN_KNTOOL) + " records list " + Quote(project), dir.File("stderr"));
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("xyzzy"), std::string::npos) << after.out;
}

}  // namespace
