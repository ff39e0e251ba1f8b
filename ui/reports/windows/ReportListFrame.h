// CReportListFrame: the desktop's list of report definitions, one row for each report the
// logged-in user may see, with the commands to add (through the Create Report dialog), view,
// edit, duplicate, delete, print and preview them. One of the table list windows
// (TableListFrame.h), with two buttons more.
//
//   document.ShowListWindow(ListWindowKind::kReports);   // made by the list-window maker
//
// Visibility: every report not marked deleted, except a Private one whose owner is not the
// logged-in user; with nobody logged in (no access control) no Private report is listed. The list
// is built again from the document's reports at every change and after another user logs in,
// keeping the selection of the reports still listed.
//
// Deleting and duplicating are the family's: reports another station holds are left out with one
// message; deleting stores each mark first and announces (and posts 1003 for) only what was
// stored; a refused copy is freed with one message; afterwards exactly the reports selected
// before are selected. Print and Preview run every selected report, in list order, for the
// desktop's user, with the right to run reports.
//
// GUI thread only.
#pragma once

#include "ui/framework/lists/TableListFrame.h"

class CReportButtonPane;

class CReportListFrame : public CTableListFrame {
public:
    explicit CReportListFrame(QWidget* parent = nullptr);

    CReportButtonPane* ReportPane() const { return pane_; }
    using CRecordListFrame::AddButton;
    using CRecordListFrame::DeleteButton;
    using CRecordListFrame::EditButton;
    using CRecordListFrame::ViewButton;
    QAbstractButton* PrintButton() const;
    QAbstractButton* PreviewButton() const;

    // Whether the list shows report (the one visibility rule).
    bool IsReportVisible(CRecord* report) const;
    bool Lists(CRecord* record) const override { return IsReportVisible(record); }
    void AddRecord(CRecord* record) override;
    // Built again from the document's reports, the selection kept where its reports stay.
    void Refresh(bool resort) override;
    void OnUserChanged() override;
    void OnBroadcast(int32_t code, void* data) override;
    // The family's buttons, Add by its right alone, Print and Preview by the right to run
    // reports while a row is selected.
    void UpdateButtons() override;

    // The Create Report dialog, then a new report window of the chosen type.
    void AddItem() override;
    void PrintSelected();
    void PreviewSelected();

private:
    CReportButtonPane* pane_;
};
