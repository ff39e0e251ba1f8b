// One table of the four record kinds serves every step of their edit pages, so that a kind's
// codes, table, notices and rights are stated once.
#include "server/RecordEditCommands.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/services/IDBDoc.h"
#include "core/store/DBStatus.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "records/project/AccessControl.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/CommandSupport.h"
#include "server/DefectEditCommands.h"
#include "server/GatewaySocket.h"
#include "server/GroupPageData.h"
#include "server/ListEncoders.h"
#include "server/RecordPageData.h"
#include "server/ToDoCommands.h"
#include "server/WebSession.h"
#include "wire/RecordEditMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireCommandCode;
using wire::WireStatus;

// Users and customers are both CUserRecord objects in the same project table, so neither the C++
// type nor the table tells them apart; code that cares must test this value or IsCustomer().
enum class Kind { kUser, kCustomer, kTestConfig, kGroup };

// One row of kKinds. The key and the table differ for customers: their open record is filed under
// the customer table code, while the record itself is stored in the user table.
struct RecordKind {
    Kind kind;
    uint32_t key;    // the open record's key and the wire table code
    uint32_t table;  // the project table that stores it
    // KindOfCode returns the first row that holds a code, so a code may stand in one row only.
    WireCommandCode loadAdd, loadEdit, save, cancel, add;
    // The add right governs records that are new to their page and the edit right governs stored
    // ones; either the view or the edit right is enough to load a stored record.
    int addRight, viewRight, editRight;
};

// The rows are filled by position, so a new member of RecordKind needs its value at the same place
// in each row.
constexpr RecordKind kKinds[] = {
    {Kind::kUser, wire::kUserTableCode, wire::kUserTableCode, WireCommandCode::LoadAddUser,
     WireCommandCode::LoadEditUser, WireCommandCode::SaveEditUser, WireCommandCode::CancelEditUser,
     WireCommandCode::AddUser, 5, 6, 7},
    {Kind::kCustomer, wire::kCustomerTableCode, wire::kUserTableCode, WireCommandCode::LoadAddCust,
     WireCommandCode::LoadEditCust, WireCommandCode::SaveEditCust, WireCommandCode::CancelEditCust,
     WireCommandCode::AddCust, 56, 57, 58},
    {Kind::kTestConfig, wire::kTestConfigTableCode, wire::kTestConfigTableCode,
     WireCommandCode::LoadAddConfig, WireCommandCode::LoadEditConfig,
     WireCommandCode::SaveEditConfig, WireCommandCode::CancelEditConfig, WireCommandCode::AddConfig,
     14, 15, 16},
    {Kind::kGroup, wire::kGroupTableCode, wire::kGroupTableCode, WireCommandCode::LoadAddGroup,
     WireCommandCode::LoadEditGroup, WireCommandCode::SaveEditGroup,
     WireCommandCode::CancelEditGroup, WireCommandCode::AddGroup, 9, 10, 11},
};

// Used here as an entry in a group's list of disabled rights, not as a right the session must
// hold.
constexpr int kRightSetOwnPassword = 37;
// Without this right, a posted login name, password or group of a person is skipped rather than
// refused.
constexpr int kRightEditUserLogin = 38;
constexpr int kRightSeeSecurity = 13;
// Counted in bytes of the posted value: 32 bytes pass, 33 refuse the request.
constexpr size_t kMaxPasswordBytes = 32;

// Searches the five codes of each row. The reference points into the constant table, so it stays
// valid after the call; a code found in no row ends the command with UnsupportedCommand.
const RecordKind& KindOfCode(uint8_t code) {
    for (const RecordKind& kind : kKinds) {
        for (WireCommandCode c : {kind.loadAdd, kind.loadEdit, kind.save, kind.cancel, kind.add}) {
            if (uint8_t(c) == code) return kind;
        }
    }
    throw WireStatus::UnsupportedCommand;
}

// Matches the key, not the storing table, so the customer code finds the customer row even though
// customers lie in the user table. Null means the code belongs to none of the four kinds, and the
// caller must test for it.
const RecordKind* KindOfTable(uint32_t key) {
    for (const RecordKind& kind : kKinds) {
        if (kind.key == key) return &kind;
    }
    return nullptr;
}

// Looks the table up by kind.table, which gives the user table for customers; using the key here
// would ask the document for the wrong one.
CRecordTable& TableOf(CDBDoc& document, const RecordKind& kind) {
    CRecordTable* table = document.GetTable(kind.table);
    if (table == nullptr) throw WireStatus::DatabaseError;
    return *table;
}

// A stored record of the kind: a customer is no user and a user no customer.
bool IsOfKind(const RecordKind& kind, CRecord& record) {
    // Only the user table is shared between two kinds, so the other kinds need no look at the
    // record itself.
    if (kind.kind != Kind::kUser && kind.kind != Kind::kCustomer) return true;
    auto* person = dynamic_cast<CUserRecord*>(&record);
    return person != nullptr && person->IsCustomer() == (kind.kind == Kind::kCustomer);
}

// Id 0, an unknown id and a deleted group all give null, so a caller needs a single test before it
// assigns a person to the group.
CUserGroupRecord* LiveGroup(CDBDoc& document, uint32_t id) {
    if (id == 0) return nullptr;
    auto* group = dynamic_cast<CUserGroupRecord*>(document.UserGroups().FindById(id));
    return group != nullptr && !group->IsDeleted() ? group : nullptr;
}

// Returns 0 for text that is not a plain decimal number of 32 bits. The limit of ten digits keeps
// the 64-bit sum from overflowing before the range test: "4294967295" is returned as it is,
// "4294967296" gives 0, and so does "-1". The text "0" gives 0 too, so a caller for whom 0 is a
// real choice must tell the two apart.
uint32_t DecimalId(const std::string& text) {
    if (text.empty() || text.size() > 10) return 0;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + uint64_t(c - '0');
    }
    return value <= 0xFFFFFFFFu ? uint32_t(value) : 0;
}

// The id of a posted FILT value, or nothing when it names no id (which no list offers).
std::optional<uint32_t> PostedFilterId(const std::string& value) {
    // Just the exact text "0" counts as id 0: "0" gives 0, while "", "00" and "abc" give nothing.
    const uint32_t id = DecimalId(value);
    if (id == 0 && value != "0") return std::nullopt;
    return id;
}

// Compares without regard to case over the whole user table, so a user's login also clashes with a
// customer's. An empty login clashes with nobody, and deleted records free their names. The record
// being edited is skipped by its address, which works for a new record without an id as well.
bool LoginHeldByAnother(CDBDoc& document, const std::string& login, const CRecord* self) {
    if (login.empty()) return false;
    CUserTable& users = document.Users();
    // Table positions run from 1 to Count().
    for (uint32_t i = 1; i <= users.Count(); ++i) {
        auto* person = dynamic_cast<CUserRecord*>(users.RecordAt(i));
        if (person == nullptr || person == self || person->IsDeleted()) continue;
        std::string other;
        person->GetLoginName(other);
        if (other.size() != login.size()) continue;
        bool same = true;
        for (size_t k = 0; k < other.size() && same; ++k) {
            // The casts matter: std::tolower takes values of unsigned char, and a negative char
            // would be undefined behavior.
            same = std::tolower(uint8_t(other[k])) == std::tolower(uint8_t(login[k]));
        }
        if (same) return true;
    }
    return false;
}

// Applies a posted TaggedRecord to a record of the kind, after the checks every value of the
// request must pass: a refused login or password refuses the whole request (10) before anything
// changes. Values the session may not set are left out.
void ApplyFields(CDBDoc& document, const CWebSession& session, const RecordKind& kind,
                 CRecord& record, const wire::TaggedRecord& posted, std::optional<int16_t> formPage,
                 bool isNew) {
    const bool person = kind.kind == Kind::kUser || kind.kind == Kind::kCustomer;
    const bool group = kind.kind == Kind::kGroup;
    const bool mayLogin = session.HasRight(kRightEditUserLogin);
    const bool maySecurity = session.HasRight(kRightSeeSecurity);

    // This pass only checks. Throwing from the loop that applies the values would leave the record
    // half changed. Without the login right the pass is skipped, because those fields are dropped
    // further down.
    if (person && mayLogin) {
        for (const auto& field : posted.fields) {
            std::string value = PostedValue(field);
            if (field.tag == FourCharCode("UNAM")) {
                // The setters are tried on a scratch record, so a refusal shows without touching
                // the real one. An empty login gets past both tests.
                CUserRecord probe(&document);
                if (LoginHeldByAnother(document, value, &record) ||
                    (!value.empty() && !probe.SetLoginName(value))) {
                    throw WireStatus::InvalidParameters;
                }
            } else if (field.tag == FourCharCode("PWRD") && !value.empty()) {
                CUserRecord probe(&document);
                if (value.size() > kMaxPasswordBytes || !probe.SetPassword(value)) {
                    throw WireStatus::InvalidParameters;
                }
            }
        }
    }

    // Taken before any field is applied and put back after the loop. It stays empty for records
    // that are not groups; a new group starts with the right not disabled.
    std::optional<bool> ownPasswordDisabled;
    if (auto* g = dynamic_cast<CUserGroupRecord*>(&record)) {
        uint32_t right = kRightSetOwnPassword;
        // Find answers a position counted from 1, and 0 when the entry is absent.
        ownPasswordDisabled = isNew ? false : g->GetDisabledRights().Find(&right) != 0;
    }

    // Flags are cleared before the posted values are applied, so a value in this request can set
    // its flag again; the other order could wipe what was just posted. The one-exchange Add passes
    // no page and clears nothing.
    if (formPage) {
        // The group's page 3 clears only what the security settings hold.
        if (!(group && *formPage == 3 && !maySecurity)) record.ClearFormFlags(*formPage);
    }
    for (const auto& field : posted.fields) {
        const uint32_t tag = field.tag;
        std::string value = PostedValue(field);
        if (person) {
            const bool loginField = tag == FourCharCode("UNAM") || tag == FourCharCode("PWRD") ||
                                    tag == FourCharCode("UGRP");
            if (!mayLogin && loginField) continue;
            // A group that is deleted, unknown or not a number is skipped without an error, and
            // the person keeps the present group.
            if (tag == FourCharCode("UGRP") && LiveGroup(document, DecimalId(value)) == nullptr) continue;
            if (tag == FourCharCode("FILT") && kind.kind == Kind::kUser) {
                const std::optional<uint32_t> id = PostedFilterId(value);
                auto& user = static_cast<CUserRecord&>(record);
                // Id 0 is put to the same question as a real filter id. A filter the page does not
                // offer this session is dropped, and the rest of the request still applies.
                if (!id || !UserPageOffersFilter(document, session, user, *id)) continue;
            }
            if (tag == FourCharCode("PWRD") && value.empty()) continue;  // keeps the password
        }
        if (group) {
            const bool securityField = tag == FourCharCode("SCMD") || tag == FourCharCode("DAUS") ||
                                       tag == FourCharCode("FILT");
            // The same right decides above whether the flags of page 3 are cleared; both tests
            // must agree, or flags would be cleared that the posted values may not set again.
            if (!maySecurity && securityField) continue;
            if (tag == FourCharCode("FILT")) {
                const std::optional<uint32_t> id = PostedFilterId(value);
                const auto& page = static_cast<const CUserGroupRecord&>(record);
                if (!id || !GroupPageOffersFilter(document, session, page, *id)) continue;
            }
        }
        record.SetFieldByCode(tag, value);
    }

    // Works in both directions: the entry is appended if it was there before and is now gone, and
    // removed if it was not there before. Removal loops until Find gives 0, so repeated entries go
    // as well.
    if (ownPasswordDisabled) {
        // The set-own-password right is no group setting of the web page: it keeps its state.
        CSerializableArray& disabled = static_cast<CUserGroupRecord&>(record).GetDisabledRights();
        uint32_t right = kRightSetOwnPassword;
        const uint32_t at = disabled.Find(&right);
        if (*ownPasswordDisabled && at == 0) {
            disabled.InsertAt(1, CDynamicArray::kEndIndex, &right);
        } else if (!*ownPasswordDisabled && at != 0) {
            while (const uint32_t index = disabled.Find(&right)) disabled.RemoveAt(1, index);
        }
    }
}

// Called after the table has taken the record. Users and customers share one notice, as they share
// one table.
void NotifyAdded(CDBDoc& document, const RecordKind& kind, CRecord* record) {
    switch (kind.kind) {
        case Kind::kUser:
        case Kind::kCustomer: document.NotifyUserAdded(record); break;
        case Kind::kTestConfig: document.NotifyTestConfigAdded(record); break;
        case Kind::kGroup: document.NotifyUserGroupAdded(record); break;
    }
}

void NotifyChanged(CDBDoc& document, const RecordKind& kind, CRecord* record) {
    switch (kind.kind) {
        case Kind::kUser:
        case Kind::kCustomer: document.NotifyUserChanged(record, true); break;
        case Kind::kTestConfig: document.NotifyTestConfigChanged(record, true); break;
        case Kind::kGroup: document.NotifyUserGroupChanged(record, true); break;
    }
}

// The session's open record of the kind that a request names by its id, else throws missing. A
// record that an earlier try of its save added is still the page's new record: it answers to 0
// as well as to its own id.
CRecord& RequireOpenRecord(const CWebSession& session, const RecordKind& kind, uint32_t id,
                           WireStatus missing) {
    // The id must match because the session may have opened another record of this kind since the
    // page was loaded. For example, a new page posts id 0, its save adds the record as 12 and then
    // fails on the group lists; the retry may name 0 or 12. The caller picks the status to throw
    // for a mismatch.
    CRecord* record = session.GetOpenRecord(kind.key);
    if (record == nullptr) throw missing;
    if (record->Id() != id && !(id == 0 && session.OpenRecordAddedBySave())) throw missing;
    return *record;
}

// Whether the open record is new to its page: never stored, or added by an earlier try of its
// save. Such a record takes the add right and has no lock to hold.
bool IsNewToPage(const CWebSession& session, const CRecord& record) {
    return record.Id() == 0 || session.OpenRecordAddedBySave();
}

// Whether an earlier try of this save stored the open record as it is now.
bool StoredAlready(const CWebSession& session, CRecord& record) {
    // Compares the record's streamed bytes with those noted after the last successful write. With
    // nothing noted, or when the record cannot be streamed, the answer is false and the save
    // writes again.
    const std::vector<uint8_t>* stored = session.GetOpenRecordStored();
    if (stored == nullptr) return false;
    const std::optional<std::vector<uint8_t>> now = StreamOf(record);
    return now && *now == *stored;
}

// The caller receives a bare pointer and must hand it on: Load gives it to the session, Add wraps
// it in a unique_ptr. A customer is marked at once, so that later steps already see the right
// kind.
CRecord* NewRecord(CDBDoc& document, const RecordKind& kind) {
    CRecord* record = TableOf(document, kind).CreateRecord();
    if (record == nullptr) throw WireStatus::DatabaseError;
    if (kind.kind == Kind::kCustomer) static_cast<CUserRecord*>(record)->SetCustomer(true);
    return record;
}

// The static casts rely on the record being of this kind. Load guarantees that, since its record
// comes from NewRecord, from the session's slot for the kind, or from the table after IsOfKind.
void SendPage(CDBDoc& document, wire::ByteSink& out, CWebSession& session, const RecordKind& kind,
              CRecord& record) {
    switch (kind.kind) {
        case Kind::kUser: SendUserPageData(document, out, session, static_cast<CUserRecord&>(record)); break;
        case Kind::kCustomer:
            SendCustomerPageData(document, out, session, static_cast<CUserRecord&>(record));
            break;
        case Kind::kTestConfig:
            SendTestConfigPageData(document, out, session, static_cast<CSystemRecord&>(record));
            break;
        case Kind::kGroup:
            SendGroupPageData(document, out, session, static_cast<CUserGroupRecord&>(record));
            break;
    }
}

}  // namespace

// Id 0 asks for the page of a new record, another id for that of a stored one. The chosen record
// becomes the session's open record, which the later update, save and cancel requests work on.
void LoadRecordCommand(CGatewaySocket& socket) {
    const RecordKind& kind = KindOfCode(socket.Code());
    wire::RecordEditRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();

    CRecord* record = nullptr;
    if (request.recordId == 0) {
        RequireRight(session, kind.addRight);
        record = session.GetOpenRecord(kind.key);
        // A new record still open is used again, so loading the add page a second time keeps what
        // was already posted to it. An open record that was loaded from the table is replaced by a
        // fresh one.
        if (record == nullptr || !IsNewToPage(session, *record)) {
            record = NewRecord(document, kind);
            session.SetOpenRecord(kind.key, record);
        }
    } else {
        RequireViewOrEditRight(session, kind.viewRight, kind.editRight);
        record = TableOf(document, kind).FindById(request.recordId);
        // A customer's id sent with the user command is answered like an unknown id, and the other
        // way round.
        if (record == nullptr || record->IsDeleted() || !IsOfKind(kind, *record)) {
            throw WireStatus::RecordNotFound;
        }
        OpenForEditing(session, kind.key, record);
    }
    // The checks that throw a status stand above this line, because page data follows the success
    // status directly in the reply.
    socket.SendStatus(WireStatus::NoError);
    SendRecordPageHeader(socket.Reply(), session);
    SendPage(document, socket.Reply(), session, kind, *record);
}

// Serves the update of several tables: defects and tasks go to their own handlers, and the
// remaining codes must name one of the four kinds. The values go into the open record only;
// writing it to the table is left to the save command.
void UpdateRecordCommand(CGatewaySocket& socket) {
    wire::UpdateRecordRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    if (request.table == wire::kDefectTableCode) {
        ApplyDefectUpdate(socket, session, request.recordId, request.reportedBy, request.record);
        return;
    }
    if (request.table == wire::kTaskTableCode) {
        ApplyToDoUpdate(socket, session, request);
        return;
    }
    const RecordKind* kind = KindOfTable(request.table);
    if (kind == nullptr) throw WireStatus::InvalidParameters;

    CRecord& record = RequireOpenRecord(session, *kind, request.recordId, WireStatus::OtherError);
    // Decides which right is required and, for a group, whether the set-own-password right starts
    // from its default or from its present state.
    const bool isNew = IsNewToPage(session, record);
    RequireWritable(session, isNew, kind->addRight, kind->editRight);

    ApplyFields(session.Document(), session, *kind, record, request.record,
                int16_t(request.formPage), isNew);
    socket.SendStatus(WireStatus::NoError);
}

void SaveOrCancelRecordCommand(CGatewaySocket& socket) {
    const RecordKind& kind = KindOfCode(socket.Code());
    // A code of this kind other than its save code is handled as cancel.
    const bool save = socket.Code() == uint8_t(kind.save);
    wire::RecordEditRequest request;
    CWebSession& session = ReceiveWholeRequest(socket, request);
    CDBDoc& document = session.Document();

    CRecord* record = &RequireOpenRecord(session, kind, request.recordId, WireStatus::RecordNotFound);
    // Read before the write below, because adding gives the record an id and the group step
    // further down still needs to know that it began as new.
    const bool isNew = IsNewToPage(session, *record);

    if (!save) {
        // A new record is destroyed; a stored one is read again only where this session held
        // it, so that another holder's edit survives.
        CloseOpenRecord(socket, session);
        return;
    }
    // Cancel has returned by now, so giving up an edit takes neither the add nor the edit right.
    RequireWritable(session, isNew, kind.addRight, kind.editRight);

    // The record first, then what the group lists must show (the lists' order left alone). A
    // failed write leaves the record open with its edits; the retry stores the record again only
    // when it changed since, and each list step leaves alone what is done already.
    CRecordTable& table = TableOf(document, kind);
    // If the record was written but a list step failed, the retry finds equal bytes and goes
    // straight to the lists. If the page was edited in between, the bytes differ and the record is
    // written again.
    if (!StoredAlready(session, *record)) {
        // The id decides here, not isNew: a record added by an earlier try is still new to its
        // page but has an id, so it is updated instead of being added twice.
        const bool add = record->Id() == 0;
        if (add) {
            record->SetAddedTime(Now(document));
            // Set once more because posted fields have been applied since NewRecord marked the
            // record.
            if (kind.kind == Kind::kCustomer) static_cast<CUserRecord*>(record)->SetCustomer(true);
            RequireStored(table.AddRecord(record));
            NotifyAdded(document, kind, record);
        } else {
            RequireStored(table.UpdateRecord(record));
            NotifyChanged(document, kind, record);
            document.PostRecordChange(kRecordChangedMessage, kind.table, record->Id());
        }
        // Must follow a successful write, or a retry would skip a record that was never stored. If
        // streaming fails, an empty stream is noted.
        session.NoteOpenRecordStored(StreamOf(*record).value_or(std::vector<uint8_t>{}), add);
    }
    if (auto* person = dynamic_cast<CUserRecord*>(record)) {
        // The record already carries the newly posted group, so the old one comes from what the
        // session noted at opening. A record new to the page has no earlier group, even when a
        // previous try has stored it.
        const uint32_t before = isNew ? 0 : session.GetGroupAtOpen();
        RequireStored(document.MovePersonToGroup(*person, before, false));
    }
    if (auto* group = dynamic_cast<CUserGroupRecord*>(record)) {
        RequireStored(document.SettleMembers(*group, false));
    }
    CloseOpenRecord(socket, session);
}

// Creates, fills and stores a record in a single request, without using the session's open record.
// A request whose record was not opened is answered with success and adds nothing.
void AddRecordCommand(CGatewaySocket& socket) {
    const RecordKind& kind = KindOfCode(socket.Code());
    wire::AddRecordRequest request;
    CWebSession& session = ReceiveCheckedRequest(socket, request);
    CDBDoc& document = session.Document();
    RequireRight(session, kind.addRight);
    if (!request.record.opened) {
        socket.SendStatus(WireStatus::NoError);
        return;
    }
    // Until the table has taken the record, the unique_ptr frees it if a field check or the write
    // throws.
    std::unique_ptr<CRecord> record(NewRecord(document, kind));
    ApplyFields(document, session, kind, *record, request.record, std::nullopt, true);
    record->SetAddedTime(Now(document));
    if (kind.kind == Kind::kCustomer) static_cast<CUserRecord&>(*record).SetCustomer(true);
    RequireStored(TableOf(document, kind).AddRecord(record.get()));
    // Released only after RequireStored has accepted the result, since from then on the record
    // belongs to the table.
    CRecord* added = record.release();
    NotifyAdded(document, kind, added);
    if (auto* person = dynamic_cast<CUserRecord*>(added)) {
        RequireStored(document.MovePersonToGroup(*person, 0, false));
    }
    socket.SendStatus(WireStatus::NoError);
}
