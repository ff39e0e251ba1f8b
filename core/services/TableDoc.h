// CTableDoc: the open project as records see it when there is no project document: the tables
// a caller registers, found by their codes, and the project file when one is given. Nobody is
// logged in, there is no access control and no document, names show last name first, nothing is
// added to a pick list by itself, and notices go nowhere. For tools and benchmarks that load
// tables of a file directly.
//
//   CRecordStore store;                 // opened by the caller
//   CTableDoc document(&store);
//   CDefectTable defects(&document);
//   document.AddTable(defects);
//   defects.SetStore(&store);
//   defects.LoadAll(true);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/services/IDBDoc.h"

class CTableDoc : public IDBDoc {
public:
    // store may be null; it stays the caller's.
    explicit CTableDoc(CRecordStore* store = nullptr) : store_(store) {}

    // Registers table under its own code; a later table of the same code replaces it. The table
    // stays the caller's and must outlive its use here.
    void AddTable(CRecordTable& table) { tables_[table.TableCode()] = &table; }

    CRecordTable* GetTable(uint32_t code) override {
        const auto found = tables_.find(code);
        return found != tables_.end() ? found->second : nullptr;
    }
    CRecord* FindRecord(uint32_t code, uint32_t id) override {
        CRecordTable* table = GetTable(code);
        return table != nullptr ? table->FindById(id) : nullptr;
    }
    uint32_t GetCurrentUserId() override { return 0; }
    CAccessControl* GetAccessControl() override { return nullptr; }
    DBStatus SaveSecuritySettings() override { return dbNoError; }
    void NotifyRecordDeleted(uint32_t, CRecord*) override {}
    DBStatus PostChangeMessage(uint32_t, const void*, uint32_t) override { return dbNoError; }
    int16_t GetNameOrder() override { return 1; }
    CDBDoc* Document() override { return nullptr; }
    uint32_t AddListItem(uint32_t, std::string_view) override { return 0; }
    void NotifyUserAdded(CRecord*) override {}
    CRecordStore* GetRecordStore() override { return store_; }
    bool GetProjectName(std::string&) override { return false; }
    bool AddsUnknownListItems() override { return false; }
    void GetRecordName(uint32_t code, uint32_t id, std::string& name) override {
        if (CRecord* record = FindRecord(code, id)) {
            record->GetName(name);
        } else {
            name = "<not set>";
        }
    }
    bool ViewerHasRight(int16_t right) override { return right >= 1 && right <= 67; }
    const ViewerRightsTest* SetViewerRights(const ViewerRightsTest*) override { return nullptr; }

private:
    CRecordStore* store_;
    std::unordered_map<uint32_t, CRecordTable*> tables_;
};
