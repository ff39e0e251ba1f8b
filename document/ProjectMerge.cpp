/*
 * Wraps the copying of merged records so that the open document learns of each one. A call first
 * lets data_ write the record to the store, then passes the resulting id to
 * CDBDoc::AdoptMergedRecord, which either reloads a record the document holds or loads one it
 * lacks. Nothing is adopted when the copy fails or the table is the status list.
 */
#include "document/ProjectMerge.h"

#include <cstdlib>
#include <string>

#include "core/RecordTable.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"

namespace {

// The status list never reaches the file: its records are the program's own.
constexpr uint32_t kStatusList = FourCharCode("stat");

}  // namespace

CProjectMerge::CProjectMerge(CDBDoc& document)
    : document_(document), data_(*document.GetRecordStore(), document.Clock()) {}

bool CProjectMerge::Holds(uint32_t code, uint32_t id) {
    CRecordTable* table = code == kStatusList ? nullptr : document_.GetTable(code);
    return table != nullptr && table->FindById(id) != nullptr;
}

CMergeData::Result CProjectMerge::AddRecord(std::string_view tableIdText,
                                            std::string_view recordIdText) {
    const uint32_t code = CMergeData::TableCodeOf(tableIdText);
    // Only a number the merge takes can name a record it replaces.
    const std::string text(recordIdText);
    const unsigned long long asked = std::strtoull(text.c_str(), nullptr, 10);
    // Asked before the copy, while the document still shows what it held. The range test comes
    // first so that the cast cannot cut a larger number down to another record's id.
    const bool replacing =
        asked <= CMergeData::kHighestRecordId && Holds(code, uint32_t(asked));
    CMergeData::Result result = data_.AddRecord(tableIdText, recordIdText);
    if (result.Ok() && code != kStatusList) {
        document_.AdoptMergedRecord(code, result.recordId,
                                    replacing && uint32_t(asked) == result.recordId);
    }
    return result;
}

CMergeData::Result CProjectMerge::AddByteRange(std::string_view tableIdText,
                                               std::string_view offsetText,
                                               std::string_view lengthText) {
    const uint32_t code = CMergeData::TableCodeOf(tableIdText);
    CMergeData::Result result = data_.AddByteRange(tableIdText, offsetText, lengthText);
    if (result.Ok() && code != kStatusList) {
        document_.AdoptMergedRecord(code, result.recordId, false);
    }
    return result;
}

// ---- The document's side -----------------------------------------------------------------------

void CDBDoc::AdoptMergedRecord(uint32_t code, uint32_t id, bool replaced) {
    CRecordTable* table = GetTable(code);
    if (table == nullptr) return;
    CRecord* record = table->FindById(id);
    if (replaced && record != nullptr) {
        // A read that fails is owed: the file holds the merged record whatever this copy says.
        ReloadChangedRecord(code, *table, *record);
        PostRecordChange(kRecordChangedMessage, code, id);
        return;
    }
    // Already held and not replaced, so there is nothing to load.
    if (record != nullptr) return;
    record = LoadOrOwe(*table, code, id);
    // Pick list items need no more than loading.
    if (record == nullptr || GetPickList(code) != nullptr) return;
    if (AdoptLoadedRecord(code, record)) AlertAssignment();
}
