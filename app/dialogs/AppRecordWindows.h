// The program's record windows and dialogs: the record-window service of ui/records, with the
// dialogs of the project commands that live beside the document (the pick-list Set Up dialog,
// the attachment settings, the merge, the project information).
// korrinweb installs one as Services().recordWindows.
#pragma once

#include "ui/records/RecordWindows.h"

class CAppRecordWindows : public CRecordWindows {
public:
    int RunListSetupDialog(CDBDoc& document, const ListSetupRequest& request) override;
    bool RunAttachmentSettingsDialog(CDBDoc& document, AttachmentSettingsChoice& choice) override;
    int RunMergeDataDialog(CDBDoc& document) override;
    bool RunProjectInfoDialog(CDBDoc& document, ProjectInfoChoice& choice) override;
};
