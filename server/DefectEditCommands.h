// The commands that edit the session's open defect and end the edit, the one-exchange add, and
// the store of a changed defect that the numbering commands share.
//
// Load (DefectPageData.h) opens the defect; UpdateDefect, AddReportedBy, RemoveReportedBy,
// AddNotifyUsers, RemoveNotifyUsers and the event commands change it in memory; SaveEditDefect
// stores it and CancelEditDefect abandons it, and both release it.
//
// Who may edit. Every command but CancelEditDefect needs the open defect (none: UpdateDefect and
// the report commands answer 255, the others 6), with the request's record id where the request
// carries one, and, for a stored defect, this session's lock on it (else 255, nothing changed);
// then right 1 for a new defect or 3 for a stored one (else 5). A stored defect that was closed
// or passed verification when the session locked it keeps its fields without right 39:
// UpdateDefect tries the posted page on a copy and refuses (5) any change, the report commands
// refuse; the notification list and the events stay open. AddDefect needs right 1.
//
// Posted values. Every value of a tagged record has its line ends made CR before the defect takes
// it. A pick-list id that names no item, and a date (ENTD, FNDD) posted as the page shows it
// (the day only), leave the field as stored; the test configuration choice -1 keeps an entry's
// own configuration.
//
// Saving. SaveEditDefect takes the history apart and adds it again, so the state and the fields
// the events set follow it. A stored defect whose stored form is then what it was when the
// session locked it is released with nothing written, posted or mailed. Otherwise: the change
// text against the lock-time copy; the project's automatic assignment of a defect nobody is
// assigned to (a new defect by the adding rule, a stored one by the after-event rule unless the
// mode is view); a new defect numbered when the project numbers submitted defects (a number once
// taken stays with it) and added, a stored one written back with StoreDefectChange. A store that
// fails (a busy file included) answers 11, takes the automatic assignment back and keeps the
// edit open, nothing added, posted or mailed. After the store the document's notice goes out and
// the mail is queued through Services().mail (none without one): "Defect Added" or "Defect
// Changed" (with the change text, when there is one) and, to a new assignee, "Defect
// Assignment", each sent by the session's user; the request then notes that it queued mail.
#pragma once

#include <cstdint>

#include "wire/WireProtocol.h"

class CDBDoc;
class CDefectRecord;
class CGatewaySocket;
class CWebSession;
namespace wire {
struct TaggedRecord;
}

void AddDefectCommand(CGatewaySocket& socket);           // 8
void SaveEditDefectCommand(CGatewaySocket& socket);      // 12
void CancelEditDefectCommand(CGatewaySocket& socket);    // 13
void UpdateDefectCommand(CGatewaySocket& socket);        // 14
// What UpdateDefect does once its request has arrived and its session is checked: the posted
// record goes into the open defect recordId, its entry fields into entry reportedBy (0: none).
// UpdateRecord with the table code 'dfct' shares it.
void ApplyDefectUpdate(CGatewaySocket& socket, CWebSession& session, uint32_t recordId,
                       uint32_t reportedBy, const wire::TaggedRecord& record);
void AddReportedByCommand(CGatewaySocket& socket);       // 15
void RemoveReportedByCommand(CGatewaySocket& socket);    // 16
void AddNotifyUsersCommand(CGatewaySocket& socket);      // 211
void RemoveNotifyUsersCommand(CGatewaySocket& socket);   // 212

// Writes back a changed defect: stamps its last-modified time with now, updates it in the defect
// table and, in a multi-user project, posts the record-changed message once. Sends no other
// notice and queues no mail. The store's status: wire::WireStatus::NoError, or DatabaseError when
// the write failed (nothing posted).
wire::WireStatus StoreDefectChange(CDBDoc& document, CDefectRecord& defect);
