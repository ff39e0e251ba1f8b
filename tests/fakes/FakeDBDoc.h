// The open project as records see it (IDBDoc), for record tests: tables the test registers by
// code, a logged-in user the test sets (or an access control that answers for it), a stand-in
// document address that the fakes of the neighbouring services only record, and a record of the
// settings saved, the deletions told and the messages posted.
//
//   fakes::FakeDBDoc document;
//   CListItemTable resolutions(FourCharCode("reso"), &document);
//   document.AddTable(resolutions);
//   document.currentUserId = 7;
//   document.document = nullptr;             // the no-document path
//   document.accessControl = &access;        // the logged-in user is access's
//   document.addListItem = [&](uint32_t, std::string_view name) { ... answer the new id ... };
//
// Pick-list items the records ask to add are recorded in addedListItems, then handed to
// addListItem when the test set one (else the answer is 0: nothing added); announced users are
// recorded in addedUsers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/IDBDoc.h"
#include "fakes/Scripted.h"
#include "records/project/AccessControl.h"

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
    uint32_t GetCurrentUserId() override {
        return accessControl != nullptr ? accessControl->GetCurrentUserId() : currentUserId;
    }
    CAccessControl* GetAccessControl() override { return accessControl; }
    DBStatus SaveSecuritySettings() override {
        ++securitySettingsSaved;
        return saveSecuritySettingsAnswer;
    }
    void NotifyRecordDeleted(uint32_t code, CRecord* record) override {
        deletedNotices.push_back({code, record});
    }
    DBStatus PostChangeMessage(uint32_t kind, const void* data, uint32_t length) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        postedMessages.push_back({kind, std::vector<uint8_t>(bytes, bytes + length)});
        return postAnswer;
    }
    int16_t GetNameOrder() override { return nameOrder; }
    CDBDoc* Document() override { return document; }
    uint32_t AddListItem(uint32_t code, std::string_view name) override {
        addedListItems.emplace_back(code, std::string(name));
        return addListItem ? addListItem(code, name) : 0;
    }
    void NotifyUserAdded(CRecord* user) override { addedUsers.push_back(user); }
    CRecordStore* GetRecordStore() override { return store; }
    bool GetProjectName(std::string& name) override {
        if (!projectName) return false;
        name = *projectName;
        return true;
    }
    bool AddsUnknownListItems() override { return addsUnknownListItems; }
    void GetRecordName(uint32_t code, uint32_t id, std::string& name) override {
        if (CRecord* record = FindRecord(code, id)) {
            record->GetName(name);
        } else {
            name = "<not set>";
        }
    }
    bool ViewerHasRight(int16_t right) override {
        if (right < 1 || right > 67) return false;
        if (viewerRights != nullptr) return (*viewerRights)(right);
        return desktopRights ? desktopRights(right) : true;
    }
    platform::DeviceFont GetReportDeviceFont(int16_t kind) override {
        auto found = reportFonts.find(kind);
        return found != reportFonts.end() ? found->second : IDBDoc::GetReportDeviceFont(kind);
    }
    const ViewerRightsTest* SetViewerRights(const ViewerRightsTest* test) override {
        const ViewerRightsTest* previous = viewerRights;
        viewerRights = test;
        return previous;
    }

    struct DeletedNotice {
        uint32_t code;
        CRecord* record;
    };
    struct PostedMessage {
        uint32_t kind;
        std::vector<uint8_t> data;
    };

    std::map<uint32_t, CRecordTable*> tables;
    // What GetCurrentUserId answers while no access control is set.
    uint32_t currentUserId = 0;
    CAccessControl* accessControl = nullptr;
    // The viewer's rights a CViewerScope installed, and the desktop user's, which answer without
    // one (none set: every right; the records tests set the access control's IsAllowed: this
    // fake links no records).
    const ViewerRightsTest* viewerRights = nullptr;
    ViewerRightsTest desktopRights;
    // Answers, and what was done.
    DBStatus saveSecuritySettingsAnswer = dbNoError;
    DBStatus postAnswer = dbNoError;
    int securitySettingsSaved = 0;
    std::vector<DeletedNotice> deletedNotices;
    std::vector<PostedMessage> postedMessages;
    int16_t nameOrder = 1;
    // What Document() answers: by default a stand-in address that is only passed along.
    CDBDoc* document = &Placeholder<CDBDoc>();

    std::vector<std::pair<uint32_t, std::string>> addedListItems;
    std::function<uint32_t(uint32_t code, std::string_view name)> addListItem;
    std::vector<CRecord*> addedUsers;
    CRecordStore* store = nullptr;
    // What GetProjectName answers; none: no project information.
    std::optional<std::string> projectName;
    bool addsUnknownListItems = true;
    // What GetReportDeviceFont answers by kind; a kind not set takes IDBDoc's default.
    std::map<int16_t, platform::DeviceFont> reportFonts;
};

}  // namespace fakes
