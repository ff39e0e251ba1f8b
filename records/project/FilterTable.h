// The tables of shared records (records with a name, a description, an owner and a sharing
// level, FilterRecord.h), and the table 'dflt' of the project's filters.
//
//   CFilterTable filters(document);
//   filters.SetStore(&store);
//   filters.LoadAll(true);                           // by name
//   filters.SetPrimarySortField(4);                  // by access, ties by name
//   filters.SetSortDirection(CRecordTable::kSortDescending);
//
// Columns, each a field id equal to its position, flags 0x81:
//
//   1 Name          the name, ordered without ASCII case
//   2 Description   the description, ordered without ASCII case
//   3 Owner         the owner's display name; ordered by the display names of the owners'
//                   'user' records, a filter whose owner has no record first
//   4 Access        "Public", "Shared" or "Private"; ordered by the sharing value, so
//                   descending gives Private, Shared, Public
//
// The row order is the one every table of named records shares (CompareSharedRecordItems):
// the primary column, on a tie the secondary column or else the name, the whole turned round
// when the table sorts descending.
//
// Only the GUI thread uses tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/IRecordWindows.h"

// A table of shared records: their order and their four columns. It builds no records of its
// own; the table of a record kind supplies them.
class CSharedRecordTable : public CRecordTable {
public:
    static constexpr uint16_t kColumnName = 1;
    static constexpr uint16_t kColumnDescription = 2;
    static constexpr uint16_t kColumnOwner = 3;
    static constexpr uint16_t kColumnAccess = 4;

    // Ascending by name (primary column 1), no secondary column.
    CSharedRecordTable(uint32_t tableCode, IDBDoc* owner);
    ~CSharedRecordTable() override;

    // CompareSharedRecordItems.
    int CompareItems(void* a, void* b) const override;
    // -1, 0 or 1 by one column of two shared records:
    //   1, 2  the names, the descriptions, without ASCII case
    //   3     the owners' records in the owner's 'user' table by display name
    //         (CompareUsersByDisplayName), a missing record first; 0 when there is no such
    //         table (or no owner)
    //   4     the sharing values
    // 0 for any other column. A record that is not a shared record sorts first.
    int CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const override;

    // None: null.
    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override;
    CRecord* CreateRecord() override;
};

class CFilterRecord;

class CFilterTable : public CSharedRecordTable {
public:
    static constexpr uint16_t kFieldCount = 4;

    // The table 'dflt', ascending by name.
    explicit CFilterTable(IDBDoc* owner);
    ~CFilterTable() override;

    // A filter read from a stored body; null without a body.
    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override;
    // A new, reset filter of this table's owner; throws kRecordMemoryFailure when none can be
    // made.
    CRecord* CreateRecord() override;

    // The filter that would make name ambiguous for the user userId: one open to userId
    // (CSharedRecord::IsOpenTo) that is not exceptId (the filter being named; 0 for a new one),
    // and whose name equals name, both without the blanks at their ends and without
    // regard to ASCII case. Another user's private or shared filter may carry the same name.
    // Null when there is none.
    CFilterRecord* FindNameClash(std::string_view name, uint32_t exceptId, uint32_t userId) const;
    // The same for a single-user file, where nobody owns a filter for good: every filter not
    // marked deleted counts, whatever its owner and sharing.
    CFilterRecord* FindNameClash(std::string_view name, uint32_t exceptId) const;

    uint16_t GetFieldCount() const override;
    // Column n (1..4): its name, flags 0x81, field id n; an empty name and zeros for another n.
    void GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const override;

    // Opens a filter window in mode on selection (the filters it steps through), showing the
    // filter at position (from 1) first; the form keeps value. Nothing without the
    // record-window service, an owner, or a document behind the owner.
    void OpenRecordWindow(RecordWindowMode mode, std::vector<CRecord*> selection,
                          int32_t position, int32_t value);

private:
    CFilterRecord* FindClash(std::string_view name, uint32_t exceptId, bool byUser,
                             uint32_t userId) const;
};
