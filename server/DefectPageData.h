// The defect page's data: LoadAddDefect and LoadEditDefect, which make a defect the session's open
// record and answer everything the page shows; and what the defect commands share about the open
// defect, the event buttons and the rights an edit needs.
//
//   CDefectRecord& defect = RequireEditableOpenDefect(session, request.recordId,
//                                                      wire::WireStatus::OtherError,
//                                                      wire::WireStatus::OtherError);
//   RequireDefectChangeRight(session, defect);          // status 5 unless the user may
//   uint16_t buttons = DefectEventButtonMask(defect, session, inUse);
//
// The open defect is the session's open record under 'dfct'. A stored defect is the defect table's
// own object, which the session has locked, or merely shows when another session or station holds
// it; a new defect (record id 0) is the session's own until it is saved or cancelled.
#pragma once

#include <cstdint>
#include <optional>

#include "wire/ByteStream.h"
#include "wire/WireProtocol.h"

class CDBDoc;
class CDefectEvent;
class CDefectRecord;
class CGatewaySocket;
class CWebSession;

// Codes 2 and 4, served alike: makes a defect the session's open record and answers the whole page
// (wire::LoadEditDefectReply). Record id 0 shows the session's new defect, or starts one, reported
// and entered by the session's user now, when the open record is not a new defect; any other id
// loads that stored defect, locked for the session's user or, when another holds it, shown in use
// with no event buttons. The mode byte decides nothing here. A new defect needs right 1, a stored
// one right 2 or 3 (else status 5); a stored defect that is missing, deleted or hidden from the
// user, or an entry or event number the defect lacks, answers status 6 with nothing opened.
void LoadEditDefectCommand(CGatewaySocket& socket);

// The event's fields as the history tab and the event pages show them (wire::DefectEventFields;
// the type travels apart): the people of the project, customers included, with the event's user
// selected (one more entry for a user the list leaves out), the date, the whole notes, then the
// fields of the event's type. The date and the type's fixed texts go 256 bytes wide, zero-padded;
// hours as "%5.2lf", empty while not given.
void SendDefectEventFields(CDBDoc& document, wire::ByteSink& out, const CDefectEvent& event);

// The defect page's fields that follow its RecordPageHeader, from the number to the notification
// lists, as LoadEditDefect answers them: the details of entry reportedBy and of event history
// (0: none; a number given must name one the defect has), the event buttons none when inUse. The
// entered-by list is SendUserOptions without customers, of the listed groups only when
// enteredByListedGroupsOnly, with one more entry for an entered-by user it leaves out (deleted,
// say), so that the page shows who entered the defect and posting it back keeps it.
void SendDefectPageFields(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                          CDefectRecord& defect, uint32_t reportedBy, uint32_t history, bool inUse,
                          bool enteredByListedGroupsOnly);

// ---- The open defect ----

// The session's open defect, or null.
CDefectRecord* OpenDefect(const CWebSession& session);

// The open defect that a command may change. A user who holds neither right 1 (add) nor 3 (edit)
// is refused first, with wire::WireStatus::SecurityError, whatever the session has open. The
// defect must exist (else throws missing), have the record id given, when one is given (else
// throws mismatch), and, when stored, be locked by this session (else throws
// wire::WireStatus::OtherError: a defect shown in use is never changed).
CDefectRecord& RequireEditableOpenDefect(CWebSession& session, std::optional<uint32_t> recordId,
                                         wire::WireStatus missing, wire::WireStatus mismatch);

// ---- Rights ----

// Changing a defect: right 1 (add) for a new defect, right 3 (edit) for a stored one; else throws
// wire::WireStatus::SecurityError.
void RequireDefectChangeRight(const CWebSession& session, const CDefectRecord& defect);

// Whether the session may change the defect's fields: not when the defect is stored, was closed
// (state 4 or 5) when this session locked it, and the user lacks right 39 (edit closed defects),
// as the desktop keeps such a defect's fields read-only for the whole edit. Events and the notification list are not
// fields in this sense.
bool MayChangeDefectFields(const CWebSession& session, const CDefectRecord& defect);

// The right that entering an event of the type needs (assign 31, estimate 40, fix 32, verify 33,
// close 34, re-open 35, release notes 46, comment 41); 0 for a type outside 2 to 9.
int EventRight(uint16_t eventType);

// The event button bit of the type (as the event button mask has them); 0 for none.
uint16_t EventButtonBit(uint16_t eventType);

// Whether a defect in that state takes an event of the type.
bool EventAllowedInState(uint16_t eventType, int16_t state);

// The event buttons the page offers: an event the defect's state takes and the session holds the
// right for, none when the defect is in use by another, and only when the session may change the
// defect at all (right 1 new, 3 stored), so that no page offers an event its save refuses.
uint16_t DefectEventButtonMask(const CDefectRecord& defect, const CWebSession& session, bool inUse);
