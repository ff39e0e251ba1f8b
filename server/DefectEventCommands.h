// The event commands of a defect's history: show one event (EditDefectAction), fetch what a new
// event's page needs (AddDefectAction), store a new event into one or more defects or change an
// existing one (SaveDefectAction), and delete one from the open defect (DeleteDefectAction).
//
// Two roads lead to a new event. From the defect page the event joins the session's open defect
// (the request names it by 0 or by its id, with the store flag 0) and is stored when the defect is
// saved. From the defect list (the store flag set) the event goes into every listed defect the
// user sees and whose state takes it, each defect once, locked for the session's user while it is
// written and stored at once with its change notice, its record-changed message and its mail
// (queued, sent after the reply); a defect that another session or station holds, or that is the
// session's own open record, is passed over like an id the table lacks.
//
// Every command checks the session (wire::WireStatus::DatabaseNotOpen, NotLoggedIn) and what the
// user may do before it answers 0 or changes anything:
//   - a new event needs its type's right (EventRight), a type outside 2 to 9 answering
//     InvalidParameters first; the page's defect must take an event of that type in its state
//     (EventAllowedInState), else SecurityError;
//   - showing, changing or deleting an event needs the right to change the defect
//     (RequireDefectChangeRight); showing one also needs the defect to be visible to the user
//     (else RecordNotFound);
//   - the page's defect must be the open defect, locked by this session when it is stored (else
//     OtherError, nothing changed).
// A list of no record ids answers InvalidParameters. A store that fails answers DatabaseError:
// what was stored before stays stored. Posted values reach the event with their line ends made
// CR.
//
// No event is kept without a day. After the checks above, a date field that is empty or names no
// day answers InvalidParameters with nothing of the request applied, no event added and nothing
// written; the gateway shows it with the desktop dialog's message for the kind
// (core/containers/EventMessages.h). A new event whose request has no date field is dated today;
// a changed event keeps its date, and one that has none is refused as its empty box would be. A
// changed event keeps its time of day while the posted day is its own.
#pragma once

class CGatewaySocket;

void EditDefectActionCommand(CGatewaySocket& socket);    // 17
void DeleteDefectActionCommand(CGatewaySocket& socket);  // 18
void SaveDefectActionCommand(CGatewaySocket& socket);    // 19
void AddDefectActionCommand(CGatewaySocket& socket);     // 20
