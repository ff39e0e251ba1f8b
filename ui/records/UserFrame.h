// CUserFrame: the window that shows, adds or edits one user, holding its CUserForm (UserForm.h).
// Opened through the record-window service with RecordWindowKind::kUser (OpenUserWindow below);
// its placement is kept under "UserViewPos". GUI thread only.
#pragma once

#include "core/services/IRecordWindows.h"
#include "ui/records/RecordFrame.h"

class CUserForm;

class CUserFrame : public CRecordFrame {
public:
    static constexpr const char* kPlacementName = "UserViewPos";

    // multiUser: whether the file has log-ins now (the form's Mail page).
    explicit CUserFrame(bool multiUser);
    // Keeps the placement however the window goes.
    ~CUserFrame() override;

    CUserForm& UserForm() const { return *form_; }

    // The form's template size plus the frame's border is the smallest size; the title "User - "
    // until the form sets its own.
    bool CreateFrame();
    // Puts the frame where "UserViewPos" had it, shows it and gives First Name the focus.
    void ShowFrame() override;
    // The group notices go to the form.
    void OnBroadcast(BroadcastCode code, CRecord* record) override;
    using CRecordFrame::OnBroadcast;

private:
    CUserForm* form_;
};

// The user kind's opener for CRecordWindows.
bool OpenUserWindow(const RecordWindowRequest& request);
