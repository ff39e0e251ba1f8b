// CDistributionReportRecord: the definition of a distribution report (type 2), which counts the
// defects of a period per person (who found, was assigned, fixed, verified, closed or re-opened
// them), per value of one field, or per status broken down by a second field. Its run counts in
// one walk over the defects (ReportCounts.h) and gives a CDistributionReportView.
//
//   CDistributionReportRecord report(&document);
//   report.SetFieldByCode(FourCharCode("RPON"), "2");   // by a field
//   report.SetFieldByCode(FourCharCode("POP2"), "2");   // type
//   std::unique_ptr<CReportPageView> view = report.CreateReportView(userId);
//
// Tail, after the base part, big-endian:
//
//   u16 tail version (257) | u32 from | u32 thru | u8 totals | u16 report on | u16 choice 1 |
//   u16 choice 2 | u16 choice 3
//
// From and thru are the base's period start and end. A base of version 256 is followed by the
// oldest tail: u32 from, u32 thru, u16 choice 1, u16 choice 2, u8 totals and two id arrays that
// are read and dropped; report on is then 1. Tail version 256 stored test configurations as choice
// 2 of a report by field, so such a report reads back with choice 2 = 6. A tail version outside
// 256..257 ends the read: the fields not read keep their values.
//
// Posted form keys: FROM, THRU (a date; empty unsets it), RPON (1..3), POP1 (1..6), POP2 (1..8),
// POP3 (1..4): a value outside its range is stored as 1; TOTL ("1" on); the rest go to the base.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "reports/model/TabularReportRecord.h"

class CDistributionReportRecord : public CTabularReportRecord {
public:
    static constexpr uint16_t kTailVersion = 257;
    static constexpr uint16_t kOldestTailVersion = 256;

    // From and thru not set, by user, found, status, type, totals on.
    explicit CDistributionReportRecord(IDBDoc* owner);
    // A definition read from a stored body (the table's factory).
    CDistributionReportRecord(const uint8_t* body, size_t length, IDBDoc* owner);
    ~CDistributionReportRecord() override;

    uint16_t ReportOn() const { return reportOn_; }
    uint16_t Choice1() const { return choice1_; }
    uint16_t Choice2() const { return choice2_; }
    uint16_t Choice3() const { return choice3_; }
    void SetReportOn(uint16_t value) { reportOn_ = value; }
    void SetChoices(uint16_t choice1, uint16_t choice2, uint16_t choice3) {
        choice1_ = choice1;
        choice2_ = choice2;
        choice3_ = choice3;
    }

    int16_t SetFieldByCode(uint32_t fieldCode, const std::string& text) override;
    std::unique_ptr<CSharedRecord> Clone() override;

protected:
    void WriteTail(CFileStream& file) override;
    bool ReadTail(StreamReader& in) override;
    std::string ReportingOn() const override;
    bool Count(const ReportPeriod& period, uint32_t userId, CReportCountTable& table) override;
    std::unique_ptr<CTabularReportView> MakeView() const override;

private:
    uint16_t reportOn_ = 1;
    uint16_t choice1_ = 1;
    uint16_t choice2_ = 1;
    uint16_t choice3_ = 1;
};
