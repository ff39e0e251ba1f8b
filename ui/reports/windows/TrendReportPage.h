// CTrendReportPage: the trend report's settings (template 211): defect status over the period or
// one kind of event by a field, the steps (days, weeks, months), the period and the totals. A
// stored choice is its list's entry + 1; a value outside its list shows the first entry, a
// report-on value other than 1 shows "Defects".
#pragma once

#include "ui/reports/windows/ReportPage.h"

class CTrendReportPage : public CReportPage {
public:
    static constexpr int kTemplateId = 211;
    static constexpr int kHelpContext = 236;
    static constexpr int kTotals = 1201;
    static constexpr int kFrom = 1202;
    static constexpr int kThrough = 1203;
    static constexpr int kPeriod = 1204;
    static constexpr int kStatus = 1205;
    static constexpr int kDefects = 1206;
    static constexpr int kEventKind = 1207;
    static constexpr int kBreakdown = 1208;

    void SetDocument(CDBDoc* document, int16_t mode) override;
    void LoadFromReport(CReportRecord* report) override;
    void StoreIntoReport(CReportRecord* report) override;
    void ClearFields() override;

protected:
    void OnInitialUpdate() override;
};
