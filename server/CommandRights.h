// What a gateway command asks of the user's rights before it answers.
//
//   CWebSession& session = RequireWebSession(document, request.cookie);
//   RequireSessionRight(wire::WireCommandCode::DefectIDToRecordID, session);   // else status 5
//
// A command checks its rights after it has found the session (and the table its request names,
// so that a table that does not exist answers wire::WireStatus::InvalidParameters first), and
// before it answers status 0 or changes anything: a command refused for its rights has done
// nothing and answers wire::WireStatus::SecurityError.
//
// The session tests. Most commands need one of the session's list rights; they are listed by
// code in one table (CommandRights.cpp), to which each command family adds its rows. A command
// without a row needs no more than its session. Rights that depend on what the request asks for
// are checked by the command with the helpers below: the filter a user may choose
// (RequireFilterChoice), and for the one command that names a user without a session, that
// user's own rights and view of a defect (UserHasRight, DefectVisibleToUser).
#pragma once

#include <cstdint>

#include "wire/WireProtocol.h"

class CDBDoc;
class CDefectRecord;
class CFilterRecord;
class CUserRecord;
class CWebSession;

namespace platform {
class Clock;
}

// What a command's row asks of the session.
enum class SessionRightTest : uint8_t {
    None,          // nothing beyond the session
    DefectList,    // CWebSession::CanOpenDefectList
    RequestTable,  // CWebSession::CanOpenList of the table code the request names
};

// The test of a command code; None for a code without a row.
SessionRightTest CommandRightTest(wire::WireCommandCode code);

// Throws wire::WireStatus::SecurityError unless the session passes the test of code. tableCode
// is the table the request names, for the commands that name one.
void RequireSessionRight(wire::WireCommandCode code, const CWebSession& session,
                         uint32_t tableCode = 0);

// The live filter (not marked deleted) with that record id, or null.
CFilterRecord* FindLiveFilter(CDBDoc& document, uint32_t filterId);

// Whether SendFilterOptions offers the filter to user: public, or private and owned by user.
// Shared filters are offered to nobody; a null user owns no filter.
bool IsOfferedFilter(CFilterRecord& filter, const CUserRecord* user);

// The filter a session chooses (as its defect filter or as its user's default filter): 0 and an
// id that names no live filter choose none and pass; a live filter passes only when the session
// may open the filter list and it is offered to the session's user. Else throws
// wire::WireStatus::SecurityError.
void RequireFilterChoice(CDBDoc& document, const CWebSession& session, uint32_t filterId);

// A user's right without a session: every right from 1 to CWebSession::kRightCount, less those
// the user's group denies; a group whose stored body could not be read whole denies all. 0 is
// always held, any other number never.
bool UserHasRight(CUserRecord& user, int right);

// What the user's group lets the user see of a defect, as a session of that user sees it: not
// marked deleted; reported first by the user when the group limits the user to own defects; and
// passing the group's defect-security filter, tested for the user (its dates resolved on clock).
bool DefectVisibleToUser(CUserRecord& user, CDefectRecord& defect, const platform::Clock& clock);
