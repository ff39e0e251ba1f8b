// fuzz_seeds: writes the seeds of fuzz_server and fuzz_gateway (FuzzInput.h) into the folders
// given, from the requests, queries and replies the server and gateway tests exchange. Run it
// again when a layout changes:
//
//   build/fuzz/tests/fuzz/fuzz_seeds tests/fuzz/server-seeds tests/fuzz/gateway-seeds
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/FuzzInput.h"
#include "wire/BulkMessages.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/DefectToolMessages.h"
#include "wire/FilterMessages.h"
#include "wire/GroupMessages.h"
#include "wire/ListMessages.h"
#include "wire/RecordEditMessages.h"
#include "wire/ReportBugMessages.h"
#include "wire/ReportMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The cookie the tests' exchanges carry; fuzz_server puts its live session's in its place.
constexpr uint32_t kCookie = 0x0030ED76;

// Writes the bytes gathered by an InputWriter as one file named after the seed. An existing file
// of that name is replaced, so running the tool again refreshes the seeds in place, while two
// seeds with one name in the same folder would leave just the later one.
void WriteSeed(const std::string& folder, const std::string& name, const InputWriter& input) {
    // Binary mode matters because each text ends in a backslash and a newline. A text-mode stream
    // on Windows would turn that newline into 0D 0A; the reader drops one byte after the
    // backslash, so the 0A would slip into the next field and shift what follows.
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.Bytes().data()),
              static_cast<std::streamsize>(input.Bytes().size()));
    // The folder is not created here: if it is missing, the open fails, the write does nothing and
    // this test reports it. The run then goes on to the next seed.
    if (!out) std::fprintf(stderr, "fuzz_seeds: could not write %s/%s\n", folder.c_str(), name.c_str());
}

// Encodes the fields of a message alone, with nothing in front that says what it is. Run::Send
// puts the command byte before them for a request, and Ok puts the status byte before them for a
// reply.
template <typename Message>
Bytes FieldsOf(const Message& message) {
    wire::ByteSink sink;
    message.Encode(sink);
    return sink.Take();
}

// Builds a tagged record from tag and value pairs, keeping their order and any repeated tag. Tags
// are four characters long, and values are text even for numbers, as in PROD "1".
wire::TaggedRecord Tagged(std::vector<std::pair<const char*, std::string>> fields) {
    wire::TaggedRecord record;
    // The list was taken by value, so its strings can be moved out; the reference must stay
    // non-const for the move to avoid a copy.
    for (auto& [tag, value] : fields) record.fields.push_back({wire::WireFourCharCode(tag), std::move(value)});
    return record;
}

// ---- fuzz_server: a user to log in as, then requests -------------------------------------------

enum User : uint8_t { kDemo = 0, kAlice = 1, kBob = 2, kCarol = 3, kErin = 4, kVic = 5, kDave = 6, kNobody = 7 };

// Builds one server input: a byte for the user, then for each request a command byte and a text
// holding the encoded fields. Run(kAlice) with two requests gives the byte 1, then code, text,
// code, text. Send returns the object itself so that requests can be chained in the order they are
// to be sent.
class Run {
public:
    // The user byte has to come first, and writing it in the constructor guarantees that no
    // request can precede it.
    explicit Run(User user) { input_.Byte(user); }
    // For request types that several commands share, where the type alone does not tell the
    // command: RecordEditRequest goes out under both LoadEditUser and SaveEditUser, and
    // AddRecordRequest under AddCust, AddConfig, AddGroup and AddToDo.
    template <typename Request>
    Run& Send(wire::WireCommandCode code, const Request& request) {
        // The code is narrowed to one byte, so a command code above 255 would not survive. The
        // fields may hold any byte: Text doubles a backslash (5C) inside them and the reader turns
        // the pair back into one.
        input_.Byte(static_cast<uint8_t>(code)).Text(FieldsOf(request));
        return *this;
    }
    // For request types that belong to a single command and name it in kCode, so the code and the
    // fields cannot disagree.
    template <typename Request>
    Run& Send(const Request& request) {
        return Send(Request::kCode, request);
    }
    // Returns a reference into this object. In the calls below the Run is a temporary that lives
    // until the whole WriteSeed statement ends, which is long enough; keeping the reference past
    // that statement would leave it dangling.
    const InputWriter& Input() const { return input_; }

private:
    InputWriter input_;
};

// Writes one input per area of the server, each a short exchange by one user. Load, update and
// save requests that belong together repeat the same record and mode, so change them together.
void WriteServerSeeds(const std::string& folder) {
    using C = wire::WireCommandCode;
    const uint32_t dfct = wire::kDefectTableCode;

    // Record 7 is loaded, updated and saved in edit mode. The lone carriage return in DESC puts a
    // line break inside a field value.
    WriteSeed(folder, "defect-edit", Run(kAlice)
        .Send(wire::DefectsRequest{kCookie, 1})
        .Send(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeEdit})
        .Send(wire::UpdateDefectRequest{kCookie, 7, wire::kDefectModeEdit, dfct, 1, 1,
                                        Tagged({{"SUMM", "Crash on save"}, {"DESC", "a\rb"}})})
        .Send(wire::SaveEditDefectRequest{kCookie, 7, wire::kDefectModeEdit})
        .Input());
    WriteSeed(folder, "defect-add", Run(kDemo)
        .Send(wire::AddDefectRequest{kCookie, Tagged({{"SUMM", "New"}, {"PROD", "1"}, {"DESC", "x"}})})
        .Send(wire::AddDefectActionRequest{kCookie, 1, {3, 5}})
        .Send(wire::CancelEditDefectRequest{kCookie, 3, wire::kDefectModeEdit})
        .Input());
    // The first two requests bring their own database, user name and password and no cookie; the
    // third goes by the cookie.
    WriteSeed(folder, "defect-status", Run(kNobody)
        .Send(wire::DefectStatusRequest{"Web.knr", "alice", "alicepw", 5})
        .Send(wire::LoginRequest{"Web.knr", "bob", "bobpw"})
        .Send(wire::GetListPermissionsRequest{kCookie})
        .Input());
    WriteSeed(folder, "preferences", Run(kCarol)
        .Send(wire::LoadEditPrefsRequest{kCookie})
        .Send(wire::SaveEditPrefsRequest{kCookie, "", 20, 0, 4})
        .Send(wire::UseFilterRequest{kCookie, 4})
        .Send(wire::DefectIDToRecordIDRequest{kCookie, 15})
        .Input());
    // The load and the save share one request type and differ just in the command code, which is
    // why both pass it explicitly.
    WriteSeed(folder, "user-edit", Run(kDemo)
        .Send(wire::RecordListRequest{wire::kUserTableCode, kCookie, 1})
        .Send(C::LoadEditUser, wire::RecordEditRequest{kCookie, 2, wire::kRecordModeEdit})
        .Send(wire::UpdateRecordRequest{kCookie, 2, wire::kRecordModeEdit, wire::kUserTableCode, 0, 1,
                                        Tagged({{"FNAM", "Alice"}, {"LOGN", "alice"}})})
        .Send(C::SaveEditUser, wire::RecordEditRequest{kCookie, 2, wire::kRecordModeEdit})
        .Input());
    WriteSeed(folder, "record-add", Run(kErin)
        .Send(C::AddCust, wire::AddRecordRequest{kCookie, Tagged({{"COMP", "Acme"}, {"ADDR", "a\rb"}})})
        .Send(C::AddConfig, wire::AddRecordRequest{kCookie, Tagged({{"NAME", "Lab2"}})})
        .Send(C::AddGroup, wire::AddRecordRequest{kCookie, Tagged({{"NAME", "Dev"}})})
        .Send(C::AddToDo, wire::AddRecordRequest{kCookie, Tagged({{"DESC", "todo"}, {"TODO", "2"}})})
        .Input());
    // Record lists travel in two forms here: renumber and merge take comma-separated text such as
    // "5,9,12", while duplicate and delete take a table code and a list of numbers.
    WriteSeed(folder, "defect-tools", Run(kDemo)
        .Send(wire::FindDefectsRequest{kCookie, wire::kFindInSummary, "crash"})
        .Send(wire::RenumberDefectsRequest{kCookie, 100, "5,9,12"})
        .Send(wire::MergeDefectsRequest{kCookie, "7,12"})
        .Send(wire::DuplicateRecordsRequest{kCookie, dfct, {3}})
        .Send(wire::DeleteRecordsRequest{kCookie, dfct, {4}})
        .Input());
    WriteSeed(folder, "filters", Run(kAlice)
        .Send(C::LoadEditFilter, wire::LoadFilterRequest{kCookie, 1, wire::kRecordModeEdit, 3})
        .Send(wire::UpdateFilterRequest{kCookie, 1, 3, wire::kRecordModeEdit, Tagged({{"NAME", "Mine"}})})
        .Send(C::SaveEditFilter, wire::RecordEditRequest{kCookie, 1, wire::kRecordModeEdit})
        .Send(wire::AddFilterRequest{kCookie, 7, Tagged({{"NAME", "New"}, {"LIST", "3"}})})
        .Input());
    // Covers two edits in one exchange. The new report uses record 0 with the add mode from its
    // load through to its save; then report 3 is loaded in edit mode and cancelled.
    WriteSeed(folder, "reports", Run(kAlice)
        .Send(C::LoadAddReport, wire::LoadReportRequest{kCookie, 0, wire::kRecordModeAdd, wire::kListReport})
        .Send(wire::UpdateReportRequest{kCookie, 0, wire::kListReport, wire::kRecordModeAdd,
                                        Tagged({{"NAME", "Mine"}, {"SHAR", "1"}, {"WHAT", "2"}})})
        .Send(C::AddReportItem, wire::ReportItemRequest{kCookie, wire::kListReport, 8})
        .Send(C::SaveEditReport, wire::RecordEditRequest{kCookie, 0, wire::kRecordModeAdd})
        .Send(C::LoadEditReport, wire::LoadReportRequest{kCookie, 3, wire::kRecordModeEdit, 1})
        .Send(wire::ClearReportSelectionRequest{kCookie})
        .Send(C::CancelEditReport, wire::RecordEditRequest{kCookie, 3, wire::kRecordModeEdit})
        .Send(wire::RunReportRequest{kCookie, {1, 2, 4}})
        .Input());
    WriteSeed(folder, "columns", Run(kVic)
        .Send(wire::LoadEditColHeadRequest{kCookie, dfct})
        .Send(wire::SaveColumnHeadingsRequest{kCookie, dfct, 1, -1, {1, 2, 3}})
        .Send(wire::SortOnColumnRequest{kCookie, dfct, 2})
        .Input());
    WriteSeed(folder, "groups", Run(kDemo)
        .Send(C::LoadEditGroup, wire::RecordEditRequest{kCookie, 3, wire::kRecordModeEdit})
        .Send(wire::AddGroupMembersRequest{kCookie, "2,5"})
        .Send(wire::RemoveGroupMembersRequest{kCookie, "4"})
        .Send(C::CancelEditGroup, wire::RecordEditRequest{kCookie, 3, wire::kRecordModeEdit})
        .Input());
    // The bug report carries tagged fields alone, with neither a cookie nor a log-in.
    WriteSeed(folder, "report-bug", Run(kNobody)
        .Send(wire::ReportBugRequest{Tagged({{"EMAL", "a@b"}, {"SUMM", "s"}, {"DESC", "x\ry"}})})
        .Input());
    // The log-out comes last, so that the load and the cancel are sent before it.
    WriteSeed(folder, "to-do", Run(kDave)
        .Send(C::LoadEditToDo, wire::RecordEditRequest{kCookie, 1, wire::kRecordModeEdit})
        .Send(C::CancelEditToDo, wire::RecordEditRequest{kCookie, 1, wire::kRecordModeEdit})
        .Send(wire::LogoutRequest{kCookie})
        .Input());
}

// ---- fuzz_gateway: a CGI request, then the server's replies -----------------------------------

template <typename Reply>
Bytes Ok(const Reply& reply) {
    // Braces make this a vector holding one zero byte, the status of a successful reply. With
    // parentheses it would be an empty vector and the first field byte would be taken for the
    // status.
    Bytes bytes{0};
    const Bytes fields = FieldsOf(reply);
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    return bytes;
}

// Builds a two-row list page. The counts are set by hand and must agree with the rows: total and
// rowCount are 2 for two rows, and each row has two cells to match the two headings. The cell
// argument becomes the second cell of the first row, so a caller can choose the text that reaches
// the page.
wire::ListReply List(bool defects, const std::string& cell) {
    wire::ListReply list;
    list.defects = defects;
    list.listPermissions = 0xFF;
    list.firstRow = 1;
    list.total = 2;
    list.rowCount = 2;
    list.listButtons = 0x1F;
    list.rowsPerPage = 20;
    list.headings = {"Number", "Summary"};
    list.rows = {{7, 0, {"7", cell}}, {12, 1, {"12", "Crash on empty report 12"}}};
    return list;
}

// One gateway input before it is laid out as bytes. The name becomes the file name, and the query
// is form-encoded as a browser would send it.
struct GatewayRequest {
    std::string name;
    std::string query;
    bool post = false;  // the query goes as the body
    // In the order the gateway is to receive them; a request that needs no answer, such as
    // "unknown", leaves this empty.
    std::vector<Bytes> replies;
};

// Prepares the replies that several requests share, then writes one input per request.
void WriteGatewaySeeds(const std::string& folder) {
    const Bytes login = Ok(wire::LoginReply{kCookie});
    const Bytes defects = Ok(List(true, "Login page misspelled 7"));
    const Bytes records = Ok(List(false, "alice"));
    // Markup in a cell, so that the list page is built from text containing characters that HTML
    // treats as special.
    const Bytes marked = Ok(List(true, "<script>alert(1)</script>"));
    // A bare status byte, for successful replies that carry no fields.
    const Bytes done = {0};
    wire::LoadEditPrefsReply prefs;
    prefs.listPermissions = 0xFF;
    prefs.rowsPerPage = 20;
    prefs.filters.entries = {{1, "Assigned to alice"}, {4, "Below 45"}};
    wire::LoadEditColHeadReply columns;
    columns.listPermissions = 0xFF;
    columns.choices = {{"Number", 1}, {"Summary", 2}, {"Status", 3}};
    // These are ids from the choices above: Number and Summary are chosen, while Status (3) is
    // offered but left out.
    columns.columns = {1, 2};

    wire::ReportPageReply listReport;
    listReport.reportType = wire::kListReport;
    listReport.name = "Fields";
    listReport.title = "<b>Fields</b>";
    // The selected id refers to the entries on the next line, so 2 picks "Users".
    listReport.list.subject.selectedId = 2;
    listReport.list.subject.entries = {{1, "Defects"}, {2, "Users"}};
    listReport.list.available.entries = {{1, 0, "Name"}, {8, 0, "e-mail Type"}};
    // Field 8 also stands among the available ones, and it is the one the "report-add-field"
    // request adds with aval=8.
    listReport.list.chosen.entries = {{8, 0, "e-mail Type"}};
    // The report type keeps its default here, and the detail part is filled in place of the list
    // part.
    wire::ReportPageReply detailReport;
    detailReport.name = "Users";
    detailReport.detail.subject.selectedId = 2;
    detailReport.detail.subject.entries = {{1, "Defects"}, {2, "Users"}};
    detailReport.detail.kindText = "Users";
    detailReport.detail.items.entries = {{1, 1, "alice"}, {2, 0, "bob"}};

    // Each entry gives name, query, whether it is posted, and replies. The cookie in the queries
    // is kCookie as eight hex digits, 0030ed76, so the two must change together. Some values are
    // deliberately awkward once decoded: records=12%2C%2C15%2C becomes "12,,15,", with empty
    // items, and %26lt%3B becomes "&lt;". Where two replies are listed, as for "login", the first
    // answers the command and the second supplies the page shown after it.
    const std::vector<GatewayRequest> requests = {
        {"login", "command=Login&database=99&uname=alice&pword=alicepw&startat=Defects", false,
         {login, defects}},
        {"login-add", "command=Login&uname=alice&pword=alice&startat=LoadAddDefect", false, {login, done}},
        {"login-posted", "command=Login&uname=demo&pword=demo&startat=Workbook", true, {login, records}},
        {"defect-status", "command=DefectStatus&database=/p/x.kn&uname=alice&pword=alice&record=012",
         false, {Ok(wire::DefectStatusReply{"Open", "Restart <b>it</b>"})}},
        {"defects", "command=Defects&cookie=0030ed76&from=1", false, {defects}},
        {"defects-marked", "command=Defects&cookie=0030ed76", false, {marked}},
        {"users", "command=Users&cookie=0030ed76", false, {records}},
        {"record-list", "command=RecordList&cookie=0030ed76&table=dfct", false, {defects}},
        {"customers", "command=Customers&cookie=0030ed76&from=21", false, {records}},
        {"workbook", "command=Workbook&cookie=0030ed76&from=41", false, {records}},
        {"preferences", "command=LoadEditPrefs&cookie=0030ed76", false, {Ok(prefs)}},
        {"save-preferences",
         "command=SaveEditPrefs&cookie=0030ed76&OKBtn=OK&pwrd=secret&rppg=20&mlas=1&filt=4", true,
         {done, defects}},
        {"logout", "command=Logout&cookie=0030ed76", false, {done}},
        {"login-user", "command=LoginUser&cookie=0030ed76", false, {done}},
        {"goto-defect", "command=GotoDefect&cookie=0030ed76&defectnumber=12&action=LoadEditDefect",
         false, {Ok(wire::RecordIdReply{12}), done}},
        {"use-filter", "command=DefectListAction&cookie=0030ed76&UseFilterBtn=Use&filter=4", false,
         {done, defects}},
        {"column-headings", "command=LoadEditColHead&cookie=0030ed76&table=dfct&listname=Defects",
         false, {Ok(columns)}},
        {"save-columns",
         "command=SaveColumnHeadings&cookie=0030ed76&table=dfct&CNM0=1&CNM1=2&FirstSort=0&OKBtn=OK",
         true, {done, defects}},
        {"sort", "command=SortOnColumn&cookie=0030ed76&table=dfct&column=2", false, {done, defects}},
        {"edit-defect",
         "command=LoadEditDefect&cookie=0030ed76&record=7&subview=2&reportedby=1&history=1&viewmode=1",
         false, {done}},
        {"add-defect", "command=AddDefect&cookie=0030ed76&SUMM=%3Cscript%3E&DESC=a%0D%0Ab", true,
         {Ok(wire::AddDefectReply{kCookie}), defects}},
        {"report-bug",
         "command=ReportBug&emal=a@b&DESC=x%0D%0Ay&summ=s&ReturnPage=bugthanks.htm&database=", true,
         {done}},
        {"find", "command=FindDefects&cookie=0030ed76&lookwhere=1&lookfor=crash", false, {done, defects}},
        {"renumber", "command=RenumberDefects&cookie=0030ed76&startnumber=100&records=5%2C9", false,
         {done, defects}},
        {"merge", "command=MergeDefects&cookie=0030ed76&records=7%2C12&OKBtn=1", false, {done, defects}},
        {"confirm-delete", "command=ConfirmDelete&cookie=0030ed76&records=12%2C%2C15%2C&table=dfct&OKBtn=OK",
         false, {done, defects}},
        {"duplicate", "command=ConfigListAction&cookie=0030ed76&listaction_duplicate.x=1&SEL01=3", false,
         {done, records}},
        {"add-filter",
         "command=AddFilter&cookie=0030ed76&LIST=3&NAME=Mine&DESC=a%0D%0A%26lt%3Bb&LIST=7&BUTN=2", true,
         {done, records}},
        {"edit-group", "command=ContEditGroup&cookie=0030ed76&record=3&viewmode=1&subview=2&NAME=Dev&OKBtn=Save",
         true, {done, done, records}},
        {"add-user", "command=AddUser&cookie=0030ed76&FNAM=%3Csvg%20onload%3Dx%3E&LOGN=x", true,
         {done, records}},
        {"add-to-do", "command=AddToDo&cookie=0030ed76&DESC=a%0D%0Ab&TODO=%26lt%3B&TODO=2&DONE=1", true,
         {done, records}},
        {"edit-user", "command=ContEditUser&cookie=0030ed76&record=7&viewmode=1&subview=2&MLAS=1", true,
         {done, done}},
        {"edit-report", "command=ReportListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=3", false,
         {Ok(detailReport)}},
        {"report-add-field",
         "command=ContEditReport&cookie=0030ed76&record=2&viewmode=1&reporttype=3&NAME=x&aval=8"
         "&contedit_add=1",
         true, {done, done, Ok(listReport)}},
        {"add-report", "command=AddReport&cookie=0030ed76&NAME=%3Cb%3E&TTLE=a%0D%0Ab&WHAT=2", true,
         {done}},
        {"run-report", "command=RunReport2&SEL01=1&Cookie=0030ed76", false,
         {Ok(wire::RunReportReply{0xFF, "<TABLE><TR><TD>%COOK%</TD></TR></TABLE>"})}},
        {"unknown", "command=Nope", false, {}},
        // Typed texts beyond what the server takes: a log-in name or password can match no user,
        // a new preferences password is refused on its page.
        {"login-name-too-long",
         "command=Login&uname=" + std::string(40, 'a') + "&pword=alicepw&startat=Defects", false,
         {login, defects}},
        {"login-password-too-long",
         "command=Login&uname=alice&pword=" + std::string(40, 'p') + "&startat=Defects", true,
         {login, defects}},
        {"defect-status-password-too-long",
         "command=DefectStatus&uname=alice&record=5&pword=" + std::string(33, 'p'), false,
         {Ok(wire::DefectStatusReply{"Open", ""})}},
        {"preferences-password-too-long",
         "command=SaveEditPrefs&cookie=0030ed76&OKBtn=OK&rppg=20&pwrd=" + std::string(70, 'x'), true,
         {done, defects}},
    };
    for (const GatewayRequest& request : requests) {
        InputWriter input;
        // Four single bytes open the input: 1 for a posted request or 0 otherwise, then three
        // zeros. They have to be present even when zero, since the reader finds fields by
        // position.
        input.Byte(request.post ? 1 : 0).Byte(0).Byte(0).Byte(0);
        // The query fills the first text unless the request is posted; the second is empty, and
        // the third is the content type of a posted form. An empty text still takes two bytes, its
        // backslash and newline, which keeps the later texts in place.
        input.Text(request.post ? "" : request.query).Text("").Text(
            request.post ? "application/x-www-form-urlencoded" : "");
        // The fourth text is the body. For "logout", which is not posted, the input is 4 bytes, 32
        // for the 30-character query and its ending, 2 for each of the three empty texts and 3 for
        // the one-byte reply, 45 in all.
        input.Text(request.post ? request.query : "");
        // Replies come last because their number varies: the reader can take texts until the input
        // ends. Zero bytes in a reply are kept, as the text is passed with its length.
        for (const Bytes& reply : request.replies) input.Text(reply);
        WriteSeed(folder, request.name, input);
    }
}

}  // namespace

// Both folders are required, the server's first. The two kinds of input have different layouts, so
// swapping the arguments would give each fuzzer seeds it reads as something else.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds SERVER-FOLDER GATEWAY-FOLDER\n");
        return 2;
    }
    WriteServerSeeds(argv[1]);
    WriteGatewaySeeds(argv[2]);
    return 0;
}
