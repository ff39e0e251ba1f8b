// The report pages against a scripted server: what the page of each report type shows of a
// LoadEditReport reply, the exchanges and page each button of a posted report page leads to,
// AddReport's bytes, the new-report page, running definitions into a page, the forms refused
// before anything is sent, and the installed templates filled whole.
#include <filesystem>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/GatewayApp.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "tests/gateway/ScriptedSite.h"
#include "wire/ByteStream.h"
#include "wire/ListMessages.h"
#include "wire/ReportMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;
using Bytes = FakeKorrinServer::Bytes;
using Code = wire::WireCommandCode;
using Fields = std::vector<std::pair<const char*, std::string>>;

// Small templates that show what the page was filled with; each snippet names its type.
class ReportSite : public ScriptedSite {
public:
    // Template puts a file under Forms(), so a test can call it again with the same name to swap
    // in a shorter page, or delete the file to play a missing template.
    ReportSite() : ScriptedSite(kUrl) {
        // NAME, TTLE and TITL stand twice on purpose, so a fill that stopped at the first
        // occurrence would leave a placeholder in the compared page. The bars keep empty values
        // visible: an empty LOCK reads as "lock=|".
        Template("knweb_editreport.htm",
                 "%TITL%|%NAME%,%NAME%|%SHAR%|%TTLE%,%TTLE%|rec=%RNUM% type=%RTYP% mode=%MODE%|"
                 "%PVBT%%NXBT%[%VIEW%]|lock=%LOCK%|%CLBT%|%OKBT%|%COOK% %CGIB%|%TITL%");
        Template("detailrptview.snip", "DETAIL %WHAT%|%FILT%|%RADO%|%LIST%|%PGBK%");
        Template("distribrptview.snip",
                 "DIST %BUT1%,%BUT2%,%BUT3%|%POP1%|%POP2%|%POP3%|%FROM%-%THRU%,%FROM%|%TOTL%,%TOTL%");
        Template("listrptview.snip", "LIST %WHAT%|%FILT%|%GRID%|%AVAL%|%INCL%");
        // BUT3 has no value on a trend page, so the expected text keeps %BUT3% as it stands. This
        // shows that a placeholder the type doesn't know is left alone, not blanked.
        Template("trendrptview.snip", "TREND %BUT1%,%BUT2%,%BUT3%|%POP1%|%POP2%|%PERI%|%FROM%-%THRU%|%TOTL%");
        Template("knweb_newreport.htm", "NEW %COOK% %CGIB%");
        Template("knweb_report.htm", "WINDOW %COOK% %CGIB%|%BODY%");
        Template("knweb_runreport.htm", "RUN %COOK%|%BODY%");
        // There is no placeholder here: the text only proves that a request ended on the report
        // list, whose own filling is not the subject of these tests.
        Template("knweb_reports.htm", "LIST rprt");
    }
};

// A reply that is nothing but the status byte 0, for the commands that return no data.
Bytes Ok() { return {0}; }

// The bytes the gateway must send to load a report page. Mode is 0 for add, 1 for edit and 2 for
// view, and an add uses record 0. Mind the argument order: mode comes before type here, while
// Update takes the type first.
Bytes LoadRequest(uint32_t record, uint8_t mode, uint16_t type) {
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(Code::LoadEditReport));
    wire::LoadReportRequest{kCookie, record, mode, type}.Encode(sink);
    return sink.Take();
}

// The update a posted page must lead to. The fields are encoded in the order given and compared as
// bytes, so a caller has to list the tags in exactly the order the gateway sends them.
Bytes Update(uint32_t record, uint16_t type, uint8_t mode, const Fields& fields) {
    wire::UpdateReportRequest update;
    update.cookie = kCookie;
    update.recordId = record;
    update.reportType = type;
    update.mode = mode;
    for (const auto& [tag, value] : fields) {
        update.record.fields.push_back({wire::WireFourCharCode(tag), value});
    }
    return FakeKorrinServer::EncodeRequest(update);
}

// One encoder serves both item commands, AddReportItem and RemoveReportItem, which differ in the
// code byte alone. The value is the field's number, already parsed, not the text the form posted.
Bytes ItemRequest(Code code, uint16_t type, uint32_t value) {
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(code));
    wire::ReportItemRequest{kCookie, type, value}.Encode(sink);
    return sink.Take();
}

// The order and the repeats of the ids are kept, so a test can demand {2, 5, 2} and notice if the
// gateway sorts or drops duplicates.
Bytes RunRequest(std::vector<uint32_t> ids) {
    return FakeKorrinServer::EncodeRequest(wire::RunReportRequest{kCookie, std::move(ids)});
}

// Options as the page shows them.
std::string Option(uint32_t id, const std::string& text, bool selected = false) {
    // The text goes in as it is, so callers pass it already escaped, such as "&lt;Open&gt;" for a
    // reply text of "<Open>". Each option ends in a lone CR, which is part of what is compared.
    return "<option value=" + std::to_string(id) + (selected ? " selected" : "") + ">" + text +
           "</option>\r";
}

// Entries are pairs of id and text; the selected one is named once by its id, in contrast to
// Flagged, where every entry carries its own mark.
wire::OptionList Options(uint32_t selected, std::vector<wire::OptionList::Entry> entries) {
    wire::OptionList list;
    list.selectedId = selected;
    list.entries = std::move(entries);
    return list;
}

// Entries are id, flag and text. In a detail report's items a flag of 1 marks a chosen record: {2,
// 1, "bob"} shows as a selected option and {1, 0, "alice"} as a plain one.
wire::FlaggedOptionList Flagged(std::vector<wire::FlaggedOptionList::Entry> entries) {
    wire::FlaggedOptionList list;
    list.entries = std::move(entries);
    return list;
}

// A reply of each type, with texts that need escaping.
wire::ReportPageReply Reply(uint16_t type) {
    // The head is the same for all types and only the part belonging to the type is filled. The
    // in-use flag keeps its default, so a page made from this reply is not locked unless the test
    // sets it.
    wire::ReportPageReply reply;
    reply.reportType = type;
    reply.name = "By <type>";
    reply.share = wire::kShareOwnShared;
    reply.title = "Bugs & \"fixes\"";
    // The text sent for subject 1 is "Defects", yet the pages are expected to show "DEFECTS"; the
    // other subjects appear with the text of the reply.
    const wire::OptionList subjects =
        Options(1, {{1, "Defects"}, {2, "Users"}, {5, "Customers"}});
    switch (type) {
        case wire::kDetailReport:
            reply.detail.subject = subjects;
            // With this flag set the page offers the filter select and leaves the radios and the
            // item list empty. Cleared, it turns that round.
            reply.detail.defects = 1;
            reply.detail.filter = Options(3, {{0, "Not Filtered"}, {3, "<Open>"}});
            reply.detail.pageBreak = 1;
            break;
        case wire::kListReport:
            reply.list.subject = subjects;
            // Subject 2 with the defects flag off makes the filter part of the list page empty,
            // which is why its expected view has two bars in a row.
            reply.list.subject.selectedId = 2;
            reply.list.defects = 0;
            reply.list.gridLines = 1;
            reply.list.available = Flagged({{1, 0, "Name"}, {8, 0, "e-mail Type"}});
            // The chosen fields repeat the available ones in reverse order, so the test fails if
            // the page sorts them or mixes up the two lists.
            reply.list.chosen = Flagged({{8, 0, "e-mail Type"}, {1, 0, "Name"}});
            break;
        // Distribution and trend reports share the tabular part. The reply fills the fields of
        // both: the distribution page shows the field select and the trend page the period select,
        // each ignoring the other's.
        default:
            // The value 2 checks the second of the report-on buttons, hence ",CHECKED," in the
            // expected views.
            reply.tabular.reportOn = 2;
            reply.tabular.statuses = Options(1, {{1, "Open"}, {2, "Assigned"}});
            reply.tabular.breakdown = Options(2, {{1, "Status"}, {2, "Type"}});
            reply.tabular.field = Options(4, {{1, "Type"}, {4, "Component"}});
            reply.tabular.period = Options(3, {{1, "Days"}, {3, "Months"}});
            // The end of the period is left empty, so the pages show "01/02/26-" with nothing
            // after the dash.
            reply.tabular.periodStart = "01/02/26";
            reply.tabular.totals = 1;
            break;
    }
    return reply;
}

// Encode writes the reply without a status, so the success byte 0 has to be put in front, as the
// gateway reads it first.
Bytes ReplyBytes(const wire::ReportPageReply& reply) {
    wire::ByteSink sink;
    sink.WriteU8(0);
    reply.Encode(sink);
    return sink.Take();
}

// The edit button of the report list with one checked row. It ends in "SEL01=" so that a test
// appends the record number, as in kEditReport + "7".
const std::string kEditReport = "command=ReportListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=";

// ---------------------------------------------------------------------------------------------
// The page of each type

TEST(GatewayReportPagesTest, EachTypeFillsItsPageFromTheReply) {
    ReportSite site;
    const std::string cancel = kCancelButton;
    const std::string save = kSaveButton;
    // This is the stretch of the page from the names to the titles, equal for all four types. It
    // holds the escaped forms of the reply's angle brackets, ampersand and quotes.
    const std::string head = "|By &lt;type&gt;,By &lt;type&gt;|<INPUT TYPE=CHECKBOX VALUE=1 NAME=shar "
                             "CHECKED> Share|Bugs &amp; &quot;fixes&quot;,Bugs &amp; &quot;fixes&quot;|";
    // The first two selects, statuses and breakdown, with their closing bars; they look the same
    // on the distribution and the trend page.
    const std::string tabular =
        Option(1, "Open", true) + Option(2, "Assigned") + "|" + Option(1, "Status") +
        Option(2, "Type", true) + "|";
    // Each view follows its snippet from bar to bar. In the detail view, for instance,
    // "|||CHECKED" is the end of the filter, an empty RADO and an empty LIST, then the page break
    // box.
    const struct {
        uint16_t type;
        const char* title;
        std::string view;
    } cases[] = {
        {1, "Edit  Detail Report",
         "DETAIL " + Option(1, "DEFECTS", true) + Option(2, "Users") + Option(5, "Customers") +
             "|Filter: <SELECT name=filt size=1>" + Option(0, "Not Filtered") +
             Option(3, "&lt;Open&gt;", true) + "</SELECT>|||CHECKED"},
        {2, "Edit  Distribution Report",
         "DIST ,CHECKED,|" + tabular + Option(1, "Type") + Option(4, "Component", true) +
             "|01/02/26-,01/02/26|CHECKED,CHECKED"},
        {3, "Edit  List Report",
         "LIST " + Option(1, "DEFECTS") + Option(2, "Users", true) + Option(5, "Customers") +
             "||CHECKED|" + Option(1, "Name") + Option(8, "e-mail Type") + "|" +
             Option(8, "e-mail Type") + Option(1, "Name")},
        {4, "Edit  Trend Report",
         "TREND ,CHECKED,%BUT3%|" + tabular + Option(1, "Days") + Option(3, "Months", true) +
             "|01/02/26-|CHECKED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        FakeKorrinServer server;
        // The list's edit button asks for a detail report; the reply's type counts.
        server.ExpectBytes(LoadRequest(7, 1, 1)).ReplyBytes(ReplyBytes(Reply(c.type)));
        // Every case sends the same query; what varies is the type in the scripted reply.
        const std::string page = site.Run(kEditReport + "7", server);
        EXPECT_EQ(server.Finish(), "");
        // The type in the page is the reply's, although the request said 1. PVBT and NXBT vanish
        // without a trace, so the bracket of the view follows the bar directly, and the lock text
        // is empty because nobody holds the definition.
        EXPECT_EQ(page, std::string(c.title) + head + "rec=7 type=" + std::to_string(c.type) +
                            " mode=1|[" + c.view + "]|lock=|" + cancel + "|" + save +
                            "|0030ed76 /cgi-bin/kncgi|" + c.title);
    }
}

// Share states 0 and 1 give a checkbox the user can change. The other two values tried, 0xFFFF and
// 3, give a hidden field instead, which still posts shar=1 whatever the user does.
TEST(GatewayReportPagesTest, SharingBoxByTheShareState) {
    ReportSite site;
    site.Template("knweb_editreport.htm", "%SHAR%|%SHAR%");
    const struct {
        uint16_t share;
        const char* box;
    } cases[] = {
        {1, "<INPUT TYPE=CHECKBOX VALUE=1 NAME=shar CHECKED> Share"},
        {0, "<INPUT TYPE=CHECKBOX VALUE=1 NAME=shar> Share"},
        {0xFFFF, "<INPUT TYPE=HIDDEN VALUE=1 NAME=shar>"},
        {3, "<INPUT TYPE=HIDDEN VALUE=1 NAME=shar>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        // Any type would do, as the share state belongs to the common head of the reply.
        wire::ReportPageReply reply = Reply(2);
        reply.share = c.share;
        FakeKorrinServer server;
        server.ExpectBytes(LoadRequest(7, 1, 1)).ReplyBytes(ReplyBytes(reply));
        EXPECT_EQ(site.Run(kEditReport + "7", server), std::string(c.box) + "|" + c.box);
        EXPECT_EQ(server.Finish(), "");
    }
}

// A detail report on another subject: the All and Selected radios by the all-items flag, and the
// records in one select of the page's own, chosen ones selected.
TEST(GatewayReportPagesTest, DetailItemsShowAsRadiosAndOneSelect) {
    ReportSite site;
    // WHAT is left out so that the expected text can start right at the bracket of the view, with
    // the empty filter first.
    site.Template("detailrptview.snip", "%FILT%|%RADO%|%LIST%|%PGBK%");
    const std::string select = "<SELECT name=LIST size=8 multiple>" + Option(1, "alice") +
                               Option(2, "&lt;b&gt;ob", true) + "</SELECT>";
    // The posted radio value runs opposite to the reply's flag: allItems 1 checks the radio with
    // value 0 (All), and allItems 0 checks the one with value 1 (Selected).
    const struct {
        uint16_t allItems;
        std::string radios;
    } cases[] = {
        {1, "<input type=radio value=0 name=ALLI CHECKED>All Users &amp; co<br>"
            "<input type=radio value=1 name=ALLI>Selected Users &amp; co<br>"},
        {0, "<input type=radio value=0 name=ALLI>All Users &amp; co<br>"
            "<input type=radio value=1 name=ALLI CHECKED>Selected Users &amp; co<br>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allItems);
        wire::ReportPageReply reply = Reply(1);
        reply.detail.subject.selectedId = 2;
        reply.detail.defects = 0;
        reply.detail.allItems = c.allItems;
        // The ampersand checks that the subject's name is escaped in both radio labels.
        reply.detail.kindText = "Users & co";
        reply.detail.items = Flagged({{1, 0, "alice"}, {2, 1, "<b>ob"}});
        reply.detail.pageBreak = 0;
        FakeKorrinServer server;
        server.ExpectBytes(LoadRequest(7, 1, 1)).ReplyBytes(ReplyBytes(reply));
        const std::string page = site.Run(kEditReport + "7", server);
        EXPECT_EQ(server.Finish(), "");
        // The search covers the whole view from bracket to bracket, so it also proves that the
        // filter and the page break are empty for this reply.
        EXPECT_NE(page.find("[|" + c.radios + "|" + select + "|]"), std::string::npos) << page;
        EXPECT_EQ(page.find("%LIST%"), std::string::npos);
    }
}

// The titles by mode; a definition someone else holds shows as a view with Close alone, and
// that Close sends the cancel alone.
TEST(GatewayReportPagesTest, ModesAndADefinitionInUse) {
    ReportSite site;
    // A view page has no cancel button: CLBT goes empty and Close takes the place of Save in OKBT,
    // hence the two bars after the lock text.
    site.Template("knweb_editreport.htm", "%TITL%|mode=%MODE%|lock=%LOCK%|%CLBT%|%OKBT%");
    const std::string cancel = kCancelButton;
    const std::string save = kSaveButton;
    const std::string close = kCloseButton;
    // The list buttons send the record with type 1, as the list doesn't know the type, while
    // NewReportType sends record 0 with the type picked. In the last case edit mode 1 is
    // requested, but the page comes back as mode 2 because the reply says the definition is in
    // use.
    const struct {
        const char* query;
        Bytes load;
        uint8_t inUse;
        std::string page;
    } cases[] = {
        {"command=ReportListAction&cookie=0030ed76&listaction_view.x=1&SEL01=4", LoadRequest(4, 2, 1),
         0, "View  List Report|mode=2|lock=||" + close},
        {"command=ReportListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=4", LoadRequest(4, 1, 1),
         0, "Edit  List Report|mode=1|lock=|" + cancel + "|" + save},
        {"command=NewReportType&cookie=0030ed76&reporttype=3&OKBtn=Next", LoadRequest(0, 0, 3), 0,
         "Add  List Report|mode=0|lock=|" + cancel + "|" + save},
        {"command=ReportListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=4", LoadRequest(4, 1, 1),
         1, "View  List Report|mode=2|lock=In use by: bob &amp; co||" + close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        wire::ReportPageReply reply = Reply(3);
        reply.inUse = c.inUse;
        // The holder is set in all cases, so the first three also show that his name stays off the
        // page unless the in-use flag is set.
        reply.holder = "bob & co";
        FakeKorrinServer server;
        server.ExpectBytes(c.load).ReplyBytes(ReplyBytes(reply));
        EXPECT_EQ(site.Run(c.query, server), c.page);
        EXPECT_EQ(server.Finish(), "");
    }

    // The in-use page posts as a view: its Close cancels without sending the page's fields.
    FakeKorrinServer server;
    // Command 95 is the cancel, sent here with mode 2. No update goes ahead of it, unlike a cancel
    // in mode 0 or 1, so NAME=x from the form must not reach the server.
    server.ExpectBytes(RecordRequest(95, 4, 2)).ReplyBytes(Ok());
    ExpectList(server, wire::kReportTableCode);
    EXPECT_EQ(site.Run("command=ContEditReport&cookie=0030ed76&record=4&reporttype=3&viewmode=2"
                       "&NAME=x&CancelBtn=Close",
                       server),
              "LIST rprt");
    EXPECT_EQ(server.Finish(), "");
}

// A reply that breaks off anywhere, or names a type without fields, never makes a page.
TEST(GatewayReportPagesTest, BrokenRepliesNeverMakeAPage) {
    ReportSite site;
    for (uint16_t type = 1; type <= 4; ++type) {
        const Bytes whole = ReplyBytes(Reply(type));
        // The cuts hit different stages of decoding. Going by the layout written out below, 4
        // bytes stop before the first text, and 12 fall two characters into the name: 1 status, 2,
        // 1, a 2-byte length, 2 for the type, a 2-byte length, then the name. The last cut lacks a
        // single byte.
        for (const size_t keep : {size_t{4}, size_t{12}, whole.size() / 2, whole.size() - 1}) {
            SCOPED_TRACE(std::to_string(type) + " cut at " + std::to_string(keep));
            FakeKorrinServer server;
            // Close ends the connection after the partial bytes, so the missing rest shows as a
            // broken stream. Error page 9 stands for that, whichever field was being read.
            server.ExpectBytes(LoadRequest(7, 1, 1))
                .ReplyBytes(Bytes(whole.begin(), whole.begin() + static_cast<long>(keep)))
                .Close();
            EXPECT_EQ(site.Run(kEditReport + "7", server), site.ErrorPage(9));
            EXPECT_EQ(server.Finish(), "");
        }
    }
    // Written by hand as far as the type and the name, because the type 5 has no part that Reply
    // could fill. It must lead to the same error page 9 as a broken reply.
    wire::ByteSink unknown;
    unknown.WriteU8(0);
    unknown.WriteU16(0);
    unknown.WriteU8(0);
    unknown.WriteString16("");
    unknown.WriteU16(5);
    unknown.WriteString16("name");
    FakeKorrinServer server;
    server.ExpectBytes(LoadRequest(7, 1, 1)).ReplyBytes(unknown.Take());
    EXPECT_EQ(site.Run(kEditReport + "7", server), site.ErrorPage(9));
    EXPECT_EQ(server.Finish(), "");

    // A reply with a proper failure status is a different matter from a broken one: the user sees
    // the page for that status, here 6 for a record not found.
    FakeKorrinServer refused;
    refused.ExpectBytes(LoadRequest(8, 1, 1)).ReplyStatus(WireStatus::RecordNotFound);
    EXPECT_EQ(site.Run(kEditReport + "8", refused), site.ErrorPage(6));
    EXPECT_EQ(refused.Finish(), "");
}

// A missing snippet costs only its part of the page, while a missing page template turns the whole
// answer into error page 13. Both messages name the full path.
TEST(GatewayReportPagesTest, MissingTemplatesAndSnippets) {
    ReportSite site;
    site.Template("knweb_editreport.htm", "%TITL%[%VIEW%]%OKBT%");
    // With the snippet gone the message takes the place of VIEW, and the title and the Save button
    // around it are still filled.
    std::filesystem::remove(site.Forms() + "trendrptview.snip");
    FakeKorrinServer server;
    server.ExpectBytes(LoadRequest(7, 1, 1)).ReplyBytes(ReplyBytes(Reply(4)));
    EXPECT_EQ(site.Run(kEditReport + "7", server),
              "Edit  Trend Report[Could not find subform to return: " + site.Forms() +
                  "trendrptview.snip]" + kSaveButton);
    EXPECT_EQ(server.Finish(), "");

    // Where a script is given, its exchanges must take place even though the template is missing.
    // The new-report page has none: it fails before the permissions request that the same button
    // sends when the template is there.
    const struct {
        const char* name;
        std::string query;
        std::function<void(FakeKorrinServer&)> script;
    } cases[] = {
        {"knweb_editreport.htm", kEditReport + "7",
         [](FakeKorrinServer& s) { s.ExpectBytes(LoadRequest(7, 1, 1)).ReplyBytes(ReplyBytes(Reply(2))); }},
        {"knweb_newreport.htm", "command=ReportListAction&cookie=0030ed76&listaction_add.x=1", nullptr},
        {"knweb_report.htm", "command=RunReport2&SEL01=3&cookie=0030ed76",
         [](FakeKorrinServer& s) {
             s.ExpectBytes(RunRequest({3})).Reply(wire::RunReportReply{0x40, "x"});
         }},
        {"knweb_runreport.htm",
         "command=ReportListAction&cookie=0030ed76&listaction_runreport.x=1&SEL01=3",
         [](FakeKorrinServer& s) {
             s.ExpectBytes(RunRequest({3})).Reply(wire::RunReportReply{0x40, "x"});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a site of its own, since a file removed from a shared one would also be
        // missing in the cases after it.
        ReportSite missing;
        std::filesystem::remove(missing.Forms() + c.name);
        RunScriptedCases(missing, {{c.name, c.query, c.script,
                                    missing.ErrorPage(13, "Could not find page to return: " +
                                                              missing.Forms() + c.name)}});
    }
}

// ---------------------------------------------------------------------------------------------
// The buttons of a posted report page

TEST(GatewayReportPagesTest, EachButtonSendsItsExchangesAndShowsItsPage) {
    // Every button of an editable page first sends the update, so the server has the typed values
    // before it saves, cancels, changes items or loads the page again. Only then comes the command
    // of the button that wins, and a failure at any step ends the sequence with its error page.
    ReportSite site;
    site.Template("knweb_editreport.htm", "%TITL%|rec=%RNUM% mode=%MODE%");
    // Record 4 in mode 1 is an existing definition, record 0 in mode 0 a new one. The cases append
    // their buttons to these two forms.
    const std::string edit =
        "command=ContEditReport&cookie=0030ed76&record=4&viewmode=1&reporttype=3&NAME=N";
    const std::string add =
        "command=ContEditReport&cookie=0030ed76&record=0&viewmode=0&reporttype=3&NAME=N";
    // The same reply serves every reload, so the record and mode on the page can only come from
    // the request side: the reply holds neither in the values set here.
    const Bytes listReply = ReplyBytes(Reply(3));
    // A page without any message, expected when the form names no action that can be carried out.
    // The update has been sent by then all the same.
    const std::string bare = CGatewayApp::BareErrorPage("");
    const struct {
        const char* name;
        std::string query;
        std::function<void(FakeKorrinServer&)> script;
        std::string page;
    } cases[] = {
        {"save an edit: the list", edit + "&OKBtn=Save",
         [&](FakeKorrinServer& s) {
             s.ExpectBytes(Update(4, 3, 1, {{"NAME", "N"}})).ReplyBytes(Ok());
             // Command 94 is the save. It takes only the record and the mode, since the fields
             // went out with the update.
             s.ExpectBytes(RecordRequest(94, 4, 1)).ReplyBytes(Ok());
             ExpectList(s, wire::kReportTableCode);
         },
         "LIST rprt"},
        {"save a new report: an empty add page of its type", add + "&OKBtn=Save",
         [&](FakeKorrinServer& s) {
             s.ExpectBytes(Update(0, 3, 0, {{"NAME", "N"}})).ReplyBytes(Ok());
             s.ExpectBytes(RecordRequest(94, 0, 0)).ReplyBytes(Ok());
             // After saving a new report the gateway opens another add page, and the type it asks
             // for is the one posted by the form, 3.
             s.ExpectBytes(LoadRequest(0, 0, 3)).ReplyBytes(listReply);
         },
         "Add  List Report|rec=0 mode=0"},
        {"cancel a new report: update, cancel, list", add + "&CancelBtn=Cancel",
         [&](FakeKorrinServer& s) {
             // Even a new report that is being dropped is updated first; the cancel with record 0
             // follows.
             s.ExpectBytes(Update(0, 3, 0, {{"NAME", "N"}})).ReplyBytes(Ok());
             s.ExpectBytes(RecordRequest(95, 0, 0)).ReplyBytes(Ok());
             ExpectList(s, wire::kReportTableCode);
         },
         "LIST rprt"},
        {"cancel wins over save", edit + "&OKBtn=Save&CancelBtn=Cancel",
         [&](FakeKorrinServer& s) {
             s.ExpectBytes(Update(4, 3, 1, {{"NAME", "N"}})).ReplyBytes(Ok());
             s.ExpectBytes(RecordRequest(95, 4, 1)).ReplyBytes(Ok());
             ExpectList(s, wire::kReportTableCode);
         },
         "LIST rprt"},
        {"clear wins over cancel and the item buttons", edit + "&CancelBtn=Cancel&contedit_remove=1"
                                                              "&contedit_contains=Show",
         [&](FakeKorrinServer& s) {
             s.ExpectBytes(Update(4, 3, 1, {{"NAME", "N"}})).ReplyBytes(Ok());
             // The command byte is followed by the cookie alone, 0x0030ed76 with its low byte
             // first. The page is then loaded again with the posted type 3, not the type 1 that
             // the list's edit button uses.
             s.ExpectBytes(ParseHexText("C8 76 ED 30 00")).ReplyBytes(Ok());
             s.ExpectBytes(LoadRequest(4, 1, 3)).ReplyBytes(listReply);
         },
         "Edit  List Report|rec=4 mode=1"},
        {"add the first available field", edit + "&aval=8&aval=9&contedit_add=1&OKBtn=Save",
         [&](FakeKorrinServer& s) {
             // The two uses of the field differ: the update carries both values joined as "8,9",
             // whereas the item command takes only the first, 8. The tag goes out in capitals
             // though the form posts "aval", and the Save button in the same form is passed over.
             s.ExpectBytes(Update(4, 3, 1, {{"NAME", "N"}, {"AVAL", "8,9"}})).ReplyBytes(Ok());
             s.ExpectBytes(ItemRequest(Code::AddReportItem, 3, 8)).ReplyBytes(Ok());
             s.ExpectBytes(LoadRequest(4, 1, 3)).ReplyBytes(listReply);
         },
         "Edit  List Report|rec=4 mode=1"},
        {"remove a chosen field", edit + "&incl=0012&contedit_remove=1",
         [&](FakeKorrinServer& s) {
             // The update repeats the text as posted, "0012", while the item command carries the
             // number 12. The leading zeros must not turn it into an octal 10.
             s.ExpectBytes(Update(4, 3, 1, {{"NAME", "N"}, {"INCL", "0012"}})).ReplyBytes(Ok());
             s.ExpectBytes(ItemRequest(Code::RemoveReportItem, 3, 12)).ReplyBytes(Ok());
             s.ExpectBytes(LoadRequest(4, 1, 3)).ReplyBytes(listReply);
         },
         "Edit  List Report|rec=4 mode=1"},
        {"add with no field chosen: the update alone, no page", edit + "&contedit_add=1",
         [&](FakeKorrinServer& s) {
             s.ExpectBytes(Update(4, 3, 1, {{"NAME", "N"}})).ReplyBytes(Ok());
         },
         bare},
        {"no button: the update alone, no page", edit,
         [&](FakeKorrinServer& s) {
             s.ExpectBytes(Update(4, 3, 1, {{"NAME", "N"}})).ReplyBytes(Ok());
         },
         bare},
        {"a refused update stops", edit + "&OKBtn=Save",
         [&](FakeKorrinServer& s) {
             // The save must not follow a refused update, or it would store a definition without
             // the user's changes.
             s.ExpectBytes(Update(4, 3, 1, {{"NAME", "N"}})).ReplyStatus(WireStatus::SecurityError);
         },
         site.ErrorPage(5)},
        {"a refused save shows its status", edit + "&OKBtn=Save",
         [&](FakeKorrinServer& s) {
             s.ExpectBytes(Update(4, 3, 1, {{"NAME", "N"}})).ReplyBytes(Ok());
             s.ExpectBytes(RecordRequest(94, 4, 1)).ReplyStatus(WireStatus::DatabaseError);
         },
         site.ErrorPage(11)},
        {"a refused item shows its status", edit + "&aval=8&contedit_add=1",
         [&](FakeKorrinServer& s) {
             // The update got through, but the refused item ends the request: no reload follows,
             // and the page is that of the item's status, 255.
             s.ExpectBytes(Update(4, 3, 1, {{"NAME", "N"}, {"AVAL", "8"}})).ReplyBytes(Ok());
             s.ExpectBytes(ItemRequest(Code::AddReportItem, 3, 8)).ReplyStatus(WireStatus::OtherError);
         },
         site.ErrorPage(255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKorrinServer server;
        c.script(server);
        EXPECT_EQ(site.Run(c.query, server), c.page);
        EXPECT_EQ(server.Finish(), "");
    }
}

// The update sends the type's own tags, in the type's order, all values of one joined.
TEST(GatewayReportPagesTest, UpdateSendsTheTypesTagsInOrder) {
    ReportSite site;
    // The form is shuffled, mixes the tags of all types and writes one name in small letters. FROM
    // holds a CR LF that must arrive as a single CR, LIST comes twice and is joined to "3,5", and
    // FILT is posted empty, which still sends an empty field rather than none.
    const std::string form =
        "TOTL=1&LIST=3&LIST=5&PERI=2&GRID=1&POP3=4&ttle=T&FILT=&WHAT=2&THRU=x&FROM=a%0D%0Ab"
        "&RPON=2&POP1=1&POP2=3&PGBK=1&ALLI=1&shar=1&NAME=N";
    // Tags a type doesn't use stay behind: POP3 goes out for type 2 but not for 4, PERI for 4 but
    // not for 2. AVAL and INCL are missing under type 3 because the form didn't post them.
    const struct {
        uint16_t type;
        Fields fields;
    } cases[] = {
        {1, {{"NAME", "N"}, {"SHAR", "1"}, {"TTLE", "T"}, {"ALLI", "1"}, {"LIST", "3,5"},
             {"WHAT", "2"}, {"FILT", ""}, {"PGBK", "1"}}},
        {2, {{"NAME", "N"}, {"SHAR", "1"}, {"TTLE", "T"}, {"RPON", "2"}, {"POP1", "1"},
             {"POP2", "3"}, {"POP3", "4"}, {"FROM", "a\rb"}, {"THRU", "x"}, {"TOTL", "1"}}},
        {3, {{"NAME", "N"}, {"SHAR", "1"}, {"TTLE", "T"}, {"WHAT", "2"}, {"FILT", ""},
             {"GRID", "1"}}},
        {4, {{"NAME", "N"}, {"SHAR", "1"}, {"TTLE", "T"}, {"RPON", "2"}, {"POP1", "1"},
             {"POP2", "3"}, {"PERI", "2"}, {"FROM", "a\rb"}, {"THRU", "x"}, {"TOTL", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        FakeKorrinServer server;
        server.ExpectBytes(Update(9, c.type, 1, c.fields)).ReplyBytes(Ok());
        // The form has no button, so the update is the only exchange, and the page that comes back
        // is of no interest here.
        site.Run("command=ContEditReport&cookie=0030ed76&record=9&viewmode=1&reporttype=" +
                     std::to_string(c.type) + "&" + form,
                 server);
        EXPECT_EQ(server.Finish(), "");
    }
}

// Forms that come from no page of this program are refused before anything is sent.
TEST(GatewayReportPagesTest, FormsRefusedBeforeAnythingIsSent) {
    ReportSite site;
    // A valid start of a form, to which most cases add one thing that is wrong.
    const std::string post = "command=ContEditReport&cookie=0030ed76&record=4&viewmode=1";
    // The scripts are null, as no exchange is due. Missing cookies or types give page 2, values
    // that make no sense page 10, and a run without rows page 15. 4294967296 is 2^32, one more
    // than 32 bits hold. "incl=3&incl=-1" fails though no item button is posted, so all values are
    // checked, not just the one an item command would use. With 1000 rows per page the count falls
    // back to 20, and SEL21 is not looked at.
    const std::vector<ScriptedCase> cases = {
        {"report type 5", post + "&reporttype=5&OKBtn=Save", nullptr, site.ErrorPage(10)},
        {"report type 0", post + "&reporttype=0&OKBtn=Save", nullptr, site.ErrorPage(10)},
        {"no view mode", "command=ContEditReport&cookie=0030ed76&record=4&reporttype=3&OKBtn=Save",
         nullptr, site.ErrorPage(10)},
        {"no record", "command=ContEditReport&cookie=0030ed76&viewmode=1&reporttype=3", nullptr,
         site.ErrorPage(10)},
        {"a field that is no number", post + "&reporttype=3&aval=abc&contedit_add=1", nullptr,
         site.ErrorPage(10)},
        {"a field beyond 32 bits", post + "&reporttype=3&incl=4294967296&contedit_remove=1",
         nullptr, site.ErrorPage(10)},
        {"a field of 5000 digits", post + "&reporttype=3&aval=" + std::string(5000, '7') +
                                       "&contedit_add=1",
         nullptr, site.ErrorPage(10)},
        {"a second value that is no number", post + "&reporttype=3&incl=3&incl=-1", nullptr,
         site.ErrorPage(10)},
        {"new report type without a type", "command=NewReportType&cookie=0030ed76&OKBtn=Next",
         nullptr, site.ErrorPage(2)},
        {"new report type without a cookie", "command=NewReportType&reporttype=2&OKBtn=Next",
         nullptr, site.ErrorPage(2)},
        {"new report type without a button", "command=NewReportType&cookie=0030ed76&reporttype=2",
         nullptr, site.ErrorPage(10)},
        {"add report of another type", "command=AddReport&cookie=0030ed76&reporttype=2&NAME=x",
         nullptr, site.ErrorPage(10)},
        {"add report without a cookie", "command=AddReport&NAME=x", nullptr, site.ErrorPage(2)},
        {"run report without a cookie", "command=RunReport2&SEL01=3", nullptr, site.ErrorPage(2)},
        {"run report without a row", "command=RunReport2&cookie=0030ed76", nullptr,
         site.ErrorPage(15, "Please select one more more records by clicking the check boxes in "
                            "the list before clicking the run report button.")},
        {"the list's run button without a row",
         "command=ReportListAction&cookie=0030ed76&listaction_runreport.x=1&SEL01=x", nullptr,
         site.ErrorPage(15, "Please select one more more records by clicking the check boxes in "
                            "the list before clicking the run report button.")},
        {"rows per page outside 1 to 999 count as 20",
         "command=RunReport2&cookie=0030ed76&RecordsPerPage=1000&SEL21=3", nullptr,
         site.ErrorPage(15, "Please select one more more records by clicking the check boxes in "
                            "the list before clicking the run report button.")},
    };
    RunScriptedCases(site, cases);

    // More definitions than the server runs at once.
    std::string many = "command=RunReport2&cookie=0030ed76&RecordsPerPage=200";
    // RecordsPerPage=200 makes the gateway look at all 101 rows; with the fallback of 20 it would
    // see only the first ones and the limit would not be reached.
    for (int row = 1; row <= 101; ++row) {
        char name[8];
        // The names are padded to two digits and grow beyond that: SEL01, SEL99, SEL101. The
        // longest takes six characters and the terminator, which fits the eight bytes.
        std::snprintf(name, sizeof name, "SEL%02d", row);
        many += std::string("&") + name + "=" + std::to_string(row);
    }
    RunScriptedCases(site, {{"101 rows", many, nullptr, site.ErrorPage(10)}});
}

// The steps that lead to a new report: the list's add button shows the page of types, and OK there
// loads an empty definition of the type chosen.
TEST(GatewayReportPagesTest, NewReportTypeAndTheNewReportPage) {
    ReportSite site;
    RunScriptedCases(
        site,
        {
            {"cancel wins: the report list", "command=NewReportType&cookie=0030ed76&reporttype=2"
                                             "&CancelBtn=Cancel&OKBtn=Next",
             [](FakeKorrinServer& s) { ExpectList(s, wire::kReportTableCode); }, "LIST rprt"},
            {"OK: the add page of the type", "command=NewReportType&cookie=0030ed76&reporttype=2&OKBtn=Next",
             [](FakeKorrinServer& s) {
                 // The refusal saves spelling out a page here. A form refused by the gateway would
                 // show page 10 too, so it is the scripted request that proves the type was sent
                 // on.
                 s.ExpectBytes(LoadRequest(0, 0, 2)).ReplyStatus(WireStatus::InvalidParameters);
             },
             site.ErrorPage(10)},
            {"the list's add button: the type page",
             "command=ReportListAction&cookie=0030ed76&listaction_add.x=1",
             [](FakeKorrinServer& s) {
                 // The answer is two bytes of permissions without a status in front; other values,
                 // such as 0x7F 0x00, make the page as well.
                 s.ExpectBytes(ParseHexText("CE 76 ED 30 00")).ReplyBytes({0x00, 0x00});
             },
             "NEW 0030ed76 /cgi-bin/kncgi"},
            {"the permissions refused with a status byte",
             "command=ReportListAction&cookie=0030ed76&listaction_add.x=1",
             [](FakeKorrinServer& s) {
                 // Since a good answer has two bytes, a single byte followed by the end of the
                 // connection is what tells a refusal. The byte is then the status, and page 1 is
                 // shown.
                 s.ExpectBytes(ParseHexText("CE 76 ED 30 00")).ReplyBytes({0x01}).Close();
             },
             site.ErrorPage(1)},
        });
}

// AddReport works apart from the ContEditReport form: it sends one command with the detail
// report's fields and then shows the add page itself, without loading a definition.
TEST(GatewayReportPagesTest, AddReportSendsTheDetailTagsAsPosted) {
    ReportSite site;
    FakeKorrinServer server;
    // The detail tags in their order, each first value as posted: a line end as CR, an entity as
    // typed; a tag of no detail report stays behind.
    server.ExpectBytes(ParseHexText(
                           "63 76 ED 30 00 2A 2A 2A 2A 4E 41 4D 45 03 00 4D 69 6E "
                           "53 48 41 52 01 00 31 54 54 4C 45 07 00 61 0D 26 6C 74 3B 62 "
                           "57 48 41 54 01 00 32 50 47 42 4B 00 00 2A 2A 2A 2A"))
        .ReplyBytes(Ok());
    // The form posts its fields out of order, with WHAT twice and RPON, which a detail report
    // doesn't have. The title "a%0D%0A%26lt%3Bb" becomes a, CR, and the four characters of the
    // entity as typed, then b: seven bytes, with no unescaping beyond the URL encoding.
    const std::string page = site.Run(
        "command=AddReport&cookie=0030ed76&PGBK=&WHAT=2&WHAT=3&TTLE=a%0D%0A%26lt%3Bb&SHAR=1"
        "&RPON=2&NAME=Min",
        server);
    EXPECT_EQ(server.Finish(), "");
    // No reply with report data exists at this point, so only the title, the cookie and the
    // program's address are filled and all other placeholders remain in the page.
    EXPECT_EQ(page, "Add  Detail Report|%NAME%,%NAME%|%SHAR%|%TTLE%,%TTLE%|rec=%RNUM% "
                    "type=%RTYP% mode=%MODE%|%PVBT%%NXBT%[%VIEW%]|lock=%LOCK%|%CLBT%|%OKBT%|"
                    "0030ed76 /cgi-bin/kncgi|Add  Detail Report");

    // Whatever the server answers, a refused add shows error page 10; a server out of reach 8.
    for (const WireStatus status : {WireStatus::SecurityError, WireStatus::DatabaseError}) {
        // Here the status is not passed on to the user: 5 and 11 would be the pages elsewhere, but
        // both end on page 10.
        FakeKorrinServer refused;
        wire::ByteSink sink;
        sink.WriteU8(99);
        // A form without any detail field still sends the command, with an empty record. Type 1 is
        // accepted and so is no type at all, as the last check shows.
        wire::AddRecordRequest{kCookie, {}}.Encode(sink);
        refused.ExpectBytes(sink.Take()).ReplyStatus(status);
        EXPECT_EQ(site.Run("command=AddReport&cookie=0030ed76&reporttype=1", refused), site.ErrorPage(10));
        EXPECT_EQ(refused.Finish(), "");
    }
    EXPECT_EQ(site.Run("command=AddReport&cookie=0030ed76", nullptr), site.ErrorPage(8));
}

// ---------------------------------------------------------------------------------------------
// Running definitions

TEST(GatewayReportPagesTest, RunningPutsTheHtmlInAsSent) {
    ReportSite site;
    // The text holds placeholders that also occur in the page templates, and markup. It must come
    // out unchanged, so the gateway may neither escape it nor run the filling over it after it is
    // put in.
    const std::string html = "<p>%COOK% %BODY% <script>alert(1)</script> &amp;</p>";
    // Scripts a run of exactly these ids in this order, answered with the text above.
    const auto reply = [&](FakeKorrinServer& s, std::vector<uint32_t> ids) {
        s.ExpectBytes(RunRequest(std::move(ids))).Reply(wire::RunReportReply{0x40, html});
    };
    // RunReport2 answers in the report window and the list's button in the run page. The button's
    // case checks rows 1, 3 and 4 with 2, 5 and 2: gaps are skipped and the repeated id is sent
    // twice. It also posts the delete button, which loses to run. An empty result is a page with
    // an empty body, not an error.
    RunScriptedCases(
        site,
        {
            {"the list's link: one definition in the report window",
             "command=RunReport2&SEL01=3&Cookie=0030ed76",
             [&](FakeKorrinServer& s) { reply(s, {3}); },
             "WINDOW 0030ed76 /cgi-bin/kncgi|" + html},
            {"the list's run button: the checked rows in the run page",
             "command=ReportListAction&cookie=0030ed76&listaction_runreport.x=1&listaction_delete.x=1"
             "&SEL01=2&SEL03=5&SEL04=2",
             [&](FakeKorrinServer& s) { reply(s, {2, 5, 2}); }, "RUN 0030ed76|" + html},
            {"an empty run", "command=RunReport2&SEL01=3&cookie=0030ed76",
             [](FakeKorrinServer& s) {
                 s.ExpectBytes(RunRequest({3})).Reply(wire::RunReportReply{0x40, ""});
             },
             "WINDOW 0030ed76 /cgi-bin/kncgi|"},
            {"a refused run", "command=RunReport2&SEL01=3&cookie=0030ed76",
             [](FakeKorrinServer& s) { s.ExpectBytes(RunRequest({3})).ReplyStatus(WireStatus::SecurityError); },
             site.ErrorPage(5)},
            {"a run cut short", "command=RunReport2&SEL01=3&cookie=0030ed76",
             [&](FakeKorrinServer& s) {
                 // Nothing of the HTML received so far may be shown; a reply cut short gives page
                 // 9, as it does for a report page.
                 s.ExpectBytes(RunRequest({3})).ReplyCut(wire::RunReportReply{0x40, html}, 10);
             },
             site.ErrorPage(9)},
        });
}

// ---------------------------------------------------------------------------------------------
// The installed templates

TEST(GatewayReportPagesTest, InstalledTemplatesAreFilledWhole) {
    ReportSite site;
    // Replaces the small templates by the real ones, so from here on the test checks that the
    // templates and the names the gateway fills in agree.
    site.InstallForms();
    // Four letters or digits between percent signs, the form all placeholders have. A plain
    // percentage such as "100%" in the markup doesn't match.
    const std::regex placeholder("%[A-Za-z0-9]{4}%");
    // Shared by all pages of this test: no placeholder may be left, each given text must occur,
    // and the page must pass the markup check.
    const auto check = [&](const std::string& page, const std::vector<std::string>& fields) {
        std::smatch match;
        EXPECT_FALSE(std::regex_search(page, match, placeholder)) << match.str();
        for (const std::string& field : fields) EXPECT_NE(page.find(field), std::string::npos) << field;
        // A missing snippet or template would put this text into the page without leaving a
        // placeholder, so the search above would not notice it.
        EXPECT_EQ(page.find("Could not find"), std::string::npos);
        // The markup check reads a file, so the page is written out first. Each call overwrites
        // the page before it.
        const std::string path = site.Forms() + "page.htm";
        GatewayTestSite::WriteFile(path, page);
        // A fatal failure leaves only this lambda; the remaining pages are still checked.
        ASSERT_NO_FATAL_FAILURE(ExpectTidyPage(path));
    };
    // The names are those the gateway reads when the page is posted back, so a renamed input in a
    // template fails here. Quoted attributes stand in the templates, whereas unquoted ones such as
    // name=filt are written by the gateway.
    const struct {
        uint16_t type;
        bool otherSubject;
        std::vector<std::string> posts;
    } cases[] = {
        {1, false, {"name=\"WHAT\"", "name=filt", "name=\"PGBK\"", "name=\"contedit_contains\""}},
        {1, true, {"name=ALLI", "name=LIST size=8 multiple", "<option value=2 selected>bob</option>"}},
        {2, false, {"name=\"RPON\" value=\"2\" CHECKED", "name=\"POP1\"", "name=\"POP2\"", "name=\"POP3\"",
                    "name=\"FROM\"", "name=\"THRU\"", "name=\"TOTL\" value=\"1\" CHECKED"}},
        {3, false, {"name=\"WHAT\"", "name=\"GRID\" value=\"1\" CHECKED", "name=\"aval\"",
                    "name=\"incl\"", "name=\"contedit_add\"", "name=\"contedit_remove\""}},
        {4, false, {"name=\"RPON\" value=\"2\" CHECKED", "name=\"POP1\"", "name=\"POP2\"",
                    "name=\"PERI\"", "name=\"FROM\"", "name=\"THRU\"", "name=\"TOTL\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.otherSubject ? " users" : ""));
        wire::ReportPageReply reply = Reply(c.type);
        if (c.otherSubject) {
            // The selected subject stays 1 here; clearing the flag alone is enough to bring up the
            // radios and the list in place of the filter.
            reply.detail.defects = 0;
            reply.detail.kindText = "Users";
            reply.detail.items = Flagged({{1, 0, "alice"}, {2, 1, "bob"}});
        }
        FakeKorrinServer server;
        server.ExpectBytes(LoadRequest(7, 1, 1)).ReplyBytes(ReplyBytes(reply));
        const std::string page = site.Run(kEditReport + "7", server);
        EXPECT_EQ(server.Finish(), "");
        // What every editable page must post for the update to work: command, cookie, record, mode
        // and type as hidden values, then the common fields and both buttons.
        std::vector<std::string> fields = {
            "name=\"command\" value=\"ContEditReport\"", "name=\"cookie\" value=\"0030ed76\"",
            "name=\"record\" value=\"7\"", "name=\"viewmode\" value=\"1\"",
            "name=\"reporttype\" value=\"" + std::to_string(c.type) + "\"",
            "name=\"NAME\"", "value=\"By &lt;type&gt;\"", "NAME=shar CHECKED", "name=\"TTLE\"",
            "NAME=CancelBtn VALUE=Cancel", "NAME=OKBtn VALUE=Save"};
        fields.insert(fields.end(), c.posts.begin(), c.posts.end());
        check(page, fields);
    }

    FakeKorrinServer newPage;
    // The first byte is not 0 and must still not be taken for an error status, because a second
    // byte follows.
    newPage.ExpectBytes(ParseHexText("CE 76 ED 30 00")).ReplyBytes({0x7F, 0x00});
    check(site.Run("command=ReportListAction&cookie=0030ed76&listaction_add.x=1", newPage),
          {"name=\"command\" value=\"NewReportType\"", "name=\"reporttype\" value=\"1\"",
           "name=\"reporttype\" value=\"4\"", "name=\"OKBtn\"", "name=\"CancelBtn\""});
    EXPECT_EQ(newPage.Finish(), "");

    // The body is escaped already, as the server sends it, and must be found again character for
    // character.
    const std::string body =
        "<TABLE BORDER=0><TR><TD>By &lt;type&gt;</TD></TR></TABLE>";
    // Both ways of running a definition, as each fills a template of its own.
    for (const char* query : {"command=RunReport2&SEL01=3&cookie=0030ed76",
                              "command=ReportListAction&cookie=0030ed76&listaction_runreport.x=1&SEL01=3"}) {
        SCOPED_TRACE(query);
        FakeKorrinServer run;
        run.ExpectBytes(RunRequest({3})).Reply(wire::RunReportReply{0x40, body});
        check(site.Run(query, run), {body});
        EXPECT_EQ(run.Finish(), "");
    }
}

}  // namespace
