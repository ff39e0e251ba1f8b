// The test configuration list window of korrinweb on a real X server: opened from the View menu,
// every row selected from the Edit menu, photographed, stored at the end and opened again, unasked,
// at the next start.
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/prefs/Preferences.h"
#include "support/KorrinwebProcess.h"
#include "support/StoredValue.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/XDisplay.h"
#include "tools/demo/DemoProject.h"

namespace {

XvfbDisplay* const gDisplay = XvfbDisplay::Install();

constexpr int kWaitMs = 20000;

bool ExitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// The list window kinds the key store names as open at the last close ("WindowPos": a 16-bit
// count, then 32-bit kinds, little-endian).
std::vector<uint32_t> StoredListWindows(const std::string& registry) {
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
    return kinds;
}

class TestConfigsDesktopProcessTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gDisplay->IsRunning()) << gDisplay->Failure();
        ASSERT_TRUE(MakeDemoProject(project_)) << project_;
    }

    std::unique_ptr<KorrinwebProcess> Start(const std::string& registry, uint16_t port) {
        std::unique_ptr<KorrinwebProcess> server;
        if (registry.empty()) {
            server = StartKorrinweb(project_, "demo", "demo", port, {}, gDisplay->Name());
        } else {
            server = std::make_unique<KorrinwebProcess>();
            server->UseRegistry(registry);
            server->SetEnvironment("DISPLAY", gDisplay->Name());
            server->SetEnvironment("QT_QPA_PLATFORM", "xcb");
            server->SetEnvironment("WAYLAND_DISPLAY", "");
            if (server->Spawn({}) &&
                server->WaitForCaption("Korrin Web - Demo.knr at ", kWaitMs)) {
                server->SetReady(true);
            }
        }
        return server;
    }

    TempDir dir_;
    const std::string project_ = dir_.File("Demo.knr");
};

TEST_F(TestConfigsDesktopProcessTest, TheListOpensFromTheMenuIsStoredAtTheEndAndComesBackNextTime) {
    std::unique_ptr<KorrinwebProcess> server = Start({}, webclient::FreePort());
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    const std::optional<std::string> main = gDisplay->WaitForWindow("^Korrin Web - Demo", kWaitMs);
    ASSERT_TRUE(main.has_value()) << server->StandardError();

    std::string before = gDisplay->Capture(kWaitMs);
    ASSERT_FALSE(before.empty());
    // View > Test Configurations, then Edit > Select All (Alt+E is the accelerator that edits
    // the active list's item, so the Edit menu is reached from the View menu).
    ASSERT_TRUE(gDisplay->SendKeys(*main, {"alt+v", "c"}));
    std::string shown = gDisplay->WaitForScreenChange(before, kWaitMs);
    ASSERT_FALSE(shown.empty()) << "the list window never showed\n" << server->StandardError();
    ASSERT_TRUE(gDisplay->SendKeys(*main, {"alt+v", "Left", "a"}));
    ASSERT_FALSE(gDisplay->WaitForScreenChange(shown, kWaitMs).empty())
        << "Select All changed nothing";

    const std::filesystem::path screenshots = KORRIN_SCREENSHOTS;
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(gDisplay->Screenshot((screenshots / "desktop-test-configs.png").string()));

    ASSERT_TRUE(server->Signal(SIGTERM));
    EXPECT_TRUE(ExitedWith(server->WaitForExit(kWaitMs), 0)) << server->StandardError();
    const std::string registry = server->RegistryPath();
    const StoredValue placement = ReadStoredValue(registry, kPreferencesKey, "ConfigListPos");
    EXPECT_EQ(placement.result, 0);
    EXPECT_GT(placement.bytes.size(), 22u);  // the placement, then the column layout
    // The defect list opens with the project, so it is stored open too.
    EXPECT_EQ(StoredListWindows(registry), (std::vector<uint32_t>{141, 144}));

    // The next start opens it again unasked, so its end names it again.
    std::unique_ptr<KorrinwebProcess> again = Start(registry, webclient::FreePort());
    ASSERT_TRUE(again->IsReady()) << again->Failure() << again->StandardError();
    ASSERT_TRUE(gDisplay->WaitForWindow("^Korrin Web - Demo", kWaitMs).has_value());
    ASSERT_TRUE(again->Signal(SIGTERM));
    EXPECT_TRUE(ExitedWith(again->WaitForExit(kWaitMs), 0)) << again->StandardError();
    EXPECT_EQ(StoredListWindows(registry), (std::vector<uint32_t>{141, 144}));
}

}  // namespace
