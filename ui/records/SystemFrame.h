// CSystemFrame: the window that shows, adds or edits one test configuration, holding its
// CSystemForm (SystemForm.h). Opened through the record-window service (OpenSystemWindow below);
// its placement is kept under "ConfigViewPos". GUI thread only.
#pragma once

#include "core/services/IRecordWindows.h"
#include "ui/records/RecordFrame.h"

class CSystemForm;

class CSystemFrame : public CRecordFrame {
public:
    static constexpr const char* kPlacementName = "ConfigViewPos";

    CSystemFrame();
    // Keeps the placement under "ConfigViewPos" however the window goes.
    ~CSystemFrame() override;

    CSystemForm& SystemForm() const { return *form_; }

    // The form's template size plus the frame's border is the smallest size; the title
    // "Test Config - " until the form sets its own.
    bool CreateFrame();
    // Puts the frame where "ConfigViewPos" had it, shows it and gives Name the focus.
    void ShowFrame() override;

private:
    CSystemForm* form_;
};

// The test configuration kind's opener for CRecordWindows.
bool OpenSystemWindow(const RecordWindowRequest& request);
