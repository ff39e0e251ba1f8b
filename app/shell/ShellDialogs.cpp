#include "app/shell/ShellDialogs.h"

// The dialogs themselves are being built beside this file; until then the calls answer as a
// cancelled dialog would.

std::unique_ptr<IStatusWindow> MakeStatusWindow(std::string_view, QWidget*) { return nullptr; }

bool RunPortNumberDialog(uint16_t&, QWidget*) { return false; }

void RunNewProjectInstructionsDialog(QWidget*) {}

void RunAboutDialog(QWidget*) {}

std::unique_ptr<ILoginDialogs> MakeLoginDialogs() { return nullptr; }
