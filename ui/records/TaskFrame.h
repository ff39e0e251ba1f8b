// CTaskFrame: the window that shows, adds or edits one to-do task, holding its CTaskForm
// (TaskForm.h). Opened through the record-window service:
//
//   RecordWindowRequest request{RecordWindowKind::kTask, &document, RecordWindowMode::kAdd};
//   request.taskKind = CTaskRecord::kReminder;
//   Services().recordWindows->OpenRecordWindow(request);     // OpenTaskWindow below
//
// Items that mirror a defect never come here: the task table opens the defect window for them.
// The placement is kept under "TaskViewPos". GUI thread only.
#pragma once

#include "core/services/IRecordWindows.h"
#include "ui/records/RecordFrame.h"

class CTaskForm;

class CTaskFrame : public CRecordFrame {
public:
    static constexpr const char* kPlacementName = "TaskViewPos";

    CTaskFrame();
    // Keeps the placement under "TaskViewPos" however the window goes.
    ~CTaskFrame() override;

    CTaskForm& TaskForm() const { return *form_; }

    // The form's template size plus the frame's border is the smallest size; the title "To Do - "
    // until the form sets its own.
    bool CreateFrame();
    // Puts the frame where "TaskViewPos" had it, shows it and gives To Do the focus.
    void ShowFrame() override;

private:
    CTaskForm* form_;
};

// The to-do kind's opener for CRecordWindows: builds the frame, runs OpenTask with the request,
// then SetTaskKind with the request's task kind when it is not 0, and shows the frame.
bool OpenTaskWindow(const RecordWindowRequest& request);
