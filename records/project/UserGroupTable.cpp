/*
 * Makes and orders the user groups of one document and describes their columns. Sorting enters
 * through CompareItems, which passes to the row order shared with other tables of named records;
 * CompareByField supplies the comparison of two groups by a single column. New and stored groups
 * are both created with the table's owner. Columns are numbered from 1, and the base class answers
 * for numbers outside the range.
 */
#include "records/project/UserGroupTable.h"

#include <new>
#include <utility>

#include "core/containers/Compare.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "records/project/UserGroupRecord.h"

namespace {

constexpr uint32_t kTableCode = FourCharCode("ugrp");

constexpr uint16_t kColumnName = 1;
constexpr uint16_t kColumnDescription = 2;
constexpr uint16_t kColumnPopups = 3;

constexpr const char* kColumnNames[CUserGroupTable::kFieldCount] = {
    "Name", "Description", "Users in Popups?"};

// Reduces a comparison result of whatever size to -1, 0 or 1: for -32 it computes 0 - 1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

int CompareSharedRecordItems(const CRecordTable& table, CRecord* a, CRecord* b) {
    if (a == b) return 0;
    // Two nulls have already compared equal above, so exactly one is null here.
    if (a == nullptr || b == nullptr) return a == nullptr ? -1 : 1;
    return table.CompareInSortOrder(a, b, kColumnName);
}

CUserGroupTable::CUserGroupTable(IDBDoc* owner) : CRecordTable(kTableCode, owner) {
    SetPrimarySortField(kColumnName);
}

CUserGroupTable::~CUserGroupTable() = default;

int CUserGroupTable::CompareItems(void* a, void* b) const {
    return CompareSharedRecordItems(*this, static_cast<CRecord*>(a), static_cast<CRecord*>(b));
}

CRecord* CUserGroupTable::CreateRecordFromBuffer(const uint8_t* body, size_t length) {
    // The group constructor would turn a null body into a blank new group, so the case is stopped
    // here.
    if (body == nullptr) return nullptr;
    return new CUserGroupRecord(body, length, Owner());
}

CRecord* CUserGroupTable::CreateRecord() {
    try {
        return new CUserGroupRecord(Owner());
    } catch (const std::bad_alloc&) {
        // Memory failure leaves as kRecordMemoryFailure, the exception callers of this method must
        // be ready for.
        throw kRecordMemoryFailure;
    }
}

bool CUserGroupTable::GetFieldName(uint16_t fieldId, std::string& text) const {
    if (fieldId < 1 || fieldId > kFieldCount) return CRecordTable::GetFieldName(fieldId, text);
    // Column numbers start at 1 and the array at 0, hence the range check before the subtraction.
    text = kColumnNames[fieldId - 1];
    return true;
}

uint16_t CUserGroupTable::GetFieldCount() const {
    return kFieldCount;
}

void CUserGroupTable::GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const {
    if (n < 1 || n > kFieldCount) {
        CRecordTable::GetFieldDescriptor(n, descriptor);
        return;
    }
    descriptor.name = kColumnNames[n - 1];
    descriptor.flags = 0x81;
    descriptor.fieldId = n;
    descriptor.reserved = 0;
}

int CUserGroupTable::CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const {
    auto* x = dynamic_cast<CUserGroupRecord*>(a);
    auto* y = dynamic_cast<CUserGroupRecord*>(b);
    // Anything that is not a group, null included, sorts before a group, and two such records tie;
    // for a null a and a group b the result is 0 - 1.
    if (x == nullptr || y == nullptr) return (x != nullptr) - (y != nullptr);
    std::string p, q;
    switch (fieldId) {
        case kColumnName:
            x->GetName(p);
            y->GetName(q);
            return Sign(CompareStringsNoCase(p.c_str(), q.c_str()));
        case kColumnDescription:
            x->GetDescription(p);
            y->GetDescription(q);
            return Sign(CompareStringsNoCase(p.c_str(), q.c_str()));
        case kColumnPopups:
            return CompareBools(x->GetIncludeInPopups(), y->GetIncludeInPopups());
        default: return 0;
    }
}

void CUserGroupTable::OpenRecordWindow(RecordWindowMode mode, std::vector<CRecord*> selection,
                                       int32_t position, int32_t value) {
    ::OpenRecordWindow(Owner(), RecordWindowKind::kUserGroup, mode, std::move(selection),
                       position, value);
}
