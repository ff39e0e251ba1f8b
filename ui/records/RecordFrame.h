// CRecordFrame: the frame of every record window, holding its kind's form (RecordForm.h).
//
//   auto* frame = new CUserFrame;               // a CRecordFrame that makes its form
//   if (!frame->CreateFrame(true)) ...          // registered with the application from here on
//   frame->Form()->SetMode(...);
//   frame->Show();
//
// The frame is in the application's registry of record windows from CreateFrame until it is
// destroyed. It shows a record when its form shows it (ShowsRecord): the records it can step to
// stay alive until the project closes. Destroy, asked when another station deleted the record
// or the project closes, lets the form go of its record without saving and takes the frame away;
// asked while the frame's own command runs, it hides and unregisters the frame at once and
// deletes it once the command has returned.
//
// Placement: the 22-byte value of the window framework under the program's key. A value that
// cannot be used centres the frame in the main client area, leaves it hidden and answers 1; a
// stored rectangle wholly outside the client area moves to its top-left corner, size kept.
//
// GUI thread only.
#pragma once

#include <string>

#include "platform/qt/DialogTemplate.h"
#include "ui/framework/RecordWindowFrame.h"

class CRecordForm;

class CRecordFrame : public CRecordWindowFrame {
public:
    CRecordFrame();
    ~CRecordFrame() override;

    // The kind's form; the frame's constructor (or the kind's) makes it before CreateFrame.
    void SetForm(CRecordForm* form, const platform::DialogTemplate* dialog);
    CRecordForm* Form() const { return form_; }

    // Keeps the maximise flag, builds the form into the frame, runs its initial update and
    // registers the frame. False when there is no form.
    bool CreateFrame(bool allowMaximize);
    bool MaximizeAllowed() const { return maximizeAllowed_; }

    virtual void Show();
    virtual void SavePlacement(const std::string& valueName) const;
    virtual bool RestorePlacement(const std::string& valueName, bool hide);

    bool ShowsRecord(const CRecord* record) const override;
    void Destroy() override;
    // The close button: the form's Cancel (nothing saved; mark and lock let go).
    void OnClose() override;

    // Whether a frame of this program stands at that address (an edit mark's editor).
    static CRecordFrame* FindLiveFrame(const void* editor);

    // While a command of the frame runs; Destroy then defers the deletion.
    class CommandScope {
    public:
        explicit CommandScope(CRecordFrame* frame);
        ~CommandScope();
        CommandScope(const CommandScope&) = delete;
        CommandScope& operator=(const CommandScope&) = delete;

    private:
        CRecordFrame* frame_;
    };
    bool IsDestroyed() const { return destroyed_; }

private:
    CRecordForm* form_ = nullptr;
    const platform::DialogTemplate* template_ = nullptr;
    bool maximizeAllowed_ = false;
    int commandDepth_ = 0;
    bool destroyed_ = false;
};
