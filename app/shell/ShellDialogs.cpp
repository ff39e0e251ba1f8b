/*
 * Runs the port, instructions and about dialogs as modal locals, and hands the status window and
 * log-in dialogs to the caller as owned objects behind their interfaces.
 */
#include "app/shell/ShellDialogs.h"

#include "app/shell/AboutDialog.h"
#include "app/shell/LoginDialogs.h"
#include "app/shell/NewProjectInstructionsDialog.h"
#include "app/shell/PortNumberDialog.h"
#include "app/shell/StatusWindow.h"

std::unique_ptr<IStatusWindow> MakeStatusWindow(std::string_view text, QWidget* parent) {
    return ShowStatusWindow(text, parent);
}

bool RunPortNumberDialog(uint16_t& port, QWidget* parent) {
    CPortNumberDialog dialog(parent);
    dialog.SetPort(port);
    if (dialog.DoModal() != platform::kIdOk) return false;
    port = static_cast<uint16_t>(dialog.GetPort());
    return true;
}

void RunNewProjectInstructionsDialog(QWidget* parent) {
    CNewProjectInstructionsDialog dialog(parent);
    dialog.DoModal();
}

void RunAboutDialog(QWidget* parent) {
    CAboutDialog dialog(parent);
    // Has to be set before DoModal, which returns only when the dialog is over.
    dialog.SetVersionText(ProgramVersionText());
    dialog.DoModal();
}

std::unique_ptr<ILoginDialogs> MakeLoginDialogs() { return std::make_unique<CLoginDialogs>(); }
