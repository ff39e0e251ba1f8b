// The defect page on the whole web road: lighttpd and kncgi in front of korrinweb on the web test
// project, driven by curl-like requests that post the page's own form back as a browser would.
// A defect is added, listed, found, edited and saved; a busy project file, a closed defect and a
// defect another user holds refuse the save; stored markup comes back as text; crafted forms and
// a raw wire request that asks for too much are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/HoldLockProcess.h"
#include "support/HostileDefectProject.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebRoad.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/DefectCommands.h"
#include "wire/SessionCommands.h"
#include "wire/WireProtocol.h"

namespace {

using namespace webtest;

// ---- The error pages ---------------------------------------------------------------------------

constexpr const char* kSecurityError = "Security Error";
constexpr const char* kRecordMissing = "The specified record does not exist in the database.";
constexpr const char* kDatabaseError = "An error occured while accessing the database.";
constexpr const char* kRefused = "Unknown error 255 occured.";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// ---- Forms as a browser sends them -------------------------------------------------------------

// The text a browser shows for HTML text: character references and the common named ones decoded.
std::string DecodeEntities(const std::string& text) {
    static const std::map<std::string, std::string> kNamed = {
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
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
            const unsigned long code = std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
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

// A tag's attributes, names in lower case, values decoded; a bare attribute has an empty value.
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

// A textarea's content as the browser holds it: line ends made LF, one LF right after the start
// tag dropped.
std::string TextareaText(const std::string& raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            text += raw[i];
        }
    }
    if (!text.empty() && text[0] == '\n') text.erase(0, 1);
    return DecodeEntities(text);
}

struct FormField {
    std::string name;
    std::string value;
};

// A select's options: value (the text when it has none), text and whether selected.
struct Option {
    std::string value;
    std::string text;
    bool selected = false;
};

// The fields the first form of page submits when no button is pressed: hidden and text inputs,
// checked boxes, the chosen options of each select (the first of a single select when none is
// marked) and the textareas, in page order. Textarea line ends go as CR LF, as a browser sends them.
class Form {
public:
    explicit Form(const std::string& page) {
        static const std::regex kTag("<(input|select|textarea)\\b([^>]*)>", std::regex::icase);
        for (auto it = std::sregex_iterator(page.begin(), page.end(), kTag);
             it != std::sregex_iterator(); ++it) {
            const std::string kind = Lower((*it)[1].str());
            std::map<std::string, std::string> attributes = AttributesOf((*it)[2].str());
            const std::string name = attributes["name"];
            const size_t end = size_t(it->position() + it->length());
            if (kind == "input") {
                const std::string type = Lower(attributes["type"]);
                if (name.empty() || type == "submit" || type == "image" || type == "button" ||
                    type == "reset") {
                    continue;
                }
                if ((type == "checkbox" || type == "radio") && !attributes.count("checked")) {
                    continue;
                }
                fields_.push_back({name, attributes["value"]});
            } else if (kind == "select") {
                const size_t close = Lower(page.substr(end)).find("</select>");
                const std::string body = page.substr(end, close);
                std::vector<Option>& options = options_[name];
                static const std::regex kOption("<option\\b([^>]*)>([^<]*)", std::regex::icase);
                for (auto o = std::sregex_iterator(body.begin(), body.end(), kOption);
                     o != std::sregex_iterator(); ++o) {
                    std::map<std::string, std::string> a = AttributesOf((*o)[1].str());
                    Option option;
                    option.text = DecodeEntities((*o)[2].str());
                    while (!option.text.empty() && std::isspace((unsigned char)option.text.back())) {
                        option.text.pop_back();
                    }
                    option.value = a.count("value") ? a["value"] : option.text;
                    option.selected = a.count("selected") > 0;
                    options.push_back(option);
                }
                const bool multiple = attributes.count("multiple") > 0;
                bool any = false;
                for (const Option& option : options) {
                    if (option.selected && (multiple || !any)) {
                        fields_.push_back({name, option.value});
                        any = true;
                    }
                }
                if (!any && !multiple && !options.empty() && !name.empty()) {
                    fields_.push_back({name, options.front().value});
                }
            } else {
                const size_t close = Lower(page.substr(end)).find("</textarea>");
                const std::string text = TextareaText(page.substr(end, close));
                std::string sent;
                for (char c : text) sent += c == '\n' ? std::string("\r\n") : std::string(1, c);
                textareas_[name] = text;
                fields_.push_back({name, sent});
            }
        }
    }

    // The first value of name, or nothing.
    const std::string* Find(const std::string& name) const {
        for (const FormField& field : fields_) {
            if (field.name == name) return &field.value;
        }
        return nullptr;
    }
    std::string Value(const std::string& name) const {
        const std::string* value = Find(name);
        return value != nullptr ? *value : "";
    }
    // A textarea's text as shown (LF line ends).
    std::string Textarea(const std::string& name) const {
        const auto it = textareas_.find(name);
        return it != textareas_.end() ? it->second : "";
    }
    const std::vector<Option>& Options(const std::string& name) const {
        static const std::vector<Option> kNone;
        const auto it = options_.find(name);
        return it != options_.end() ? it->second : kNone;
    }
    // Sets the first field of that name, or adds one.
    Form& Set(const std::string& name, const std::string& value) {
        for (FormField& field : fields_) {
            if (field.name == name) {
                field.value = value;
                return *this;
            }
        }
        fields_.push_back({name, value});
        return *this;
    }
    // The form with a button pressed: a submit button by its name, an image button as name.x and
    // name.y.
    std::string Submit(const std::string& button, bool image = false) const {
        std::vector<FormField> fields = fields_;
        if (image) {
            fields.push_back({button + ".x", "5"});
            fields.push_back({button + ".y", "5"});
        } else {
            fields.push_back({button, "x"});
        }
        return Encode(fields);
    }

    static std::string Encode(const std::vector<FormField>& fields) {
        std::string body;
        for (const FormField& field : fields) {
            if (!body.empty()) body += '&';
            body += UrlEncode(field.name) + "=" + UrlEncode(field.value);
        }
        return body;
    }

    static std::string UrlEncode(const std::string& text) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
                out += char(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
        return out;
    }

private:
    std::vector<FormField> fields_;
    std::map<std::string, std::vector<Option>> options_;
    std::map<std::string, std::string> textareas_;
};

// The session cookie the page's links and fields carry; empty when it holds none.
std::string CookieOf(const std::string& page) {
    std::smatch match;
    static const std::regex kCookie("cookie=([0-9a-f]{8})");
    if (std::regex_search(page, match, kCookie)) return match[1].str();
    const Form form(page);
    return form.Value("cookie");
}

// ---- The project file as another station sees it ----------------------------------------------

// The stored body of defect id, read by kntool; empty when it could not be read.
std::string StoredDefect(const std::string& project, uint32_t id) {
    std::string body;
    const int status =
        RunProgram({KORRIN_KNTOOL, "store", "read", project, "dfct", std::to_string(id)}, &body);
    EXPECT_EQ(status, 0) << body;
    return status == 0 ? body : "";
}

// How many records the inter-user message table was ever given: its next id less one (the table
// is made with the first message). Messages other stations have read may be gone; the next id
// still counts them.
long MessagesPosted(const std::string& project) {
    std::string dump;
    EXPECT_EQ(RunProgram({KORRIN_KNTOOL, "store", "dump", project}, &dump), 0) << dump;
    std::smatch match;
    static const std::regex kMessages("table 'msgs': \\d+ records, next id (\\d+)");
    if (!std::regex_search(dump, match, kMessages)) return 0;
    return std::atol(match[1].str().c_str()) - 1;
}

// ---- A road of its own per test ----------------------------------------------------------------

// Every page a test looks at is kept; at its end each must pass tidy (warnings allowed), and
// neither kncgi nor korrinweb may have reported a sanitizer finding.
class DefectRoadTest : public ::testing::Test {
protected:
    explicit DefectRoadTest(const WebProjectMaker& maker = MakeWebProjectForRoad) : road_(maker) {}

    static bool MakeWebProjectForRoad(const std::string& path, std::string* error) {
        return MakeWebTestProject(path, error);
    }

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
        return Keep("GET " + query,
                    HttpGet(road_.WebPort(), road_.CgiUrl() + "?" + query, timeoutMs));
    }
    std::string Post(const std::string& body, int timeoutMs = 10000) {
        return Keep("POST " + body.substr(0, 300),
                    HttpPost(road_.WebPort(), road_.CgiUrl(), body, timeoutMs));
    }

    // Logs in; the first page (startat).
    std::string LogIn(const std::string& user, const std::string& startAt = "Defects") {
        return Post("command=Login&database=&uname=" + user + "&pword=" + user +
                    "pw&startat=" + startAt);
    }
    // Logs in; the session's cookie.
    std::string CookieFor(const std::string& user) {
        const std::string page = LogIn(user);
        const std::string cookie = CookieOf(page);
        EXPECT_EQ(cookie.size(), 8u) << user << " did not log in:\n" << page;
        return cookie;
    }

    // The defect page of record id.
    std::string Open(const std::string& cookie, uint32_t id, int subview = 1, int history = 0,
                     int viewmode = 1, int reportedBy = 1) {
        return Get("command=LoadEditDefect&cookie=" + cookie + "&record=" + std::to_string(id) +
                   "&history=" + std::to_string(history) + "&subview=" + std::to_string(subview) +
                   "&viewmode=" + std::to_string(viewmode) +
                   "&reportedby=" + std::to_string(reportedBy));
    }

    // A form ContEditDefect takes, made by hand as an attacker would.
    static std::string CraftedSave(const std::string& cookie, uint32_t id, int viewmode,
                                   const std::string& summary) {
        return "command=ContEditDefect&cookie=" + cookie + "&record=" + std::to_string(id) +
               "&history=0&subview=1&viewmode=" + std::to_string(viewmode) +
               "&reportedby=1&NextCommand=Defects&SUMM=" + Form::UrlEncode(summary) +
               "&OKBtn=Save";
    }

    std::string Keep(const std::string& what, const HttpResponse& response) {
        EXPECT_EQ(response.status, 200) << what << ": " << response.failure;
        if (response.status == 200) pages_.push_back({what, response.body});
        return response.body;
    }

    struct Page {
        std::string what;
        std::string body;
    };
    WebRoad road_;
    std::vector<Page> pages_;
};

// A defect page: the form that posts to ContEditDefect, with its state variables.
void ExpectDefectPage(const std::string& page, const std::string& record) {
    const Form form(page);
    EXPECT_EQ(form.Value("command"), "ContEditDefect") << page;
    EXPECT_EQ(form.Value("record"), record) << page;
    EXPECT_NE(form.Find("SUMM"), nullptr) << page;
}

// ---- The road ----------------------------------------------------------------------------------

class WebRoadDefect : public DefectRoadTest {};

TEST_F(WebRoadDefect, ADefectAddedOnThePageIsListedNumberedAndFoundByItsNumber) {
    const std::string add = LogIn("alice", "LoadAddDefect");
    ExpectDefectPage(add, "0");
    EXPECT_TRUE(Contains(add, "Add ")) << add;
    const std::string cookie = CookieOf(add);
    ASSERT_EQ(cookie.size(), 8u) << add;

    Form form(add);
    form.Set("SUMM", "Printing stops at page 3 on the road").Set("DESC", "Print ten pages.\r\nIt stops.");
    const std::string next = Post(form.Submit("OKBtn"));
    // The next defect can be entered at once.
    ExpectDefectPage(next, "0");
    EXPECT_EQ(Form(next).Value("SUMM"), "") << next;

    const std::string list = Post("command=SaveEditPrefs&cookie=" + cookie +
                                  "&pwrd=&rppg=100&OKBtn=OK");
    EXPECT_TRUE(Contains(list, "46 Records, Showing 1 to 46")) << list;
    const size_t row = list.find("Printing stops at page 3 on the road");
    ASSERT_NE(row, std::string::npos) << list;
    const size_t rowStart = list.rfind("<TR", row);
    const std::string rowText = list.substr(rowStart, list.find("</TR>", row) - rowStart);
    EXPECT_TRUE(Contains(rowText, ">47<")) << rowText;

    const std::string found =
        Get("command=GotoDefect&cookie=" + cookie + "&defectnumber=47&action=LoadEditDefect");
    ExpectDefectPage(found, "47");
    EXPECT_TRUE(Contains(found, "#47")) << found;
    const Form shown(found);
    EXPECT_EQ(shown.Value("SUMM"), "Printing stops at page 3 on the road");
    EXPECT_EQ(shown.Textarea("DESC"), "Print ten pages.\nIt stops.");
}

TEST_F(WebRoadDefect, ASavedSummaryIsStoredWithOneChangeMessage) {
    const std::string cookie = CookieFor("alice");
    const std::string before = StoredDefect(road_.ProjectPath(), 1);
    const long messages = MessagesPosted(road_.ProjectPath());

    Form form(Open(cookie, 1));
    form.Set("SUMM", "Login page misspelled twice");
    const std::string list = Post(form.Submit("OKBtn"));
    EXPECT_TRUE(Contains(list, " Records, Showing ")) << list;

    EXPECT_TRUE(StoredDefect(road_.ProjectPath(), 1) != before) << "defect 1 was not written";
    EXPECT_EQ(MessagesPosted(road_.ProjectPath()), messages + 1);
    EXPECT_EQ(Form(Open(cookie, 1)).Value("SUMM"), "Login page misspelled twice");
}

// A second station holds the file's write lock: the save answers the database error within the
// server's wait, stores nothing and keeps the defect open, so the same Save after the release
// stores it once.
TEST_F(WebRoadDefect, ABusyFileRefusesTheSaveAndTheRetryStoresOnce) {
    const std::string cookie = CookieFor("alice");
    const std::string before = StoredDefect(road_.ProjectPath(), 2);
    const long messages = MessagesPosted(road_.ProjectPath());
    Form form(Open(cookie, 2));
    form.Set("SUMM", "Saved once the file is free");
    {
        HoldLockProcess holder;
        ASSERT_TRUE(holder.Start(road_.ProjectPath()));
        const std::string refused = Post(form.Submit("OKBtn"), 7000);
        EXPECT_TRUE(Contains(refused, kDatabaseError)) << refused;
        EXPECT_EQ(holder.Release(), 0);
    }
    EXPECT_TRUE(StoredDefect(road_.ProjectPath(), 2) == before) << "defect 2 was written";
    EXPECT_EQ(MessagesPosted(road_.ProjectPath()), messages);

    const std::string list = Post(form.Submit("OKBtn"));
    EXPECT_TRUE(Contains(list, " Records, Showing ")) << list;
    EXPECT_TRUE(StoredDefect(road_.ProjectPath(), 2) != before) << "defect 2 was not written";
    EXPECT_EQ(MessagesPosted(road_.ProjectPath()), messages + 1);
    EXPECT_EQ(Form(Open(cookie, 2)).Value("SUMM"), "Saved once the file is free");
}

// Erin may not edit closed defects (right 39): a new summary on defect 8 (closed) is refused.
TEST_F(WebRoadDefect, ANewSummaryOfAClosedDefectIsASecurityErrorForErin) {
    const std::string cookie = CookieFor("erin");
    const std::string before = StoredDefect(road_.ProjectPath(), 8);
    const long messages = MessagesPosted(road_.ProjectPath());
    Form form(Open(cookie, 8));
    ASSERT_EQ(form.Value("SUMM"), "Search misses words 8");
    form.Set("SUMM", "Erin was here");
    const std::string refused = Post(form.Submit("OKBtn"));
    EXPECT_TRUE(Contains(refused, kSecurityError)) << refused;
    EXPECT_TRUE(StoredDefect(road_.ProjectPath(), 8) == before) << "defect 8 was written";
    EXPECT_EQ(MessagesPosted(road_.ProjectPath()), messages);
}

// ---- Attacks -----------------------------------------------------------------------------------

class WebAttackDefect : public DefectRoadTest {
protected:
    WebAttackDefect() : DefectRoadTest(MakeHostileDefectProject) {}

    // Every occurrence of the cookie stands where a template or the gateway's own fragments put
    // it: after "cookie=" in a link or as a field's value.
    static void ExpectCookieOnlyInItsPlaces(const std::string& page, const std::string& cookie) {
        for (size_t at = page.find(cookie); at != std::string::npos;
             at = page.find(cookie, at + 1)) {
            const std::string before = Lower(page.substr(at >= 7 ? at - 7 : 0, std::min<size_t>(at, 7)));
            const bool inLink = before == "cookie=";
            const bool inField = before.compare(1, 6, "value=") == 0 ||
                                 before.compare(0, 7, "value=\"") == 0;
            EXPECT_TRUE(inLink || inField)
                << "the cookie after \"" << before << "\" at " << at;
        }
    }

    static void ExpectNoMarkup(const std::string& page) {
        for (const char* markup : {"<script>alert(1)", "<img src=x onerror=alert(2)>",
                                   "<img src=x onerror=alert(3)>", "<b>t</b>"}) {
            EXPECT_FALSE(Contains(page, markup)) << markup;
        }
        // The summary's placeholder is not filled with the number.
        EXPECT_FALSE(Contains(page, "&lt;/script&gt;47")) << page;
    }
};

TEST_F(WebAttackDefect, StoredMarkupOnEveryTabIsShownAsText) {
    const std::string cookie = CookieFor("alice");
    const std::string detail = Open(cookie, kHostileDefectId, 1);
    const std::string history = Open(cookie, kHostileDefectId, 2, 1);
    const std::string workaround = Open(cookie, kHostileDefectId, 3);
    const std::string notify = Open(cookie, kHostileDefectId, 4);
    for (const std::string* page : {&detail, &history, &workaround, &notify}) {
        ExpectDefectPage(*page, std::to_string(kHostileDefectId));
        ExpectNoMarkup(*page);
        ExpectCookieOnlyInItsPlaces(*page, cookie);
        const Form form(*page);
        EXPECT_EQ(form.Value("SUMM"), kHostileDefectSummary);
        bool typeShown = false;
        for (const Option& option : form.Options("TYPE")) {
            if (option.text == kHostileTypeItem) typeShown = option.selected;
        }
        EXPECT_TRUE(typeShown) << "the type " << kHostileTypeItem << " is not the chosen one";
    }
    EXPECT_EQ(Form(detail).Textarea("DESC"), kHostileDescription);

    // The assign event's notes are the placeholder of the cookie, shown as written.
    EXPECT_TRUE(Contains(history, "&#37;COOK&#37;")) << history;

    std::string expected = HostileWorkaround();
    std::replace(expected.begin(), expected.end(), '\r', '\n');
    EXPECT_EQ(Form(workaround).Textarea("WORK"), expected);

    bool notified = false;
    const Form notifyForm(notify);
    for (const Option& option : notifyForm.Options("ntfy")) {
        notified = notified || option.text == kHostileNotifiedUser;
    }
    EXPECT_TRUE(notified) << notify;
}

// The page posted back as shown, across every tab, then saved: the text beginning with a line end,
// the dated entry and the entry on a configuration of its own come back as they were, so nothing
// is written and no change is told.
TEST_F(WebAttackDefect, TheHostileDefectSavedUntouchedStoresNothing) {
    const std::string cookie = CookieFor("alice");
    const std::string before = StoredDefect(road_.ProjectPath(), kHostileDefectId);
    const long messages = MessagesPosted(road_.ProjectPath());
    std::string page = Open(cookie, kHostileDefectId);
    for (const char* tab : {"contedit_history", "contedit_workaround", "contedit_notify",
                            "contedit_detail"}) {
        page = Post(Form(page).Submit(tab, true));
        ExpectDefectPage(page, std::to_string(kHostileDefectId));
    }
    const std::string list = Post(Form(page).Submit("OKBtn"));
    EXPECT_TRUE(Contains(list, " Records, Showing ")) << list;
    EXPECT_TRUE(StoredDefect(road_.ProjectPath(), kHostileDefectId) == before)
        << "the untouched defect was written";
    EXPECT_EQ(MessagesPosted(road_.ProjectPath()), messages);
}

// Bob may only read reports: no list or defect page of his opens, so his session's cookie comes
// from a log-in of his own.
TEST_F(WebAttackDefect, BobsCraftedSaveIsASecurityError) {
    const std::optional<uint32_t> session = webclient::Login(road_.ServerPort(), "bob", "bobpw");
    ASSERT_TRUE(session.has_value());
    char cookie[9];
    std::snprintf(cookie, sizeof cookie, "%08x", *session);
    const std::string before = StoredDefect(road_.ProjectPath(), 7);
    const std::string refused = Post(CraftedSave(cookie, 7, 1, "Bob was here"));
    EXPECT_TRUE(Contains(refused, kSecurityError)) << refused;
    EXPECT_TRUE(StoredDefect(road_.ProjectPath(), 7) == before) << "defect 7 was written";
}

// Carol sees only the defects she reported within her group's filter: 45 is hidden from her and
// 46 is deleted. Neither page nor event opens, by the gateway or by a request of her own.
TEST_F(WebAttackDefect, CarolOpensNoHiddenOrDeletedDefect) {
    const std::string cookie = CookieFor("carol");
    const uint32_t session = uint32_t(std::strtoul(cookie.c_str(), nullptr, 16));
    for (const uint32_t id : {kCarolHiddenDefect, kDeletedDefect}) {
        SCOPED_TRACE("defect " + std::to_string(id));
        EXPECT_TRUE(Contains(Open(cookie, id), kRecordMissing));
        EXPECT_TRUE(Contains(Open(cookie, id, 2, 1), kRecordMissing));
        const webclient::Reply reply =
            webclient::Send(road_.ServerPort(), wire::EditDefectActionRequest{session, id, 0, 1});
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.bytes, webclient::Bytes{uint8_t(wire::WireStatus::RecordNotFound)});
    }
    // Her own defect 5 opens.
    ExpectDefectPage(Open(cookie, 5), "5");
}

// Alice holds defect 7; erin's save of it, made by hand, is refused and changes nothing, neither
// the file nor what alice is editing.
TEST_F(WebAttackDefect, ErinsCraftedSaveOfADefectAliceHoldsIsRefused) {
    const std::string alice = CookieFor("alice");
    Form aliceForm(Open(alice, 7));
    aliceForm.Set("SUMM", "Alice's unsaved summary");
    const std::string same = Post(aliceForm.Submit("contedit_workaround", true));
    ExpectDefectPage(same, "7");
    const std::string before = StoredDefect(road_.ProjectPath(), 7);

    const std::string erin = CookieFor("erin");
    const std::string shown = Open(erin, 7);
    EXPECT_TRUE(Contains(shown, "In use by:")) << shown;
    const std::string refused = Post(CraftedSave(erin, 7, 1, "Erin was here"));
    EXPECT_TRUE(Contains(refused, kRefused)) << refused;

    EXPECT_TRUE(StoredDefect(road_.ProjectPath(), 7) == before) << "defect 7 was written";
    EXPECT_EQ(Form(Open(alice, 7)).Value("SUMM"), "Alice's unsaved summary");
}

// SaveDefectAction whose count of record ids is 0xFFFFFFFF: the connection closes with no reply,
// nothing is read for the ids, and the server serves the next request.
TEST_F(WebAttackDefect, AnEventForFourBillionDefectsClosesTheConnection) {
    const std::optional<uint32_t> cookie =
        webclient::Login(road_.ServerPort(), "alice", "alicepw");
    ASSERT_TRUE(cookie.has_value());
    wire::ByteSink request;
    request.WriteU8(uint8_t(wire::WireCommandCode::SaveDefectAction));
    request.WriteU32(*cookie);
    request.WriteU16(wire::kEventFix);
    request.WriteU32(0xFFFFFFFFu);
    const webclient::Reply reply = webclient::Exchange(road_.ServerPort(), request.Take());
    EXPECT_TRUE(reply.closed) << "error " << reply.error;
    EXPECT_TRUE(reply.bytes.empty()) << reply.bytes.size() << " bytes";

    const webclient::Reply next =
        webclient::Send(road_.ServerPort(), wire::LoadEditDefectRequest{*cookie, 1, 1, 0, 1});
    EXPECT_TRUE(next.closed);
    ASSERT_GT(next.bytes.size(), 1u);
    EXPECT_EQ(next.bytes[0], 0);
}

}  // namespace
