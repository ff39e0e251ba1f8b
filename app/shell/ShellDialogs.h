// The application's small dialogs as the application object runs them: the status window of long
// operations, the port of a second instance, the instructions after a secured project was made,
// and the about box. Each runs through the prompt service (platform::RunModal), so a headless run
// cancels it unshown and a test's script fills it in.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/services/ILoginDialogs.h"
#include "core/services/Shell.h"

class QWidget;

// A status window showing text, centred over parent (the main window when null) and painted
// before this returns; null when none can be made.
std::unique_ptr<IStatusWindow> MakeStatusWindow(std::string_view text, QWidget* parent);

// The port dialog showing port. True after OK, with port set to the number confirmed; false
// leaves it alone.
bool RunPortNumberDialog(uint16_t& port, QWidget* parent);

// What to do next after a secured project was made: set up its users.
void RunNewProjectInstructionsDialog(QWidget* parent);

// The program's name, picture and version.
void RunAboutDialog(QWidget* parent);

// The log-in and password dialogs, as the access control runs them; null when there are none.
std::unique_ptr<ILoginDialogs> MakeLoginDialogs();
