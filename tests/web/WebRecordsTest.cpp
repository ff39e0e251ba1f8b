// The record pages of users, customers, test configurations and user groups on the whole web road:
// lighttpd and kncgi in front of korrinweb on the web test project, driven by curl-like requests
// that post each page's own form back as a browser would. A user is added across three tabs and
// logs in; a customer is added from a plain form; crafted forms, other people's records and
// stored markup are refused or shown as text, and no page or reply carries a password. A forged
// cookie is not logged in, or reaches no server where its port byte points away; a forged record
// id is refused; member lists too long for the gateway never reach a server (shown against a
// scripted one that must hear nothing).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/Tcp.h"
#include "support/FakeKorrinServer.h"
#include "support/RoadPageTest.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebForm.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/WireProtocol.h"

namespace {

using namespace webroad;
using namespace webtest;

constexpr const char* kSecurityError = "Security Error";
constexpr const char* kNotLoggedIn = "Not Logged In";
constexpr const char* kNoServer = "Cannot connect to Korrin Web server.";
constexpr const char* kRefused = "Unknown error 255 occured.";
constexpr const char* kInvalidParameters = "passing invalid parameters";
constexpr const char* kAlicePassword = "alicepw";

uint32_t SessionOf(const std::string& cookie) {
    return static_cast<uint32_t>(std::strtoul(cookie.c_str(), nullptr, 16));
}

// ---- A road of its own per test ----------------------------------------------------------------

// No page may hold a stored password.
class RecordRoadTest : public RoadPageTest {
protected:
    void CheckPage(const Page& page) override {
        EXPECT_FALSE(Contains(Lower(page.body), kAlicePassword)) << page.what;
    }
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
    const std::optional<Row> row = RowHolding(listed, "Newroad");
    ASSERT_TRUE(row.has_value()) << listed;

    // Each tab kept what was typed on it.
    const std::string page = ListAction(listed, "listaction_edit", {row->id});
    ExpectRecordPage(page, "ContEditUser", std::to_string(row->id), "1");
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
    const std::optional<Row> row = RowHolding(customers, "Plainform");
    ASSERT_TRUE(row.has_value()) << customers;
    const std::string shown = ListAction(customers, "listaction_edit", {row->id});
    ExpectRecordPage(shown, "ContEditCust", std::to_string(row->id), "1");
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
    const auto rightsOfStaff = [&] {
        const std::string groups = RecordList(alice, "ugrp");
        const std::string page = ListAction(groups, "listaction_view", {kStaffGroupId});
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
    const std::string page = ListAction(groups, "listaction_view", {kStaffGroupId});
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
    // Nor may he add a group, from the list (it offers him no Add: the click is made by hand) or
    // from a plain form.
    const Form groupList(RecordList(dave, "ugrp"), "RecordsPerPage");
    EXPECT_FALSE(groupList.HasButton("listaction_add"));
    EXPECT_TRUE(Contains(Post(groupList.Submit("listaction_add", true)), kSecurityError));
    EXPECT_TRUE(Contains(Post("command=AddGroup&cookie=" + dave + "&NAME=Mine&SCMD=13"),
                         "Error"));

    // His own record with a login, a password and the administrators' group: they are ignored.
    const std::string users = List(dave, "Users");
    const std::string own = ListAction(users, "listaction_edit", {kDaveId});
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
    const std::string page = ListAction(groups, "listaction_edit", {kStaffGroupId});
    ExpectRecordPage(page, "ContEditGroup", std::to_string(kStaffGroupId), "1");
    std::string ids;
    while (ids.size() < 5000) ids += std::to_string(kBobId) + ",";
    Form form(page);
    form.Set("aval", ids);
    const std::string refused = Post(form.Submit("contedit_add"));
    EXPECT_TRUE(Contains(refused, kInvalidParameters)) << refused;
    Post(Form(page).Submit("CancelBtn"));
}

// The same refusal with no server behind the gateway to hear of it: a list of 5,000 bytes, in
// either member list, makes no connection at all.
TEST(WebAttackRecordsNoServer, OverlongMemberIdsMakeNoConnection) {
    TempDir dir;
    FakeKorrinServer server;  // scripted with nothing: any connection is a failure
    WebSiteOptions options;
    options.kncgi = KORRIN_KNCGI;
    options.serverPort = server.Port();
    LighttpdServer web;
    ASSERT_TRUE(web.Start(dir.Path(), options)) << web.Failure();

    std::string ids;
    while (ids.size() < 5000) ids += std::to_string(kBobId) + ",";
    ASSERT_EQ(ids.size(), 5000u);
    const std::string page = "command=ContEditGroup&cookie=0030ed76&record=" +
                             std::to_string(kStaffGroupId) + "&viewmode=1&subview=1&NAME=Staff";
    for (const char* list : {"aval", "ingp"}) {
        SCOPED_TRACE(list);
        const std::string button = std::string(list) == "aval" ? "contedit_add" : "contedit_remove";
        const HttpResponse refused = HttpPost(web.Port(), options.cgiUrl,
                                              page + "&" + list + "=" + UrlEncode(ids) + "&" +
                                                  button + "=Move");
        ASSERT_EQ(refused.status, 200) << refused.failure;
        EXPECT_TRUE(Contains(refused.body, kInvalidParameters)) << refused.body;
    }
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Connections(), 0u);
    web.Stop();
    EXPECT_FALSE(Contains(web.BreakageLog(), "Sanitizer")) << web.BreakageLog();
}

// A cookie the server never gave (alice's session number with another counter) names no session.
// The gateway goes where the cookie's port byte says: a byte of 80 or less leaves it the port it
// was set up with (a server on a port above 255, as here, gives 0), so the server answers that
// nobody is logged in; a byte above 80 is taken as the server's port, where nothing listens, and
// the page says no server could be reached. Neither the list's Edit nor a posted page changes
// alice's record.
TEST_F(WebAttackRecords, AForgedCookieIsNotLoggedInWhereItsPortByteLeads) {
    const std::string alice = CookieFor("alice", kAlicePassword);
    const wire::LoginCookieParts real = wire::UnpackLoginCookie(SessionOf(alice));
    ASSERT_EQ(real.portByte, 0);
    const std::string stored = StoredRecord("user", kAliceId);
    const std::string users = List(alice, "Users");
    const std::string page = ListAction(users, "listaction_edit", {kAliceId});
    ExpectRecordPage(page, "ContEditUser", std::to_string(kAliceId), "1");

    struct Case {
        uint8_t portByte;
        const char* shown;
    };
    for (const Case& c : {Case{0, kNotLoggedIn}, Case{80, kNotLoggedIn}, Case{81, kNoServer},
                          Case{255, kNoServer}}) {
        SCOPED_TRACE("port byte " + std::to_string(c.portByte));
        if (c.shown == kNoServer) {
            platform::TcpClient client;
            client.SetConnectTimeout(std::chrono::milliseconds(500));
            ASSERT_FALSE(client.Connect("127.0.0.1", c.portByte).IsOpen())
                << "a program listens on port " << int(c.portByte) << " of this machine";
        }
        const std::string forged = CookieText(
            wire::PackLoginCookie(uint16_t(real.counter ^ 0x5A5A), real.number, c.portByte));

        Form edit(users, "RecordsPerPage");
        edit.Set("cookie", forged).Set(RowOf(users, kAliceId)->box, std::to_string(kAliceId));
        const std::string opened = Post(edit.Submit("listaction_edit", true));
        EXPECT_TRUE(Contains(opened, c.shown)) << opened;

        Form save(page);
        save.Set("cookie", forged).Set("FNAM", "Forged");
        const std::string saved = Post(save.Submit("OKBtn"));
        EXPECT_TRUE(Contains(saved, c.shown)) << saved;
    }
    EXPECT_EQ(StoredRecord("user", kAliceId), stored);
    Post(Form(page).Submit("CancelBtn"));
}

// The record id a page posts is checked against the record the session has open: with his own
// record open, dave's page posted under alice's id is refused by the server on each button that
// sends the fields, and neither record takes them; his own page then saves as it was.
TEST_F(WebAttackRecords, AnotherUsersIdPostedOverTheOpenRecordIsRefused) {
    const std::string dave = CookieFor("dave", "davepw");
    const std::string alice = StoredRecord("user", kAliceId);
    const std::string own = StoredRecord("user", kDaveId);
    const std::string page = ListAction(List(dave, "Users"), "listaction_edit", {kDaveId});
    ExpectRecordPage(page, "ContEditUser", std::to_string(kDaveId), "1");

    Form forged(page);
    forged.Set("record", std::to_string(kAliceId)).Set("FNAM", "Forged").Set("LNAM", "Forged");
    for (const auto& [button, image] :
         {std::pair{"OKBtn", false}, std::pair{"contedit_mail", true}}) {
        SCOPED_TRACE(button);
        const std::string refused = Post(forged.Submit(button, image));
        EXPECT_TRUE(Contains(refused, kRefused)) << refused;
    }
    EXPECT_EQ(StoredRecord("user", kAliceId), alice);
    EXPECT_EQ(StoredRecord("user", kDaveId), own);

    // Nothing of the forged posts reached the record he has open: saved unchanged, it stays as
    // stored.
    const std::string list = Post(Form(page).Submit("OKBtn"));
    EXPECT_FALSE(Contains(list, "Error")) << list;
    EXPECT_EQ(StoredRecord("user", kDaveId), own);
}

// Staff's member dave may view his group but not edit it. Opened for editing from the list all the
// same, its page shows; but each button that sends the page's fields (save, another tab, adding a
// member) has them refused before anything else, and the group stays as stored.
TEST_F(WebAttackRecords, DavesEditOfHisGroupIsASecurityErrorOnEveryButton) {
    const std::string dave = CookieFor("dave", "davepw");
    const std::string before = StoredRecord("ugrp", kStaffGroupId);
    const std::string bobBefore = StoredRecord("user", kBobId);
    const std::string groups = RecordList(dave, "ugrp");
    Form list(groups, "RecordsPerPage");
    list.Set(RowOf(groups, kStaffGroupId)->box, std::to_string(kStaffGroupId));
    const std::string page = Post(list.Submit("listaction_edit", true));
    ExpectRecordPage(page, "ContEditGroup", std::to_string(kStaffGroupId), "1");
    EXPECT_FALSE(Contains(page, "In use by:")) << page;

    Form form(page);
    form.Set("NAME", "Dave's own").Set("DESC", "Taken over");
    const std::string bob = std::to_string(kBobId);
    for (const std::string& body :
         {form.Submit("OKBtn"), form.Submit("contedit_security", true),
          Form(form).Set("aval", bob).Submit("contedit_add")}) {
        SCOPED_TRACE(body.substr(body.size() - 40));
        const std::string refused = Post(body);
        EXPECT_TRUE(Contains(refused, kSecurityError)) << refused;
    }
    EXPECT_EQ(StoredRecord("ugrp", kStaffGroupId), before);
    EXPECT_EQ(StoredRecord("user", kBobId), bobBefore);
    Post(Form(page).Submit("CancelBtn"));
}

// Another user's private filter and the defects a group's filter hides never reach a page.
TEST_F(WebAttackRecords, PrivateFiltersAndHiddenDefectsStayHidden) {
    const std::string alice = CookieFor("alice", kAlicePassword);
    const std::string daveForAlice =
        ListAction(List(alice, "Users"), "listaction_view", {kDaveId});
    const std::string daveMailForAlice = Post(Form(daveForAlice).Submit("contedit_mail", true));
    EXPECT_TRUE(Contains(daveMailForAlice, "FILT")) << daveMailForAlice;
    EXPECT_FALSE(Contains(daveMailForAlice, "dave-only")) << daveMailForAlice;
    Post(Form(daveMailForAlice).Submit("CancelBtn"));
    const std::string annForAlice =
        ListAction(List(alice, "Customers"), "listaction_view", {kAnnId});
    const std::string historyForAlice = Post(Form(annForAlice).Submit("contedit_hist", true));
    EXPECT_TRUE(Contains(historyForAlice, "width=6%>43<")) << historyForAlice;
    Post(Form(historyForAlice).Submit("CancelBtn"));
    LogOut(alice);

    const std::string dave = CookieFor("dave", "davepw");
    const std::string own = ListAction(List(dave, "Users"), "listaction_view", {kDaveId});
    const std::string ownMail = Post(Form(own).Submit("contedit_mail", true));
    EXPECT_TRUE(Contains(ownMail, "dave-only")) << ownMail;
    Post(Form(ownMail).Submit("CancelBtn"));
    const std::string ann = ListAction(List(dave, "Customers"), "listaction_view", {kAnnId});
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
    const std::optional<Row> row = RowHolding(customers, "Hostile");
    ASSERT_TRUE(row.has_value()) << customers;
    const std::string info = ListAction(customers, "listaction_edit", {row->id});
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
