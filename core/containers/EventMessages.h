// What the user is told when an event of a defect's history has no day: its date box is empty or
// holds a text that names no day. The desktop's event dialogs and the web's event pages refuse
// such an event with the same words, so they are kept here, below both: the dialogs reach them
// through the records, the gateway through the wire protocol's event type codes, which are the
// stored ones (assignment 2 .. release notes 9, DefectEventType in records/defects/DefectEvent.h).
#pragma once

// The message for an event of the type; null for a type that is no event of a history.
const char* EventDateMessage(int eventType);
