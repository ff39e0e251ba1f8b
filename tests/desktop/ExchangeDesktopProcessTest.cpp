// The Export dialog of korrinweb on a real X server, driven by the keyboard: Exchange > Export
// opens it over the defect table, Export asks for the file, a typed path gets the defects.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/XDisplay.h"
#include "tools/demo/DemoProject.h"

namespace {

XvfbDisplay* const gExchangeDisplay = XvfbDisplay::Install();

constexpr int kWaitMs = 20000;

TEST(ExchangeDesktopProcessTest, ExportFromTheMenuWritesTheDefectsToTheTypedFile) {
    ASSERT_TRUE(gExchangeDisplay->IsRunning()) << gExchangeDisplay->Failure();
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));
    const std::string exported = dir.File("defects.txt");

    std::unique_ptr<KorrinwebProcess> server =
        StartKorrinweb(project, "demo", "demo", webclient::FreePort(), {}, gExchangeDisplay->Name());
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    const std::optional<std::string> main = gExchangeDisplay->WaitForWindow("^Korrin Web - Demo", kWaitMs);
    ASSERT_TRUE(main.has_value()) << server->StandardError();

    // The keys can arrive while the project still loads its lists and be lost: the menu is asked
    // again, at most four times, each time the dialog did not come.
    std::optional<std::string> dialog;
    for (int attempt = 0; attempt < 4 && !dialog; ++attempt) {
        if (attempt > 0) gExchangeDisplay->SendKeys(*main, {"Escape"});
        ASSERT_TRUE(gExchangeDisplay->SendKeys(*main, {"alt+x", "e"}));
        dialog = gExchangeDisplay->WaitForWindow("^Export$", kWaitMs / 4);
    }
    ASSERT_TRUE(dialog.has_value()) << server->StandardError();
    ASSERT_FALSE(gExchangeDisplay->Capture(kWaitMs).empty());
    const std::filesystem::path screenshots = KORRIN_SCREENSHOTS;
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(gExchangeDisplay->Screenshot((screenshots / "desktop-export-dialog.png").string()));

    ASSERT_TRUE(gExchangeDisplay->SendKeys(*dialog, {"Return"}));
    const std::optional<std::string> file = gExchangeDisplay->WaitForWindow("^Export File$", kWaitMs);
    ASSERT_TRUE(file.has_value()) << server->StandardError();
    // Typed as keys to the focused file name field: events sent to a window Qt may drop.
    ASSERT_EQ(gExchangeDisplay->Xdotool({"windowfocus", "--sync", *file}, kWaitMs).status, 0);
    ASSERT_EQ(gExchangeDisplay->Xdotool({"type", "--delay", "5", exported}, kWaitMs).status, 0);
    ASSERT_TRUE(gExchangeDisplay->SendKeys(*file, {"Return"}));
    // The export runs before the Export dialog closes: once the window is gone the file is
    // written. Each look asks the X server; the loop ends at the deadline. A Return the file name
    // field's completion list took is pressed again while the file dialog stays.
    bool closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    auto lastReturn = std::chrono::steady_clock::now();
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        closed = gExchangeDisplay->Xdotool({"search", "--name", "^Export( File)?$"}, kWaitMs).status != 0;
        if (!closed && std::chrono::steady_clock::now() - lastReturn > std::chrono::seconds(2) &&
            gExchangeDisplay->Xdotool({"search", "--name", "^Export File$"}, kWaitMs).status == 0) {
            gExchangeDisplay->SendKeys(*file, {"Return"});
            lastReturn = std::chrono::steady_clock::now();
        }
    }
    ASSERT_TRUE(closed) << "the Export dialog stayed open\n" << server->StandardError();

    ASSERT_TRUE(server->Signal(SIGTERM));
    const std::optional<int> status = server->WaitForExit(kWaitMs);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << server->StandardError();

    std::ifstream in(exported, std::ios::binary);
    ASSERT_TRUE(in.good()) << "nothing exported\n" << server->StandardError();
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    size_t lines = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
    // The headings and the six defects.
    EXPECT_EQ(lines, 7u) << bytes;
}

}  // namespace
