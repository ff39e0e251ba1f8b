#include "server/DefectEventCommands.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/containers/Compare.h"
#include "core/containers/Dates.h"
#include "core/containers/LineEnds.h"
#include "core/services/IMailExchange.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/CommandSupport.h"
#include "server/DefectEditCommands.h"
#include "server/DefectPageData.h"
#include "server/GatewayConnection.h"
#include "server/GatewaySocket.h"
#include "server/ListEncoders.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "wire/DefectMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;

constexpr uint32_t kDefectCode = CDefectTable::kTableCode;
constexpr uint32_t kResolutionList = FourCharCode("reso");

// The assignment line of the "Defect Changed" mail that an assign event from the list sends.
constexpr std::string_view kAssignmentChangeText =
    "The following fields changed:\r\rDefect assignment: ";
constexpr std::string_view kNotAssigned = "not assigned";

bool IsEventType(uint16_t type) { return type >= kEventAssign && type <= kEventReleaseNotes; }

// A new event of the type needs the type's own right.
void RequireEventRight(const CWebSession& session, uint16_t type) {
    RequireRight(session, EventRight(type));
}

constexpr uint32_t kDateTag = FourCharCode("EDAT");

// The day the request's date field names; nothing when the request has no date field. A field
// that is empty or names no day (a date box left empty, "next week") is refused before anything
// of the request is applied: the event would otherwise keep no day, or a day the user did not
// give, and an undated event has no place among dated ones. The page always posts its date box,
// so only a request made by hand lacks the field. The page shows the refusal with the desktop
// dialog's message for the kind.
std::optional<uint32_t> RequestedDate(const wire::TaggedRecord& record) {
    std::optional<uint32_t> date;
    for (const wire::TaggedRecord::Field& field : record.fields) {
        if (field.tag != kDateTag) continue;
        std::string value = field.value;
        ConvertLineEndsToCR(value);
        const uint32_t day = ParseDateText(value);
        if (day == kDateNotSet) throw WireStatus::InvalidParameters;
        date = day;
    }
    return date;
}

// Posted fields go into the event as the form sent them, its line ends made the stored CR. The
// date is the caller's: a date box names a day, not a time, so a box showing the event's own day
// keeps the time of day the event has.
void ApplyEventFields(CDefectEvent& event, const wire::TaggedRecord& record) {
    for (const wire::TaggedRecord::Field& field : record.fields) {
        if (field.tag == kDateTag) continue;
        std::string value = field.value;
        ConvertLineEndsToCR(value);
        event.SetFieldByCode(field.tag, value);
    }
}

// The defect with that id when it is in the table without the deleted mark, else null.
CDefectRecord* FindLiveDefect(CDBDoc& document, uint32_t id) {
    auto* defect = dynamic_cast<CDefectRecord*>(document.Defects().FindById(id));
    if (defect == nullptr || defect->IsDeleted()) return nullptr;
    return defect;
}

std::string AssigneeName(CDBDoc& document, uint32_t id) {
    CUserRecord* person = FindPerson(document, id);
    if (person == nullptr) return std::string(kNotAssigned);
    std::string name;
    person->GetDisplayName(name);
    return name;
}

// The mail of an event stored into a defect from the list. An assignment tells what changed and
// tells a new assignee; any other event tells the change alone.
void QueueStoredEventMail(CDBDoc& document, CWebSession& session, CDefectRecord& defect,
                          uint16_t type, uint32_t assigneeBefore) {
    IMailExchange* mail = Services().mail;
    if (mail == nullptr) return;
    CUserRecord* sender = session.GetUser();
    if (type != kEventAssign) {
        mail->NotifyDefectChanged(document, defect, {}, sender);
        NoteMailQueued();
        return;
    }
    const uint32_t assignee = defect.GetWorkflow().assignedTo;
    std::string text(kAssignmentChangeText);
    text += " [" + AssigneeName(document, assigneeBefore) + "] to [" +
            AssigneeName(document, assignee) + "]";
    mail->NotifyDefectChanged(document, defect, text, sender);
    if (assignee != assigneeBefore) {
        if (CUserRecord* person = FindPerson(document, assignee)) {
            mail->NotifyAssignee(document, *person, defect, sender);
        }
    }
    NoteMailQueued();
}

// Whether the list path may put the event into the defect: one the user sees, that is not the
// session's own open record (which takes events through the page), and whose state takes it.
bool TakesListEvent(CWebSession& session, CDefectRecord& defect, uint16_t type) {
    if (OpenDefect(session) == &defect) return false;
    if (!session.VisibleToUser(defect)) return false;
    return EventAllowedInState(type, defect.GetState());
}

// Stores a new event into every defect of the list that takes it, each once and under a lock of
// the session's user while it is written; a defect held elsewhere is passed over. A lock or a
// write that fails for the file's sake ends the list with DatabaseError: what was stored before
// stays stored, and the defect whose write failed loses the event again, as the file has it.
void StoreEventIntoDefects(CDBDoc& document, CWebSession& session, const std::vector<uint32_t>& ids,
                           const CDefectEvent& prototype) {
    CRecordStore* store = document.GetRecordStore();
    if (store == nullptr) return;
    const uint16_t type = static_cast<uint16_t>(prototype.GetType());
    std::unordered_set<uint32_t> seen;
    for (const uint32_t id : ids) {
        if (!seen.insert(id).second) continue;
        CDefectRecord* defect = FindLiveDefect(document, id);
        if (defect == nullptr || !TakesListEvent(session, *defect, type)) continue;
        // A defect that another session or station holds is theirs to change; a file that
        // cannot take the lock at all cannot take the write either.
        RecordLock lock(store, kDefectCode, id, session.GetUserId());
        if (!lock.TakenOrThrow()) continue;

        const uint32_t assigneeBefore = defect->GetWorkflow().assignedTo;
        const uint32_t changedBefore = defect->LastChangeTime();
        std::unique_ptr<CDefectEvent> event = prototype.Clone();
        event->SetSerial(NextEventSerial());
        const CDefectEvent* added = event.get();
        defect->AddEvent(std::move(event));
        if (StoreDefectChange(document, *defect) != WireStatus::NoError) {
            // The defect in memory stays what the file holds.
            RemoveDefectEvent(*defect, added);
            defect->SetLastChangeTime(changedBefore);
            document.NotifyDefectChanged(defect, 0);
            throw WireStatus::DatabaseError;
        }
        lock.Release();
        document.NotifyDefectChanged(defect, 0);
        QueueStoredEventMail(document, session, *defect, type, assigneeBefore);
    }
}

// The open defect that the page's event commands change: the one record of the request, id 0 or
// the open defect's own, locked by this session when stored.
CDefectRecord& RequirePageDefect(CWebSession& session, const std::vector<uint32_t>& ids) {
    if (ids.size() != 1) throw WireStatus::OtherError;
    const std::optional<uint32_t> id = ids[0] == 0 ? std::nullopt : std::optional<uint32_t>(ids[0]);
    return RequireEditableOpenDefect(session, id, WireStatus::OtherError, WireStatus::OtherError);
}

// The people a new event may name: the listed users and customers, and the session's user, who
// is the event's user by default, also when the user's group is kept out of lists, so that the
// page posted as it came keeps the user.
void SendEventUserOptions(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                          uint32_t selectedId) {
    wire::ByteSink listed;
    SendUserOptions(document, listed, selectedId, true, true);
    CUserRecord* user = selectedId != 0 ? session.GetUser() : nullptr;
    if (user == nullptr || IsListedUser(*user, true, true)) {
        out.WriteBytes(std::string_view(reinterpret_cast<const char*>(listed.Bytes().data()),
                                        listed.Bytes().size()));
        return;
    }
    wire::OptionList list;
    wire::ByteSource source(listed.Bytes());
    list.Decode(source);
    std::string name;
    user->GetDisplayName(name);
    list.entries.push_back({selectedId, name});
    list.Encode(out);
}

// The fields of a new event of the type, as its page starts: by the session's user (nobody for
// an assignment), dated today, everything else empty, a verification passed.
void SendNewEventFields(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                        uint16_t type) {
    SendEventUserOptions(document, out, session, type == kEventAssign ? 0 : session.GetUserId());
    std::string today;
    FormatDate(Now(document), false, today);
    wire::WriteFixedText(out, today);
    out.WriteString16("");
    switch (type) {
        case kEventFix:
            wire::WriteFixedText(out, "");
            SendPickListOptions(document, out, kResolutionList, 0);
            wire::WriteFixedText(out, "");
            out.WriteU16(0);
            out.WriteU16(0);
            break;
        case kEventVerify:
            out.WriteU16(kVerifyPassed);
            break;
        case kEventClose:
            SendPickListOptions(document, out, kResolutionList, 0);
            break;
        case kEventEstimate:
            wire::WriteFixedText(out, "");
            wire::WriteFixedText(out, "");
            wire::WriteFixedText(out, "");
            break;
        case kEventReleaseNotes:
            wire::WriteFixedText(out, "");
            break;
        default:
            break;
    }
}

}  // namespace

void EditDefectActionCommand(CGatewaySocket& socket) {
    wire::EditDefectActionRequest request;
    try {
        socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    } catch (WireStatus) {
        throw WireStatus::MissingParameters;
    }
    CWebSession& session = CheckedSession(request.cookie);
    CDBDoc& document = session.Document();

    CDefectRecord* defect = request.recordId == 0 ? OpenDefect(session)
                                                  : FindLiveDefect(document, request.recordId);
    if (defect == nullptr) throw WireStatus::RecordNotFound;
    if (defect->Id() != 0 && !session.VisibleToUser(*defect)) throw WireStatus::RecordNotFound;
    RequireDefectChangeRight(session, *defect);
    const auto asked = [&] {
        return (request.reportedBy == 0 || defect->GetReportedByEntry(request.reportedBy) != nullptr) &&
               defect->GetEvent(request.event) != nullptr;
    };
    if (!asked()) throw WireStatus::RecordNotFound;
    const bool wasOpen = OpenDefect(session) == defect && session.HoldsLock();
    OpenForEditing(session, kDefectCode, defect);
    // Read again under its lock, the defect may hold fewer entries or events than the copy
    // looked at above.
    if (!wasOpen && !asked()) {
        session.SetOpenRecord(0, nullptr);
        throw WireStatus::RecordNotFound;
    }

    socket.SendStatus(WireStatus::NoError);
    SendListPermissionMask(socket.Reply(), session);
    const CDefectEvent* event = defect->GetEvent(request.event);
    socket.Reply().WriteU16(static_cast<uint16_t>(event->GetType()));
    SendDefectEventFields(document, socket.Reply(), *event);
}

void DeleteDefectActionCommand(CGatewaySocket& socket) {
    wire::DeleteDefectActionRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);

    CDefectRecord& defect = RequireEditableOpenDefect(session, request.recordId,
                                                      WireStatus::OtherError, WireStatus::OtherError);
    RequireDefectChangeRight(session, defect);
    RemoveDefectEvent(defect, defect.GetEvent(request.event));

    socket.SendStatus(WireStatus::NoError);
    wire::DeleteDefectActionReply{}.Encode(socket.Reply());
}

void SaveDefectActionCommand(CGatewaySocket& socket) {
    wire::SaveDefectActionRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    CDBDoc& document = session.Document();
    if (request.recordIds.empty()) throw WireStatus::InvalidParameters;

    if (request.event != 0) {
        // A change of an event already in the open defect's history. An event given another day
        // takes the place of that day at once, the others keeping theirs; the fields the events
        // set are rebuilt when the defect is saved.
        CDefectRecord& defect = RequirePageDefect(session, request.recordIds);
        RequireDefectChangeRight(session, defect);
        CDefectEvent* event = defect.GetEvent(request.event);
        if (event == nullptr) throw WireStatus::RecordNotFound;
        // Without a date field the event keeps its own day; an event that never had one (an
        // older file's) is refused as its empty date box would be.
        const std::optional<uint32_t> date = RequestedDate(request.record);
        if (!date && event->GetDate() == kDateNotSet) throw WireStatus::InvalidParameters;
        ApplyEventFields(*event, request.record);
        if (date && CompareDateTimes(*date, event->GetDate(), false) != 0) {
            event->SetDate(*date);
            defect.PlaceEventAgain(event);
        }
        socket.SendStatus(WireStatus::NoError);
        return;
    }

    if (!IsEventType(request.eventType)) throw WireStatus::InvalidParameters;
    RequireEventRight(session, request.eventType);
    std::unique_ptr<CDefectEvent> event = CreateDefectEvent(static_cast<int16_t>(request.eventType));
    if (event == nullptr) throw WireStatus::InvalidParameters;

    const bool pageDefect = request.store == 0 ||
                            (request.recordIds.size() == 1 && request.recordIds[0] == 0);
    if (pageDefect) {
        // The event joins the page's defect, stored when the defect is saved.
        CDefectRecord& defect = RequirePageDefect(session, request.recordIds);
        if (!EventAllowedInState(request.eventType, defect.GetState())) {
            throw WireStatus::SecurityError;
        }
        // Without a date field the event is dated today, as the desktop dates a new event.
        event->SetDate(RequestedDate(request.record).value_or(Now(document)));
        ApplyEventFields(*event, request.record);
        defect.AddEvent(std::move(event));
    } else {
        // Refused before the first defect, so that no defect of the list takes it.
        event->SetDate(RequestedDate(request.record).value_or(Now(document)));
        ApplyEventFields(*event, request.record);
        StoreEventIntoDefects(document, session, request.recordIds, *event);
    }
    socket.SendStatus(WireStatus::NoError);
}

void AddDefectActionCommand(CGatewaySocket& socket) {
    wire::AddDefectActionRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    CDBDoc& document = session.Document();
    if (request.recordIds.empty()) throw WireStatus::InvalidParameters;
    if (!IsEventType(request.eventType)) throw WireStatus::InvalidParameters;
    RequireEventRight(session, request.eventType);

    socket.SendStatus(WireStatus::NoError);
    wire::ByteSink& out = socket.Reply();
    SendListPermissionMask(out, session);
    wire::WriteIdList(out, request.recordIds);
    SendNewEventFields(document, out, session, request.eventType);
}
