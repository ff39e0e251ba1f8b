// The defect list window of korrinweb on a real X server: it opens with the project, every row is
// selected and duplicated from the keyboard, the workbook opens from the View menu; both are
// stored at the end and come back at the next start.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/prefs/Preferences.h"
#include "support/KorrinwebProcess.h"
#include "support/StoredValue.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/ToolRun.h"
#include "support/XDisplay.h"
#include "tools/demo/DemoProject.h"

namespace {

XvfbDisplay* const gDefectDisplay = XvfbDisplay::Install();

constexpr int kWaitMs = 20000;

bool EndedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// The kinds "WindowPos" names (a 16-bit count, then 32-bit kinds, little-endian).
std::vector<uint32_t> OpenListKinds(const std::string& registry) {
    const StoredValue stored = ReadStoredValue(registry, kPreferencesKey, "WindowPos");
    std::vector<uint32_t> kinds;
    const std::string& b = stored.bytes;
    if (stored.result != 0 || b.size() < 2) return kinds;
    const uint32_t count = uint8_t(b[0]) | uint32_t(uint8_t(b[1])) << 8;
    for (uint32_t i = 0; i < count && 2 + 4 * i + 4 <= b.size(); ++i) {
        uint32_t kind = 0;
        for (int k = 3; k >= 0; --k) kind = kind << 8 | uint8_t(b[2 + 4 * i + k]);
        kinds.push_back(kind);
    }
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

// The defect numbers "kntool records list" prints, one a line.
std::vector<uint32_t> ListedNumbers(const std::string& out) {
    std::vector<uint32_t> numbers;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        uint32_t number = 0;
        if (words >> number) numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

TEST(DefectListDesktopProcessTest, TheListOpensWithTheProjectDuplicatesAllAndComesBack) {
    ASSERT_TRUE(gDefectDisplay->IsRunning()) << gDefectDisplay->Failure();
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));

    std::unique_ptr<KorrinwebProcess> server =
        StartKorrinweb(project, "demo", "demo", webclient::FreePort(), {}, gDefectDisplay->Name());
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    const std::optional<std::string> main =
        gDefectDisplay->WaitForWindow("^Korrin Web - Demo", kWaitMs);
    ASSERT_TRUE(main.has_value()) << server->StandardError();
    // Edit > Select All (reached from the View menu, Alt+E being the edit accelerator), then
    // Ctrl+D duplicates every selected defect, then View > Workbook; each changes the screen.
    // The child windows are no windows of the X server: the screen tells what they show.
    std::string screen = gDefectDisplay->Capture(kWaitMs);
    ASSERT_FALSE(screen.empty());
    ASSERT_TRUE(gDefectDisplay->SendKeys(*main, {"alt+v", "Left", "a"}));
    screen = gDefectDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "Select All changed nothing\n" << server->StandardError();
    ASSERT_TRUE(gDefectDisplay->SendKeys(*main, {"ctrl+d"}));
    screen = gDefectDisplay->WaitForScreenChange(screen, kWaitMs);
    ASSERT_FALSE(screen.empty()) << "Duplicate changed nothing\n" << server->StandardError();
    ASSERT_TRUE(gDefectDisplay->SendKeys(*main, {"alt+v", "w"}));
    ASSERT_FALSE(gDefectDisplay->WaitForScreenChange(screen, kWaitMs).empty())
        << "the workbook never showed\n" << server->StandardError();

    const std::filesystem::path screenshots = KORRIN_SCREENSHOTS;
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(gDefectDisplay->Screenshot((screenshots / "desktop-defect-list.png").string()));

    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_TRUE(EndedWith(server->WaitForExit(kWaitMs), 0)) << server->StandardError();
    const std::string registry = server->RegistryPath();
    EXPECT_EQ(OpenListKinds(registry), (std::vector<uint32_t>{141, 146}));

    const RunResult listed =
        Shell(Quote(KORRIN_KNTOOL) + " records list " + Quote(project), dir.File("stderr"));
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(ListedNumbers(listed.out),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    // The next start opens both again, so its end names both again.
    auto again = std::make_unique<KorrinwebProcess>();
    again->UseRegistry(registry);
    again->SetEnvironment("DISPLAY", gDefectDisplay->Name());
    again->SetEnvironment("QT_QPA_PLATFORM", "xcb");
    again->SetEnvironment("WAYLAND_DISPLAY", "");
    ASSERT_TRUE(again->Spawn({}) && again->WaitForCaption("Korrin Web - Demo.knr at ", kWaitMs))
        << again->StandardError();
    again->SetReady(true);
    ASSERT_TRUE(gDefectDisplay->WaitForWindow("^Korrin Web - Demo", kWaitMs).has_value());
    ASSERT_TRUE(again->Signal(SIGTERM));
    EXPECT_TRUE(EndedWith(again->WaitForExit(kWaitMs), 0)) << again->StandardError();
    EXPECT_EQ(OpenListKinds(registry), (std::vector<uint32_t>{141, 146}));
}

}  // namespace
