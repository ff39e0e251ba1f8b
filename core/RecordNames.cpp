/*
 * Finds a record by walking its table from the start and comparing case-folded names, so the cost
 * grows with the table.
 */
#include "core/RecordNames.h"

#include <string>

#include "core/Record.h"
#include "core/RecordTable.h"

namespace {

char FoldCase(char c) {
    // Works on single bytes whatever the locale: 'C' becomes 'c', while UTF-8 bytes above 127 pass
    // unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool NamesEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

CRecord* FindRecordByName(const CRecordTable* table, std::string_view name) {
    if (table == nullptr) return nullptr;
    std::string recordName;
    // Table places count from 1, so Count() itself is a valid place.
    for (uint32_t i = 1; i <= table->Count(); ++i) {
        CRecord* record = table->RecordAt(i);
        if (record == nullptr || record->IsDeleted()) continue;
        record->GetName(recordName);
        if (NamesEqualNoCase(recordName, name)) return record;
    }
    return nullptr;
}
