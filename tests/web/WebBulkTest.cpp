// Bug reports, the list actions and the defect tools on the whole web road: lighttpd and kncgi in
// front of korrinweb on the web test project, driven by curl-like requests that post the pages'
// own forms back as a browser would. An anonymous report is thanked and shown as text; a busy
// project file refuses it and stores nothing; the delete, number, renumber, find and merge pages
// work; crafted forms of users without the right or the sight of a defect change nothing; a
// ReturnPage that leaves the forms folder, a selection that is no list of ids and a raw request
// that asks for too much are refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/HoldLockProcess.h"
#include "support/RoadPageTest.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebForm.h"
#include "support/WebTestProject.h"
#include "web/UnnumberedReportsProject.h"
#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using namespace webroad;
using namespace webtest;

// ---- The error pages ---------------------------------------------------------------------------

constexpr const char* kSecurityError = "Security Error";
constexpr const char* kDatabaseError = "An error occured while accessing the database.";
constexpr const char* kParameterError = "Parameter Error";
// Code 2's own text: a missing variable, not a refused one.
constexpr const char* kMissingParameter =
    "The web page you just accessed is not passing the proper parameters to Korrin Web.";

// The error page of code 10: its title, and not the text of code 2, which shares the title.
void ExpectRefused(const std::string& page, const std::string& what) {
    EXPECT_TRUE(Contains(page, kParameterError)) << what << ":\n" << page;
    EXPECT_FALSE(Contains(page, kMissingParameter)) << what << ":\n" << page;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- A road of its own per test ----------------------------------------------------------------

class BulkRoadTest : public RoadPageTest {
protected:
    using RoadPageTest::RoadPageTest;

    // Logs in through the page; the session's cookie, the lists showing 100 rows a page.
    std::string CookieWithLongLists(const std::string& user) {
        const std::string cookie = CookieFor(user);
        ShowRowsPerPage(cookie, 100);
        return cookie;
    }

    std::string DefectList(const std::string& cookie) { return RecordList(cookie, "dfct"); }

    // The public bug form's post, as its fields name the defect's tags.
    HttpResponse Report(const std::string& fields, int timeoutMs = 10000) {
        return HttpPost(road_.WebPort(), road_.CgiUrl(), "command=ReportBug&" + fields, timeoutMs);
    }

    std::string FormsFolder() const { return road_.SiteFolder() + "/forms"; }
};

// ---- The road ----------------------------------------------------------------------------------

class WebRoadBulkReport : public BulkRoadTest {};

// A report of anyone, its submitter's name and its summary markup: the thanks page, byte for
// byte; on alice's lists and the defect's page both are text.
TEST_F(WebRoadBulkReport, AnAnonymousReportIsThankedAndItsMarkupShownAsText) {
    const std::string name = "<img src=x onerror=alert(1)>";
    const std::string summary = "<script>alert(2)</script>";
    const HttpResponse thanks = Report("FNAM=" + UrlEncode(name) + "&SUMM=" + UrlEncode(summary) +
                                       "&DESC=" + UrlEncode("It broke.\r\nTwice.") +
                                       "&ReturnPage=bugthanks.htm");
    ASSERT_EQ(thanks.status, 200) << thanks.failure;
    EXPECT_EQ(thanks.body, ReadText(FormsFolder() + "/bugthanks.htm"));
    pages_.push_back({"bugthanks.htm", thanks.body});

    const std::string cookie = CookieWithLongLists("alice");
    const std::string list = DefectList(cookie);
    EXPECT_TRUE(Contains(list, "46 Records")) << list;
    const std::optional<Row> row = RowHolding(list, "&lt;script&gt;alert(2)&lt;/script&gt;");
    ASSERT_TRUE(row.has_value()) << list;
    EXPECT_EQ(row->id, kDefectCount + 1);
    EXPECT_FALSE(Contains(list, "<script>alert(2)")) << list;

    const std::string customers = RecordList(cookie, "cust");
    EXPECT_TRUE(Contains(customers, "&lt;img src=x onerror=alert(1)&gt;")) << customers;
    EXPECT_FALSE(Contains(customers, "<img src=x")) << customers;

    const std::string page = OpenDefect(cookie, row->id);
    EXPECT_EQ(Form(page, "SUMM").Value("SUMM"), summary) << page;
    EXPECT_TRUE(Contains(page, "&lt;img src=x onerror=alert(1)&gt;")) << page;
    EXPECT_FALSE(Contains(page, "<script>alert(2)")) << page;
    EXPECT_FALSE(Contains(page, "<img src=x")) << page;
}

class WebAttackBulkReport : public BulkRoadTest {};

// Another station holds the file's write lock: the report answers the database error within the
// gateway's wait and stores neither defect nor customer; once the lock is gone (seconds after the
// first report, so the server takes the next) the same report is thanked.
TEST_F(WebAttackBulkReport, ABusyFileRefusesTheReportAndStoresNothing) {
    const std::string defects = TableLine("dfct");
    const std::string people = TableLine("user");
    const std::string fields = "FNAM=Zoe&LNAM=Quill&EMAL=zoe%40example.com&SUMM=Busy+file+report"
                               "&ReturnPage=bugthanks.htm";
    {
        HoldLockProcess holder;
        ASSERT_TRUE(holder.Start(Project()));
        // The server answers within its wait and the gateway within its own limits; the request's
        // 15 seconds only end a hang, since a loaded machine may take more than the 7 of a wait.
        const std::string refused = Keep("busy report", Report(fields, 15000));
        EXPECT_TRUE(Contains(refused, kDatabaseError)) << refused;
        EXPECT_EQ(holder.Release(), 0);
    }
    EXPECT_EQ(TableLine("dfct"), defects);
    EXPECT_EQ(TableLine("user"), people);

    const HttpResponse thanks = Report(fields);
    ASSERT_EQ(thanks.status, 200) << thanks.failure;
    EXPECT_EQ(thanks.body, ReadText(FormsFolder() + "/bugthanks.htm"));
    EXPECT_NE(TableLine("dfct"), defects);
}

// A ReturnPage that names anything but a plain file of the forms folder is refused before the
// gateway connects: never the file's text, and no report stored.
TEST_F(WebAttackBulkReport, AReturnPageOutsideTheFormsFolderIsRefused) {
    const std::string forms = FormsFolder();
    ASSERT_EQ(symlink("/etc/passwd", (forms + "/link.htm").c_str()), 0);
    ASSERT_EQ(mkdir((forms + "/sub").c_str(), 0755), 0);
    WriteFileBytes(forms + "/sub/x.htm", {'s', 'u', 'b', 'p', 'a', 'g', 'e'});
    WriteFileBytes(forms + "/.htaccess", {'h', 't', 'a', 'c', 'c', 'e', 's', 's'});
    const std::string defects = TableLine("dfct");

    const std::string kLong(256, 'a');
    const std::vector<std::string> pages = {
        "..%2F..%2F..%2Fetc%2Fpasswd", "..", "%2Fetc%2Fpasswd", "sub%2Fx.htm", "..%5Cx.htm",
        ".htaccess", "a%00.htm", "", kLong, "link.htm",
    };
    for (const std::string& page : pages) {
        SCOPED_TRACE("ReturnPage=" + page.substr(0, 40));
        const std::string answer =
            Keep("ReturnPage " + page.substr(0, 40),
                 Report("SUMM=Attack&EMAL=a%40b&ReturnPage=" + page));
        ExpectRefused(answer, page);
        EXPECT_FALSE(Contains(answer, "root:")) << answer;
        EXPECT_FALSE(Contains(answer, "subpage")) << answer;
        EXPECT_FALSE(Contains(answer, "htaccess")) << answer;
    }
    EXPECT_EQ(TableLine("dfct"), defects);
}

class WebRoadBulkTools : public BulkRoadTest {
protected:
    WebRoadBulkTools() : BulkRoadTest(MakeUnnumberedReportsProject) {}
};

// Delete of a checked defect shows the confirm page; its OK removes the defect from the list and
// marks it deleted in the file; Cancel keeps another.
TEST_F(WebRoadBulkTools, DeleteAfterTheConfirmPageRemovesTheDefect) {
    const std::string cookie = CookieWithLongLists("alice");
    const std::string list = DefectList(cookie);
    ASSERT_TRUE(Contains(list, "45 Records")) << list;

    const std::string cancelled = ListAction(list, "listaction_delete", {9});
    Form cancel(cancelled, "records");
    EXPECT_EQ(cancel.Value("records"), "9") << cancelled;
    EXPECT_TRUE(Contains(Post(cancel.Submit("CancelBtn")), "45 Records"));

    const std::string before = StoredDefect(12);
    const std::string confirm = ListAction(list, "listaction_delete", {12, 15});
    Form form(confirm, "records");
    EXPECT_EQ(form.Value("records"), InRowOrder(list, {12, 15})) << confirm;
    EXPECT_EQ(form.Value("table"), "dfct") << confirm;
    const std::string after = Post(form.Submit("OKBtn"));
    EXPECT_TRUE(Contains(after, "43 Records")) << after;
    EXPECT_FALSE(RowOf(after, 12).has_value());
    EXPECT_FALSE(RowOf(after, 15).has_value());
    EXPECT_TRUE(RowOf(after, 9).has_value());
    EXPECT_NE(StoredDefect(12), before);
}

// A report comes unnumbered (as the project says); Number gives it the next number. Renumber
// from 200 gives the checked defects 200 and 201 in row order; the page offered the next number.
TEST_F(WebRoadBulkTools, NumberAndRenumberGiveTheCheckedDefectsNumbers) {
    const HttpResponse thanks = Report("SUMM=Unnumbered+report&EMAL=a%40b&ReturnPage=bugthanks.htm");
    ASSERT_EQ(thanks.status, 200) << thanks.failure;
    const std::string cookie = CookieWithLongLists("alice");
    const std::string list = DefectList(cookie);
    const std::optional<Row> report = RowHolding(list, "Unnumbered report");
    ASSERT_TRUE(report.has_value()) << list;
    EXPECT_FALSE(Contains(report->text, ">47<")) << report->text;

    const std::string numbered = ListAction(list, "listaction_number", {report->id});
    const std::optional<Row> row = RowOf(numbered, report->id);
    ASSERT_TRUE(row.has_value()) << numbered;
    EXPECT_TRUE(Contains(row->text, ">47<")) << row->text;

    const std::string page = ListAction(numbered, "listaction_renumber", {3, 5});
    Form form(page, "startnumber");
    EXPECT_EQ(form.Value("startnumber"), "48") << page;
    EXPECT_EQ(form.Value("records"), InRowOrder(numbered, {3, 5})) << page;
    form.Set("startnumber", "200");
    const std::string after = Post(form.Submit("OKBtn"));
    // Numbered in the order of the list's rows.
    const std::string order = InRowOrder(numbered, {3, 5});
    const std::optional<Row> first = RowOf(after, order == "3,5" ? 3 : 5);
    const std::optional<Row> second = RowOf(after, order == "3,5" ? 5 : 3);
    ASSERT_TRUE(first && second) << after;
    EXPECT_TRUE(Contains(first->text, ">200<")) << first->text;
    EXPECT_TRUE(Contains(second->text, ">201<")) << second->text;
}

// Find by summary lists only the matches; Merge of two of them leaves one.
TEST_F(WebRoadBulkTools, FindListsTheMatchesAndMergeOfTwoLeavesOne) {
    const std::string cookie = CookieWithLongLists("alice");
    const std::string list = DefectList(cookie);
    const std::string page = ListAction(list, "listaction_find", {});
    Form form(page, "lookfor");
    form.Set("lookwhere", "1").Set("lookfor", "crash ON EMPTY");
    ASSERT_TRUE(form.HasButton("OKBtn")) << page;
    const std::string found = Post(form.Submit("OKBtn"));
    // Summaries "Crash on empty report n" for n = 2, 10, 18, 26, 34, 42.
    EXPECT_TRUE(Contains(found, "6 Records")) << found;
    std::vector<uint32_t> ids;
    for (const Row& row : RowsOf(found)) {
        EXPECT_TRUE(Contains(row.text, "Crash on empty report")) << row.text;
        ids.push_back(row.id);
    }
    ASSERT_EQ(ids.size(), 6u);

    const std::string confirm = ListAction(found, "listaction_merge", {10, 18});
    Form merge(confirm, "records");
    EXPECT_EQ(merge.Value("records"), InRowOrder(found, {10, 18})) << confirm;
    const std::string merged = Post(merge.Submit("OKBtn"));
    EXPECT_TRUE(RowOf(merged, 10).has_value()) << merged;
    EXPECT_FALSE(RowOf(merged, 18).has_value()) << merged;
}

// ---- Attacks -----------------------------------------------------------------------------------

class WebAttackBulk : public BulkRoadTest {};

// Bob may not delete defects: his crafted confirmation is a security error, the defect stays.
TEST_F(WebAttackBulk, BobsCraftedConfirmDeleteIsASecurityError) {
    const std::string cookie = WireCookieFor("bob");
    const std::string before = StoredDefect(7);
    const std::string refused =
        Post("command=ConfirmDelete&cookie=" + cookie + "&records=7&table=dfct&OKBtn=OK");
    EXPECT_TRUE(Contains(refused, kSecurityError)) << refused;
    EXPECT_EQ(StoredDefect(7), before);
}

// Defect 45 is hidden from carol: her deletion and merge of it leave it as it was, and her find
// for its summary lists nothing.
TEST_F(WebAttackBulk, CarolCannotReachTheDefectHiddenFromHer) {
    const std::string cookie = CookieWithLongLists("carol");
    const std::string hidden = StoredDefect(kCarolHiddenDefect);
    const std::string own = StoredDefect(5);

    Post("command=ConfirmDelete&cookie=" + cookie + "&records=45&table=dfct&OKBtn=OK");
    Post("command=MergeDefects&cookie=" + cookie + "&records=5%2C45&OKBtn=OK");
    EXPECT_EQ(StoredDefect(kCarolHiddenDefect), hidden);
    EXPECT_EQ(StoredDefect(5), own);

    const std::string found = Post("command=FindDefects&cookie=" + cookie +
                                   "&lookwhere=1&lookfor=" + UrlEncode("Filter ignores the product 45"));
    EXPECT_TRUE(Contains(found, " Records")) << found;
    EXPECT_TRUE(RowsOf(found).empty()) << found;
    EXPECT_FALSE(Contains(found, "product 45")) << found;
}

// Erin may duplicate filters, but alice's private filter is not hers to copy.
TEST_F(WebAttackBulk, ErinsDuplicateOfAlicesPrivateFilterAddsNone) {
    const std::string cookie = WireCookieFor("erin");
    const std::string filters = TableLine("dflt");
    ASSERT_FALSE(filters.empty());
    const std::string list = Post("command=FilterListAction&cookie=" + cookie +
                                  "&RecordsPerPage=20&SEL01=" +
                                  std::to_string(kAlicePrivateFilterId) +
                                  "&listaction_duplicate.x=5&listaction_duplicate.y=5");
    EXPECT_TRUE(Contains(list, " Records, Showing")) << list;
    EXPECT_EQ(TableLine("dflt"), filters);
}

// DeleteRecords whose count is 0x10000: the connection closes with no reply, no id is read, and
// the server answers the next request.
TEST_F(WebAttackBulk, ADeletionOfSixtyFiveThousandRecordsClosesUnanswered) {
    const std::optional<uint32_t> cookie = webclient::Login(road_.ServerPort(), "alice", "alicepw");
    ASSERT_TRUE(cookie.has_value());
    wire::ByteSink request;
    request.WriteU8(uint8_t(wire::WireCommandCode::DeleteRecords));
    request.WriteU32(*cookie);
    request.WriteU32(wire::kDefectTableCode);
    request.WriteU32(0x10000);
    for (uint32_t id = 1; id <= 4; ++id) request.WriteU32(id);
    const webclient::Reply reply = webclient::Exchange(road_.ServerPort(), request.Take());
    EXPECT_TRUE(reply.closed) << "error " << reply.error;
    EXPECT_TRUE(reply.bytes.empty()) << reply.bytes.size() << " bytes";

    const webclient::Reply next =
        webclient::Send(road_.ServerPort(), wire::GetListPermissionsRequest{*cookie});
    EXPECT_TRUE(next.closed);
    EXPECT_EQ(next.bytes.size(), 2u);
    const std::string list = DefectList(CookieText(*cookie));
    EXPECT_TRUE(Contains(list, "45 Records")) << list;
}

// A selection that is no list of decimal ids is refused before any exchange: nothing changes.
TEST_F(WebAttackBulk, ARecordsListThatIsNoListOfIdsIsRefused) {
    const std::string cookie = CookieWithLongLists("alice");
    std::vector<std::string> before;
    for (uint32_t id : {1u, 2u, 3u}) before.push_back(StoredDefect(id));
    const std::string records = "&records=" + UrlEncode("1,2;3");
    for (const std::string& body :
         {"command=ConfirmDelete&table=dfct&OKBtn=OK&cookie=" + cookie + records,
          "command=RenumberDefects&startnumber=100&OKBtn=OK&cookie=" + cookie + records,
          "command=MergeDefects&OKBtn=OK&cookie=" + cookie + records}) {
        ExpectRefused(Post(body), body);
    }
    for (uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(StoredDefect(id), before[id - 1]) << id;
}

}  // namespace
