// CReportForm: the form of the report definition window (template 207): the name, title and
// sharing every report has, and under the title the settings pane of the report's type
// (ReportPage.h), swapped when the type is set, so one form serves all four types.
//
//   auto* frame = new CReportFrame;                      // ReportFrame.h makes the form
//   frame->CreateFrame();
//   frame->ReportForm().SetMode(&document, 0, {}, 1, 2);  // a new report ...
//   frame->ReportForm().SetReportType(2);                 // ... of type 2, distribution
//   frame->ShowFrame();
//
// Sharing. In a multi-user file a new report belongs to the logged-in user and starts Private
// (Share unchecked). Share is shown only to the owner: whenever it is shown, saving takes it
// (unchecked Private, checked Public, a Shared report stays Shared); the owner changes only when
// adding. In a single-user file Share is hidden and a new report stays Public without an owner.
//
// The name field takes at most the 32 bytes a name holds. A name must not be blank and must
// differ, ignoring blanks around it and ASCII case, from every other report the user could
// confuse it with: Public ones, and in a multi-user file the user's own.
//
// OK. Adding makes the report of the form's type, stores it with the document's clock as its
// time and announces it only after the file took it; a refused add says so, frees the report and
// keeps the form filled. Mode 0 then clears the form for the next report; mode 3 closes the
// window. Editing writes the report even when nothing changed; only a write that succeeded
// announces it, lets the lock go and closes the window, while a refused one says so and keeps
// window, entries and lock. OK never stores the window's placement; Cancel does.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/records/RecordForm.h"

class CReportPage;
class CReportRecord;
class QCheckBox;
class QLineEdit;

class CReportForm : public CRecordForm {
public:
    static constexpr int kTemplateId = 207;
    static constexpr int kName = 1167;
    static constexpr int kTitle = 1168;
    static constexpr int kShare = 1169;
    // The name field's limit, the bytes a stored name holds.
    static constexpr size_t kNameBytes = 32;
    // Pixels between the title field and the pane.
    static constexpr int kPaneGap = 8;

    CReportForm();
    ~CReportForm() override;

    void SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                 int32_t position, int32_t value) override;
    // The mode's word and the type's name: "Edit List Report".
    void GetModeTitle(int16_t mode, std::string& text) override;
    // Shows the pane of type (1 to 4; no pane for another value) and titles the window.
    void SetReportType(int type);

    void LoadFields(CRecord* record) override;
    void StoreFields(CRecord* record) override;
    void PrepareNewRecord() override {}
    void ClearFields() override;
    bool Validate() override;
    void OnRecordUpdated(CRecord* record) override;
    void OnRecordAdded(CRecord* record) override;
    // True without a pane, else the pane's answer (false).
    bool IsModified() override;

    // The OK button.
    void OnReportOK();

    int ReportType() const { return reportType_; }
    CReportPage* Pane() const { return pane_.get(); }
    QLineEdit* NameEdit() const;
    QLineEdit* TitleEdit() const;
    QCheckBox* ShareBox() const;
    uint32_t OwnerId() const { return ownerId_; }
    int16_t Sharing() const { return sharing_; }

protected:
    void OnInitialUpdate() override;

private:
    bool IsMultiUser() const;
    uint32_t LoggedInUserId() const;
    // Closes the window without storing its placement (unless it runs modally).
    void CloseWithoutPlacement();
    std::unique_ptr<CReportRecord> MakeReport() const;
    // The pane's controls right after title in the tab order.
    void PlacePaneInTabOrder(QWidget* title);

    int reportType_ = 0;
    std::unique_ptr<CReportPage> pane_;
    uint32_t ownerId_ = 0;
    int16_t sharing_ = 1;
};
