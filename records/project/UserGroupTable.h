// The table 'ugrp' of user groups (UserGroupRecord.h), and the row order it shares with the other
// tables of named records (filters, reports).
//
//   CUserGroupTable groups(document);
//   groups.SetStore(&store);
//   groups.LoadAll(true);                      // sorted by name
//   groups.SetPrimarySortField(3);             // "Users in Popups?", ties by name
//
// Columns, each a field id equal to its position, flags 0x81:
//
//   1 Name               the name, ordered without ASCII case
//   2 Description        the description, ordered without ASCII case
//   3 Users in Popups?   "Yes" or "No"; a set flag above a clear one
//
// Only the GUI thread uses tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/IRecordWindows.h"

// The row order of the tables of named records: the primary column; on a tie the secondary
// column when one is set, else column 1 (the name) unless the primary column is column 1. When
// the table sorts descending, a non-zero result changes sign; records alike in every key go by
// record id, ascending either way, so that no two records tie.
// Answers -1, 0 or 1; a null record sorts first.
int CompareSharedRecordItems(const CRecordTable& table, CRecord* a, CRecord* b);

class CUserGroupTable : public CRecordTable {
public:
    static constexpr uint16_t kFieldCount = 3;

    // Ascending by name (primary column 1), no secondary column.
    explicit CUserGroupTable(IDBDoc* owner);
    ~CUserGroupTable() override;

    // CompareSharedRecordItems.
    int CompareItems(void* a, void* b) const override;
    // A group read from a stored body; null without a body.
    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override;
    // A new group of this table's owner; throws kRecordMemoryFailure when none can be made.
    CRecord* CreateRecord() override;

    // The column name for 1..3; false with an empty text for any other column.
    bool GetFieldName(uint16_t fieldId, std::string& text) const override;
    uint16_t GetFieldCount() const override;
    // Column n: its name, flags 0x81, field id n; an empty name and zeros for another n.
    void GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const override;
    // Columns 1 and 2 by text without ASCII case, 3 by the popup flag; 0 for any other column.
    int CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const override;

    // Opens a group window in mode on selection (the groups it steps through), showing the group
    // at position (from 1) first; the form keeps value. Nothing without the record-window
    // service, an owner, or a document behind the owner.
    void OpenRecordWindow(RecordWindowMode mode, std::vector<CRecord*> selection,
                          int32_t position, int32_t value);
};
