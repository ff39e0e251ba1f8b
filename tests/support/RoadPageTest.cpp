/*
 * Drives the web site over HTTP and checks what comes back, both during a test and at its end.
 * Requests built by the helpers go through Get or Post into Keep, which checks the response and
 * collects its body in pages_. TearDown then runs the collected pages through CheckPage and tidy,
 * stops the road and looks at its logs. The store readers take another way: they run kntool on the
 * project file and so see what was saved, not what a page shows.
 */
#include "support/RoadPageTest.h"

#include <cstdlib>
#include <optional>
#include <regex>

#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebTestProject.h"

namespace webroad {

RoadPageTest::RoadPageTest(const WebProjectMaker& maker,
                           const std::function<void(CPreferences&)>& preferences)
    : road_(maker, preferences) {}

bool RoadPageTest::MakeTestProject(const std::string& path, std::string* error) {
    return MakeWebTestProject(path, error);
}

// The road's readiness is checked here and not in the constructor, because a fatal GoogleTest
// assertion cannot be used there. When it fails, the test body is skipped.
void RoadPageTest::SetUp() { ASSERT_TRUE(road_.IsReady()) << road_.Failure(); }

void RoadPageTest::TearDown() {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, and then there is no running
    // road to stop or examine.
    if (!road_.IsReady()) return;
    TempDir dir;
    for (size_t i = 0; i < pages_.size(); ++i) {
        CheckPage(pages_[i]);
        const std::string path = dir.File("page" + std::to_string(i) + ".html");
        const std::string& body = pages_[i].body;
        WriteFileBytes(path, std::vector<uint8_t>(body.begin(), body.end()));
        std::string said;
        const int status = RunProgram({"tidy", "-q", "-e", path}, &said);
        EXPECT_GE(status, 0) << pages_[i].what;
        // tidy exits with 1 for warnings and 2 for errors, so a page with warnings passes and one
        // with errors fails, showing tidy's output and the page.
        EXPECT_LT(status, 2) << pages_[i].what << ":\n" << said << "\n" << body;
    }
    road_.Stop();
    // Read after Stop, so that reports written while the programs shut down are seen too.
    EXPECT_EQ(road_.BreakageLog(), "");
    EXPECT_FALSE(Contains(road_.ServerStandardError(), "Sanitizer")) << road_.ServerStandardError();
}

// The expectations are not fatal: the body is returned even when they fail, and the test goes on.
// A response with another status is not kept, so its page is not run through tidy as well.
std::string RoadPageTest::Keep(const std::string& what, const HttpResponse& response) {
    EXPECT_EQ(response.status, 200) << what << ": " << response.failure;
    EXPECT_TRUE(Contains(response.headers, "Content-Type: text/html")) << what << ": "
                                                                       << response.headers;
    if (response.status == 200) pages_.push_back({what, response.body});
    return response.body;
}

std::string RoadPageTest::Get(const std::string& query, int timeoutMs) {
    // The cut to 300 characters shortens just the label used in failure messages; the whole query
    // is sent.
    return Keep("GET " + query.substr(0, 300),
                HttpGet(road_.WebPort(), road_.CgiUrl() + "?" + query, timeoutMs));
}

std::string RoadPageTest::Post(const std::string& body, int timeoutMs) {
    return Keep("POST " + body.substr(0, 300),
                HttpPost(road_.WebPort(), road_.CgiUrl(), body, timeoutMs));
}

// User and password are encoded here, but startAt is put in as it stands and must already be fit
// for a form body.
std::string RoadPageTest::LogIn(const std::string& user, const std::string& password,
                                const std::string& startAt) {
    return Post("command=Login&database=&uname=" + UrlEncode(user) +
                "&pword=" + UrlEncode(password) + "&startat=" + startAt);
}

// Follows the test project's password rule: "alice" logs in with "alicepw".
std::string RoadPageTest::CookieFor(const std::string& user) { return CookieFor(user, user + "pw"); }

std::string RoadPageTest::CookieFor(const std::string& user, const std::string& password) {
    const std::string page = LogIn(user, password);
    const std::string cookie = CookieOf(page);
    // A session's cookie is 8 characters long; any other length is taken as a failed log-in, and
    // the page is shown to tell why.
    EXPECT_EQ(cookie.size(), 8u) << user << " did not log in:\n" << page;
    return cookie;
}

// Talks to korrinweb's server port instead of the web port, so no page is fetched or kept. The
// session number is turned into cookie text for use in later page requests; a failed log-in gives
// "".
std::string RoadPageTest::WireCookieFor(const std::string& user) {
    const std::optional<uint32_t> session =
        webclient::Login(road_.ServerPort(), user, user + "pw");
    EXPECT_TRUE(session.has_value()) << user;
    return session ? CookieText(*session) : "";
}

// Goes through Get, so the page that answers the log-out is checked and kept like the others.
void RoadPageTest::LogOut(const std::string& cookie) { Get("command=Logout&cookie=" + cookie); }

std::string RoadPageTest::ShowRowsPerPage(const std::string& cookie, int rows) {
    return Post("command=SaveEditPrefs&cookie=" + cookie + "&pwrd=&rppg=" + std::to_string(rows) +
                "&OKBtn=OK");
}

std::string RoadPageTest::List(const std::string& cookie, const std::string& command) {
    return Get("command=" + command + "&cookie=" + cookie);
}

std::string RoadPageTest::RecordList(const std::string& cookie, const std::string& table) {
    return Get("command=RecordList&cookie=" + cookie + "&table=" + table + "&from=1");
}

// Works on the text of a list page fetched earlier, so the rows must be on that very page. An id
// without a row fails the test but is skipped, and the form is still sent with the remaining boxes
// checked.
std::string RoadPageTest::ListAction(const std::string& list, const std::string& button,
                                     const std::vector<uint32_t>& ids) {
    Form form(list, "RecordsPerPage");
    for (uint32_t id : ids) {
        const std::optional<Row> row = RowOf(list, id);
        EXPECT_TRUE(row.has_value()) << "no row of record " << id;
        // The box's name comes from the row, its value is the record id.
        if (row) form.Set(row->box, std::to_string(id));
    }
    EXPECT_TRUE(form.HasButton(button)) << "no " << button << " on the list";
    return Post(form.Submit(button, true));
}

// The query's order differs from the parameters': subview comes before history in the call.
// OpenDefect(cookie, 1) sends record=1, history=0, subview=1, viewmode=1, reportedby=1.
std::string RoadPageTest::OpenDefect(const std::string& cookie, uint32_t id, int subview,
                                     int history, int viewmode, int reportedBy) {
    return Get("command=LoadEditDefect&cookie=" + cookie + "&record=" + std::to_string(id) +
               "&history=" + std::to_string(history) + "&subview=" + std::to_string(subview) +
               "&viewmode=" + std::to_string(viewmode) +
               "&reportedby=" + std::to_string(reportedBy));
}

// kntool's output is the record's body on success and goes into the failure message otherwise.
std::string RoadPageTest::StoredRecord(const std::string& table, uint32_t id) {
    std::string body;
    const int status =
        RunProgram({KORRIN_KNTOOL, "store", "read", Project(), table, std::to_string(id)}, &body);
    EXPECT_EQ(status, 0) << table << " " << id << ": " << body;
    return status == 0 ? body : "";
}

// The code becomes part of a regular expression unescaped, so it must be plain letters. From
// "table 'msgs': 3 records, next id 8" the result is "3 records, next id 8".
std::string RoadPageTest::TableLine(const std::string& code) {
    std::string dump;
    EXPECT_EQ(RunProgram({KORRIN_KNTOOL, "store", "dump", Project()}, &dump), 0) << dump;
    std::smatch match;
    const std::regex line("table '" + code + "': (\\d+ records, next id \\d+)");
    return std::regex_search(dump, match, line) ? match[1].str() : "";
}

// Takes the number after the last space: "3 records, next id 8" gives 8 - 1 = 7 messages. A
// missing table counts as 0.
long RoadPageTest::MessagesPosted() {
    const std::string line = TableLine("msgs");
    const size_t at = line.rfind(' ');
    if (line.empty() || at == std::string::npos) return 0;
    return std::atol(line.c_str() + at + 1) - 1;
}

}  // namespace webroad
