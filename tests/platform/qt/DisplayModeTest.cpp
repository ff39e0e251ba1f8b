// The choice between showing windows and running headless, from the arguments and environment.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/qt/DisplayMode.h"

namespace {

using platform::DisplayMode;

// One row of the table. A variable absent from the map is unset, while one mapped to "" is set but
// empty, and the table holds both kinds.
struct ModeCase {
    const char* name;
    std::vector<const char*> arguments;  // after the program's name
    std::map<std::string, std::string> environment;
    DisplayMode expected;
};

DisplayMode Choose(const ModeCase& c) {
    // Laid out as main receives it: the program's name first and a null pointer last, which the
    // count leaves out. The arguments {"Demo.knr", "--headless"} give four entries and a count of
    // 3.
    std::vector<const char*> argv{"korrinweb"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    argv.push_back(nullptr);
    return platform::ChooseDisplayMode(
        static_cast<int>(argv.size() - 1), argv.data(),
        [&](const char* name) -> std::optional<std::string> {
            // Variables come from the row's map instead of the process environment, so the display
            // of the machine running the tests can't change a result.
            const auto it = c.environment.find(name);
            if (it == c.environment.end()) return std::nullopt;
            return it->second;
        });
}

TEST(WindowLayerDisplayModeTest, ArgumentsAndEnvironmentChooseTheMode) {
    const ModeCase cases[] = {
        {"nothing set", {}, {}, DisplayMode::Headless},
        {"x display", {}, {{"DISPLAY", ":0"}}, DisplayMode::Screen},
        {"wayland", {}, {{"WAYLAND_DISPLAY", "wayland-0"}}, DisplayMode::Screen},
        {"platform named", {}, {{"QT_QPA_PLATFORM", "xcb"}}, DisplayMode::Screen},
        {"empty values are unset", {},
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
         DisplayMode::Headless},
        {"flag over a display", {"--headless"}, {{"DISPLAY", ":0"}}, DisplayMode::Headless},
        {"flag after the file", {"Demo.knr", "--headless"}, {{"DISPLAY", ":0"}},
         DisplayMode::Headless},
        {"file only", {"Demo.knr"}, {{"DISPLAY", ":0"}}, DisplayMode::Screen},
        {"flag must match whole", {"--headless=1"}, {{"DISPLAY", ":0"}}, DisplayMode::Screen},
        {"offscreen platform", {}, {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":0"}},
         DisplayMode::Headless},
        {"offscreen with options", {}, {{"QT_QPA_PLATFORM", "offscreen:fontengine=freetype"}},
         DisplayMode::Headless},
        {"minimal platform", {}, {{"QT_QPA_PLATFORM", "minimal"}}, DisplayMode::Headless},
        {"platform wins over no display", {}, {{"QT_QPA_PLATFORM", "wayland"}},
         DisplayMode::Screen},
    };
    for (const ModeCase& c : cases) {
        // A failed row doesn't stop the loop, and its name tells which one it was.
        EXPECT_EQ(Choose(c), c.expected) << c.name;
    }
}

TEST(WindowLayerDisplayModeTest, HeadlessForcesTheOffscreenPlatform) {
    // The value is copied into a string before the first setenv, because the pointer getenv
    // returns may not survive a change to the variable.
    const char* before = std::getenv("QT_QPA_PLATFORM");
    const std::optional<std::string> saved =
        before != nullptr ? std::optional<std::string>(before) : std::nullopt;

    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Screen must be applied first, while "xcb" is still in place to show that it is left alone;
    // Headless then overwrites it.
    platform::ApplyDisplayMode(DisplayMode::Screen);
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb");
    platform::ApplyDisplayMode(DisplayMode::Headless);
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");

    // A variable that was unset is removed again, not left empty. The checks above are EXPECTs, so
    // a failed one still reaches this restoring step.
    if (saved) {
        setenv("QT_QPA_PLATFORM", saved->c_str(), 1);
    } else {
        unsetenv("QT_QPA_PLATFORM");
    }
}

}  // namespace
