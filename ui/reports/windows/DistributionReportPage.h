// CDistributionReportPage: the distribution report's settings (template 210): what is counted
// (open defects by user, defects reported by a field, defect status by a field), the period and
// the totals. A stored choice is its list's entry + 1; a value outside its list shows the first
// entry, a report-on value outside 1..3 shows "Defects".
#pragma once

#include "ui/reports/windows/ReportPage.h"

class CDistributionReportPage : public CReportPage {
public:
    static constexpr int kTemplateId = 210;
    static constexpr int kHelpContext = 233;
    static constexpr int kTotals = 1192;
    static constexpr int kDefects = 1193;
    static constexpr int kReportedBy = 1194;
    static constexpr int kStatusBy = 1195;
    static constexpr int kChoice1 = 1196;
    static constexpr int kChoice2 = 1197;
    static constexpr int kChoice3 = 1198;
    static constexpr int kFrom = 1199;
    static constexpr int kThrough = 1200;

    void SetDocument(CDBDoc* document, int16_t mode) override;
    void LoadFromReport(CReportRecord* report) override;
    void StoreIntoReport(CReportRecord* report) override;
    void ClearFields() override;

protected:
    void OnInitialUpdate() override;
};
