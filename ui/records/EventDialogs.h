// The dialogs of a defect's history: one per event kind, each editing or showing one
// CDefectEvent that the caller owns. They never add the event to a defect, store anything or
// send notices: the caller does that with what the dialog confirmed.
//
//   auto dialog = CreateEventDialog(kEventFix);     // CFixEventDialog
//   dialog->SetEvent(&document, 1, &fix);           // 1 edit, 2 view
//   int result = dialog->DoModal();                 // 1 OK, 2 Cancel, 3 Save && Assign
//
// Mode 1: OK and "Save && Assign" first check the entries (Validate): the date must read as a
// date and a user must be chosen, then each kind's own checks; the first that fails tells the
// user, puts the focus on its field and keeps the dialog open. Once all pass the entries go into
// the event (Save) and the dialog ends with the button's code. Mode 2 shows the event with the
// entries disabled and Cancel hidden; OK closes it and the event is untouched. Cancel and the
// window's close button leave the event as it was. Headless, a dialog cancels unshown.
//
// The user list offers what CUserPopup offers, and also the logged-in user where it leaves them
// out. An event without a user opens with the logged-in user chosen in a multi-user project,
// except for an assignment; a user the list does not offer opens with nothing chosen.
//
// Hours show as "%5.2f" ("12.00", " 1.50"), empty below 0, and are read as a decimal number in
// the C locale whatever the desktop's language; "nan" and "inf" are no number. Notes are stored
// with single CR line ends.
//
// Help. Each kind keeps its help context (HelpContext); no help file ships, so F1 opens nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/Dialog.h"

class CDateEdit;
class CDBDoc;
class CDefectEvent;
class CRecordPopup;
class CUserPopup;
class QPlainTextEdit;

class CEventDialog : public platform::CDialog {
public:
    static constexpr int kIdUser = 1093;
    static constexpr int kIdDate = 1094;
    static constexpr int kIdNotes = 1095;
    static constexpr int kIdSaveAndAssign = 3;
    // The right a user needs to be offered "Save && Assign".
    static constexpr int16_t kAssignRight = 31;

    ~CEventDialog() override;

    // Keeps the three; once, before the run. Kinds set their help context too.
    virtual void SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event);

    int16_t Mode() const { return mode_; }
    int HelpContext() const { return helpContext_; }

protected:
    CEventDialog(int templateId, const char* dateMessage, const char* userMessage);

    // Puts the entries into the event; the base the user, the date and the notes.
    virtual void Save();
    // The entries' checks in order; the base checks the date and the user.
    virtual bool Validate();

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

    // Hides "Save && Assign" in view mode and from a user without the right to assign.
    void OfferSaveAndAssign();
    // Tells the user text, moves the focus to the control id and answers false.
    bool Refuse(const char* text, int id);
    void Disable(int id);
    bool HasRight(int16_t right) const;

    CDBDoc* document_ = nullptr;
    CDefectEvent* event_ = nullptr;
    int16_t mode_ = 2;
    int helpContext_ = 0;

private:
    void Confirm(int result);

    const char* dateMessage_;
    const char* userMessage_;
    CUserPopup* users_ = nullptr;
    CDateEdit* date_ = nullptr;
};

class CAssignEventDialog : public CEventDialog {
public:
    static constexpr int kTemplateId = 186;
    CAssignEventDialog();
    void SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) override;
};

class CCommentEventDialog : public CEventDialog {
public:
    static constexpr int kTemplateId = 191;
    CCommentEventDialog();
    void SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) override;
};

class CReleaseNotesEventDialog : public CEventDialog {
public:
    static constexpr int kTemplateId = 192;
    static constexpr int kIdVersion = 1104;
    CReleaseNotesEventDialog();
    void SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) override;

protected:
    bool OnInitDialog() override;
    void Save() override;
};

class CEstimateEventDialog : public CEventDialog {
public:
    static constexpr int kTemplateId = 193;
    static constexpr int kIdHours = 1105;
    static constexpr int kIdVersion = 1106;
    static constexpr int kIdCompletion = 1107;
    CEstimateEventDialog();
    void SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) override;

protected:
    bool OnInitDialog() override;
    bool Validate() override;
    void Save() override;

private:
    CDateEdit* completion_ = nullptr;
};

class CFixEventDialog : public CEventDialog {
public:
    static constexpr int kTemplateId = 187;
    static constexpr int kIdVersion = 1096;
    static constexpr int kIdResolution = 1097;
    static constexpr int kIdHours = 1098;
    static constexpr int kIdDocumentation = 1099;
    static constexpr int kIdTestPlan = 1100;
    CFixEventDialog();
    void SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) override;

protected:
    bool OnInitDialog() override;
    bool Validate() override;
    void Save() override;

private:
    CRecordPopup* resolution_ = nullptr;
};

class CVerifyEventDialog : public CEventDialog {
public:
    static constexpr int kTemplateId = 188;
    static constexpr int kIdPass = 1101;
    static constexpr int kIdFail = 1102;
    static constexpr int kIdSaveAndRelease = 1103;
    CVerifyEventDialog();
    void SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) override;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void Save() override;
};

class CCloseEventDialog : public CEventDialog {
public:
    static constexpr int kTemplateId = 189;
    static constexpr int kIdResolution = 1097;
    CCloseEventDialog();
    void SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) override;

protected:
    bool OnInitDialog() override;
    bool Validate() override;
    void Save() override;

private:
    CRecordPopup* resolution_ = nullptr;
};

class CReopenEventDialog : public CEventDialog {
public:
    static constexpr int kTemplateId = 190;
    CReopenEventDialog();
    void SetEvent(CDBDoc* document, int16_t mode, CDefectEvent* event) override;

protected:
    bool OnInitDialog() override;
};

// The dialog of an event type (kEventAssign .. kEventReleaseNotes); null for any other type.
std::unique_ptr<CEventDialog> CreateEventDialog(int16_t eventType);

// The hours as the dialogs show them: "%5.2f" in the C locale, empty below 0.
std::string FormatEventHours(double hours);
// Hours as the dialogs read them: a decimal number at the start of text (blanks before it and a
// sign allowed, the rest ignored), in the C locale; nothing when the text begins with no number
// or the number is not finite.
std::optional<double> ReadEventHours(const std::string& text);
