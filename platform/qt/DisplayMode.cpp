/*
 * Settles the mode from sources in falling order of weight: the --headless argument, a non-empty
 * QT_QPA_PLATFORM, then DISPLAY or WAYLAND_DISPLAY. Choosing changes nothing; applying the choice
 * writes the environment.
 */
#include "platform/qt/DisplayMode.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view kHeadlessArgument = "--headless";

bool IsSet(const std::optional<std::string>& value) { return value.has_value() && !value->empty(); }

// The plug-in name of a QT_QPA_PLATFORM value such as "offscreen:fontengine=freetype".
std::string_view PlatformName(std::string_view value) {
    // Without a colon find gives npos, and substr then keeps the whole value.
    return value.substr(0, value.find(':'));
}

}  // namespace

std::optional<std::string> ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

DisplayMode ChooseDisplayMode(int argc, const char* const* argv,
                              const EnvironmentLookup& environment) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && kHeadlessArgument == argv[i]) return DisplayMode::Headless;
    }
    const std::optional<std::string> platform = environment("QT_QPA_PLATFORM");
    // A named platform outranks the display variables: "xcb" gives Screen even when DISPLAY is
    // unset.
    if (IsSet(platform)) {
        const std::string_view name = PlatformName(*platform);
        return (name == "offscreen" || name == "minimal") ? DisplayMode::Headless
                                                          : DisplayMode::Screen;
    }
    if (IsSet(environment("DISPLAY")) || IsSet(environment("WAYLAND_DISPLAY"))) {
        return DisplayMode::Screen;
    }
    return DisplayMode::Headless;
}

void ApplyDisplayMode(DisplayMode mode) {
    // The final 1 overwrites an existing value, needed when --headless comes with
    // QT_QPA_PLATFORM=xcb.
    if (mode == DisplayMode::Headless) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace platform
