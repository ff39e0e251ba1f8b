// The buttons of the list pages on the rows checked: record pages, new events, the defect tools,
// deletion after a confirm page, duplication, and users turned into customers and back.
//
// A row's check box carries its record id; only ids in decimal are taken, so a crafted form can
// neither smuggle text into an exchange nor name record 0. The confirm-delete page returns its
// ids as one "records" text, which is checked whole before anything is sent.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/ActionButtons.h"
#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageSupport.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/BulkMessages.h"
#include "wire/ByteStream.h"
#include "wire/FilterMessages.h"
#include "wire/ReportMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

using Code = wire::WireCommandCode;
using wire::WireStatus;

// One row per list page. The table code drives every later step, and the five codes stand in the
// order view, add, edit, delete, duplicate. HandleListAction finds them by position, both through
// the index of the clicked button in kListButtonTable and as buttons[0] to buttons[3], so a row in
// another order would run the wrong action.
const std::array<ListActionEntry, 8> ListActionCodes{{
    {Code::DefectListAction, wire::kDefectTableCode,
     {Code::LoadViewDefect, Code::LoadAddDefect, Code::LoadEditDefect, Code::ConfirmDeleteDefect,
      Code::DuplicateRecords}},
    {Code::UserListAction, wire::kUserTableCode,
     {Code::LoadViewUser, Code::LoadAddUser, Code::LoadEditUser, Code::ConfirmDeleteUser,
      Code::DuplicateRecords}},
    {Code::CustomerListAction, wire::kCustomerTableCode,
     {Code::LoadViewCust, Code::LoadAddCust, Code::LoadEditCust, Code::ConfirmDeleteCust,
      Code::DuplicateRecords}},
    {Code::ConfigListAction, wire::kTestConfigTableCode,
     {Code::LoadViewConfig, Code::LoadAddConfig, Code::LoadEditConfig, Code::ConfirmDeleteConfig,
      Code::DuplicateRecords}},
    {Code::ToDoListAction, wire::kTaskTableCode,
     {Code::LoadViewToDo, Code::LoadAddToDo, Code::LoadEditToDo, Code::ConfirmDeleteToDo,
      Code::DuplicateRecords}},
    {Code::GroupListAction, wire::kGroupTableCode,
     {Code::LoadViewGroup, Code::LoadAddGroup, Code::LoadEditGroup, Code::ConfirmDeleteGroup,
      Code::DuplicateRecords}},
    {Code::FilterListAction, wire::kFilterTableCode,
     {Code::LoadViewFilter, Code::LoadAddFilter, Code::LoadEditFilter, Code::ConfirmDeleteFilter,
      Code::DuplicateRecords}},
    {Code::ReportListAction, wire::kReportTableCode,
     {Code::LoadViewReport, Code::LoadAddReport, Code::LoadEditReport, Code::ConfirmDeleteReport,
      Code::DuplicateRecords}},
}};

namespace {

// The rows of the posted page to look at: its RecordsPerPage, or the default when that is absent
// or makes no sense.
int32_t RowsToLookAt(const GatewayRequest& request) {
    // The posted count sets how many SELnn names are looked up, so it is taken only from 1 to
    // kMaxRowsPerPage. Without the upper limit a form could ask for an endless run of lookups.
    if (const std::string* text = CGatewayApp::FindFormValue(request.formVariables, "RecordsPerPage")) {
        const int32_t asked = ParseDecimalText(*text);
        if (asked >= 1 && asked <= kMaxRowsPerPage) return asked;
    }
    return kDefaultRowsPerPage;
}

// Two digits at least, so row 7 is "SEL07" and row 100 is "SEL100". ListPageBuilder::ReceiveTable
// names the check boxes with the same "%02d"; if one changes without the other, ticked rows are no
// longer found.
std::string RowName(int32_t row) {
    char name[16];
    std::snprintf(name, sizeof name, "SEL%02d", static_cast<int>(row));
    return name;
}

// A table code's four characters ('dfct' gives "dfct").
std::string TableText(uint32_t table) {
    // The high byte comes first: 0x64666374 gives 0x64 'd', 0x66 'f', 0x63 'c', 0x74 't'.
    // ListTableCode turns such a text back into its code.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((table >> shift) & 0xFF);
    return text;
}

// The record word of a list's "Invalid record value" message; null for the defect word.
const char* RecordWord(uint32_t table) {
    // The defect table falls to the default on purpose of its caller, which then puts in
    // request.defectWord, because that word belongs to the request and is no constant.
    switch (table) {
        case wire::kUserTableCode: return "User";
        case wire::kCustomerTableCode: return "Customer";
        case wire::kTestConfigTableCode: return "Config";
        case wire::kTaskTableCode: return "Task";
        case wire::kGroupTableCode: return "User Group";
        case wire::kFilterTableCode: return "Filter";
        case wire::kReportTableCode: return "Report";
        default: return nullptr;
    }
}

// Null means that the command is not a list action. The pointer is into the constant table, so it
// stays good for the whole request.
const ListActionEntry* FindListActions(int commandIndex) {
    for (const ListActionEntry& entry : ListActionCodes) {
        if (static_cast<int>(entry.list) == commandIndex) return &entry;
    }
    return nullptr;
}

// The confirm-delete page: 0 when it was made, else the code of the error page made instead.
uint8_t MakeConfirmDeletePage(CGatewayApp& app, GatewayRequest& request, uint32_t cookie,
                              const std::vector<uint32_t>& ids, uint32_t table) {
    CPageTemplate page;
    // A failed load returns without a call to BuildErrorPage, just as ListPageBuilder::Build does.
    // The code handed back is nonzero, so callers know that the confirm page was not made.
    if (!app.LoadPageTemplate(request, "knweb_confirmdelete.htm", page)) {
        return static_cast<uint8_t>(WireStatus::MissingWebPage);
    }
    uint16_t mask = 0;
    // The permissions are fetched before anything is put into the page, as the links to the other
    // lists depend on them. A failure here ends in the error page for that status.
    if (const WireStatus status = FetchListPermissions(request, cookie, mask);
        status != WireStatus::NoError) {
        app.BuildErrorPage(request, StatusCode(status));
        return static_cast<uint8_t>(status);
    }
    // The ids travel through the browser as this one text, and HandleConfirmDelete reads them
    // again with ParseIdList. What JoinIds writes must therefore stay readable for that function.
    page.ReplaceText("%RLST%", JoinIds(ids));
    page.ReplaceAll("%TABL%", PageText(TableText(table)));
    PutListLinks(request, page, mask, cookie);
    CGatewayApp::SetPage(request, page);
    return static_cast<uint8_t>(WireStatus::NoError);
}

}  // namespace

// Goes through the rows from 1 up, so the ids come out in the order of the page. Rows with no
// value or with a refused one are passed over in silence, and an id posted twice is kept twice. An
// empty result means that nothing usable was ticked; the callers turn that into a message.
std::vector<uint32_t> CGatewayApp::CollectCheckedRows(const GatewayRequest& request) {
    const int32_t rows = RowsToLookAt(request);
    std::vector<uint32_t> ids;
    for (int32_t row = 1; row <= rows; ++row) {
        const std::string* value = FindFormValue(request.formVariables, RowName(row));
        uint32_t id = 0;
        if (value != nullptr && ParseRecordId(*value, id)) ids.push_back(id);
    }
    return ids;
}

// ---------------------------------------------------------------------------------------------
// The list actions

void CGatewayApp::HandleListAction(GatewayRequest& request) {
    // The command index names the list, and with it the table and the codes of the buttons.
    // Everything after this works from that row.
    const ListActionEntry* list = FindListActions(request.commandIndex);
    if (list == nullptr) {
        HandleUnsupportedCommand(request);
        return;
    }
    const bool defects = list->table == wire::kDefectTableCode;

    // The defect list's two small forms post to the same command.
    if (defects && FindFormValue(request.formVariables, "GotoDefectBtn") != nullptr) {
        GotoDefect(request);
        return;
    }
    if (defects && FindFormValue(request.formVariables, "UseFilterBtn") != nullptr) {
        // The values are dereferenced without a null check just below, so this test has to come
        // first. When it fails the handler returns at once and adds no page of its own.
        if (!RequireValues(*this, request, {"cookie", "filter"}, WireStatus::MissingParameters)) {
            return;
        }
        const uint32_t cookie = ParseCookieText(*FindFormValue(request.formVariables, "cookie"));
        const auto filter =
            static_cast<uint32_t>(ParseDecimalText(*FindFormValue(request.formVariables, "filter")));
        const WireStatus status = SendUseFilter(request, cookie, filter);
        if (status != WireStatus::NoError) {
            BuildErrorPage(request, StatusCode(status));
            return;
        }
        // The list is opened at row 1, as the row shown before need not exist under the new
        // filter.
        BuildDefectListPage(request, cookie, 1);
        return;
    }

    if (!RequireValues(*this, request, {"cookie"}, WireStatus::MissingParameters)) return;
    const uint32_t cookie = ParseCookieText(*FindFormValue(request.formVariables, "cookie"));

    // The button: the first list button clicked, then the buttons of this list alone.
    size_t slot = kListButtonTable.size();
    for (size_t i = 0; i < kListButtonTable.size(); ++i) {
        if (ImageClicked(request, kListButtonTable[i].inputName)) {
            slot = i;
            break;
        }
    }
    // Code{0} marks that no button is known yet. The clicked button's index is used directly on
    // list->buttons, so kListButtonTable may not have more entries than a row has codes.
    Code action = slot < kListButtonTable.size() ? list->buttons[slot] : Code{0};
    uint16_t eventType = 0;
    switch (list->table) {
        case wire::kUserTableCode:
            // The buttons that turn users into customers and back count only when no list button
            // was clicked. The report and defect cases below differ: there a click on one of their
            // own buttons replaces what was found before.
            if (action == Code{0} && ImageClicked(request, kMakeCustomerButton.inputName)) {
                action = Code::MakeCustomersFromUsers;
            }
            break;
        case wire::kCustomerTableCode:
            if (action == Code{0} && ImageClicked(request, kMakeUserButton.inputName)) {
                action = Code::MakeUsersFromCustomers;
            }
            break;
        case wire::kReportTableCode:
            if (ImageClicked(request, kRunReportButton.inputName)) action = Code::RunReport;
            break;
        case wire::kDefectTableCode:
            for (size_t i = 0; i < kDefectToolTable.size(); ++i) {
                if (ImageClicked(request, kDefectToolTable[i].inputName)) {
                    // The code is taken by the index of the button, so DefectToolCodes and
                    // kDefectToolTable must keep the same order and length.
                    action = DefectToolCodes[i];
                    break;
                }
            }
            // This runs after the tool buttons, so an event button wins if a form posts both.
            // kDefectEventTable is read with the index of kDefectEventButtons, and the two must
            // stay in step; its code tells the later page which event to add.
            for (size_t i = 0; i < kDefectEventButtons.size(); ++i) {
                if (ImageClicked(request, kDefectEventButtons[i].inputName)) {
                    action = Code::AddDefectAction;
                    eventType = kDefectEventTable[i].code;
                    break;
                }
            }
            break;
        default: break;
    }

    // View, add, edit and delete have different codes in each list, so they can't be cases of the
    // switch below and are compared by value first.
    const Code view = list->buttons[0];
    const Code add = list->buttons[1];
    const Code edit = list->buttons[2];
    const Code remove = list->buttons[3];

    if (action == Code{0}) return;  // no known button: the bare page
    if (action == view || action == edit) {
        // The record of the first row checked.
        const int32_t rows = RowsToLookAt(request);
        // An id of 0 means "none found yet" and keeps the loop going, which works because record 0
        // is never accepted. The loop relies on ParseRecordId leaving 0 behind when it refuses a
        // text. With a bad text in row 1 and 25 in row 2, record 25 is opened.
        uint32_t id = 0;
        std::string lastValue;
        for (int32_t row = 1; row <= rows && id == 0; ++row) {
            const std::string* value = FindFormValue(request.formVariables, RowName(row));
            if (value == nullptr) continue;
            if (!ParseRecordId(*value, id)) lastValue = *value;
        }
        if (id == 0) {
            const char* verb = action == edit ? "Edit" : "View";
            const char* word = RecordWord(list->table);
            // With "abc" as the last refused value, the edit button of the user list gives
            // "Invalid record value in Edit User: abc". When no box was ticked the text ends after
            // the colon and the space.
            request.message = std::string("Invalid record value in ") + verb + " " +
                              (word != nullptr ? word : request.defectWord) + ": " + lastValue;
            BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
            return;
        }
        OpenRecordPage(request, list->table, cookie, id, action == edit ? kEditMode : kViewMode);
        return;
    }
    if (action == add) {
        // A new record has no id yet, so 0 is passed along with kAddMode, and ticked rows play no
        // part.
        OpenRecordPage(request, list->table, cookie, 0, kAddMode);
        return;
    }
    if (action == remove) {
        // The status can be dropped, since the function has already made either the confirm page
        // or an error page.
        ConfirmDeleteSelection(request, cookie, list->table);
        return;
    }
    // These codes mean the same in whichever list they occur. A new code in one of the button
    // tables needs a case here too, or its click ends in the default and makes no page.
    switch (action) {
        case Code::DuplicateRecords: {
            // A nonzero status covers both an empty selection and a refused exchange. The message
            // is set or cleared inside the call, so it can go straight to the error page.
            const uint8_t status = SendDuplicateRecords(request, cookie, list->table);
            if (status != 0) {
                BuildErrorPage(request, status, request.message);
                return;
            }
            // The list is fetched anew from the server after the change, so the page is built from
            // the records as they are now.
            BuildRecordListPage(request, cookie, list->table, kRememberedRow);
            return;
        }
        case Code::MakeCustomersFromUsers:
        case Code::MakeUsersFromCustomers: {
            // The action goes over as one byte and is turned back into a Code in
            // SendSelectedRecords, so a code sent this way has to fit in eight bits.
            const uint8_t status = SendSelectedRecords(request, cookie, static_cast<uint8_t>(action));
            if (status != 0) {
                BuildErrorPage(request, status, request.message);
                return;
            }
            BuildRecordListPage(request, cookie, list->table, kRememberedRow);
            return;
        }
        case Code::AddDefectAction: {
            // An event may be added to several defects at once, so the whole selection is
            // collected here, unlike view and edit, which stop at the first usable row.
            const std::vector<uint32_t> ids = CollectCheckedRows(request);
            if (ids.empty()) {
                const std::string singular = LowerCase(request.defectWord);
                request.message = "Please select one more more " +
                                  LowerCase(request.defectWordPlural) +
                                  " by clicking the check boxes in the " + singular +
                                  " list before clicking a " + singular + " action button.";
                BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
                return;
            }
            BuildNewDefectEventPage(request, cookie, ids, kFirstSubView, kFirstReportedBy, kAddMode,
                                    eventType, kNextCommandDefects, kAddMode);
            return;
        }
        case Code::ConfirmMerge: ConfirmMergeSelection(request, cookie); return;
        case Code::LoadFind: BuildFindPage(request, cookie); return;
        case Code::NumberDefects: NumberSelectedDefects(request, cookie); return;
        case Code::LoadRenumberDefects: BuildRenumberPage(request, cookie); return;
        case Code::RunReport: BuildRunReportPage(request, cookie, false); return;
        default: return;
    }
}

// Joins a table code to the page that shows one of its records. The mode passes through unchanged,
// and recordId is 0 when the mode is kAddMode. A table added to ListActionCodes needs a case here,
// or its view, add and edit buttons end as unsupported commands.
void CGatewayApp::OpenRecordPage(GatewayRequest& request, uint32_t tableCode, uint32_t cookie,
                                 uint32_t recordId, uint8_t mode) {
    switch (tableCode) {
        case wire::kDefectTableCode:
            BuildDefectPage(request, cookie, recordId, kFirstSubView, kFirstReportedBy, kNoHistory,
                            kNextCommandDefects, mode);
            return;
        case wire::kUserTableCode: BuildUserPage(request, cookie, recordId, kFirstSubView, mode); return;
        case wire::kCustomerTableCode:
            BuildCustomerPage(request, cookie, recordId, kFirstSubView, mode);
            return;
        case wire::kTestConfigTableCode:
            BuildTestConfigPage(request, cookie, recordId, kFirstSubView, mode);
            return;
        case wire::kGroupTableCode:
            BuildUserGroupPage(request, cookie, recordId, kFirstSubView, mode);
            return;
        case wire::kTaskTableCode: BuildToDoPage(request, cookie, recordId, kFirstSubView, mode); return;
        // The filter page is opened on its first restriction, where the other record pages take a
        // sub view.
        case wire::kFilterTableCode:
            BuildFilterPage(request, cookie, recordId, static_cast<int>(wire::kFirstFilterRestriction),
                            mode);
            return;
        case wire::kReportTableCode:
            // A new report starts with the choice of its type; a stored one is of its own type.
            if (mode == kAddMode) {
                BuildNewReportPage(request, cookie);
            } else {
                BuildReportPage(request, cookie, recordId, mode, wire::kDetailReport);
            }
            return;
        default: HandleUnsupportedCommand(request); return;
    }
}

// ---------------------------------------------------------------------------------------------
// Deleting after the confirm page

uint8_t CGatewayApp::ConfirmDeleteSelection(GatewayRequest& request, uint32_t cookie,
                                            uint32_t tableCode) {
    // Nothing is deleted at this stage. The ids are only written into the confirm page, and the
    // delete request goes out when that page is posted to HandleConfirmDelete.
    const std::vector<uint32_t> ids = CollectCheckedRows(request);
    if (ids.empty()) {
        request.message = NoRowsChecked("delete");
        BuildErrorPage(request, StatusCode(WireStatus::GatewayError), request.message);
        return static_cast<uint8_t>(WireStatus::GatewayError);
    }
    return MakeConfirmDeletePage(*this, request, cookie, ids, tableCode);
}

int CGatewayApp::BuildConfirmDeletePage(GatewayRequest& request, uint32_t cookie,
                                        const std::vector<uint32_t>& recordIds, uint32_t tableCode) {
    // The result is turned round: the helper gives 0 for success, while this method, like the
    // other page builders that return int, gives 1 when the page was made and 0 when it was not.
    return MakeConfirmDeletePage(*this, request, cookie, recordIds, tableCode) == 0 ? 1 : 0;
}

// Checks in a fixed order: a known button, the three values, then the table and the ids as a
// whole. Only after that may the delete request go out, so a form that fails one check changes
// nothing.
void CGatewayApp::HandleConfirmDelete(GatewayRequest& request) {
    // Cancel wins when a page posts both.
    const bool cancel = FindFormValue(request.formVariables, "CancelBtn") != nullptr;
    if (!cancel && FindFormValue(request.formVariables, "OKBtn") == nullptr) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    // Cancel needs these values as well, because it leads back to the list of the same table.
    if (!RequireValues(*this, request, {"cookie", "records", "table"}, WireStatus::MissingParameters)) {
        return;
    }
    const uint32_t cookie = ParseCookieText(*FindFormValue(request.formVariables, "cookie"));
    const uint32_t table = ListTableCode(*FindFormValue(request.formVariables, "table"));
    std::vector<uint32_t> ids;
    const std::string& records = *FindFormValue(request.formVariables, "records");
    // ListTableCode gives 0 for a table it does not know. One bad entry in the id text refuses the
    // whole text, so a part of a selection is not deleted on its own.
    if (table == 0 || !ParseIdList(records, kNoByteLimit, ids)) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
        return;
    }
    // Cancel skips the exchange and nothing else; both ways end on the same list page.
    if (!cancel) {
        const uint8_t status = SendDeleteRecords(request, cookie, ids, table);
        if (status != 0) {
            BuildErrorPage(request, status, request.message);
            return;
        }
    }
    BuildRecordListPage(request, cookie, table, kRememberedRow);
}

// ---------------------------------------------------------------------------------------------
// Exchanges

uint8_t CGatewayApp::SendDeleteRecords(GatewayRequest& request, uint32_t cookie,
                                       const std::vector<uint32_t>& recordIds, uint32_t tableCode) {
    // The status becomes a plain byte for the callers, which test it against 0, so this depends on
    // WireStatus::NoError being 0.
    return static_cast<uint8_t>(
        StatusExchange(request, wire::DeleteRecordsRequest{cookie, tableCode, recordIds}));
}

uint8_t CGatewayApp::SendDuplicateRecords(GatewayRequest& request, uint32_t cookie, uint32_t tableCode) {
    // Cleared first, so that text left from an earlier step can't appear on the error page that
    // the caller builds from this message.
    request.message.clear();
    const std::vector<uint32_t> ids = CollectCheckedRows(request);
    // An empty selection never reaches the server. It comes back as GatewayError with the reason
    // in request.message.
    if (ids.empty()) {
        request.message = NoRowsChecked("duplicate");
        return static_cast<uint8_t>(WireStatus::GatewayError);
    }
    return static_cast<uint8_t>(
        StatusExchange(request, wire::DuplicateRecordsRequest{cookie, tableCode, ids}));
}

uint8_t CGatewayApp::SendSelectedRecords(GatewayRequest& request, uint32_t cookie, uint8_t code) {
    request.message.clear();
    const std::vector<uint32_t> ids = CollectCheckedRows(request);
    if (ids.empty()) {
        request.message = NoRowsChecked("command");
        return static_cast<uint8_t>(WireStatus::GatewayError);
    }
    // Fills and sends either request type. It is generic because the two share no base here, but
    // both must have the members cookie and recordIds. Neither is given a table, as the command
    // itself says which records are meant.
    const auto send = [&](auto ask) {
        ask.cookie = cookie;
        ask.recordIds = ids;
        return static_cast<uint8_t>(StatusExchange(request, ask));
    };
    switch (static_cast<Code>(code)) {
        case Code::MakeCustomersFromUsers: return send(wire::MakeCustomersFromUsersRequest{});
        case Code::MakeUsersFromCustomers: return send(wire::MakeUsersFromCustomersRequest{});
        // No other command of the checked rows goes without a table.
        default: return static_cast<uint8_t>(WireStatus::InvalidParameters);
    }
}
