// The record list pages against a scripted server: the request each list command sends, the table
// text built from a reply, the paging numbers, the buttons the user's rights allow, and the error
// pages for missing or unknown tables and for replies that break off.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/GatewayApp.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "tests/gateway/ScriptedSite.h"
#include "wire/ListMessages.h"
#include "wire/WireProtocol.h"

namespace {

// A site whose gateway URL is kUrl, with fixture list templates written on demand.
class ListSite : public ScriptedSite {
public:
    ListSite() : ScriptedSite(kUrl, false) {}
};

// The shared two-row defect reply. Its values are chosen to reach separate branches of the table
// builder: an apostrophe in a heading, a "<" in one cell, an empty cell, and two different sets of
// row flags. kGoldenDefectTable is the exact output for it, so the two must change together.
wire::ListReply DefectReply() {
    wire::ListReply reply;
    reply.defects = true;
    reply.listPermissions = 0x01;
    reply.filters.selectedId = 3;
    // The one filter entry has the same id as selectedId, which is why the option text expected on
    // the page carries "selected".
    reply.filters.entries = {{3, "Open"}};
    reply.firstRow = 1;
    reply.total = 2;
    reply.rowCount = 2;
    reply.listButtons = 0x0F;
    reply.rowsPerPage = 20;
    reply.headings = {"No.", "Summary'"};
    // Flags 0x05 on row 7 give the newbug and closed icons and grey cell text. Flags 0x08 on row 9
    // give a blank first icon, the yourbug icon and plain text.
    reply.rows = {{7, 0x05, {"12", "a<b"}}, {9, 0x08, {"13", ""}}};
    return reply;
}

// A reply of the customer list with no columns, rows ids only.
wire::ListReply PagingReply(uint32_t first, uint32_t total, int32_t rows, uint16_t perPage) {
    // The numbers are stored as given and not checked against each other, so a caller can describe
    // a page in the middle of a longer list, or a first row with no rows behind it.
    wire::ListReply reply;
    reply.firstRow = first;
    reply.total = total;
    reply.rowCount = rows;
    reply.rowsPerPage = perPage;
    // Row ids start at 100, so an id differs from its position: the 999th row has r = 998 and id
    // 1098.
    for (int32_t r = 0; r < rows; ++r) reply.rows.push_back({static_cast<uint32_t>(100 + r), 0, {}});
    return reply;
}

// Compared byte for byte, line ends included. Sort columns count from 1 and skip the two leading
// columns for checkbox and icons. A checkbox carries the row's id as VALUE and its position on the
// page as NAME, so row id 7 is SEL01 and id 9 is SEL02. An empty cell becomes &nbsp;.
const char* const kGoldenDefectTable =
    "<TABLE BORDER=0 CELLPADDING=2 CELLSPACING=0 BGCOLOR=#FFFFFF>\n"
    "<TR BGCOLOR=#CCCCFF>\n"
    "<TD VALIGN=TOP ALIGN=LEFT><A HREF=\"/cgi-bin/kncgi?command=LoadEditColHead&table=dfct"
    "&cookie=0030ed76&listname=DEFECT\"><IMG width=26 height=18 BORDER=0 "
    "SRC=\"/knweb/images/btn_setcolumns_e.gif\"></A></TD>\n"
    "<TD VALIGN=TOP>&nbsp;</TD>\n"
    "<TD VALIGN=TOP><A HREF=\"/cgi-bin/kncgi?command=SortOnColumn&column=1&table=dfct"
    "&cookie=0030ed76\">No.</A></TD>\n"
    "<TD VALIGN=TOP><A HREF=\"/cgi-bin/kncgi?command=SortOnColumn&column=2&table=dfct"
    "&cookie=0030ed76\">Summary&#39;</A></TD>\n"
    "</TR>\n"
    "<TR BGCOLOR=#EEEEEE>\n"
    "<TD VALIGN=TOP><INPUT TYPE=CHECKBOX VALUE=7 NAME=SEL01></TD>\n"
    "<TD VALIGN=TOP NOWRAP><IMG SRC=/knweb/images/ind_newbug.gif HEIGHT=16 WIDTH=16>"
    "<IMG SRC=/knweb/images/ind_closed.gif HEIGHT=16 WIDTH=16></TD>\n"
    "<TD VALIGN=TOP><FONT COLOR=#888888>12</FONT></TD>\n"
    "<TD VALIGN=TOP><FONT COLOR=#888888>a&lt;b</FONT></TD>\n"
    "</TR>\n"
    "<TR BGCOLOR=#FFFFFF>\n"
    "<TD VALIGN=TOP><INPUT TYPE=CHECKBOX VALUE=9 NAME=SEL02></TD>\n"
    "<TD VALIGN=TOP NOWRAP><IMG SRC=/knweb/images/ind_blank.gif HEIGHT=16 WIDTH=16>"
    "<IMG SRC=/knweb/images/ind_yourbug.gif HEIGHT=16 WIDTH=16></TD>\n"
    "<TD VALIGN=TOP>13</TD>\n"
    "<TD VALIGN=TOP>&nbsp;</TD>\n"
    "</TR>\n"
    "</TABLE>\n";

// The request is spelled out in bytes here, so a change in the wire encoding shows up even if
// encoder and decoder change alike.
TEST(GatewayListPagesTest, DefectListSendsTheRequestAndBuildsTheTable) {
    ListSite site;
    site.Template("knweb_defects.htm", "[%FILT%][%COOK%][%DNMP%]\n%TABL%");
    FakeKorrinServer server;
    // One command byte, then three little-endian 32-bit values: the table code, whose bytes 74 63
    // 66 64 are "dfct" read backwards, the cookie 0x0030ED76, and first row 1. That makes 13
    // bytes, the length the Capture(13) calls below rely on.
    server.ExpectBytes(ParseHexText("1D 74 63 66 64 76 ED 30 00 01 00 00 00")).Reply(DefectReply());

    const std::string page = site.Run("command=RecordList&cookie=0030ed76&table=dfct", &server);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page, std::string("[<option value=3 selected>Open</option>\r][0030ed76][DEFECTS]\n") +
                        kGoldenDefectTable);
}

// Defects reaches the server as RecordList for the defects; the defect builder asks with Defects
// and gives the same page; the remembered row travels as all bits set.
TEST(GatewayListPagesTest, DefectBuilderAndRememberedRow) {
    ListSite site;
    site.Template("knweb_defects.htm", "%TABL%");
    FakeKorrinServer server;
    // The three expectations are in the order of the calls below: the Defects command, then the
    // loop's pass with byDefects true, then the one with false.
    server.Expect(wire::RecordListRequest{wire::kDefectTableCode, kCookie, 1}).Reply(DefectReply());
    // This request has no table code: the command byte 03, the cookie, and row -1 sent as FF FF FF
    // FF, nine bytes in total.
    server.ExpectBytes(ParseHexText("03 76 ED 30 00 FF FF FF FF")).Reply(DefectReply());
    server.Expect(wire::RecordListRequest{wire::kDefectTableCode, kCookie, wire::kRememberedRow})
        .Reply(DefectReply());

    EXPECT_EQ(site.Run("command=Defects&cookie=0030ed76", &server), kGoldenDefectTable);
    // The builders are called directly to pass row -1, since a "from" below 1 in a query is sent
    // as 1. The request's forms directory, server address, port and gateway URL therefore have to
    // be set here before the call.
    for (const bool byDefects : {true, false}) {
        MemoryCgiContext context = site.Get("");
        GatewayRequest request(context);
        request.formsDirectory = site.Forms();
        request.serverAddress = "127.0.0.1";
        request.serverPort = server.Port();
        request.gatewayUrl = kUrl;
        CGatewayApp app;
        const int made = byDefects
                             ? app.BuildDefectListPage(request, kCookie, -1)
                             : app.BuildRecordListPage(request, kCookie, wire::kDefectTableCode, -1);
        EXPECT_EQ(made, 1);
        // value_or turns an absent page into an empty text, so a builder that makes no page fails
        // the comparison instead of throwing. The streamed flag tells which builder failed.
        EXPECT_EQ(request.page.value_or(""), kGoldenDefectTable) << byDefects;
    }
    EXPECT_EQ(server.Finish(), "");
}

// Which table and first row each list command asks for; the server's status becomes the page.
TEST(GatewayListPagesTest, CommandsAskForTheirTableAndFirstRow) {
    // A missing "from", 0 and -5 are all sent as first row 1, while 21 and 41 pass unchanged.
    // "ugrpX" still selects the group table, so characters after the first four of a table name do
    // not count.
    const struct {
        const char* query;
        uint32_t table;
        uint32_t first;
    } cases[] = {
        {"command=Defects&cookie=0030ed76&from=0", wire::kDefectTableCode, 1},
        {"command=Customers&cookie=0030ed76&from=21", wire::kCustomerTableCode, 21},
        {"command=Users&cookie=0030ed76", wire::kUserTableCode, 1},
        {"command=Workbook&cookie=0030ed76&from=41", wire::kTaskTableCode, 41},
        {"command=RecordList&cookie=0030ed76&table=ugrpX&from=-5", wire::kGroupTableCode, 1},
        {"command=RecordList&cookie=0030ed76&table=rprt", wire::kReportTableCode, 1},
    };
    ListSite site;
    // The page for the NotLoggedIn status is the same for each table, so it is built once and
    // compared with the result of each case.
    const std::string notLoggedIn = site.ErrorPage(16);
    for (const auto& c : cases) {
        FakeKorrinServer server;
        server.Expect(wire::RecordListRequest{c.table, kCookie, c.first})
            .ReplyStatus(wire::WireStatus::NotLoggedIn);
        EXPECT_EQ(site.Run(c.query, &server), notLoggedIn) << c.query;
        EXPECT_EQ(server.Finish(), "") << c.query;
    }
}

// Code 2 stands for a missing or empty parameter, the cookie included; code 10 for a table name
// that is present but not known. "df" is too short, and "DFCT" shows that names are
// case-sensitive.
TEST(GatewayListPagesTest, MissingOrUnknownTableMakesNoExchange) {
    const struct {
        const char* query;
        int code;
    } cases[] = {
        {"command=RecordList&cookie=0030ed76", 2},
        {"command=RecordList&cookie=0030ed76&table=", 2},
        {"command=RecordList&table=dfct", 2},
        {"command=Users", 2},
        {"command=RecordList&cookie=0030ed76&table=df", 10},
        {"command=RecordList&cookie=0030ed76&table=abcd", 10},
        {"command=RecordList&cookie=0030ed76&table=DFCT", 10},
    };
    ListSite site;
    for (const auto& c : cases) {
        // Starts at a value no case expects, so the check for 0 cannot pass merely because Run
        // left the variable untouched.
        size_t connections = 99;
        EXPECT_EQ(site.Run(c.query, nullptr, &connections), site.ErrorPage(c.code)) << c.query;
        EXPECT_EQ(connections, 0u) << c.query;
    }
}

// For first row 41 of 45 with 5 rows and 20 per page: the last shown row is 41 + 5 - 1 = 45, the
// previous page starts at 41 - 20 = 21, the next would be 61 but is held to the total 45, and the
// last page starts at 45 - 20 + 1 = 26.
TEST(GatewayListPagesTest, PagingNumbers) {
    // A page size of 0, 1000 or 0xFFFF falls back to 20, while 999 is accepted. Previous and last
    // never go below 1 in these cases: 45 - 999 + 1 gives 1. With no rows from 41 the text reads
    // "41 to 40", but an empty list reads "0 to 0", not "0 to -1".
    const struct {
        uint32_t first, total;
        int32_t rows;
        uint16_t perPage;
        const char* expected;
    } cases[] = {
        {41, 45, 5, 20, "20|45 Records, Showing 41 to 45|21|45|26|41"},
        {41, 45, 5, 0, "20|45 Records, Showing 41 to 45|21|45|26|41"},
        {41, 45, 5, 1000, "20|45 Records, Showing 41 to 45|21|45|26|41"},
        {41, 45, 0, 0xFFFF, "20|45 Records, Showing 41 to 40|21|45|26|41"},
        {1, 45, 45, 999, "999|45 Records, Showing 1 to 45|1|45|1|1"},
        {0, 0, 0, 20, "20|0 Records, Showing 0 to 0|1|0|1|0"},
        {1, 10, 10, 20, "20|10 Records, Showing 1 to 10|1|10|1|1"},
    };
    ListSite site;
    site.Template("knweb_customers.htm", "%RPPG%|%XOFY%|%PREV%|%NEXT%|%LAST%|%FROM%");
    for (const auto& c : cases) {
        FakeKorrinServer server;
        server.Capture(13).Reply(PagingReply(c.first, c.total, c.rows, c.perPage));
        EXPECT_EQ(site.Run("command=Customers&cookie=0030ed76", &server), c.expected)
            << c.first << " " << c.total << " " << c.perPage;
        EXPECT_EQ(server.Finish(), "");
    }
}

// A report list for a user without the delete right: the disabled delete image and no input that
// would post the delete action; the table's own button and the run link through the gateway URL.
TEST(GatewayListPagesTest, ReportListButtonsAndRunLink) {
    ListSite site;
    site.Template("knweb_reports.htm", "%VEWB%|%ADDB%|%EDTB%|%DELB%|%DUPR%|%RUNR%|%MAKC%|%MAKU%\n%TABL%");
    wire::ListReply reply = PagingReply(1, 1, 1, 20);
    // 0x37 has five bits set, matching the five buttons expected as inputs; 0x08 is clear and the
    // delete button comes out as a plain image.
    reply.listButtons = 0x37;
    // A distinct id lets the run link be recognised: SEL01=42 names the first checkbox but carries
    // the report's id.
    reply.rows[0].id = 42;
    FakeKorrinServer server;
    server.Expect(wire::RecordListRequest{wire::kReportTableCode, kCookie, 1}).Reply(reply);

    const std::string page = site.Run("command=RecordList&cookie=0030ed76&table=rprt", &server);
    EXPECT_EQ(server.Finish(), "");
    // Only the first line, up to the template's line break, holds the buttons. %MAKC% and %MAKU%
    // stay as written because the report page supplies no value for them.
    EXPECT_EQ(page.substr(0, page.find('\n')),
              "<INPUT TYPE=image SRC=\"/knweb/images/btn_view_e.gif\" width=70 height=22 "
              "NAME=listaction_view BORDER=0>|"
              "<INPUT TYPE=image SRC=\"/knweb/images/btn_add_e.gif\" width=70 height=22 "
              "NAME=listaction_add BORDER=0>|"
              "<INPUT TYPE=image SRC=\"/knweb/images/btn_edit_e.gif\" width=70 height=22 "
              "NAME=listaction_edit BORDER=0>|"
              "<IMG SRC=\"/knweb/images/btn_delete_d.gif\" width=70 height=22 BORDER=0>|"
              "<INPUT TYPE=image SRC=\"/knweb/images/btn_duplicate_e.gif\" width=84 height=18 "
              "NAME=listaction_duplicate BORDER=0>|"
              "<INPUT TYPE=image SRC=\"/knweb/images/btn_runreport_e.gif\" width=84 height=22 "
              "NAME=listaction_runreport BORDER=0>|%MAKC%|%MAKU%");
    EXPECT_EQ(page.find("listaction_delete"), std::string::npos);
    EXPECT_NE(page.find("<TD VALIGN=TOP><A HREF=\"/cgi-bin/kncgi?Command=RunReport2&SEL01=42"
                        "&Cookie=0030ed76\" target=_blank><IMG SRC=/knweb/images/runreport.gif "
                        "HEIGHT=14 WIDTH=13 BORDER=0></A></TD>\n"),
              std::string::npos);
    EXPECT_EQ(page.find("/scripts/"), std::string::npos);
}

// Permissions 0x81 have two bits set, and just the first and last of the eight table buttons
// become links, each starting at row 1 of its table. The other six are disabled images without a
// link.
TEST(GatewayListPagesTest, TableButtonsGetTheGatewayUrlAndCookie) {
    ListSite site;
    site.Template("knweb_users.htm", "%LSTS%");
    wire::ListReply reply = PagingReply(0, 0, 0, 20);
    reply.listPermissions = 0x81;
    FakeKorrinServer server;
    server.Capture(13).Reply(reply);

    const std::string disabled = "\" width=69 height=18 BORDER=0>\n";
    EXPECT_EQ(site.Run("command=Users&cookie=0030ed76", &server),
              "<A HREF=\"/cgi-bin/kncgi?command=RecordList&cookie=0030ed76&from=1&table=dfct\" "
              "TITLE=\"Work with DEFECTS\"><IMG SRC=\"/knweb/images/btn_defects_e.gif\" width=69 "
              "height=18 BORDER=0></A>\n"
              "<IMG SRC=\"/knweb/images/btn_customers_d.gif" + disabled +
              "<IMG SRC=\"/knweb/images/btn_users_d.gif" + disabled +
              "<IMG SRC=\"/knweb/images/btn_usergroups_d.gif" + disabled +
              "<IMG SRC=\"/knweb/images/btn_testconfigs_d.gif" + disabled +
              "<IMG SRC=\"/knweb/images/btn_filters_d.gif" + disabled +
              "<IMG SRC=\"/knweb/images/btn_reports_d.gif" + disabled +
              "<A HREF=\"/cgi-bin/kncgi?command=RecordList&cookie=0030ed76&from=1&table=task\" "
              "TITLE=\"Work with Wookbook\"><IMG SRC=\"/knweb/images/btn_workbook_e.gif\" width=69 "
              "height=18 BORDER=0></A>\n");
    EXPECT_EQ(server.Finish(), "");

    MemoryCgiContext context = site.Get("");
    GatewayRequest request(context);
    // The text starts non-empty to show that this overload replaces what the caller's string held
    // instead of appending, and gives the same text as the overload that returns it.
    std::string buttons = "old";
    CGatewayApp::FormatListButtons(request, 0x81, buttons);
    EXPECT_EQ(buttons, CGatewayApp::FormatListButtons(request, 0x81));
    EXPECT_EQ(buttons.find("old"), std::string::npos);
}

// A reply that breaks off, or does not hold together, shows error page 9 and nothing of the list.
TEST(GatewayListPagesTest, BrokenReplyShowsOnlyErrorPageNine) {
    ListSite site;
    // The fixed word LIST would appear in the result if any of a half-read list were shown, so
    // equality with the error page rules that out.
    site.Template("knweb_defects.htm", "LIST %TABL%");
    const std::string broken = site.ErrorPage(9);

    // Cut right after the headings: the reply without rows is exactly that long.
    wire::ListReply headingsOnly = DefectReply();
    // Count and rows are cleared together, so this shorter reply is consistent in itself. The
    // reply actually cut below still announces two rows, and the reader runs out of bytes where
    // the first should begin.
    headingsOnly.rowCount = 0;
    headingsOnly.rows.clear();
    const size_t headingBytes = FakeKorrinServer::EncodeReply(headingsOnly).size() - 1;

    wire::ListReply tooWide = PagingReply(0, 0, 0, 20);
    tooWide.defects = true;
    // This reply arrives complete; its 256 headings are what makes it unacceptable.
    tooWide.headings.assign(256, "h");

    FakeKorrinServer server;
    server.Capture(13).ReplyCut(DefectReply(), headingBytes);
    server.Capture(13).ReplyCut(DefectReply(), 2);
    server.Capture(13).Reply(tooWide);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(site.Run("command=Defects&cookie=0030ed76", &server), broken) << i;
    }
    EXPECT_EQ(server.Finish(), "");
}

// Rows past the page's limit are read and dropped; the page is still made.
TEST(GatewayListPagesTest, RowsAfterTheLimitAreDropped) {
    ListSite site;
    site.Template("knweb_workbook.htm", "%XOFY%\n%TABL%");
    // 1001 rows are two more than the 999 a page takes. The page size of 20 does not limit the
    // rows drawn; it only feeds the paging numbers.
    wire::ListReply reply = PagingReply(1, 1001, 1001, 20);
    reply.headings = {"Summary"};
    for (auto& row : reply.rows) row.cells = {"s"};
    FakeKorrinServer server;
    server.Expect(wire::RecordListRequest{wire::kTaskTableCode, kCookie, 1}).Reply(reply);

    const std::string page = site.Run("command=Workbook&cookie=0030ed76", &server);
    EXPECT_EQ(server.Finish(), "");
    // rfind with position 0 tests that the page starts with this text. The total stays 1001, while
    // the range ends at the last row kept.
    EXPECT_EQ(page.rfind("1001 Records, Showing 1 to 999\n", 0), 0u);
    EXPECT_NE(page.find("VALUE=1098 NAME=SEL999></TD>\n"), std::string::npos);
    EXPECT_EQ(page.find("SEL1000"), std::string::npos);
    // The last nine characters are the closing tag and its line break, so the table is still
    // closed properly after rows were dropped.
    EXPECT_EQ(page.substr(page.size() - 9), "</TABLE>\n");
}

// Texts from the key store are escaped like any other; the list name travels percent-encoded.
TEST(GatewayListPagesTest, SettingsTextsAreEscaped) {
    ListSite site;
    site.SetText(kGatewayKeyName, "cgi-bin", "/cgi\"bin");
    // The cookie names the server's port, whose key holds the defect words.
    const uint16_t port = wire::SplitLoginCookie(kCookie).portByte;
    ASSERT_GT(port, 80);
    // The comma separates singular from plural. "Bug <x>" fills %DNMS% and the listname in the
    // column link; "Bugs & more" fills %DNMP% and the button's title.
    site.SetText(GatewayTestSite::PortKey(port), "Defect", "Bug <x>,Bugs & more");
    site.Template("knweb_defects.htm", "%DNMS%|%DNMP%|%LSTS%\n%TABL%");
    wire::ListReply reply = DefectReply();
    FakeKorrinServer server;
    server.Capture(13).Reply(reply);

    const std::string page = site.Run("command=Defects&cookie=0030ed76", &server);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page.rfind("Bug &lt;x&gt;|Bugs &amp; more|<A HREF=\"/cgi&quot;bin?", 0), 0u) << page;
    EXPECT_NE(page.find("TITLE=\"Work with Bugs &amp; more\">"), std::string::npos);
    // A browser reads "&#37;" in the link as "%", so the server gets "Bug%20%3Cx%3E".
    EXPECT_NE(page.find("&listname=Bug&#37;20&#37;3Cx&#37;3E\">"), std::string::npos) << page;
}

// The installed templates: every placeholder of each of the eight list pages is filled.
TEST(GatewayListPagesTest, InstalledTemplatesAreFilledWhole) {
    ListSite site;
    const std::string forms = std::string(KORRIN_SOURCE_DIR) + "/web/forms/";
    const struct {
        const char* table;
        const char* file;
        // Inputs expected on this page in addition to the five that are checked for each table.
        std::vector<const char*> ownInputs;
    } tables[] = {
        {"dfct", "knweb_defects.htm",
         {"merge", "find", "number", "renumber", "assign", "estimate", "fix", "verify", "close",
          "reopen", "release", "comment"}},
        {"cust", "knweb_customers.htm", {"makeuser"}},
        {"user", "knweb_users.htm", {"makecustomer"}},
        {"ugrp", "knweb_usergroups.htm", {}},
        {"scfg", "knweb_testconfigs.htm", {}},
        {"dflt", "knweb_filters.htm", {}},
        {"rprt", "knweb_reports.htm", {"runreport"}},
        {"task", "knweb_workbook.htm", {}},
    };
    const std::regex placeholder("%[A-Za-z0-9]{4}%");
    for (const auto& t : tables) {
        // The installed file is copied to the directory the gateway reads its forms from,
        // replacing a file of that name if one is there.
        std::filesystem::copy_file(forms + t.file, site.Forms() + t.file,
                                   std::filesystem::copy_options::overwrite_existing);
        // DefectReply brings its own headings and cells. The other tables get one heading and one
        // matching cell, so their rows have something to draw.
        wire::ListReply reply = std::string(t.table) == "dfct" ? DefectReply() : PagingReply(1, 1, 1, 20);
        if (!reply.defects) {
            reply.headings = {"Name"};
            reply.rows[0].cells = {"n"};
        }
        // With each bit set, buttons are drawn as inputs or links. A disabled button is an image
        // without a NAME, which the listaction search below would not find.
        reply.listPermissions = 0xFF;
        reply.listButtons = 0xFF;
        reply.eventButtons = 0xFF;
        reply.defectTools = 0xFF;
        FakeKorrinServer server;
        server.Capture(13).Reply(reply);
        const std::string page =
            site.Run(std::string("command=RecordList&cookie=0030ed76&table=") + t.table, &server);
        EXPECT_EQ(server.Finish(), "");
        std::smatch match;
        // match keeps iterators into page, so page has to be a named string that outlives it. On
        // failure the message shows the first placeholder left unfilled.
        EXPECT_FALSE(std::regex_search(page, match, placeholder)) << t.file << ": " << match.str();
        EXPECT_NE(page.find("<TABLE BORDER=0"), std::string::npos) << t.file;
        EXPECT_NE(page.find(" Records, Showing 1 to "), std::string::npos) << t.file;
        EXPECT_NE(page.find("btn_workbook_e.gif"), std::string::npos) << t.file;
        std::vector<const char*> inputs = {"view", "add", "edit", "delete", "duplicate"};
        inputs.insert(inputs.end(), t.ownInputs.begin(), t.ownInputs.end());
        for (const char* input : inputs) {
            // The trailing space ends the name, so a longer action name that merely begins the
            // same way does not satisfy the check.
            EXPECT_NE(page.find(std::string("NAME=listaction_") + input + " "), std::string::npos)
                << t.file << " " << input;
        }
    }
}

}  // namespace
