// The list pages of the web: one page of the records of one of the eight tables, with the user's
// columns, the sort marks of the headings, the paging numbers, the buttons the user's rights
// allow and, for defects, a mark per row.
//
//   RecordList (29), after the command byte: u32 table code, u32 cookie, u32 first row
//   Defects (3), after the command byte:     u32 cookie, u32 first row      (the table 'dfct')
//
// Both answer with a wire::ListReply; for the same session state Defects and RecordList for
// 'dfct' send the same bytes. The reply is written row by row into the socket's reply and goes
// out in pieces, so a page of long descriptions never sits whole in memory.
//
// The request. The first row is 1-based and read as a signed number: below 1 it is 1, above the
// list's total it is the total (0 for an empty list); wire::kRememberedRow (-1) asks for the row
// the session showed last for the table. The row that is shown becomes the remembered one.
//
// What a request does to the session before anything else is checked: it counts as activity, and
// it releases the record the session holds open (its lock goes; an edit not saved is dropped):
// opening a list abandons an edit.
//
// Statuses, in the order they are checked: 1 no project open, 16 no session, 10 a table code
// that is none of the eight (RecordList), 3 the session's user record is gone or deleted, 5 the
// user's rights open no list of the table. A request field that does not arrive gets no reply.
//
// The page. The rows shown are the smaller of the records left from the first row and the user's
// records per page; the records per page travel as stored, so a value below 1 sends no rows. A
// heading is the ListColumnTable text of its column's field code (empty for a code the table
// does not list), with "'" appended on the primary sort column and "''" on the secondary one.
// A cell is the record's long text of the field when it has one, else its short text. Headings
// and cells are cut to wire::kReplyTextLimit bytes at a character boundary.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

class CDefectRecord;
class CGatewaySocket;
class CWebSession;

// One heading a list may show: its text and the field code the record's column text takes.
struct ListColumn {
    std::string_view heading;
    uint16_t code;
};

// The headings the list of a table code may show, in the order the column headings page offers
// them; empty for a code that is none of the eight tables. A code may stand twice ('dfct' has
// "Estimated Version" 38 as its 36th and 39th entry): a lookup by code finds the first.
std::span<const ListColumn> ListColumnTable(uint32_t tableCode);

// The heading of the first entry of the table's ListColumnTable with that code; empty when none.
std::string_view ListColumnHeading(uint32_t tableCode, uint16_t code);

// ListButtonMask bits: the buttons of a list page.
enum ListButton : uint16_t {
    kListButtonView = 0x01,
    kListButtonAdd = 0x02,
    kListButtonEdit = 0x04,
    kListButtonDelete = 0x08,
    kListButtonRunReports = 0x10,   // reports only
    kListButtonDuplicate = 0x20,    // always for to-do tasks
    kListButtonMakeCustomer = 0x40, // users only
    kListButtonMakeUser = 0x80,     // customers only
};

// The buttons of the table's list that the session's rights allow; 0 for another code.
uint16_t ListButtonMask(uint32_t tableCode, const CWebSession& session);

// The defect list's event buttons the session's rights allow: 0x01 assign, 0x02 estimate, 0x04
// fix, 0x08 verify, 0x10 close, 0x20 re-open, 0x40 release notes, 0x80 comment.
uint16_t EventButtonMask(const CWebSession& session);

// The defect list's tools the session's rights allow: 0x01 merge, 0x02 find, 0x04 number,
// 0x08 renumber.
uint16_t DefectToolMask(const CWebSession& session);

// DefectRowFlags bits: the marks of one defect row.
enum DefectRowFlag : uint16_t {
    kDefectRowNew = 0x01,      // created after the user's last log-out
    kDefectRowChanged = 0x02,  // last changed after it
    kDefectRowClosed = 0x04,   // closed, or closed by passing verification
    kDefectRowYours = 0x08,    // assigned to the user
};

// The marks of a defect row for the user with that id and last log-out time. A time that is not
// set never counts as later; the comparison is unsigned, so a log-out time of 0 marks every dated
// defect new and one of kDateNotSet marks none.
uint16_t DefectRowFlags(const CDefectRecord& defect, uint32_t lastLogout, uint32_t userId);

// The commands (see the top of this file).
void RecordListCommand(CGatewaySocket& socket);
void DefectsCommand(CGatewaySocket& socket);
