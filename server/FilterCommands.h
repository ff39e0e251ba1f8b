// The filter page's commands: loading a filter with the fields of one of its 41 restrictions,
// applying a posted page to the filter being edited, saving or abandoning the edit, and adding a
// filter in one exchange.
//
//   LoadFilterCommand(socket);        // 81 LoadAddFilter, 82 LoadEditFilter
//   UpdateFilterCommand(socket);      // 88: the page's fields into the open filter
//   SaveOrCancelFilterCommand(socket);  // 84 SaveEditFilter, 85 CancelEditFilter
//   AddFilterCommand(socket);         // 89: raw form values of a new filter
//
// Whose filters. A session sees a filter that is not marked deleted and is public or its user's
// own; another user's private or shared filter is not found (wire::WireStatus::RecordNotFound),
// whatever its id. A new filter (record id 0) is the session user's and starts private.
//
// The open filter. Load makes the filter the session's open record under 'dflt' (locking it, or
// marking it in use when another user holds it); the record id decides whether the request means
// a new or a stored filter, the mode byte never does. Update and Save change a stored filter only
// while the session holds its lock (else wire::WireStatus::OtherError, nothing changed); Cancel
// reads a stored filter back only then, so that another holder's unsaved edit survives.
//
// Rights, checked after the session (and for Update and Save after the open record), before
// anything changes or status 0 goes out: adding a filter needs right 18, viewing a stored one 19
// or 20, changing a stored one 20; Cancel needs the session alone. A refusal answers
// wire::WireStatus::SecurityError.
//
// Sharing. Update clears the filter's sharing to private for the posted page, then applies the
// tags: a non-empty SHAR makes it public (shared when it was shared before the page), none or an
// empty one leaves it private. Only the owner changes sharing: for anybody else the sharing the
// filter had before the page is put back, so another user's public filter stays public.
//
// Names. Save and Add refuse (wire::WireStatus::InvalidParameters, nothing stored) a name that is
// empty once trimmed, or one that CFilterTable::FindNameClash finds held for the session's user;
// the open filter keeps what was typed.
//
// Every posted text has its line ends made CR. Saving a stored filter posts one record-changed
// message for other stations; adds post nothing.
#pragma once

#include <cstdint>

#include "wire/ByteStream.h"

class CDBDoc;
class CFilterRecord;
class CGatewaySocket;

void LoadFilterCommand(CGatewaySocket& socket);          // 81, 82
void UpdateFilterCommand(CGatewaySocket& socket);        // 88
void SaveOrCancelFilterCommand(CGatewaySocket& socket);  // 84, 85
void AddFilterCommand(CGatewaySocket& socket);           // 89

// The fields of restriction number of filter, as the filter page shows them: the choice (the
// stored mode + 1, u16), then by the restriction's kind
//   number range  the from and thru numbers in decimal when the choice is 2, else two empty
//                 texts; an open bound is the empty text
//   text          the text the field must contain
//   version range the from and thru versions
//   list          a FlaggedOptionList of the restriction's table (SendTableChoices), the chosen
//                 ids flagged
//   people        a FlaggedOptionList of users (SendUserChoices); "Found By" alone offers every
//                 person, customers and deleted users too
//   date          the date block (SendDateRangeBlock) of the six stored values
//   yes or no     the restriction's two labels
// Nothing for a number outside 1 to 41.
void SendFilterRestrictionFields(CDBDoc& document, wire::ByteSink& out, CFilterRecord& filter,
                                 uint32_t number);
