// The defect list's Assign command on a real X server: the first row selected from the keyboard,
// Defect Actions > Assign opens the assign dialog as a window of its own, alice is chosen and
// confirmed, and the project file holds defect 1 assigned to her after korrinweb ends.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "support/WebClient.h"
#include "support/XDisplay.h"
#include "tools/demo/DemoProject.h"

namespace {

XvfbDisplay* const gEventDisplay = XvfbDisplay::Install();

constexpr int kWaitMs = 20000;

bool EndedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// The line "kntool records list" prints for defect number, or empty when it prints none.
std::string ListedLine(const std::string& out, unsigned number) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        unsigned first = 0;
        if (words >> first && first == number) return line;
    }
    return {};
}

TEST(EventDialogDesktopProcessTest, AssignFromTheListOpensTheDialogAndStoresTheChosenUser) {
    ASSERT_TRUE(gEventDisplay->IsRunning()) << gEventDisplay->Failure();
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));

    const RunResult before =
        Shell(Quote(KORRIN_KNTOOL) + " records list " + Quote(project), dir.File("stderr"));
    ASSERT_EQ(before.status, 0) << before.err;
    ASSERT_EQ(ListedLine(before.out, 1).find("alice"), std::string::npos) << before.out;

    std::unique_ptr<KorrinwebProcess> server =
        StartKorrinweb(project, "demo", "demo", webclient::FreePort(), {}, gEventDisplay->Name());
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    const std::optional<std::string> main =
        gEventDisplay->WaitForWindow("^Korrin Web - Demo", kWaitMs);
    ASSERT_TRUE(main.has_value()) << server->StandardError();

    // The list opens at the main window's top-left with no row selected: a click on its first
    // row (defect 1) selects it, then Defect Actions > Assign.
    const std::string shown = gEventDisplay->Capture(kWaitMs);
    ASSERT_EQ(gEventDisplay
                  ->Xdotool({"mousemove", "--window", *main, "--sync", "110", "136", "click", "1"},
                            kWaitMs)
                  .status,
              0);
    const std::string selected = gEventDisplay->WaitForScreenChange(shown, kWaitMs);
    ASSERT_FALSE(selected.empty()) << "the click selected nothing\n" << server->StandardError();
    ASSERT_TRUE(gEventDisplay->SendKeys(*main, {"alt+d", "a"}));
    const std::optional<std::string> dialog =
        gEventDisplay->WaitForWindow("^Assign Defect$", kWaitMs);
    ASSERT_TRUE(dialog.has_value()) << "no assign dialog\n" << server->StandardError();

    // The dialog's window is mapped before korrinweb has painted it: the picture is taken once
    // the window holds more than the server's black and the chosen name is drawn. The user list
    // has the focus and nobody chosen: "a" picks alice, Enter is OK.
    ASSERT_TRUE(gEventDisplay->WaitForPainted(*dialog, kWaitMs))
        << "the dialog was never painted\n" << server->StandardError();
    const std::string opened = gEventDisplay->WaitForWindowChange(*dialog, "", kWaitMs);
    ASSERT_FALSE(opened.empty()) << server->StandardError();
    ASSERT_TRUE(gEventDisplay->SendKeys(*dialog, {"a"}));
    ASSERT_FALSE(gEventDisplay->WaitForWindowChange(*dialog, opened, kWaitMs).empty())
        << "choosing alice drew nothing\n" << server->StandardError();
    const std::filesystem::path screenshots = KORRIN_SCREENSHOTS;
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(gEventDisplay->Screenshot((screenshots / "desktop-event-dialog.png").string()));
    const std::string screen = gEventDisplay->Capture(kWaitMs);
    ASSERT_TRUE(gEventDisplay->SendKeys(*dialog, {"Return"}));
    ASSERT_FALSE(gEventDisplay->WaitForScreenChange(screen, kWaitMs).empty())
        << "the dialog stayed\n" << server->StandardError();

    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_TRUE(EndedWith(server->WaitForExit(kWaitMs), 0)) << server->StandardError();

    const RunResult after =
        Shell(Quote(KORRIN_KNTOOL) + " records list " + Quote(project), dir.File("stderr"));
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_NE(ListedLine(after.out, 1).find("alice"), std::string::npos) << after.out;
    EXPECT_EQ(server->StandardError().find("Sanitizer"), std::string::npos)
        << server->StandardError();
}

}  // namespace
