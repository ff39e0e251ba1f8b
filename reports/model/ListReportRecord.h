// CListReportRecord: the report definition of type 3, which prints chosen fields of the records
// of one kind as a grid (CListReportView): one row per record, one column per field. It is on the
// defects that pass a filter and the running person's restrictions, or on every user, user
// group, test configuration or customer.
//
//   CListReportRecord report(&document);
//   report.SetFields({4, 2});                          // Type, Summary
//   auto view = report.CreateReportView(userId);       // by type, then summary
//
// Fields. Each stored value is a row of the subject's field table (ListReportFields); for
// defects the row is the defect field id, and the long texts 200..209 count too, their headings
// (as every defect heading) coming from the defect table. A stored value outside the subject's
// table is left out of the run and the description. Defects are sorted by the first chosen
// field, then the second; the other kinds keep their table's order.
//
// Tail of the stream, after the base (ReportRecord.h):
//
//   u16 version 256 (absent when the base is 256) | u16 subject | u32 filter | u8 grid lines |
//   fields block (u32 element size 4, u32 count, u32 values)
//
// A list version other than 256 ends the read with no fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/defects/SerializableArray.h"
#include "reports/model/ReportRecord.h"
#include "reports/view/RecordReportView.h"

// A row of a list report's field table: the heading and the field id its cells show.
struct ListReportField {
    uint16_t row;
    const char* heading;
    uint16_t fieldId;
    uint16_t flags;
};

// The field tables by subject, rows in order (row n at index n - 1).
inline constexpr ListReportField kDefectListFields[] = {
    {1, "No.", 1, 0x81},                 {2, "Summary", 2, 0x81},
    {3, "Product", 3, 0x81},             {4, "Type", 4, 0x81},
    {5, "Priority", 5, 0x81},            {6, "Status", 6, 0x81},
    {7, "Resolution", 7, 0x81},          {8, "Date Found", 8, 0x81},
    {9, "Found by", 9, 0x81},            {10, "Duplicate", 10, 0x81},
    {11, "Reproduced", 11, 0x81},        {12, "Version Found", 12, 0x81},
    {13, "Test Config", 13, 0x81},       {14, "Date Assigned", 14, 0x81},
    {15, "Assigned To", 15, 0x81},       {16, "Date Fixed", 16, 0x81},
    {17, "Fixed By", 17, 0x81},          {18, "Version Fixed", 18, 0x81},
    {19, "Hours to Fix", 19, 0x81},      {20, "Affects Doc?", 20, 0x81},
    {21, "Affects Test Plan?", 21, 0x81}, {22, "Date Verified", 22, 0x81},
    {23, "Verified By", 23, 0x81},       {24, "Component", 24, 0x81},
    {25, "Reference", 25, 0x81},         {26, "How Many", 26, 0x81},
    {27, "Date Entered", 27, 0x81},      {28, "Entered By", 28, 0x81},
    {29, "Date Estimated", 29, 0x81},    {30, "Estimated By", 30, 0x81},
    {31, "Est. Effort", 31, 0x81},       {32, "Est. Completion Date", 32, 0x81},
    {33, "Severity", 33, 0x81},          {34, "Workaround?", 34, 0x81},
    {35, "Release Notes?", 35, 0x81},    {36, "Version Released", 36, 0x81},
    {37, "Last Modified", 37, 0x81},     {38, "Estimated Version", 38, 0x81},
    {39, "Company", 39, 0x81},           {40, "Date Closed", 40, 0x81},
    {41, "Closed By", 41, 0x81},         {42, "Close Resolution", 42, 0x81},
    {43, "Disposition", 43, 0x81},       {44, "Found By Group", 44, 0x81},
    {45, "Attachments?", 45, 0x81},      {46, "Date Released", 46, 0x81},
    {47, "Released By", 47, 0x81},
};
inline constexpr ListReportField kUserListFields[] = {
    {1, "Name", 1, 0x82},           {2, "Group", 2, 0x81},
    {3, "Phone 1", 3, 0x81},        {4, "Phone 2", 4, 0x81},
    {5, "e-mail Type", 8, 0x81},    {6, "e-mail Address", 9, 0x81},
    {7, "Found", 10, 0x82},         {8, "Assigned", 11, 0x82},
};
inline constexpr ListReportField kUserGroupListFields[] = {
    {1, "Name", 1, 0x81},
    {2, "Description", 2, 0x81},
    {3, "Users in Popups?", 3, 0x81},
};
inline constexpr ListReportField kTestConfigListFields[] = {
    {1, "Name", 1, 0x81},              {2, "Brand", 2, 0x81},
    {3, "Model", 3, 0x81},             {4, "CPU Type", 4, 0x81},
    {5, "CPU Speed", 5, 0x81},         {6, "OS Name", 6, 0x81},
    {7, "OS Version", 7, 0x81},        {8, "RAM", 8, 0x81},
    {9, "ROM", 9, 0x81},               {10, "Hard Disk Type", 10, 0x81},
    {11, "Hard Disk Size", 11, 0x81},  {12, "Video Controller", 12, 0x81},
    {13, "Mult. Monitors", 13, 0x81},  {14, "CD ROM", 14, 0x81},
    {15, "Scanner", 15, 0x81},         {16, "Modem", 16, 0x81},
    {17, "Printer", 17, 0x81},         {18, "Virtual Memory", 18, 0x81},
};
inline constexpr ListReportField kCustomerListFields[] = {
    {1, "Name", 1, 0x82},            {2, "Phone 1", 3, 0x81},
    {3, "Phone 2", 4, 0x81},         {4, "Company", 5, 0x81},
    {5, "Address", 6, 0x81},         {6, "Beta Site", 7, 0x81},
    {7, "e-mail Type", 8, 0x81},     {8, "e-mail Address", 9, 0x81},
    {9, "Reported", 10, 0x82},
};

// The field table of subject (0..4); empty for another.
std::span<const ListReportField> ListReportFields(uint16_t subject);

class CListReportRecord : public CReportRecord {
public:
    static constexpr uint16_t kListVersion = 256;

    // On defects, no filter, no grid lines, no fields.
    explicit CListReportRecord(IDBDoc* owner);
    // The defaults, then the stored stream.
    CListReportRecord(const uint8_t* body, size_t length, IDBDoc* owner);
    ~CListReportRecord() override;

    uint16_t GetSubject() const { return subject_; }
    void SetSubject(uint16_t subject) { subject_ = subject; }
    bool GetGridLines() const { return gridLines_; }
    void SetGridLines(bool on) { gridLines_ = on; }
    uint32_t GetFilterId() const { return filterId_; }
    void SetFilterId(uint32_t id) { filterId_ = id; }
    // The chosen fields in column order, as stored.
    std::vector<uint32_t> GetFields() const;
    void SetFields(const std::vector<uint32_t>& values);
    // No fields.
    void ClearFields();

    // The columns a run shows: one per chosen field that the subject's table holds, in order.
    // Defect headings come from the defect table (null: none, headings from kDefectListFields).
    std::vector<ReportColumn> Columns() const;

    // For these keys the result is 3 for an empty text, else 0; others go to the base:
    //   FILT  the filter id (an empty text gives 0)
    //   GRID  grid lines on for "1", else off
    //   WHAT  value 0 or 1 (or an empty text): defects; 2..5: the subject value - 1; a value
    //         above 5 changes nothing and answers 2
    //   AVAL  accepted and ignored (the web page's list of fields it offers)
    int16_t SetFieldByCode(uint32_t fieldCode, const std::string& text) override;
    // The base's, then grid lines off.
    void ClearFormFlags(int16_t formPage) override;

    std::unique_ptr<CSharedRecord> Clone() override;
    // After the base's lines: "Reporting on: ", the filter for defects, the fields, "Print grid
    // lines: ".
    void Print(ILayoutSink& page, int32_t& top) override;
    void GetPlainText(CFileStream& file) override;

protected:
    void WriteTail(CFileStream& file) override;
    bool ReadTail(StreamReader& in) override;
    std::unique_ptr<CReportPageView> MakeReportView(uint32_t userId) override;

private:
    std::string FieldHeadings() const;

    uint16_t subject_ = 0;
    bool gridLines_ = false;
    uint32_t filterId_ = 0;
    CSerializableArray fields_{4};
};
