// The column headings page of the web and the sort links of a list's headings: which columns a
// user's list of a table shows, in which order, and by which of them it is sorted.
//
//   LoadEditColHead (21):    u32 cookie, u32 table code
//       reply: wire::LoadEditColHeadReply (every heading the table may show, the user's columns
//       and the positions of the two sort columns: primary 0 and secondary 0xFFFF when the
//       column is not shown)
//   SaveColumnHeadings (22): u32 cookie; then u32 table code, u16 primary and u16 secondary sort
//       positions, u16 M, M field codes
//   SortOnColumn (26):       u32 cookie, u32 table code, u16 position
//
// The settings are the user record's (CWebSession's forwarders): columns are kept as field codes
// and the sort columns as field codes too, so that a mark follows its column when the columns
// move. Positions on the wire are 1-based and count the shown columns.
//
// SaveColumnHeadings takes at most ten columns (the page has ten places), each a code of the
// table's ListColumnTable; it stores them and the sort columns at the given positions (a
// position outside 1..M names no column). SortOnColumn makes the column at the position the
// primary sort column, ascending, or reverses the direction when it is the primary already (a
// column shown twice counts as one); the secondary sort column stays. Both store the user
// record before they answer: when it cannot be stored the settings go back to what they were and
// the answer is 11, else the other stations are told once that the user record changed. Then the
// session's list of the table is built again in the new order. None of the three counts as
// activity of the session.
//
// Statuses, in the order they are checked: 1 no project open, 16 no session, 10 a table code
// that is none of the eight, or (22) more than ten columns or a code the table does not list,
// 3 the session's user record is gone or deleted, 10 (26) a position outside the shown columns,
// 5 the user's rights open no list of the table, 11 the user record could not be stored. A
// request field that does not arrive gets no reply.
#pragma once

class CGatewaySocket;

// The most columns a list shows: the places of the column headings page.
inline constexpr unsigned kMaxListColumns = 10;

void LoadEditColHeadCommand(CGatewaySocket& socket);
void SaveColumnHeadingsCommand(CGatewaySocket& socket);
void SortOnColumnCommand(CGatewaySocket& socket);
