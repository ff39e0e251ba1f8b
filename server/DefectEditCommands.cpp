#include "server/DefectEditCommands.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/DBDoc.h"
#include "core/containers/Dates.h"
#include "core/services/IDBDoc.h"
#include "core/services/IMailExchange.h"
#include "core/services/Services.h"
#include "records/defects/AutomaticAssignment.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "core/RecordTable.h"
#include "records/defects/ChangeLog.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/CommandSupport.h"
#include "server/DefectPageData.h"
#include "server/GatewayConnection.h"
#include "server/GatewaySocket.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "wire/DefectMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;

// ---- Posted values ----

// The test configuration choice that stands for an entry's own configuration, which the page
// offers for an entry of its own configuration and which keeps it.
bool IsOwnConfigurationChoice(const std::string& posted) {
    const std::string value = WithoutBlanks(posted);
    return value == "-1" || value == "4294967295";
}

// Whether a posted pick-list id names no item of its list. An empty value or one that is no id
// the defect leaves alone by itself.
bool NamesNoListItem(const CDefectRecord& defect, uint32_t listCode, const std::string& value) {
    if (value.empty()) return false;
    const long long id = std::strtoll(value.c_str(), nullptr, 10);
    if (id <= 0) return false;
    IDBDoc* document = defect.Owner();
    CRecordTable* list = document != nullptr ? document->GetTable(listCode) : nullptr;
    return list == nullptr || id > 0xFFFFFFFFLL ||
           list->FindById(static_cast<uint32_t>(id)) == nullptr;
}

// Whether a posted field is to leave the defect as it is: a pick-list id that names no item, or
// a value that only puts back what the page showed where setting it would lose what the page
// cannot show.
bool LeavesFieldAlone(const CDefectRecord& defect, uint32_t tag, const std::string& value,
                      uint32_t entryNumber) {
    if (const uint32_t listCode = PickListOfTag(tag)) {
        return NamesNoListItem(defect, listCode, value);
    }
    if (tag == FourCharCode("ENTD")) return IsShownDate(value, defect.GetDateEntered());
    if (tag == FourCharCode("FNDD")) {
        const CReportedByEntry* entry =
            entryNumber != 0 ? defect.GetReportedByEntry(entryNumber) : nullptr;
        return entry != nullptr && IsShownDate(value, entry->GetDateFound());
    }
    if (tag == FourCharCode("TCFG")) return IsOwnConfigurationChoice(value);
    return false;
}

// Sets the defect's fields from a posted record: values are ids, line ends become CR, and the
// entry fields go to entry entryNumber (0: none). A value the defect cannot use changes nothing.
void ApplyPostedFields(CDefectRecord& defect, const wire::TaggedRecord& record,
                       uint32_t entryNumber) {
    // An entry number beyond what the defect's entries can be numbered names none.
    const int32_t entry = entryNumber <= 0x7FFFFFFFu ? static_cast<int32_t>(entryNumber) : -1;
    for (const wire::TaggedRecord::Field& field : record.fields) {
        const std::string value = PostedValue(field);
        if (LeavesFieldAlone(defect, field.tag, value, entryNumber)) continue;
        defect.SetDefectFieldByCode(field.tag, value, entry, true);
    }
}

bool SameStream(CDefectRecord& a, CDefectRecord& b) {
    const auto left = StreamOf(a);
    const auto right = StreamOf(b);
    return left && right && *left == *right;
}

// ---- The open defect ----

// The open defect an editing command changes, and the session's right to change it.
CDefectRecord& RequireChangeableDefect(CWebSession& session, std::optional<uint32_t> recordId,
                                       WireStatus missing) {
    CDefectRecord& defect =
        RequireEditableOpenDefect(session, recordId, missing, WireStatus::OtherError);
    RequireDefectChangeRight(session, defect);
    return defect;
}

// The open defect that takes a new or loses an entry: changeable, and not a closed defect whose
// fields the user may not change.
CDefectRecord& RequireEntryChange(CWebSession& session, uint32_t recordId) {
    CDefectRecord& defect = RequireChangeableDefect(session, recordId, WireStatus::OtherError);
    if (!MayChangeDefectFields(session, defect)) throw WireStatus::SecurityError;
    return defect;
}

// A new reported-by entry of the session's user, found now.
std::unique_ptr<CReportedByEntry> NewSessionEntry(CDBDoc& document, const CWebSession& session) {
    auto entry = std::make_unique<CReportedByEntry>(&document);
    entry->SetReporter(session.GetUserId());
    entry->SetDateFound(Now(document));
    return entry;
}

// ---- Notification list ----

bool ListHolds(const CSerializableArray& list, uint32_t id) {
    if (list.ElementSize() == 2) {
        if (id > 0xFFFF) return false;
        const uint16_t shortId = static_cast<uint16_t>(id);
        return list.LinearFind(&shortId, 2) != 0;
    }
    return list.LinearFind(&id, 4) != 0;
}

void AppendToList(CSerializableArray& list, uint32_t id) {
    if (list.ElementSize() == 2) {
        if (id > 0xFFFF) return;
        const uint16_t shortId = static_cast<uint16_t>(id);
        list.InsertAt(1, CDynamicArray::kEndIndex, &shortId, 2);
    } else {
        list.InsertAt(1, CDynamicArray::kEndIndex, &id, 4);
    }
}

void RemoveFromList(CSerializableArray& list, uint32_t id) {
    if (list.ElementSize() == 2) {
        if (id > 0xFFFF) return;
        const uint16_t shortId = static_cast<uint16_t>(id);
        while (const uint32_t index = list.LinearFind(&shortId, 2)) list.RemoveAt(1, index);
    } else {
        while (const uint32_t index = list.LinearFind(&id, 4)) list.RemoveAt(1, index);
    }
}

// ---- Saving ----

// The user the automatic assignment gives an unassigned defect to on this save; 0 for nobody. A
// defect only viewed is not re-assigned.
uint32_t AutomaticAssignee(CDBDoc& document, const CDefectRecord& defect, uint8_t mode) {
    const bool isNew = defect.Id() == 0;
    if (!isNew && mode == wire::kDefectModeView) return 0;
    return ::AutomaticAssignee(document.ProjectInfo(), defect, isNew);
}

// The fields the events set rebuilt from the history as it is now (its sequence kept: an event
// whose date changed was placed again when it changed); then the found-by summary from the first
// entry.
void ReapplyHistory(CDefectRecord& defect) {
    defect.RebuildFromHistory();
    defect.UpdateFoundBySummary();
}

// Stores a new defect: numbered when the project numbers submitted defects and it has no number
// yet (a number once taken stays with it), then added. The store's status.
WireStatus AddNewDefect(CDBDoc& document, CDefectRecord& defect, uint32_t now) {
    if (document.GetNumbering().numberSubmitted != 0 && defect.GetNumber() == 0) {
        uint32_t number = 0;
        if (document.IncrementCounter(FourCharCode("misc"), kMiscDefectNumberCounter, number) !=
                dbNoError ||
            number == 0 || number > 0x7FFFFFFFu) {
            return WireStatus::DatabaseError;
        }
        defect.SetNumber(static_cast<int32_t>(number));
    }
    defect.SetAddedTime(now);
    defect.SetLastChangeTime(now);
    if (document.Defects().AddRecord(&defect) != dbNoError) return WireStatus::DatabaseError;
    return WireStatus::NoError;
}

}  // namespace

wire::WireStatus StoreDefectChange(CDBDoc& document, CDefectRecord& defect) {
    defect.SetCreationTimeNow(document.Clock());
    if (document.Defects().UpdateRecord(&defect) != dbNoError) return WireStatus::DatabaseError;
    document.PostRecordChange(kRecordChangedMessage, wire::kDefectTableCode, defect.Id());
    return WireStatus::NoError;
}

void AddDefectCommand(CGatewaySocket& socket) {
    wire::AddDefectRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    CDBDoc& document = session.Document();
    RequireRight(session, 1);

    const uint32_t now = Now(document);
    auto defect = std::make_unique<CDefectRecord>(&document);
    defect->SetEnteredBy(session.GetUserId());
    defect->SetDateEntered(now);
    if (!defect->AddReportedByEntry(NewSessionEntry(document, session))) {
        throw WireStatus::OtherError;
    }
    ApplyPostedFields(*defect, request.record, 1);
    defect->UpdateFoundBySummary();
    defect->SetAddedTime(now);
    defect->SetLastChangeTime(now);
    if (document.Defects().AddRecord(defect.get()) != dbNoError) throw WireStatus::DatabaseError;
    CDefectRecord* added = defect.release();
    document.NotifyDefectAdded(added);

    socket.SendStatus(WireStatus::NoError);
    wire::AddDefectReply{request.cookie}.Encode(socket.Reply());
}

void SaveEditDefectCommand(CGatewaySocket& socket) {
    wire::SaveEditDefectRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();
    CDefectRecord& defect =
        RequireChangeableDefect(session, request.recordId, WireStatus::RecordNotFound);
    const bool isNew = defect.Id() == 0;

    ReapplyHistory(defect);
    CDefectRecord* atOpen = isNew ? nullptr : session.GetDefectAtOpen();
    if (atOpen != nullptr && SameStream(defect, *atOpen)) {
        // Nothing was changed: nothing to write, tell or mail.
        session.SetOpenRecord(0, nullptr);
        socket.SendStatus(WireStatus::NoError);
        return;
    }

    std::string changes;
    if (!isNew && atOpen != nullptr) BuildChangeHistory(&document, *atOpen, defect, changes);

    const uint32_t now = Now(document);
    const CDefectEvent* automaticAssign = nullptr;
    if (const uint32_t assignee = AutomaticAssignee(document, defect, request.mode)) {
        auto event = std::make_unique<CAssignEvent>(assignee, now);
        automaticAssign = event.get();
        defect.AddEvent(std::move(event));
    }

    const WireStatus stored = isNew ? AddNewDefect(document, defect, now)
                                    : StoreDefectChange(document, defect);
    if (stored != WireStatus::NoError) {
        // The edit stays open as it was before this save, to be saved again.
        RemoveDefectEvent(defect, automaticAssign);
        throw stored;
    }
    if (isNew) {
        document.NotifyDefectAdded(&defect);
    } else {
        document.NotifyDefectChanged(&defect, 0);
    }

    if (IMailExchange* mail = Services().mail) {
        CUserRecord* sender = session.GetUser();
        bool queued = false;
        if (isNew) {
            mail->NotifyNewDefect(document, defect, sender);
            queued = true;
        } else if (!changes.empty()) {
            mail->NotifyDefectChanged(document, defect, changes, sender);
            queued = true;
        }
        CUserRecord* assignee = defect.GetAssignedToRecord();
        const CUserRecord* before = session.GetAssigneeAtOpen();
        const bool newAssignee =
            automaticAssign != nullptr || isNew || before == nullptr ||
            (assignee != nullptr && before->Id() != assignee->Id());
        if (assignee != nullptr && newAssignee) {
            mail->NotifyAssignee(document, *assignee, defect, sender);
            queued = true;
        }
        if (queued) NoteMailQueued();
    }

    session.SetOpenRecord(0, nullptr);
    socket.SendStatus(WireStatus::NoError);
}

void CancelEditDefectCommand(CGatewaySocket& socket) {
    wire::CancelEditDefectRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    const CDefectRecord* defect = OpenDefect(session);
    if (defect == nullptr || defect->Id() != request.recordId) throw WireStatus::RecordNotFound;
    // Releasing destroys a new defect and reads a locked one again; a defect this session only
    // shows is left as its holder has it.
    session.SetOpenRecord(0, nullptr);
    socket.SendStatus(WireStatus::NoError);
}

void UpdateDefectCommand(CGatewaySocket& socket) {
    wire::UpdateDefectRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    ApplyDefectUpdate(socket, session, request.recordId, request.reportedBy, request.record);
}

void ApplyDefectUpdate(CGatewaySocket& socket, CWebSession& session, uint32_t recordId,
                       uint32_t reportedBy, const wire::TaggedRecord& record) {
    CDefectRecord& defect = RequireChangeableDefect(session, recordId, WireStatus::OtherError);

    if (!MayChangeDefectFields(session, defect)) {
        // A closed defect keeps its fields: a page posted as it was shown passes, any change is
        // refused whole.
        std::unique_ptr<CDefectRecord> copy = defect.Clone();
        if (copy == nullptr) throw WireStatus::SecurityError;
        ApplyPostedFields(*copy, record, reportedBy);
        if (!SameStream(*copy, defect)) throw WireStatus::SecurityError;
    } else {
        ApplyPostedFields(defect, record, reportedBy);
    }
    socket.SendStatus(WireStatus::NoError);
}

void AddReportedByCommand(CGatewaySocket& socket) {
    wire::AddReportedByRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();
    CDefectRecord& defect = RequireEntryChange(session, request.recordId);

    if (!defect.AddReportedByEntry(NewSessionEntry(document, session))) {
        throw WireStatus::InvalidParameters;  // it holds as many entries as a defect can
    }
    socket.SendStatus(WireStatus::NoError);
    wire::EntryNumberReply{defect.GetReportedByCount()}.Encode(socket.Reply());
}

void RemoveReportedByCommand(CGatewaySocket& socket) {
    wire::RemoveReportedByRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();
    CDefectRecord& defect = RequireEntryChange(session, request.recordId);

    defect.RemoveReportedByEntry(request.entry);
    uint32_t next = request.entry;
    if (defect.GetReportedByCount() == 0) {
        // A defect edited on the web keeps at least one report.
        defect.AddReportedByEntry(NewSessionEntry(document, session));
        next = 1;
    } else if (next > defect.GetReportedByCount()) {
        next = defect.GetReportedByCount();
    }
    defect.UpdateFoundBySummary();
    socket.SendStatus(WireStatus::NoError);
    wire::EntryNumberReply{next}.Encode(socket.Reply());
}

void AddNotifyUsersCommand(CGatewaySocket& socket) {
    wire::AddNotifyUsersRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();
    CDefectRecord& defect = RequireChangeableDefect(session, std::nullopt, WireStatus::RecordNotFound);

    CSerializableArray& list = defect.GetNotificationList();
    for (const uint32_t id : ParsePostedIds(request.userIds)) {
        const CRecord* person = document.Users().FindById(id);
        if (person == nullptr || person->IsDeleted() || ListHolds(list, id)) continue;
        AppendToList(list, id);
    }
    socket.SendStatus(WireStatus::NoError);
}

void RemoveNotifyUsersCommand(CGatewaySocket& socket) {
    wire::RemoveNotifyUsersRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDefectRecord& defect = RequireChangeableDefect(session, std::nullopt, WireStatus::RecordNotFound);

    CSerializableArray& list = defect.GetNotificationList();
    for (const uint32_t id : ParsePostedIds(request.userIds)) RemoveFromList(list, id);
    socket.SendStatus(WireStatus::NoError);
}
