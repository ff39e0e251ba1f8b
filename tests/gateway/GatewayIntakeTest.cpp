// The gateway's frame: the header, reading the request, the form variables, the settings, the
// choice of the server port and the command dispatch, run in-process, and once as the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gateway/GatewayApp.h"
#include "tests/gateway/GatewayTestSite.h"
#include "tests/gateway/MemoryCgiContext.h"
#include "tests/support/FakeKorrinServer.h"
#include "tests/support/TempDir.h"
#include "wire/WireProtocol.h"

namespace {

// The date is 300 seconds after the epoch, so comparisons with this text hold only while the
// requests run on a fixed clock. The blank line ends the header, and the page follows directly
// after it.
constexpr const char* kHeaderAtZero =
    "Content-Type: text/html\r\nExpires: Thu, 01 Jan 1970 00:05:00 GMT\r\n\r\n";
// The page for a post that brings no usable length. Run returns 1 with it, while a GET without a
// command returns 0 with the "Command not found" page, so the two must stay apart.
constexpr const char* kEmptyCommandPage =
    "<html><head><title>Welcome to Korrin</title></head>\n<body>Your command was empty<br></body>"
    "</html>\r\n";

// Only the port byte varies, so two cookies in a case table differ by the port alone. The text is
// eight hex digits padded with zeros, which with the closing NUL fits the 16 characters.
std::string CookieText(uint8_t portByte) {
    char text[16];
    snprintf(text, sizeof text, "%08x", wire::PackLoginCookie(0x1234, 7, portByte));
    return text;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Parses into a fresh list and expects the answer 1 for empty and cut short text too: an early end
// is no failure, it only yields fewer variables. The pairs keep the order of the list, so a case
// also checks order.
Pairs Parsed(const std::string& text) {
    FormVariables variables;
    EXPECT_EQ(CGatewayApp::ParseFormData(text, variables), 1);
    Pairs pairs;
    for (const CFormVariable& variable : variables) pairs.emplace_back(variable.name, variable.value);
    return pairs;
}

TEST(GatewayIntakeTest, FormDataDecoding) {
    // The text is cut at "&" first and each token is decoded on its own, so in "x=%&y=%4" the
    // first "%" stays. In "a=1&&b=2" the empty token between the two "&" has no "=", so parsing
    // ends there and b is lost. In "n%00m=v" the "=" is still found behind the NUL, though the
    // name stops at "n".
    const std::vector<std::pair<std::string, Pairs>> cases = {
        {"a=1&&b=2", {{"a", "1"}}},
        {"name=a+b%2Cc", {{"name", "a b,c"}}},
        {"x=%41%62", {{"x", "Ab"}}},
        {"a%3Db=c", {{"a", "b=c"}}},                     // decoded before the cut at "="
        {"x=ab%4", {{"x", "ab%4"}}},                     // a "%" without two characters stays
        {"x=%&y=%4", {{"x", "%"}, {"y", "%4"}}},
        {"x=a%00b&y=c", {{"x", "a"}, {"y", "c"}}},       // a value ends at its first NUL
        {"n%00m=v", {{"n", "v"}}},
        {"a=1&plain&b=2", {{"a", "1"}}},                 // a token without "=" ends the parsing
        {"a=1&", {{"a", "1"}}},
        {"=v&k=", {{"", "v"}, {"k", ""}}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Parsed(text), expected) << text;
}

TEST(GatewayIntakeTest, FormVariableLookup) {
    FormVariables variables;
    CGatewayApp::ParseFormData("SEL=3&sel=7&cookie=&Empty=", variables);
    // The starting text shows that a successful lookup replaces the value and does not append to
    // it.
    std::string value = "old";
    // Names match without regard to case, so SEL and sel are the same variable. With the last
    // argument false all its values are joined with commas, "3,7"; with true only the first, "3",
    // is taken.
    EXPECT_EQ(CGatewayApp::GetFormVariable(variables, "sel", value, false), 1);
    EXPECT_EQ(value, "3,7");
    EXPECT_EQ(CGatewayApp::GetFormVariable(variables, "SEL", value, true), 1);
    EXPECT_EQ(value, "3");
    // An empty value counts as found when the last argument is true, and as not found when it is
    // false. Callers that must tell an empty field from an absent one depend on this.
    EXPECT_EQ(CGatewayApp::GetFormVariable(variables, "COOKIE", value, true), 1);
    EXPECT_EQ(value, "");
    EXPECT_EQ(CGatewayApp::GetFormVariable(variables, "cookie", value, false), 0);
    EXPECT_EQ(CGatewayApp::GetFormVariable(variables, "missing", value, true), 0);
    // FindFormValue answers with a pointer: null for an absent name, but a pointer to an empty
    // string for an empty value. Of several values it gives the first.
    ASSERT_NE(CGatewayApp::FindFormValue(variables, "empty"), nullptr);
    EXPECT_EQ(*CGatewayApp::FindFormValue(variables, "Sel"), "3");
    EXPECT_EQ(CGatewayApp::FindFormValue(variables, "missing"), nullptr);
}

TEST(GatewayIntakeTest, CommandLookupAndTheUrlCommands) {
    // Command names match without regard to case, but nothing is trimmed, so "Login " with a blank
    // is unknown. Numbers start at 1 because 0 means unknown. GetListPermissions exists as a
    // request to the server, yet it has no number here, so a form cannot name it.
    EXPECT_EQ(CGatewayApp::LookupCommand("login"), 1);
    EXPECT_EQ(CGatewayApp::LookupCommand("RUNREPORT2"), 116);
    EXPECT_EQ(CGatewayApp::LookupCommand("SaveEditPrefs"), 114);
    EXPECT_EQ(CGatewayApp::LookupCommand(""), 0);
    EXPECT_EQ(CGatewayApp::LookupCommand("Login "), 0);
    EXPECT_EQ(CGatewayApp::LookupCommand("GetListPermissions"), 0);

    // The numbers a request may run from its form or URL. A new command has to be added here and
    // in the count below, or the loop reports it.
    const std::vector<int> urlCommands = {1,  2,  3,  4,  5,  6,  8,  9,  11,  19,  21,  22,  23,
                                          26, 27, 28, 29, 30, 33, 39, 40, 43,  49,  50,  53,  59,
                                          60, 63, 69, 70, 73, 79, 80, 83, 89,  90,  93,  99,  100,
                                          101, 102, 103, 108, 109, 110, 112, 113, 114, 116};
    ASSERT_EQ(urlCommands.size(), 49u);
    // The range goes one past both ends, 0 for an unknown name and 117 after the highest number
    // listed, so a check that accepts a neighbour of the range is noticed.
    for (int index = 0; index <= 117; ++index) {
        const bool expected =
            std::find(urlCommands.begin(), urlCommands.end(), index) != urlCommands.end();
        EXPECT_EQ(CGatewayApp::IsUrlCommand(index), expected) << index;
    }
    // The table and the command bytes name the same commands.
    EXPECT_STREQ(CommandTable[static_cast<int>(wire::WireCommandCode::DefectIDToRecordID) - 1],
                 "DefectIDToRecordID");
    EXPECT_STREQ(CommandTable[static_cast<int>(wire::WireCommandCode::CancelEditPrefs) - 1],
                 "CancelEditPrefs");
}

TEST(GatewayIntakeTest, HeaderExpiresExceptForInternetExplorer) {
    GatewayTestSite site;
    const std::vector<std::pair<std::optional<std::string>, bool>> agents = {
        {std::nullopt, true},
        {"Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0", true},
        {"Mozilla/4.0 (compatible; msie 6.0)", true},  // the test is case-sensitive
        {"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", false},
    };
    for (const auto& [agent, expires] : agents) {
        // Each agent gets a context of its own, since Run leaves its output and its choices in the
        // context.
        MemoryCgiContext context = site.Get("command=Nope");
        if (agent) context.environment["HTTP_USER_AGENT"] = *agent;
        context.Run();
        const std::string header = expires ? kHeaderAtZero : "Content-Type: text/html\r\n\r\n";
        // Only the start of the output is compared, but the expected header ends with its blank
        // line. An Expires line sent to Internet Explorer would stand where that blank line
        // belongs and fail the case.
        EXPECT_EQ(context.output.substr(0, header.size()), header) << agent.value_or("(none)");
    }
    std::string date;
    // 1,700,000,000 seconds are 19,675 whole days and 80,000 seconds, and 80,000 seconds are 22
    // hours, 13 minutes and 20 seconds.
    FormatHttpDate(1'700'000'000, date);
    EXPECT_EQ(date, "Tue, 14 Nov 2023 22:13:20 GMT");
}

TEST(GatewayIntakeTest, PostedBodyLength) {
    GatewayTestSite site;
    const std::string unsupported = BackErrorPage("Error", "Unsupported command: Nope");
    const std::string tooLarge =
        BackErrorPage("Parameter Error",
                      "The web page you just accessed is passing invalid parameters to Korrin Web.");
    // "command=Nope&pad=" has 17 characters, so the padding brings the body to exactly 1048576
    // bytes, the largest length accepted. One byte more is refused in the cases below.
    std::string big = "command=Nope&pad=" + std::string(1048576 - 17, 'x');
    ASSERT_EQ(big.size(), 1048576u);

    // Here result is what Run returns, and bytesRead is how much of the posted input it took. The
    // second shows that a refused body is not read at all.
    struct Case {
        std::optional<std::string> length;
        std::string body;
        int result;
        std::string page;
        size_t bytesRead;
    };
    // A length that is absent, empty, negative, zero or not wholly digits means no body: "12a" is
    // not read as 12. "4294967296" is 2^32, which cut to 32 bits would be 0, and the twenty nines
    // do not fit 64 bits; both must come out as too large. With "12" the reading stops after
    // "command=Nope", although more input waits.
    const std::vector<Case> cases = {
        {std::nullopt, "command=Nope", 1, kEmptyCommandPage, 0},
        {"", "command=Nope", 1, kEmptyCommandPage, 0},
        {"abc", "command=Nope", 1, kEmptyCommandPage, 0},
        {"12a", "command=Nope", 1, kEmptyCommandPage, 0},
        {"-5", "command=Nope", 1, kEmptyCommandPage, 0},
        {"0", "command=Nope", 1, kEmptyCommandPage, 0},
        {"12", "command=Nope&ignored", 0, unsupported, 12},
        {"1048576", big, 0, unsupported, 1048576},
        {"1048577", big + "x", 0, tooLarge, 0},
        {"4294967296", "command=Nope&a=12345", 0, tooLarge, 0},
        {"99999999999999999999", "command=Nope", 0, tooLarge, 0},
        {"50", "command=Nope", 0, unsupported, 12},  // ends early: taken as far as it came
    };
    for (const Case& c : cases) {
        MemoryCgiContext context = site.Get("");
        // Lower case on purpose of the check: the method is matched without regard to case, as
        // "gEt" is in the next test.
        context.environment["REQUEST_METHOD"] = "post";
        context.environment["QUERY_STRING"] = "command=Login";  // not read for a post
        if (c.length) context.environment["CONTENT_LENGTH"] = *c.length;
        context.input = c.body;
        EXPECT_EQ(context.Run(), c.result) << c.length.value_or("(none)");
        EXPECT_EQ(context.output, kHeaderAtZero + c.page) << c.length.value_or("(none)");
        EXPECT_EQ(context.inputRead, c.bytesRead) << c.length.value_or("(none)");
    }
}

TEST(GatewayIntakeTest, MethodAndQueryString) {
    GatewayTestSite site;
    MemoryCgiContext get = site.Get("command=Nope");
    get.environment["REQUEST_METHOD"] = "gEt";
    // A body that comes with a GET is not looked at; if it were, the page would name "Other".
    get.input = "command=Other";
    EXPECT_EQ(get.Run(), 0);
    EXPECT_EQ(get.Page(), BackErrorPage("Error", "Unsupported command: Nope"));

    MemoryCgiContext noMethod = site.Get("command=Nope");
    // Without a method the request is handled like a GET, so the command still comes from the
    // query string.
    noMethod.environment.erase("REQUEST_METHOD");
    noMethod.Run();
    EXPECT_EQ(noMethod.Page(), BackErrorPage("Error", "Unsupported command: Nope"));

    MemoryCgiContext noQuery = site.Get("");
    // An absent query string gives the same page as an empty one.
    noQuery.environment.erase("QUERY_STRING");
    noQuery.Run();
    EXPECT_EQ(noQuery.Page(), BackErrorPage("Error", "Command not found"));
}

TEST(GatewayIntakeTest, CommandOutcomes) {
    GatewayTestSite site;
    // An absent command, an empty one and an unknown one are told apart. "Unsupported" is for a
    // name the lookup does not know, "Invalid" for one such as CancelEditPrefs, which the command
    // table holds but a request may not run. The page repeats the name as typed, with "%" written
    // as &#37;, so that a typed %EMSG% is not filled in as a template mark.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", BackErrorPage("Error", "Command not found")},
        {"Command=", BackErrorPage("Error", "Unsupported command: ")},
        {"command=Nope&command=Login", BackErrorPage("Error", "Unsupported command: Nope")},
        {"command=UseFilter", BackErrorPage("Error", "Invalid command: UseFilter")},
        {"command=confirmmerge", BackErrorPage("Error", "Invalid command: confirmmerge")},
        {"command=CancelEditPrefs", BackErrorPage("Error", "Invalid command: CancelEditPrefs")},
        {"command=%3Cscript%3Ealert(1)%3C/script%3E",
         BackErrorPage("Error", "Unsupported command: &lt;script&gt;alert(1)&lt;/script&gt;")},
        {"command=%25EMSG%25", BackErrorPage("Error", "Unsupported command: &#37;EMSG&#37;")},
        {"command=login", BackErrorPage("Error", "No default action after login.")},
        // The report commands read their forms: without their fields, their own error pages.
        {"command=ContEditReport",
         BackErrorPage("Parameter Error",
                       "The web page you just accessed is passing invalid parameters to Korrin Web.")},
        {"command=RunReport2",
         BackErrorPage("Parameter Error",
                       "The web page you just accessed is not passing the proper parameters to "
                       "Korrin Web.")},
    };
    for (const auto& [query, page] : cases) {
        MemoryCgiContext context = site.Get(query);
        // An error page is still a served request: Run returns 0 for each of these cases.
        EXPECT_EQ(context.Run(), 0) << query;
        EXPECT_EQ(context.Page(), page) << query;
    }
}

TEST(GatewayIntakeTest, MainSettingsFailures) {
    // The settings message goes into the error template of the forms folder read so far.
    GatewayTestSite noPort;
    // The bytes hold the number 99, but in four bytes, and the port setting is accepted only with
    // two. The length 4 is given because the text would otherwise end at its first NUL.
    noPort.SetBytes(kGatewayKeyName, "ServerPort", std::string("\x63\x00\x00\x00", 4));
    MemoryCgiContext wide = noPort.Get("command=Login");
    wide.Run();
    EXPECT_EQ(wide.Page(), BackErrorPage("Error", "Error: Korrin Web server port not found."));
    // The settings are read before a port is chosen, so a failure there leaves the choice empty.
    EXPECT_FALSE(wide.chosenPort.has_value());

    GatewayTestSite fresh;
    MemoryCgiContext noKey = fresh.Get("command=Login");
    noKey.environment["KORRIN_REGISTRY"] = fresh.dir.File("other-registry");
    noKey.Run();
    // No forms folder is known: the template is looked for as a bare name, and is not there.
    EXPECT_EQ(noKey.Page(), "Could not find page to return: knweb_errormsg.htm");

    // A settings failure comes before a body that is too large.
    MemoryCgiContext large = noPort.Get("");
    large.environment["REQUEST_METHOD"] = "POST";
    // This is above the limit of 1048576, so the request has both faults at once and the page
    // shows which is met first.
    large.environment["CONTENT_LENGTH"] = "2000000";
    large.Run();
    EXPECT_EQ(large.Page(), BackErrorPage("Error", "Error: Korrin Web server port not found."));

    struct Case {
        const char* missing;
        const char* message;
    };
    // The values are stored in the order the settings are read, and the loop stops at the missing
    // one, so everything after it is absent too. The message must name the first gap: without
    // FormsPath the key is empty, yet only the html path is reported.
    for (const Case& c : {Case{"FormsPath", "Error: Korrin Web html path not found."},
                          Case{"ServerAddress", "Error: Korrin Web server address not found."},
                          Case{"ServerPort", "Error: Korrin Web server port not found."}}) {
        GatewayTestSite site;
        platform::KeyStore write(site.dir.File("partial"));
        platform::KeyStore::Key main;
        write.OpenKey(kGatewayKeyName, true, main);
        for (const char* name : {"FormsPath", "ServerAddress", "ServerPort"}) {
            if (std::string(name) == c.missing) break;
            const std::string value = std::string(name) == "ServerPort" ? std::string("\x63\x00", 2)
                                      : std::string(name) == "FormsPath" ? site.Forms()
                                                                          : "localhost";
            const bool text = std::string(name) != "ServerPort";
            // Text is stored with its closing NUL, hence the extra 1. The port is binary and must
            // stay at exactly two bytes, so it gets none.
            write.SetValue(main, name, text ? platform::ValueType::Text : platform::ValueType::Binary,
                           value.c_str(), static_cast<uint32_t>(value.size() + (text ? 1 : 0)));
        }
        MemoryCgiContext context = site.Get("");
        context.environment["KORRIN_REGISTRY"] = site.dir.File("partial");
        GatewayRequest read(context);
        EXPECT_FALSE(CGatewayApp::ReadMainSettings(read)) << c.missing;
        EXPECT_EQ(read.message, c.message);
        // The store has no value for the gateway's URL, so the default stands, even though the
        // reading failed. Further down a value named "cgi-bin" replaces it.
        EXPECT_EQ(read.gatewayUrl, "cgi-bin");
    }

    GatewayTestSite complete;
    complete.SetText(kGatewayKeyName, "cgi-bin", "/cgi-bin/kncgi");
    complete.SetPort(40000);
    MemoryCgiContext context = complete.Get("");
    GatewayRequest read(context);
    EXPECT_TRUE(CGatewayApp::ReadMainSettings(read));
    EXPECT_EQ(read.formsDirectory, complete.Forms());
    EXPECT_EQ(read.serverAddress, "127.0.0.1");
    // 40000 read as a signed 16-bit number would be -25536.
    EXPECT_EQ(read.serverPort, 40000);  // two bytes, unsigned
    EXPECT_EQ(read.gatewayUrl, "/cgi-bin/kncgi");
}

TEST(GatewayIntakeTest, ServerPortChoice) {
    GatewayTestSite site;
    site.SetPort(40000);
    // The key store's port 40000 stands unless the form names another. A cookie's port byte counts
    // from 81 up, and a database number from 81 to 2047. When both are given the cookie decides,
    // wherever it stands in the query: with port byte 0 it leads back to 40000, not to database
    // 99.
    const std::vector<std::pair<std::string, uint16_t>> cases = {
        {"command=Login", 40000},
        {"command=Login&cookie=" + CookieText(0), 40000},
        {"command=Login&cookie=" + CookieText(80), 40000},
        {"command=Login&cookie=" + CookieText(81), 81},
        {"command=Login&cookie=" + CookieText(255), 255},
        {"command=Login&database=80", 40000},
        {"command=Login&database=81", 81},
        {"command=Login&database=99", 99},
        {"command=Login&database=2047", 2047},
        {"command=Login&database=2048", 40000},
        {"command=Login&database=abc", 40000},
        {"command=Login&database=", 40000},
        {"command=Login&database=99&cookie=" + CookieText(0), 40000},
        {"command=Login&cookie=" + CookieText(0) + "&database=99", 40000},
        {"command=Login&database=99&cookie=" + CookieText(200), 200},
    };
    for (const auto& [query, port] : cases) {
        MemoryCgiContext context = site.Get(query);
        context.Run();
        // An assertion, not an expectation, because the next line reads the optional. What page
        // the login makes does not matter here.
        ASSERT_TRUE(context.chosenPort.has_value()) << query;
        EXPECT_EQ(*context.chosenPort, port) << query;
    }
}

TEST(GatewayIntakeTest, CookieAndNumberTexts) {
    // Cookie text is read whole or not at all: a wrong digit or a ninth digit gives 0, the same as
    // empty text, so 0 cannot tell a bad cookie from none.
    EXPECT_EQ(ParseCookieText("0030ed76"), 0x0030ed76u);
    EXPECT_EQ(ParseCookieText("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseCookieText("1a"), 0x1au);
    EXPECT_EQ(ParseCookieText(""), 0u);
    EXPECT_EQ(ParseCookieText("123456789"), 0u);  // more than eight digits
    EXPECT_EQ(ParseCookieText("12zz"), 0u);
    EXPECT_EQ(FormatCookie(0x30ed76), "0030ed76");
    // A value above 2^31 has to survive the round trip, so neither direction may pass through a
    // signed number.
    EXPECT_EQ(ParseCookieText(FormatCookie(0xFEDCBA98)), 0xFEDCBA98u);
    EXPECT_EQ(ParseDecimalText("99"), 99);
    EXPECT_EQ(ParseDecimalText("-1"), -1);
    // Unlike cookies, decimal text is read up to the first character that is no digit, and a
    // number too large is held at the highest 32-bit value.
    EXPECT_EQ(ParseDecimalText("12abc"), 12);
    EXPECT_EQ(ParseDecimalText("abc"), 0);
    EXPECT_EQ(ParseDecimalText("99999999999"), INT32_MAX);
}

TEST(GatewayIntakeTest, PortSettings) {
    struct Case {
        std::optional<std::string> defect;
        std::string singular;
        std::string plural;
    };
    // The setting is cut at commas, empty pieces are passed over, the first two pieces are taken
    // and the rest is ignored. A word is cut to 127 characters, but the search for the next one
    // goes on after the whole piece, so "x" is still found behind 200 letters. With one word only,
    // the plural keeps its default.
    const std::vector<Case> cases = {
        {"bug,bugs", "bug", "bugs"},
        {"issue", "issue", "DEFECTS"},
        {"", "DEFECT", "DEFECTS"},
        {",,a,,,b", "a", "b"},
        {"a,b,c", "a", "b"},
        {std::string(200, 'w') + ",x", std::string(127, 'w'), "x"},
    };
    for (const Case& c : cases) {
        GatewayTestSite site;
        site.SetText(GatewayTestSite::PortKey(99), "Defect", *c.defect);
        site.SetText(GatewayTestSite::PortKey(99), "FormsPath", "/other/");
        MemoryCgiContext context = site.Get("");
        GatewayRequest request(context);
        // The main settings must be read first: they give the port, here 99, whose key
        // ReadPortSettings opens.
        ASSERT_TRUE(CGatewayApp::ReadMainSettings(request));
        CGatewayApp::ReadPortSettings(request);
        EXPECT_EQ(request.defectWord, c.singular) << *c.defect;
        EXPECT_EQ(request.defectWordPlural, c.plural) << *c.defect;
        EXPECT_EQ(request.formsDirectory, "/other/");
        EXPECT_EQ(request.htmlDirectory, "knweb");
        // The message is left by the absent HTMLPath, for which the default folder "knweb" is
        // used. The reading goes on past it.
        EXPECT_EQ(request.message, "Registry read error - HTMLPath: 2");  // logged, not fatal
    }

    GatewayTestSite site;
    MemoryCgiContext context = site.Get("");
    GatewayRequest request(context);
    ASSERT_TRUE(CGatewayApp::ReadMainSettings(request));
    CGatewayApp::ReadPortSettings(request);
    // With no key for the port at all, the message names the whole key, and the forms folder of
    // the main settings and the default word remain.
    EXPECT_EQ(request.message,
              "Registry read error - Software\\Velmora Software\\Korrin Web\\kncgi\\99 : 2");
    EXPECT_EQ(request.formsDirectory, site.Forms());
    EXPECT_EQ(request.defectWord, "DEFECT");
}

TEST(GatewayIntakeTest, PortKeyOfTheChosenPortApplies) {
    GatewayTestSite site;
    TempDir other;
    // This template prints no message, only a prefix of its own, so the page shows which forms
    // folder was used.
    GatewayTestSite::WriteFile(other.File("knweb_errormsg.htm"), "other:%TITL%|%BUTN%");
    site.SetText(GatewayTestSite::PortKey(99), "FormsPath", other.Path() + "/");
    // The quote must come out as &quot; in the image address, or it would end the SRC attribute
    // early.
    site.SetText(GatewayTestSite::PortKey(99), "HTMLPath", "web\"2");

    // The store's own port is 99 as well. Port 98 has no key, so this request must fall back to
    // the main forms folder; settings taken from the store's port would give the "other:" page
    // instead.
    MemoryCgiContext configured = site.Get("command=ContEditReport&database=98");
    configured.Run();
    EXPECT_EQ(configured.Page(),
              BackErrorPage("Parameter Error",
                            "The web page you just accessed is passing invalid parameters to Korrin Web."));

    MemoryCgiContext chosen = site.Get("command=ContEditReport&database=99");
    chosen.Run();
    EXPECT_EQ(chosen.Page(),
              "other:Parameter Error|<A HREF=\"javascript:history.back()\"><IMG "
              "SRC=\"/web&quot;2/images/btn_ok_e.gif\" border=0 NAME=\"OK\"></A>");
}

TEST(GatewayIntakeTest, BareErrorPageShowsTheMessageAsText) {
    // There is no template to fill here, yet "%" is escaped like "<" and ">", so marks and format
    // signs in a message appear as plain text.
    EXPECT_EQ(CGatewayApp::BareErrorPage("50% <b>%EMSG%</b> %s"),
              "<html><head><title>Korrin Web Error</title></head>\n<body><H2>50&#37; "
              "&lt;b&gt;&#37;EMSG&#37;&lt;/b&gt; &#37;s</H2><BR>\n</body></html>");
    // The letter m needs no escaping, so the page grows by exactly the limit although the message
    // has 2000 characters.
    EXPECT_EQ(CGatewayApp::BareErrorPage(std::string(2000, 'm')).size(),
              CGatewayApp::BareErrorPage("").size() + CGatewayApp::kMessageLimit);
}

// Runs the command through the shell and collects its standard output; error output and the exit
// status are not kept. The pointer closes the pipe on every return, and a pipe that could not be
// opened gives empty text, which the callers' comparisons then report.
std::string CommandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
    return output;
}

// The program as a web server runs it: the environment and a posted body on standard input.
TEST(GatewayIntakeTest, ProgramServesAPostedRequest) {
    GatewayTestSite site;
    site.SetPort(40001);  // above 32767: read unsigned
    TempDir other;
    GatewayTestSite::WriteFile(other.File("knweb_errormsg.htm"), "port key:%TITL%|%EMSG%|%BUTN%");
    site.SetText(GatewayTestSite::PortKey(40001), "FormsPath", other.Path() + "/");
    site.SetText(GatewayTestSite::PortKey(40001), "HTMLPath", "site");
    const std::string body = "command=%3Cb%3ENope&x=1";
    GatewayTestSite::WriteFile(site.dir.File("body"), body);

    // env -i starts the program with an empty environment, so no variable of the person running
    // the tests gets in. The MSIE agent drops the Expires line, whose date would follow the real
    // clock and could not be compared.
    const std::string output = CommandOutput(
        "env -i KORRIN_REGISTRY='" + site.Registry() + "' REQUEST_METHOD=POST CONTENT_LENGTH=" +
        std::to_string(body.size()) + " HTTP_USER_AGENT='MSIE 5' " + KORRIN_KNCGI + " < '" +
        site.dir.File("body") + "'");
    EXPECT_EQ(output,
              "Content-Type: text/html\r\n\r\nport key:Error|Unsupported command: &lt;b&gt;Nope|"
              "<A HREF=\"javascript:history.back()\"><IMG SRC=\"/site/images/btn_ok_e.gif\" "
              "border=0 NAME=\"OK\"></A>");
}

// The program on its own reaches the server on the port the gateway's key store names, however
// high, and takes that port's own settings.
TEST(GatewayIntakeTest, ProgramReachesTheServerOnAHighPortAndTakesItsKey) {
    FakeKorrinServer server;
    ASSERT_GT(server.Port(), 32767) << "the system gave a low port";
    // Port byte 0: the cookie leaves the port to the key store.
    const uint32_t cookie = wire::PackLoginCookie(7, 3, 0);
    // The exchange is scripted before the program starts, since the server has to be ready to
    // answer when the logout arrives.
    server.Expect(wire::LogoutRequest{cookie}).ReplyStatus(wire::WireStatus::NoError);

    GatewayTestSite site;
    site.SetPort(server.Port());
    TempDir forms;
    // The goodbye page exists with this text only in the folder named by the port's key, so the
    // output proves both the exchange and the choice of key.
    GatewayTestSite::WriteFile(forms.File("knweb_goodbye.htm"), "goodbye from the port's forms");
    site.SetText(GatewayTestSite::PortKey(server.Port()), "FormsPath", forms.Path() + "/");
    char cookieText[16];
    std::snprintf(cookieText, sizeof cookieText, "%08x", cookie);

    const std::string output = CommandOutput(
        "env -i KORRIN_REGISTRY='" + site.Registry() + "' REQUEST_METHOD=GET " +
        "QUERY_STRING='command=Logout&cookie=" + cookieText + "' HTTP_USER_AGENT='MSIE 5' " +
        KORRIN_KNCGI);
    EXPECT_EQ(output, "Content-Type: text/html\r\n\r\ngoodbye from the port's forms");
    EXPECT_EQ(server.Finish(), "");
}

// A small program of its own, without the desktop toolkit, which a web server's CGI user can run
// on a machine with no display libraries.
TEST(KncgiProgramTest, LinksNoQt) {
    const std::string libraries = CommandOutput(std::string("ldd ") + KORRIN_KNCGI);
    // ldd that fails or prints nothing would let the next check pass, so the C library has to show
    // up in the list first.
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("Qt"), std::string::npos) << libraries;
}

}  // namespace
