// CUserGroupFrame: the window that shows, adds or edits one user group, holding its
// CUserGroupForm (UserGroupForm.h). Opened through the record-window service (OpenUserGroupWindow
// below); its placement is kept under "UserGroupViewPos". GUI thread only.
#pragma once

#include "core/services/IRecordWindows.h"
#include "ui/records/RecordFrame.h"

class CUserGroupForm;

class CUserGroupFrame : public CRecordFrame {
public:
    static constexpr const char* kPlacementName = "UserGroupViewPos";

    // securityShown: whether the form has the Command and Defect Security pages.
    explicit CUserGroupFrame(bool securityShown);
    // Keeps the placement under "UserGroupViewPos" however the window goes.
    ~CUserGroupFrame() override;

    CUserGroupForm& UserGroupForm() const { return *form_; }

    // The form's template size plus the frame's border is the smallest size; the title
    // "User Group - " until the form sets its own.
    bool CreateFrame();
    // Puts the frame where "UserGroupViewPos" had it, shows it and gives Name the focus.
    void ShowFrame() override;
    // Users and customers added or deleted elsewhere reach the form's lists.
    void OnBroadcast(BroadcastCode code, CRecord* record) override;
    using CRecordFrame::OnBroadcast;

private:
    CUserGroupForm* form_;
};

// The user group kind's opener for CRecordWindows: the security pages as the document's mode and
// the logged-in user's right 13 have them now.
bool OpenUserGroupWindow(const RecordWindowRequest& request);
