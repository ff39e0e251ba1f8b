// CTrendReportRecord: the definition of a trend report (type 4), which cuts a period into days,
// weeks or months and counts for each how many defects entered each status, or how many defects
// of one kind of event fall into it by type, priority or resolution. Its run counts in one walk
// over the defects (ReportCounts.h) and gives a CTrendReportView.
//
//   CTrendReportRecord report(&document);
//   report.SetFieldByCode(FourCharCode("PERI"), "2");   // by week
//   std::unique_ptr<CReportPageView> view = report.CreateReportView(userId);
//
// Tail, after the base part, big-endian:
//
//   u16 tail version (256) | u32 from | u32 thru | u16 period | u16 choice 2 | u16 choice 1 |
//   u8 totals | id array (SerializableArray.h) | u16 report on
//
// From and thru are the base's period start and end. The id array is kept and written back; no
// run reads it. A base of version 256 is followed by the oldest tail: from, thru, period, choice
// 2, choice 1, totals, an array read and dropped, then the kept array; that layout had no report
// on: choice 2 of 1 meant the status report, and the breakdowns followed one place later, so it
// reads as report on 1 when choice 2 was 1, else 2, and choice 2 one lower. Another tail version
// than 256 ends the read: the fields not read keep their values.
//
// Posted form keys: FROM, THRU (a date; empty unsets it), PERI (1..3), RPON (1..2), POP1 (1..6),
// POP2 (1..3): a value outside its range is stored as 1; TOTL ("1" on); the rest go to the base.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "records/defects/SerializableArray.h"
#include "reports/model/TabularReportRecord.h"

class CTrendReportRecord : public CTabularReportRecord {
public:
    static constexpr uint16_t kTailVersion = 256;

    // From and thru not set, daily, status in period, found, by type, totals on, no ids.
    explicit CTrendReportRecord(IDBDoc* owner);
    // A definition read from a stored body (the table's factory).
    CTrendReportRecord(const uint8_t* body, size_t length, IDBDoc* owner);
    ~CTrendReportRecord() override;

    uint16_t Period() const { return period_; }
    uint16_t ReportOn() const { return reportOn_; }
    uint16_t Choice1() const { return choice1_; }
    uint16_t Choice2() const { return choice2_; }
    const CSerializableArray& StoredIds() const { return *storedIds_; }
    void SetPeriod(uint16_t value) { period_ = value; }
    void SetReportOn(uint16_t value) { reportOn_ = value; }
    void SetChoices(uint16_t choice1, uint16_t choice2) {
        choice1_ = choice1;
        choice2_ = choice2;
    }

    // Empties the kept ids, then reads as every definition does.
    void Read(CFileStream& file) override;
    int16_t SetFieldByCode(uint32_t fieldCode, const std::string& text) override;
    std::unique_ptr<CSharedRecord> Clone() override;

protected:
    void WriteTail(CFileStream& file) override;
    bool ReadTail(StreamReader& in) override;
    std::string ReportingOn() const override;
    std::string ReportingPeriod() const override;
    bool Count(const ReportPeriod& period, uint32_t userId, CReportCountTable& table) override;
    std::unique_ptr<CTabularReportView> MakeView() const override;

private:
    uint16_t period_ = 1;
    uint16_t reportOn_ = 1;
    uint16_t choice1_ = 1;
    uint16_t choice2_ = 1;
    std::unique_ptr<CSerializableArray> storedIds_ = std::make_unique<CSerializableArray>(4);
};
