// The report pages' commands: loading a report definition for its edit page, applying the
// posted page to it, changing the items it reports on, saving or abandoning the edit, adding a
// detail definition in one exchange, and running definitions into HTML.
//
//   LoadReportCommand(socket);          // 91 LoadAddReport, 92 LoadEditReport
//   UpdateReportCommand(socket);        // 98: the page's fields into the open definition
//   ReportItemCommand(socket);          // 200, 201, 202 by socket.Code()
//   SaveOrCancelReportCommand(socket);  // 94 SaveEditReport, 95 CancelEditReport
//   AddReportCommand(socket);           // 99: raw form values of a new detail definition
//   RunReportCommand(socket);           // 111: the definitions' HTML, one after another
//
// Whose definitions. A session reaches a definition that is not marked deleted and is public or
// its user's own (CSharedRecord::IsOpenTo); another user's private or shared one is missing
// (wire::WireStatus::RecordNotFound for Load, Save and Cancel; passed over by a run).
//
// The open definition. Load makes a definition the session's open record under 'rprt'. The
// record id decides whether the request means a new or a stored definition; the mode byte is
// read and never looked at. Load of id 0 shows the session's new definition again while one is
// open, whatever type the request names (the page is being filled in steps); otherwise it makes
// a new definition of the named type (wire::WireStatus::InvalidParameters outside 1..4), owned
// by the session's user and Public. Load of a stored id locks the definition for the session's
// user, or marks it in use when another holds it. Update, Save and Cancel act on the open
// definition of the request's id (else wire::WireStatus::OtherError for Update and
// RecordNotFound for Save and Cancel); the item commands act on the open definition, whichever
// type the request names: ClearReportSelection (200) gives a detail definition all items and a
// list definition no fields; AddReportItem and RemoveReportItem (201, 202) change a list
// definition's fields and nothing else.
//
// Locks. Update, the item commands and Save change a stored definition only while the session
// holds its lock (else wire::WireStatus::OtherError, nothing changed); Cancel reads a stored
// definition back only then, so that another holder's unsaved edit survives.
//
// Rights, checked after the session (and for the edits after the open definition), before
// anything changes: a new definition needs right 22, loading a stored one 23 or 24, changing a
// stored one 24; Cancel needs the session alone. A refusal answers
// wire::WireStatus::SecurityError.
//
// Sharing. Update clears the definition's check boxes for the posted page (Private, no page
// break, grid lines or totals), then applies the tags; the sharing box gives Public, or Shared
// when the definition was Shared. Only the owner changes sharing: for anybody else the sharing
// the definition had before the page is put back.
//
// Fields of a list definition. The page names a field by its web id, the definition stores the
// row of its subject's field table; for users and customers the two differ (users' "e-mail
// Type" is web id 8 and row 5). A web id that the subject's web field list lacks changes
// nothing; a stored row with no web field shows with the list's first heading.
//
// A definition whose stored subject is outside 0..4 shows as one on defects and runs to no view.
//
// Storing. Save of a new definition stamps it now and adds it; of a stored one writes it back
// and posts one record-changed message for other stations; adds post nothing. A refused add or
// write (a store wait ends within the request's limit) answers wire::WireStatus::DatabaseError
// with nothing stored and the edit still open.
//
// AddReport. The session is checked as soon as the cookie has come, then the TaggedRecord; one
// that breaks off ends the request with no reply. Adding needs right 22. A record that does not
// open with its marker adds nothing and answers 0. Otherwise a new detail definition owned by
// the session's user takes the posted NAME, SHAR (the sharing box: Public when ticked, else
// Private), TTLE, WHAT and PGBK, is stamped now and added to the report table; a refused add
// answers wire::WireStatus::DatabaseError with nothing stored. Adds post nothing.
//
// RunReport. The session is checked as soon as the cookie has come; then the count and the ids,
// at most wire::kRunReportLimit of them (a larger count, or ids that do not all arrive, end the
// request with no reply). Running needs right 26 (else wire::WireStatus::SecurityError). Each id
// names a definition the session reaches (not marked deleted, and public or the session user's
// own); any other id, 0 included, is passed over. The definitions run in request order, an id
// named twice twice, each under the session user's rights (CViewerScope) for the session user,
// so that the defects counted are those the user may see. A definition that gives no view adds
// nothing. The reply is the session's list permissions, then the HTML as a String32.
#pragma once

class CGatewaySocket;

void LoadReportCommand(CGatewaySocket& socket);          // 91, 92
void UpdateReportCommand(CGatewaySocket& socket);        // 98
void SaveOrCancelReportCommand(CGatewaySocket& socket);  // 94, 95
void ReportItemCommand(CGatewaySocket& socket);          // 200, 201, 202
void RunReportCommand(CGatewaySocket& socket);           // 111
void AddReportCommand(CGatewaySocket& socket);           // 99
