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

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/HoldLockProcess.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebRoad.h"
#include "support/WebTestProject.h"
#include "web/UnnumberedReportsProject.h"
#include "wire/ByteStream.h"
#include "wire/SessionCommands.h"
#include "wire/WireProtocol.h"

namespace {

using namespace webtest;

// ---- The error pages ---------------------------------------------------------------------------

constexpr const char* kSecurityError = "Security Error";
constexpr const char* kDatabaseError = "An error occured while accessing the database.";
constexpr const char* kParameterError = "Parameter Error";
// Code 2's own text: a missing variable, not a refused one.
constexpr const char* kMissingParameter =
    "The web page you just accessed is not passing the proper parameters to Korrin Web.";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The error page of code 10: its title, and not the text of code 2, which shares the title.
void ExpectRefused(const std::string& page, const std::string& what) {
    EXPECT_TRUE(Contains(page, kParameterError)) << what << ":\n" << page;
    EXPECT_FALSE(Contains(page, kMissingParameter)) << what << ":\n" << page;
}

std::string UrlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// ---- Forms as a browser sends them -------------------------------------------------------------

std::string DecodeEntities(const std::string& text) {
    static const std::map<std::string, std::string> kNamed = {
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (semicolon == std::string::npos || semicolon - i > 10) {
            out += text[i++];
            continue;
        }
        const std::string name = text.substr(i + 1, semicolon - i - 1);
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const unsigned long code =
                std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
            if (code > 0 && code < 0x80) {
                out += char(code);
                i = semicolon + 1;
                continue;
            }
        } else if (const auto named = kNamed.find(name); named != kNamed.end()) {
            out += named->second;
            i = semicolon + 1;
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::map<std::string, std::string> AttributesOf(const std::string& tag) {
    std::map<std::string, std::string> attributes;
    static const std::regex kAttribute(
        "([A-Za-z_:][-A-Za-z0-9_:.]*)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+)))?");
    for (auto it = std::sregex_iterator(tag.begin(), tag.end(), kAttribute);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        std::string value = m[2].matched ? m[2].str() : m[3].matched ? m[3].str() : m[4].str();
        attributes.emplace(Lower(m[1].str()), DecodeEntities(value));
    }
    return attributes;
}

// The fields the form of page that holds field sends when no button is pressed (the first form
// when field is empty): hidden and text inputs, checked boxes and radios, the chosen option of
// each select and the textareas, in page order; and the buttons it has.
class Form {
public:
    explicit Form(const std::string& page, const std::string& field = "") {
        // The forms by plain search: a regular expression over a long list page runs out of stack.
        std::string form = page;
        const std::string lower = Lower(page);
        for (size_t at = lower.find("<form"); at != std::string::npos;
             at = lower.find("<form", at + 1)) {
            const size_t end = lower.find("</form>", at);
            const std::string body = page.substr(at, end == std::string::npos ? end : end - at);
            const std::string name = Lower(field);
            const std::string lowerBody = Lower(body);
            if (field.empty() || Contains(lowerBody, "name=\"" + name + "\"") ||
                Contains(lowerBody, "name=" + name + " ") ||
                Contains(lowerBody, "name=" + name + ">")) {
                form = body;
                break;
            }
        }
        static const std::regex kTag("<(input|select|textarea)\\b([^>]*)>", std::regex::icase);
        for (auto it = std::sregex_iterator(form.begin(), form.end(), kTag);
             it != std::sregex_iterator(); ++it) {
            const std::string kind = Lower((*it)[1].str());
            std::map<std::string, std::string> attributes = AttributesOf((*it)[2].str());
            const std::string name = attributes["name"];
            const size_t end = size_t(it->position() + it->length());
            if (kind == "input") {
                const std::string type = Lower(attributes["type"]);
                if (name.empty()) continue;
                if (type == "submit" || type == "image" || type == "button" || type == "reset") {
                    buttons_[name] = type;
                    continue;
                }
                if ((type == "checkbox" || type == "radio") && !attributes.count("checked")) {
                    continue;
                }
                fields_.push_back({name, attributes["value"]});
            } else if (kind == "select") {
                const size_t close = Lower(form.substr(end)).find("</select>");
                const std::string body = form.substr(end, close);
                static const std::regex kOption("<option\\b([^>]*)>([^<]*)", std::regex::icase);
                std::string first, chosen;
                bool any = false;
                for (auto o = std::sregex_iterator(body.begin(), body.end(), kOption);
                     o != std::sregex_iterator(); ++o) {
                    std::map<std::string, std::string> a = AttributesOf((*o)[1].str());
                    std::string text = DecodeEntities((*o)[2].str());
                    const std::string value = a.count("value") ? a["value"] : text;
                    if (o == std::sregex_iterator(body.begin(), body.end(), kOption)) first = value;
                    if (a.count("selected") && !any) {
                        chosen = value;
                        any = true;
                    }
                }
                if (!name.empty()) fields_.push_back({name, any ? chosen : first});
            } else {
                const size_t close = Lower(form.substr(end)).find("</textarea>");
                fields_.push_back({name, DecodeEntities(form.substr(end, close))});
            }
        }
    }

    std::string Value(const std::string& name) const {
        for (const auto& field : fields_) {
            if (field.first == name) return field.second;
        }
        return "";
    }
    bool Has(const std::string& name) const {
        for (const auto& field : fields_) {
            if (field.first == name) return true;
        }
        return false;
    }
    bool HasButton(const std::string& name) const { return buttons_.count(name) > 0; }

    Form& Set(const std::string& name, const std::string& value) {
        for (auto& field : fields_) {
            if (field.first == name) {
                field.second = value;
                return *this;
            }
        }
        fields_.push_back({name, value});
        return *this;
    }

    // The form with a button pressed: an image button as name.x and name.y, any other by name.
    std::string Submit(const std::string& button) const {
        std::vector<std::pair<std::string, std::string>> fields = fields_;
        const auto it = buttons_.find(button);
        if (it != buttons_.end() && it->second == "image") {
            fields.push_back({button + ".x", "5"});
            fields.push_back({button + ".y", "5"});
        } else {
            fields.push_back({button, "OK"});
        }
        std::string body;
        for (const auto& field : fields) {
            if (!body.empty()) body += '&';
            body += UrlEncode(field.first) + "=" + UrlEncode(field.second);
        }
        return body;
    }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
    std::map<std::string, std::string> buttons_;
};

std::string CookieOf(const std::string& page) {
    std::smatch match;
    static const std::regex kCookie("cookie=([0-9a-f]{8})");
    if (std::regex_search(page, match, kCookie)) return match[1].str();
    return Form(page).Value("cookie");
}

std::string CookieText(uint32_t cookie) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", cookie);
    return text;
}

// ---- The rows of a list page -------------------------------------------------------------------

struct Row {
    uint32_t id = 0;
    std::string box;   // SEL01 ...
    std::string text;  // the row's markup
};

std::vector<Row> RowsOf(const std::string& list) {
    std::vector<Row> rows;
    static const std::regex kBox("<INPUT TYPE=CHECKBOX VALUE=(\\d+) NAME=(SEL\\d+)>");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), kBox);
         it != std::sregex_iterator(); ++it) {
        Row row;
        row.id = uint32_t(std::strtoul((*it)[1].str().c_str(), nullptr, 10));
        row.box = (*it)[2].str();
        const size_t at = size_t(it->position());
        const size_t end = list.find("</TR>", at);
        row.text = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        rows.push_back(row);
    }
    return rows;
}

std::optional<Row> RowHolding(const std::string& list, const std::string& text) {
    for (const Row& row : RowsOf(list)) {
        if (Contains(row.text, text)) return row;
    }
    return std::nullopt;
}

std::optional<Row> RowOf(const std::string& list, uint32_t id) {
    for (const Row& row : RowsOf(list)) {
        if (row.id == id) return row;
    }
    return std::nullopt;
}

// The ids as the list's rows hold them, in row order, joined by commas: what the gateway collects.
std::string InRowOrder(const std::string& list, const std::vector<uint32_t>& ids) {
    std::string text;
    for (const Row& row : RowsOf(list)) {
        if (std::find(ids.begin(), ids.end(), row.id) == ids.end()) continue;
        if (!text.empty()) text += ',';
        text += std::to_string(row.id);
    }
    return text;
}

// ---- The project file as another station sees it ----------------------------------------------

std::string StoredDefect(const std::string& project, uint32_t id) {
    std::string body;
    const int status =
        RunProgram({KORRIN_KNTOOL, "store", "read", project, "dfct", std::to_string(id)}, &body);
    EXPECT_EQ(status, 0) << body;
    return status == 0 ? body : "";
}

// The store's line of a table: "N records, next id M" (empty when the table is not there).
std::string TableLine(const std::string& project, const std::string& code) {
    std::string dump;
    EXPECT_EQ(RunProgram({KORRIN_KNTOOL, "store", "dump", project}, &dump), 0) << dump;
    std::smatch match;
    const std::regex line("table '" + code + "': (\\d+ records, next id \\d+)");
    return std::regex_search(dump, match, line) ? match[1].str() : "";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- A road of its own per test ----------------------------------------------------------------

bool MakeProject(const std::string& path, std::string* error) {
    return MakeWebTestProject(path, error);
}

// Every page a test looks at is kept; at its end each must pass tidy (warnings allowed), and
// neither kncgi nor korrinweb may have reported a sanitizer finding.
class BulkRoadTest : public ::testing::Test {
protected:
    explicit BulkRoadTest(const WebProjectMaker& maker = MakeProject) : road_(maker) {}

    void SetUp() override { ASSERT_TRUE(road_.IsReady()) << road_.Failure(); }

    void TearDown() override {
        if (!road_.IsReady()) return;
        TempDir dir;
        for (size_t i = 0; i < pages_.size(); ++i) {
            const std::string path = dir.File("page" + std::to_string(i) + ".html");
            const std::string& body = pages_[i].body;
            WriteFileBytes(path, std::vector<uint8_t>(body.begin(), body.end()));
            std::string said;
            const int status = RunProgram({"tidy", "-q", "-e", path}, &said);
            EXPECT_GE(status, 0) << pages_[i].what;
            EXPECT_LT(status, 2) << pages_[i].what << ":\n" << said;
        }
        road_.Stop();
        EXPECT_EQ(road_.BreakageLog(), "");
        EXPECT_FALSE(Contains(road_.ServerStandardError(), "Sanitizer"))
            << road_.ServerStandardError();
    }

    std::string Get(const std::string& query, int timeoutMs = 10000) {
        return Keep("GET " + query.substr(0, 300),
                    HttpGet(road_.WebPort(), road_.CgiUrl() + "?" + query, timeoutMs));
    }
    std::string Post(const std::string& body, int timeoutMs = 10000) {
        return Keep("POST " + body.substr(0, 300),
                    HttpPost(road_.WebPort(), road_.CgiUrl(), body, timeoutMs));
    }

    // Logs in through the page; the session's cookie, the list showing 100 rows a page.
    std::string CookieFor(const std::string& user) {
        const std::string page = Post("command=Login&database=&uname=" + user + "&pword=" + user +
                                      "pw&startat=Defects");
        const std::string cookie = CookieOf(page);
        EXPECT_EQ(cookie.size(), 8u) << user << " did not log in:\n" << page;
        Post("command=SaveEditPrefs&cookie=" + cookie + "&pwrd=&rppg=100&OKBtn=OK");
        return cookie;
    }
    // A log-in by the wire, for users whose start page does not open (bob sees no defect).
    std::string WireCookieFor(const std::string& user) {
        const std::optional<uint32_t> session =
            webclient::Login(road_.ServerPort(), user, user + "pw");
        EXPECT_TRUE(session.has_value()) << user;
        return session ? CookieText(*session) : "";
    }

    std::string DefectList(const std::string& cookie) {
        return Get("command=RecordList&table=dfct&from=1&cookie=" + cookie);
    }

    // The defect list's form with the rows of ids checked and a button pressed.
    std::string ListAction(const std::string& list, const std::vector<uint32_t>& ids,
                           const std::string& button) {
        Form form(list, "RecordsPerPage");
        for (uint32_t id : ids) {
            const std::optional<Row> row = RowOf(list, id);
            EXPECT_TRUE(row.has_value()) << "no row of record " << id;
            if (row) form.Set(row->box, std::to_string(id));
        }
        EXPECT_TRUE(form.HasButton(button)) << "no " << button << " on the list";
        return Post(form.Submit(button));
    }

    // The public bug form's post, as its fields name the defect's tags.
    HttpResponse Report(const std::string& fields, int timeoutMs = 10000) {
        return HttpPost(road_.WebPort(), road_.CgiUrl(), "command=ReportBug&" + fields, timeoutMs);
    }

    std::string Keep(const std::string& what, const HttpResponse& response) {
        EXPECT_EQ(response.status, 200) << what << ": " << response.failure;
        if (response.status == 200) pages_.push_back({what, response.body});
        return response.body;
    }

    const std::string& Project() const { return road_.ProjectPath(); }
    std::string FormsFolder() const { return road_.SiteFolder() + "/forms"; }

    struct Page {
        std::string what;
        std::string body;
    };
    WebRoad road_;
    std::vector<Page> pages_;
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

    const std::string cookie = CookieFor("alice");
    const std::string list = DefectList(cookie);
    EXPECT_TRUE(Contains(list, "46 Records")) << list;
    const std::optional<Row> row = RowHolding(list, "&lt;script&gt;alert(2)&lt;/script&gt;");
    ASSERT_TRUE(row.has_value()) << list;
    EXPECT_EQ(row->id, kDefectCount + 1);
    EXPECT_FALSE(Contains(list, "<script>alert(2)")) << list;

    const std::string customers = Get("command=RecordList&table=cust&from=1&cookie=" + cookie);
    EXPECT_TRUE(Contains(customers, "&lt;img src=x onerror=alert(1)&gt;")) << customers;
    EXPECT_FALSE(Contains(customers, "<img src=x")) << customers;

    const std::string page = Get("command=LoadEditDefect&cookie=" + cookie + "&record=" +
                                 std::to_string(row->id) +
                                 "&history=0&subview=1&viewmode=1&reportedby=1");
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
    const std::string defects = TableLine(Project(), "dfct");
    const std::string people = TableLine(Project(), "user");
    const std::string fields = "FNAM=Zoe&LNAM=Quill&EMAL=zoe%40example.com&SUMM=Busy+file+report"
                               "&ReturnPage=bugthanks.htm";
    {
        HoldLockProcess holder;
        ASSERT_TRUE(holder.Start(Project()));
        const auto began = std::chrono::steady_clock::now();
        const std::string refused = Keep("busy report", Report(fields, 7000));
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(7));
        EXPECT_TRUE(Contains(refused, kDatabaseError)) << refused;
        EXPECT_EQ(holder.Release(), 0);
    }
    EXPECT_EQ(TableLine(Project(), "dfct"), defects);
    EXPECT_EQ(TableLine(Project(), "user"), people);

    const HttpResponse thanks = Report(fields);
    ASSERT_EQ(thanks.status, 200) << thanks.failure;
    EXPECT_EQ(thanks.body, ReadText(FormsFolder() + "/bugthanks.htm"));
    EXPECT_NE(TableLine(Project(), "dfct"), defects);
}

// A ReturnPage that names anything but a plain file of the forms folder is refused before the
// gateway connects: never the file's text, and no report stored.
TEST_F(WebAttackBulkReport, AReturnPageOutsideTheFormsFolderIsRefused) {
    const std::string forms = FormsFolder();
    ASSERT_EQ(symlink("/etc/passwd", (forms + "/link.htm").c_str()), 0);
    ASSERT_EQ(mkdir((forms + "/sub").c_str(), 0755), 0);
    WriteFileBytes(forms + "/sub/x.htm", {'s', 'u', 'b', 'p', 'a', 'g', 'e'});
    WriteFileBytes(forms + "/.htaccess", {'h', 't', 'a', 'c', 'c', 'e', 's', 's'});
    const std::string defects = TableLine(Project(), "dfct");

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
    EXPECT_EQ(TableLine(Project(), "dfct"), defects);
}

class WebRoadBulkTools : public BulkRoadTest {
protected:
    WebRoadBulkTools() : BulkRoadTest(MakeUnnumberedReportsProject) {}
};

// Delete of a checked defect shows the confirm page; its OK removes the defect from the list and
// marks it deleted in the file; Cancel keeps another.
TEST_F(WebRoadBulkTools, DeleteAfterTheConfirmPageRemovesTheDefect) {
    const std::string cookie = CookieFor("alice");
    const std::string list = DefectList(cookie);
    ASSERT_TRUE(Contains(list, "45 Records")) << list;

    const std::string cancelled = ListAction(list, {9}, "listaction_delete");
    Form cancel(cancelled, "records");
    EXPECT_EQ(cancel.Value("records"), "9") << cancelled;
    EXPECT_TRUE(Contains(Post(cancel.Submit("CancelBtn")), "45 Records"));

    const std::string before = StoredDefect(Project(), 12);
    const std::string confirm = ListAction(list, {12, 15}, "listaction_delete");
    Form form(confirm, "records");
    EXPECT_EQ(form.Value("records"), InRowOrder(list, {12, 15})) << confirm;
    EXPECT_EQ(form.Value("table"), "dfct") << confirm;
    const std::string after = Post(form.Submit("OKBtn"));
    EXPECT_TRUE(Contains(after, "43 Records")) << after;
    EXPECT_FALSE(RowOf(after, 12).has_value());
    EXPECT_FALSE(RowOf(after, 15).has_value());
    EXPECT_TRUE(RowOf(after, 9).has_value());
    EXPECT_NE(StoredDefect(Project(), 12), before);
}

// A report comes unnumbered (as the project says); Number gives it the next number. Renumber
// from 200 gives the checked defects 200 and 201 in row order; the page offered the next number.
TEST_F(WebRoadBulkTools, NumberAndRenumberGiveTheCheckedDefectsNumbers) {
    const HttpResponse thanks = Report("SUMM=Unnumbered+report&EMAL=a%40b&ReturnPage=bugthanks.htm");
    ASSERT_EQ(thanks.status, 200) << thanks.failure;
    const std::string cookie = CookieFor("alice");
    const std::string list = DefectList(cookie);
    const std::optional<Row> report = RowHolding(list, "Unnumbered report");
    ASSERT_TRUE(report.has_value()) << list;
    EXPECT_FALSE(Contains(report->text, ">47<")) << report->text;

    const std::string numbered = ListAction(list, {report->id}, "listaction_number");
    const std::optional<Row> row = RowOf(numbered, report->id);
    ASSERT_TRUE(row.has_value()) << numbered;
    EXPECT_TRUE(Contains(row->text, ">47<")) << row->text;

    const std::string page = ListAction(numbered, {3, 5}, "listaction_renumber");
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
    const std::string cookie = CookieFor("alice");
    const std::string list = DefectList(cookie);
    const std::string page = ListAction(list, {}, "listaction_find");
    Form form(page, "lookfor");
    form.Set("lookwhere", "1").Set("lookfor", "crash ON EMPTY");
    const std::string found = Post(form.Submit(form.HasButton("OKBtn") ? "OKBtn" : "FindBtn"));
    // Summaries "Crash on empty report n" for n = 2, 10, 18, 26, 34, 42.
    EXPECT_TRUE(Contains(found, "6 Records")) << found;
    std::vector<uint32_t> ids;
    for (const Row& row : RowsOf(found)) {
        EXPECT_TRUE(Contains(row.text, "Crash on empty report")) << row.text;
        ids.push_back(row.id);
    }
    ASSERT_EQ(ids.size(), 6u);

    const std::string confirm = ListAction(found, {10, 18}, "listaction_merge");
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
    const std::string before = StoredDefect(Project(), 7);
    const std::string refused =
        Post("command=ConfirmDelete&cookie=" + cookie + "&records=7&table=dfct&OKBtn=OK");
    EXPECT_TRUE(Contains(refused, kSecurityError)) << refused;
    EXPECT_EQ(StoredDefect(Project(), 7), before);
}

// Defect 45 is hidden from carol: her deletion and merge of it leave it as it was, and her find
// for its summary lists nothing.
TEST_F(WebAttackBulk, CarolCannotReachTheDefectHiddenFromHer) {
    const std::string cookie = CookieFor("carol");
    const std::string hidden = StoredDefect(Project(), kCarolHiddenDefect);
    const std::string own = StoredDefect(Project(), 5);

    Post("command=ConfirmDelete&cookie=" + cookie + "&records=45&table=dfct&OKBtn=OK");
    Post("command=MergeDefects&cookie=" + cookie + "&records=5%2C45&OKBtn=OK");
    EXPECT_EQ(StoredDefect(Project(), kCarolHiddenDefect), hidden);
    EXPECT_EQ(StoredDefect(Project(), 5), own);

    const std::string found = Post("command=FindDefects&cookie=" + cookie +
                                   "&lookwhere=1&lookfor=" + UrlEncode("Filter ignores the product 45"));
    EXPECT_TRUE(Contains(found, " Records")) << found;
    EXPECT_TRUE(RowsOf(found).empty()) << found;
    EXPECT_FALSE(Contains(found, "product 45")) << found;
}

// Erin may duplicate filters, but alice's private filter is not hers to copy.
TEST_F(WebAttackBulk, ErinsDuplicateOfAlicesPrivateFilterAddsNone) {
    const std::string cookie = WireCookieFor("erin");
    const std::string filters = TableLine(Project(), "dflt");
    ASSERT_FALSE(filters.empty());
    const std::string list = Post("command=FilterListAction&cookie=" + cookie +
                                  "&RecordsPerPage=20&SEL01=" +
                                  std::to_string(kAlicePrivateFilterId) +
                                  "&listaction_duplicate.x=5&listaction_duplicate.y=5");
    EXPECT_TRUE(Contains(list, " Records, Showing")) << list;
    EXPECT_EQ(TableLine(Project(), "dflt"), filters);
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
    const std::string cookie = CookieFor("alice");
    std::vector<std::string> before;
    for (uint32_t id : {1u, 2u, 3u}) before.push_back(StoredDefect(Project(), id));
    const std::string records = "&records=" + UrlEncode("1,2;3");
    for (const std::string& body :
         {"command=ConfirmDelete&table=dfct&OKBtn=OK&cookie=" + cookie + records,
          "command=RenumberDefects&startnumber=100&OKBtn=OK&cookie=" + cookie + records,
          "command=MergeDefects&OKBtn=OK&cookie=" + cookie + records}) {
        ExpectRefused(Post(body), body);
    }
    for (uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(StoredDefect(Project(), id), before[id - 1]) << id;
}

}  // namespace
