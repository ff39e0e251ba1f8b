// The column headings page through the whole gateway, against a scripted server: the page built
// from the user's columns and sort positions, the choices that the page's form sends back (unused
// slots dropped, sort slots turned into positions), Cancel, the click on a heading, and the error
// page for every way these exchanges fail.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/ErrorPage.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageTemplate.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "tests/gateway/GatewayTestSite.h"
#include "tests/gateway/MemoryCgiContext.h"
#include "wire/ByteStream.h"
#include "wire/ListMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;

constexpr uint32_t kCookie = 0x0030ED76;
constexpr const char* kCookieText = "0030ed76";

// Every placeholder the page fills, one line per slot.
std::string FixtureTemplate() {
    std::string text = "%TABL%|%RTYP%|%NEXT%|%COOK%|%CGIB%\n%LSTS%\n";
    for (int i = 0; i < 10; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%%CNM%d%%#%%FCK%d%%#%%SCK%d%%\n", i, i, i);
        text += line;
    }
    return text;
}

class GatewayColumnPageTest : public ::testing::Test {
protected:
    GatewayColumnPageTest() {
        site.SetText(kGatewayKeyName, "cgi-bin", "/cgi-bin/kncgi");
        GatewayTestSite::WriteFile(site.Forms() + "knweb_setcolumns.htm", FixtureTemplate());
    }

    // Runs the query with every connection going to port (the fake server's by default).
    MemoryCgiContext Run(const std::string& query, uint16_t port = 0) {
        MemoryCgiContext context = site.Get(query);
        context.route = ConnectTarget{"127.0.0.1", port != 0 ? port : server.Port()};
        context.Run();
        return context;
    }

    // The page's buttons line as the page shows it: the list buttons with the gateway URL and the
    // cookie filled in.
    static std::string ButtonsLine(uint16_t mask) {
        MemoryCgiContext context;
        GatewayRequest request(context);
        std::string buttons;
        CGatewayApp::FormatListButtons(request, mask, buttons);
        CPageTemplate page;
        page.LoadText(buttons);
        page.ReplaceAll("%COOK%", kCookieText);
        page.ReplaceAll("%CGIB%", "/cgi-bin/kncgi");
        return std::string(page.GetText(), page.Length());
    }

    std::string ErrorPageOf(int code) const {
        return "[" + ErrorTitle(code) + "|" + PageText(ErrorText(code)) + "|" +
               ErrorReturnButton(code, site.Forms(), "knweb") + "]";
    }

    GatewayTestSite site;
    FakeKorrinServer server;
};

// Number, Summary and Status, as a defect list offers them.
wire::LoadEditColHeadReply ThreeChoices() {
    wire::LoadEditColHeadReply reply;
    reply.listPermissions = wire::kListDefects | wire::kListUsers;
    reply.primarySort = 2;
    reply.secondarySort = -1;
    reply.choices = {{"Number", 1}, {"Summary", 2}, {"Status", 6}};
    reply.columns = {1, 2, 6};
    return reply;
}

// The options of a slot among ThreeChoices, with the field code selected.
std::string ThreeOptions(int selected) {
    const auto option = [&](int code, const char* heading) {
        return "<OPTION value=" + std::to_string(code) + (code == selected ? " SELECTED>" : ">") +
               heading + "</OPTION>\r";
    };
    return option(0, "-- Not Used --") + option(1, "Number") + option(2, "Summary") + option(6, "Status");
}

// A port on loopback that refuses every connection.
class RefusingPort {
public:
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
    ~RefusingPort() {
        if (fd_ >= 0) close(fd_);
    }
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// ---- LoadEditColHead

TEST_F(GatewayColumnPageTest, ShowsTheUsersColumnsInTheirSlotsAndChecksThePrimarySort) {
    server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kDefectTableCode}).Reply(ThreeChoices());
    const MemoryCgiContext context =
        Run("command=LoadEditColHead&cookie=0030ed76&table=dfct&listname=Defects");
    EXPECT_EQ(server.Finish(), "");

    std::string expected = "dfct|Defects|Defects|0030ed76|/cgi-bin/kncgi\n" +
                           ButtonsLine(wire::kListDefects | wire::kListUsers) + "\n";
    const int shown[10] = {1, 2, 6, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) expected += ThreeOptions(shown[i]) + (i == 1 ? "#CHECKED#\n" : "##\n");
    EXPECT_EQ(context.Page(), expected);
}

// The site's own template: every placeholder is filled, and the form's fields carry the choices.
TEST_F(GatewayColumnPageTest, TheSiteTemplateIsFilledWhole) {
    std::string text;
    ASSERT_TRUE(ReadWholeFile(std::string(KORRIN_SOURCE_DIR) + "/web/forms/knweb_setcolumns.htm", text));
    GatewayTestSite::WriteFile(site.Forms() + "knweb_setcolumns.htm", text);
    server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kDefectTableCode}).Reply(ThreeChoices());
    const std::string page =
        Run("command=LoadEditColHead&cookie=0030ed76&table=dfct&listname=Defects").Page();
    EXPECT_EQ(server.Finish(), "");

    EXPECT_FALSE(std::regex_search(page, std::regex("%[A-Za-z0-9]{4}%"))) << page;
    for (const char* part : {
             "<input type=\"hidden\" name=\"cookie\" value=\"0030ed76\">",
             "<input type=\"hidden\" name=\"table\" value=\"dfct\">",
             "<input type=\"hidden\" name=\"next\" value=\"Defects\">",
             "<form method=\"post\" action=\"/cgi-bin/kncgi\">",
             "Columns of the Defects list",
             "value=\"1\" aria-label=\"Sort first by column 2\" CHECKED>",
         }) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    EXPECT_NE(page.find("<select name=\"CNM2\" aria-label=\"Column 3\">" + ThreeOptions(6) + "</select>"),
              std::string::npos);
    EXPECT_EQ(page.find("aria-label=\"Sort then by column 1\" CHECKED"), std::string::npos);
}

TEST_F(GatewayColumnPageTest, SortPositionsOutsideTheSlotsCheckNoRadioButton) {
    const struct {
        int16_t primary;
        int16_t secondary;
        const char* firstSlot;   // slot 0's line ends
        const char* lastSlot;    // slot 9's
    } cases[] = {
        {1, 10, "#CHECKED#\n", "##CHECKED\n"},
        {0, -1, "##\n", "##\n"},
        {11, 11, "##\n", "##\n"},
        {-1, 1, "##CHECKED\n", "##\n"},
    };
    for (const auto& c : cases) {
        wire::LoadEditColHeadReply reply = ThreeChoices();
        reply.primarySort = c.primary;
        reply.secondarySort = c.secondary;
        server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kUserTableCode}).Reply(reply);
    }
    for (const auto& c : cases) {
        const std::string page = Run("command=LoadEditColHead&cookie=0030ed76&table=user").Page();
        const std::string head = "user||Defects|0030ed76|/cgi-bin/kncgi\n" +
                                 ButtonsLine(wire::kListDefects | wire::kListUsers) + "\n";
        ASSERT_EQ(page.substr(0, head.size()), head);
        size_t at = head.size();
        std::vector<std::string> lines;
        while (at < page.size()) {
            const size_t end = page.find('\n', at);
            lines.push_back(page.substr(at, end + 1 - at));
            at = end + 1;
        }
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_EQ(lines[0], ThreeOptions(1) + c.firstSlot) << c.primary << "," << c.secondary;
        EXPECT_EQ(lines[9], ThreeOptions(0) + c.lastSlot) << c.primary << "," << c.secondary;
        for (int i = 1; i < 9; ++i) EXPECT_EQ(lines[i].find("CHECKED"), std::string::npos) << i;
    }
    EXPECT_EQ(server.Finish(), "");
}

// Headings and the list name are the server's and the browser's texts: they show as text. A
// heading longer than a choice holds is cut at a character boundary, and the field after it is
// still read in step.
TEST_F(GatewayColumnPageTest, HeadingsAndTheListNameShowAsTextAndLongHeadingsAreCut) {
    wire::LoadEditColHeadReply reply;
    reply.primarySort = 1;
    reply.choices = {{"a<b & \"c\"", 7},
                     {std::string(70, 'x'), 8},
                     {std::string(62, 'y') + "\xC3\xA9", 9},
                     {"%COOK%", 10}};
    reply.columns = {8};
    server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kCustomerTableCode}).Reply(reply);
    // As the list page's link carries it: "<b>&%COOK% é", percent-encoded.
    const std::string page = Run("command=LoadEditColHead&cookie=0030ed76&table=cust&listname="
                                 "%3Cb%3E%26%25COOK%25+%C3%A9")
                                 .Page();
    EXPECT_EQ(server.Finish(), "");

    EXPECT_EQ(page.substr(0, page.find('\n')),
              "cust|&lt;b&gt;&amp;&#37;COOK&#37; \xC3\xA9|Defects|0030ed76|/cgi-bin/kncgi");
    const std::string slot0 = "<OPTION value=0>-- Not Used --</OPTION>\r"
                              "<OPTION value=7>a&lt;b &amp; &quot;c&quot;</OPTION>\r"
                              "<OPTION value=8 SELECTED>" + std::string(63, 'x') + "</OPTION>\r"
                              "<OPTION value=9>" + std::string(62, 'y') + "</OPTION>\r"
                              "<OPTION value=10>&#37;COOK&#37;</OPTION>\r#CHECKED#\n";
    EXPECT_NE(page.find("\n" + slot0), std::string::npos) << page;
}

// The list page's link to the column page carries the list name percent-encoded and escaped; as a
// browser follows it, the column page shows the name as text.
TEST_F(GatewayColumnPageTest, TheListNameReachesThePageThroughTheListPagesLink) {
    const uint16_t port = wire::SplitLoginCookie(kCookie).portByte;
    ASSERT_GT(port, 80);
    site.SetText(GatewayTestSite::PortKey(port), "Defect", "Bug <x> & 100% \xC3\xA9,Bugs");
    GatewayTestSite::WriteFile(site.Forms() + "knweb_defects.htm", "%TABL%");
    wire::ListReply list;
    list.defects = true;
    list.listPermissions = wire::kListDefects;
    list.headings = {"No."};
    server.Capture(13).Reply(list);
    server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kDefectTableCode}).Reply(ThreeChoices());

    const std::string listPage = Run("command=Defects&cookie=0030ed76").Page();
    const size_t start = listPage.find("<A HREF=\"/cgi-bin/kncgi?command=LoadEditColHead");
    ASSERT_NE(start, std::string::npos) << listPage;
    const size_t query = listPage.find('?', start) + 1;
    std::string link = listPage.substr(query, listPage.find('"', query) - query);
    EXPECT_EQ(link.find_first_of("<> \"'"), std::string::npos) << link;
    ASSERT_TRUE(DecodeEntities(link));
    const std::string page = Run(link).Page();
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page.substr(0, page.find('\n')),
              "dfct|Bug &lt;x&gt; &amp; 100&#37; \xC3\xA9|Defects|0030ed76|/cgi-bin/kncgi");
}

TEST_F(GatewayColumnPageTest, AFailedLoadShowsTheErrorPageOfItsCode) {
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    EXPECT_EQ(Run("command=LoadEditColHead&cookie=0030ed76&table=dfct", refusing.Port()).Page(),
              ErrorPageOf(8));

    // The server's own status.
    server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kDefectTableCode})
        .ReplyStatus(WireStatus::NotLoggedIn);
    // Eleven shown columns do not fit the ten slots.
    wire::LoadEditColHeadReply eleven = ThreeChoices();
    eleven.columns.assign(11, 1);
    server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kDefectTableCode}).Reply(eleven);
    // Ten do.
    wire::LoadEditColHeadReply ten = ThreeChoices();
    ten.columns.assign(10, 6);
    server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kDefectTableCode}).Reply(ten);
    // Replies that stop inside the choices, and inside the shown columns.
    const size_t wholeReply = FakeKorrinServer::EncodeReply(ThreeChoices()).size() - 1;
    server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kDefectTableCode}).ReplyCut(ThreeChoices(), 20);
    server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kDefectTableCode})
        .ReplyCut(ThreeChoices(), wholeReply - 1);
    // Nothing after the status.
    server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kDefectTableCode}).ReplyCut(ThreeChoices(), 0);

    const std::string query = "command=LoadEditColHead&cookie=0030ed76&table=dfct";
    EXPECT_EQ(Run(query).Page(), ErrorPageOf(16));
    EXPECT_EQ(Run(query).Page(), ErrorPageOf(10));
    const std::string tenPage = Run(query).Page();
    EXPECT_EQ(tenPage.find('['), std::string::npos) << tenPage;
    EXPECT_NE(tenPage.find(ThreeOptions(6) + "##\n"), std::string::npos);
    EXPECT_EQ(Run(query).Page(), ErrorPageOf(9));
    EXPECT_EQ(Run(query).Page(), ErrorPageOf(9));
    EXPECT_EQ(Run(query).Page(), ErrorPageOf(9));
    EXPECT_EQ(server.Finish(), "");
}

TEST_F(GatewayColumnPageTest, AMissingTemplateShowsErrorPage13) {
    std::filesystem::remove(site.Forms() + "knweb_setcolumns.htm");
    server.Expect(wire::LoadEditColHeadRequest{kCookie, wire::kDefectTableCode}).Reply(ThreeChoices());
    EXPECT_EQ(Run("command=LoadEditColHead&cookie=0030ed76&table=dfct").Page(), ErrorPageOf(13));
    EXPECT_EQ(server.Finish(), "");
}

// Requests that lack what they need, or name no list, make no connection at all.
TEST_F(GatewayColumnPageTest, MissingOrUnknownFormVariablesFailWithoutAnExchange) {
    const struct {
        const char* query;
        int code;
    } cases[] = {
        {"command=LoadEditColHead&table=dfct", 2},
        {"command=LoadEditColHead&cookie=&table=dfct", 2},
        {"command=LoadEditColHead&cookie=0030ed76", 2},
        {"command=LoadEditColHead&cookie=0030ed76&table=", 2},
        {"command=LoadEditColHead&cookie=0030ed76&table=df", 10},
        {"command=LoadEditColHead&cookie=0030ed76&table=abcd", 10},
        {"command=SaveColumnHeadings&cookie=0030ed76&OKBtn=OK", 2},
        {"command=SaveColumnHeadings&table=dfct&OKBtn=OK", 2},
        {"command=SaveColumnHeadings&cookie=0030ed76&table=dfc&OKBtn=OK", 10},
        {"command=SaveColumnHeadings&cookie=0030ed76&table=dfct&CNM0=1", 2},
        {"command=SortOnColumn&cookie=0030ed76&table=dfct", 2},
        {"command=SortOnColumn&cookie=0030ed76&table=dfct&column=", 2},
        {"command=SortOnColumn&table=dfct&column=1", 2},
        {"command=SortOnColumn&cookie=0030ed76&column=1", 2},
        {"command=SortOnColumn&cookie=0030ed76&table=Dfct&column=1", 10},
    };
    for (const auto& c : cases) {
        const MemoryCgiContext context = Run(c.query);
        EXPECT_EQ(context.Page(), ErrorPageOf(c.code)) << c.query;
        EXPECT_TRUE(context.connections.empty()) << c.query;
    }
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Connections(), 0u);
}

// ---- SaveColumnHeadings

// The exact bytes of a save: unused slot 1 drops out, the primary on slot 2 becomes position 2
// and the secondary on slot 0 position 1.
TEST_F(GatewayColumnPageTest, SaveSendsTheUsedColumnsAndTheirSortPositions) {
    server.ExpectBytes(ParseHexText("16 76 ED 30 00 74 63 66 64 02 00 01 00 02 00 01 00 06 00"))
        .ReplyStatus(WireStatus::NoError);
    server.Expect(wire::RecordListRequest{wire::kDefectTableCode, kCookie, 1})
        .ReplyStatus(WireStatus::NotLoggedIn);
    std::string query = "command=SaveColumnHeadings&cookie=0030ed76&table=dfct&CNM0=1&CNM1=0&CNM2=6";
    for (int i = 3; i < 10; ++i) query += "&CNM" + std::to_string(i) + "=0";
    query += "&FirstSort=2&SecondSort=0&OKBtn=OK";
    EXPECT_EQ(Run(query).Page(), ErrorPageOf(16));
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Connections(), 2u);
}

TEST_F(GatewayColumnPageTest, SaveTurnsSlotsIntoPositionsAndReturnsToTheListAtFrom) {
    const std::string allZero = "&CNM0=0&CNM1=0&CNM2=0&CNM3=0&CNM4=0&CNM5=0&CNM6=0&CNM7=0&CNM8=0&CNM9=0";
    const struct {
        std::string form;
        int16_t primary;
        int16_t secondary;
        std::vector<uint16_t> columns;
        uint32_t firstRow;
    } cases[] = {
        // The primary on an unused slot: slot 0 gives position 1, a later slot position 2.
        {"&CNM0=0&CNM1=4&CNM2=5&CNM3=0&CNM4=0&CNM5=0&CNM6=0&CNM7=0&CNM8=0&CNM9=0&FirstSort=0&SecondSort=2",
         1, 2, {4, 5}, 1},
        {"&CNM0=3&CNM1=4&CNM2=5&CNM3=0&CNM4=0&CNM5=0&CNM6=0&CNM7=0&CNM8=0&CNM9=0&FirstSort=3&SecondSort=1",
         2, 2, {3, 4, 5}, 1},
        // No sort slots: both positions 2; no slots at all: ten columns of field code 1.
        {"", 2, 2, std::vector<uint16_t>(10, 1), 1},
        // A missing or empty slot counts as field code 1. A used sort slot keeps pointing at its
        // own column however many unused slots come before it: slot 4 is the second column.
        {"&CNM0=3&CNM1=0&CNM2=0&CNM3=0&CNM5=0&CNM6=&CNM7=0&CNM8=0&CNM9=0&FirstSort=4&SecondSort=6&from=21",
         2, 3, {3, 1, 1}, 21},
        {"&CNM0=3&CNM1=0&CNM2=0&CNM3=0&CNM5=0&CNM6=&CNM7=0&CNM8=0&CNM9=0&FirstSort=9&SecondSort=0",
         2, 1, {3, 1, 1}, 1},
        // Nothing used; "from" below 1 is row 1; without sort slots both are slot 1.
        {allZero + "&FirstSort=0&SecondSort=5&from=0", 1, 2, {}, 1},
        {allZero + "&from=-3", 2, 2, {}, 1},
        // The first value of a repeated slot counts.
        {"&CNM0=7&CNM0=0&CNM1=0&CNM2=0&CNM3=0&CNM4=0&CNM5=0&CNM6=0&CNM7=0&CNM8=0&CNM9=0&from=3",
         2, 2, {7}, 3},
    };
    for (const auto& c : cases) {
        wire::SaveColumnHeadingsRequest sent;
        sent.cookie = kCookie;
        sent.table = wire::kGroupTableCode;
        sent.primarySort = c.primary;
        sent.secondarySort = c.secondary;
        sent.columns = c.columns;
        server.Expect(sent).ReplyStatus(WireStatus::NoError);
        server.Expect(wire::RecordListRequest{wire::kGroupTableCode, kCookie, c.firstRow})
            .ReplyStatus(WireStatus::NotLoggedIn);
    }
    for (const auto& c : cases) {
        EXPECT_EQ(Run("command=SaveColumnHeadings&cookie=0030ed76&table=ugrp" + c.form + "&OKBtn=OK").Page(),
                  ErrorPageOf(16))
            << c.form;
    }
    EXPECT_EQ(server.Finish(), "");
}

TEST_F(GatewayColumnPageTest, CancelMakesOnlyTheListExchange) {
    server.Expect(wire::RecordListRequest{wire::kDefectTableCode, kCookie, 41})
        .ReplyStatus(WireStatus::NotLoggedIn);
    EXPECT_EQ(Run("command=SaveColumnHeadings&cookie=0030ed76&table=dfct&CNM0=0&FirstSort=1"
                  "&from=41&CancelBtn=Cancel")
                  .Page(),
              ErrorPageOf(16));
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Connections(), 1u);
}

// Nothing is shown as saved unless the server said so: a refused or broken save shows its error
// page and no list.
TEST_F(GatewayColumnPageTest, AFailedSaveShowsItsErrorPageAndNoList) {
    // Without slots or sort slots: ten columns of field code 1, both positions 2.
    const wire::SaveColumnHeadingsRequest sent{kCookie, wire::kDefectTableCode, 2, 2,
                                               std::vector<uint16_t>(10, 1)};
    server.Expect(sent).ReplyStatus(WireStatus::DatabaseError);
    server.Expect(sent).Close();
    const std::string query = "command=SaveColumnHeadings&cookie=0030ed76&table=dfct&OKBtn=OK";
    EXPECT_EQ(Run(query).Page(), ErrorPageOf(11));
    EXPECT_EQ(Run(query).Page(), ErrorPageOf(9));
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    EXPECT_EQ(Run(query, refusing.Port()).Page(), ErrorPageOf(8));
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Connections(), 2u);
}

// ---- SortOnColumn

TEST_F(GatewayColumnPageTest, SortOnColumnSendsThePositionAndReturnsToTheList) {
    server.ExpectBytes(ParseHexText("1A 76 ED 30 00 74 72 70 72 03 00")).ReplyStatus(WireStatus::NoError);
    server.Expect(wire::RecordListRequest{wire::kReportTableCode, kCookie, 61})
        .ReplyStatus(WireStatus::NotLoggedIn);
    server.Expect(wire::SortOnColumnRequest{kCookie, wire::kTaskTableCode, 1}).ReplyStatus(WireStatus::NoError);
    server.Expect(wire::RecordListRequest{wire::kTaskTableCode, kCookie, 1})
        .ReplyStatus(WireStatus::NotLoggedIn);
    EXPECT_EQ(Run("command=SortOnColumn&cookie=0030ed76&table=rprt&column=3&from=61").Page(), ErrorPageOf(16));
    EXPECT_EQ(Run("command=SortOnColumn&cookie=0030ed76&table=task&column=1&from=0").Page(), ErrorPageOf(16));
    EXPECT_EQ(server.Finish(), "");
}

TEST_F(GatewayColumnPageTest, AFailedSortShowsItsErrorPageAndNoList) {
    server.Expect(wire::SortOnColumnRequest{kCookie, wire::kDefectTableCode, 2})
        .ReplyStatus(WireStatus::InvalidParameters);
    server.Expect(wire::SortOnColumnRequest{kCookie, wire::kDefectTableCode, 2}).Close();
    const std::string query = "command=SortOnColumn&cookie=0030ed76&table=dfct&column=2";
    EXPECT_EQ(Run(query).Page(), ErrorPageOf(10));
    EXPECT_EQ(Run(query).Page(), ErrorPageOf(9));
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    EXPECT_EQ(Run(query, refusing.Port()).Page(), ErrorPageOf(8));
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Connections(), 2u);
}

}  // namespace
