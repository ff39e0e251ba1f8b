// CNewProjectInstructionsDialog: "New Project File Instructions", shown once a new multi-user
// project has been created, with "admin" logged in and no password set: it tells the user to set
// one and that the next opening asks for a log-in. OK closes it.
//
//   CNewProjectInstructionsDialog(parent).DoModal();
#pragma once

#include "platform/qt/Dialog.h"

class CNewProjectInstructionsDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 221;
    static constexpr int kWelcomeText = 1011;

    explicit CNewProjectInstructionsDialog(QWidget* parent = nullptr);

protected:
    // Centred over the main window, its heading in the shell's bold font.
    bool OnInitDialog() override;
};
