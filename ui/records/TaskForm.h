// CTaskForm: the pane of the to-do window (TaskFrame.h): one task's text, priority, entry date,
// completion, the date or version it is needed by and its description. No tabs.
//
//   auto* frame = new CTaskFrame;                 // makes its CTaskForm
//   frame->CreateFrame();
//   frame->TaskForm().OpenTask(&document, 0, {}, 1, 0);   // every opener's set-up
//   frame->TaskForm().SetTaskKind(CTaskRecord::kReminder);
//   frame->ShowFrame();
//
// The kind. A task's kind (1 defect assignment, 2 to-do item, 3 notification) is shown in the
// title. OpenTask sets it to 0; SetTaskKind, run by the opener of a new task and by LoadFields
// for a stored one, sets it and the title anew. A new task is stored with the kind the form holds.
//
// Status. "Done" ticked stores done (3). Unticked keeps a task that was on hold on hold (1) and
// makes any other one open (2), so that saving from the window never wakes a task up that its
// owner put aside on the web. An edited task is written on every OK and every step.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QSize>

#include "ui/records/RecordForm.h"

class CDateEdit;
class CRecordPopup;
class CTaskRecord;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

class CTaskForm : public CRecordForm {
public:
    static constexpr int kTemplateId = 205;
    static constexpr int kIdToDo = 1160;
    static constexpr int kIdPriority = 1313;
    static constexpr int kIdDateEntered = 1163;
    static constexpr int kIdDone = 1165;
    static constexpr int kIdDateNeeded = 1161;
    static constexpr int kIdVersionNeeded = 1162;
    static constexpr int kIdDescription = 1164;

    CTaskForm();
    ~CTaskForm() override;

    // The window's set-up, run by every opener in place of SetMode: the task table, kind 0, the
    // help topic by mode, the priority list, a new record's defaults, then the record form's
    // SetMode (which loads the task in edit and view mode). View mode disables every field.
    virtual void OpenTask(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                          int32_t position, int32_t value);
    // The kind shown and stored; the frame's title follows it.
    void SetTaskKind(int16_t kind);
    int16_t TaskKind() const { return taskKind_; }
    // Page and frame events: the to-do window has none to act on.
    virtual void OnFormEvent(int code, int data) {}

    // ---- The record form's operations -----------------------------------------------------------
    // Reaches OpenTask, so that the shared opener opens a to-do window as every other.
    void SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records, int32_t position,
                 int32_t value) override;
    // "Add To Do", "View Defect Assignment", "Edit !!! Notification !!!".
    void GetModeTitle(int16_t mode, std::string& text) override;
    void LoadFields(CRecord* record) override;
    void StoreFields(CRecord* record) override;
    void PrepareNewRecord() override;
    void ClearFields() override;
    bool Validate() override;
    void OnRecordUpdated(CRecord* record) override;
    void OnRecordAdded(CRecord* record) override;
    bool IsModified() override { return true; }

    // ---- Controls ------------------------------------------------------------------------------
    QLineEdit* ToDoEdit() const;
    CRecordPopup* PriorityPopup() const;
    CDateEdit* DateEnteredEdit() const;
    QCheckBox* DoneBox() const;
    CDateEdit* DateNeededEdit() const;
    QLineEdit* VersionEdit() const;
    QPlainTextEdit* DescriptionEdit() const;

protected:
    void OnInitialUpdate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void EnableFields(bool enabled);

    int16_t taskKind_ = 0;
    QSize lastSize_;
};
