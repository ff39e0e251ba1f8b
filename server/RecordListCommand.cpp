/*
 * Answers the web client's requests for a page of a record list. Both commands take the same path:
 * the request head identifies the session, the edit in progress is dropped, the tail is read,
 * table and rights are checked, and only then do the success status and the page go out. The page
 * is built from what the session keeps per table: its list, columns, sort positions and first row,
 * the last of which is written back. The constant tables turn column codes into headings and
 * session rights into button bits.
 */
#include "server/RecordListCommand.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "document/DBDoc.h"
#include "records/defects/ClosedState.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "server/CommandRights.h"
#include "server/GatewayConnection.h"
#include "server/GatewaySocket.h"
#include "server/ListEncoders.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "wire/ListMessages.h"
#include "wire/WireProtocol.h"

namespace {

// Each entry pairs a heading with the field code that CellText asks the record for. The session's
// column list holds codes, not positions in this array, so the order here does not set the order
// on the page.
constexpr ListColumn kDefectColumns[] = {
    {"No.", 1},
    {"Summary", 2},
    {"Type", 4},
    {"Priority", 5},
    {"Status", 6},
    {"Product", 3},
    {"Component", 24},
    {"Reference", 25},
    {"Severity", 33},
    {"Entered By", 28},
    {"Date Entered", 27},
    {"Duplicate", 10},
    {"Found By", 9},
    {"Date Found", 8},
    {"Reproduced", 11},
    {"Version Found", 12},
    {"Test Config", 13},
    {"How Many", 26},
    {"Date Assigned", 14},
    {"Assigned To", 15},
    {"Estimated By", 30},
    {"Date Estimated", 29},
    {"Est. Effort", 31},
    {"Est. Completion Date", 32},
    {"Fixed By", 17},
    {"Date Fixed", 16},
    {"Version Fixed", 18},
    {"Hours to Fix", 19},
    {"Resolution", 7},
    {"Affects Doc?", 20},
    {"Affects Test Plan?", 21},
    {"Date Verified", 22},
    {"Verified By", 23},
    {"Release Notes?", 35},
    {"Version Released", 36},
    {"Estimated Version", 38},
    {"Workaround?", 34},
    {"Last Modified", 37},
    {"Estimated Version", 38},
    {"Company", 39},
    {"Date Closed", 40},
    {"Closed By", 41},
    {"Close Resolution", 42},
    {"Disposition", 43},
    {"Found By Group", 44},
    {"Attachments?", 45},
    {"Date Released", 46},
    {"Released By", 47},
    {"Description", 200},
    {"Workaround", 201},
    {"Release Notes", 202},
    {"Fix Notes", 203},
    {"Steps to Reproduce", 204},
    {"Comments", 205},
    {"Date Commented", 206},
    {"Comment By", 207},
    {"Close Notes", 208},
    {"Last Comments", 209},
};

// Codes have meaning within one table only: 2 is the group here but the description in the group
// list.
constexpr ListColumn kUserColumns[] = {
    {"Name", 1},          {"Group", 2},           {"Phone 1", 3}, {"Phone 2", 4},
    {"e-mail Type", 8},   {"e-mail Address", 9},  {"Found", 10},  {"Assigned", 11},
};

// Shares most codes with the user columns, but code 10 is headed "Reported" here and "Found"
// there, so headings must be looked up with the right table code.
constexpr ListColumn kCustomerColumns[] = {
    {"Name", 1},        {"Phone 1", 3},     {"Phone 2", 4},
    {"Company", 5},     {"Address", 6},     {"Beta Site", 7},
    {"e-mail Type", 8}, {"e-mail Address", 9}, {"Reported", 10},
};

constexpr ListColumn kGroupColumns[] = {
    {"Name", 1},
    {"Description", 2},
    {"Users in Popups?", 3},
};

constexpr ListColumn kTestConfigColumns[] = {
    {"Name", 1},             {"Brand", 2},           {"Model", 3},
    {"CPU Type", 4},         {"CPU Speed", 5},       {"OS Name", 6},
    {"OS Version", 7},       {"RAM", 8},             {"ROM", 9},
    {"Hard Disk Type", 10},  {"Hard Disk Size", 11}, {"Video Controller", 12},
    {"Mult. Monitors", 13},  {"CD ROM", 14},         {"Scanner", 15},
    {"Modem", 16},           {"Printer", 17},        {"Virtual Memory", 18},
};

constexpr ListColumn kTaskColumns[] = {
    {"Status", 1},  {"Type", 2},         {"Priority", 3},    {"Summary", 4},
    {"Due By", 5},  {"Date Entered", 6}, {"Assigned to", 7},
};

constexpr ListColumn kFilterColumns[] = {
    {"Name", 1},
    {"Description", 2},
    {"Owner", 3},
    {"Access", 4},
};

constexpr ListColumn kReportColumns[] = {
    {"Name", 1}, {"Title", 2}, {"Type", 3}, {"Owner", 4}, {"Access", 5},
};

// Adding or removing a defect column stops the build until this count is changed too.
static_assert(std::size(kDefectColumns) == 58);

// The rights behind the buttons of one table's list; 0 where the table has no such button.
struct ListButtonRights {
    uint32_t tableCode;
    // The initializers below are positional, so this order must match theirs; a swap would compile
    // and tie a button to the wrong right.
    int view, add, edit, remove, duplicate, runReports, makeCustomer, makeUser;
};

// A duplicate right of kAlways sets the bit whatever the rights are.
constexpr int kAlways = -1;

// Each table has one row, found by its code. Only reports have a run right, only users can be made
// customers and only customers can be made users; tasks can be duplicated whatever the rights are.
constexpr ListButtonRights kListButtonRights[] = {
    {wire::kDefectTableCode, kRightViewDefects, kRightAddDefects, kRightEditDefects,
     kRightDeleteDefects, kRightDuplicateDefects, 0, 0, 0},
    {wire::kCustomerTableCode, kRightViewCustomers, kRightAddCustomers, kRightEditCustomers,
     kRightDeleteCustomers, kRightDuplicateCustomers, 0, 0, kRightMakeCustomerAUser},
    {wire::kUserTableCode, kRightViewUsers, kRightAddUsers, kRightEditUsers, kRightDeleteUsers,
     kRightDuplicateUsers, 0, kRightMakeUserACustomer, 0},
    {wire::kGroupTableCode, kRightViewUserGroups, kRightAddUserGroups, kRightEditUserGroups,
     kRightDeleteUserGroups, kRightDuplicateUserGroups, 0, 0, 0},
    {wire::kTestConfigTableCode, kRightViewTestConfigs, kRightAddTestConfigs,
     kRightEditTestConfigs, kRightDeleteTestConfigs, kRightDuplicateTestConfigs, 0, 0, 0},
    {wire::kFilterTableCode, kRightViewFilters, kRightAddFilters, kRightEditFilters,
     kRightDeleteFilters, kRightDuplicateFilters, 0, 0, 0},
    {wire::kReportTableCode, kRightViewReports, kRightAddReports, kRightEditReports,
     kRightDeleteReports, kRightDuplicateReports, kRightRunReports, 0, 0},
    {wire::kTaskTableCode, kRightViewTasks, kRightAddTasks, kRightEditTasks, kRightDeleteTasks,
     kAlways, 0, 0, 0},
};

// Whether the session holds right; a table without the button (0) never sets it.
bool Holds(const CWebSession& session, int right) {
    // Must come before the lookup, because kAlways is a marker and not a right the session could
    // hold.
    if (right == kAlways) return true;
    return right != 0 && session.HasRight(right);
}

// Keeps both branches 16 bits wide, so that the masks can be joined with |.
uint16_t Bit(bool set, uint16_t bit) { return set ? bit : uint16_t{0}; }

// The text a list cell shows of a record's field: the long text when the field has one.
std::string CellText(CRecord& record, uint16_t code) {
    // Both forms are requested in one call; the short text is used when the long one comes back
    // empty.
    std::string text;
    CCountedString longText;
    record.GetFieldText(code, text, &longText);
    return longText.View().empty() ? text : std::string(longText.View());
}

// Writes one page of the table's list for the session (the reply after its status byte).
void WriteListPage(CGatewaySocket& socket, CDBDoc& document, CWebSession& session,
                   CUserRecord& user, uint32_t tableCode, uint32_t firstWanted) {
    const bool defects = tableCode == wire::kDefectTableCode;
    wire::ByteSink& out = socket.Reply();

    // The order of the writes from here on is the layout of the reply. The client has to read it
    // in the same order, so a value cannot be moved or left out on one side alone.
    SendListPermissionMask(out, session);
    if (defects) SendFilterOptions(document, out, &user, session.GetFilterId(), session);

    // The marker value stands for the row at which this session last opened the list. It must be
    // replaced before the range check, which would otherwise treat it as a row number.
    if (firstWanted == wire::kRememberedRow) firstWanted = session.GetListStart(tableCode);
    const int16_t rowsPerPage = user.GetRowsPerPage();
    CRecordTable* list = session.GetList(tableCode);
    // A session without a list for this table is answered like one with an empty list.
    const uint32_t total = list != nullptr ? list->Count() : 0;
    const std::vector<uint16_t> columns = session.GetColumnList(tableCode);

    // The first row is read signed: a wanted row of 0 or below starts at the first record.
    int64_t first = static_cast<int32_t>(firstWanted);
    // The upper bound is at least 1 because std::clamp needs its bounds in order, which a total of
    // 0 would break. With 45 records, a wanted row of 90 becomes 45 and one of -3 becomes 1.
    first = std::clamp<int64_t>(first, 1, std::max<int64_t>(total, 1));
    // An empty list reports first row 0, which no filled list does.
    if (total == 0) first = 0;
    // The last page may be short: with 45 records, 20 rows a page and first row 41, 45 - 41 + 1 =
    // 5 rows are sent.
    const int64_t rows = total > 0 ? std::min<int64_t>(total - first + 1, rowsPerPage) : 0;
    // The corrected row is remembered, not the requested one, so a later request for the
    // remembered row starts from a row that existed.
    session.SetListStart(tableCode, static_cast<uint32_t>(first));

    // The counts go out ahead of the headings and rows, so the client knows how many of each to
    // read.
    out.WriteU32(static_cast<uint32_t>(first));
    out.WriteU32(total);
    out.WriteU32(static_cast<uint32_t>(columns.size()));
    out.WriteI32(static_cast<int32_t>(rows));
    out.WriteU16(ListButtonMask(tableCode, session));
    out.WriteI16(rowsPerPage);
    // Only defect lists carry these two masks; the client must know which table it asked for to
    // read the rest.
    if (defects) {
        out.WriteU16(EventButtonMask(session));
        out.WriteU16(DefectToolMask(session));
    }

    // Both sort columns are positions in the column list counted from 1, not column codes. With
    // the columns "No." and "Summary", primary 2 and secondary 1, the headings become "No.''" and
    // "Summary'".
    const int16_t primary = session.GetSortColumn(tableCode);
    const int16_t secondary = session.GetSecondarySortColumn(tableCode);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int position = static_cast<int>(i) + 1;
        // A code without a heading gives an empty text that is still sent, so the number of
        // headings equals the column count written above.
        std::string heading(ListColumnHeading(tableCode, columns[i]));
        if (position == primary) heading += "'";
        if (position == secondary) heading += "''";
        out.WriteString16(heading, wire::kReplyTextLimit);
    }

    const uint32_t lastLogout = user.GetLastLogout();
    for (int64_t i = 0; i < rows; ++i) {
        // List positions start at 1, as does first, so row i of the page is first + i. The loop
        // runs only when total is above 0, which means the list is not null.
        CRecord* record = list->RecordAt(static_cast<uint32_t>(first + i));
        if (record == nullptr) {
            // Cannot happen while the list holds total records; the row keeps the layout.
            out.WriteU32(0);
            if (defects) out.WriteU16(0);
            for (size_t c = 0; c < columns.size(); ++c) out.WriteString16("");
            continue;
        }
        out.WriteU32(record->Id());
        if (defects) {
            const auto* defect = dynamic_cast<const CDefectRecord*>(record);
            // A record that is no defect still gets its flag word, because the client expects one
            // in each row of a defect list.
            out.WriteU16(defect != nullptr ? DefectRowFlags(*defect, lastLogout, user.Id()) : 0);
        }
        for (uint16_t code : columns) {
            out.WriteString16(CellText(*record, code), wire::kReplyTextLimit);
        }
        // Called between whole rows, so that a long page can leave in parts instead of growing in
        // memory.
        socket.FlushIfLarge();
    }
}

// The checks of a list request once its session is known and its fields are in; answers the
// session's user record.
CUserRecord& RequireListAccess(wire::WireCommandCode code, CWebSession& session,
                               uint32_t tableCode) {
    // An empty column table doubles as the sign of an unknown table code. It is tested first, so a
    // bad code is answered as a bad parameter before any right is looked at.
    if (ListColumnTable(tableCode).empty()) throw wire::WireStatus::InvalidParameters;
    CUserRecord* user = session.GetUser();
    if (user == nullptr) throw wire::WireStatus::UnknownUserName;
    RequireSessionRight(code, session, tableCode);
    return *user;
}

// What opening a list does to the session before anything else: it is activity, and it abandons
// the edit in progress.
void StartListRequest(CWebSession& session) {
    session.Touch();
    session.SetOpenRecord(0, nullptr);
}

}  // namespace

// The spans refer to constant arrays that live as long as the program, so callers may keep them.
// An unknown code gives an empty span, which RequireListAccess relies on.
std::span<const ListColumn> ListColumnTable(uint32_t tableCode) {
    switch (tableCode) {
        case wire::kDefectTableCode: return kDefectColumns;
        case wire::kCustomerTableCode: return kCustomerColumns;
        case wire::kUserTableCode: return kUserColumns;
        case wire::kGroupTableCode: return kGroupColumns;
        case wire::kTestConfigTableCode: return kTestConfigColumns;
        case wire::kFilterTableCode: return kFilterColumns;
        case wire::kReportTableCode: return kReportColumns;
        case wire::kTaskTableCode: return kTaskColumns;
        default: return {};
    }
}

// Answers the first entry with the code, or an empty view when the table or the code is unknown.
std::string_view ListColumnHeading(uint32_t tableCode, uint16_t code) {
    for (const ListColumn& column : ListColumnTable(tableCode)) {
        if (column.code == code) return column.heading;
    }
    return {};
}

// Joins one bit for each button the session may use; a table without a row in kListButtonRights
// gets 0. For a session that holds none of the rights, the task list still shows the duplicate bit
// and the other lists show none.
uint16_t ListButtonMask(uint32_t tableCode, const CWebSession& session) {
    for (const ListButtonRights& rights : kListButtonRights) {
        if (rights.tableCode != tableCode) continue;
        return Bit(Holds(session, rights.view), kListButtonView) |
               Bit(Holds(session, rights.add), kListButtonAdd) |
               Bit(Holds(session, rights.edit), kListButtonEdit) |
               Bit(Holds(session, rights.remove), kListButtonDelete) |
               Bit(Holds(session, rights.runReports), kListButtonRunReports) |
               Bit(Holds(session, rights.duplicate), kListButtonDuplicate) |
               Bit(Holds(session, rights.makeCustomer), kListButtonMakeCustomer) |
               Bit(Holds(session, rights.makeUser), kListButtonMakeUser);
    }
    return 0;
}

uint16_t EventButtonMask(const CWebSession& session) {
    // The position in this array is the bit number, so the order is part of the protocol:
    // kRightAssignDefect sets 0x01, kRightFixDefects 0x04 and kRightAddComment 0x80. A new right
    // goes at the end, and 16 is the most the mask can hold.
    static constexpr int kEventRights[] = {
        kRightAssignDefect,  kRightEstimateResolution, kRightFixDefects,       kRightVerifyDefects,
        kRightCloseDefects,  kRightReopenDefects,      kRightEditReleaseNotes, kRightAddComment,
    };
    uint16_t mask = 0;
    for (size_t i = 0; i < std::size(kEventRights); ++i) {
        mask |= Bit(session.HasRight(kEventRights[i]), static_cast<uint16_t>(1u << i));
    }
    return mask;
}

uint16_t DefectToolMask(const CWebSession& session) {
    // Numbered by position like the event rights: kRightMergeDefects is bit 0 and
    // kRightRenumberDefects, at index 3, is 0x08.
    static constexpr int kToolRights[] = {
        kRightMergeDefects,
        kRightViewDefects,
        kRightAssignDefectNumbers,
        kRightRenumberDefects,
    };
    uint16_t mask = 0;
    for (size_t i = 0; i < std::size(kToolRights); ++i) {
        mask |= Bit(session.HasRight(kToolRights[i]), static_cast<uint16_t>(1u << i));
    }
    return mask;
}

// The flags are independent and may be combined; a defect added since the last logout, for
// example, can also be closed and assigned to the user.
uint16_t DefectRowFlags(const CDefectRecord& defect, uint32_t lastLogout, uint32_t userId) {
    // An unset date never counts as later, whatever number stands for it, and a time equal to the
    // last logout does not count either.
    const auto after = [lastLogout](uint32_t time) {
        return time != kDateNotSet && time > lastLogout;
    };
    const DefectState state = defect.GetState();
    return Bit(after(defect.AddedTime()), kDefectRowNew) |
           Bit(after(defect.LastChangeTime()), kDefectRowChanged) |
           Bit(IsClosedState(state), kDefectRowClosed) |
           Bit(userId != 0 && defect.GetWorkflow().assignedTo == userId, kDefectRowYours);
}

void RecordListCommand(CGatewaySocket& socket) {
    wire::RecordListRequest request;
    // The request is read in two steps because the session is found from the cookie in the head. A
    // bad project or session therefore ends the command before the tail is read.
    socket.Receive([&](wire::ByteSource& in) { return request.DecodeHead(in); });
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    // Runs before the tail is read and the access is checked, so even a list request that is then
    // refused has ended the edit in progress.
    StartListRequest(session);
    socket.Receive([&](wire::ByteSource& in) { return request.DecodeTail(in); });
    CUserRecord& user = RequireListAccess(request.kCode, session, request.table);
    // Sent only after the checks have passed: WriteListPage adds its data right behind this
    // status.
    socket.SendStatus(wire::WireStatus::NoError);
    WriteListPage(socket, document, session, user, request.table, request.firstRow);
}

// The same steps as RecordListCommand, with the defect table fixed instead of taken from the
// request.
void DefectsCommand(CGatewaySocket& socket) {
    wire::DefectsRequest request;
    socket.Receive([&](wire::ByteSource& in) { return request.DecodeHead(in); });
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    StartListRequest(session);
    socket.Receive([&](wire::ByteSource& in) { return request.DecodeTail(in); });
    CUserRecord& user = RequireListAccess(request.kCode, session, wire::kDefectTableCode);
    socket.SendStatus(wire::WireStatus::NoError);
    WriteListPage(socket, document, session, user, wire::kDefectTableCode, request.firstRow);
}
