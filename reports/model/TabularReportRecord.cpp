/*
 * Carries what reports that count defects over a period have in common: posted fields, description
 * lines and the run itself. A run resolves the stored dates into a period, lets the derived type
 * count into a table, then moves that table into the view the derived type makes. A null view is
 * the answer when one of the earlier steps fails.
 */
#include "reports/model/TabularReportRecord.h"

#include "core/containers/Dates.h"
#include "core/services/IDBDoc.h"
#include "reports/model/ReportCounts.h"
#include "reports/model/TabularReportFields.h"
#include "reports/model/TabularReportView.h"

int16_t CTabularReportRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    uint32_t date = 0;
    int16_t result = 0;
    switch (fieldCode) {
        case FourCharCode("FROM"):
            // The present date is loaded first because SetPostedDate leaves it alone for a text
            // that is no date; the store below then puts the same value back.
            date = GetPeriodStart();
            result = SetPostedDate(text, date);
            SetPeriodStart(date);
            return result;
        case FourCharCode("THRU"):
            date = GetPeriodEnd();
            result = SetPostedDate(text, date);
            SetPeriodEnd(date);
            return result;
        case FourCharCode("TOTL"):
            totals_ = !text.empty() && text[0] == '1';
            return text.empty() ? 3 : 0;
        default: return CReportRecord::SetFieldByCode(fieldCode, text);
    }
}

void CTabularReportRecord::ClearFormFlags(int16_t formPage) {
    CReportRecord::ClearFormFlags(formPage);
    // HTML forms post nothing for an unticked box, so the flag is cleared before the posted fields
    // are applied and TOTL turns it on again.
    totals_ = false;
}

std::string CTabularReportRecord::ReportingPeriod() const {
    return DescribePeriod(GetPeriodStart(), GetPeriodEnd());
}

void CTabularReportRecord::Print(ILayoutSink& page, int32_t& top) {
    CReportRecord::Print(page, top);
    PrintLine(page, top, "Reporting on: ", ReportingOn());
    PrintLine(page, top, "Reporting period: ", ReportingPeriod());
    PrintLine(page, top, "Include totals: ", YesNo(totals_));
}

void CTabularReportRecord::GetPlainText(CFileStream& file) {
    CReportRecord::GetPlainText(file);
    WriteLine(file, "Reporting on: ", ReportingOn());
    WriteLine(file, "Reporting period: ", ReportingPeriod());
    WriteLine(file, "Include totals: ", YesNo(totals_));
}

std::unique_ptr<CReportPageView> CTabularReportRecord::MakeReportView(uint32_t userId) {
    // Count may dereference Owner() without a test because a null owner ends the run here.
    if (Owner() == nullptr || !BaseReadWhole()) return nullptr;
    uint32_t now = 0;
    GetNowSeconds(&now, RunClock());
    ReportPeriod period;
    if (!ResolveReportPeriod(*Owner(), GetPeriodStart(), GetPeriodEnd(), now, period)) {
        return nullptr;
    }
    CReportCountTable table;
    if (!Count(period, userId, table)) return nullptr;
    std::unique_ptr<CTabularReportView> view = MakeView();
    std::string title;
    GetTitle(title);
    view->SetData(Owner(), std::move(table), totals_, title);
    return view;
}
