/*
 * Moves the trend report's settings between the dialog's controls and a CTrendReportRecord.
 * SetDocument clears the controls and, in view mode, disables them; loading then fills them and
 * storing reads them back. List choices are stored one above their entry index, and both
 * directions must keep that shift.
 */
#include "ui/reports/windows/TrendReportPage.h"

#include "core/containers/Dates.h"
#include "reports/model/TrendReportRecord.h"
#include "ui/framework/DateEdit.h"

// Grouping needs the controls to exist, so it waits until the pane is initialized.
void CTrendReportPage::OnInitialUpdate() {
    CReportPage::OnInitialUpdate();
    MakeRadioGroup({kStatus, kDefects});
}

void CTrendReportPage::SetDocument(CDBDoc* document, int16_t mode) {
    CReportPage::SetDocument(document, mode);
    SetHelpContext(kHelpContext);
    ClearFields();
    // Nothing here enables the controls again, so a pane set to view mode stays disabled.
    if (mode == 2) {
        EnableControls({kFrom, kThrough, kTotals, kPeriod, kEventKind, kBreakdown, kStatus,
                        kDefects},
                       false);
    }
}

void CTrendReportPage::ClearFields() {
    for (int id : {kFrom, kThrough}) {
        if (auto* date = dynamic_cast<CDateEdit*>(GetDlgItem(id))) date->SetDate(kDateNotSet);
    }
    SetChecked(kStatus, true);
    SetChecked(kDefects, false);
    SetChecked(kTotals, true);
    for (int id : {kPeriod, kEventKind, kBreakdown}) Select(id, 0);
}

// A null record or one of another report type leaves the controls as they are.
void CTrendReportPage::LoadFromReport(CReportRecord* record) {
    auto* report = dynamic_cast<CTrendReportRecord*>(record);
    if (report == nullptr) return;
    if (auto* date = dynamic_cast<CDateEdit*>(GetDlgItem(kFrom))) date->SetDate(report->GetPeriodStart());
    if (auto* date = dynamic_cast<CDateEdit*>(GetDlgItem(kThrough))) date->SetDate(report->GetPeriodEnd());
    SetChecked(kTotals, report->Totals());
    // Stored 3 selects entry 2; stored 0 becomes -1, which Select turns into the first entry.
    Select(kEventKind, report->Choice1() - 1);
    Select(kPeriod, report->Period() - 1);
    Select(kBreakdown, report->Choice2() - 1);
    const bool status = report->ReportOn() == 1;
    SetChecked(kStatus, status);
    SetChecked(kDefects, !status);
}

void CTrendReportPage::StoreIntoReport(CReportRecord* record) {
    auto* report = dynamic_cast<CTrendReportRecord*>(record);
    if (report == nullptr) return;
    if (auto* date = dynamic_cast<CDateEdit*>(GetDlgItem(kFrom))) report->SetPeriodStart(date->GetDate());
    if (auto* date = dynamic_cast<CDateEdit*>(GetDlgItem(kThrough))) report->SetPeriodEnd(date->GetDate());
    report->SetTotals(IsChecked(kTotals));
    // A list with nothing selected gives -1 and is stored as 0.
    report->SetChoices(static_cast<uint16_t>(Selection(kEventKind) + 1),
                       static_cast<uint16_t>(Selection(kBreakdown) + 1));
    report->SetPeriod(static_cast<uint16_t>(Selection(kPeriod) + 1));
    report->SetReportOn(IsChecked(kStatus) ? 1 : 2);
}
