// The to-do page's commands: loading a task, or the defect behind a mirror item, for the page;
// saving or abandoning the edit; and adding a task in one exchange. The page's posted fields
// reach the open task through UpdateRecord (38) with the table code 'task' (ApplyToDoUpdate).
//
// A task is reached only through the session's to-do list, so a user never loads a task the
// list does not show (another user's private task, a mirror of a defect the user may not see, a
// mirror id of a list built since: status 6). The record id alone tells a new task (0) from a
// stored one; the mode byte decides nothing.
//
// Rights: a new task needs right 42 (add tasks), loading a stored one 43 or 44 (view or edit;
// a mirror item also 2 or 3, view or edit defects), changing a stored one 44. A refused command
// answers status 5 and has changed nothing. Cancel needs the session alone.
//
// A stored task is the task table's own object, locked for the session's user while it is open;
// a task shown in use by another is never changed (status 255). Each save of a stored task posts
// one record-changed message for other stations; an added task posts none.
#pragma once

#include <cstdint>

class CGatewaySocket;
class CWebSession;

namespace wire {
struct UpdateRecordRequest;
}

// 61/62, served alike: answers the RecordPageHeader, the item's kind (u16), then the task's
// fields, or for a mirror item of a defect the defect's record id and the defect page's fields
// (with the details of its first entry when it has one), making the defect the open record.
void LoadToDoCommand(CGatewaySocket& socket);

// 64/65: Save stores the open task (added when new, written back when stored; status 11 when
// the file refuses, the task staying open with its edits) under the session's user when it has
// no owner; Cancel drops a new task and reads a stored one again when this session holds it.
// Both release it; status 6 when the open record is no task of that record id.
void SaveOrCancelToDoCommand(CGatewaySocket& socket);

// 69: adds a task from raw form values (status 11 when the file refuses it); one whose values do
// not open with the marker adds nothing and answers 0.
void AddToDoCommand(CGatewaySocket& socket);

// UpdateRecord's 'task' case, the request received and its session checked: applies the posted
// page to the open task (status 255 when the open record is no task of that id, or a stored task
// this session does not hold).
void ApplyToDoUpdate(CGatewaySocket& socket, CWebSession& session,
                     const wire::UpdateRecordRequest& request);
