// CDefectFrame: the window that shows, adds or edits one defect, holding its CDefectForm
// (DefectForm.h). Opened through the record-window service:
//
//   RecordWindowRequest request{RecordWindowKind::kDefect, &document, RecordWindowMode::kEdit,
//                               {defect}, 1, 1};
//   Services().recordWindows->OpenRecordWindow(request);     // OpenDefectWindow below
//
// Its placement is kept under "DefectViewPos". GUI thread only.
#pragma once

#include "core/services/IRecordWindows.h"
#include "ui/records/RecordFrame.h"

class CDefectForm;

class CDefectFrame : public CRecordFrame {
public:
    static constexpr const char* kPlacementName = "DefectViewPos";

    CDefectFrame();
    // Keeps the placement under "DefectViewPos" however the window goes.
    ~CDefectFrame() override;

    CDefectForm& DefectForm() const { return *form_; }

    // The form's template size plus the frame's border is the smallest size; the title "Defect - "
    // until the form sets its own.
    bool CreateFrame();
    // Puts the frame where "DefectViewPos" had it, shows it and gives the summary the focus.
    void ShowFrame() override;
    // The user and test-configuration notices go to the form.
    void OnBroadcast(BroadcastCode code, CRecord* record) override;
    using CRecordFrame::OnBroadcast;

private:
    CDefectForm* form_;
};

// The defect kind's opener for CRecordWindows: creates the frame, hands the form the request,
// moves the frame to the main client area's top-left corner without activating it and shows it.
bool OpenDefectWindow(const RecordWindowRequest& request);
