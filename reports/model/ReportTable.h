// CReportTable: the report definitions of the project, the table 'rprt' of the project file. The
// project document makes it through the reports service (ReportService.h) and it loads and owns
// every definition; the report list window and each web session make tables of their own that
// only point at the project's definitions.
//
//   CReportTable reports(document);          // by name
//   reports.SetStore(&store);
//   reports.LoadAll(true);                    // each stored record becomes its type's object
//   reports.SetPrimarySortField(2);           // by title, ties by name
//   reports.SetSortDirection(CRecordTable::kSortDescending);
//
// The stored record's first word is its report type; CreateRecordFromBuffer builds the type's
// object from the whole stream (1 detail, 2 distribution, 3 list, 4 trend) and nothing for any
// other type, which the table load then offers for deletion as it does any record it cannot
// read. CreateRecord makes none: a definition is only made by its type's constructor.
//
// Columns, each {name, flags 0x81, field id = position}:
//
//   1 Name     the name, ordered without ASCII case
//   2 Title    the title, ordered without ASCII case
//   3 Type     the type's name; ordered by the type number
//   4 Owner    the owner's display name, empty when the owner is gone; ordered by the owners'
//              display names (CompareUsersByDisplayName), a missing owner before every present
//              one, all equal without a user table
//   5 Access   "Public", "Shared" or "Private"; ordered by the sharing number
//
// Rows follow CompareSharedRecordItems: the first sort column; on a tie the second when set, else
// the name unless the first column is the name; descending turns the result round.
//
// Only the GUI thread uses tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/IRecordWindows.h"

class CReportRecord;

class CReportTable : public CRecordTable {
public:
    static constexpr uint16_t kColumnName = 1;
    static constexpr uint16_t kColumnTitle = 2;
    static constexpr uint16_t kColumnType = 3;
    static constexpr uint16_t kColumnOwner = 4;
    static constexpr uint16_t kColumnAccess = 5;
    static constexpr uint16_t kFieldCount = 5;

    // An empty table 'rprt' of owner, ascending by name.
    explicit CReportTable(IDBDoc* owner);
    ~CReportTable() override;

    // CompareSharedRecordItems.
    int CompareItems(void* a, void* b) const override;
    // The definition of the stored type, read from body; null for no body, a body shorter than
    // the type word, or a type that is none of the four.
    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override;
    // None: null.
    CRecord* CreateRecord() override;

    uint16_t GetFieldCount() const override;
    // Column n (1..5): its heading, flags 0x81, field id n; an empty name and zeros for another n.
    void GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const override;
    // The heading of columns 1..5; false with an empty text for any other.
    bool GetFieldName(uint16_t fieldId, std::string& text) const override;
    // -1, 0 or 1 by a column (see the top); 0 for another column, for a record that is no
    // definition on either side, and in column 4 without a user table.
    int CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const override;

    // Opens the report definition window in mode (1 edit, 2 view) on selection, showing the one
    // at position (from 1) first; the form keeps value. Nothing without the record windows, an
    // owner or a document behind it.
    void OpenWindow(RecordWindowMode mode, std::vector<CRecord*> selection, int32_t position,
                    int32_t value);
};
