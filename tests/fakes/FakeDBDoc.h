// The open project as records see it (IDBDoc), for record tests: tables the test registers by
// code, a logged-in user the test sets, and a stand-in document address that the fakes of the
// neighbouring services only record.
//
//   fakes::FakeDBDoc document;
//   CListItemTable resolutions(FourCharCode("reso"), &document);
//   document.AddTable(resolutions);
//   document.currentUserId = 7;
//   document.document = nullptr;             // the no-document path
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/DBDoc.h"
#include "fakes/Scripted.h"

namespace fakes {

class FakeDBDoc : public IDBDoc {
public:
    // Registers table under its own code; a later table of the same code replaces it.
    void AddTable(CRecordTable& table) { tables[table.TableCode()] = &table; }

    CRecordTable* GetTable(uint32_t code) override {
        auto found = tables.find(code);
        return found != tables.end() ? found->second : nullptr;
    }
    CRecord* FindRecord(uint32_t code, uint32_t id) override {
        CRecordTable* table = GetTable(code);
        return table != nullptr ? table->FindById(id) : nullptr;
    }
    uint32_t GetCurrentUserId() override { return currentUserId; }
    int16_t GetNameOrder() override { return nameOrder; }
    CDBDoc* Document() override { return document; }
    void NotifyRecordDeleted(uint32_t code, CRecord* record) override {
        deletedNotices.emplace_back(code, record);
    }

    std::map<uint32_t, CRecordTable*> tables;
    uint32_t currentUserId = 0;
    int16_t nameOrder = 1;
    // What Document() answers: by default a stand-in address that is only passed along.
    CDBDoc* document = &Placeholder<CDBDoc>();
    // Every NotifyRecordDeleted, in order: the table code and the record.
    std::vector<std::pair<uint32_t, CRecord*>> deletedNotices;
};

}  // namespace fakes
