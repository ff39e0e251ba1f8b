// Inter-user messages: posting this station's changes and acting on the other stations'.
//
// A station posts one message per change it stored: 1002 for a changed record, 1003 for a
// deleted one, each with the table code and the record id. Added records are posted by nobody;
// the other stations find them by the tables' next record ids. Acting on a message never posts
// one: the change it tells of was posted once already, and answering it would echo between
// stations without end.
#include <algorithm>
#include <string>
#include <vector>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "core/services/Shell.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/Sound.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/TaskTable.h"
#include "records/project/UserRecord.h"

namespace {

constexpr uint32_t kAssignedMessage = 1000;
constexpr uint32_t kTextMessage = 1001;
constexpr uint32_t kRecordAddedMessage = 1004;

constexpr uint32_t kDefectCode = FourCharCode("dfct");
constexpr uint32_t kUserCode = FourCharCode("user");
constexpr uint32_t kCustomerCode = FourCharCode("cust");
constexpr uint32_t kUserGroupCode = FourCharCode("ugrp");
constexpr uint32_t kTestConfigCode = FourCharCode("scfg");
constexpr uint32_t kFilterCode = FourCharCode("dflt");
constexpr uint32_t kReportCode = FourCharCode("rprt");
constexpr uint32_t kTaskCode = FourCharCode("task");

// The sound of a new assignment while the program is in the foreground.
constexpr int kAssignmentSound = 201;

bool IsCustomer(const CRecord* record) {
    const auto* person = dynamic_cast<const CUserRecord*>(record);
    return person != nullptr && person->IsCustomer();
}

// The tables whose records other stations' messages name.
bool IsMessageTable(uint32_t code) {
    switch (code) {
        case kDefectCode:
        case kFilterCode:
        case kReportCode:
        case kTestConfigCode:
        case kTaskCode:
        case kUserGroupCode:
        case kUserCode:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- Posting -------------------------------------------------------------------------------------

DBStatus CDBDoc::PostChangeMessage(uint32_t kind, const void* data, uint32_t length) {
    // Refused, never dropped: a caller must not take a message nobody will read for one posted.
    if (length > MessageRecord::kMaxData || (length > 0 && data == nullptr)) return dbBadArgument;
    if (postingHeld_ > 0) return dbNoError;
    const uint32_t sender = GetCurrentUserId();
    if (sender == 0) return dbNoError;
    if (store_ == nullptr || !store_->IsOpen()) return dbNotOpen;
    return store_->PostUserMessage(sender, kind, length, data);
}

DBStatus CDBDoc::PostRecordChange(uint32_t messageCode, uint32_t tableCode, uint32_t recordId) {
    if (messageCode != kRecordChangedMessage && messageCode != kRecordDeletedMessage) {
        return dbBadArgument;
    }
    if (!IsMultiUser() || GetCurrentUserId() == 0) return dbNoError;
    uint8_t data[8];
    PutBigEndian32(data, tableCode);
    PutBigEndian32(data + 4, recordId);
    return PostChangeMessage(messageCode, data, sizeof data);
}

// ---- Shared with the file check -----------------------------------------------------------------

bool CDBDoc::IsAssignedToCurrentUser(const CRecord* record) {
    const auto* defect = dynamic_cast<const CDefectRecord*>(record);
    const uint32_t me = GetCurrentUserId();
    return defect != nullptr && me != 0 && !defect->IsDeleted() &&
           defect->GetWorkflow().assignedTo == me;
}

IRecordListFrame* CDBDoc::ListFrameOfTable(uint32_t code, const CRecord* record) const {
    switch (code) {
        case kDefectCode: return GetListFrame(ListWindowKind::kDefects);
        case kFilterCode: return GetListFrame(ListWindowKind::kFilters);
        case kReportCode: return GetListFrame(ListWindowKind::kReports);
        case kTestConfigCode: return GetListFrame(ListWindowKind::kTestConfigs);
        case kTaskCode: return GetListFrame(ListWindowKind::kWorkbook);
        case kUserGroupCode: return GetListFrame(ListWindowKind::kUserGroups);
        case kUserCode:
            return GetListFrame(IsCustomer(record) ? ListWindowKind::kCustomers
                                                   : ListWindowKind::kUsers);
        default: return nullptr;
    }
}

bool CDBDoc::AdoptLoadedRecord(uint32_t code, CRecord* record) {
    if (record == nullptr) return false;
    PostingHold hold(*this);
    record->SetNew(true);
    if (IRecordListFrame* list = ListFrameOfTable(code, record)) list->AddRecord(record);
    // People go to the sessions under the code of their kind, as every added person does.
    const uint32_t sessionCode = code == kUserCode && IsCustomer(record) ? kCustomerCode : code;
    TellSessionsAdded(sessionCode, record);
    if (code != kDefectCode || !IsAssignedToCurrentUser(record)) return false;

    auto* defect = static_cast<CDefectRecord*>(record);
    defect->SetAssignedToMe(true);
    if (IRecordListFrame* workbook = GetListFrame(ListWindowKind::kWorkbook)) {
        workbook->AddDefectTask(defect);
    } else {
        tasks_->AddDefectItem(defect);
    }
    return true;
}

void CDBDoc::AlertAssignment() {
    IShell* shell = Services().shell;
    if (shell != nullptr && shell->IsInBackground()) {
        shell->AlertNewAssignment();
    } else {
        platform::PlaySoundResource(kAssignmentSound);
    }
}

// ---- Receiving -----------------------------------------------------------------------------------

bool CDBDoc::HandleUserMessage(const UserMessage& message) {
    const uint32_t length =
        std::min<uint32_t>({message.length, uint32_t(message.data.size()), MessageRecord::kMaxData});
    const uint8_t* data = message.data.data();
    // The record messages carry a table code and a record id; a shorter one names nothing.
    const bool namesRecord = length >= 8;
    const uint32_t code = namesRecord ? GetBigEndian32(data) : 0;
    const uint32_t id = namesRecord ? GetBigEndian32(data + 4) : 0;

    switch (message.kind) {
        case kAssignedMessage: {
            if (length >= 4) {
                if (CRecord* defect = defects_->FindById(GetBigEndian32(data))) {
                    static_cast<CDefectRecord*>(defect)->SetAssignedToMe(true);
                    PostingHold hold(*this);
                    NotifyDefectChanged(defect, 1);
                }
            }
            AlertAssignment();
            return true;
        }
        case kTextMessage: {
            // At most the 8 data bytes, up to the first zero byte: a text that fills all eight
            // has none.
            std::string text(reinterpret_cast<const char*>(data), length);
            text.resize(std::min(text.size(), text.find('\0')));
            AlertBox(text);
            return true;
        }
        case kRecordChangedMessage:
            if (namesRecord) HandleRecordChanged(code, id);
            return true;
        case kRecordDeletedMessage:
            if (namesRecord) HandleRecordDeleted(code, id);
            return true;
        case kRecordAddedMessage:
            if (namesRecord) HandleRecordAdded(code, id);
            return true;
        default:
            return false;
    }
}

void CDBDoc::HandleRecordChanged(uint32_t code, uint32_t id) {
    if (!IsMessageTable(code) || code == kTaskCode) return;
    CRecordTable* table = GetTable(code);
    CRecord* record = table != nullptr ? table->FindById(id) : nullptr;
    if (record == nullptr) return;
    ReloadChangedRecord(code, *table, *record);
}

// Pick lists and to-do tasks (a merge's) have no change notice of their own: read again, their
// lists show them.
void CDBDoc::ReloadChangedRecord(uint32_t code, CRecordTable& table, CRecord& changed) {
    CRecord* record = &changed;
    bool alert = false;
    {
        PostingHold hold(*this);
        const DBStatus status = table.ReloadRecord(record);
        if (status != dbNoError) {
            OweRead(code, record->Id(), true, status);
            return;
        }
        if (!IsMessageTable(code) || code == kTaskCode) return;
        switch (code) {
            case kDefectCode: {
                auto* defect = static_cast<CDefectRecord*>(record);
                defect->SetChanged(true);
                alert = IsAssignedToCurrentUser(defect);
                defect->SetAssignedToMe(alert);
                NotifyDefectChanged(defect, 1);
                break;
            }
            case kFilterCode: NotifyFilterChanged(record, true); break;
            case kReportCode: NotifyReportChanged(record, true); break;
            case kTestConfigCode: NotifyTestConfigChanged(record, true); break;
            case kUserGroupCode: NotifyUserGroupChanged(record, true); break;
            case kUserCode: NotifyUserChanged(record, true); break;
            default: break;
        }
    }
    if (alert) AlertAssignment();
}

// The record leaves everything that shows it while it is still whole, and only then the table;
// the object itself lives on among the table's removed records until the project closes, so a
// window or session that still points at it reads a record marked deleted, never freed memory.
void CDBDoc::HandleRecordDeleted(uint32_t code, uint32_t id) {
    if (!IsMessageTable(code)) return;
    CRecordTable* table = GetTable(code);
    CRecord* record = table != nullptr ? table->FindById(id) : nullptr;
    if (record == nullptr) return;

    PostingHold hold(*this);
    const bool customer = IsCustomer(record);
    NotifyRecordDeleted(customer ? kCustomerCode : code, record);
    table->ForgetRecord(record);
    if (code == kDefectCode) {
        auto* defect = static_cast<CDefectRecord*>(record);
        if (IRecordListFrame* workbook = GetListFrame(ListWindowKind::kWorkbook)) {
            workbook->RemoveDefectTask(defect);
        } else {
            tasks_->RemoveDefectItem(defect);
        }
    }
    if (code == kUserCode) {
        if (IRecordListFrame* list = GetListFrame(ListWindowKind::kUsers)) list->Refresh(false);
        if (IRecordListFrame* list = GetListFrame(ListWindowKind::kCustomers)) {
            list->Refresh(false);
        }
    } else if (IRecordListFrame* list = ListFrameOfTable(code, record)) {
        list->Refresh(false);
    }
}

// Only a defect this station lacks is loaded, and a defect the table holds already is left as
// it is. Any other record is only looked up: one this station lacks is found by the next file
// check; one it holds is marked new and shown in its list window, where a row it has already
// (the file check loaded it first) is not shown twice.
void CDBDoc::HandleRecordAdded(uint32_t code, uint32_t id) {
    if (code != kDefectCode) {
        if (!IsMessageTable(code) || code == kTaskCode) return;
        CRecordTable* table = GetTable(code);
        CRecord* record = table != nullptr ? table->FindById(id) : nullptr;
        if (record == nullptr) return;
        PostingHold hold(*this);
        record->SetNew(true);
        IRecordListFrame* list = ListFrameOfTable(code, record);
        if (list == nullptr) return;
        const std::vector<CRecord*> shown = list->GetRecords();
        if (std::find(shown.begin(), shown.end(), record) == shown.end()) list->AddRecord(record);
        return;
    }
    if (defects_->FindById(id) != nullptr) return;
    CRecord* defect = LoadOrOwe(*defects_, code, id);
    if (defect == nullptr) return;
    const bool assigned = AdoptLoadedRecord(code, defect);
    defect->SetChanged(true);
    if (assigned) AlertAssignment();
}
