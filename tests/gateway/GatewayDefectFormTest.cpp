// The defect page's form against a scripted server: the fields ContEditDefect sends before every
// button, the exchange and page each button leads to, and AddDefect's single exchange and page.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/GatewayApp.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "tests/gateway/ScriptedSite.h"
#include "wire/DefectMessages.h"
#include "wire/ListMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;

// Templates that show which page was made and with what state.
class FormSite : public ScriptedSite {
public:
    // The templates print their placeholders as name=value pairs, so one string comparison checks
    // the chosen page and its state together. The lists carry no state and are plain words.
    FormSite() : ScriptedSite(kUrl, false) {
        Template("knweb_editdefect.htm",
                 "DEFECT record=%RNUM% tab=%SUBV% entry=%RIDX% event=%HIDX% mode=%MODE%");
        Template("knweb_defects.htm", "LIST");
        Template("knweb_workbook.htm", "WORKBOOK");
        // On the event pages mode is the event's own, 0 for a new one and 1 for an edited one,
        // while back carries the viewmode of the defect page to return to. The cases below expect
        // mode=0 back=1 after listaction_fix and mode=1 back=1 after Edit Details.
        Template("knweb_editdefectfix.htm",
                 "FIX record=%RNUM% mode=%MODE% back=%CMOD% next=%NEXT% tab=%SUBV% entry=%RIDX% "
                 "event=%HIDX%");
        Template("knweb_editdefectcomment.htm",
                 "COMMENT record=%RNUM% mode=%MODE% back=%CMOD% next=%NEXT% tab=%SUBV% "
                 "entry=%RIDX% event=%HIDX%");
    }
};

// A reply of one zero byte is the success status with nothing after it. It suits exchanges that
// return no data; where the gateway needs a value as well, it counts as a broken reply, as the
// AddReportedBy failure below shows.
FakeKorrinServer::Bytes Ok() { return {0}; }

// The arguments follow the order record, mode, entry, tab, which differs in meaning from Load
// below, so the numbers must not be copied from one to the other. Without fields the request
// carries an empty tagged record, which is what a form with no known tag sends.
wire::UpdateDefectRequest Update(uint32_t record, uint8_t mode, uint32_t entry, uint16_t tab,
                                 wire::TaggedRecord fields = {}) {
    wire::UpdateDefectRequest update;
    update.cookie = kCookie;
    update.recordId = record;
    update.mode = mode;
    update.reportedBy = entry;
    update.formPage = tab;
    update.record = std::move(fields);
    return update;
}

// The last two numbers are the event and the mode. Event 0 asks for a page without an event, and
// record 0 with mode 0 asks for the empty page of a new defect.
wire::LoadEditDefectRequest Load(uint32_t record, uint32_t entry, uint32_t event, uint8_t mode) {
    return {kCookie, record, entry, event, mode};
}

// A defect page reply that holds what the request asked for.
wire::LoadEditDefectReply PageReply(const wire::LoadEditDefectRequest& load) {
    wire::LoadEditDefectReply reply;
    // The two flags must agree with the request, because they say whether the reply holds an entry
    // and an event at all.
    reply.withEntry = load.reportedBy != 0;
    reply.withEvent = load.history != 0;
    reply.number = "12";
    reply.summary = "s";
    // The server lists every entry, so the one asked for is among them.
    reply.reportedBy.assign(load.reportedBy > 1 ? load.reportedBy : 1, "report");
    reply.history = {"comment"};
    // Type 8 is the comment type, in line with the one history line above; the Edit Details case
    // gets the comment page from the same number.
    reply.event.eventType = 8;
    return reply;
}

// Queues one load exchange whose reply is derived from the request, so a case states the expected
// entry and event once and gets a fitting page.
void ExpectPage(FakeKorrinServer& server, const wire::LoadEditDefectRequest& load) {
    server.Expect(load).Reply(PageReply(load));
}

// The flag tells the two lists apart: true goes with DefectsRequest, false with RecordListRequest
// for the task table.
wire::ListReply ListOf(bool defects) {
    wire::ListReply reply;
    reply.defects = defects;
    return reply;
}

// Fields keep the order given here, and the order is part of what is compared, so the expected
// tags must be written in the order the gateway sends them. Tags are four-character names such as
// SUMM.
wire::TaggedRecord Tags(std::vector<std::pair<const char*, std::string>> fields) {
    wire::TaggedRecord record;
    for (auto& [tag, value] : fields) record.fields.push_back({wire::WireFourCharCode(tag), value});
    return record;
}

// The first exchange is written as raw bytes, so it also pins the wire layout, which a request
// object built and encoded by the shared wire code could not do independently.
TEST(GatewayDefectFormTest, TabSwitchSendsTheFieldsThenLoadsTheTab) {
    FormSite site;
    FakeKorrinServer server;
    // Numbers go low byte first: cookie 0030ed76 becomes 76 ED 30 00 and the form's tab 2 becomes
    // 02 00. The field summ=ab goes as its tag in capitals, the length 02 00 and the two letters,
    // between two runs of four 2A bytes.
    server.ExpectBytes(ParseHexText("0E 76 ED 30 00 07 00 00 00 01 74 63 66 64 01 00 00 00 02 00 "
                                    "2A 2A 2A 2A 53 55 4D 4D 02 00 61 62 2A 2A 2A 2A"))
        .ReplyBytes(Ok());
    // The form holds history=3, but the load asks for event 0, because the notify tab does not
    // keep the shown event. The update above still carries the old tab 2, since the fields sent
    // were typed there, while the page shows the new tab 4.
    ExpectPage(server, Load(7, 1, 0, 1));

    // A browser sends a clicked image button as two coordinates, name.x and name.y, and no plain
    // name, so the gateway has to recognise the button by the suffixed form.
    const std::string page = site.Run(
        "command=ContEditDefect&cookie=0030ed76&record=7&history=3&viewmode=1&reportedby=1"
        "&subview=2&summ=ab&contedit_notify.x=12&contedit_notify.y=5",
        &server);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page, "DEFECT record=7 tab=4 entry=1 event=0 mode=1");
}

// Each button after the fields went: the exchanges it makes and the page it shows. The form's tab
// is 2 and its shown event 3 throughout.
TEST(GatewayDefectFormTest, ButtonsLeadToTheirExchangesAndPages) {
    using Script = std::function<void(FakeKorrinServer&)>;
    // A case without an update proves that no fields go out, since its script then starts with the
    // button's own exchange. This holds for cancel and for viewmode 2, even where the form brings
    // a changed summ.
    const struct {
        const char* name;
        const char* form;
        std::optional<wire::UpdateDefectRequest> update;  // the fields, sent first
        Script script;
        const char* page;  // null: no page, the bare one follows
    } cases[] = {
        {"OKBtn with a tab image is a tab switch",
         "record=7&viewmode=1&reportedby=1&OKBtn=Save&contedit_detail.x=1",
         Update(7, 1, 1, 2), [](FakeKorrinServer& s) { ExpectPage(s, Load(7, 1, 0, 1)); },
         "DEFECT record=7 tab=1 entry=1 event=0 mode=1"},
        {"the history tab keeps the shown event",
         "record=7&viewmode=1&reportedby=1&contedit_history.x=1",
         Update(7, 1, 1, 2), [](FakeKorrinServer& s) { ExpectPage(s, Load(7, 1, 3, 1)); },
         "DEFECT record=7 tab=2 entry=1 event=3 mode=1"},
        {"reportedby left out is entry 1",
         "record=7&viewmode=1&contedit_workaround.x=1",
         Update(7, 1, 1, 2), [](FakeKorrinServer& s) { ExpectPage(s, Load(7, 1, 0, 1)); },
         "DEFECT record=7 tab=3 entry=1 event=0 mode=1"},
        {"saving a new defect shows an empty add page",
         "record=0&viewmode=0&reportedby=2&OKBtn=Save",
         Update(0, 0, 2, 2),
         [](FakeKorrinServer& s) {
             // Record 0 and mode 0 stand for a defect that has no number yet. The save repeats
             // both from the form.
             s.Expect(wire::SaveEditDefectRequest{kCookie, 0, 0}).ReplyBytes(Ok());
             // The next add page starts afresh: the form was at tab 2, entry 2 and event 3, but
             // the load asks for entry 1 and no event, and the page shows tab 1.
             ExpectPage(s, Load(0, 1, 0, 0));
         },
         "DEFECT record=0 tab=1 entry=1 event=0 mode=0"},
        {"saving an edited defect shows the list",
         "record=7&viewmode=1&reportedby=1&OKBtn=Save&NextCommand=Defects",
         Update(7, 1, 1, 2),
         [](FakeKorrinServer& s) {
             s.Expect(wire::SaveEditDefectRequest{kCookie, 7, 1}).ReplyBytes(Ok());
             // An edited defect has no page to go on with after the save, so the list is fetched
             // in a further exchange and no defect page is loaded.
             s.Expect(wire::DefectsRequest{kCookie, kRemembered}).Reply(ListOf(true));
         },
         "LIST"},
        {"saving a new defect for the workbook",
         "record=0&viewmode=0&reportedby=1&OKBtn=Save&NextCommand=Workbook",
         Update(0, 0, 1, 2),
         [](FakeKorrinServer& s) {
             s.Expect(wire::SaveEditDefectRequest{kCookie, 0, 0}).ReplyBytes(Ok());
             // NextCommand=Workbook takes precedence over the empty add page that a saved new
             // defect otherwise leads to.
             s.Expect(wire::RecordListRequest{wire::kTaskTableCode, kCookie, kRemembered})
                 .Reply(ListOf(false));
         },
         "WORKBOOK"},
        {"saving an edited defect for the workbook",
         "record=7&viewmode=1&reportedby=1&OKBtn=Save&NextCommand=workbook",
         Update(7, 1, 1, 2),
         [](FakeKorrinServer& s) {
             s.Expect(wire::SaveEditDefectRequest{kCookie, 7, 1}).ReplyBytes(Ok());
             // The command is spelled workbook in this case and still leads to the workbook, so
             // its name must be compared without regard to case.
             s.Expect(wire::RecordListRequest{wire::kTaskTableCode, kCookie, kRemembered})
                 .Reply(ListOf(false));
         },
         "WORKBOOK"},
        {"cancel for the workbook sends no fields",
         "record=7&viewmode=1&reportedby=1&summ=changed&CancelBtn=Cancel&NextCommand=Workbook",
         std::nullopt,
         [](FakeKorrinServer& s) {
             // Cancel names the record and mode as a save does, but no update comes before it, so
             // summ=changed never reaches the server.
             s.Expect(wire::CancelEditDefectRequest{kCookie, 7, 1}).ReplyBytes(Ok());
             s.Expect(wire::RecordListRequest{wire::kTaskTableCode, kCookie, kRemembered})
                 .Reply(ListOf(false));
         },
         "WORKBOOK"},
        {"cancel for any other command shows the list",
         "record=0&viewmode=0&reportedby=1&CancelBtn=Cancel&NextCommand=ContEditDefect",
         std::nullopt,
         [](FakeKorrinServer& s) {
             // NextCommand names ContEditDefect here, and still the list follows: on cancel, a
             // command other than the workbook does not choose the page.
             s.Expect(wire::CancelEditDefectRequest{kCookie, 0, 0}).ReplyBytes(Ok());
             s.Expect(wire::DefectsRequest{kCookie, kRemembered}).Reply(ListOf(true));
         },
         "LIST"},
        {"a viewed page sends no fields",
         "record=7&viewmode=2&reportedby=1&summ=changed&contedit_detail.x=1",
         std::nullopt, [](FakeKorrinServer& s) { ExpectPage(s, Load(7, 1, 0, 2)); },
         "DEFECT record=7 tab=1 entry=1 event=0 mode=2"},
        {"an event button opens the new event page",
         "record=7&viewmode=1&reportedby=1&listaction_fix.x=1",
         Update(7, 1, 1, 2),
         [](FakeKorrinServer& s) {
             // The button listaction_fix sends type 3 for a list of records, here just record 7.
             // The new event has no number yet, so the page shows event=0 although the form's
             // shown event was 3.
             wire::AddDefectActionReply reply;
             reply.recordIds = {7};
             reply.fields.eventType = 3;
             s.Expect(wire::AddDefectActionRequest{kCookie, 3, {7}}).Reply(reply);
         },
         "FIX record=7 mode=0 back=1 next=ContEditDefect tab=2 entry=1 event=0"},
        {"Edit Details opens the shown event",
         "record=7&viewmode=1&reportedby=1&contedit_editdefectaction=Edit+Details",
         Update(7, 1, 1, 2),
         [](FakeKorrinServer& s) {
             // The request names event 3 but no type, because the form does not know it. Type 8
             // comes from this reply and leads to the comment template, so a gateway that guessed
             // the type from the form would fail here.
             wire::EditDefectActionReply reply;
             reply.fields.eventType = 8;
             s.Expect(wire::EditDefectActionRequest{kCookie, 7, 1, 3}).Reply(reply);
         },
         "COMMENT record=7 mode=1 back=1 next=ContEditDefect tab=2 entry=1 event=3"},
        {"deleting the shown event shows the page without one",
         "record=7&viewmode=1&reportedby=1&contedit_deletedefectaction=Delete+Fix",
         Update(7, 1, 1, 2),
         [](FakeKorrinServer& s) {
             s.Expect(wire::DeleteDefectActionRequest{kCookie, 7, 3})
                 .Reply(wire::DeleteDefectActionReply{});
             // The load must not ask for event 3 again, as it has just been deleted. The tab stays
             // at 2.
             ExpectPage(s, Load(7, 1, 0, 1));
         },
         "DEFECT record=7 tab=2 entry=1 event=0 mode=1"},
        {"another report is shown from the list",
         "record=7&viewmode=1&reportedby=1&rpbl=2&ChangeReportedBy=Show",
         Update(7, 1, 1, 2), [](FakeKorrinServer& s) { ExpectPage(s, Load(7, 2, 3, 1)); },
         "DEFECT record=7 tab=2 entry=2 event=3 mode=1"},
        {"without the list the shown report stays",
         "record=7&viewmode=1&reportedby=4&ChangeReportedBy=Show",
         Update(7, 1, 4, 2), [](FakeKorrinServer& s) { ExpectPage(s, Load(7, 4, 3, 1)); },
         "DEFECT record=7 tab=2 entry=4 event=3 mode=1"},
        {"a new report shows the entry the server made",
         "record=7&viewmode=1&reportedby=1&rpbl=2&contedit_newreport.x=1",
         Update(7, 1, 1, 2),
         [](FakeKorrinServer& s) {
             // The update went with entry 1, the report whose fields were on the page, while this
             // request takes entry 2 from the list field rpbl. The page then follows the server's
             // answer, 3, rather than either number from the form.
             s.Expect(wire::AddReportedByRequest{kCookie, 7, 2}).Reply(wire::EntryNumberReply{3});
             ExpectPage(s, Load(7, 3, 3, 1));
         },
         "DEFECT record=7 tab=2 entry=3 event=3 mode=1"},
        {"a new report without the list",
         "record=7&viewmode=1&reportedby=4&contedit_newreport.x=1",
         Update(7, 1, 4, 2),
         [](FakeKorrinServer& s) {
             // With no rpbl in the form the shown entry, 4, takes its place, and the reply's 5 is
             // the entry loaded.
             s.Expect(wire::AddReportedByRequest{kCookie, 7, 4}).Reply(wire::EntryNumberReply{5});
             ExpectPage(s, Load(7, 5, 3, 1));
         },
         "DEFECT record=7 tab=2 entry=5 event=3 mode=1"},
        {"removing a report shows the entry the server names",
         "record=7&viewmode=1&reportedby=1&rpbl=2&contedit_removereport.x=1",
         Update(7, 1, 1, 2),
         [](FakeKorrinServer& s) {
             // The removed entry is the one chosen in rpbl, not the shown one. The server's
             // answer, 1, decides which entry is loaded next.
             s.Expect(wire::RemoveReportedByRequest{kCookie, 7, 2}).Reply(wire::EntryNumberReply{1});
             ExpectPage(s, Load(7, 1, 3, 1));
         },
         "DEFECT record=7 tab=2 entry=1 event=3 mode=1"},
        {"removing a report without the list",
         "record=7&viewmode=1&reportedby=3&contedit_removereport.x=1",
         Update(7, 1, 3, 2),
         [](FakeKorrinServer& s) {
             // The shown entry 3 is removed itself here, so the page must move to the 2 the server
             // names; loading 3 again would ask for an entry that is gone.
             s.Expect(wire::RemoveReportedByRequest{kCookie, 7, 3}).Reply(wire::EntryNumberReply{2});
             ExpectPage(s, Load(7, 2, 3, 1));
         },
         "DEFECT record=7 tab=2 entry=2 event=3 mode=1"},
        {"two users added to the notification list go as one text",
         "record=7&viewmode=1&reportedby=1&aval=5&aval=12&contedit_add=Add",
         Update(7, 1, 1, 2),
         [](FakeKorrinServer& s) {
             // The repeated field aval=5 and aval=12 is joined with a comma to 5,12, which makes
             // four bytes: length 04 00, then 35 2C 31 32. Afterwards the same tab, entry and
             // event are shown again.
             s.ExpectBytes(ParseHexText("D3 76 ED 30 00 04 00 35 2C 31 32")).ReplyBytes(Ok());
             ExpectPage(s, Load(7, 1, 3, 1));
         },
         "DEFECT record=7 tab=2 entry=1 event=3 mode=1"},
        {"users removed from the notification list",
         "record=7&viewmode=1&reportedby=1&ntfy=9&aval=5&contedit_remove=Remove",
         Update(7, 1, 1, 2),
         [](FakeKorrinServer& s) {
             // Remove reads ntfy and Add reads aval. The form holds both, and the one byte sent,
             // 39, is the 9 from ntfy; the 5 in aval is ignored.
             s.ExpectBytes(ParseHexText("D4 76 ED 30 00 01 00 39")).ReplyBytes(Ok());
             ExpectPage(s, Load(7, 1, 3, 1));
         },
         "DEFECT record=7 tab=2 entry=1 event=3 mode=1"},
        {"Add with no user chosen makes no page",
         "record=7&viewmode=1&reportedby=1&ntfy=9&contedit_add=Add",
         Update(7, 1, 1, 2), [](FakeKorrinServer&) {}, nullptr},
        {"no button makes no page",
         "record=7&viewmode=1&reportedby=1",
         Update(7, 1, 1, 2), [](FakeKorrinServer&) {}, nullptr},
    };
    // The site is shared by the cases, while each case gets a server of its own, so exchanges left
    // over from one case cannot satisfy the next.
    FormSite site;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKorrinServer server;
        if (c.update) server.Expect(*c.update).ReplyBytes(Ok());
        c.script(server);
        // The common state comes before the case's fields. Where a name is repeated the first
        // value counts, so a case cannot override subview or history through its form text.
        const std::string page = site.Run(
            std::string("command=ContEditDefect&cookie=0030ed76&subview=2&history=3&") + c.form,
            &server);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(page, c.page != nullptr ? std::string(c.page) : CGatewayApp::BareErrorPage(""));
    }
}

// The state fields are checked before a connection is made, while a failed exchange ends the
// command at that point. The error number tells the two kinds of failure apart.
TEST(GatewayDefectFormTest, MissingStateOrFailedExchangesShowTheirErrorPage) {
    FormSite site;
    // The first five queries leave out one state field each: cookie, record, history, subview,
    // viewmode. The last two show that an empty value counts as missing, and that a later record=7
    // does not make up for an empty first one.
    const char* const missing[] = {
        "command=ContEditDefect&record=7&history=0&subview=1&viewmode=1&OKBtn=Save",
        "command=ContEditDefect&cookie=0030ed76&history=0&subview=1&viewmode=1&OKBtn=Save",
        "command=ContEditDefect&cookie=0030ed76&record=7&subview=1&viewmode=1&OKBtn=Save",
        "command=ContEditDefect&cookie=0030ed76&record=7&history=0&viewmode=1&OKBtn=Save",
        "command=ContEditDefect&cookie=0030ed76&record=7&history=0&subview=1&OKBtn=Save",
        "command=ContEditDefect&cookie=0030ed76&record=7&history=0&subview=1&viewmode=&OKBtn=Save",
        "command=ContEditDefect&cookie=0030ed76&record=&history=0&subview=1&viewmode=1&record=7",
    };
    for (const char* query : missing) {
        // Starting at 99 makes sure that the 0 expected below was written by the run and is not
        // just the initial value.
        size_t connections = 99;
        EXPECT_EQ(site.Run(query, nullptr, &connections), site.ErrorPage(10)) << query;
        EXPECT_EQ(connections, 0u) << query;
    }

    // This state is complete, with tab 1 and no event, so the errors in the blocks below come from
    // the exchanges alone.
    const std::string state = "command=ContEditDefect&cookie=0030ed76&record=7&history=0&subview=1"
                              "&viewmode=1&reportedby=1";
    {  // A refused update stops the button.
        FakeKorrinServer server;
        server.Expect(Update(7, 1, 1, 1)).ReplyStatus(WireStatus::SecurityError);
        size_t connections = 0;
        EXPECT_EQ(site.Run(state + "&OKBtn=Save", &server, &connections), site.ErrorPage(5));
        EXPECT_EQ(server.Finish(), "");
        // One connection means that the save was not tried after the refused update; going on
        // would save the defect without the fields just typed.
        EXPECT_EQ(connections, 1u);
    }
    {  // A refused save shows its status, the defect stays open.
        FakeKorrinServer server;
        server.Expect(Update(7, 1, 1, 1)).ReplyBytes(Ok());
        // The update succeeded, so the error page has to come from the save: DatabaseError gives
        // 11, where SecurityError above gave 5.
        server.Expect(wire::SaveEditDefectRequest{kCookie, 7, 1}).ReplyStatus(WireStatus::DatabaseError);
        EXPECT_EQ(site.Run(state + "&OKBtn=Save", &server), site.ErrorPage(11));
        EXPECT_EQ(server.Finish(), "");
    }
    {  // An entry number that does not come is a broken reply.
        FakeKorrinServer server;
        server.Expect(Update(7, 1, 1, 1)).ReplyBytes(Ok());
        // The status says success, but the entry number that should follow is absent. The gateway
        // must not load a page with a made-up entry, so it stops with error 9.
        server.Expect(wire::AddReportedByRequest{kCookie, 7, 1}).ReplyBytes(Ok());
        EXPECT_EQ(site.Run(state + "&contedit_newreport.x=1", &server), site.ErrorPage(9));
        EXPECT_EQ(server.Finish(), "");
    }
    {  // A refused cancel.
        FakeKorrinServer server;
        // Cancel is the first exchange expected, with no update before it, also when the server
        // then refuses it.
        server.Expect(wire::CancelEditDefectRequest{kCookie, 7, 1}).ReplyStatus(WireStatus::OtherError);
        EXPECT_EQ(site.Run(state + "&CancelBtn=Cancel", &server), site.ErrorPage(255));
        EXPECT_EQ(server.Finish(), "");
    }
}

// The values that both forms send for their tags: as the project stores texts, taken as typed,
// in the table's order, cut to what a field holds at a character boundary.
TEST(GatewayDefectFormTest, TagValuesGoAsStoredTexts) {
    // The value and its form text are built side by side: each step adds one character of two
    // UTF-8 bytes, written in the form as two percent codes.
    std::string longValue;
    std::string longForm;
    for (int i = 0; i < 16384; ++i) {
        longValue += "\xC3\xA9";
        longForm += "%C3%A9";
    }
    // A cut at exactly 32767 bytes would keep the first byte of the last character without its
    // second. Stopping at 32766 leaves 16383 whole characters.
    longValue.resize(32766);  // 32768 bytes of two-byte characters, cut below 32767
    // In the first case a, LF, b, CR LF, CR, c becomes a, CR, b, CR, CR, c: the pair shrinks to
    // one CR and the lone CR stays. In the third the form starts with WORK but DNUM goes first,
    // and xyzw is dropped because it is no known tag.
    const struct {
        const char* name;
        std::string form;
        wire::TaggedRecord sent;
    } cases[] = {
        {"CR LF and a lone LF become CR", "desc=x%0D%0Ay&WORK=a%0Ab%0D%0A%0Dc",
         Tags({{"DESC", "x\ry"}, {"WORK", "a\rb\r\rc"}})},
        {"entities go as typed", "summ=%26lt%3Bb%26gt%3B", Tags({{"SUMM", "&lt;b&gt;"}})},
        {"table order, names in any case, empty values too", "WORK=w&Dnum=5&summ=&xyzw=1",
         Tags({{"DNUM", "5"}, {"SUMM", ""}, {"WORK", "w"}})},
        {"the first value", "SUMM=a&summ=b", Tags({{"SUMM", "a"}})},
        {"a value above what a field holds", "DESC=" + longForm, Tags({{"DESC", longValue}})},
    };
    FormSite site;
    // This replaces the state template from FormSite, as the tags sent matter here and not the
    // page's state.
    site.Template("knweb_editdefect.htm", "ADDED");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKorrinServer server;
        // Both commands are checked against the same tags on one server, first the update of
        // ContEditDefect, then the request of AddDefect, so the two forms cannot drift apart in
        // how they convert values.
        server.Expect(Update(7, 1, 1, 1, c.sent)).ReplyBytes(Ok());
        server.Expect(wire::AddDefectRequest{kCookie, c.sent}).Reply(wire::AddDefectReply{kCookie});
        // The result is left unchecked because the query names no button: the fields are sent and
        // no page is made, as the button cases above verify.
        site.Run("command=ContEditDefect&cookie=0030ed76&record=7&history=0&subview=1&viewmode=1&" +
                     c.form,
                 &server);
        EXPECT_EQ(site.Run("command=AddDefect&cookie=0030ed76&" + c.form, &server), "ADDED");
        EXPECT_EQ(server.Finish(), "");
    }
}

TEST(GatewayDefectFormTest, AddDefectSendsOneExchangeAndFillsTitleCookieAndLinks) {
    FormSite site;
    // The template mixes names that AddDefect fills with names it leaves standing, and repeats two
    // in lower case to show that case does not matter.
    site.Template("knweb_editdefect.htm",
                  "%TITL%|%COOK%|%CGIB%|%SUMM%|%RNUM%|%DESC%|%LOCK%|%titl%|%cook%");
    FakeKorrinServer server;
    // The typed CR LF counts as one byte after conversion, so the length is 03 00 for x, CR, y.
    // The reply's cookie ends in 77 and the request's in 76, so the page shows whether the new
    // cookie was taken over.
    server.ExpectBytes(ParseHexText("08 76 ED 30 00 2A 2A 2A 2A 44 45 53 43 03 00 78 0D 79 "
                                    "2A 2A 2A 2A"))
        .Reply(wire::AddDefectReply{0x0030ED77});
    const std::string page = site.Run("command=AddDefect&cookie=0030ed76&desc=x%0D%0Ay", &server);
    EXPECT_EQ(server.Finish(), "");
    // The unfilled placeholders stay in the text as they are; they are not replaced by empty
    // values.
    EXPECT_EQ(page, "Add DEFECT|0030ed77|/cgi-bin/kncgi|%SUMM%|%RNUM%|%DESC%|%LOCK%|Add DEFECT|0030ed77");
}

TEST(GatewayDefectFormTest, AddDefectFailures) {
    FormSite site;
    {  // No cookie: no exchange.
        // A missing cookie gives error 2 here, while ContEditDefect answers 10 for it.
        size_t connections = 99;
        EXPECT_EQ(site.Run("command=AddDefect&summ=a", nullptr, &connections), site.ErrorPage(2));
        EXPECT_EQ(connections, 0u);
    }
    // The status does not choose the page for AddDefect: all three lead to error 10, unlike the
    // buttons of ContEditDefect, where the refusals above have different numbers.
    for (const WireStatus status : {WireStatus::SecurityError, WireStatus::NotLoggedIn,
                                    WireStatus::DatabaseError}) {
        FakeKorrinServer server;
        server.Expect(wire::AddDefectRequest{kCookie, Tags({{"SUMM", "a"}})}).ReplyStatus(status);
        EXPECT_EQ(site.Run("command=AddDefect&cookie=0030ed76&summ=a", &server), site.ErrorPage(10));
        EXPECT_EQ(server.Finish(), "");
    }
    {  // A reply that ends before its status is a failure of the server too.
        FakeKorrinServer server;
        // No tag is in the query, yet the exchange is still made, with an empty record. The server
        // then closes without sending even the status byte.
        server.Expect(wire::AddDefectRequest{kCookie, Tags({})}).Close();
        EXPECT_EQ(site.Run("command=AddDefect&cookie=0030ed76", &server), site.ErrorPage(10));
        EXPECT_EQ(server.Finish(), "");
    }
    {  // The template cannot be read.
        FakeKorrinServer server;
        server.Expect(wire::AddDefectRequest{kCookie, Tags({})}).Reply(wire::AddDefectReply{kCookie});
        // The file is removed after the site has been set up and before the run. The exchange is
        // still expected, so the defect has been added on the server although the page cannot be
        // shown.
        std::filesystem::remove(site.Forms() + "knweb_editdefect.htm");
        const std::string page = site.Run("command=AddDefect&cookie=0030ed76", &server);
        EXPECT_EQ(server.Finish(), "");
        // The check looks for the fixed part of the message only, and prints the whole page if it
        // is absent.
        EXPECT_NE(page.find("Could not find page to return: "), std::string::npos) << page;
    }
}

}  // namespace
