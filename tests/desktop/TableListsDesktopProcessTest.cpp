// The customer, user, user group and filter lists of korrinweb on a real X server: each opened
// from the View menu, the windows tiled and photographed, and each stored at the end with its
// placement and column layout.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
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

XvfbDisplay* const gTablesDisplay = XvfbDisplay::Install();

constexpr int kWait = 20000;

// The list window kinds "WindowPos" names: a 16-bit count, then 32-bit kinds, little-endian.
std::vector<uint32_t> OpenAtTheEnd(const std::string& registry) {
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

TEST(TableListsDesktopProcessTest, TheFourListsOpenFromTheViewMenuTileAndAreStoredAtTheEnd) {
    ASSERT_TRUE(gTablesDisplay->IsRunning()) << gTablesDisplay->Failure();
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));
    std::unique_ptr<KorrinwebProcess> server =
        StartKorrinweb(project, "demo", "demo", webclient::FreePort(), {}, gTablesDisplay->Name());
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    const std::optional<std::string> main =
        gTablesDisplay->WaitForWindow("^Korrin Web - Demo", kWait);
    ASSERT_TRUE(main.has_value()) << server->StandardError();

    // View > Users, Customers, User Groups, Filters, then Window > Tile. "G" also marks Go To
    // Defect in the View menu: it only moves to User Groups, Enter opens it.
    std::string screen = gTablesDisplay->Capture(kWait);
    ASSERT_FALSE(screen.empty());
    const std::vector<std::vector<std::string>> steps = {
        {"alt+v", "u"}, {"alt+v", "t"}, {"alt+v", "g", "Return"}, {"alt+v", "f"}, {"alt+w", "t"}};
    for (const std::vector<std::string>& keys : steps) {
        ASSERT_TRUE(gTablesDisplay->SendKeys(*main, keys));
        std::string changed = gTablesDisplay->WaitForScreenChange(screen, kWait);
        ASSERT_FALSE(changed.empty()) << keys[1] << " changed nothing\n"
                                      << server->StandardError();
        screen = changed;
    }
    // "Users - (3 items, 0 selected)", "Customers - (1 item, 0 selected)", "User Groups -
    // (2 items, 0 selected)", "Filters - (1 item, 0 selected)" side by side, for a person to see.
    const std::filesystem::path screenshots = KORRIN_SCREENSHOTS;
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(gTablesDisplay->Screenshot((screenshots / "desktop-table-lists.png").string()));

    ASSERT_TRUE(server->Signal(SIGTERM));
    const std::optional<int> status = server->WaitForExit(kWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << server->StandardError();

    const std::string registry = server->RegistryPath();
    const std::vector<uint32_t> open = OpenAtTheEnd(registry);
    for (uint32_t kind : {142u, 261u, 143u, 147u}) {
        EXPECT_NE(std::find(open.begin(), open.end(), kind), open.end()) << kind;
    }
    for (const char* name : {"UserListPos", "CustomerListPos", "UserGroupListPos", "FilterListPos"}) {
        const StoredValue placement = ReadStoredValue(registry, kPreferencesKey, name);
        EXPECT_EQ(placement.result, 0) << name;
        EXPECT_GT(placement.bytes.size(), 22u) << name << ": the placement, then the layout";
    }
}

}  // namespace
