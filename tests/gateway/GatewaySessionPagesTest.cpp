// The session pages through the whole gateway run, against a scripted server: what each command
// sends, which requests never reach the server, and what its page shows (escaped), with small
// templates that put each placeholder between bars.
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
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireFields.h"

namespace {

using Bytes = std::vector<uint8_t>;
using wire::WireStatus;

// The same session cookie in three spellings that must change together: the number, the eight
// lower-case hex digits a query and a page carry, and the four bytes on the wire, lowest byte
// first, so 0x0030ED76 is sent as 76 ED 30 00.
constexpr uint32_t kCookie = 0x0030ED76;
constexpr const char* kCookieText = "0030ed76";
constexpr const char* kCookieHex = "76 ED 30 00";
constexpr const char* kGatewayUrl = "/cgi-bin/kncgi";
// What the fixture's knweb_defects.htm gives once %COOK% and %CGIB% are filled. A test that ends
// on the defect list compares with this text, so it changes with that template, the cookie and the
// gateway URL.
constexpr const char* kDefectListPage = "[defects|0030ed76|/cgi-bin/kncgi]";

wire::ListReply EmptyDefectList() {
    wire::ListReply reply;
    reply.defects = true;
    reply.firstRow = 1;
    return reply;
}

// Holds a test site with its own template folder, a scripted server and the context of the latest
// request. A test first queues the connections it expects, then calls Run, and at the end asks the
// server through Finish, where an empty text means that the script was met.
class GatewaySessionPagesTest : public ::testing::Test {
protected:
    // Some templates name a placeholder twice on purpose. %CGIB% and %cgib% show that the gateway
    // URL is filled in either case, and the second %STAT% and %FILT% show that those are filled
    // only once, while %DNUM% is filled in both places.
    GatewaySessionPagesTest() {
        site.SetText(kGatewayKeyName, "cgi-bin", kGatewayUrl);
        Template("login.htm", "[login|%CGIB%]");
        Template("knweb_goodbye.htm", "[bye|%CGIB%|%cgib%]");
        Template("knweb_defectstatus.htm", "[%DNUM%|%STAT%|%WORK%|%CGIB%|%DNUM%|%STAT%]");
        Template("knweb_defects.htm", "[defects|%COOK%|%CGIB%]");
        Template("knweb_workbook.htm", "[workbook|%COOK%|%CGIB%]");
        Template("knweb_preferences.htm",
                 "[%LSTS%|%PWRD%|%RPPG%|%MLAS%|%MLED%|%MLND%|%MLME%|%FILT%|%FILT%|%COOK%|%CGIB%]");
    }

    // Writes into the site's form folder under the given name. A test can call it again after the
    // constructor, as the log-in test does to add login.asp beside login.htm.
    void Template(const std::string& name, const std::string& text) {
        GatewayTestSite::WriteFile(site.Forms() + name, text);
    }
    // Lets a test reach the page for a missing template. The result of the removal is not looked
    // at, so a misspelt name would show only through the page that follows.
    void RemoveTemplate(const std::string& name) { std::remove((site.Forms() + name).c_str()); }

    // Runs the request against the scripted server; the page after the header.
    std::string Run(const std::string& query) {
        // A fresh context replaces the last one, so context.connections tells only of the latest
        // request. The route has to be set after this assignment and before the run, or the
        // request would not be pointed at the scripted server's port.
        context = site.Get(query);
        context.route = ConnectTarget{"127.0.0.1", server.Port()};
        context.Run();
        return context.Page();
    }

    // The next connection asks for the defect list of kCookie from firstRow, and gets an empty
    // one; the page then is kDefectListPage.
    void ExpectDefectList(uint32_t firstRow) {
        // Call it before Run, and after the expectation for any request that comes earlier in the
        // same run, since the list is fetched on a connection of its own after the log-in or the
        // save.
        server.Expect(wire::DefectsRequest{kCookie, firstRow}).Reply(EmptyDefectList());
    }

    GatewayTestSite site;
    FakeKorrinServer server;
    MemoryCgiContext context;
};

// The expected error page with a way back. Without a message it shows the standard text of the
// code; with one, the title still comes from the code and only the text changes.
std::string ErrorPage(int code, const std::string& message = {}) {
    return BackErrorPage(ErrorTitle(code), message.empty() ? ErrorText(code) : message);
}

// The expected page for failures that send the user back to log in: here codes 3, 4 and 16, which
// come from UnknownUserName, WrongPassword and NotLoggedIn. Other statuses, such as
// DatabaseNotOpen with code 1, give ErrorPage instead. The OK button leads to the log-in form.
std::string LoginErrorPage(int code) {
    return "[" + ErrorTitle(code) + "|" + ErrorText(code) +
           "|<A HREF=\"/knweb/login.htm\"><IMG SRC=\"/knweb/images/btn_ok_e.gif\" border=0 "
           "NAME=\"OK\"></A>]";
}

// ---- Login

TEST_F(GatewaySessionPagesTest, LoginSendsTheNamesAndOpensTheDefectListWithTheReplysCookie) {
    // Command byte 01, then project, name and password, each as a two-byte length, low byte first,
    // and its bytes. The empty project is 00 00 and "alice" is 05 00 followed by five letters.
    server.ExpectBytes(ParseHexText("01  00 00  05 00 61 6C 69 63 65  05 00 61 6C 69 63 65"))
        .Reply(wire::LoginReply{kCookie});
    // The list of the new session from its first row.
    server.ExpectBytes(ParseHexText(std::string("03 ") + kCookieHex + " 01 00 00 00"))
        .Reply(EmptyDefectList());
    // One request makes two connections here. The cookie in the first reply is the one that the
    // list request carries, and the page shows it as well.
    const std::string page = Run("command=Login&database=&uname=alice&pword=alice&startat=Defects");
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page, kDefectListPage);
}

// The query has no database field, which is sent as an empty project, just like the empty field in
// the test above. The start page is written in lower case here and as "Workbook" further down;
// both are accepted, so case does not matter.
TEST_F(GatewaySessionPagesTest, LoginCanOpenTheWorkbook) {
    server.Expect(wire::LoginRequest{"", "alice", "alice"}).Reply(wire::LoginReply{kCookie});
    server.Expect(wire::RecordListRequest{wire::kTaskTableCode, kCookie, 1})
        .Reply(wire::ListReply{});
    EXPECT_EQ(Run("command=Login&uname=alice&pword=alice&startat=workbook"),
              "[workbook|0030ed76|/cgi-bin/kncgi]");
    EXPECT_EQ(server.Finish(), "");
}

// A start page that is absent, empty, unknown, or a command that cannot follow a log-in gets the
// same answer. The check comes before the log-in, because otherwise a session would be opened on
// the server with no page to carry its cookie.
TEST_F(GatewaySessionPagesTest, LoginWithoutAPageToShowIsRefusedBeforeTheServerIsAsked) {
    for (const char* startAt :
         {"", "&startat=", "&startat=LoadEditDefect", "&startat=Logout", "&startat=nothing"}) {
        const std::string page =
            Run(std::string("command=Login&uname=alice&pword=alice") + startAt);
        EXPECT_EQ(page, ErrorPage(15, "No default action after login.")) << startAt;
        EXPECT_TRUE(context.connections.empty()) << startAt;
    }
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Connections(), 0u);
}

TEST_F(GatewaySessionPagesTest, LoginFailuresShowTheirStatus) {
    // A status other than NoError ends the run: the script holds no list request after it, and the
    // page is picked by the status.
    server.Expect(wire::LoginRequest{"", "alice", "wrong"}).ReplyStatus(WireStatus::WrongPassword);
    EXPECT_EQ(Run("command=Login&uname=alice&pword=wrong&startat=Defects"), LoginErrorPage(4));

    // Status 0 and then no cookie: the reply is broken.
    server.Expect(wire::LoginRequest{"", "alice", "alice"}).ReplyCut(wire::LoginReply{kCookie}, 2);
    EXPECT_EQ(Run("command=Login&uname=alice&pword=alice&startat=Workbook"), ErrorPage(9));
    EXPECT_EQ(server.Finish(), "");
}

TEST_F(GatewaySessionPagesTest, LoginSendsTheProjectAndTextsWithStoredLineEnds) {
    // Line ends become a single 0D before the length is counted. "99" with CR LF goes as three
    // bytes, 39 39 0D, and "a", LF, "b" as 61 0D 62, also three.
    server.ExpectBytes(ParseHexText("01  03 00 39 39 0D  01 00 61  03 00 61 0D 62"))
        .ReplyStatus(WireStatus::DatabaseNotOpen);
    // LoadAddDefect passes the start page check, unlike LoadEditDefect above, so the log-in is
    // sent and the page comes from the server's status.
    EXPECT_EQ(Run("command=Login&database=99%0D%0A&uname=a&pword=a%0Ab&startat=LoadAddDefect"),
              ErrorPage(1));
    EXPECT_EQ(server.Finish(), "");
}

// ---- Logging out

TEST_F(GatewaySessionPagesTest, LogoutEndsTheSessionAndShowsTheGoodbyePage) {
    // Logging out is command byte 09 and the cookie, nothing more. The reply is a bare status.
    server.ExpectBytes(ParseHexText(std::string("09 ") + kCookieHex))
        .ReplyStatus(WireStatus::NoError);
    EXPECT_EQ(Run(std::string("command=Logout&cookie=") + kCookieText),
              "[bye|/cgi-bin/kncgi|/cgi-bin/kncgi]");

    // The goodbye page needs a successful logout. With an expired session the same query gives the
    // log-in error page.
    server.Expect(wire::LogoutRequest{kCookie}).ReplyStatus(WireStatus::NotLoggedIn);
    EXPECT_EQ(Run(std::string("command=Logout&cookie=") + kCookieText), LoginErrorPage(16));
    EXPECT_EQ(server.Finish(), "");
}

TEST_F(GatewaySessionPagesTest, LogoutWithoutACookieOrGoodbyePage) {
    // A missing cookie and an empty one are treated alike, and both are refused before a
    // connection is made.
    EXPECT_EQ(Run("command=Logout"), ErrorPage(2));
    EXPECT_EQ(Run("command=Logout&cookie="), ErrorPage(2));
    EXPECT_EQ(server.Connections(), 0u);

    // The template is missed only after the logout has been sent, so the session has ended
    // although the user sees error 13. The page for preferences has the other order, see the end
    // of its failure test.
    RemoveTemplate("knweb_goodbye.htm");
    server.Expect(wire::LogoutRequest{kCookie}).ReplyStatus(WireStatus::NoError);
    EXPECT_EQ(Run(std::string("command=Logout&cookie=") + kCookieText), ErrorPage(13));
    EXPECT_EQ(server.Finish(), "");
}

// LoginUser sends the same logout request as Logout but does not let its status choose the page.
// NotLoggedIn here and NoError below both lead to the log-in form.
TEST_F(GatewaySessionPagesTest, LoginUserShowsTheLogInPageWhateverTheLogoutGives) {
    // A session that has expired already.
    server.Expect(wire::LogoutRequest{kCookie}).ReplyStatus(WireStatus::NotLoggedIn);
    EXPECT_EQ(Run(std::string("command=LoginUser&cookie=") + kCookieText),
              "[login|/cgi-bin/kncgi]");

    // A log-in page of the site's own comes first.
    Template("login.asp", "[asp|%CGIB%]");
    // login.htm is still in the folder, so this shows that login.asp is preferred and not merely
    // used as a substitute. Its %CGIB% is filled in the same way.
    server.Expect(wire::LogoutRequest{kCookie}).ReplyStatus(WireStatus::NoError);
    EXPECT_EQ(Run(std::string("command=LoginUser&cookie=") + kCookieText), "[asp|/cgi-bin/kncgi]");
    EXPECT_EQ(server.Finish(), "");
}

TEST_F(GatewaySessionPagesTest, LoginUserWithoutACookieOrLogInPage) {
    EXPECT_EQ(Run("command=LoginUser"), ErrorPage(2));
    EXPECT_EQ(server.Connections(), 0u);

    // With neither log-in page present, the message names login.htm, the last one tried, with its
    // full path. The logout has already gone out by then.
    RemoveTemplate("login.htm");
    server.Expect(wire::LogoutRequest{kCookie}).ReplyStatus(WireStatus::NoError);
    EXPECT_EQ(Run(std::string("command=LoginUser&cookie=") + kCookieText),
              ErrorPage(13, "Could not find page to return: " + site.Forms() + "login.htm"));
    EXPECT_EQ(server.Finish(), "");
}

// ---- Going to a defect

TEST_F(GatewaySessionPagesTest, GotoDefectLooksTheNumberUpAndRefusesActionsOtherThanEditing) {
    // Command byte 0A, the cookie and defect number 12 as four bytes, low byte first. The reply
    // gives the record ID, 77, which is a different number and the one the edit page asks for.
    const std::string lookup = std::string("0A ") + kCookieHex + " 0C 00 00 00";
    const std::string query =
        std::string("command=GotoDefect&cookie=") + kCookieText + "&defectnumber=12";
    // The refusals have two wordings: LoadViewDefect is "Invalid", anything else that is not
    // LoadEditDefect is "Unsupported". The action is repeated in the message, so %3Cscript%3E must
    // come out escaped once it has been decoded.
    const struct {
        std::string action;
        std::string page;
    } cases[] = {
        // The defect page of the record found, on its first tab and entry, for editing; here
        // the server no longer has it.
        {"&action=LoadEditDefect", ErrorPage(6)},
        {"&action=LoadViewDefect", ErrorPage(15, "Invalid command in Goto Defect: LoadViewDefect")},
        {"", ErrorPage(15, "Unsupported command in Goto Defect: ")},
        {"&action=%3Cscript%3E",
         ErrorPage(15, "Unsupported command in Goto Defect: &lt;script&gt;")},
    };
    for (const auto& c : cases) {
        // The lookup is expected in all four cases, so the action is judged only after the server
        // has answered.
        server.ExpectBytes(ParseHexText(lookup)).Reply(wire::RecordIdReply{77});
        // Only editing goes on to a second connection. 4D 00 00 00 in it is the record ID 77 from
        // the lookup and not the defect number 12.
        if (c.action == "&action=LoadEditDefect") {
            server.ExpectBytes(ParseHexText(std::string("04 ") + kCookieHex +
                                            " 4D 00 00 00  01 00 00 00  00 00 00 00  01"))
                .ReplyStatus(WireStatus::RecordNotFound);
        }
        EXPECT_EQ(Run(query + c.action), c.page) << c.action;
    }
    EXPECT_EQ(server.Finish(), "");
}

// The defect number and the cookie are both required, and error 2 stands for either one missing.
// These checks come before the lookup.
TEST_F(GatewaySessionPagesTest, GotoDefectFailures) {
    EXPECT_EQ(
        Run(std::string("command=GotoDefect&cookie=") + kCookieText + "&action=LoadEditDefect"),
        ErrorPage(2));
    EXPECT_EQ(Run("command=GotoDefect&cookie=&defectnumber=12&action=LoadEditDefect"),
              ErrorPage(2));
    EXPECT_EQ(server.Connections(), 0u);

    const std::string query = std::string("command=GotoDefect&cookie=") + kCookieText +
                              "&defectnumber=12&action=LoadEditDefect";
    server.Expect(wire::DefectIDToRecordIDRequest{kCookie, 12})
        .ReplyStatus(WireStatus::RecordNotFound);
    EXPECT_EQ(Run(query), ErrorPage(6));
    // Three bytes are the two of the status and one of the record ID. A status of success with a
    // broken ID must give error 9 and no request for a record.
    server.Expect(wire::DefectIDToRecordIDRequest{kCookie, 12})
        .ReplyCut(wire::RecordIdReply{77}, 3);
    EXPECT_EQ(Run(query), ErrorPage(9));
    EXPECT_EQ(server.Finish(), "");
}

// ---- Defect status

TEST_F(GatewaySessionPagesTest, DefectStatusShowsTheNumberSentAndEscapedTexts) {
    // Command byte 06, then project, name and password with their lengths, then the defect number.
    // record=012 is read as decimal, so 12 goes out as 0C 00 00 00, and the page shows the number
    // sent and not the text typed.
    server
        .ExpectBytes(ParseHexText("06  07 00 2F 70 2F 78 2E 6B 6E  05 00 61 6C 69 63 65"
                                  "  05 00 61 6C 69 63 65  0C 00 00 00"))
        .Reply(wire::DefectStatusReply{"Open <b>%COOK%</b>", "Restart & retry"});
    // The percent signs of the server's text are written as &#37;. Without that, the %COOK% inside
    // the status text would look like a placeholder to any filling done after it.
    EXPECT_EQ(
        Run("command=DefectStatus&database=/p/x.kn&uname=alice&pword=alice&record=012"),
        "[12|Open &lt;b&gt;&#37;COOK&#37;&lt;/b&gt;|Restart &amp; retry|/cgi-bin/kncgi|12|%STAT%]");

    // An empty workaround is replaced by a fixed sentence. The missing password and project go as
    // empty texts and are not refused, whereas a missing record number is.
    server.Expect(wire::DefectStatusRequest{"", "bob", "", 5})
        .Reply(wire::DefectStatusReply{"Closed", ""});
    EXPECT_EQ(Run("command=DefectStatus&uname=bob&record=5"),
              "[5|Closed|There is no workaround defined at this time.|/cgi-bin/kncgi|5|%STAT%]");
    EXPECT_EQ(server.Finish(), "");
}

TEST_F(GatewaySessionPagesTest, DefectStatusFailures) {
    EXPECT_EQ(Run("command=DefectStatus&uname=bob"), ErrorPage(2));
    EXPECT_EQ(Run("command=DefectStatus&uname=bob&record="), ErrorPage(2));
    EXPECT_EQ(server.Connections(), 0u);

    server.Expect(wire::DefectStatusRequest{"", "bob", "x", 5})
        .ReplyStatus(WireStatus::WrongPassword);
    EXPECT_EQ(Run("command=DefectStatus&uname=bob&pword=x&record=5"), LoginErrorPage(4));
    // The workaround does not come: no page is built from half a reply.
    server.Expect(wire::DefectStatusRequest{"", "bob", "x", 5})
        .ReplyCut(wire::DefectStatusReply{"Open", "Later"}, 8);
    EXPECT_EQ(Run("command=DefectStatus&uname=bob&pword=x&record=5"), ErrorPage(9));

    // The server is asked before the template is looked for, so an exchange is still expected
    // here.
    RemoveTemplate("knweb_defectstatus.htm");
    server.Expect(wire::DefectStatusRequest{"", "bob", "x", 5})
        .Reply(wire::DefectStatusReply{"Open", ""});
    EXPECT_EQ(
        Run("command=DefectStatus&uname=bob&pword=x&record=5"),
        ErrorPage(13, "Could not find page to return: " + site.Forms() + "knweb_defectstatus.htm"));
    EXPECT_EQ(server.Finish(), "");
}

// ---- Preferences

wire::LoadEditPrefsReply PrefsReply() {
    wire::LoadEditPrefsReply reply;
    reply.listPermissions = 0x41;
    reply.password = "secret";
    reply.rowsPerPage = 25;
    reply.notifyFlags = 0x05;
    reply.filters.selectedId = 3;
    reply.filters.entries = {{0, "&lt;not set&gt;"}, {3, "<img src=x onerror=alert(1)>"}};
    return reply;
}

TEST_F(GatewaySessionPagesTest, PreferencesPageFillsFromTheReplyAndNeverShowsThePassword) {
    server.ExpectBytes(ParseHexText(std::string("71 ") + kCookieHex)).Reply(PrefsReply());
    const std::string page = Run(std::string("command=LoadEditPrefs&cookie=") + kCookieText);
    EXPECT_EQ(server.Finish(), "");

    // The table buttons get the page's cookie and gateway URL.
    std::string buttons;
    // The expected buttons come from the gateway's own function, with the same permissions as in
    // the reply, so this test checks where they go and how they are filled and not their markup.
    CGatewayApp::FormatListButtons(GatewayRequest(context), 0x41, buttons);
    // If the buttons held no %COOK%, the comparison would pass without showing that placeholders
    // inside inserted text are filled too.
    ASSERT_NE(buttons.find("%COOK%"), std::string::npos);
    ReplaceAllInPlace(buttons, "%COOK%", kCookieText);
    ReplaceAllInPlace(buttons, "%CGIB%", kGatewayUrl);
    // The place of %PWRD% stays empty although the reply carries a password. Filter 3 is marked
    // selected because it is the reply's selectedId, and the second %FILT% is left as it stands.
    EXPECT_EQ(page, "[" + buttons + "||25|CHECKED||CHECKED||" +
                        "<option value=0>&lt;not set&gt;</option>\r"
                        "<option value=3 selected>&lt;img src=x onerror=alert(1)&gt;</option>\r"
                        "|%FILT%|0030ed76|/cgi-bin/kncgi]");
    EXPECT_EQ(page.find("secret"), std::string::npos);
}

TEST_F(GatewaySessionPagesTest, PreferencesPageFailures) {
    // Without a cookie no page is made: the bare error page shows the request's message.
    const std::string bare = Run("command=LoadEditPrefs&cookie=");
    // rfind with position 0 can match only at the very start, so this checks how the page begins
    // and leaves the rest open.
    EXPECT_EQ(bare.rfind("<html><head><title>Korrin Web Error</title></head>", 0), 0u) << bare;
    EXPECT_TRUE(context.connections.empty());

    const std::string query = std::string("command=LoadEditPrefs&cookie=") + kCookieText;
    server.Expect(wire::LoadEditPrefsRequest{kCookie}).ReplyStatus(WireStatus::NotLoggedIn);
    EXPECT_EQ(Run(query), LoginErrorPage(16));
    // The reply stops inside the filter list.
    server.Expect(wire::LoadEditPrefsRequest{kCookie}).ReplyCut(PrefsReply(), 30);
    EXPECT_EQ(Run(query), ErrorPage(9));
    EXPECT_EQ(server.Finish(), "");

    // Here the template is looked for first: the cookie is good, yet no connection is made. An
    // expectation queued before this run would be left over.
    RemoveTemplate("knweb_preferences.htm");
    EXPECT_EQ(Run(query), ErrorPage(13, "Could not find page to return: " + site.Forms() +
                                            "knweb_preferences.htm"));
    EXPECT_TRUE(context.connections.empty());
}

TEST_F(GatewaySessionPagesTest, SavingPreferencesSendsTheFormAndShowsTheRememberedListRow) {
    const std::string save =
        std::string("command=SaveEditPrefs&cookie=") + kCookieText + "&OKBtn=OK";
    // The fields are the password with its length, two bytes of rows, four of flags and four for
    // the filter. The flags add up as mlas 1, mled 2, mlnd 4 and mlme 8, so mlas with mlme gives
    // 09 and mled with mlnd gives 06. A box counts as ticked when its field is present, even with
    // an empty value, as mlme= shows.
    const struct {
        std::string form;
        std::string fields;  // after the command byte and the cookie
    } cases[] = {
        // 0 rows per page asks for the default; no filter named keeps none.
        {"&rppg=0&mlas=on&mlme=", "00 00  14 00  09 00 00 00  FF FF FF FF"},
        // No rows per page keeps the stored value; the password goes with stored line ends.
        {"&pwrd=new%0D%0Apw&mled=1&mlnd=1&filt=3",
         "06 00 6E 65 77 0D 70 77  FF FF  06 00 00 00  03 00 00 00"},
        {"&pwrd=&rppg=999&filt=0", "00 00  E7 03  00 00 00 00  00 00 00 00"},
        {"&rppg=", "00 00  FF FF  00 00 00 00  FF FF FF FF"},
        {"&rppg=012", "00 00  0C 00  00 00 00 00  FF FF FF FF"},
    };
    for (const auto& c : cases) {
        // Saving takes two connections: command 72 with the form, then the list. The list asks for
        // the remembered row and not row 1, so the user returns to the place left.
        server.ExpectBytes(ParseHexText(std::string("72 ") + kCookieHex + " " + c.fields))
            .ReplyStatus(WireStatus::NoError);
        ExpectDefectList(wire::kRememberedRow);
        EXPECT_EQ(Run(save + c.form), kDefectListPage) << c.form;
    }
    EXPECT_EQ(server.Finish(), "");
}

TEST_F(GatewaySessionPagesTest, SavingPreferencesRefusesRowsOutsideTheRangeWithNothingSent) {
    const std::string save =
        std::string("command=SaveEditPrefs&cookie=") + kCookieText + "&OKBtn=OK";
    // The largest number taken is 999, sent as E7 03 above, so 1000 is the first refused. 65535
    // would be FF FF on the wire, the value that keeps the stored rows, and must not be reachable
    // by typing it. Signs and trailing letters are refused as well.
    for (const char* rows : {"1000", "-1", "abc", "12x", "65535", "+5"}) {
        EXPECT_EQ(Run(save + "&rppg=" + rows), ErrorPage(10)) << rows;
        EXPECT_TRUE(context.connections.empty()) << rows;
    }
    EXPECT_EQ(server.Connections(), 0u);
}

TEST_F(GatewaySessionPagesTest, SavingPreferencesFailuresAndCancel) {
    EXPECT_EQ(Run("command=SaveEditPrefs&OKBtn=OK&rppg=5"), ErrorPage(2));
    // Left by the cancel button: the list at the remembered row, nothing saved.
    server.ExpectBytes(ParseHexText(std::string("03 ") + kCookieHex + " FF FF FF FF"))
        .Reply(EmptyDefectList());
    EXPECT_EQ(Run(std::string("command=SaveEditPrefs&cookie=") + kCookieText +
                  "&CancelBtn=Cancel&rppg=5&pwrd=x"),
              kDefectListPage);

    // When the save fails, the list is not fetched: the script has no second connection, and the
    // page is the error for the status.
    server.Expect(wire::SaveEditPrefsRequest{kCookie, "", 5, 0, 0xFFFFFFFF})
        .ReplyStatus(WireStatus::DatabaseError);
    EXPECT_EQ(Run(std::string("command=SaveEditPrefs&cookie=") + kCookieText + "&OKBtn=OK&rppg=5"),
              ErrorPage(11));
    EXPECT_EQ(server.Finish(), "");
}

// ---- Typed texts and the server's limits

// A text of n bytes, ASCII or of two-byte characters (with one ASCII letter to make n odd),
// as the browser types it and as a query carries it.
struct TypedText {
    std::string text;
    std::string query;
};
// Adds to both spellings in step until the text has exactly the bytes asked for. With 33 bytes and
// multiByte set, sixteen two-byte characters make 32 and a single "a" fills the last byte.
TypedText Typed(size_t bytes, bool multiByte) {
    TypedText typed;
    while (typed.text.size() < bytes) {
        if (multiByte && bytes - typed.text.size() >= 2) {
            typed.text += "\xC3\xA9";
            typed.query += "%C3%A9";
        } else {
            typed.text += 'a';
            typed.query += 'a';
        }
    }
    return typed;
}

// A name or password the server cannot take can match no user: the wrong-password page at
// once. A preferences password longer than a user record keeps is refused with the page's own
// words. Nothing is sent then; what fits goes as typed.
TEST_F(GatewaySessionPagesTest, TypedTextLimitsHoldEachTextToWhatTheServerTakes) {
    const std::string prefs = std::string("command=SaveEditPrefs&cookie=") + kCookieText + "&OKBtn=OK";
    for (const bool multiByte : {false, true}) {
        // 32 is the longest that fits and 33 the shortest that does not. The limit counts bytes:
        // sixteen two-byte characters and one letter are only 17 characters, but 33 bytes, and are
        // refused.
        for (const size_t bytes : {32u, 33u, 40u, 2000u}) {
            const TypedText t = Typed(bytes, multiByte);
            SCOPED_TRACE(std::to_string(bytes) + (multiByte ? " bytes, multi-byte" : " bytes"));
            const bool fits = bytes <= 32;
            // The server's count runs on through the whole test, so each round is measured from
            // its own start.
            const size_t before = server.Connections();

            if (fits) server.Expect(wire::LoginRequest{"", t.text, "pw"}).ReplyStatus(WireStatus::UnknownUserName);
            EXPECT_EQ(Run("command=Login&uname=" + t.query + "&pword=pw&startat=Defects"), LoginErrorPage(3));
            if (fits) server.Expect(wire::LoginRequest{"", "alice", t.text}).ReplyStatus(WireStatus::WrongPassword);
            // A password that fits is sent and fails with the status for a wrong password, page 4.
            // One too long is never sent and gives page 3, the same as a name that is unknown or
            // too long.
            EXPECT_EQ(Run("command=Login&uname=alice&pword=" + t.query + "&startat=Defects"),
                      LoginErrorPage(fits ? 4 : 3));

            if (fits) server.Expect(wire::DefectStatusRequest{"", t.text, "pw", 5}).ReplyStatus(WireStatus::UnknownUserName);
            EXPECT_EQ(Run("command=DefectStatus&uname=" + t.query + "&pword=pw&record=5"), LoginErrorPage(3));
            if (fits) server.Expect(wire::DefectStatusRequest{"", "bob", t.text, 5}).ReplyStatus(WireStatus::WrongPassword);
            EXPECT_EQ(Run("command=DefectStatus&uname=bob&pword=" + t.query + "&record=5"),
                      LoginErrorPage(fits ? 4 : 3));

            if (fits) {
                // The form has no rppg field, so the save carries the value that keeps the stored
                // rows, no flags and no filter.
                server.Expect(wire::SaveEditPrefsRequest{kCookie, t.text, wire::kKeepRowsPerPage, 0, 0xFFFFFFFF})
                    .ReplyStatus(WireStatus::NoError);
                ExpectDefectList(wire::kRememberedRow);
                EXPECT_EQ(Run(prefs + "&pwrd=" + t.query), kDefectListPage);
            } else {
                EXPECT_EQ(Run(prefs + "&pwrd=" + t.query),
                          ErrorPage(10, "A password holds at most 32 characters."));
            }
            // Four log-ins and status requests, the save and the list it shows.
            EXPECT_EQ(server.Connections() - before, fits ? 6u : 0u);
        }
    }
    EXPECT_EQ(server.Finish(), "");
}

// The project name is cut at a character boundary to what the server takes: the log-in does
// not compare it, and a cut path on the status page can only name no open project.
TEST_F(GatewaySessionPagesTest, TypedTextLimitsCutTheProjectName) {
    for (const bool multiByte : {false, true}) {
        const TypedText t = Typed(2000, multiByte);
        // The limit is 127 bytes. In the two-byte text, byte 127 is the first half of the 64th
        // character, so the cut goes back to 63 characters, 126 bytes.
        const std::string cut = t.text.substr(0, multiByte ? 126 : 127);
        server.Expect(wire::LoginRequest{cut, "alice", "pw"}).Reply(wire::LoginReply{kCookie});
        ExpectDefectList(1);
        EXPECT_EQ(Run("command=Login&database=" + t.query + "&uname=alice&pword=pw&startat=Defects"),
                  kDefectListPage);
        server.Expect(wire::DefectStatusRequest{cut, "alice", "pw", 5})
            .ReplyStatus(WireStatus::DatabaseNotOpen);
        EXPECT_EQ(Run("command=DefectStatus&database=" + t.query + "&uname=alice&pword=pw&record=5"),
                  ErrorPage(1));
    }
    EXPECT_EQ(server.Finish(), "");
}

// ---- Exchanges other pages use

TEST_F(GatewaySessionPagesTest, UseFilterSendsTheCookieAndFilter) {
    server.ExpectBytes(ParseHexText(std::string("07 ") + kCookieHex + " 09 00 00 00"))
        .ReplyStatus(WireStatus::NoError);
    server.Expect(wire::UseFilterRequest{kCookie, 0}).ReplyStatus(WireStatus::NotLoggedIn);
    MemoryCgiContext cgi = site.Get("");
    cgi.route = ConnectTarget{"127.0.0.1", server.Port()};
    GatewayRequest request(cgi);
    CGatewayApp app;
    EXPECT_EQ(app.SendUseFilter(request, kCookie, 9), WireStatus::NoError);
    EXPECT_EQ(app.SendUseFilter(request, kCookie, 0), WireStatus::NotLoggedIn);
    EXPECT_EQ(server.Finish(), "");
}

// ---- The installed templates

TEST_F(GatewaySessionPagesTest, InstalledTemplatesAreFilledWhole) {
    const std::string forms = std::string(KORRIN_SOURCE_DIR) + "/web/forms/";
    for (const char* file :
         {"login.htm", "knweb_goodbye.htm", "knweb_defectstatus.htm", "knweb_preferences.htm"}) {
        // The fixture has already written small templates under these names. Without
        // overwrite_existing, copy_file would fail on them with an exception.
        std::filesystem::copy_file(forms + file, site.Forms() + file,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Two logouts are queued because LoginUser and Logout each send one. The script has to follow
    // the order of the queries in the loop below.
    server.Expect(wire::LogoutRequest{kCookie}).ReplyStatus(WireStatus::NoError);
    server.Expect(wire::LogoutRequest{kCookie}).ReplyStatus(WireStatus::NoError);
    server.Expect(wire::DefectStatusRequest{"", "bob", "x", 5})
        .Reply(wire::DefectStatusReply{"Open", ""});
    wire::LoadEditPrefsReply prefs = PrefsReply();
    // The low eight permission bits are all set, where the other preferences tests use 0x41, so
    // buttons that depend on further bits are checked for unfilled placeholders too.
    prefs.listPermissions = 0xFF;
    server.Expect(wire::LoadEditPrefsRequest{kCookie}).Reply(prefs);

    const std::string cookie = std::string("&cookie=") + kCookieText;
    const std::regex placeholder("%[A-Za-z0-9]{4}%");
    // The explicit std::string keeps the elements of the braced list to one type, which the loop
    // needs to deduce the list.
    for (const std::string& query : {"command=LoginUser" + cookie, "command=Logout" + cookie,
                                     std::string("command=DefectStatus&uname=bob&pword=x&record=5"),
                                     "command=LoadEditPrefs" + cookie}) {
        const std::string page = Run(query);
        std::smatch match;
        // A placeholder is four letters or digits between percent signs. The page must be a named
        // string, as the match points into it when the failure message prints what was found.
        EXPECT_FALSE(std::regex_search(page, match, placeholder)) << query << ": " << match.str();
        EXPECT_NE(page.find("<!DOCTYPE html>"), std::string::npos) << query;
        EXPECT_NE(page.find(kGatewayUrl), std::string::npos) << query;
    }
    EXPECT_EQ(server.Finish(), "");
}

}  // namespace
