// The list pages' buttons against a scripted server: which rows count as checked, which button
// counts, the exchange and page each leads to, and the confirm-delete page with its OK and Cancel.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/GatewayApp.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "tests/gateway/ScriptedSite.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/DefectToolMessages.h"
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;
using Code = wire::WireCommandCode;
using Script = ScriptedCase::Script;

// Templates that show which page was made and with what.
class ActionSite : public ScriptedSite {
public:
    // The templates print little more than the marks the tests compare. %TABL% stands twice in the
    // confirm page to show that a mark is filled at each place, not just the first.
    ActionSite() : ScriptedSite(kUrl) {
        Template("knweb_confirmdelete.htm",
                 "CONFIRM records=%RLST% table=%TABL% again=%TABL% cookie=%COOK% url=%CGIB% "
                 "lists=[%LSTS%]");
        Template("knweb_defects.htm", "LIST dfct");
        Template("knweb_users.htm", "LIST user");
        Template("knweb_customers.htm", "LIST cust");
        Template("knweb_testconfigs.htm", "LIST scfg");
        Template("knweb_editdefect.htm", "DEFECT record=%RNUM% tab=%SUBV% entry=%RIDX% mode=%MODE%");
        Template("knweb_editdefectfix.htm",
                 "FIX record=%RNUM% mode=%MODE% back=%CMOD% next=%NEXT% tab=%SUBV% entry=%RIDX%");
    }
};

// An empty list is enough, since the list templates print only their name. The flag has to fit the
// list asked for: true for defects, false for the others.
wire::ListReply ListOf(bool defects) {
    wire::ListReply reply;
    reply.defects = defects;
    return reply;
}

// The whole reply is this one byte: for the bulk commands nothing follows the status.
FakeKorrinServer::Bytes StatusByte(WireStatus status) { return {static_cast<uint8_t>(status)}; }

// The request of the bulk commands: the code, the cookie, the table when there is one (0: none),
// the count and the ids.
FakeKorrinServer::Bytes IdsRequest(Code code, uint32_t table, const std::vector<uint32_t>& ids) {
    // The fields are laid out one by one, apart from the program's own request types, so a change
    // to their layout shows as a mismatch. Numbers go out low byte first: cookie 0030ed76 becomes
    // 76 ED 30 00.
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(code));
    sink.WriteU32(kCookie);
    // The commands that turn users into customers or back carry no table, so here 0 has to leave
    // the field out, not send four zero bytes.
    if (table != 0) sink.WriteU32(table);
    sink.WriteU32(static_cast<uint32_t>(ids.size()));
    for (const uint32_t id : ids) sink.WriteU32(id);
    return sink.Take();
}

// The answer to this request is a bare mask of two bytes, low byte first, without a status in
// front, so the tests give it as raw bytes.
FakeKorrinServer::Bytes ListPermissionsRequest() {
    return FakeKorrinServer::EncodeRequest(wire::GetListPermissionsRequest{kCookie});
}

// A defect page reply that holds what the request asked for.
void ExpectDefectPage(FakeKorrinServer& server, uint32_t record, uint8_t mode) {
    const wire::LoadEditDefectRequest load{kCookie, record, 1, 0, mode};
    // The number and the reporter only make the reply complete. The template prints the record,
    // tab, entry and mode, and those are what the cases compare.
    wire::LoadEditDefectReply reply;
    reply.withEntry = true;
    reply.number = "12";
    reply.reportedBy = {"first"};
    server.Expect(load).Reply(reply);
}

// Works without a site or a server, because collecting the rows needs nothing but the form
// variables.
std::vector<uint32_t> Collect(const std::string& form) {
    MemoryCgiContext context;
    GatewayRequest request(context);
    CGatewayApp::ParseFormData(form, request.formVariables);
    return CGatewayApp::CollectCheckedRows(request);
}

TEST(GatewayListActionsTest, CheckedRowsAreTheDecimalIdsOfTheRowsOnThePage) {
    // A row's field is SEL and the row number with at least two digits, so SEL1 and SEL001 are no
    // rows while SEL100 is. The number is the place on the page and the value is the record id:
    // "SEL100=5" gives 5. Rows beyond RecordsPerPage are ignored, even when they were posted.
    const struct {
        const char* form;
        // Ids are unsigned 32-bit numbers other than 0. A negative text stands for the id with the
        // same bits: -13 is 4294967296 - 13 = 4294967283. Below -2^31 or from 2^32 up a value is
        // passed over. "+9" is decoded to a blank and 9, which is refused like "%209".
        std::vector<uint32_t> ids;
    } cases[] = {
        {"SEL03=3&SEL07=7", {3, 7}},
        {"SEL07=7&SEL03=3", {3, 7}},  // row order, not posting order
        {"RecordsPerPage=5&SEL03=3&SEL07=7", {3}},
        {"SEL20=20&SEL21=21", {20}},
        // Outside 1 to 999 the page is taken to show the default 20 rows.
        {"RecordsPerPage=1000&SEL20=20&SEL21=21", {20}},
        {"RecordsPerPage=0&SEL20=20&SEL21=21", {20}},
        {"RecordsPerPage=-5&SEL20=20&SEL21=21", {20}},
        {"RecordsPerPage=&SEL20=20&SEL21=21", {20}},
        {"RecordsPerPage=999&SEL21=21&SEL999=999&SEL1000=1000", {21, 999}},
        {"RecordsPerPage=100&SEL100=5", {5}},
        {"recordsperpage=2&sel01=1&SEL02=2&SEL03=3", {1, 2}},
        // A value that is not a record id in decimal is passed over.
        {"SEL01=7x&SEL02=8", {8}},
        {"SEL01=0&SEL02=+9&SEL03=-0&SEL04=%209&SEL05=&SEL06=6", {6}},
        // A mirror item's id above 2^31 is written, and so read back, as a negative number.
        {"SEL01=-13&SEL02=-2147483649&SEL03=--1", {4294967283u}},
        {"SEL01=4294967296&SEL02=4294967295&SEL03=00000000012&SEL04=99999999999", {4294967295u, 12}},
        {"SEL1=1&SEL001=1", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Collect(c.form), c.ids) << c.form;
}

// The confirm page's OK: the ids of "records" go in one DeleteRecords, then the list at the row the
// server remembers.
TEST(GatewayListActionsTest, ConfirmDeleteSendsTheIdsThenShowsTheRememberedRow) {
    ActionSite site;
    FakeKorrinServer server;
    // The bytes are the command, the cookie, the table "dfct" as a number with its low byte first,
    // the count 2 and the ids 12 and 15. The form's "12,,15," has empty pieces, and these add
    // nothing to the count.
    server.ExpectBytes(ParseHexText("CF 76 ED 30 00 74 63 66 64 02 00 00 00 0C 00 00 00 0F 00 00 00"))
        .ReplyBytes(StatusByte(WireStatus::NoError));
    // In the list request the table comes before the cookie, the other way round from the
    // deletion. The last four bytes, all FF, ask for the remembered row.
    server.ExpectBytes(ParseHexText("1D 74 63 66 64 76 ED 30 00 FF FF FF FF")).Reply(ListOf(true));
    size_t connections = 0;
    const std::string page = site.Run(
        "command=ConfirmDelete&cookie=0030ed76&records=12%2C%2C15%2C&table=dfct&OKBtn=OK", server,
        &connections);
    // The exchange is checked before the page, so a wrong request is reported as such and not just
    // as a wrong page.
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page, "LIST dfct");
}

TEST(GatewayListActionsTest, ConfirmDeleteRefusesWhatItCannotSend) {
    ActionSite site;
    // The text ends at "records=", so each case adds only its ids.
    const std::string base = "command=ConfirmDelete&cookie=0030ed76&table=user&OKBtn=OK&records=";
    std::string many;
    // Each id is followed by a comma, also the last. That comma adds no id, so this text is
    // accepted with 999 ids, and the case that appends 1000 goes over the limit.
    for (int i = 1; i <= 999; ++i) many += std::to_string(i) + "%2C";
    std::vector<uint32_t> manyIds;
    for (uint32_t i = 1; i <= 999; ++i) manyIds.push_back(i);

    // A successful deletion is followed by the list of the same table; the list's reply then makes
    // the page.
    const Script deletedThenList = [](FakeKorrinServer& s) {
        s.ExpectBytes(IdsRequest(Code::DeleteRecords, wire::kUserTableCode, {3}))
            .ReplyBytes(StatusByte(WireStatus::NoError));
        s.Expect(wire::RecordListRequest{wire::kUserTableCode, kCookie, kRemembered}).Reply(ListOf(false));
    };
    // Cancel skips the deletion and asks only for the list, so a DeleteRecords sent by mistake
    // would not match the script.
    const Script listOnly = [](FakeKorrinServer& s) {
        s.Expect(wire::RecordListRequest{wire::kUserTableCode, kCookie, kRemembered}).Reply(ListOf(false));
    };
    // A case without a script must not reach the server. One bad piece refuses the whole text:
    // "0,3" deletes nothing, unlike the checked rows of a list, where a bad value is passed over.
    // Page 2 is for a field that is absent or empty, page 10 for one that is wrong. With neither
    // button the page is 10 even without records, so the button is looked at before the records
    // are asked for.
    RunScriptedCases(site, {
        {"one id", (base + "3").c_str(), deletedThenList, "LIST user"},
        {"999 ids", (base + many).c_str(),
         [&](FakeKorrinServer& s) {
             // All 999 ids go in one request, not in several smaller ones.
             s.ExpectBytes(IdsRequest(Code::DeleteRecords, wire::kUserTableCode, manyIds))
                 .ReplyBytes(StatusByte(WireStatus::NoError));
             s.Expect(wire::RecordListRequest{wire::kUserTableCode, kCookie, kRemembered})
                 .Reply(ListOf(false));
         },
         "LIST user"},
        {"1000 ids", (base + many + "1000").c_str(), nullptr, site.ErrorPage(10)},
        {"a semicolon", (base + "1%2C2%3B3").c_str(), nullptr, site.ErrorPage(10)},
        {"commas alone", (base + "%2C%2C").c_str(), nullptr, site.ErrorPage(10)},
        {"record 0", (base + "0%2C3").c_str(), nullptr, site.ErrorPage(10)},
        {"beyond 32 bits", (base + "4294967296").c_str(), nullptr, site.ErrorPage(10)},
        {"a blank", (base + "3+").c_str(), nullptr, site.ErrorPage(10)},
        {"no list table",
         "command=ConfirmDelete&cookie=0030ed76&table=abcd&OKBtn=OK&records=3", nullptr,
         site.ErrorPage(10)},
        {"a table text too short",
         "command=ConfirmDelete&cookie=0030ed76&table=use&OKBtn=OK&records=3", nullptr,
         site.ErrorPage(10)},
        {"a longer table text counts by its first four",
         "command=ConfirmDelete&cookie=0030ed76&table=users&OKBtn=OK&records=3", deletedThenList,
         "LIST user"},
        {"cancel sends nothing",
         "command=ConfirmDelete&cookie=0030ed76&table=user&CancelBtn=Cancel&records=3", listOnly,
         "LIST user"},
        {"cancel wins over OK",
         "command=ConfirmDelete&cookie=0030ed76&table=user&OKBtn=OK&CancelBtn=Cancel&records=3",
         listOnly, "LIST user"},
        {"neither button", "command=ConfirmDelete&cookie=0030ed76&table=user&records=3", nullptr,
         site.ErrorPage(10)},
        {"neither button nor records", "command=ConfirmDelete&cookie=0030ed76&table=user", nullptr,
         site.ErrorPage(10)},
        {"no cookie", "command=ConfirmDelete&table=user&OKBtn=OK&records=3", nullptr,
         site.ErrorPage(2)},
        {"empty records", "command=ConfirmDelete&cookie=0030ed76&table=user&OKBtn=OK&records=",
         nullptr, site.ErrorPage(2)},
        {"no table on cancel",
         "command=ConfirmDelete&cookie=0030ed76&CancelBtn=Cancel&records=3", nullptr,
         site.ErrorPage(2)},
        {"the server refuses", (base + "3").c_str(),
         [](FakeKorrinServer& s) {
             // After a refusal no list is asked for; the status alone leads to the error page.
             s.ExpectBytes(IdsRequest(Code::DeleteRecords, wire::kUserTableCode, {3}))
                 .ReplyBytes(StatusByte(WireStatus::SecurityError));
         },
         site.ErrorPage(5)},
        {"no status", (base + "3").c_str(),
         [](FakeKorrinServer& s) {
             // The connection closes before a status byte. Whether the records are gone is then
             // unknown, and the page is that of a reply that did not come.
             s.ExpectBytes(IdsRequest(Code::DeleteRecords, wire::kUserTableCode, {3})).Close();
         },
         site.ErrorPage(9)},
    });
}

// The defect list's view, add and edit open the defect page; its event buttons the new event page
// for every checked defect.
TEST(GatewayListActionsTest, DefectListButtonsOpenTheirPages) {
    ActionSite site;
    const std::string form = "command=DefectListAction&cookie=0030ed76&";
    // A browser sends the click on an image button as a name ending in ".x" with a coordinate, so
    // the name counts and not its value. View and edit take the first valid id in row order; add
    // ignores the checked row and uses record 0. When no id is valid, the message ends with the
    // text of the field, "7x", or with nothing when no row was checked.
    RunScriptedCases(site, {
        {"view takes the first row checked", (form + "listaction_view.x=3&SEL02=5&SEL05=9").c_str(),
         [](FakeKorrinServer& s) { ExpectDefectPage(s, 5, wire::kDefectModeView); },
         "DEFECT record=5 tab=1 entry=1 mode=2"},
        {"edit passes over a value that is no id",
         (form + "listaction_edit.x=3&SEL01=7x&SEL02=8").c_str(),
         [](FakeKorrinServer& s) { ExpectDefectPage(s, 8, wire::kDefectModeEdit); },
         "DEFECT record=8 tab=1 entry=1 mode=1"},
        {"add opens a new defect", (form + "listaction_add.x=3&SEL01=4").c_str(),
         [](FakeKorrinServer& s) { ExpectDefectPage(s, 0, wire::kDefectModeAdd); },
         "DEFECT record=0 tab=1 entry=1 mode=0"},
        {"view without a row", (form + "listaction_view.x=3").c_str(), nullptr,
         site.ErrorPage(15, "Invalid record value in View DEFECT: ")},
        {"view of a row that is no id", (form + "listaction_view.x=3&SEL01=7x").c_str(), nullptr,
         site.ErrorPage(15, "Invalid record value in View DEFECT: 7x")},
        {"an event button over a list button",
         (form + "listaction_delete.x=1&listaction_fix.x=2&SEL01=7&SEL03=9").c_str(),
         [](FakeKorrinServer& s) {
             // The request carries event type 3 and every checked id, and the same type in the
             // reply belongs to the fix page. The page carries both ids on as "7,9".
             wire::AddDefectActionReply reply;
             reply.recordIds = {7, 9};
             reply.fields.eventType = 3;
             s.Expect(wire::AddDefectActionRequest{kCookie, 3, {7, 9}}).Reply(reply);
         },
         "FIX record=7,9 mode=0 back=0 next=Defects tab=1 entry=1"},
        {"an event button without a row", (form + "listaction_comment.x=1").c_str(), nullptr,
         site.ErrorPage(15, "Please select one more more defects by clicking the check boxes in the "
                            "defect list before clicking a defect action button.")},
        {"no cookie", "command=DefectListAction&listaction_view.x=3&SEL01=5", nullptr,
         site.ErrorPage(2)},
        {"an empty cookie", "command=DefectListAction&cookie=&listaction_view.x=3&SEL01=5", nullptr,
         site.ErrorPage(2)},
        {"no known button", (form + "listaction_makeuser.x=1&SEL01=5").c_str(), nullptr,
         CGatewayApp::BareErrorPage("")},
    });
}

// On the defect list a tool counts over a list button, and an event button over a tool.
TEST(GatewayListActionsTest, DefectToolsAndEventsTakeOverTheListButtons) {
    ActionSite site;
    // These two pages are used by this test alone, so they are added here and not for the whole
    // site.
    site.Template("knweb_finddefects.htm", "FIND");
    site.Template("knweb_editdefectclose.htm", "CLOSE record=%RNUM% next=%NEXT%");
    const std::string form = "command=DefectListAction&cookie=0030ed76&";
    // Each case posts two buttons at once, and the script allows only the exchange of the one that
    // must win. Find asks just for the list permissions and sends no ids, though a row is checked.
    RunScriptedCases(site, {
        {"number over edit", (form + "listaction_edit.x=1&listaction_number.x=1&SEL01=7&SEL02=9").c_str(),
         [](FakeKorrinServer& s) {
             s.Expect(wire::NumberDefectsRequest{kCookie, {7, 9}})
                 .ReplyBytes(StatusByte(WireStatus::NoError));
             // Numbering ends on the list at the remembered row, so the user comes back to the
             // same place after the change.
             s.Expect(wire::DefectsRequest{kCookie, kRemembered}).Reply(ListOf(true));
         },
         "LIST dfct"},
        {"find over delete", (form + "listaction_delete.x=1&listaction_find.x=1&SEL01=7").c_str(),
         [](FakeKorrinServer& s) { s.ExpectBytes(ListPermissionsRequest()).ReplyBytes({0x01, 0x00}); },
         "FIND"},
        {"close over number", (form + "listaction_number.x=1&listaction_close.x=1&SEL01=7").c_str(),
         [](FakeKorrinServer& s) {
             // Type 5 belongs to the close page, as 3 does to the fix page above.
             wire::AddDefectActionReply reply;
             reply.recordIds = {7};
             reply.fields.eventType = 5;
             s.Expect(wire::AddDefectActionRequest{kCookie, 5, {7}}).Reply(reply);
         },
         "CLOSE record=7 next=Defects"},
    });
}

// The defect words of the site go into the messages: as they are in the invalid record message,
// in lower case in the event button's.
TEST(GatewayListActionsTest, MessagesNameTheSitesDefectWords) {
    ActionSite site;
    // The words are stored under port 99, the port this site uses, and with capitals, so the lower
    // case in the second message must come from the program.
    site.SetText(GatewayTestSite::PortKey(99), "Defect", "Bug,Bugs");
    const std::string form = "command=DefectListAction&cookie=0030ed76&";
    RunScriptedCases(site, {
        {"edit", (form + "listaction_edit.x=3&SEL01=0").c_str(), nullptr,
         site.ErrorPage(15, "Invalid record value in Edit Bug: 0")},
        {"estimate", (form + "listaction_estimate.x=1").c_str(), nullptr,
         site.ErrorPage(15, "Please select one more more bugs by clicking the check boxes in the bug "
                            "list before clicking a bug action button.")},
    });
}

TEST(GatewayListActionsTest, DefectListGoToAndFilterForms) {
    ActionSite site;
    // Posting listaction_delete.x and a checked row along with the go-to button shows that the
    // go-to button wins. The filter button belongs to the defect list only; on the user list the
    // same field is no known button and gives the bare page.
    RunScriptedCases(site, {
        {"go to a defect by number",
         "command=DefectListAction&GotoDefectBtn=Go&cookie=0030ed76&defectnumber=12"
         "&action=LoadEditDefect&listaction_delete.x=1&SEL01=3",
         [](FakeKorrinServer& s) {
             // The user types the defect's number, but the pages work with record ids, so the
             // server has to turn 12 into 7 before the defect page can be asked for.
             s.Expect(wire::DefectIDToRecordIDRequest{kCookie, 12}).Reply(wire::RecordIdReply{7});
             ExpectDefectPage(s, 7, wire::kDefectModeEdit);
         },
         "DEFECT record=7 tab=1 entry=1 mode=1"},
        {"use a filter", "command=DefectListAction&UseFilterBtn=Use&cookie=0030ed76&filter=4",
         [](FakeKorrinServer& s) {
             s.Expect(wire::UseFilterRequest{kCookie, 4}).ReplyBytes(StatusByte(WireStatus::NoError));
             // After a change of filter the list starts at row 1 and not at the remembered row.
             s.Expect(wire::DefectsRequest{kCookie, 1}).Reply(ListOf(true));
         },
         "LIST dfct"},
        {"a filter the server refuses",
         "command=DefectListAction&UseFilterBtn=Use&cookie=0030ed76&filter=4",
         [](FakeKorrinServer& s) {
             // When the filter is refused, no list is asked for, so the old list is not shown as
             // if it were filtered.
             s.Expect(wire::UseFilterRequest{kCookie, 4}).ReplyBytes(StatusByte(WireStatus::NotLoggedIn));
         },
         site.ErrorPage(16)},
        {"no filter", "command=DefectListAction&UseFilterBtn=Use&cookie=0030ed76&filter=", nullptr,
         site.ErrorPage(2)},
        {"the other lists have no filter form",
         "command=UserListAction&UseFilterBtn=Use&cookie=0030ed76&filter=4", nullptr,
         CGatewayApp::BareErrorPage("")},
    });
}

TEST(GatewayListActionsTest, OtherListsButtons) {
    ActionSite site;
    const std::string users = "command=UserListAction&cookie=0030ed76&";
    const std::string customers = "command=CustomerListAction&cookie=0030ed76&";
    const std::string duplicateMessage =
        "Please select one more more records by clicking the check boxes in the list before clicking "
        "the duplicate button.";
    // The order of the buttons differs from the defect list's: here edit wins over make-customer,
    // and the conversion is not sent. Run report, however, wins over delete on the report list. A
    // button is known only on its own list, so make-user on the user list gives the bare page.
    RunScriptedCases(site, {
        {"duplicate, then the remembered row", (users + "listaction_duplicate.x=1&SEL01=3&SEL04=6").c_str(),
         [](FakeKorrinServer& s) {
             // All checked ids go in one request, in row order, with the table of the list they
             // were checked on.
             s.ExpectBytes(IdsRequest(Code::DuplicateRecords, wire::kUserTableCode, {3, 6}))
                 .ReplyBytes(StatusByte(WireStatus::NoError));
             s.Expect(wire::RecordListRequest{wire::kUserTableCode, kCookie, kRemembered})
                 .Reply(ListOf(false));
         },
         "LIST user"},
        {"duplicate without a row", (users + "listaction_duplicate.x=1").c_str(), nullptr,
         site.ErrorPage(15, duplicateMessage)},
        {"duplicate the server refuses",
         "command=ConfigListAction&cookie=0030ed76&listaction_duplicate.x=1&SEL01=3",
         [](FakeKorrinServer& s) {
             // The table follows the command, here the test configurations, and a refusal ends the
             // exchange before any list is read.
             s.ExpectBytes(IdsRequest(Code::DuplicateRecords, wire::kTestConfigTableCode, {3}))
                 .ReplyBytes(StatusByte(WireStatus::SecurityError));
         },
         site.ErrorPage(5)},
        {"users to customers", (users + "listaction_makecustomer.x=1&SEL02=4").c_str(),
         [](FakeKorrinServer& s) {
             // The command itself says which way the records go, so no table is sent. The page
             // afterwards is the list the button was on, the users, and not the new customers.
             s.ExpectBytes(IdsRequest(Code::MakeCustomersFromUsers, 0, {4}))
                 .ReplyBytes(StatusByte(WireStatus::NoError));
             s.Expect(wire::RecordListRequest{wire::kUserTableCode, kCookie, kRemembered})
                 .Reply(ListOf(false));
         },
         "LIST user"},
        {"customers to users", (customers + "listaction_makeuser.x=1&SEL01=4").c_str(),
         [](FakeKorrinServer& s) {
             s.ExpectBytes(IdsRequest(Code::MakeUsersFromCustomers, 0, {4}))
                 .ReplyBytes(StatusByte(WireStatus::NoError));
             // Here too the user stays on the list the button was on, which for this direction is
             // the customers.
             s.Expect(wire::RecordListRequest{wire::kCustomerTableCode, kCookie, kRemembered})
                 .Reply(ListOf(false));
         },
         "LIST cust"},
        {"customers to users without a row", (customers + "listaction_makeuser.x=1").c_str(), nullptr,
         site.ErrorPage(15, "Please select one more more records by clicking the check boxes in the "
                            "list before clicking the command button.")},
        {"a list button over make-customer", (users + "listaction_makecustomer.x=1&listaction_edit.x=1").c_str(),
         nullptr, site.ErrorPage(15, "Invalid record value in Edit User: ")},
        {"make-user on the user list is no button", (users + "listaction_makeuser.x=1&SEL01=4").c_str(),
         nullptr, CGatewayApp::BareErrorPage("")},
        {"the report list's view asks for the definition's page",
         "command=ReportListAction&cookie=0030ed76&listaction_view.x=1&SEL01=4",
         [](FakeKorrinServer& s) {
             // After the command and the cookie comes the id 4 of the checked row. The refusal is
             // enough to show which page was asked for, so no whole definition has to be scripted.
             s.ExpectBytes(ParseHexText("5C 76 ED 30 00 04 00 00 00 02 01 00"))
                 .ReplyBytes(StatusByte(WireStatus::RecordNotFound));
         },
         site.ErrorPage(6)},
        {"the workbook's view asks for the task's page",
         "command=ToDoListAction&cookie=0030ed76&listaction_view.x=1&SEL01=4",
         [](FakeKorrinServer& s) {
             s.ExpectBytes(ParseHexText("3E 76 ED 30 00 04 00 00 00 02"))
                 .ReplyBytes(StatusByte(WireStatus::RecordNotFound));
         },
         site.ErrorPage(6)},
        {"run report over a list button",
         "command=ReportListAction&cookie=0030ed76&listaction_delete.x=1&listaction_runreport.x=1&SEL01=2",
         [](FakeKorrinServer& s) {
             // After the cookie come the number 1 and the checked id 2, four bytes each. The
             // delete button posted with it must cause no exchange of its own.
             s.ExpectBytes(ParseHexText("6F 76 ED 30 00 01 00 00 00 02 00 00 00"))
                 .ReplyBytes(StatusByte(WireStatus::SecurityError));
         },
         site.ErrorPage(5)},
        {"the customer list's edit names its records",
         (customers + "listaction_edit.x=1&SEL01=abc").c_str(), nullptr,
         site.ErrorPage(15, "Invalid record value in Edit Customer: abc")},
    });
}

// Delete of checked rows: the confirm page names them and the table, and carries the table
// buttons of the mask that came in place of a status byte.
TEST(GatewayListActionsTest, DeleteShowsTheConfirmPage) {
    ActionSite site;
    const std::string form =
        "command=DefectListAction&cookie=0030ed76&listaction_delete.x=1&SEL01=12&SEL02=15&SEL04=20";
    FakeKorrinServer server;
    // The mask 0x41 has bits 0 and 6 set and arrives low byte first. As the checks at the end
    // show, it yields the defect and report buttons, but not the user button.
    server.ExpectBytes(ListPermissionsRequest()).ReplyBytes({0x41, 0x00});
    size_t connections = 0;
    const std::string page = site.Run(form, server, &connections);
    EXPECT_EQ(server.Finish(), "");

    MemoryCgiContext context;
    GatewayRequest request(context);
    // The expected buttons come from the same function the page uses, called on a request without
    // a cookie or settings. Marks still in its text are filled by hand below, as the page would
    // fill them.
    const std::string lists = CGatewayApp::FormatListButtons(request, 0x41);
    std::string filled = lists;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"%CGIB%", kUrl}, {"%COOK%", "0030ed76"}}) {
        // Each search starts again from the front, and the loop ends because neither the URL nor
        // the cookie contains the mark it replaces.
        for (size_t at = filled.find(from); at != std::string::npos; at = filled.find(from)) {
            filled.replace(at, from.size(), to);
        }
    }
    EXPECT_EQ(page, "CONFIRM records=12,15,20 table=dfct again=dfct cookie=0030ed76 url=/cgi-bin/kncgi "
                    "lists=[" + filled + "]");
    // The comparison above cannot notice a fault inside FormatListButtons, since both sides use
    // it. These three checks look at the buttons themselves.
    EXPECT_NE(filled.find("table=dfct"), std::string::npos);
    EXPECT_NE(filled.find("table=rprt"), std::string::npos);
    EXPECT_EQ(filled.find("table=user"), std::string::npos);
}

// The list permission mask has no status byte in front: one byte then the end is a refusal, none
// at all a reply that did not come; a page is made only from the two bytes of a mask.
TEST(GatewayListActionsTest, ConfirmPageTakesOnlyAMaskThatCame) {
    ActionSite site;
    const std::string form = "command=UserListAction&cookie=0030ed76&listaction_delete.x=1&SEL01=3";
    const std::string deleteMessage =
        "Please select one more more records by clicking the check boxes in the list before clicking "
        "the delete button.";
    // The number of bytes decides. One byte other than 0 is a status and leads to its page; a lone
    // 0 is neither a refusal nor a mask, so it counts as no reply. Two zero bytes are a valid mask
    // that allows no list, and the page is still made.
    RunScriptedCases(site, {
        {"a refusal", form.c_str(),
         [](FakeKorrinServer& s) { s.ExpectBytes(ListPermissionsRequest()).ReplyBytes({0x10}).Close(); },
         site.ErrorPage(16)},
        {"nothing", form.c_str(),
         [](FakeKorrinServer& s) { s.ExpectBytes(ListPermissionsRequest()).Close(); }, site.ErrorPage(9)},
        {"a lone 0", form.c_str(),
         [](FakeKorrinServer& s) { s.ExpectBytes(ListPermissionsRequest()).ReplyBytes({0x00}).Close(); },
         site.ErrorPage(9)},
        {"a mask of 0", form.c_str(),
         [](FakeKorrinServer& s) { s.ExpectBytes(ListPermissionsRequest()).ReplyBytes({0x00, 0x00}); },
         [&] {
             // The function is called on the spot, so its text is ready as the expected page
             // before the cases run.
             MemoryCgiContext context;
             GatewayRequest request(context);
             return "CONFIRM records=3 table=user again=user cookie=0030ed76 url=/cgi-bin/kncgi lists=[" +
                    CGatewayApp::FormatListButtons(request, 0) + "]";
         }()},
        {"no row checked", "command=UserListAction&cookie=0030ed76&listaction_delete.x=1&SEL01=x",
         nullptr, site.ErrorPage(15, deleteMessage)},
    });
}

TEST(GatewayListActionsTest, ConfirmPageWithoutItsTemplateAsksNothing) {
    ActionSite site;
    // Removing the template after the site is set up leaves everything else in order, so the error
    // can come only from the absent page.
    std::filesystem::remove(site.Forms() + "knweb_confirmdelete.htm");
    FakeKorrinServer server;
    size_t connections = 0;
    const std::string page =
        site.Run("command=UserListAction&cookie=0030ed76&listaction_delete.x=1&SEL01=3", server, &connections);
    EXPECT_EQ(server.Finish(), "");
    // With nothing scripted, Finish alone might not show a needless connection, so the count is
    // checked as well: the template must be looked up before the server is asked.
    EXPECT_EQ(connections, 0u);
    EXPECT_EQ(page, site.ErrorPage(13, "Could not find page to return: " + site.Forms() +
                                           "knweb_confirmdelete.htm"));
}

// The builders as the other pages call them.
TEST(GatewayListActionsTest, ExchangesAnswerTheirStatus) {
    ActionSite site;
    FakeKorrinServer server;
    server.ExpectBytes(IdsRequest(Code::DeleteRecords, wire::kTaskTableCode, {1, 2}))
        .ReplyBytes(StatusByte(WireStatus::DatabaseError));
    server.ExpectBytes(IdsRequest(Code::DuplicateRecords, wire::kFilterTableCode, {5})).Close();
    MemoryCgiContext context = site.Get("");
    // The calls below skip Run, which would otherwise find the server from the settings, so the
    // route, the forms folder and the form variables are set by hand.
    context.route = ConnectTarget{"127.0.0.1", server.Port()};
    GatewayRequest request(context);
    request.formsDirectory = site.Forms();
    CGatewayApp::ParseFormData("SEL01=5", request.formVariables);
    CGatewayApp app;
    // Shows that an exchange clears the message of an earlier step, which could otherwise turn up
    // on a later error page.
    request.message = "left over";
    // The ids are handed in by the caller, and the form's SEL01=5 plays no part. The server's
    // DatabaseError comes back as the number 11.
    EXPECT_EQ(app.SendDeleteRecords(request, kCookie, {1, 2}, wire::kTaskTableCode), 11);
    EXPECT_EQ(request.message, "");
    // This one collects the checked rows itself, so id 5 comes from the form. A connection closed
    // without a status gives 9.
    EXPECT_EQ(app.SendDuplicateRecords(request, kCookie, wire::kFilterTableCode), 9);
    EXPECT_EQ(server.Finish(), "");
    // The builders only return a number; making a page from it is left to the caller.
    EXPECT_FALSE(request.page.has_value());
}

// The installed confirm page posts what ConfirmDelete reads, is filled whole, and passes tidy.
TEST(GatewayListActionsTest, InstalledConfirmPageIsFilledWholeAndPostsTheDeletion) {
    ActionSite site;
    // Puts the installed page in place of the short template, so the checks below see the real
    // form.
    site.InstallForm("knweb_confirmdelete.htm");
    FakeKorrinServer server;
    // All eight bits of the low byte are set, so the page is checked with its list buttons filled
    // in.
    server.ExpectBytes(ListPermissionsRequest()).ReplyBytes({0xFF, 0x00});
    size_t connections = 0;
    const std::string page = site.Run(
        "command=CustomerListAction&cookie=0030ed76&listaction_delete.x=1&SEL01=12&SEL02=15", server,
        &connections);
    EXPECT_EQ(server.Finish(), "");
    // Template marks are four letters or digits between percent signs, so a match means one was
    // left unfilled.
    EXPECT_FALSE(std::regex_search(page, std::regex("%[A-Za-z0-9]{4}%"))) << page;
    // These are the fields the OK and Cancel cases above post by hand. A name changed in the page
    // alone would break the deletion while those cases still passed.
    for (const char* field :
         {"name=\"command\" value=\"ConfirmDelete\"", "name=\"cookie\" value=\"0030ed76\"",
          "name=\"table\" value=\"cust\"", "name=\"records\" value=\"12,15\"", "name=\"OKBtn\"",
          "name=\"CancelBtn\"", "action=\"/cgi-bin/kncgi\""}) {
        EXPECT_NE(page.find(field), std::string::npos) << field;
    }
    // The tidy check works on a file, so the finished page is written out first, into the site's
    // own folder.
    const std::string path = site.Forms() + "filled.htm";
    GatewayTestSite::WriteFile(path, page);
    ExpectTidyPage(path);
}

}  // namespace
