/*
 * Decides what a session's user may do with a defect and writes the defect page as one run of
 * fields in a fixed order. The access functions look up one table of event rules, so the page's
 * button mask and the answers about rights and states cannot drift apart. LoadEditDefectCommand
 * makes its checks in stages: the right, the defect, then the entry and event asked for. Only
 * after that does it make or open the defect in the session, and only then write status, header
 * and fields. Refusals leave as thrown WireStatus values, so the command's own checks all come
 * before the status is sent.
 */
#include "server/DefectPageData.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "document/DBDoc.h"
#include "records/defects/ClosedState.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/CommandSupport.h"
#include "server/GatewayConnection.h"
#include "server/GatewaySocket.h"
#include "server/ListEncoders.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "wire/DefectMessages.h"
#include "wire/WireFields.h"

namespace {

using wire::WireStatus;

// One row for each type of event: the right needed to add it, the defect states that take it, and
// the bit that stands for it in the page's button mask.
struct EventKindRule {
    uint16_t type;
    // Each row needs a bit of its own, because DefectEventButtonMask ORs them into one 16-bit
    // value.
    uint16_t bit;
    int right;
    // When set, EventAllowedInState answers true without reading the states.
    bool anyState;
    std::array<int16_t, 4> states;  // 0: none
};

// The bits run from 0x01 to 0x80, one for each row. A new kind of event needs a free bit and a row
// here; without a row it has no right, no button and no state that takes it.
constexpr std::array<EventKindRule, 8> kEventRules{{
    {kEventAssign, 0x01, 31, false, {kStateOpen, kStateFixed, kStateFailedVerification, kStateReopened}},
    {kEventEstimate, 0x02, 40, false, {kStateOpen, kStateFailedVerification, kStateReopened, 0}},
    {kEventFix, 0x04, 32, false, {kStateOpen, kStateFailedVerification, kStateReopened, 0}},
    {kEventVerify, 0x08, 33, false, {kStateFixed, 0, 0, 0}},
    {kEventClose, 0x10, 34, false, {kStateOpen, kStateFixed, kStateFailedVerification, kStateReopened}},
    {kEventReopen, 0x20, 35, false, {kStatePassedVerification, kStateClosed, 0, 0}},
    {kEventReleaseNotes, 0x40, 46, true, {0, 0, 0, 0}},
    {kEventComment, 0x80, 41, true, {0, 0, 0, 0}},
}};

// Answers null for a type the table lacks. Callers turn that into 0 or false, so an event type
// taken from a request can be passed in unchecked.
const EventKindRule* FindRule(uint16_t type) {
    for (const EventKindRule& rule : kEventRules) {
        if (rule.type == type) return &rule;
    }
    return nullptr;
}

constexpr int kRightAddDefect = 1;
constexpr int kRightEditDefect = 3;
constexpr int kRightEditClosedDefect = 39;

}  // namespace

// The cast is unchecked: it relies on the session answering only with a record opened under the
// defect table's code. The result may be null, which callers must test.
CDefectRecord* OpenDefect(const CWebSession& session) {
    return static_cast<CDefectRecord*>(session.GetOpenRecord(wire::kDefectTableCode));
}

// Checks in a fixed order: some right to add or edit, an open defect, the expected id, then the
// lock. The caller chooses the answers for a missing and for a different defect. Without a
// recordId the id is not compared; a recordId of 0 matches only a new defect. Either right is
// enough here, so which one this defect needs is left to RequireDefectChangeRight.
CDefectRecord& RequireEditableOpenDefect(CWebSession& session, std::optional<uint32_t> recordId,
                                         WireStatus missing, WireStatus mismatch) {
    // A user who may neither add nor edit defects has no defect to change, open or not.
    if (!session.HasRight(kRightAddDefect) && !session.HasRight(kRightEditDefect)) {
        throw WireStatus::SecurityError;
    }
    CDefectRecord* defect = OpenDefect(session);
    if (defect == nullptr) throw missing;
    if (recordId && defect->Id() != *recordId) throw mismatch;
    // A new defect has id 0 and is let through without a lock; a stored one must be locked by this
    // session.
    if (defect->Id() != 0 && !session.HoldsLock()) throw WireStatus::OtherError;
    return *defect;
}

// The id decides which right counts: 0 means the defect is still being added, anything else that a
// stored one is being edited.
void RequireDefectChangeRight(const CWebSession& session, const CDefectRecord& defect) {
    RequireRight(session, defect.Id() == 0 ? kRightAddDefect : kRightEditDefect);
}

// Answers only whether a closed state bars the fields. It is also true for a new defect and for a
// session without the lock, so true does not replace the checks for right and lock.
bool MayChangeDefectFields(const CWebSession& session, const CDefectRecord& defect) {
    if (defect.Id() == 0 || !session.HoldsLock()) return true;
    // The fields stay as they were when the edit began, as the desktop window keeps them: an
    // event that re-opens the defect during the edit does not open them.
    const CDefectRecord* atOpen = session.GetDefectAtOpen();
    // Without a copy from the start of the edit, the present state decides.
    const DefectState state = atOpen != nullptr ? atOpen->GetState() : defect.GetState();
    if (!IsClosedState(state)) return true;
    return session.HasRight(kRightEditClosedDefect);
}

// 0 means that no such event type exists, not that the event needs no right. Callers must tell the
// two apart before they ask the session for the right.
int EventRight(uint16_t eventType) {
    const EventKindRule* rule = FindRule(eventType);
    return rule != nullptr ? rule->right : 0;
}

uint16_t EventButtonBit(uint16_t eventType) {
    const EventKindRule* rule = FindRule(eventType);
    return rule != nullptr ? rule->bit : 0;
}

// An unknown type is refused in every state, and a type marked anyState is accepted in every
// state.
bool EventAllowedInState(uint16_t eventType, int16_t state) {
    const EventKindRule* rule = FindRule(eventType);
    if (rule == nullptr) return false;
    if (rule->anyState) return true;
    for (const int16_t allowed : rule->states) {
        // The test for 0 keeps the filler slots of a short row from matching a defect whose state
        // is 0.
        if (allowed != 0 && allowed == state) return true;
    }
    return false;
}

// An event gets its bit when the user has its right and the defect's state takes it. For a defect
// in kStateFixed and a user with all rights, assign 0x01, verify 0x08, close 0x10, release notes
// 0x40 and comment 0x80 add up to 0xD9.
uint16_t DefectEventButtonMask(const CDefectRecord& defect, const CWebSession& session, bool inUse) {
    if (inUse) return 0;
    // Without the right to change the defect itself, the rights for single events give no buttons.
    if (!session.HasRight(defect.Id() == 0 ? kRightAddDefect : kRightEditDefect)) return 0;
    uint16_t mask = 0;
    for (const EventKindRule& rule : kEventRules) {
        if (session.HasRight(rule.right) && EventAllowedInState(rule.type, defect.GetState())) {
            mask |= rule.bit;
        }
    }
    return mask;
}

// ---- Writing the page ----

namespace {

// Shared by the fix and the close event, which both choose their resolution from this list.
constexpr uint32_t kResolutionList = wire::WireFourCharCode("reso");
constexpr uint32_t kReproducibilityList = wire::WireFourCharCode("rpro");
constexpr uint32_t kDispositionList = wire::WireFourCharCode("usta");
constexpr uint32_t kTypeList = wire::WireFourCharCode("type");
constexpr uint32_t kPriorityList = wire::WireFourCharCode("prio");
constexpr uint32_t kProductList = wire::WireFourCharCode("prod");
constexpr uint32_t kComponentList = wire::WireFourCharCode("comp");
constexpr uint32_t kSeverityList = wire::WireFourCharCode("sevr");

constexpr int kRightViewDefect = 2;

// The test configuration choice of an entry that describes its computer itself.
constexpr uint32_t kOwnConfigChoice = 0xFFFFFFFF;
constexpr std::string_view kOwnConfigText = "Report's Own Config";

std::string DisplayName(const CUserRecord& person) {
    std::string name;
    person.GetDisplayName(name);
    return name;
}

// A date as the lists show it: the short form, empty when not set.
std::string ShortDate(uint32_t date) {
    std::string text;
    if (date != kDateNotSet) FormatDate(date, false, text);
    return text;
}

// Hours of a fix or an estimate; empty while none were given.
std::string HoursText(double hours) {
    // Only a negative value counts as not given; 0 hours is a real value and gives " 0.00".
    if (hours < 0) return {};
    // The first call only measures. For 1.5 the text is " 1.50", 5 characters padded on the left,
    // so the buffer gets 6 to hold the closing zero and is then cut back to 5.
    const int length = std::snprintf(nullptr, 0, "%5.2lf", hours);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%5.2lf", hours);
    text.resize(static_cast<size_t>(length));
    return text;
}

void WriteListBytes(wire::ByteSink& out, const wire::ByteSink& list) {
    const std::vector<uint8_t>& bytes = list.Bytes();
    out.WriteBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// SendUserOptions, and when the person the field names is one the list leaves out (deleted, a
// customer, of a group kept out of lists), one more entry for that person, so that the page shows
// the field's value and posting it back keeps it.
void SendPersonOptions(CDBDoc& document, wire::ByteSink& out, uint32_t selectedId,
                       bool includeCustomers, bool onlyListedGroups) {
    // The list goes to a sink of its own first, because an entry can be added only by decoding it,
    // and nothing may reach the reply before that is settled.
    wire::ByteSink listed;
    SendUserOptions(document, listed, selectedId, includeCustomers, onlyListedGroups);
    CUserRecord* person = FindPerson(document, selectedId);
    // A person who cannot be found has no name to show, so the list then goes out as it is.
    if (person == nullptr || IsListedUser(*person, includeCustomers, onlyListedGroups)) {
        WriteListBytes(out, listed);
        return;
    }
    wire::OptionList list;
    wire::ByteSource source(listed.Bytes());
    list.Decode(source);
    list.entries.push_back({selectedId, DisplayName(*person)});
    list.Encode(out);
}

// SendTestConfigOptions for an entry: its standard configuration selected (kind 2), the
// reporter's own (0, kind 1), or for an entry that carries a configuration of its own (kind 3)
// one more entry for it, selected, next to the reporter's.
void SendEntryConfigOptions(CDBDoc& document, wire::ByteSink& out, const CReportedByEntry& entry) {
    const int16_t kind = entry.GetConfigurationKind();
    if (kind != CReportedByEntry::kCustomConfiguration) {
        const uint32_t selected = kind == CReportedByEntry::kStandardConfiguration
                                      ? entry.GetStandardConfiguration()
                                      : 0;
        SendTestConfigOptions(document, out, selected);
        return;
    }
    wire::ByteSink configs;
    SendTestConfigOptions(document, configs, kOwnConfigChoice);
    wire::OptionList list;
    wire::ByteSource source(configs.Bytes());
    list.Decode(source);
    // The new entry goes second, behind the reporter's own: A, B, C becomes A, new, B, C. An empty
    // list has no second place, and begin() + 1 would be invalid there, so the entry goes to the
    // end.
    const auto at = list.entries.empty() ? list.entries.end() : list.entries.begin() + 1;
    list.entries.insert(at, {kOwnConfigChoice, std::string(kOwnConfigText)});
    list.Encode(out);
}

// "<reporter> on <date> in version <version>", the parts not known left out.
std::string ReportedByLine(const CReportedByEntry& entry) {
    std::string line;
    entry.GetReporterName(line);
    const std::string date = ShortDate(entry.GetDateFound());
    if (!date.empty()) line += " on " + date;
    if (!entry.VersionFound().empty()) line.append(" in version ").append(entry.VersionFound());
    return line;
}

// "<type> to|by <user> on <date>; <details>".
std::string HistoryLine(CDBDoc& document, const CDefectEvent& event) {
    std::string line;
    event.GetTypeName(line);
    line += event.GetType() == kEventAssign ? " to " : " by ";
    CUserRecord* person = FindPerson(document, event.GetUser());
    // The event may name a user who can no longer be found; the line is still written, so the
    // history keeps its entry.
    line += person != nullptr ? DisplayName(*person) : std::string("unknown");
    const std::string date = ShortDate(event.GetDate());
    if (!date.empty()) line += " on " + date;
    std::string details;
    event.GetOtherInfo(details);
    line += "; " + details;
    return line;
}

// The count comes first, so an empty list is still written, as a 0, and the reader knows where the
// next field starts.
void WriteLines(wire::ByteSink& out, const std::vector<std::string>& lines) {
    out.WriteU32(static_cast<uint32_t>(lines.size()));
    for (const std::string& line : lines) out.WriteString16(line, wire::kReplyTextLimit);
}

// AVAL then NTFY: the people who could be added to the notification list, and those on it.
// Missing and deleted people are in neither.
void SendNotificationLists(CDBDoc& document, wire::ByteSink& out, const CDefectRecord& defect) {
    // Built first although it is written last, because the available people are those not found in
    // it.
    wire::FlaggedOptionList notified;
    for (const uint32_t id : defect.NotificationIds()) {
        CUserRecord* person = FindPerson(document, id);
        if (person == nullptr || person->IsDeleted()) continue;
        notified.entries.push_back({id, 0, DisplayName(*person)});
    }
    auto isNotified = [&](uint32_t id) {
        for (const auto& entry : notified.entries) {
            if (entry.id == id) return true;
        }
        return false;
    };
    wire::FlaggedOptionList available;
    CUserTable& users = document.Users();
    // Table positions start at 1, so the last one is Count() itself.
    for (uint32_t i = 1; i <= users.Count(); ++i) {
        auto* person = dynamic_cast<CUserRecord*>(users.RecordAt(i));
        if (person == nullptr || person->IsDeleted() || isNotified(person->Id())) continue;
        available.entries.push_back({person->Id(), 0, DisplayName(*person)});
    }
    available.Encode(out);
    notified.Encode(out);
}

// The order of these writes is the layout the page's reader relies on; a field added, dropped or
// moved here shifts all that follow.
void SendEntryDetails(CDBDoc& document, wire::ByteSink& out, const CReportedByEntry& entry) {
    // Customers and people of unlisted groups are offered too, since any of them may have reported
    // the defect.
    SendPersonOptions(document, out, entry.GetReporter(), true, false);
    out.WriteString16(ShortDate(entry.GetDateFound()), wire::kReplyTextLimit);
    out.WriteString16(entry.VersionFound(), wire::kReplyTextLimit);
    out.WriteString16(entry.GetDescription().View());
    SendPickListOptions(document, out, kReproducibilityList, entry.GetReproduced());
    out.WriteString16(entry.GetStepsToReproduce().View());
    SendEntryConfigOptions(document, out, entry);
    out.WriteString16(entry.GetOtherHardware().View());
}

// A new defect as the page starts it: reported and entered by the session's user, now.
std::unique_ptr<CDefectRecord> NewDefect(CDBDoc& document, const CWebSession& session) {
    // Read once, so the date found and the date entered are the same moment.
    const uint32_t now = Now(document);
    auto defect = std::make_unique<CDefectRecord>(&document);
    auto entry = std::make_unique<CReportedByEntry>(&document);
    entry->SetReporter(session.GetUserId());
    entry->SetDateFound(now);
    defect->AddReportedByEntry(std::move(entry));
    // Comes after the entry has joined the defect; before that there would be no entry to
    // summarize.
    defect->UpdateFoundBySummary();
    defect->SetEnteredBy(session.GetUserId());
    defect->SetDateEntered(now);
    return defect;
}

}  // namespace

// Writes user, date and notes for every event, then the fields of its type. Assign, reopen and
// comment events have none and end after the notes. The type itself is not written here, so the
// reader must already know it; SendDefectPageFields sends it just before.
void SendDefectEventFields(CDBDoc& document, wire::ByteSink& out, const CDefectEvent& event) {
    SendPersonOptions(document, out, event.GetUser(), true, false);
    wire::WriteFixedText(out, ShortDate(event.GetDate()));
    out.WriteString16(event.GetNotes()->View());
    switch (event.GetType()) {
        case kEventFix: {
            // The casts in this switch are unchecked: an event's GetType must agree with its
            // class.
            const auto& fix = static_cast<const CFixEvent&>(event);
            wire::WriteFixedText(out, fix.GetVersion());
            SendPickListOptions(document, out, kResolutionList, fix.GetResolution());
            wire::WriteFixedText(out, HoursText(fix.GetHours()));
            // Any value other than 0 goes out as 1, so the reader sees only 0 or 1.
            out.WriteU16(fix.GetAffectsDocumentation() != 0 ? 1 : 0);
            out.WriteU16(fix.GetAffectsTestPlan() != 0 ? 1 : 0);
            break;
        }
        case kEventVerify:
            out.WriteU16(static_cast<const CVerifyEvent&>(event).GetResult());
            break;
        case kEventClose:
            SendPickListOptions(document, out, kResolutionList,
                                static_cast<const CCloseEvent&>(event).GetResolution());
            break;
        case kEventEstimate: {
            const auto& estimate = static_cast<const CEstimateEvent&>(event);
            wire::WriteFixedText(out, HoursText(estimate.GetHours()));
            wire::WriteFixedText(out, ShortDate(estimate.GetCompletionDate()));
            wire::WriteFixedText(out, estimate.GetVersion());
            break;
        }
        case kEventReleaseNotes:
            wire::WriteFixedText(out, static_cast<const CReleaseNotesEvent&>(event).GetVersion());
            break;
        default:
            break;
    }
}

// reportedBy and history count from 1, and 0 asks for no details. Any other value must name an
// existing entry or event, since both are dereferenced here without a test; LoadEditDefectCommand
// checks them beforehand.
void SendDefectPageFields(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                          CDefectRecord& defect, uint32_t reportedBy, uint32_t history, bool inUse,
                          bool enteredByListedGroupsOnly) {
    // A defect without a number yet shows "-": 0 gives "-", 12 gives "12".
    out.WriteString16(defect.GetNumber() > 0 ? std::to_string(defect.GetNumber()) : std::string("-"),
                      wire::kReplyTextLimit);
    out.WriteString16(defect.GetSummary(), wire::kReplyTextLimit);
    std::string status;
    defect.GetStatusText(status);
    out.WriteString16(status, wire::kReplyTextLimit);
    SendPickListOptions(document, out, kDispositionList, defect.GetDisposition());
    SendPersonOptions(document, out, defect.GetEnteredBy(), false, enteredByListedGroupsOnly);
    out.WriteString16(ShortDate(defect.GetDateEntered()), wire::kReplyTextLimit);
    out.WriteString16(defect.GetReference(), wire::kReplyTextLimit);
    SendPickListOptions(document, out, kTypeList, defect.GetType());
    SendPickListOptions(document, out, kPriorityList, defect.GetPriority());
    SendPickListOptions(document, out, kProductList, defect.GetProduct());
    SendPickListOptions(document, out, kComponentList, defect.GetComponent());
    SendPickListOptions(document, out, kSeverityList, defect.GetSeverity());
    out.WriteU16(DefectEventButtonMask(defect, session, inUse));

    std::vector<std::string> lines;
    for (uint32_t n = 1; n <= defect.GetReportedByCount(); ++n) {
        if (const CReportedByEntry* entry = defect.GetReportedByEntry(n)) lines.push_back(ReportedByLine(*entry));
    }
    WriteLines(out, lines);
    // Nothing in the reply marks whether these details follow. The reader has to know it from the
    // entry it asked for.
    if (reportedBy != 0) SendEntryDetails(document, out, *defect.GetReportedByEntry(reportedBy));

    // The vector is used again; without the clear, the reported-by lines would appear once more in
    // the history.
    lines.clear();
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        if (const CDefectEvent* event = defect.GetEvent(n)) lines.push_back(HistoryLine(document, *event));
    }
    WriteLines(out, lines);
    if (history != 0) {
        const CDefectEvent& event = *defect.GetEvent(history);
        // The type goes ahead of the fields because it decides which of them follow.
        out.WriteU16(static_cast<uint16_t>(event.GetType()));
        SendDefectEventFields(document, out, event);
    }

    out.WriteString16(defect.GetWorkaround().View());
    SendNotificationLists(document, out, defect);
}

void LoadEditDefectCommand(CGatewaySocket& socket) {
    wire::LoadEditDefectRequest request;
    socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    session.Touch();

    // The record id alone tells a new defect from a stored one; the mode byte does not.
    CDefectRecord* defect = nullptr;
    if (request.recordId == 0) {
        RequireRight(session, kRightAddDefect);
        CDefectRecord* open = OpenDefect(session);
        // Only an open defect that is itself new is taken up again, so loading the page a second
        // time keeps what was entered. If a stored defect is open, the pointer stays null and a
        // new defect takes its place below.
        if (open != nullptr && open->Id() == 0) defect = open;
    } else {
        // Viewing is enough to load the page; the button mask is worked out separately from the
        // add or edit right.
        if (!session.HasRight(kRightViewDefect) && !session.HasRight(kRightEditDefect)) {
            throw WireStatus::SecurityError;
        }
        defect = dynamic_cast<CDefectRecord*>(document.Defects().FindById(request.recordId));
        // A missing, a deleted and a hidden defect get the same answer, so the reply does not tell
        // the user which it was.
        if (defect == nullptr || defect->IsDeleted() || !session.VisibleToUser(*defect)) {
            throw WireStatus::RecordNotFound;
        }
    }

    // The entry and the event asked for must exist before anything changes; a defect made here
    // has one entry and no event.
    if (defect != nullptr) {
        // 0 asks for no entry and is passed over; the same holds for the event below.
        if (request.reportedBy != 0 && defect->GetReportedByEntry(request.reportedBy) == nullptr) {
            throw WireStatus::RecordNotFound;
        }
        if (request.history != 0 && defect->GetEvent(request.history) == nullptr) {
            throw WireStatus::RecordNotFound;
        }
    } else if (request.reportedBy > 1 || request.history != 0) {
        throw WireStatus::RecordNotFound;
    }

    if (defect == nullptr) {
        std::unique_ptr<CDefectRecord> made = NewDefect(document, session);
        // The pointer is taken before release() hands the record to the session, because the rest
        // of the command still works on it.
        defect = made.get();
        session.SetOpenRecord(wire::kDefectTableCode, made.release());
    } else {
        // Must be read before OpenForEditing, which changes what is open and locked. A defect this
        // session already held needs no second check of its entries and events.
        const bool wasOpen = OpenDefect(session) == defect && session.HoldsLock();
        OpenForEditing(session, wire::kDefectTableCode, defect);
        // Read again under its lock, the defect may hold fewer entries or events than the copy
        // the checks above saw.
        if (!wasOpen &&
            ((request.reportedBy != 0 && defect->GetReportedByEntry(request.reportedBy) == nullptr) ||
             (request.history != 0 && defect->GetEvent(request.history) == nullptr))) {
            // Closes the defect again, so that a refused request does not leave it as the
            // session's open record.
            session.SetOpenRecord(0, nullptr);
            throw WireStatus::RecordNotFound;
        }
    }
    std::string holder;
    // True only when the record is held and not by this session; the page then goes out without
    // event buttons.
    const bool inUse = session.GetInUseBy(holder) && !session.HoldsLock();

    wire::ByteSink& out = socket.Reply();
    // The status leads the reply, so it must be sent before the header and the fields.
    socket.SendStatus(WireStatus::NoError);
    SendRecordPageHeader(out, session);
    // The final true keeps unlisted groups out of the entered-by choices; SendPersonOptions still
    // adds the present value if it belongs to one.
    SendDefectPageFields(document, out, session, *defect, request.reportedBy, request.history, inUse,
                         true);
}
