#include "server/BulkCommands.h"

#include <memory>
#include <vector>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/services/IDBDoc.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/project/FilterRecord.h"
#include "records/project/SystemRecord.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/CommandSupport.h"
#include "server/GatewayConnection.h"
#include "server/GatewaySocket.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "wire/BulkMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;

constexpr uint32_t kDefectCode = wire::kDefectTableCode;
constexpr uint32_t kCustomerCode = wire::kCustomerTableCode;
constexpr uint32_t kUserCode = wire::kUserTableCode;
constexpr uint32_t kGroupCode = wire::kGroupTableCode;
constexpr uint32_t kTestConfigCode = wire::kTestConfigTableCode;
constexpr uint32_t kFilterCode = wire::kFilterTableCode;
constexpr uint32_t kReportCode = wire::kReportTableCode;
constexpr uint32_t kTaskCode = wire::kTaskTableCode;
constexpr uint32_t kMiscCode = FourCharCode("misc");

// The right that deleting or copying the records of a list table needs; -1 for a code that names
// no list table. Copying a task needs no right (0 is always held).
int DeleteRight(uint32_t table) {
    switch (table) {
        case kDefectCode: return 4;
        case kCustomerCode: return 59;
        case kUserCode: return 8;
        case kGroupCode: return 12;
        case kTestConfigCode: return 17;
        case kFilterCode: return 21;
        case kReportCode: return 25;
        case kTaskCode: return 45;
        default: return -1;
    }
}

int DuplicateRight(uint32_t table) {
    switch (table) {
        case kDefectCode: return 49;
        case kCustomerCode: return 55;
        case kUserCode: return 50;
        case kGroupCode: return 51;
        case kTestConfigCode: return 52;
        case kFilterCode: return 53;
        case kReportCode: return 54;
        case kTaskCode: return 0;
        default: return -1;
    }
}

constexpr int kMakeCustomersRight = 65;
constexpr int kMakeUsersRight = 66;

// Customers are records of the user table.
uint32_t StoreCode(uint32_t table) { return table == kCustomerCode ? kUserCode : table; }

CRecordTable& RequireTable(CDBDoc& document, uint32_t table) {
    CRecordTable* records = document.GetTable(StoreCode(table));
    if (records == nullptr) throw WireStatus::DatabaseError;
    return *records;
}

CRecordStore& RequireStore(CDBDoc& document) {
    CRecordStore* store = document.GetRecordStore();
    if (store == nullptr) throw WireStatus::DatabaseError;
    return *store;
}

// The record of a request's id that the session's user may act on, or null when the id is to be
// passed over as one not found (see BulkCommands.h). Locks are not looked at here.
CRecord* FindActionable(CWebSession& session, uint32_t table, uint32_t id) {
    CRecordTable* records = session.Document().GetTable(StoreCode(table));
    CRecord* record = records != nullptr ? records->FindById(id) : nullptr;
    if (record == nullptr || record->IsDeleted()) return nullptr;
    // The session's open record may carry an edit not saved yet.
    if (record == session.GetOpenRecord(session.GetOpenTableCode())) return nullptr;
    switch (table) {
        case kDefectCode: {
            auto* defect = dynamic_cast<CDefectRecord*>(record);
            return defect != nullptr && session.VisibleToUser(*defect) ? record : nullptr;
        }
        case kUserCode:
        case kCustomerCode: {
            auto* person = dynamic_cast<CUserRecord*>(record);
            return person != nullptr && person->IsCustomer() == (table == kCustomerCode) ? record : nullptr;
        }
        case kFilterCode:
        case kReportCode: {
            auto* filter = dynamic_cast<CSharedRecord*>(record);
            if (filter == nullptr) return nullptr;
            const bool othersPrivate = filter->GetSharing() == CSharedRecord::kSharingPrivate &&
                                       filter->GetOwnerId() != session.GetUserId();
            return othersPrivate ? nullptr : record;
        }
        case kTaskCode: {
            auto* task = dynamic_cast<CTaskRecord*>(record);
            if (task == nullptr || task->IsDefectItem() || task->GetKind() == CTaskRecord::kDefectItem) {
                return nullptr;
            }
            const bool othersPrivate = task->GetAudience() == CTaskRecord::kOwnUserOnly &&
                                       task->GetUserId() != session.GetUserId();
            return othersPrivate ? nullptr : record;
        }
        default:
            return record;
    }
}

// The file's exclusive access held over a whole run of writes: every write, record lock and post
// of the run nests in it, so the file is synced once, when the run ends, instead of after each
// of them, and other stations wait for the run as a whole. When a write fails part way the hold
// ends as the command unwinds, and what the run stored before stays, synced.
class RunOfWrites {
public:
    explicit RunOfWrites(CRecordStore& store) : access_(store, true) {
        if (access_.Status() != dbNoError) throw WireStatus::DatabaseError;
    }

    // Lets go of the access once the run is done; a sync the file refuses ends the command.
    void End() {
        if (access_.End(false) != dbNoError) throw WireStatus::DatabaseError;
    }

private:
    CExclusiveAccess access_;
};

// Posts a stored change to the other stations; a post the file refuses ends the command.
void Post(CDBDoc& document, uint32_t message, uint32_t table, uint32_t id) {
    if (document.PostRecordChange(message, StoreCode(table), id) != dbNoError) {
        throw WireStatus::DatabaseError;
    }
}

// Writes a changed record back; when the file refuses it, the record in memory becomes what the
// file holds again and the command ends.
void WriteBack(CDBDoc& document, uint32_t table, CRecord& record) {
    CRecordTable& records = RequireTable(document, table);
    if (records.UpdateRecord(&record) == dbNoError) return;
    records.ReloadRecord(&record);
    throw WireStatus::DatabaseError;
}

// Reads a record again under the lock the command took, so that what it writes back carries what
// another station stored since this station last looked, whatever that look could read. False
// when the file no longer holds it (nothing to do); a read that fails ends the command.
bool ReadAgainUnderLock(CDBDoc& document, uint32_t table, CRecord& record) {
    const DBStatus status = RequireTable(document, table).ReloadRecord(&record);
    if (status == dbNoSuchRecord) return false;
    if (status != dbNoError) throw WireStatus::DatabaseError;
    return true;
}

// Takes a person out of its group's member list and stores the group, posted as changed. The
// group is written without its lock, as the desktop writes it.
void LeaveGroup(CDBDoc& document, CUserRecord& person) {
    CUserGroupRecord* group = person.GetGroupRecord();
    if (group == nullptr || !group->RemoveUser(person.Id())) return;
    WriteBack(document, kGroupCode, *group);
    Post(document, kRecordChangedMessage, kGroupCode, group->Id());
    document.NotifyUserGroupChanged(group, false);
}

// Marks a record deleted, writing it back with the mark, then tells and posts the deletion.
void MarkDeleted(CDBDoc& document, uint32_t table, CRecord& record) {
    if (RequireTable(document, table).DeleteRecord(&record, true) != dbNoError) {
        throw WireStatus::DatabaseError;
    }
    document.NotifyRecordDeleted(table, &record);
    Post(document, kRecordDeletedMessage, table, record.Id());
}

// A deleted group's members belong to no group any more; each is written without its lock.
void ReleaseMembers(CDBDoc& document, CUserGroupRecord& group) {
    const CSerializableArray& members = group.GetMembers();
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= members.Count(); ++i) {
        uint32_t id = 0;
        members.GetAt(i, &id);
        ids.push_back(id);
    }
    for (const uint32_t id : ids) {
        auto* person = dynamic_cast<CUserRecord*>(document.Users().FindById(id));
        if (person == nullptr || person->IsDeleted() || person->GetGroupId() != group.Id()) continue;
        person->SetGroupId(0);
        WriteBack(document, kUserCode, *person);
        Post(document, kRecordChangedMessage, kUserCode, person->Id());
        document.NotifyUserChanged(person, false);
    }
}

void DeleteOne(CDBDoc& document, uint32_t table, CRecord& record) {
    switch (table) {
        case kUserCode:
        case kCustomerCode:
            LeaveGroup(document, static_cast<CUserRecord&>(record));
            MarkDeleted(document, table, record);
            break;
        case kGroupCode:
            ReleaseMembers(document, static_cast<CUserGroupRecord&>(record));
            MarkDeleted(document, table, record);
            break;
        case kDefectCode:
            MarkDeleted(document, table, record);
            document.RemoveDefectTask(&record);
            break;
        default:
            MarkDeleted(document, table, record);
            break;
    }
}

// The table's notice once a run of deletions ends, for the last record deleted.
void NotifyDeletionsEnded(CDBDoc& document, uint32_t table, CRecord* last) {
    if (last == nullptr) return;
    switch (table) {
        case kUserCode:
        case kCustomerCode: document.NotifyUserChanged(last, true); break;
        case kDefectCode: document.NotifyDefectChanged(last, 0); break;
        case kFilterCode: document.NotifyFilterChanged(last, true); break;
        case kReportCode: document.NotifyReportChanged(last, true); break;
        case kTestConfigCode: document.NotifyTestConfigChanged(last, true); break;
        case kTaskCode: document.NotifyTaskChanged(last); break;
        case kGroupCode: document.NotifyUserGroupChanged(last, true); break;
        default: break;
    }
}

// A new copy of a record, made as its kind copies itself: what the copy must not share with
// its source is cleared. Null when the record could not be copied.
std::unique_ptr<CRecord> CopyOf(uint32_t table, CRecord& record) {
    switch (table) {
        case kDefectCode:
            return static_cast<CDefectRecord&>(record).Clone();
        case kUserCode:
        case kCustomerCode: {
            // The copy keeps the group id without joining the group's member list; a login is
            // one person's alone.
            std::unique_ptr<CUserRecord> copy = static_cast<CUserRecord&>(record).Clone();
            if (copy != nullptr) {
                copy->SetLoginName("");
                copy->SetPassword("");
            }
            return copy;
        }
        case kGroupCode: {
            std::unique_ptr<CUserGroupRecord> copy = static_cast<CUserGroupRecord&>(record).Clone();
            if (copy != nullptr) copy->RemoveAllUsers();
            return copy;
        }
        case kFilterCode:
        case kReportCode:
            return static_cast<CSharedRecord&>(record).Clone();
        case kTestConfigCode:
            return static_cast<CSystemRecord&>(record).Clone();
        case kTaskCode:
            return static_cast<CTaskRecord&>(record).Clone();
        default:
            return nullptr;
    }
}

void NotifyCopyAdded(CDBDoc& document, uint32_t table, CRecord* copy) {
    switch (table) {
        case kUserCode:
        case kCustomerCode: document.NotifyUserAdded(copy); break;
        case kDefectCode: document.NotifyDefectAdded(copy); break;
        case kFilterCode: document.NotifyFilterAdded(copy); break;
        case kReportCode: document.NotifyReportAdded(copy); break;
        case kTestConfigCode: document.NotifyTestConfigAdded(copy); break;
        case kTaskCode: document.NotifyTaskAdded(copy); break;
        case kGroupCode: document.NotifyUserGroupAdded(copy); break;
        default: break;
    }
}

// Adds a copy of the record. A numbered defect's copy takes the next defect number; when that
// cannot be taken, no copy is added.
void AddCopy(CDBDoc& document, uint32_t table, CRecord& record) {
    std::unique_ptr<CRecord> copy = CopyOf(table, record);
    if (copy == nullptr) throw WireStatus::DatabaseError;
    copy->SetId(0);
    if (table == kDefectCode && static_cast<CDefectRecord&>(record).GetNumber() != 0) {
        uint32_t number = 0;
        if (document.IncrementCounter(kMiscCode, kMiscDefectNumberCounter, number) != dbNoError || number == 0) {
            throw WireStatus::DatabaseError;
        }
        static_cast<CDefectRecord&>(*copy).SetNumber(static_cast<int32_t>(number));
    }
    if (RequireTable(document, table).AddRecord(copy.get()) != dbNoError) throw WireStatus::DatabaseError;
    CRecord* added = copy.release();
    NotifyCopyAdded(document, table, added);
}

// Turns one person into a customer or a user, as the desktop's transfer does: the document
// stores the person before its group and puts it back as stored when the write is refused.
void ChangeCustomerMark(CDBDoc& document, CUserRecord& person, bool customer) {
    if (document.ChangeCustomerMark(person, customer) != dbNoError) {
        throw WireStatus::DatabaseError;
    }
}

// The right of DeleteRight or DuplicateRight; -1 means the table is none of the lists.
void RequireTableRight(const CWebSession& session, int right) {
    if (right < 0) throw WireStatus::InvalidParameters;
    RequireRight(session, right);
}

void ChangeCustomerMarks(CGatewaySocket& socket, bool customer) {
    wire::ChangeCustomerMarkRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    CDBDoc& document = session.Document();
    RequireRight(session, customer ? kMakeCustomersRight : kMakeUsersRight);
    CRecordStore& store = RequireStore(document);

    const uint32_t source = customer ? kUserCode : kCustomerCode;
    RunOfWrites run(store);
    for (const uint32_t id : request.recordIds) {
        auto* person = static_cast<CUserRecord*>(FindActionable(session, source, id));
        // The session's own user would lose the login the session stands on.
        if (person == nullptr || person->Id() == session.GetUserId()) continue;
        const RecordLock lock(&store, kUserCode, id, session.GetUserId());
        if (!lock.TakenOrThrow()) continue;
        if (!ReadAgainUnderLock(document, source, *person)) continue;
        ChangeCustomerMark(document, *person, customer);
    }
    run.End();
    socket.SendStatus(WireStatus::NoError);
}

}  // namespace

void DeleteRecordsCommand(CGatewaySocket& socket) {
    wire::DeleteRecordsRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    CDBDoc& document = session.Document();
    if (request.recordIds.empty()) throw WireStatus::InvalidParameters;
    RequireTableRight(session, DeleteRight(request.table));
    CRecordStore& store = RequireStore(document);
    const uint32_t userId = session.GetUserId();
    const bool people = request.table == kUserCode || request.table == kCustomerCode;

    CRecord* last = nullptr;
    try {
        RunOfWrites run(store);
        for (const uint32_t id : request.recordIds) {
            CRecord* record = FindActionable(session, request.table, id);
            // Deleting the session's own user would end the session under the command.
            if (record == nullptr || (people && record->Id() == userId)) continue;
            const RecordLock lock(&store, StoreCode(request.table), id, userId);
            if (!lock.TakenOrThrow()) continue;
            if (!ReadAgainUnderLock(document, request.table, *record)) continue;
            DeleteOne(document, request.table, *record);
            last = record;
        }
        run.End();
    } catch (WireStatus) {
        NotifyDeletionsEnded(document, request.table, last);
        throw;
    }
    NotifyDeletionsEnded(document, request.table, last);
    socket.SendStatus(WireStatus::NoError);
}

void DuplicateRecordsCommand(CGatewaySocket& socket) {
    wire::DuplicateRecordsRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    CDBDoc& document = session.Document();
    RequireTableRight(session, DuplicateRight(request.table));

    for (const uint32_t id : request.recordIds) {
        CRecord* record = FindActionable(session, request.table, id);
        if (record == nullptr) continue;
        // A record another session or station holds may be half way through an edit. A lock
        // table that cannot be read tells nothing: the copy is not made, and the user is told.
        DBStatus status = dbNoError;
        if (RequireTable(document, request.table).IsRecordLocked(record, status)) {
            if (status != dbNoError) throw WireStatus::DatabaseError;
            continue;
        }
        AddCopy(document, request.table, *record);
    }
    socket.SendStatus(WireStatus::NoError);
}

void MakeCustomersFromUsersCommand(CGatewaySocket& socket) { ChangeCustomerMarks(socket, true); }

void MakeUsersFromCustomersCommand(CGatewaySocket& socket) { ChangeCustomerMarks(socket, false); }
