// CDetailReportRecord: the report definition of type 1, which prints the full description of
// each chosen record (CDetailReportView), one a page or ruled apart. It is on the defects that
// pass a filter and the running person's restrictions, or on all or selected users, user groups,
// test configurations or customers.
//
//   CDetailReportRecord report(&document);
//   report.SetFieldByCode(FourCharCode("WHAT"), "2");     // users (the web counts from 1)
//   report.SetFieldByCode(FourCharCode("ALLI"), "1");     // selected ones only
//   report.SetFieldByCode(FourCharCode("LIST"), "7,9");
//   auto view = report.CreateReportView(userId);          // users 7 and 9, if live
//
// Tail of the stream, after the base (ReportRecord.h):
//
//   u16 version 257 (absent when the base is 256) | u8 page break | u16 subject |
//   subject 0: u32 filter | else: items block (u32 element size 4, u32 count, u32 ids),
//                                 u8 all items (from version 257; version 256 reads 0)
//
// A detail version outside 256..257 ends the read with no items. An items block whose count
// passes the bytes left is refused before anything is allocated.
//
// Running. On defects: those CollectReportDefects passes, in table order. On another subject:
// with all items every live record of the subject (SubjectRecords.h), else the records of items,
// in their order, that are still there and belong to it. A subject outside 0..4 gives no view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/defects/SerializableArray.h"
#include "reports/model/ReportRecord.h"

class CDetailReportRecord : public CReportRecord {
public:
    static constexpr uint16_t kOldestDetailVersion = 256;
    static constexpr uint16_t kDetailVersion = 257;

    // On defects, no filter, page break on, all items on.
    explicit CDetailReportRecord(IDBDoc* owner);
    // The defaults, then the stored stream.
    CDetailReportRecord(const uint8_t* body, size_t length, IDBDoc* owner);
    ~CDetailReportRecord() override;

    uint16_t GetSubject() const { return subject_; }
    void SetSubject(uint16_t subject) { subject_ = subject; }
    bool GetPageBreak() const { return pageBreak_; }
    void SetPageBreak(bool on) { pageBreak_ = on; }
    uint32_t GetFilterId() const { return filterId_; }
    void SetFilterId(uint32_t id) { filterId_ = id; }
    bool GetAllItems() const { return allItems_; }
    void SetAllItems(bool on) { allItems_ = on; }
    // The selected record ids, in order.
    std::vector<uint32_t> GetItems() const;
    void SetItems(const std::vector<uint32_t>& ids);

    // For the detail keys the result is 3 for an empty text, else 0; others go to the base:
    //   ALLI  all items off for "1" (the web's "selected"), on for anything else
    //   FILT  the filter id, when the text is not empty
    //   LIST  the items: the text's comma-separated ids that are not 0, in order
    //   PGBK  page break on for "1", else off
    //   WHAT  the subject is the value less one (the web counts from 1); a value outside 1..5
    //         changes nothing and answers 2, an empty text changes nothing and answers 3
    int16_t SetFieldByCode(uint32_t fieldCode, const std::string& text) override;
    // The base's, then page break off.
    void ClearFormFlags(int16_t formPage) override;
    // No items, all items on.
    void ClearSelection();

    std::unique_ptr<CSharedRecord> Clone() override;
    // After the base's lines: "Reporting on: ", the items or the filter, "Page break after each
    // item: ".
    void Print(ILayoutSink& page, int32_t& top) override;
    void GetPlainText(CFileStream& file) override;

    // The names line of the description: the "All ..." caption with all items, else the names
    // of the items still there, joined by ", ".
    std::string ItemNames();

protected:
    void WriteTail(CFileStream& file) override;
    bool ReadTail(StreamReader& in) override;
    std::unique_ptr<CReportPageView> MakeReportView(uint32_t userId) override;

private:
    uint16_t subject_ = 0;
    CSerializableArray items_{4};
    bool pageBreak_ = true;
    uint32_t filterId_ = 0;
    bool allItems_ = true;
};
