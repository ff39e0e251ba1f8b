// The defect list's tools against a scripted server: the renumber, find and merge pages and the
// numbering of the checked rows, the exchanges their forms make, the limits an id list and a find
// text are held to before anything is sent, and the error pages for replies that break off.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/ErrorPage.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageTemplate.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "tests/gateway/ScriptedSite.h"
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;
using Bytes = FakeKorrinServer::Bytes;

// The three texts are compared whole with the message on error page 15, so a change of wording,
// even of one word, has to be made here and in the gateway together.
constexpr const char* kNoRowsToRenumber =
    "Please select one more more records by clicking the check boxes in the list before clicking "
    "the renumber button.";
constexpr const char* kNoRowsToNumber =
    "Please select one more more records by clicking the check boxes in the list before clicking "
    "the number button.";
constexpr const char* kNoRowsToMerge =
    "Please select one more more records by clicking the check boxes in the list before clicking "
    "the merge button.";

// A port bound on loopback that nobody listens on: connects to it are refused.
class RefusingPort {
public:
    // The port in the address is left 0, so bind takes a free one and getsockname reads back
    // which. Since listen is not called, a connect to it is refused. If the socket, bind or
    // getsockname fails, Port() stays 0, and a test has to check for that before relying on it.
    RefusingPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    // The socket stays open as long as the object lives, which keeps the port from being given to
    // another program that might listen on it.
    ~RefusingPort() {
        if (fd_ >= 0) close(fd_);
    }
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// What a page builder is asked to do, as the list actions ask it.
using Builder = std::function<void(CGatewayApp&, GatewayRequest&)>;

// These four drop the builder's return value and leave only the page to be looked at. Tests that
// check the value as well pass a lambda of their own that stores it.
const Builder kRenumberPage = [](CGatewayApp& app, GatewayRequest& r) {
    app.BuildRenumberPage(r, kCookie);
};
const Builder kFindPage = [](CGatewayApp& app, GatewayRequest& r) {
    app.BuildFindPage(r, kCookie);
};
const Builder kMergePage = [](CGatewayApp& app, GatewayRequest& r) {
    app.ConfirmMergeSelection(r, kCookie);
};
const Builder kNumber = [](CGatewayApp& app, GatewayRequest& r) {
    app.NumberSelectedDefects(r, kCookie);
};

// Templates that show which page was made and with what.
class ToolSite : public ScriptedSite {
public:
    // With false the base writes only the gateway's URL and no settings for port 99; Build puts
    // the forms directory into the request itself. The list's template is the bare word LIST, so a
    // page equal to LIST shows that the form led back to the list, whatever rows it held.
    ToolSite() : ScriptedSite(kUrl, false) {
        Template("knweb_defects.htm", "LIST");
        // Each placeholder stands behind a label, so comparing one string checks every value that
        // was filled in and also shows which template was used.
        Template("knweb_renumber.htm",
                 "RENUMBER next=%NMBR% ids=%RLST% cookie=%COOK% url=%CGIB% lists=%LSTS%");
        Template("knweb_finddefects.htm", "FIND cookie=%COOK% url=%CGIB% lists=%LSTS%");
        Template("knweb_confirmmerge.htm",
                 "MERGE ids=%RLST% cookie=%COOK% url=%CGIB% lists=%LSTS%");
    }

    // What a page builder makes of a list page's form (the query's variables).
    std::string Build(const Builder& build, const std::string& query, uint16_t port,
                      size_t* connections = nullptr) const {
        MemoryCgiContext context = Get(query);
        // The route decides where a connection really goes, so the server port 99 set below is
        // only what the request believes; the scripted server listens on the port passed in.
        context.route = ConnectTarget{"127.0.0.1", port};
        GatewayRequest request(context);
        request.formsDirectory = Forms();
        request.serverAddress = "127.0.0.1";
        request.serverPort = 99;
        request.gatewayUrl = kUrl;
        // The query is already in the context, but the builders look up the parsed form variables,
        // which have to be filled before the call.
        CGatewayApp::ParseFormData(query, request.formVariables);
        CGatewayApp app;
        build(app, request);
        if (connections != nullptr) *connections = context.connections.size();
        // A builder that leaves no page has its message shown as a bare error page, so a failure
        // turns up in the comparison as text and not as an empty string.
        return request.page.value_or(CGatewayApp::BareErrorPage(request.message));
    }
};

// The table buttons of a mask as a filled page shows them.
std::string Lists(uint16_t mask) {
    MemoryCgiContext context;
    GatewayRequest request(context);
    std::string text = CGatewayApp::FormatListButtons(request, mask);
    ReplaceAllInPlace(text, "%CGIB%", kUrl);
    ReplaceAllInPlace(text, "%COOK%", "0030ed76");
    return text;
}

// A reply with no rows that is marked as the defect list; the other members keep their defaults.
wire::ListReply DefectList() {
    wire::ListReply reply;
    reply.defects = true;
    return reply;
}

// The defect list at the row the server remembers, the page every form returns to.
void ExpectList(FakeKorrinServer& server) {
    server.Expect(wire::DefectsRequest{kCookie, wire::kRememberedRow}).Reply(DefectList());
}

Bytes Hex(const char* text) { return ParseHexText(text); }

// LoadRenumberDefects: the command byte and the cookie.
const char* const kLoadRenumber = "69 76 ED 30 00";
// GetListPermissions: the command byte and the cookie.
const char* const kGetLists = "CE 76 ED 30 00";

// n record ids of ten digits from 4000000001 on, joined by commas, then extra commas.
std::string LongIds(int n, int commas = 0) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += (i == 1 ? "" : ",") + std::to_string(4000000000u + i);
    return text + std::string(commas, ',');
}

// A list page's form with rows 1 to n checked, holding the ids of LongIds.
std::string LongSelection(int n) {
    std::string query = "RecordsPerPage=999";
    for (int i = 1; i <= n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "SEL%02d", i);
        query += std::string("&") + name + "=" + std::to_string(4000000000u + i);
    }
    return query;
}

// A tool request: the command byte, the cookie, the u32 fields, then the text as a String16.
Bytes ToolRequest(wire::WireCommandCode code, std::vector<uint32_t> fields,
                  const std::string& text) {
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(code));
    sink.WriteU32(kCookie);
    for (const uint32_t field : fields) sink.WriteU32(field);
    sink.WriteString16(text);
    return sink.Take();
}

// ---- The golden exchanges and the pages

TEST(GatewayToolPagesTest, RenumberSendsTheStartAndTheListThenShowsTheList) {
    ToolSite site;
    FakeKorrinServer server;
    // Read in order: the command 6C, the cookie, the start 100 as 64 00 00 00, the length 6, and
    // "5,9,12" with 2C for each comma. The single 0 in reply is the status that lets the page go
    // on to the list.
    server.ExpectBytes(Hex("6C 76 ED 30 00 64 00 00 00 06 00 35 2C 39 2C 31 32")).ReplyBytes({0});
    ExpectList(server);
    EXPECT_EQ(site.Run("command=RenumberDefects&cookie=0030ed76&startnumber=100"
                       "&records=5%2C9%2C12&OKBtn=Renumber",
                       &server),
              "LIST");
    EXPECT_EQ(server.Finish(), "");
}

TEST(GatewayToolPagesTest, RenumberPageShowsTheNextNumberAndTheCheckedIds) {
    ToolSite site;
    FakeKorrinServer server;
    // Last number 41; the lists of defects and users.
    server.ExpectBytes(Hex(kLoadRenumber)).ReplyBytes(Hex("00 2A 00 00 00 05 00"));
    int result = -1;
    // SEL02 is absent, as an unchecked box would be; the gap must not end the search, so rows 3
    // and 4 still add 9 and 12.
    const std::string page = site.Build(
        [&](CGatewayApp& app, GatewayRequest& r) { result = app.BuildRenumberPage(r, kCookie); },
        "SEL01=5&SEL03=9&SEL04=12", server.Port());
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(page, "RENUMBER next=42 ids=5,9,12 cookie=0030ed76 url=/cgi-bin/kncgi lists=" +
                        Lists(0x05));
}

TEST(GatewayToolPagesTest, FindAndMergePagesCarryTheSessionsListButtons) {
    ToolSite site;
    FakeKorrinServer server;
    // This reply has no status byte in front: the two bytes are the mask itself, 0x0003 for the
    // find page and 0x0081 for the merge page.
    server.ExpectBytes(Hex(kGetLists)).ReplyBytes(Hex("03 00"));
    server.ExpectBytes(Hex(kGetLists)).ReplyBytes(Hex("81 00"));
    int found = -1;
    int merge = -1;
    const std::string findPage = site.Build(
        [&](CGatewayApp& app, GatewayRequest& r) { found = app.BuildFindPage(r, kCookie); }, "",
        server.Port());
    const std::string mergePage = site.Build(
        [&](CGatewayApp& app, GatewayRequest& r) { merge = app.ConfirmMergeSelection(r, kCookie); },
        "RecordsPerPage=5&SEL02=30&SEL05=7&SEL06=8", server.Port());
    EXPECT_EQ(server.Finish(), "");
    // BuildFindPage answers 1 when its page is made, while the renumber and merge builders answer
    // 0, so the return values cannot be read alike.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(findPage, "FIND cookie=0030ed76 url=/cgi-bin/kncgi lists=" + Lists(0x03));
    EXPECT_EQ(merge, 0);
    // Rows beyond RecordsPerPage are not looked at.
    EXPECT_EQ(mergePage, "MERGE ids=30,7 cookie=0030ed76 url=/cgi-bin/kncgi lists=" + Lists(0x81));
}

// Each form's exchange and where it leads; a cancelled form goes straight back to the list.
TEST(GatewayToolPagesTest, FormsSendTheirExchangeAndReturnToTheList) {
    const struct {
        const char* name;
        const char* query;
        const char* request;  // null: no exchange before the list
        // The server's one-byte answer, used only when there is a request. In the refused rows the
        // error page has the same number as the status.
        uint8_t status;
        int page;  // 0: the list, else that error page
    } cases[] = {
        {"renumber",
         "command=RenumberDefects&cookie=0030ed76&startnumber=7&records=12%2C%2C15%2C&OKBtn=1",
         "6C 76 ED 30 00 07 00 00 00 07 00 31 32 2C 2C 31 35 2C", 0, 0},
        {"a start above 31 bits goes as it is",
         "command=RenumberDefects&cookie=0030ed76&startnumber=3000000000&records=5&OKBtn=1",
         "6C 76 ED 30 00 00 5E D0 B2 01 00 35", 0, 0},
        {"renumber cancelled",
         "command=RenumberDefects&cookie=0030ed76&startnumber=7&records=5&CancelBtn=1", nullptr, 0,
         0},
        {"renumber refused",
         "command=RenumberDefects&cookie=0030ed76&startnumber=0&records=5&OKBtn=1",
         "6C 76 ED 30 00 00 00 00 00 01 00 35", 10, 10},
        {"find in summaries", "command=FindDefects&cookie=0030ed76&lookwhere=1&lookfor=crash",
         "6D 76 ED 30 00 01 00 00 00 05 00 63 72 61 73 68", 0, 0},
        {"find with CR LF in the text",
         "command=FindDefects&cookie=0030ed76&lookwhere=2&lookfor=a%0D%0Ab",
         "6D 76 ED 30 00 02 00 00 00 03 00 61 0D 62", 0, 0},
        {"find with no text", "command=FindDefects&cookie=0030ed76&lookwhere=1",
         "6D 76 ED 30 00 01 00 00 00 00 00", 0, 0},
        {"find cancelled", "command=FindDefects&cookie=0030ed76&lookwhere=1&lookfor=x&CancelBtn=1",
         nullptr, 0, 0},
        {"find not logged in", "command=FindDefects&cookie=0030ed76&lookwhere=1&lookfor=x",
         "6D 76 ED 30 00 01 00 00 00 01 00 78", 16, 16},
        {"merge", "command=MergeDefects&cookie=0030ed76&records=7%2C12&OKBtn=1",
         "6E 76 ED 30 00 04 00 37 2C 31 32", 0, 0},
        {"merge of no defect", "command=MergeDefects&cookie=0030ed76&records=99&OKBtn=1",
         "6E 76 ED 30 00 02 00 39 39", 10, 10},
        {"merge cancelled", "command=MergeDefects&cookie=0030ed76&records=7%2C12", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolSite site;
        FakeKorrinServer server;
        if (c.request != nullptr) server.ExpectBytes(Hex(c.request)).ReplyBytes({c.status});
        // The list is scripted only where the form should return to it; after a refusal the
        // gateway must show the error page without asking for the list.
        if (c.page == 0) ExpectList(server);
        const std::string page = site.Run(c.query, &server);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(page, c.page == 0 ? "LIST" : site.ErrorPage(c.page));
    }
}

TEST(GatewayToolPagesTest, NumberingSendsTheCheckedIdsThenShowsTheSamePageOfTheList) {
    ToolSite site;
    FakeKorrinServer server;
    // After the command and the cookie come a u32 count, here 2, and then each id as a u32: 7 and
    // 12. Unlike renumber and merge, numbering does not send its ids as text.
    server.ExpectBytes(Hex("6B 76 ED 30 00 02 00 00 00 07 00 00 00 0C 00 00 00")).ReplyBytes({0});
    ExpectList(server);
    int status = -1;
    // The lambda is used for both halves of the test and overwrites status each time, so each
    // check of status has to follow its own Build call.
    const Builder number = [&](CGatewayApp& app, GatewayRequest& r) {
        status = app.NumberSelectedDefects(r, kCookie);
    };
    // A value that is no record id checks no row.
    const std::string page = site.Build(number, "SEL01=7&SEL02=7x&SEL03=12", server.Port());
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(page, "LIST");

    // No list is scripted on this server: a status other than 0 must end the action with that
    // status's error page, and the builder hands back the same 11.
    FakeKorrinServer refusing;
    refusing.ExpectBytes(Hex("6B 76 ED 30 00 01 00 00 00 07 00 00 00")).ReplyBytes({11});
    const std::string failed = site.Build(number, "SEL01=7", refusing.Port());
    EXPECT_EQ(refusing.Finish(), "");
    EXPECT_EQ(status, 11);
    EXPECT_EQ(failed, site.ErrorPage(11));
}

// ---- What is refused before anything is sent

TEST(GatewayToolPagesTest, ListsAndTextsBeyondTheServersLimitsAreRefusedWithoutAnExchange) {
    using Code = wire::WireCommandCode;
    // One-digit ids keep the text short, 1997 bytes for 999 ids and 1999 for 1000, so the case of
    // 1000 ids is refused for its count and not for its length.
    std::string ids999 = "1";
    for (int i = 1; i < 999; ++i) ids999 += ",1";
    const std::string ids1000 = ids999 + ",1";
    const std::string text255(255, 'a');
    const std::string text256(256, 'a');
    // The records variable comes last, and lookfor does in the find query below, so that a case
    // can simply append its value.
    const std::string renumber =
        "command=RenumberDefects&cookie=0030ed76&startnumber=1&OKBtn=1&records=";
    const std::string merge = "command=MergeDefects&cookie=0030ed76&OKBtn=1&records=";
    const std::string find = "command=FindDefects&cookie=0030ed76&lookwhere=1&lookfor=";
    const struct {
        const char* name;
        std::string query;
        // Empty can stand for refused because a real exchange holds at least its command byte.
        Bytes sent;  // empty: refused; else the exchange, answered 0, then the list
    } cases[] = {
        {"renumber of 2048 bytes", renumber + LongIds(186, 3), {}},
        {"renumber of 2047 bytes", renumber + LongIds(186, 2),
         ToolRequest(Code::RenumberDefects, {1}, LongIds(186, 2))},
        {"merge of 2048 bytes", merge + LongIds(186, 3), {}},
        {"merge of 2047 bytes", merge + LongIds(186, 2),
         ToolRequest(Code::MergeDefects, {}, LongIds(186, 2))},
        {"1000 ids", merge + ids1000, {}},
        {"999 ids", merge + ids999, ToolRequest(Code::MergeDefects, {}, ids999)},
        {"a semicolon", merge + "1%2C2%3B3", {}},
        {"a blank", renumber + "1%2C+2", {}},
        {"record 0", merge + "0%2C5", {}},
        {"ids with leading zeros go as typed", merge + "007%2C00000000012",
         ToolRequest(Code::MergeDefects, {}, "007,00000000012")},
        {"an id beyond 32 bits", merge + "4294967296", {}},
        {"commas alone", renumber + "%2C%2C", {}},
        {"a start that is no number",
         "command=RenumberDefects&cookie=0030ed76&startnumber=12abc&OKBtn=1&records=5",
         {}},
        {"a negative start",
         "command=RenumberDefects&cookie=0030ed76&startnumber=-1&OKBtn=1&records=5",
         {}},
        {"a start beyond 32 bits",
         "command=RenumberDefects&cookie=0030ed76&startnumber=4294967296&OKBtn=1&records=5",
         {}},
        {"a find text of 256 bytes", find + text256, {}},
        {"a find text of 255 bytes", find + text255, ToolRequest(Code::FindDefects, {1}, text255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolSite site;
        FakeKorrinServer server;
        if (!c.sent.empty()) {
            server.ExpectBytes(c.sent).ReplyBytes({0});
            ExpectList(server);
        }
        size_t connections = 0;
        const std::string page = site.Run(c.query, &server, &connections);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(page, c.sent.empty() ? site.ErrorPage(10) : "LIST");
        // An accepted form makes two connections, one for its own request and one for the list; a
        // refused one must make none at all.
        EXPECT_EQ(connections, c.sent.empty() ? 0u : 2u);
    }
}

TEST(GatewayToolPagesTest, CheckedRowsWhoseListWouldNotFitAreRefusedBeforeTheirPage) {
    ToolSite site;
    // 187 ids of ten digits make 2056 bytes; 186 make 2045.
    for (const Builder& build : {kRenumberPage, kMergePage}) {
        // Nothing is scripted on this server, since the selection has to be refused before the
        // gateway connects, even for the data the page itself needs.
        FakeKorrinServer server;
        size_t connections = 0;
        EXPECT_EQ(site.Build(build, LongSelection(187), server.Port(), &connections),
                  site.ErrorPage(10));
        EXPECT_EQ(connections, 0u);
        EXPECT_EQ(server.Finish(), "");
    }
    // The largest selection of such ids that still fits is accepted, and the page carries all 186
    // of them uncut and in row order.
    FakeKorrinServer server;
    server.ExpectBytes(Hex(kGetLists)).ReplyBytes(Hex("01 00"));
    const std::string page = site.Build(kMergePage, LongSelection(186), server.Port());
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page, "MERGE ids=" + LongIds(186) +
                        " cookie=0030ed76 url=/cgi-bin/kncgi lists=" + Lists(0x01));
}

// ---- Replies that break off or refuse

TEST(GatewayToolPagesTest, RepliesThatBreakOffShowErrorPage9AndAStatusAloneItsOwnPage) {
    const struct {
        const char* name;
        Builder build;
        const char* request;
        const char* reply;
        bool close;  // the reply then the end, or no reply at all when it is empty
        int page;
    } cases[] = {
        {"renumber: nothing", kRenumberPage, kLoadRenumber, "", true, 9},
        {"renumber: cut after its status", kRenumberPage, kLoadRenumber, "00", true, 9},
        {"renumber: the number cut", kRenumberPage, kLoadRenumber, "00 2A 00 00", true, 9},
        {"renumber: the mask missing", kRenumberPage, kLoadRenumber, "00 2A 00 00 00", true, 9},
        {"renumber: half the mask", kRenumberPage, kLoadRenumber, "00 2A 00 00 00 01", true, 9},
        {"renumber: not logged in", kRenumberPage, kLoadRenumber, "10", true, 16},
        {"renumber: the counter unreadable", kRenumberPage, kLoadRenumber, "0B", true, 11},
        {"find: nothing", kFindPage, kGetLists, "", true, 9},
        {"find: one byte is the status", kFindPage, kGetLists, "10", true, 16},
        {"find: a lone 0", kFindPage, kGetLists, "00", true, 9},
        {"merge: nothing", kMergePage, kGetLists, "", true, 9},
        {"merge: one byte is the status", kMergePage, kGetLists, "10", true, 16},
        {"number: nothing", kNumber, "6B 76 ED 30 00 01 00 00 00 07 00 00 00", "", true, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolSite site;
        FakeKorrinServer server;
        // The exchange is kept so that the reply and the close can be added separately. With an
        // empty reply only the close is scripted, and the gateway sees the connection end without
        // a byte.
        FakeKorrinServer::Exchange exchange = server.ExpectBytes(Hex(c.request));
        if (*c.reply != '\0') exchange.ReplyBytes(Hex(c.reply));
        if (c.close) exchange.Close();
        // One checked row satisfies the builders that need a selection, so they get as far as the
        // exchange; the find page needs none.
        EXPECT_EQ(site.Build(c.build, "SEL01=7", server.Port()), site.ErrorPage(c.page));
        EXPECT_EQ(server.Finish(), "");
    }

    // The forms' exchanges answer with the status alone.
    ToolSite site;
    FakeKorrinServer server;
    // The request is taken and the connection closed without a status. The form must then show
    // page 9 and not go on to the list, which is why none is scripted.
    server.ExpectBytes(Hex("6C 76 ED 30 00 64 00 00 00 01 00 35")).Close();
    EXPECT_EQ(site.Run("command=RenumberDefects&cookie=0030ed76&startnumber=100&records=5&OKBtn=1",
                       &server),
              site.ErrorPage(9));
    EXPECT_EQ(server.Finish(), "");
}

// ---- The other failures

TEST(GatewayToolPagesTest, MissingVariablesRowsTemplatesAndServerShowTheirErrorPages) {
    ToolSite site;
    {
        // A variable that is present but empty counts as missing, as with the cookie, the start
        // number and the records here. The third query shows that a cancelled renumber still needs
        // its records, so the variables are checked before the cancel leads back to the list.
        const char* queries[] = {
            "command=RenumberDefects&startnumber=1&records=5&OKBtn=1",
            "command=RenumberDefects&cookie=0030ed76&startnumber=&records=5&OKBtn=1",
            "command=RenumberDefects&cookie=0030ed76&startnumber=1&CancelBtn=1",
            "command=FindDefects&cookie=&lookwhere=1",
            "command=FindDefects&cookie=0030ed76&lookfor=x",
            "command=MergeDefects&cookie=0030ed76&records=&OKBtn=1",
            "command=MergeDefects&records=5",
        };
        for (const char* query : queries) {
            SCOPED_TRACE(query);
            size_t connections = 0;
            EXPECT_EQ(site.Run(query, nullptr, &connections), site.ErrorPage(2));
            EXPECT_EQ(connections, 0u);
        }
    }

    // No row checked (a value that is no record id checks none).
    const struct {
        // The find page has no place in this table because it is built without a selection.
        Builder build;
        const char* message;
    } tools[] = {{kRenumberPage, kNoRowsToRenumber},
                 {kNumber, kNoRowsToNumber},
                 {kMergePage, kNoRowsToMerge}};
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.message);
        FakeKorrinServer server;
        size_t connections = 0;
        // None of the three counts as a checked row: 0 is no record id, x is no number, and row 30
        // lies beyond the rows looked at when the form gives no RecordsPerPage.
        EXPECT_EQ(site.Build(tool.build, "SEL01=0&SEL02=x&SEL30=5", server.Port(), &connections),
                  site.ErrorPage(15, tool.message));
        EXPECT_EQ(connections, 0u);
        EXPECT_EQ(server.Finish(), "");
    }

    // A template that cannot be read, before the server is asked.
    const struct {
        Builder build;
        const char* name;
    } pages[] = {{kRenumberPage, "knweb_renumber.htm"},
                 {kFindPage, "knweb_finddefects.htm"},
                 {kMergePage, "knweb_confirmmerge.htm"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        // Each round takes a new site because it deletes a template, which the shared site still
        // needs below.
        ToolSite bare;
        std::filesystem::remove(bare.Forms() + p.name);
        FakeKorrinServer server;
        size_t connections = 0;
        // A row is checked, so the missing template is the only thing that can stop the builder.
        // The message on page 13 ends with the full path, the forms directory and the file name
        // joined.
        EXPECT_EQ(bare.Build(p.build, "SEL01=5", server.Port(), &connections),
                  bare.ErrorPage(13, "Could not find page to return: " + bare.Forms() + p.name));
        EXPECT_EQ(connections, 0u);
        EXPECT_EQ(server.Finish(), "");
    }

    // A server that cannot be reached.
    RefusingPort refusing;
    // Port 0 means the socket could not be set up; the checks below would then say nothing about a
    // refused connection, so the test stops here.
    ASSERT_NE(refusing.Port(), 0);
    for (const Builder& build : {kRenumberPage, kFindPage, kMergePage, kNumber}) {
        // A row is checked and the templates are in place, so all four builders get as far as
        // connecting, and page 8 comes from the refusal.
        EXPECT_EQ(site.Build(build, "SEL01=5", refusing.Port()), site.ErrorPage(8));
    }
}

// ---- The installed templates

TEST(GatewayToolPagesTest, InstalledPagesAreFilledWholeAndPostTheirForms) {
    ToolSite site;
    for (const char* file : {"knweb_renumber.htm", "knweb_finddefects.htm", "knweb_confirmmerge.htm"}) {
        // The installed templates take the place of ToolSite's short ones under the same names, so
        // the pages below are the real ones.
        site.InstallForm(file);
    }
    // One server answers all three pages in turn, so its exchanges must stay in the order of the
    // table below: renumber, find, merge. The mask 0x00FF sets the eight low bits, and the users
    // button is looked for on each page.
    FakeKorrinServer server;
    server.ExpectBytes(Hex(kLoadRenumber)).ReplyBytes(Hex("00 2A 00 00 00 FF 00"));
    server.ExpectBytes(Hex(kGetLists)).ReplyBytes(Hex("FF 00"));
    server.ExpectBytes(Hex(kGetLists)).ReplyBytes(Hex("FF 00"));
    const struct {
        Builder build;
        // Pieces of HTML that must occur somewhere in the page. Their order is not checked, but
        // spelling and quoting have to match the template exactly.
        std::vector<std::string> fields;
    } pages[] = {
        {kRenumberPage,
         {"name=\"command\" value=\"RenumberDefects\"", "name=\"records\" value=\"5,9,12\"",
          "name=\"startnumber\"", "value=\"42\"", "name=\"OKBtn\"", "name=\"CancelBtn\""}},
        {kFindPage,
         {"name=\"command\" value=\"FindDefects\"", "name=\"lookfor\"", "name=\"lookwhere\"",
          "<option value=\"1\" selected>", "<option value=\"2\">", "name=\"CancelBtn\""}},
        {kMergePage,
         {"name=\"command\" value=\"MergeDefects\"", "name=\"records\" value=\"5,9,12\"",
          "name=\"OKBtn\"", "name=\"CancelBtn\""}},
    };
    // Four letters or digits between percent signs is the form of the templates' placeholders; one
    // left in the page was not filled, and the failure prints which.
    const std::regex placeholder("%[A-Za-z0-9]{4}%");
    int index = 0;
    for (const auto& p : pages) {
        SCOPED_TRACE(index);
        const std::string page = site.Build(p.build, "SEL01=5&SEL02=9&SEL03=12", server.Port());
        std::smatch match;
        EXPECT_FALSE(std::regex_search(page, match, placeholder)) << match.str();
        EXPECT_NE(page.find("<form method=\"post\" action=\"/cgi-bin/kncgi\">"), std::string::npos);
        EXPECT_NE(page.find("name=\"cookie\" value=\"0030ed76\""), std::string::npos);
        EXPECT_NE(page.find("btn_users_e.gif"), std::string::npos);
        for (const std::string& field : p.fields)
            EXPECT_NE(page.find(field), std::string::npos) << field;

        // The index gives each page a file of its own and is raised here, after the trace above
        // has used it.
        const std::string path = site.Forms() + "page" + std::to_string(index++) + ".htm";
        GatewayTestSite::WriteFile(path, page);
        // A fatal failure inside the helper would only leave the helper; this macro makes it end
        // the test as well.
        ASSERT_NO_FATAL_FAILURE(ExpectTidyPage(path));
    }
    EXPECT_EQ(server.Finish(), "");
}

}  // namespace
