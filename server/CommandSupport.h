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
#include <string>
#include <string_view>

#include "server/GatewaySocket.h"
#include "wire/ByteStream.h"

class CDBDoc;
class CDefectRecord;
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

// Throws wire::WireStatus::SecurityError unless the session's user holds the right.
void RequireRight(const CWebSession& session, int right);

// The time of the document's clock, in the seconds the records store.
uint32_t Now(const CDBDoc& document);

// The person (user or customer) with that id, or null; null for id 0.
CUserRecord* FindPerson(CDBDoc& document, uint32_t id);

// A gone defect's task leaves the to-do list, as when another station deletes the defect: from
// the workbook window when it is open, else from the project's task table.
void RemoveDefectTask(CDBDoc& document, CDefectRecord& defect);

// The text without the blanks (spaces and tabs) at its ends.
std::string_view TrimBlanks(std::string_view text);

// The text without any blank (space or tab), wherever it stands.
std::string WithoutBlanks(std::string_view text);

// Whether a posted date is the text a page showed for date (blanks aside). The pages show only
// the day, so such a value is to keep the stored date with its time of day.
bool IsShownDate(std::string_view posted, uint32_t date);

// The pick list whose item a posted defect tag names; 0 for any other tag.
uint32_t PickListOfTag(uint32_t tag);
