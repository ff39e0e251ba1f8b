/*
 * Moves a distribution report's settings between a report record and the pane's controls. The
 * three radio buttons act as one value, numbered through kReportOn, which loading and storing
 * share. SetDocument resets the controls through ClearFields, so a report has to be loaded after
 * it or its values are lost.
 */
#include "ui/reports/windows/DistributionReportPage.h"

#include "core/containers/Dates.h"
#include "reports/model/DistributionReportRecord.h"
#include "ui/framework/DateEdit.h"

namespace {

// A button's place + 1 is the stored report-on value: kReportedBy is stored as 2. Reordering the
// array would change what stored reports mean.
constexpr int kReportOn[] = {CDistributionReportPage::kDefects,
                             CDistributionReportPage::kReportedBy,
                             CDistributionReportPage::kStatusBy};

}  // namespace

void CDistributionReportPage::OnInitialUpdate() {
    CReportPage::OnInitialUpdate();
    MakeRadioGroup({kDefects, kReportedBy, kStatusBy});
}

void CDistributionReportPage::SetDocument(CDBDoc* document, int16_t mode) {
    CReportPage::SetDocument(document, mode);
    SetHelpContext(kHelpContext);
    ClearFields();
    // Mode 2 leaves the settings visible but closed to change; a later load still fills them.
    if (mode == 2) {
        EnableControls({kFrom, kThrough, kTotals, kChoice1, kChoice2, kChoice3, kDefects,
                        kReportedBy, kStatusBy},
                       false);
    }
}

void CDistributionReportPage::ClearFields() {
    for (int id : kReportOn) SetChecked(id, false);
    SetChecked(kDefects, true);
    for (int id : {kChoice1, kChoice2, kChoice3}) Select(id, 0);
    for (int id : {kFrom, kThrough}) {
        // Both ends of the period start out as not set.
        if (auto* date = dynamic_cast<CDateEdit*>(GetDlgItem(id))) date->SetDate(kDateNotSet);
    }
    SetChecked(kTotals, true);
}

void CDistributionReportPage::LoadFromReport(CReportRecord* record) {
    auto* report = dynamic_cast<CDistributionReportRecord*>(record);
    if (report == nullptr) return;
    if (auto* date = dynamic_cast<CDateEdit*>(GetDlgItem(kFrom))) date->SetDate(report->GetPeriodStart());
    if (auto* date = dynamic_cast<CDateEdit*>(GetDlgItem(kThrough))) date->SetDate(report->GetPeriodEnd());
    SetChecked(kTotals, report->Totals());
    // Stored choices count from 1 and list entries from 0, so a stored 3 selects entry 2.
    Select(kChoice1, report->Choice1() - 1);
    Select(kChoice2, report->Choice2() - 1);
    Select(kChoice3, report->Choice3() - 1);
    const int on = report->ReportOn();
    // Sets all three buttons, clearing the ones that do not match. With a stored 2 only the middle
    // one is checked.
    for (int i = 0; i < 3; ++i) SetChecked(kReportOn[i], i + 1 == on);
    // A value no button stands for shows the first.
    if (on < 1 || on > 3) SetChecked(kDefects, true);
}

void CDistributionReportPage::StoreIntoReport(CReportRecord* record) {
    auto* report = dynamic_cast<CDistributionReportRecord*>(record);
    if (report == nullptr) return;
    // If no button is checked, the record keeps the report-on value it had.
    for (int i = 0; i < 3; ++i) {
        if (IsChecked(kReportOn[i])) report->SetReportOn(static_cast<uint16_t>(i + 1));
    }
    if (auto* date = dynamic_cast<CDateEdit*>(GetDlgItem(kFrom))) report->SetPeriodStart(date->GetDate());
    if (auto* date = dynamic_cast<CDateEdit*>(GetDlgItem(kThrough))) report->SetPeriodEnd(date->GetDate());
    report->SetTotals(IsChecked(kTotals));
    // The reverse of the load: entry 2 is stored as 3.
    report->SetChoices(static_cast<uint16_t>(Selection(kChoice1) + 1),
                       static_cast<uint16_t>(Selection(kChoice2) + 1),
                       static_cast<uint16_t>(Selection(kChoice3) + 1));
}
