// Whether the desktop program has a display to show its windows on.
//
// Without one, Qt's "offscreen" platform stands in for the window system: every window still
// exists and paints, but nobody sees it, so nothing may wait for an answer. The program then
// keeps the headless prompt service (each box answered with its safe answer and reported on
// standard error), modal dialogs are cancelled without being shown, no key reads as held and
// sounds are silent.
//
//   const platform::DisplayMode mode = platform::ChooseDisplayMode(argc, argv);
//   platform::ApplyDisplayMode(mode);          // before the QApplication is built
//   QApplication application(argc, argv);
//   if (mode == platform::DisplayMode::Screen) platform::SetPromptService(&qtPrompts);
//
// The choice itself reads only the arguments and the environment, so it is made (and tested)
// before any Qt object exists.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

enum class DisplayMode {
    Screen,    // windows are shown and the user answers boxes and dialogs
    Headless,  // Qt's offscreen platform; nothing is shown and nothing waits for the user
};

// One environment variable: its value, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
std::optional<std::string> ProcessEnvironment(const char* name);

// Headless when the arguments (argv[1] on) hold "--headless", or when no display can be reached:
// QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY all unset or empty. A QT_QPA_PLATFORM that names
// Qt's "offscreen" or "minimal" platform (options after a colon aside) is headless as well: those
// platforms show nothing, and a box put up on them would wait for ever.
DisplayMode ChooseDisplayMode(int argc, const char* const* argv,
                              const EnvironmentLookup& environment = ProcessEnvironment);

// Makes Qt follow the mode: in headless mode QT_QPA_PLATFORM becomes "offscreen", whatever it
// was. Call it before the QApplication is built; Qt reads the variable once, when it starts.
void ApplyDisplayMode(DisplayMode mode);

}  // namespace platform
