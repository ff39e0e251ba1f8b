// CReportFrame: the window that adds, edits or views one report definition, holding its
// CReportForm (ReportForm.h). Opened through the record-window service, which every report
// opener reaches (the document's new-report commands, the report list, the definitions' own
// open-for-edit and open-for-view):
//
//   RecordWindowRequest request{RecordWindowKind::kReport, &document, RecordWindowMode::kAdd,
//                               {}, 1, 2};                 // a new distribution report
//   Services().recordWindows->OpenRecordWindow(request);    // OpenReportWindow below
//
// Its placement is kept under "ReportViewPos" when the window closes by Cancel or its close
// button, not when OK closes it. GUI thread only.
#pragma once

#include "core/services/IRecordWindows.h"
#include "ui/records/RecordFrame.h"

class CReportForm;

class CReportFrame : public CRecordFrame {
public:
    static constexpr const char* kPlacementName = "ReportViewPos";

    CReportFrame();
    ~CReportFrame() override;

    CReportForm& ReportForm() const { return *form_; }

    // The form's size plus the border is the smallest size, the largest unlimited; the title
    // "Report - " until the form sets its own.
    bool CreateFrame();
    // Puts the frame where "ReportViewPos" had it, shows it and gives the name the focus.
    void ShowFrame() override;
    // The window goes without storing its placement.
    void ForgetPlacement() { keepPlacement_ = false; }

private:
    CReportForm* form_;
    bool keepPlacement_ = true;
};

// The report kind's opener for CRecordWindows. Add modes open a new report of the type in the
// request's value (1 to 4; any other value opens nothing and answers false); edit and view open
// the listed definitions at the position.
bool OpenReportWindow(const RecordWindowRequest& request);
