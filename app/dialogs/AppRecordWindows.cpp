/*
 * Answers the record-window service by running the project dialogs over the caller's data. Two of
 * the methods copy a choice into a dialog and write it back only after OK, so a cancelled dialog
 * leaves the caller's values as they were.
 */
#include "app/dialogs/AppRecordWindows.h"

#include "app/dialogs/AttachmentPrefsDialog.h"
#include "app/dialogs/ListSetupDialog.h"
#include "app/dialogs/MergeDataDialog.h"
#include "app/dialogs/ProjectInfoDialog.h"
#include "platform/ModalDialog.h"

int CAppRecordWindows::RunListSetupDialog(CDBDoc& document, const ListSetupRequest& request) {
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::RunListSetupDialog(document, request);
}

bool CAppRecordWindows::RunAttachmentSettingsDialog(CDBDoc& document,
                                                    AttachmentSettingsChoice& choice) {
    CAttachmentPrefsDlg dialog(document);
    dialog.selection = choice.inFolder ? 1 : 0;
    dialog.settingInForce = dialog.selection;
    dialog.directoryName = choice.folderName;
    if (dialog.DoModal() != platform::kIdOk) return false;
    choice.inFolder = dialog.selection == 1;
    choice.folderName = dialog.directoryName;
    return true;
}

int CAppRecordWindows::RunMergeDataDialog(CDBDoc& document) { return ::RunMergeDataDialog(document); }

bool CAppRecordWindows::RunProjectInfoDialog(CDBDoc&, ProjectInfoChoice& choice) {
    // The dialog writes through a reference, so it is given a copy.
    ProjectInfoChoice edited = choice;
    CProjectInfoDialog dialog(edited);
    if (dialog.DoModal() != platform::kIdOk) return false;
    choice = edited;
    return true;
}
