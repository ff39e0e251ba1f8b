// The report pages' commands. RunReport (111, HandleRunReport) runs stored definitions and
// answers their HTML; AddReport (99) adds a detail definition in one exchange.
//
//   RunReportCommand(socket);   // 111: the definitions' HTML, one after another
//   AddReportCommand(socket);   // 99: raw form values of a new detail definition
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

void RunReportCommand(CGatewaySocket& socket);  // 111
void AddReportCommand(CGatewaySocket& socket);  // 99
