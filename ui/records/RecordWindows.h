// CRecordWindows: the record windows and dialogs as the records and the project document reach
// them (IRecordWindows, core/services/IRecordWindows.h). korrinweb's main installs one as
// Services().recordWindows.
//
//   CRecordWindows windows;
//   windows.SetOpener(RecordWindowKind::kDefect, OpenDefectWindow);   // the kind's own opener
//   Services().recordWindows = &windows;
//
// Record windows. OpenRecordWindow hands the request to the opener registered for its kind; a
// kind without one opens nothing and answers false. An opener builds its frame and form and
// passes them to OpenRecordFrame, which runs the opening in its fixed order.
//
// Dialogs. The event dialogs (EventDialogs.h) run over the caller's event; Go To, Find,
// Numbering, Renumber and Re-Assign run their small dialogs (SmallDialogs.h). Each answers as a
// Cancel would where nobody can be asked. The Project Information dialog is not built here yet:
// it answers false.
//
// GUI thread only.
#pragma once

#include <functional>
#include <map>

#include "core/services/IRecordWindows.h"

class CRecordFrame;

// Opens a kind's window: puts frame into the main client area, creates it (registering it),
// hands its form the request (SetMode) and shows it. When a step fails the half-built frame is
// destroyed and the answer is false.
bool OpenRecordFrame(CRecordFrame* frame, const RecordWindowRequest& request);

class CRecordWindows : public IRecordWindows {
public:
    using Opener = std::function<bool(const RecordWindowRequest& request)>;

    CRecordWindows();
    ~CRecordWindows() override;

    // The opener of a kind's windows; an empty one takes it away.
    void SetOpener(RecordWindowKind kind, Opener opener);

    bool OpenRecordWindow(const RecordWindowRequest& request) override;
    int RunEventDialog(CDBDoc& document, int mode, int16_t eventType, CDefectEvent& event) override;
    int RunReassignNameDialog(CDBDoc& document, CRecordTable& pickList,
                              std::span<CRecord* const> leaveOut, uint32_t& chosenId,
                              std::string_view explanation, std::string_view label) override;
    bool RunGoToDefectDialog(int32_t& number) override;
    bool RunFindDefectsDialog(FindDefectsChoice& choice) override;
    bool RunDefectNumberingDialog(DefectNumberingChoice& choice) override;
    bool RunProjectInfoDialog(CDBDoc& document, ProjectInfoChoice& choice) override;
    // The Renumber Defects dialog, showing start; true after OK with start set.
    bool RunRenumberDefectsDialog(uint32_t& start);

private:
    std::map<RecordWindowKind, Opener> openers_;
};
