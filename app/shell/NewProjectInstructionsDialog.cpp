/*
 * Loads the dialog from its template, lets the base class set it up, then centres it and emboldens
 * its heading.
 */
#include "app/shell/NewProjectInstructionsDialog.h"

#include "app/shell/ShellFonts.h"

CNewProjectInstructionsDialog::CNewProjectInstructionsDialog(QWidget* parent)
    : CDialog(kTemplateId, parent) {}

bool CNewProjectInstructionsDialog::OnInitDialog() {
    const bool result = CDialog::OnInitDialog();
    CenterInMainClient();
    if (QWidget* welcome = GetDlgItem(kWelcomeText)) welcome->setFont(BoldDialogFont());
    return result;
}
