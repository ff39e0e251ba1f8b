// CReportPage: the settings pane of one report type inside the report definition window
// (ReportForm.h). The form makes the pane of the type it shows, places it under the title and
// hands it the document and the window's mode; the pane then moves its settings between its
// controls and a definition.
//
//   CReportPage* page = MakeReportPage(ReportKind::kList);   // CListReportPage, template 208
//   page->CreatePane(CListReportPage::kTemplateId, form);
//   page->InitialUpdate();
//   page->SetDocument(document, mode);                        // help context, controls, cleared
//   page->LoadFromReport(report);  ...  page->StoreIntoReport(report);
//
// The base does nothing: no page commands, nothing loaded or stored, always valid, never changed.
// Every pane disables its controls in view mode (2).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/services/IReports.h"
#include "platform/qt/DialogPane.h"

class CDBDoc;
class CReportRecord;
class QAbstractButton;
class QWidget;

class CReportPage : public platform::CDialogPane {
public:
    CReportPage();
    ~CReportPage() override;

    // A control's event, by the pane's code; the base ignores every code.
    virtual void OnPageCommand(int code, int data);
    // Builds the pane from template templateId as a child of parent; false when there is none.
    virtual bool CreatePane(int templateId, QWidget* parent);
    // Keeps both; the panes then set their help context, fill their lists and clear.
    virtual void SetDocument(CDBDoc* document, int16_t mode);
    virtual void LoadFromReport(CReportRecord* report);
    virtual void StoreIntoReport(CReportRecord* report);
    // Calls ClearFields.
    virtual void ResetFields();
    virtual void ClearFields();
    // True in the base; a pane that refuses has told the user why.
    virtual bool Validate();
    // False in every pane: the form's OK writes a report whatever changed.
    virtual bool HasChanged();

    CDBDoc* Document() const { return document_; }
    int16_t Mode() const { return mode_; }

protected:
    // Sets the help context of the window the pane lies in.
    void SetHelpContext(int id);
    // Calls OnPageCommand(code, data) whenever button is clicked.
    void SendOnClick(int id, int code, int data = 0);
    // Enables or disables each control of ids that exists.
    void EnableControls(std::initializer_list<int> ids, bool enable);
    void ShowControls(std::initializer_list<int> ids, bool show);
    // The radio buttons ids as one group: a click checks its button and unchecks the others;
    // code may check or uncheck each on its own (SetChecked).
    void MakeRadioGroup(std::initializer_list<int> ids);
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
    // The combo box's entry, or -1; Select puts it on index, or on the first entry when index is
    // outside its entries.
    int Selection(int id) const;
    void Select(int id, int index);

private:
    CDBDoc* document_ = nullptr;
    int16_t mode_ = 2;
};

// The pane of a report type: detail, distribution, list or trend; null for another value.
std::unique_ptr<CReportPage> MakeReportPage(int type);
// Template and help context of a type's pane; 0 for another value.
int ReportPageTemplate(int type);
int ReportPageHelpContext(int type);
