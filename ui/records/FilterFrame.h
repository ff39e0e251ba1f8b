// CFilterFrame: the window that shows, adds or edits one defect filter, holding its CFilterForm
// (FilterForm.h). Opened through the record-window service:
//
//   RecordWindowRequest request{RecordWindowKind::kFilter, &document, RecordWindowMode::kEdit,
//                               {filter}, 1, 1};
//   Services().recordWindows->OpenRecordWindow(request);     // OpenFilterWindow below
//
// The frame is never smaller than its form. Its placement is kept under "FilterViewPos". GUI
// thread only.
#pragma once

#include "core/services/IRecordWindows.h"
#include "ui/records/RecordFrame.h"

class CFilterForm;

class CFilterFrame : public CRecordFrame {
public:
    static constexpr const char* kPlacementName = "FilterViewPos";

    CFilterFrame();
    // Keeps the placement under "FilterViewPos" however the window goes.
    ~CFilterFrame() override;

    CFilterForm& FilterForm() const { return *form_; }

    // The form's template size plus the frame's border is the frame's size and its smallest;
    // the title "Filter - " until the form sets its own.
    bool CreateFrame();
    // Puts the frame where "FilterViewPos" had it, shows it and gives the name the focus.
    void ShowFrame() override;

private:
    CFilterForm* form_;
};

// The filter kind's opener for CRecordWindows: creates the frame, hands the form the request and
// shows it.
bool OpenFilterWindow(const RecordWindowRequest& request);
