// The small steps that the web commands of the defects and the lists share: finding the request's
// session, the document's clock, rights, people, and the posted texts of a defect's fields.
// Internal to the server's commands.
//
//   wire::AddDefectRequest request;
//   CWebSession& session = ReceiveCheckedRequest(socket, request);   // status 16: no session
//   RequireRight(session, 1);                                // status 5 unless the user may
//   defect.SetAddedTime(Now(session.Document()));
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/TextFunctions.h"
#include "core/store/DBStatus.h"
#include "server/GatewaySocket.h"
#include "wire/ByteStream.h"
#include "wire/WireFields.h"

class CDBDoc;
class CDefectEvent;
class CDefectRecord;
class CRecord;
class CRecordStore;
class CUserRecord;
class CWebSession;

// The adding rules of ProjectInfo.h that give a new defect an assignee: to the user who entered
// it, or to the project's named user.
inline constexpr uint16_t kNewDefectToEnteredBy = 1;
inline constexpr uint16_t kNewDefectToNamedUser = 2;

// The session that the cookie names in the open project, its last activity now; throws as
// RequireOpenProject and RequireWebSession do. Called once the fields up to the cookie have
// arrived, so that a request that breaks off before them leaves the session as it was.
CWebSession& CheckedSession(uint32_t cookie);

// Receives a request whose session is checked as soon as its cookie has come: the fields up to
// the cookie (DecodeHead), then CheckedSession, then the rest (DecodeTail).
template <typename Request>
CWebSession& ReceiveCheckedRequest(CGatewaySocket& socket, Request& request) {
    socket.Receive([&](wire::ByteSource& in) { return request.DecodeHead(in); });
    CWebSession& session = CheckedSession(request.cookie);
    socket.Receive([&](wire::ByteSource& in) { return request.DecodeTail(in); });
    return session;
}

// Receives a request that is read whole before its session is checked (CheckedSession).
template <typename Request>
CWebSession& ReceiveWholeRequest(CGatewaySocket& socket, Request& request) {
    socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    return CheckedSession(request.cookie);
}

// Throws wire::WireStatus::SecurityError unless the session's user holds the right.
void RequireRight(const CWebSession& session, int right);

// Throws wire::WireStatus::SecurityError unless the user may view or edit a kind of record: the
// opening of a stored record's page.
void RequireViewOrEditRight(const CWebSession& session, int viewRight, int editRight);

// Throws unless the session may write its open record: a stored record only while the session
// holds its lock (OtherError), then the add right for a new record and the edit right for a
// stored one (SecurityError).
void RequireWritable(const CWebSession& session, bool isNew, int addRight, int editRight);

// Throws wire::WireStatus::DatabaseError when the project refused a write.
void RequireStored(DBStatus status);

// Opens a record for editing in the session (CWebSession::SetOpenRecord). A stored record that
// cannot be read again under its lock is not opened and ends the command: RecordNotFound where
// the file no longer holds it, else DatabaseError, the page the user then reads telling why.
void OpenForEditing(CWebSession& session, uint32_t tableCode, CRecord* record);

// The end of a record page's Save or Cancel: the session's open record is let go (a new one
// destroyed, a stored one read again where this session held it) and the status NoError sent.
void CloseOpenRecord(CGatewaySocket& socket, CWebSession& session);

// The time of the document's clock, in the seconds the records store.
uint32_t Now(const CDBDoc& document);

// The person (user or customer) with that id, or null; null for id 0.
CUserRecord* FindPerson(CDBDoc& document, uint32_t id);

// Takes the event out of the defect's history and deletes it; the other events go back, so that
// the workflow fields follow the history that remains. Nothing for null or an event the defect
// does not hold.
void RemoveDefectEvent(CDefectRecord& defect, const CDefectEvent* event);

// A record's lock, taken for a user while the record is written and let go when the lock object
// ends (or at Release). A record whose live lock another session or station holds is not taken;
// neither is any record when there is no store or the file cannot lock at all.
//
//   RecordLock lock(document.GetRecordStore(), table, id, session.GetUserId());
//   if (!lock.TakenOrThrow()) continue;   // held elsewhere: passed over; DatabaseError on failure
class RecordLock {
public:
    enum class State { kTaken, kHeldElsewhere, kFailed };

    RecordLock(CRecordStore* store, uint32_t table, uint32_t id, uint32_t userId);
    ~RecordLock() { Release(); }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

    State GetState() const { return state_; }
    // True when taken, false when held elsewhere; throws wire::WireStatus::DatabaseError when the
    // lock could not be taken at all.
    bool TakenOrThrow() const;
    // Lets go of a taken lock before the object ends; nothing otherwise.
    void Release();

private:
    CRecordStore* store_;
    uint32_t table_;
    uint32_t id_;
    State state_ = State::kFailed;
    bool released_ = false;
};

// The stored form of a record, or nothing when it cannot be written.
std::optional<std::vector<uint8_t>> StreamOf(CRecord& record);

// A posted field's value as the project stores texts: it ends at its first NUL, as a form's value
// does in the gateway (a stored text reads back with a NUL turned into a blank, so a kept one
// would differ between this station and any that reads the record), and CR LF and a lone LF
// become CR.
std::string PostedValue(const wire::TaggedRecord::Field& field);

// The ids of a posted id text: decimal numbers between ",", each without the blanks at its ends;
// empty pieces, 0, numbers beyond 32 bits and pieces that are no number are skipped.
std::vector<uint32_t> ParsePostedIds(std::string_view text);

// The text without any blank (space or tab), wherever it stands.
std::string WithoutBlanks(std::string_view text);

// Whether a posted date is the text a page showed for date (blanks aside). The pages show only
// the day, so such a value is to keep the stored date with its time of day.
bool IsShownDate(std::string_view posted, uint32_t date);

// The pick list whose item a posted defect tag names; 0 for any other tag.
uint32_t PickListOfTag(uint32_t tag);
