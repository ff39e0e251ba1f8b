// The record pages of users, customers, test configurations and user groups on the whole web road:
// lighttpd and kncgi in front of korrinweb on the web test project, driven by curl-like requests
// that post each page's own form back as a browser would. A user is added across three tabs and
// logs in; a customer is added from a plain form; crafted forms, other people's records and
// stored markup are refused or shown as text, and no page or reply carries a password.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebRoad.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/WireProtocol.h"

namespace {

using namespace webtest;

constexpr const char* kSecurityError = "Security Error";
constexpr const char* kAlicePassword = "alicepw";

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
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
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

struct FormField {
    std::string name;
    std::string value;
};

std::string UrlEncode(const std::string& text) {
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

// The fields the first form of a page submits when no button is pressed: hidden, text and
// password inputs, checked boxes, the chosen options of each select (the first of a single select
// when none is marked) and the textareas (line ends as CR LF), in page order.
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
                if (type == "checkbox" || type == "radio") {
                    checked_.push_back({name, attributes["value"]});
                }
                fields_.push_back({name, attributes["value"]});
            } else if (kind == "select") {
                const size_t close = Lower(page.substr(end)).find("</select>");
                const std::string body = page.substr(end, close);
                std::vector<FormField> options;
                static const std::regex kOption("<option\\b([^>]*)>([^<]*)", std::regex::icase);
                bool any = false;
                const bool multiple = attributes.count("multiple") > 0;
                std::string first;
                for (auto o = std::sregex_iterator(body.begin(), body.end(), kOption);
                     o != std::sregex_iterator(); ++o) {
                    std::map<std::string, std::string> a = AttributesOf((*o)[1].str());
                    std::string text = DecodeEntities((*o)[2].str());
                    while (!text.empty() && std::isspace((unsigned char)text.back())) {
                        text.pop_back();
                    }
                    const std::string value = a.count("value") ? a["value"] : text;
                    options.push_back({value, text});
                    if (first.empty()) first = value;
                    if (a.count("selected") && (multiple || !any)) {
                        fields_.push_back({name, value});
                        any = true;
                    }
                }
                if (!any && !multiple && !options.empty()) fields_.push_back({name, first});
            } else {
                const size_t close = Lower(page.substr(end)).find("</textarea>");
                std::string text = DecodeEntities(page.substr(end, close));
                if (!text.empty() && text[0] == '\n') text.erase(0, 1);
                std::string sent;
                for (size_t i = 0; i < text.size(); ++i) {
                    if (text[i] == '\r') continue;
                    sent += text[i] == '\n' ? std::string("\r\n") : std::string(1, text[i]);
                }
                fields_.push_back({name, sent});
            }
        }
    }

    const std::string* Find(const std::string& name) const {
        for (const FormField& field : fields_) {
            if (Lower(field.name) == Lower(name)) return &field.value;
        }
        return nullptr;
    }
    std::string Value(const std::string& name) const {
        const std::string* value = Find(name);
        return value != nullptr ? *value : "";
    }
    // Whether the page holds a check box of that name (and value, when given) that is checked.
    bool Checked(const std::string& name, const std::string& value = "") const {
        for (const FormField& box : checked_) {
            if (Lower(box.name) == Lower(name) && (value.empty() || box.value == value)) {
                return true;
            }
        }
        return false;
    }
    Form& Set(const std::string& name, const std::string& value) {
        for (FormField& field : fields_) {
            if (Lower(field.name) == Lower(name)) {
                field.value = value;
                return *this;
            }
        }
        fields_.push_back({name, value});
        return *this;
    }
    // A check box ticked (added once more when it is already).
    Form& Tick(const std::string& name, const std::string& value) {
        fields_.push_back({name, value});
        return *this;
    }
    // Every value of a name dropped (an unchecked box posts nothing).
    Form& Drop(const std::string& name) {
        fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                     [&](const FormField& f) {
                                         return Lower(f.name) == Lower(name);
                                     }),
                      fields_.end());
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
        std::string body;
        for (const FormField& field : fields) {
            if (!body.empty()) body += '&';
            body += UrlEncode(field.name) + "=" + UrlEncode(field.value);
        }
        return body;
    }

private:
    std::vector<FormField> fields_;
    std::vector<FormField> checked_;
};

std::string CookieOf(const std::string& page) {
    std::smatch match;
    static const std::regex kCookie("cookie=([0-9a-f]{8})");
    if (std::regex_search(page, match, kCookie)) return match[1].str();
    return Form(page).Value("cookie");
}

// The record id of a list page's row that shows text, and the name of its check box; id 0 when
// no row shows it.
struct ListRow {
    uint32_t id = 0;
    std::string box;
};
ListRow RowShowing(const std::string& list, const std::string& text) {
    const size_t at = list.find(text);
    if (at == std::string::npos) return {};
    const size_t start = Lower(list).rfind("<tr", at);
    if (start == std::string::npos) return {};
    const std::string row = list.substr(start, at - start);
    static const std::regex kBox("VALUE=([0-9]+) NAME=(SEL[0-9]+)", std::regex::icase);
    std::smatch match;
    if (!std::regex_search(row, match, kBox)) return {};
    return {static_cast<uint32_t>(std::strtoul(match[1].str().c_str(), nullptr, 10)),
            match[2].str()};
}

// ---- A road of its own per test ----------------------------------------------------------------

// Every page a test looks at is kept; at its end each must pass tidy (warnings allowed) and hold
// no stored password, and neither kncgi nor korrinweb may have reported a sanitizer finding.
class RecordRoadTest : public ::testing::Test {
protected:
    RecordRoadTest() : road_(MakeProject) {}

    static bool MakeProject(const std::string& path, std::string* error) {
        return MakeWebTestProject(path, error);
    }

    void SetUp() override { ASSERT_TRUE(road_.IsReady()) << road_.Failure(); }

    void TearDown() override {
        if (!road_.IsReady()) return;
        TempDir dir;
        for (size_t i = 0; i < pages_.size(); ++i) {
            const std::string& body = pages_[i].body;
            EXPECT_FALSE(Contains(Lower(body), kAlicePassword)) << pages_[i].what;
            const std::string path = dir.File("page" + std::to_string(i) + ".html");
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

    std::string Get(const std::string& query) {
        return Keep("GET " + query.substr(0, 300),
                    HttpGet(road_.WebPort(), road_.CgiUrl() + "?" + query));
    }
    std::string Post(const std::string& body) {
        return Keep("POST " + body.substr(0, 300),
                    HttpPost(road_.WebPort(), road_.CgiUrl(), body));
    }

    std::string LogIn(const std::string& user, const std::string& password) {
        return Post("command=Login&database=&uname=" + UrlEncode(user) +
                    "&pword=" + UrlEncode(password) + "&startat=Defects");
    }
    std::string CookieFor(const std::string& user, const std::string& password) {
        const std::string page = LogIn(user, password);
        const std::string cookie = CookieOf(page);
        EXPECT_EQ(cookie.size(), 8u) << user << " did not log in:\n" << page;
        return cookie;
    }

    void LogOut(const std::string& cookie) { Get("command=Logout&cookie=" + cookie); }

    // A list page: "Users", "Customers" or the list of another table by RecordList.
    std::string List(const std::string& cookie, const std::string& command) {
        return Get("command=" + command + "&cookie=" + cookie);
    }
    std::string RecordList(const std::string& cookie, const std::string& table) {
        return Get("command=RecordList&cookie=" + cookie + "&table=" + table + "&from=1");
    }
    // A list's button pressed on its own page, with the row of id checked when given.
    std::string ListAction(const std::string& list, const std::string& button,
                           const ListRow& row = {}) {
        Form form(list);
        if (row.id != 0) form.Set(row.box, std::to_string(row.id));
        return Post(form.Submit(button, true));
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

void ExpectRecordPage(const std::string& page, const std::string& command,
                      const std::string& record, const std::string& mode) {
    const Form form(page);
    EXPECT_EQ(form.Value("command"), command) << page;
    EXPECT_EQ(form.Value("record"), record) << page;
    EXPECT_EQ(form.Value("viewmode"), mode) << page;
}

// ---- The road ----------------------------------------------------------------------------------

class WebRoadRecords : public RecordRoadTest {};

TEST_F(WebRoadRecords, AUserAddedOverThreeTabsIsListedKeepsEveryTabAndLogsInInAnyCase) {
    const std::string cookie = CookieFor("alice", kAlicePassword);
    const std::string users = List(cookie, "Users");
    const std::string add = ListAction(users, "listaction_add");
    ExpectRecordPage(add, "ContEditUser", "0", "0");
    EXPECT_TRUE(Contains(add, "Add User")) << add;

    // Info, then the mail tab: what was typed on Info travels with the tab change.
    Form info(add);
    info.Set("FNAM", "Nina").Set("LNAM", "Newroad").Set("UNAM", "nina").Set("PWRD", "NewPw").Set(
        "pwconfirm", "NewPw");
    const std::string mail = Post(info.Submit("contedit_mail", true));
    ExpectRecordPage(mail, "ContEditUser", "0", "0");
    EXPECT_EQ(Form(mail).Value("FNAM"), "Nina") << mail;
    EXPECT_EQ(Form(mail).Value("subview"), "2") << mail;

    Form mailForm(mail);
    mailForm.Drop("MLAS").Tick("MLED", "1");
    const std::string cpu = Post(mailForm.Submit("contedit_cpu", true));
    EXPECT_EQ(Form(cpu).Value("subview"), "3") << cpu;
    Form cpuForm(cpu);
    cpuForm.Set("CPUT", "Road CPU 8").Set("MODL", "Model R");
    const std::string next = Post(cpuForm.Submit("OKBtn"));
    // The add page comes back empty, for the next user.
    ExpectRecordPage(next, "ContEditUser", "0", "0");
    EXPECT_EQ(Form(next).Value("FNAM"), "") << next;
    EXPECT_EQ(Form(next).Value("subview"), "1") << next;

    const std::string listed = List(cookie, "Users");
    const ListRow row = RowShowing(listed, "Newroad");
    ASSERT_NE(row.id, 0u) << listed;

    // Each tab kept what was typed on it.
    const std::string page = ListAction(listed, "listaction_edit", row);
    ExpectRecordPage(page, "ContEditUser", std::to_string(row.id), "1");
    EXPECT_EQ(Form(page).Value("FNAM"), "Nina");
    EXPECT_EQ(Form(page).Value("UNAM"), "nina");
    EXPECT_EQ(Form(page).Value("PWRD"), "") << "a password is never shown";
    const std::string mailTab = Post(Form(page).Submit("contedit_mail", true));
    EXPECT_TRUE(Form(mailTab).Checked("MLED")) << mailTab;
    EXPECT_FALSE(Form(mailTab).Checked("MLAS")) << mailTab;
    const std::string cpuTab = Post(Form(mailTab).Submit("contedit_cpu", true));
    EXPECT_EQ(Form(cpuTab).Value("CPUT"), "Road CPU 8") << cpuTab;
    EXPECT_EQ(Form(cpuTab).Value("MODL"), "Model R") << cpuTab;
    const std::string closed = Post(Form(cpuTab).Submit("CancelBtn"));
    EXPECT_TRUE(Contains(closed, "Newroad")) << closed;

    // The password was stored without its case.
    const std::string lower = CookieFor("nina", "newpw");
    EXPECT_EQ(lower.size(), 8u);
    LogOut(lower);
    const std::string upper = CookieFor("nina", "NEWPW");
    EXPECT_EQ(upper.size(), 8u);
    LogOut(upper);
    EXPECT_TRUE(Contains(LogIn("nina", "otherpw"), "Unknown User Name or Password"));
}

TEST_F(WebRoadRecords, AddCustFromAPlainFormAddsACustomer) {
    const std::string cookie = CookieFor("alice", kAlicePassword);
    const std::string page = Post("command=AddCust&cookie=" + cookie +
                                  "&FNAM=Paula&LNAM=Plainform&COMP=Plain+Parts&ADDR=a%0D%0Ab");
    EXPECT_TRUE(Contains(page, "Add Customer")) << page;
    const std::string customers = List(cookie, "Customers");
    const ListRow row = RowShowing(customers, "Plainform");
    ASSERT_NE(row.id, 0u) << customers;
    const std::string shown = ListAction(customers, "listaction_edit", row);
    ExpectRecordPage(shown, "ContEditCust", std::to_string(row.id), "1");
    EXPECT_EQ(Form(shown).Value("FNAM"), "Paula") << shown;
    EXPECT_EQ(Form(shown).Value("COMP"), "Plain Parts") << shown;
    const std::string address = Post(Form(shown).Submit("contedit_addr", true));
    EXPECT_EQ(Form(address).Value("ADDR"), "a\r\nb") << address;
    Post(Form(address).Submit("CancelBtn"));
}

// ---- Attacks -----------------------------------------------------------------------------------

class WebAttackRecords : public RecordRoadTest {};

// Alice's own page carries no password, and posted back unchanged keeps the one she has.
TEST_F(WebAttackRecords, AlicesPagePostedUnchangedKeepsHerPasswordAndNeverShowsIt) {
    const std::string cookie = CookieFor("alice", kAlicePassword);
    const std::string users = List(cookie, "Users");
    Form form(users);
    form.Set("SEL01", std::to_string(kAliceId));
    const std::string page = Post(form.Submit("listaction_edit", true));
    ExpectRecordPage(page, "ContEditUser", std::to_string(kAliceId), "1");
    EXPECT_EQ(Form(page).Value("PWRD"), "");
    const std::string saved = Post(Form(page).Submit("OKBtn"));
    EXPECT_FALSE(Contains(saved, "Error")) << saved;
    LogOut(cookie);
    const std::string again = CookieFor("alice", kAlicePassword);
    EXPECT_EQ(again.size(), 8u);

    // Nor does the raw reply of the server.
    wire::ByteSink request;
    request.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::LoadEditUser));
    request.WriteU32(static_cast<uint32_t>(std::strtoul(again.c_str(), nullptr, 16)));
    request.WriteU32(kAliceId);
    request.WriteU8(2);
    const webclient::Reply reply = webclient::Exchange(road_.ServerPort(), request.Bytes());
    ASSERT_FALSE(reply.bytes.empty());
    EXPECT_EQ(reply.bytes[0], 0);
    const std::string bytes(reply.bytes.begin(), reply.bytes.end());
    EXPECT_FALSE(Contains(Lower(bytes), kAlicePassword));
}

TEST_F(WebAttackRecords, ACustomerPageOfAUsersIdIsRefused) {
    const std::string cookie = CookieFor("alice", kAlicePassword);
    // Alice is a user, not a customer: the customer list's edit of her id finds nothing.
    const std::string customers = List(cookie, "Customers");
    Form form(customers);
    form.Set("SEL01", std::to_string(kAliceId));
    const std::string page = Post(form.Submit("listaction_edit", true));
    EXPECT_TRUE(Contains(page, "The specified record does not exist in the database.")) << page;
}

// Staff's member dave may view groups and edit users, but neither change a group nor give himself
// a login, a password or another group; what he posts is refused or ignored, and nothing changes.
TEST_F(WebAttackRecords, DavesEscalationsAreRefusedAndChangeNothing) {
    const std::string alice = CookieFor("alice", kAlicePassword);
    const ListRow staff{kStaffGroupId, "SEL01"};
    const auto rightsOfStaff = [&] {
        const std::string groups = RecordList(alice, "ugrp");
        const std::string page = ListAction(groups, "listaction_view", staff);
        const std::string security = Post(Form(page).Submit("contedit_security", true));
        std::string checked;
        for (int right = 1; right <= 67; ++right) {
            if (Form(security).Checked("SCMD", std::to_string(right))) {
                checked += std::to_string(right) + ",";
            }
        }
        Post(Form(security).Submit("CancelBtn"));
        return checked;
    };
    const std::string before = rightsOfStaff();
    EXPECT_FALSE(before.empty());

    std::string dave = CookieFor("dave", "davepw");
    const auto mask = [&] {
        wire::ByteSink sink;
        sink.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::GetListPermissions));
        sink.WriteU32(static_cast<uint32_t>(std::strtoul(dave.c_str(), nullptr, 16)));
        return webclient::Exchange(road_.ServerPort(), sink.Bytes()).bytes;
    };
    const webclient::Bytes maskBefore = mask();

    // Every right ticked on Staff's security tab, then saved.
    const std::string groups = RecordList(dave, "ugrp");
    const std::string page = ListAction(groups, "listaction_view", staff);
    ExpectRecordPage(page, "ContEditGroup", std::to_string(kStaffGroupId), "2");
    const std::string security = Post(Form(page).Submit("contedit_security", true));
    ExpectRecordPage(security, "ContEditGroup", std::to_string(kStaffGroupId), "2");
    // A view posts nothing to the record; the form is made an edit's by hand.
    Form all(security);
    all.Set("viewmode", "1");
    all.Drop("SCMD");
    for (int right = 1; right <= 67; ++right) all.Tick("SCMD", std::to_string(right));
    const std::string saved = Post(all.Submit("OKBtn"));
    EXPECT_TRUE(Contains(saved, kSecurityError)) << saved;
    // Nor may he add a group, from the list or from a plain form.
    EXPECT_TRUE(Contains(ListAction(RecordList(dave, "ugrp"), "listaction_add"), kSecurityError));
    EXPECT_TRUE(Contains(Post("command=AddGroup&cookie=" + dave + "&NAME=Mine&SCMD=13"),
                         "Error"));

    // His own record with a login, a password and the administrators' group: they are ignored.
    const std::string users = List(dave, "Users");
    const std::string own = ListAction(users, "listaction_edit", {kDaveId, "SEL01"});
    ExpectRecordPage(own, "ContEditUser", std::to_string(kDaveId), "1");
    Form mine(own);
    mine.Set("UNAM", "boss").Set("PWRD", "owned").Set("pwconfirm", "owned").Set(
        "UGRP", std::to_string(kAdministrationGroupId));
    EXPECT_FALSE(Contains(Post(mine.Submit("OKBtn")), "Error"));
    LogOut(dave);
    EXPECT_EQ(CookieOf(LogIn("boss", "owned")), "");
    dave = CookieFor("dave", "davepw");
    EXPECT_EQ(dave.size(), 8u);
    EXPECT_EQ(mask(), maskBefore);
    EXPECT_EQ(rightsOfStaff(), before);
}

// Member ids longer than the gateway takes are refused as a whole, and nothing reaches the group.
TEST_F(WebAttackRecords, OverlongMemberIdsAreRefused) {
    const std::string alice = CookieFor("alice", kAlicePassword);
    const std::string groups = RecordList(alice, "ugrp");
    const ListRow staff{kStaffGroupId, "SEL01"};
    const std::string page = ListAction(groups, "listaction_edit", staff);
    ExpectRecordPage(page, "ContEditGroup", std::to_string(kStaffGroupId), "1");
    std::string ids;
    while (ids.size() < 5000) ids += std::to_string(kBobId) + ",";
    Form form(page);
    form.Set("aval", ids);
    const std::string refused = Post(form.Submit("contedit_add"));
    EXPECT_TRUE(Contains(refused, "passing invalid parameters")) << refused;
    Post(Form(page).Submit("CancelBtn"));
}

// Another user's private filter and the defects a group's filter hides never reach a page.
TEST_F(WebAttackRecords, PrivateFiltersAndHiddenDefectsStayHidden) {
    const std::string alice = CookieFor("alice", kAlicePassword);
    const std::string daveForAlice =
        ListAction(List(alice, "Users"), "listaction_view", {kDaveId, "SEL01"});
    const std::string daveMailForAlice = Post(Form(daveForAlice).Submit("contedit_mail", true));
    EXPECT_TRUE(Contains(daveMailForAlice, "FILT")) << daveMailForAlice;
    EXPECT_FALSE(Contains(daveMailForAlice, "dave-only")) << daveMailForAlice;
    Post(Form(daveMailForAlice).Submit("CancelBtn"));
    const std::string annForAlice =
        ListAction(List(alice, "Customers"), "listaction_view", {kAnnId, "SEL01"});
    const std::string historyForAlice = Post(Form(annForAlice).Submit("contedit_hist", true));
    EXPECT_TRUE(Contains(historyForAlice, "width=6%>43<")) << historyForAlice;
    Post(Form(historyForAlice).Submit("CancelBtn"));
    LogOut(alice);

    const std::string dave = CookieFor("dave", "davepw");
    const std::string own = ListAction(List(dave, "Users"), "listaction_view", {kDaveId, "SEL01"});
    const std::string ownMail = Post(Form(own).Submit("contedit_mail", true));
    EXPECT_TRUE(Contains(ownMail, "dave-only")) << ownMail;
    Post(Form(ownMail).Submit("CancelBtn"));
    const std::string ann = ListAction(List(dave, "Customers"), "listaction_view", {kAnnId, "SEL01"});
    const std::string history = Post(Form(ann).Submit("contedit_hist", true));
    EXPECT_TRUE(Contains(history, "width=6%>38<")) << history;
    EXPECT_FALSE(Contains(history, "width=6%>43<")) << history;
    Post(Form(history).Submit("CancelBtn"));
}

// Markup and placeholders typed into names come back as text on every page that names them.
TEST_F(WebAttackRecords, MarkupInNamesShowsAsTextOnEveryPage) {
    const std::string cookie = CookieFor("alice", kAlicePassword);
    const std::string image = "<img src=x onerror=alert(1)>";
    const std::string svg = "<svg onload=alert(3)>";
    const std::string group = "</option><script>alert(2)</script>";
    const std::string config = "%COOK%'\"<b>";
    Post("command=AddCust&cookie=" + cookie + "&FNAM=" + UrlEncode(image) +
         "&LNAM=Hostile&COMP=" + UrlEncode(svg));
    Post("command=AddGroup&cookie=" + cookie + "&NAME=" + UrlEncode(group));
    Post("command=AddConfig&cookie=" + cookie + "&NAME=" + UrlEncode(config));

    const std::string customers = List(cookie, "Customers");
    const ListRow row = RowShowing(customers, "Hostile");
    ASSERT_NE(row.id, 0u) << customers;
    const std::string info = ListAction(customers, "listaction_edit", row);
    const std::string address = Post(Form(info).Submit("contedit_addr", true));
    EXPECT_EQ(Form(info).Value("FNAM"), image) << info;
    EXPECT_EQ(Form(info).Value("COMP"), svg) << info;
    Post(Form(address).Submit("CancelBtn"));

    // The group shows in the group list of a user page.
    const std::string users = List(cookie, "Users");
    Form open(users);
    open.Set("SEL01", std::to_string(kAliceId));
    const std::string alice = Post(open.Submit("listaction_edit", true));
    Post(Form(alice).Submit("CancelBtn"));

    const std::string configs = RecordList(cookie, "scfg");
    const std::string groups = RecordList(cookie, "ugrp");
    for (const Page& page : pages_) {
        const std::string& body = page.body;
        EXPECT_FALSE(Contains(body, image)) << page.what;
        EXPECT_FALSE(Contains(body, svg)) << page.what;
        EXPECT_FALSE(Contains(body, "<script>alert(2)")) << page.what;
        EXPECT_FALSE(Contains(body, "'\"<b>")) << page.what;
    }
    // A group's name keeps its first 32 bytes.
    const std::string kept = group.substr(0, 32);
    EXPECT_TRUE(Contains(DecodeEntities(alice), kept)) << alice;
    EXPECT_TRUE(Contains(DecodeEntities(configs), config)) << configs;
    EXPECT_TRUE(Contains(DecodeEntities(groups), kept)) << groups;
}

}  // namespace
