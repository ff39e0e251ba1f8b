// CTabularReportRecord: what the distribution and trend definitions share. Both count the
// defects of a period (the base's period start and end) into a table drawn by a
// CTabularReportView, with or without a totals line; both take the posted keys FROM, THRU (a
// date; empty unsets it and answers 3) and TOTL ("1" on), and describe themselves with the base's
// lines, then "Reporting on: ", "Reporting period: " and "Include totals: ".
//
// A type gives its own tail (where it keeps the totals flag), its "Reporting on" text, its
// counting and its view; ReportingPeriod defaults to the period's dates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "reports/model/ReportRecord.h"

struct CReportCountTable;
class CTabularReportView;
struct ReportPeriod;

class CTabularReportRecord : public CReportRecord {
public:
    bool Totals() const { return totals_; }
    void SetTotals(bool on) { totals_ = on; }

    int16_t SetFieldByCode(uint32_t fieldCode, const std::string& text) override;
    // The base's, then totals off.
    void ClearFormFlags(int16_t formPage) override;
    void Print(ILayoutSink& page, int32_t& top) override;
    void GetPlainText(CFileStream& file) override;

protected:
    using CReportRecord::CReportRecord;

    virtual std::string ReportingOn() const = 0;
    virtual std::string ReportingPeriod() const;
    // Counts the defects userId may see over period into table; false gives no view.
    virtual bool Count(const ReportPeriod& period, uint32_t userId, CReportCountTable& table) = 0;
    virtual std::unique_ptr<CTabularReportView> MakeView() const = 0;

    // Resolves the period, counts, and hands the table to the type's view.
    std::unique_ptr<CReportPageView> MakeReportView(uint32_t userId) final;

    bool totals_ = true;
};
