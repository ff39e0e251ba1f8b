// The defect event pages against a scripted server: the event's fields as the history tab shows them
// and as the event pages edit them, the pages of an existing and of a new event, and
// SaveDefectAction: the request it sends, when it sends none, and the page that follows.
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/ActionButtons.h"
#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "support/ScriptedTcpPeer.h"
#include "tests/gateway/ScriptedSite.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/ListMessages.h"
#include "wire/WireProtocol.h"

namespace {

// Every placeholder an event page or snippet may hold, between bars.
constexpr const char* kEventFieldsTemplate =
    "|%ENAM%|%EDAT%|%NOTE%|%FIXV%|%FIXT%|%RESO%|%ADOC%|%APLN%|%VPAS%|%VFAL%|%VPNV%|%ESTE%|%ESTD%|%ESTV%|%VERS%|";

// Every placeholder an event page is filled with, between bars; the buttons twice, since every
// occurrence of them is filled.
constexpr const char* kEventPageTemplate =
    "|%MTTL%|%ENAM%|%NOTE%|%RNUM%|%RIDX%|%HIDX%|%SUBV%|%CMOD%|%NEXT%|%MODE%|%LSTS%|%CLBT%|%OKBT%|"
    "%CLBT%|%OKBT%|%COOK%|%CGIB%|%DNMS%|%DNMP%|%MTTL%|%RNUM%|";

wire::OptionList Users() {
    wire::OptionList users;
    users.selectedId = 5;
    users.entries = {{4, "Alice"}, {5, "Bob <b>"}};
    return users;
}

wire::OptionList Resolutions(uint32_t selected) {
    wire::OptionList list;
    list.selectedId = selected;
    list.entries = {{0, "&lt;not set&gt;"}, {2, "Fixed"}};
    return list;
}

wire::DefectEventFields FixFields() {
    wire::DefectEventFields fields;
    fields.eventType = 3;
    fields.user = Users();
    fields.date = "12/01/26";
    fields.notes = "line 1\rline <2>";
    fields.fixVersion = "2.1";
    fields.resolution = Resolutions(2);
    fields.fixHours = " 2.50";
    fields.affectsDocumentation = 1;
    fields.affectsTestPlan = 0;
    return fields;
}

std::vector<uint8_t> Encoded(const wire::DefectEventFields& fields) {
    wire::ByteSink sink;
    fields.Encode(sink);
    return sink.Take();
}

// The template filled from bytes that a scripted peer sends; ok receives FillDefectEventView's
// answer.
std::string FillFrom(const std::vector<uint8_t>& bytes, uint16_t eventType, bool display,
                     bool* ok = nullptr, const std::string& text = kEventFieldsTemplate) {
    ScriptedTcpPeer peer;
    peer.NextConnection().Send(bytes);
    CTcpSocket socket;
    EXPECT_EQ(ConnectToServer(socket, "127.0.0.1", peer.Port()), wire::WireStatus::NoError);
    CPageTemplate page;
    page.LoadText(text);
    const bool filled = CGatewayApp::FillDefectEventView(socket, page, eventType, display);
    if (ok != nullptr) *ok = filled;
    socket.Close();
    EXPECT_EQ(peer.Finish(), "");
    return page.DetachBuffer();
}

wire::ListReply EmptyDefectList() {
    wire::ListReply reply;
    reply.defects = true;
    reply.rowsPerPage = 20;
    return reply;
}

// expected with the list buttons of mask in place of "{LSTS}", their URL and cookie filled as
// the page fills its own.
std::string WithListButtons(std::string expected, const GatewayRequest& request, uint16_t mask) {
    std::string buttons = CGatewayApp::FormatListButtons(request, mask);
    ReplaceAllInPlace(buttons, "%CGIB%", kUrl);
    ReplaceAllInPlace(buttons, "%COOK%", "0030ed76");
    const size_t at = expected.find("{LSTS}");
    if (at != std::string::npos) expected.replace(at, 6, buttons);
    return expected;
}

// A site whose gateway URL is kUrl, with the templates of the test.
class EventSite : public ScriptedSite {
public:
    EventSite() : ScriptedSite(kUrl, false) {}

    // A request to call a page builder with, its exchanges going to server.
    GatewayRequest Request(MemoryCgiContext& context, const FakeKorrinServer& server) const {
        GatewayRequest request(context);
        request.formsDirectory = Forms();
        request.serverAddress = "127.0.0.1";
        request.serverPort = server.Port();
        request.gatewayUrl = kUrl;
        return request;
    }
};

// The fix event shown on the history tab and on its edit page.
TEST(GatewayEventPagesTest, FixEventForDisplayAndForEditing) {
    const std::vector<uint8_t> bytes = Encoded(FixFields());
    bool ok = false;
    EXPECT_EQ(FillFrom(bytes, 3, true, &ok),
              "|Bob &lt;b&gt;|12/01/26|line 1&#10;line &lt;2&gt;|2.1| 2.50|Fixed|Yes|No|%VPAS%|%VFAL%|%VPNV%|"
              "%ESTE%|%ESTD%|%ESTV%|%VERS%|");
    EXPECT_TRUE(ok);
    EXPECT_EQ(FillFrom(bytes, 3, false, &ok),
              "|<option value=4>Alice</option>\r<option value=5 selected>Bob &lt;b&gt;</option>\r"
              "|12/01/26|line 1&#10;line &lt;2&gt;|2.1| 2.50|"
              "<option value=0>&lt;not set&gt;</option>\r<option value=2 selected>Fixed</option>\r"
              "|CHECKED||%VPAS%|%VFAL%|%VPNV%|%ESTE%|%ESTD%|%ESTV%|%VERS%|");
    EXPECT_TRUE(ok);
}

// Each kind fills its own placeholders; the verify result and the empty notes read differently
// shown and edited.
TEST(GatewayEventPagesTest, EachKindFillsItsPlaceholders) {
    struct Case {
        uint16_t type;
        uint16_t verifyResult;
        bool display;
        const char* expected;
    };
    const char* const kUsers =
        "<option value=4>Alice</option>\r<option value=5 selected>Bob &lt;b&gt;</option>\r";
    const std::vector<Case> cases = {
        {4, 0, true, "|Failed verification|%VFAL%|%VPNV%|"},
        {4, 1, true, "|Passed verification|%VFAL%|%VPNV%|"},
        {4, 2, true, "|Passed internal verification, needs customer verification|%VFAL%|%VPNV%|"},
        {4, 7, true, "|Passed internal verification, needs customer verification|%VFAL%|%VPNV%|"},
        {4, 0, false, "||CHECKED||"},
        {4, 1, false, "|CHECKED|||"},
        {4, 2, false, "|||CHECKED|"},
    };
    for (const Case& c : cases) {
        wire::DefectEventFields fields;
        fields.eventType = c.type;
        fields.user = Users();
        fields.verifyResult = c.verifyResult;
        const std::string page = FillFrom(Encoded(fields), c.type, c.display, nullptr,
                                          "|%ENAM%|%NOTE%|%VPAS%|%VFAL%|%VPNV%|");
        const std::string head = std::string("|") + (c.display ? "Bob &lt;b&gt;" : kUsers) + "|" +
                                 (c.display ? "None" : "") + "|";
        EXPECT_EQ(page, head + (c.expected + 1)) << c.type << " " << c.verifyResult << " " << c.display;
    }

    wire::DefectEventFields close;
    close.eventType = 5;
    close.user = Users();
    close.resolution = Resolutions(0);
    EXPECT_EQ(FillFrom(Encoded(close), 5, true, nullptr, "|%RESO%|%NOTE%|"), "|&lt;not set&gt;|None|");

    wire::DefectEventFields estimate;
    estimate.eventType = 7;
    estimate.estimatedEffort = " 1.50";
    estimate.estimatedDate = "12/24/26";
    estimate.estimatedVersion = "3.0";
    EXPECT_EQ(FillFrom(Encoded(estimate), 7, false, nullptr, "|%ESTE%|%ESTD%|%ESTV%|%ENAM%|"),
              "| 1.50|12/24/26|3.0||");

    wire::DefectEventFields release;
    release.eventType = 9;
    release.releasedVersion = "4.0 \"final\"";
    release.notes = "\rstarts with a line end";
    EXPECT_EQ(FillFrom(Encoded(release), 9, false, nullptr, "|%VERS%|%NOTE%|"),
              "|4.0 &quot;final&quot;|&#10;starts with a line end|");

    // Assign, re-open and comment end with the notes: what follows is not read as theirs.
    for (const uint16_t type : {2, 6, 8}) {
        wire::DefectEventFields plain;
        plain.eventType = type;
        plain.notes = "n";
        EXPECT_EQ(FillFrom(Encoded(plain), type, true, nullptr, "|%NOTE%|%RESO%|%VERS%|"), "|n|%RESO%|%VERS%|")
            << type;
    }
}

// A fixed-width text ends at its first zero byte, whatever the padding after it holds; the notes
// come whole, however long.
TEST(GatewayEventPagesTest, FixedTextsEndAtTheirZeroByteAndNotesComeWhole) {
    wire::ByteSink sink;
    wire::OptionList().Encode(sink);
    std::string date = "d\xC3\xA9" "c 1";  // UTF-8 before the zero byte, stray bytes after it
    date += '\0';
    date += std::string(256 - date.size(), '\xFF');
    sink.WriteU16(256);
    sink.WriteBytes(date);
    const std::string notes(5000, 'n');
    sink.WriteU16(static_cast<uint16_t>(notes.size()));
    sink.WriteBytes(notes);
    bool ok = false;
    EXPECT_EQ(FillFrom(sink.Take(), 2, true, &ok, "|%EDAT%|%NOTE%|"), "|d\xC3\xA9" "c 1|" + notes + "|");
    EXPECT_TRUE(ok);
}

// A reply that breaks off puts nothing into the page.
TEST(GatewayEventPagesTest, BrokenFieldsLeaveThePageAsItWas) {
    const std::vector<uint8_t> whole = Encoded(FixFields());
    for (const size_t keep : {size_t{0}, size_t{20}, whole.size() - 2}) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(keep));
        bool ok = true;
        EXPECT_EQ(FillFrom(cut, 3, true, &ok), kEventFieldsTemplate) << keep;
        EXPECT_FALSE(ok) << keep;
    }
}

// The page of an existing event: the request, and the page in edit and in view mode.
TEST(GatewayEventPagesTest, EditPageOfAnExistingEvent) {
    EventSite site;
    site.Template("knweb_editdefectfix.htm", kEventPageTemplate);
    wire::EditDefectActionReply reply;
    reply.listPermissions = 0x05;
    reply.fields = FixFields();
    reply.fields.user.entries = {{5, "Bob"}};
    reply.fields.notes = "";

    struct Case {
        uint8_t mode;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {1,
         "|Edit|<option value=5 selected>Bob</option>\r||7|1|2|3|2|ContEditDefect|1|{LSTS}|"
         "<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Cancel>|<INPUT TYPE=SUBMIT NAME=OKBtn VALUE=OK>|"
         "<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Cancel>|<INPUT TYPE=SUBMIT NAME=OKBtn VALUE=OK>|"
         "0030ed76|/cgi-bin/kncgi|DEFECT|DEFECTS|Edit|%RNUM%|"},
        {2,
         "|View|<option value=5 selected>Bob</option>\r||7|1|2|3|2|ContEditDefect|2|{LSTS}|"
         "|<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Close>|"
         "|<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Close>|"
         "0030ed76|/cgi-bin/kncgi|DEFECT|DEFECTS|View|%RNUM%|"},
    };
    for (const Case& c : cases) {
        FakeKorrinServer server;
        server.ExpectBytes(ParseHexText("11 76 ED 30 00 07 00 00 00 01 00 00 00 02 00 00 00")).Reply(reply);
        MemoryCgiContext context = site.Get("");
        GatewayRequest request = site.Request(context, server);
        CGatewayApp app;
        EXPECT_EQ(app.BuildEditDefectEventPage(request, kCookie, 7, 3, 1, 2, c.mode,
                                               static_cast<int>(wire::WireCommandCode::ContEditDefect), 2),
                  1);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(request.page.value_or(""), WithListButtons(c.expected, request, reply.listPermissions))
            << int(c.mode);
    }
}

// The page of a new event for three checked defects: their ids as one text, event number 0, and
// the title of a new event.
TEST(GatewayEventPagesTest, NewEventPageForThreeDefects) {
    EventSite site;
    site.Template("knweb_editdefectassign.htm", kEventPageTemplate);
    wire::AddDefectActionReply reply;
    reply.listPermissions = 0x01;
    reply.recordIds = {7, 8, 19};
    reply.fields.eventType = 2;
    reply.fields.user.entries = {{5, "Bob"}};
    reply.fields.user.selectedId = 5;
    FakeKorrinServer server;
    server.ExpectBytes(ParseHexText("14 76 ED 30 00 02 00 03 00 00 00 07 00 00 00 08 00 00 00 13 00 00 00"))
        .Reply(reply);
    MemoryCgiContext context = site.Get("");
    GatewayRequest request = site.Request(context, server);
    CGatewayApp app;
    EXPECT_EQ(app.BuildNewDefectEventPage(request, kCookie, {7, 8, 19}, 1, 1, 0, 2,
                                          static_cast<int>(wire::WireCommandCode::Defects), 1),
              1);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(request.page.value_or(""),
              WithListButtons("|Add|<option value=5 selected>Bob</option>\r||7,8,19|1|0|1|1|Defects|0|{LSTS}|"
              "<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Cancel>|<INPUT TYPE=SUBMIT NAME=OKBtn VALUE=OK>|"
              "<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Cancel>|<INPUT TYPE=SUBMIT NAME=OKBtn VALUE=OK>|"
              "0030ed76|/cgi-bin/kncgi|DEFECT|DEFECTS|Add|%RNUM%|",
                              request, reply.listPermissions));
}

// What the builders show when the server refuses, the template is missing, the reply breaks off,
// or no kind has the type.
TEST(GatewayEventPagesTest, BuildersShowTheErrorPages) {
    EventSite site;
    site.Template("knweb_editdefectfix.htm", kEventPageTemplate);
    CGatewayApp app;
    {
        FakeKorrinServer server;
        server.Capture(17).ReplyStatus(wire::WireStatus::RecordNotFound);
        MemoryCgiContext context = site.Get("");
        GatewayRequest request = site.Request(context, server);
        EXPECT_EQ(app.BuildEditDefectEventPage(request, kCookie, 7, 1, 1, 9, 1, 3, 1), 0);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(request.page.value_or(""), site.ErrorPage(6));
    }
    {
        // The close page is not in the folder.
        wire::EditDefectActionReply reply;
        reply.fields.eventType = 5;
        FakeKorrinServer server;
        server.Capture(17).Reply(reply);
        MemoryCgiContext context = site.Get("");
        GatewayRequest request = site.Request(context, server);
        EXPECT_EQ(app.BuildEditDefectEventPage(request, kCookie, 7, 1, 1, 1, 1, 3, 1), 0);
        EXPECT_EQ(server.Finish(), "");
        const std::string message = "Could not find page to return: " + site.Forms() + "knweb_editdefectclose.htm";
        EXPECT_EQ(request.message, message);
        EXPECT_EQ(request.page.value_or(""), site.ErrorPage(13, message));
    }
    {
        wire::EditDefectActionReply reply;
        reply.fields = FixFields();
        FakeKorrinServer server;
        server.Capture(17).ReplyCut(reply, 30);
        MemoryCgiContext context = site.Get("");
        GatewayRequest request = site.Request(context, server);
        EXPECT_EQ(app.BuildEditDefectEventPage(request, kCookie, 7, 1, 1, 1, 1, 3, 1), 0);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(request.page.value_or(""), site.ErrorPage(9));
    }
    {
        // A type of no kind is not asked for.
        FakeKorrinServer server;
        MemoryCgiContext context = site.Get("");
        GatewayRequest request = site.Request(context, server);
        EXPECT_EQ(app.BuildNewDefectEventPage(request, kCookie, {7}, 1, 1, 0, 10, 3, 1), 0);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(server.Connections(), 0u);
        EXPECT_EQ(request.page.value_or(""), site.ErrorPage(10));
    }
}

constexpr const char* kGoldenFixSave =
    "13 76 ED 30 00 03 00 01 00 00 00 07 00 00 00 00 00 00 00 00 00 00 "
    "2A 2A 2A 2A 45 4E 41 4D 01 00 35 46 49 58 54 03 00 32 2E 35 2A 2A 2A 2A";

TEST(GatewayEventPagesTest, SaveDefectActionSendsTheEventTagsInListOrder) {
    EventSite site;
    FakeKorrinServer server;
    server.ExpectBytes(ParseHexText(kGoldenFixSave)).ReplyStatus(wire::WireStatus::SecurityError);
    const std::string page = site.Run(
        "command=SaveDefectAction&ActionType=LISTACTION_FIX&cookie=0030ed76&record=7&history=0&viewmode=0"
        "&nextmode=1&NextCommand=ContEditDefect&subview=2&reportedby=1&FIXT=2.5&ENAM=5&OKBtn=OK",
        &server);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page, site.ErrorPage(5));
}

// Back to the defect page: the last of the record ids, the form's tab and entry, the event as the
// history shown, in the return mode; the save goes first when confirmed.
TEST(GatewayEventPagesTest, SaveDefectActionReturnsToTheDefectPage) {
    struct Case {
        std::string query;
        const char* saved;  // the SaveDefectAction expected first, or null
        wire::LoadEditDefectRequest load;
        const char* page;
    };
    const std::vector<Case> cases = {
        {"ActionType=LISTACTION_FIX&record=7&history=0&viewmode=0&nextmode=1&subview=2&reportedby=1"
         "&FIXT=2.5&ENAM=5&OKBtn=OK",
         kGoldenFixSave, {kCookie, 7, 1, 0, 1}, "[7|1|2|0|Defects]"},
        {"ActionType=listaction_assign&record=7,8,19&history=3&viewmode=1&nextmode=2&subview=4&reportedby=0",
         nullptr, {kCookie, 19, 0, 3, 2}, "[19|2|4|3|Defects]"},
    };
    for (const Case& c : cases) {
        EventSite site;
        site.Template("knweb_editdefect.htm", "[%RNUM%|%MODE%|%SUBV%|%HIDX%|%NEXT%]");
        FakeKorrinServer server;
        if (c.saved != nullptr) server.ExpectBytes(ParseHexText(c.saved)).ReplyStatus(wire::WireStatus::NoError);
        wire::LoadEditDefectReply reply;
        reply.withEntry = c.load.reportedBy != 0;
        reply.withEvent = c.load.history != 0;
        reply.event.eventType = 2;
        server.Expect(c.load).Reply(reply);
        const std::string page = site.Run(
            "command=SaveDefectAction&cookie=0030ed76&NextCommand=ContEditDefect&" + c.query, &server);
        EXPECT_EQ(server.Finish(), "") << c.query;
        EXPECT_EQ(page, c.page) << c.query;
    }
}

// The store flag follows the next page; tag names match without case; the first value of a tag
// goes (a checked box before its hidden 0); line ends go as stored.
TEST(GatewayEventPagesTest, SaveDefectActionStoreFlagAndTagValues) {
    struct Case {
        const char* query;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"NextCommand=Defects&ADOC=1&ADOC=0",
         "13 76 ED 30 00 03 00 02 00 00 00 07 00 00 00 08 00 00 00 04 00 00 00 01 01 00 "
         "2A 2A 2A 2A 41 44 4F 43 01 00 31 2A 2A 2A 2A"},
        {"ADOC=0&note=a%0D%0Ab%0Ac",
         "13 76 ED 30 00 03 00 02 00 00 00 07 00 00 00 08 00 00 00 04 00 00 00 01 01 00 "
         "2A 2A 2A 2A 4E 4F 54 45 05 00 61 0D 62 0D 63 41 44 4F 43 01 00 30 2A 2A 2A 2A"},
        {"NextCommand=ContEditDefect&ENAM=",
         "13 76 ED 30 00 03 00 02 00 00 00 07 00 00 00 08 00 00 00 04 00 00 00 01 00 00 "
         "2A 2A 2A 2A 45 4E 41 4D 00 00 2A 2A 2A 2A"},
    };
    for (const Case& c : cases) {
        EventSite site;
        FakeKorrinServer server;
        server.ExpectBytes(ParseHexText(c.expected)).ReplyStatus(wire::WireStatus::DatabaseError);
        const std::string page = site.Run(
            std::string("command=SaveDefectAction&ActionType=listaction_fix&cookie=0030ed76&record=7,8"
                        "&history=4&viewmode=1&nextmode=1&subview=1&reportedby=1&OKBtn=OK&") +
                c.query,
            &server);
        EXPECT_EQ(server.Finish(), "") << c.query;
        EXPECT_EQ(page, site.ErrorPage(11)) << c.query;
    }
}

// What SaveDefectAction sends and shows, case by case.
TEST(GatewayEventPagesTest, SaveDefectActionCases) {
    const std::string kBase = "command=SaveDefectAction&cookie=0030ed76&history=0&viewmode=0&nextmode=1";
    const std::string kRequired = kBase + "&record=7";
    struct Case {
        std::string query;
        const char* sent;  // the one request expected, or null for none
        wire::WireStatus reply;
        int errorCode;  // the error page shown, or -1 for the bare page
        std::string message;
    };
    const std::vector<Case> cases = {
        // Cancelled: nothing sent, the list from the form's row.
        {kRequired + "&ActionType=listaction_close&NextCommand=Defects&from=41",
         "03 76 ED 30 00 29 00 00 00", wire::WireStatus::RecordNotFound, 6, ""},
        {kRequired + "&ActionType=listaction_close&NextCommand=Defects&from=0",
         "03 76 ED 30 00 01 00 00 00", wire::WireStatus::RecordNotFound, 6, ""},
        {kRequired + "&ActionType=listaction_close&NextCommand=defects",
         "03 76 ED 30 00 01 00 00 00", wire::WireStatus::RecordNotFound, 6, ""},
        // Saved and listed.
        {kRequired + "&ActionType=listaction_comment&NextCommand=Defects&from=3&OKBtn=OK",
         "13 76 ED 30 00 08 00 01 00 00 00 07 00 00 00 00 00 00 00 00 01 00 2A 2A 2A 2A 2A 2A 2A 2A",
         wire::WireStatus::NoError, -2, ""},
        // The server refuses the parameters of an event only for its date: the kind's message.
        // Any other refusal keeps its own page.
        {kRequired + "&ActionType=listaction_close&NextCommand=Defects&OKBtn=OK",
         "13 76 ED 30 00 05 00 01 00 00 00 07 00 00 00 00 00 00 00 00 01 00 2A 2A 2A 2A 2A 2A 2A 2A",
         wire::WireStatus::InvalidParameters, 10, "Please enter the date this defect was closed."},
        {kRequired + "&ActionType=listaction_reopen&NextCommand=ContEditDefect&OKBtn=OK",
         "13 76 ED 30 00 06 00 01 00 00 00 07 00 00 00 00 00 00 00 00 00 00 2A 2A 2A 2A 2A 2A 2A 2A",
         wire::WireStatus::InvalidParameters, 10, "Please enter the date this defect was re-opened."},
        {kRequired + "&ActionType=listaction_reopen&NextCommand=ContEditDefect&OKBtn=OK",
         "13 76 ED 30 00 06 00 01 00 00 00 07 00 00 00 00 00 00 00 00 00 00 2A 2A 2A 2A 2A 2A 2A 2A",
         wire::WireStatus::RecordNotFound, 6, ""},
        // No kind: nothing sent, whatever else the form holds.
        {kRequired + "&ActionType=listaction_nothing&OKBtn=OK&NextCommand=Defects", nullptr,
         wire::WireStatus::NoError, 15, "Unknown or unspecified defect action type."},
        {kRequired + "&OKBtn=OK&NextCommand=Defects", nullptr, wire::WireStatus::NoError, 15,
         "Unknown or unspecified defect action type."},
        // No next page.
        {kRequired + "&ActionType=listaction_fix", nullptr, wire::WireStatus::NoError, 15, "I've lost my way!"},
        {kRequired + "&ActionType=listaction_fix&OKBtn=OK",
         "13 76 ED 30 00 03 00 01 00 00 00 07 00 00 00 00 00 00 00 00 01 00 2A 2A 2A 2A 2A 2A 2A 2A",
         wire::WireStatus::NoError, 15, "I've lost my way!"},
        // The defect page needs its tab and entry.
        {kRequired + "&ActionType=listaction_fix&NextCommand=ContEditDefect&subview=1", nullptr,
         wire::WireStatus::NoError, 10, ""},
        {kRequired + "&ActionType=listaction_fix&NextCommand=ContEditDefect&reportedby=1", nullptr,
         wire::WireStatus::NoError, 10, ""},
        // Any other next command: no page of its own.
        {kRequired + "&ActionType=listaction_fix&NextCommand=Workbook", nullptr, wire::WireStatus::NoError,
         -1, ""},
        // Required variables.
        {kBase + "&ActionType=listaction_fix&NextCommand=Defects", nullptr, wire::WireStatus::NoError, 10, ""},
        {kBase + "&record=&ActionType=listaction_fix&NextCommand=Defects", nullptr, wire::WireStatus::NoError,
         10, ""},
        {"command=SaveDefectAction&cookie=0030ed76&record=7&viewmode=0&nextmode=1&ActionType=listaction_fix"
         "&NextCommand=Defects",
         nullptr, wire::WireStatus::NoError, 10, ""},
        {"command=SaveDefectAction&cookie=0030ed76&record=7&history=0&nextmode=1&ActionType=listaction_fix"
         "&NextCommand=Defects",
         nullptr, wire::WireStatus::NoError, 10, ""},
        {"command=SaveDefectAction&cookie=0030ed76&record=7&history=0&viewmode=0&ActionType=listaction_fix"
         "&NextCommand=Defects",
         nullptr, wire::WireStatus::NoError, 10, ""},
        {"command=SaveDefectAction&record=7&history=0&viewmode=0&nextmode=1&ActionType=listaction_fix"
         "&NextCommand=Defects",
         nullptr, wire::WireStatus::NoError, 10, ""},
    };
    for (const Case& c : cases) {
        EventSite site;
        site.Template("knweb_defects.htm", "[list]");
        FakeKorrinServer server;
        if (c.sent != nullptr) {
            FakeKorrinServer::Exchange exchange = server.ExpectBytes(ParseHexText(c.sent));
            exchange.ReplyStatus(c.reply);
        }
        // The saved event's list.
        if (c.errorCode == -2) server.ExpectBytes(ParseHexText("03 76 ED 30 00 03 00 00 00")).Reply(EmptyDefectList());
        size_t connections = 0;
        const std::string page = site.Run(c.query, &server, &connections);
        EXPECT_EQ(server.Finish(), "") << c.query;
        EXPECT_EQ(connections, (c.sent != nullptr ? 1u : 0u) + (c.errorCode == -2 ? 1u : 0u)) << c.query;
        std::string expected;
        if (c.errorCode == -1) {
            // The bare page, with whatever message the request had.
            EXPECT_EQ(page.rfind("<html><head><title>Korrin Web Error</title></head>", 0), 0u) << page;
            continue;
        }
        if (c.errorCode == -2) {
            expected = "[list]";
        } else {
            expected = site.ErrorPage(c.errorCode, c.message);
        }
        EXPECT_EQ(page, expected) << c.query;
    }
}

// The real event pages hold every form variable SaveDefectAction needs, post their own kind, and
// put the hidden 0 of a box after the box.
TEST(GatewayEventPagesTest, EventPagesPostTheirKind) {
    const std::string forms = std::string(KORRIN_SOURCE_DIR) + "/web/forms/";
    for (const DefectEventKind& kind : kDefectEventTable) {
        std::string text;
        ASSERT_TRUE(ReadWholeFile(forms + kind.editPage, text)) << kind.editPage;
        const DefectEventKind* posted = nullptr;
        const std::string marker = "name=\"ActionType\" value=\"";
        const size_t at = text.find(marker);
        ASSERT_NE(at, std::string::npos) << kind.editPage;
        const size_t end = text.find('"', at + marker.size());
        posted = FindDefectEventKindByButton(text.substr(at + marker.size(), end - at - marker.size()));
        EXPECT_EQ(posted, &kind) << kind.editPage;
        for (const char* field : {"\"command\" value=\"SaveDefectAction\"", "\"cookie\" value=\"%COOK%\"",
                                  "\"record\" value=\"%RNUM%\"", "\"history\" value=\"%HIDX%\"",
                                  "\"viewmode\" value=\"%MODE%\"", "\"nextmode\" value=\"%CMOD%\"",
                                  "\"subview\" value=\"%SUBV%\"", "\"reportedby\" value=\"%RIDX%\"",
                                  "\"NextCommand\" value=\"%NEXT%\"", "%OKBT%", "%CLBT%", "%ENAM%", "%EDAT%"}) {
            EXPECT_NE(text.find(field), std::string::npos) << kind.editPage << " " << field;
        }
        // A line end after the text area's start tag, which the browser drops, so that notes
        // beginning with one keep it.
        EXPECT_NE(text.find(">\n%NOTE%</textarea>"), std::string::npos) << kind.editPage;
        for (const std::string box : {"ADOC", "APLN"}) {
            const size_t checkbox = text.find("type=\"checkbox\" id=\"" + box + "\" name=\"" + box + "\"");
            const size_t hidden = text.find("type=\"hidden\" name=\"" + box + "\" value=\"0\"");
            EXPECT_EQ(checkbox == std::string::npos, hidden == std::string::npos) << kind.editPage << box;
            if (checkbox != std::string::npos) {
                EXPECT_LT(checkbox, hidden) << kind.editPage << box;
            }
        }
        ASSERT_TRUE(ReadWholeFile(forms + kind.viewSnippet, text)) << kind.viewSnippet;
        EXPECT_NE(text.find("%NOTE%"), std::string::npos) << kind.viewSnippet;
    }
}

// The installed event pages and snippets filled from a reply of hostile texts: no placeholder is
// left, the texts stay text, and the pages pass tidy.
TEST(GatewayEventPagesTest, InstalledPagesAndSnippetsAreFilledWhole) {
    EventSite site;
    const std::regex placeholder("%[A-Za-z0-9]{4}%");
    for (const DefectEventKind& kind : kDefectEventTable) {
        SCOPED_TRACE(kind.name);
        site.InstallForm(kind.editPage);
        wire::AddDefectActionReply reply;
        reply.listPermissions = 0x01;
        reply.recordIds = {7, 8};
        reply.fields = FixFields();
        reply.fields.eventType = kind.code;
        reply.fields.notes = "\r</textarea><script>alert(1)</script>%COOK%";
        reply.fields.resolution = Resolutions(2);
        reply.fields.estimatedVersion = "\"><img src=x onerror=alert(2)>";
        reply.fields.releasedVersion = "%DNUM%";
        for (const bool display : {false, true}) {
            std::string page;
            if (!display) {
                FakeKorrinServer server;
                server.Capture(19).Reply(reply);
                MemoryCgiContext context = site.Get("");
                GatewayRequest request = site.Request(context, server);
                CGatewayApp app;
                ASSERT_EQ(app.BuildNewDefectEventPage(request, kCookie, {7, 8}, 1, 1, 0, kind.code, 3, 1), 1);
                EXPECT_EQ(server.Finish(), "");
                page = request.page.value_or("");
            } else {
                std::string snippet;
                ASSERT_TRUE(ReadWholeFile(site.InstalledForms() + kind.viewSnippet, snippet));
                page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>t</title>\n"
                       "</head>\n<body>\n" +
                       FillFrom(Encoded(reply.fields), kind.code, true, nullptr, snippet) + "</body>\n</html>\n";
            }
            EXPECT_FALSE(std::regex_search(page, placeholder)) << page;
            EXPECT_EQ(page.find("<script>"), std::string::npos);
            EXPECT_EQ(page.find("<img src=x"), std::string::npos);
            const std::string path = site.Forms() + "filled.htm";
            GatewayTestSite::WriteFile(path, page);
            SCOPED_TRACE(display ? "the view snippet" : "the edit page");
            ASSERT_NO_FATAL_FAILURE(ExpectTidyPage(path));
        }
    }
}

}  // namespace
