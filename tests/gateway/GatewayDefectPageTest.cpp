// The defect page through the whole gateway run, against a scripted server: the LoadEditDefect
// request each command sends, the page filled from the reply with a template that puts every
// placeholder between bars, the view and in-use pages, the tab shades, the missing form
// variables, snippets and templates, and replies that break off.
#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/ErrorPage.h"
#include "gateway/GatewayApp.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "tests/gateway/GatewayTestSite.h"
#include "wire/DefectMessages.h"
#include "wire/SessionMessages.h"

namespace {

using wire::WireStatus;

// The cookie appears in two forms. Query strings and pages write it as eight lower-case hex
// digits, 0030ed76, while the request carries it low byte first, as 76 ED 30 00. The literal
// queries and byte strings below do not use this constant, so a new value has to be carried into
// them by hand.
constexpr uint32_t kCookie = 0x0030ED76;
constexpr const char* kGatewayUrl = "/cgi-bin/kncgi";

// Every placeholder of the page in the order of its template, the second "%CLBT%" among them.
const std::vector<std::string> kPlaceholders = {
    "TITL", "DNUM", "SUMM", "STAT", "DSPO", "ENTB", "ENTD", "REFR", "TYPE", "PRIO", "PROD",
    "COMP", "SEVR", "DTVW", "HSVW", "WAVW", "NTVW", "DTBG", "HSBG", "WABG", "NTBG", "RNUM",
    "RIDX", "HIDX", "MODE", "SUBV", "PVBT", "NXBT", "ASBT", "ESBT", "FXBT", "VFBT", "CLBT",
    "ROBT", "REBT", "COBT", "VIEW", "NUMR", "RPBL", "ADDB", "RMVB", "FNDB", "FNDD", "FNDV",
    "DESC", "REPR", "STEP", "TCFG", "HWSW", "NUMH", "HISL", "HISD", "HCMD", "WORK", "AVAL",
    "NTFY", "NEXT", "LOCK", "CLBT", "OKBT", "LSTS", "COOK", "CGIB",
};

// With a bar on each side of every placeholder, a value in the wrong place, left empty or not
// filled at all shows in the comparison. The text begins with a bar, TITL, a bar, DNUM, and
// PageValues::Page has to set its bars in the same way.
std::string BarTemplate() {
    std::string text = "|";
    for (const std::string& name : kPlaceholders) text += "%" + name + "%|";
    return text;
}

// A page's values in the order of kPlaceholders; the second "CLBT" is "CLBT2".
class PageValues {
public:
    // Searches the names one by one and adds a missing one with an empty value, so a test can
    // assign to a name without declaring it. The reference points into values_ and holds until
    // another name is added, because the vector may then move its elements; use it at once, as
    // Page() does.
    std::string& operator[](const std::string& name) {
        for (auto& [key, value] : values_) {
            if (key == name) return value;
        }
        values_.emplace_back(name, "");
        return values_.back().second;
    }
    // Walks kPlaceholders and not values_, so the order in which a test sets its values does not
    // matter. A name that was not set prints as nothing between two bars, and a key that matches
    // no placeholder is stored but not printed. It cannot be const, since looking up an unset name
    // adds it.
    std::string Page() {
        std::string page = "|";
        bool secondClose = false;
        for (const std::string& name : kPlaceholders) {
            std::string key = name;
            // CLBT stands twice in the template with different contents: first the event button
            // for closing, later the Cancel button. The flag is still false at the first one,
            // which keeps the key CLBT, and true at the second, which reads CLBT2.
            if (name == "CLBT") {
                if (secondClose) key = "CLBT2";
                secondClose = true;
            }
            page += (*this)[key] + "|";
        }
        return page;
    }

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

// The selection is an id and not a position: Options(5, ...) with the ids 5 and 6 marks the first
// entry. A list without entries, as the component has below, is expected to leave its placeholder
// empty.
wire::OptionList Options(uint32_t selected, std::vector<wire::OptionList::Entry> entries) {
    wire::OptionList list;
    list.selectedId = selected;
    list.entries = std::move(entries);
    return list;
}

// A stored defect with two reports and two events, the first event an assignment.
wire::LoadEditDefectReply DefectReply(bool withEntry = true, bool withEvent = true) {
    // The two flags have to fit the request the reply is queued for: withEntry goes with a report
    // other than 0, withEvent with an event other than 0. The tests that ask for event 0 therefore
    // pass false for the second flag.
    wire::LoadEditDefectReply reply;
    reply.withEntry = withEntry;
    reply.withEvent = withEvent;
    // With this value the page links to the defects list alone; the other seven lists are expected
    // as the plain images of kDisabledListButtons.
    reply.listPermissions = 0x01;
    reply.number = "12";
    // A less-than sign and a placeholder's name in one text. Both percent signs must reach the
    // page as character references, because a bare %COOK% in the summary would look like one of
    // the page's own placeholders and could be filled with the cookie.
    reply.summary = "a<b %COOK%";
    reply.status = "Open, not assigned";
    // This text already holds character references and is expected on the page unchanged, while
    // the bare tags in the type's text below have to come out escaped.
    reply.disposition = Options(0, {{0, "&lt;not set&gt;"}});
    reply.enteredBy = Options(5, {{5, "Alice"}, {6, "Bob"}});
    reply.enteredDate = "12/01/26";
    reply.reference = "r&d";
    reply.type = Options(1, {{1, "<b>t</b>"}});
    reply.priority = Options(2, {{2, "High"}});
    reply.product = Options(3, {{3, "Korrin"}});
    reply.component = Options(0, {});
    reply.severity = Options(4, {{4, "Major"}});
    // 0x85 is 128 + 4 + 1, so bits 0, 2 and 7 are set. Counted along ASBT, ESBT, FXBT, VFBT, CLBT,
    // ROBT, REBT and COBT, these are the first, third and eighth places, which hold buttons; the
    // other five hold disabled images.
    reply.eventButtons = 0x85;  // assign, fix, comment
    reply.reportedBy = {"Alice on 12/01/26", "Bob <b>"};
    reply.entry.foundBy = Options(5, {{5, "Alice"}});
    reply.entry.foundDate = "12/01/26";
    reply.entry.foundVersion = "1.0";
    // A carriage return in a text is expected on the page as a line feed reference. Here it comes
    // first, so that a line end lost from the start of the text would be noticed; the steps below
    // have one in the middle.
    reply.entry.description = "\rfirst & line";
    reply.entry.reproducibility = Options(1, {{1, "Always"}});
    reply.entry.steps = "s\r2";
    reply.entry.testConfig = Options(0, {{0, "User's Test Config"}});
    reply.entry.hardware = "hw";
    reply.history = {"Assign to Alice on 12/02/26; ", "Fix by Bob; <i>"};
    // Type 2 picks the assignment snippet and the wording of the "Delete Assignment" button.
    // BrokenReplyShowsOnlyErrorPageNine sets 12 here to get an event of no kind.
    reply.event.eventType = 2;
    reply.event.user = Options(5, {{5, "Alice"}});
    reply.event.date = "12/02/26";
    reply.event.notes = "n";
    reply.workaround = "w";
    reply.available.entries = {{7, 0, "Carol"}};
    reply.notified.entries = {{5, 0, "Alice & co"}};
    return reply;
}

const char* const kDisabledListButtons =
    "<IMG SRC=\"/knweb/images/btn_customers_d.gif\" width=69 height=18 BORDER=0>\n"
    "<IMG SRC=\"/knweb/images/btn_users_d.gif\" width=69 height=18 BORDER=0>\n"
    "<IMG SRC=\"/knweb/images/btn_usergroups_d.gif\" width=69 height=18 BORDER=0>\n"
    "<IMG SRC=\"/knweb/images/btn_testconfigs_d.gif\" width=69 height=18 BORDER=0>\n"
    "<IMG SRC=\"/knweb/images/btn_filters_d.gif\" width=69 height=18 BORDER=0>\n"
    "<IMG SRC=\"/knweb/images/btn_reports_d.gif\" width=69 height=18 BORDER=0>\n"
    "<IMG SRC=\"/knweb/images/btn_workbook_d.gif\" width=69 height=18 BORDER=0>\n";

// A tab that can be chosen is an image input whose NAME tells the posted form which tab was
// pressed. The tab already shown is a plain image from TabImage, with no name and nothing to
// press.
std::string TabButton(const char* image, const char* name) {
    return std::string("<INPUT TYPE=image SRC=\"/knweb/images/") + image +
           "\" width=85 height=20 NAME=" + name + " BORDER=0>";
}
std::string TabImage(const char* image) {
    return std::string("<IMG SRC=\"/knweb/images/") + image + "\" width=85 height=20 BORDER=0>";
}
std::string EventButton(const char* image, const char* name) {
    return std::string("<INPUT TYPE=image SRC=\"/knweb/images/") + image +
           "\" width=84 height=18 NAME=" + name + " BORDER=0>";
}
std::string EventImage(const char* image) {
    return std::string("<IMG SRC=\"/knweb/images/") + image + "\" width=84 height=18 BORDER=0>";
}
// The link repeats the state of the page (sub-view, report, cookie and view mode) and changes the
// event, so that following it stays on the same tab in the same mode. Record 7 and report 1 are
// fixed in the text, which is why NoReportAndNoEvent builds links of its own.
std::string HistoryLink(int event, const char* line, int viewMode, int subView = 2) {
    return "&nbsp;&nbsp;&nbsp;&nbsp;<A HREF=\"/cgi-bin/kncgi?command=LoadEditDefect&record=7&subview=" +
           std::to_string(subView) + "&reportedby=1&history=" + std::to_string(event) +
           "&cookie=0030ed76&viewmode=" + std::to_string(viewMode) + "\">" + line + "</A><BR>";
}

// The page of DefectReply() in edit mode on the history tab, with report 1 and event 1 shown.
PageValues EditPageOnHistory() {
    // The other whole-page tests copy these values and change what differs, so an edit here
    // reaches their expectations too.
    PageValues v;
    v["TITL"] = "Edit DEFECT #12";
    v["DNUM"] = "12";
    v["SUMM"] = "a&lt;b &#37;COOK&#37;";
    v["STAT"] = "Open, not assigned";
    v["DSPO"] = "<option value=0 selected>&lt;not set&gt;</option>\r";
    v["ENTB"] = "<option value=5 selected>Alice</option>\r<option value=6>Bob</option>\r";
    v["ENTD"] = "12/01/26";
    v["REFR"] = "r&amp;d";
    v["TYPE"] = "<option value=1 selected>&lt;b&gt;t&lt;/b&gt;</option>\r";
    v["PRIO"] = "<option value=2 selected>High</option>\r";
    v["PROD"] = "<option value=3 selected>Korrin</option>\r";
    v["COMP"] = "";
    v["SEVR"] = "<option value=4 selected>Major</option>\r";
    v["DTVW"] = TabButton("tab_detailnot.gif", "contedit_detail");
    v["HSVW"] = TabImage("tab_historysel.gif");
    v["WAVW"] = TabButton("tab_wrkrndnot.gif", "contedit_workaround");
    v["NTVW"] = TabButton("tab_notifynot.gif", "contedit_notify");
    // The shade goes by the distance from the shown tab. Tab 2 is shown, so the four tabs are 1,
    // 0, 1 and 2 steps away: detail and workaround share a shade, history has the lightest and
    // notify the darkest of the three.
    v["DTBG"] = "BGCOLOR=#9090C3";
    v["HSBG"] = "BGCOLOR=#9999CC";
    v["WABG"] = "BGCOLOR=#9090C3";
    v["NTBG"] = "BGCOLOR=#8888BB";
    // The record comes from the query and the defect's number from the reply. They are 7 and 12
    // here, so a mix-up of the two would show.
    v["RNUM"] = "7";
    v["RIDX"] = "1";
    v["HIDX"] = "1";
    v["MODE"] = "1";
    v["SUBV"] = "2";
    v["PVBT"] = "";
    v["NXBT"] = "";
    v["ASBT"] = EventButton("btn_assign_e.gif", "listaction_assign");
    v["ESBT"] = EventImage("btn_estimate_d.gif");
    v["FXBT"] = EventButton("btn_fix_e.gif", "listaction_fix");
    v["VFBT"] = EventImage("btn_verify_d.gif");
    v["CLBT"] = EventImage("btn_close_d.gif");
    v["ROBT"] = EventImage("btn_reopen_d.gif");
    v["REBT"] = EventImage("btn_release_d.gif");
    v["COBT"] = EventButton("btn_comment_e.gif", "listaction_comment");
    v["VIEW"] = "(history tab)";
    v["NUMR"] = "2";
    v["RPBL"] = "<option value=1 selected>Alice on 12/01/26</option>\r"
                "<option value=2>Bob &lt;b&gt;</option>\r";
    v["ADDB"] = "<INPUT TYPE=IMAGE SRC=\"/knweb/images/newsmallbtn.gif\" NAME=contedit_newreport BORDER=0>";
    v["RMVB"] =
        "<INPUT TYPE=IMAGE SRC=\"/knweb/images/removesmallbtn.gif\" NAME=contedit_removereport BORDER=0>";
    v["FNDB"] = "<option value=5 selected>Alice</option>\r";
    v["FNDD"] = "12/01/26";
    v["FNDV"] = "1.0";
    v["DESC"] = "&#10;first &amp; line";
    v["REPR"] = "<option value=1 selected>Always</option>\r";
    v["STEP"] = "s&#10;2";
    v["TCFG"] = "<option value=0 selected>User&#39;s Test Config</option>\r";
    v["HWSW"] = "hw";
    v["NUMH"] = "2";
    // Events count from 1, as 0 stands for no event. Event 1 is the one shown and is therefore
    // plain text, while event 2 is a link that would show it.
    v["HISL"] = "&nbsp;&nbsp;&nbsp;&nbsp;Assign to Alice on 12/02/26; <BR>" +
                HistoryLink(2, "Fix by Bob; &lt;i&gt;", 1);
    v["HISD"] = "(assignment)";
    v["HCMD"] = "<INPUT TYPE=submit value=\"Edit Details\" NAME=\"contedit_editdefectaction\">"
                "&nbsp;&nbsp;<INPUT TYPE=submit value=\"Delete Assignment\" "
                "NAME=\"contedit_deletedefectaction\">";
    v["WORK"] = "w";
    v["AVAL"] = "<option value=7>Carol</option>\r";
    v["NTFY"] = "<option value=5>Alice &amp; co</option>\r";
    v["NEXT"] = "Defects";
    v["LOCK"] = "";
    v["CLBT2"] = "<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Cancel>";
    v["OKBT"] = "<INPUT TYPE=SUBMIT NAME=OKBtn VALUE=Save>";
    v["LSTS"] = std::string("<A HREF=\"/cgi-bin/kncgi?command=RecordList&cookie=0030ed76&from=1&table=dfct\" "
                            "TITLE=\"Work with DEFECTS\"><IMG SRC=\"/knweb/images/btn_defects_e.gif\" "
                            "width=69 height=18 BORDER=0></A>\n") +
                kDisabledListButtons;
    v["COOK"] = "0030ed76";
    v["CGIB"] = "/cgi-bin/kncgi";
    return v;
}

// EditPageOnHistory turned into the page of a defect that can only be looked at.
void MakeView(PageValues& v) {
    v["TITL"] = "View DEFECT #12";
    v["MODE"] = "2";
    // A view leaves the eight event places empty; it does not fall back to the disabled images
    // that edit mode shows for an event that is not allowed.
    for (const char* button : {"ASBT", "ESBT", "FXBT", "VFBT", "CLBT", "ROBT", "REBT", "COBT"}) {
        v[button] = "";
    }
    v["ADDB"] = "";
    v["RMVB"] = "";
    // The list has to be set again because its link carries the view mode: 2 here, where the edit
    // page has 1.
    v["HISL"] = "&nbsp;&nbsp;&nbsp;&nbsp;Assign to Alice on 12/02/26; <BR>" +
                HistoryLink(2, "Fix by Bob; &lt;i&gt;", 2);
    v["HCMD"] = "<BR>";
    v["CLBT2"] = "";
    // The Close button stands in the place of Save but bears the name CancelBtn, so the form of a
    // view can send a cancel and has no save to send.
    v["OKBT"] = "<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Close>";
}

// The fixture gives each test a site folder with short stand-alone snippets, a scripted server and
// the context of the latest request. A test queues what the server should receive and answer,
// calls Run() with a query string, compares the returned page, and at the end expects Finish() to
// report nothing. The snippets hold plain words in parentheses, so the page shows which one was
// put in.
class GatewayDefectPageTest : public ::testing::Test {
protected:
    GatewayDefectPageTest() {
        site.SetText(kGatewayKeyName, "cgi-bin", kGatewayUrl);
        Template("knweb_editdefect.htm", BarTemplate());
        Template("detailview.snip", "(detail tab)");
        Template("historyview.snip", "(history tab)");
        Template("workaroundview.snip", "(workaround tab)");
        Template("notifyview.snip", "(notify tab)");
        Template("defectassignview.snip", "(assignment)");
        Template("defectfixview.snip", "(fix)");
    }

    void Template(const std::string& name, const std::string& text) {
        GatewayTestSite::WriteFile(site.Forms() + name, text);
    }
    void RemoveTemplate(const std::string& name) { std::remove((site.Forms() + name).c_str()); }

    std::string Run(const std::string& query) {
        // Each request gets a fresh context, so nothing in it carries over from an earlier Run()
        // in the same test. The route has to be set before context.Run(), since it leads the
        // gateway to the scripted server's port. The context stays in a member so that a test can
        // look at it afterwards, as CommandsAndTheirVariables does with its connections.
        context = site.Get(query);
        context.route = ConnectTarget{"127.0.0.1", server.Port()};
        context.Run();
        return context.Page();
    }

    // The title follows from the code in either case; a message replaces the text alone, and an
    // empty one means the code's own text.
    static std::string ErrorPage(int code, const std::string& message = {}) {
        return BackErrorPage(ErrorTitle(code), message.empty() ? ErrorText(code) : message);
    }

    GatewayTestSite site;
    FakeKorrinServer server;
    MemoryCgiContext context;
};

const char* const kEditOnHistory =
    "command=LoadEditDefect&cookie=0030ed76&record=7&subview=2&reportedby=1&history=1&viewmode=1";

TEST_F(GatewayDefectPageTest, EditPageOnTheHistoryTab) {
    // Written as raw bytes, this pins the layout of the request without relying on the encoder
    // that the struct form uses. After the leading 04 come the cookie, record 7, report 1 and
    // event 1, four bytes each with the low byte first, and one byte for the mode. The sub-view is
    // not sent, so the choice of tab is the gateway's own.
    server.ExpectBytes(ParseHexText("04 76 ED 30 00  07 00 00 00  01 00 00 00  01 00 00 00  01"))
        .Reply(DefectReply());
    const std::string page = Run(kEditOnHistory);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page, EditPageOnHistory().Page());
}

TEST_F(GatewayDefectPageTest, ViewPageOffersNoCommands) {
    // The reply still allows three events with its 0x85, so the empty button places come from the
    // view mode and not from the server's answer.
    server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeView})
        .Reply(DefectReply());
    const std::string page = Run(
        "command=LoadEditDefect&cookie=0030ed76&record=7&subview=2&reportedby=1&history=1&viewmode=2");
    EXPECT_EQ(server.Finish(), "");
    PageValues expected = EditPageOnHistory();
    MakeView(expected);
    EXPECT_EQ(page, expected.Page());
}

// A defect another user holds is shown as a view, names the holder and closes only; its links
// and its own form keep it a view.
TEST_F(GatewayDefectPageTest, DefectInUseIsShownAsAView) {
    wire::LoadEditDefectReply reply = DefectReply();
    reply.inUse = 1;
    reply.holder = "Carol <c>";
    reply.eventButtons = 0;
    // The request still asks for edit mode, as the query does; it is the inUse mark in the reply
    // that turns the page into a view. MakeView therefore also covers MODE and the link's view
    // mode, and the LOCK line is the one difference from an ordinary view.
    server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeEdit}).Reply(reply);
    const std::string page = Run(kEditOnHistory);
    EXPECT_EQ(server.Finish(), "");
    PageValues expected = EditPageOnHistory();
    MakeView(expected);
    expected["LOCK"] = "In use by: Carol &lt;c&gt;";
    EXPECT_EQ(page, expected.Page());
}

// The shades follow the distance from the shown tab; a sub-view that is no tab makes every tab a
// button and has no snippet.
TEST_F(GatewayDefectPageTest, TabsAndShades) {
    // Views and shades stand in the order detail, history, workaround, notify. Sub-view 7 is 6, 5,
    // 4 and 3 steps from the four tabs and shows how the shade darkens with each step; notify, 3
    // steps away, has the same 7F7FB2 as when detail is shown. Sub-view -40 is more than 40 steps
    // from every tab and stays at the darkest shade, 666699.
    const struct {
        int subView;
        std::vector<std::string> views;
        std::vector<std::string> shades;
        std::string view;
    } cases[] = {
        {3,
         {TabButton("tab_detailnot.gif", "contedit_detail"),
          TabButton("tab_historynot.gif", "contedit_history"), TabImage("tab_wrkrndsel.gif"),
          TabButton("tab_notifynot.gif", "contedit_notify")},
         {"8888BB", "9090C3", "9999CC", "9090C3"},
         "(workaround tab)"},
        {1,
         {TabImage("tab_detailsel.gif"), TabButton("tab_historynot.gif", "contedit_history"),
          TabButton("tab_wrkrndnot.gif", "contedit_workaround"),
          TabButton("tab_notifynot.gif", "contedit_notify")},
         {"9999CC", "9090C3", "8888BB", "7F7FB2"},
         "(detail tab)"},
        {4,
         {TabButton("tab_detailnot.gif", "contedit_detail"),
          TabButton("tab_historynot.gif", "contedit_history"),
          TabButton("tab_wrkrndnot.gif", "contedit_workaround"), TabImage("tab_notifysel.gif")},
         {"7F7FB2", "8888BB", "9090C3", "9999CC"},
         "(notify tab)"},
        {7,
         {TabButton("tab_detailnot.gif", "contedit_detail"),
          TabButton("tab_historynot.gif", "contedit_history"),
          TabButton("tab_wrkrndnot.gif", "contedit_workaround"),
          TabButton("tab_notifynot.gif", "contedit_notify")},
         {"666699", "6E6EA1", "7777A9", "7F7FB2"},
         "Could not find subform to return: " + site.Forms()},
        {-40,
         {TabButton("tab_detailnot.gif", "contedit_detail"),
          TabButton("tab_historynot.gif", "contedit_history"),
          TabButton("tab_wrkrndnot.gif", "contedit_workaround"),
          TabButton("tab_notifynot.gif", "contedit_notify")},
         {"666699", "666699", "666699", "666699"},
         "Could not find subform to return: " + site.Forms()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subView);
        // The same request is expected for all five sub-views, the two that are no tab included,
        // because the sub-view does not go to the server.
        server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeEdit})
            .Reply(DefectReply());
        const std::string page = Run(
            "command=LoadEditDefect&cookie=0030ed76&record=7&reportedby=1&history=1&viewmode=1"
            "&subview=" + std::to_string(c.subView));
        PageValues expected = EditPageOnHistory();
        const char* views[] = {"DTVW", "HSVW", "WAVW", "NTVW"};
        const char* shades[] = {"DTBG", "HSBG", "WABG", "NTBG"};
        for (int i = 0; i < 4; ++i) {
            expected[views[i]] = c.views[i];
            expected[shades[i]] = "BGCOLOR=#" + c.shades[i];
        }
        // The number goes back into the page as it came, even when no tab has it, and the history
        // link below repeats it.
        expected["SUBV"] = std::to_string(c.subView);
        expected["VIEW"] = c.view;
        expected["HISL"] = "&nbsp;&nbsp;&nbsp;&nbsp;Assign to Alice on 12/02/26; <BR>" +
                           HistoryLink(2, "Fix by Bob; &lt;i&gt;", 1, c.subView);
        EXPECT_EQ(page, expected.Page());
    }
    EXPECT_EQ(server.Finish(), "");
}

// What each URL command sends for its variables, and the requests that never reach the server.
TEST_F(GatewayDefectPageTest, CommandsAndTheirVariables) {
    // An empty request means that nothing may reach the server, and such a case has an error code;
    // the others give the exact bytes and the title of the page. The cases with code 10 leave out
    // the variables of LoadEditDefect in turn, or give viewmode no value. The report alone may be
    // absent or empty and then goes out as 1.
    const struct {
        std::string query;
        int errorCode;  // 0: the page
        std::string request;
        std::string title;
    } cases[] = {
        // A new defect: record 0 on the first tab and report, no event, add mode.
        {"command=LoadAddDefect&cookie=0030ed76", 0,
         "04 76 ED 30 00  00 00 00 00  01 00 00 00  00 00 00 00  00", "Add DEFECT"},
        {"command=LoadAddDefect", 2, "", ""},
        {"command=LoadAddDefect&cookie=", 2, "", ""},
        // The report defaults to the first.
        {"command=LoadEditDefect&cookie=0030ed76&record=7&subview=1&history=0&viewmode=1", 0,
         "04 76 ED 30 00  07 00 00 00  01 00 00 00  00 00 00 00  01", "Edit DEFECT #12"},
        {"command=LoadEditDefect&cookie=0030ed76&record=7&subview=1&history=0&viewmode=2"
         "&reportedby=",
         0, "04 76 ED 30 00  07 00 00 00  01 00 00 00  00 00 00 00  02", "View DEFECT #12"},
        {"command=LoadEditDefect&cookie=0030ed76&record=7&subview=1&history=0", 10, "", ""},
        {"command=LoadEditDefect&cookie=0030ed76&record=7&subview=1&history=0&viewmode=", 10, "", ""},
        {"command=LoadEditDefect&record=7&subview=1&history=0&viewmode=1", 10, "", ""},
        {"command=LoadEditDefect&cookie=0030ed76&subview=1&history=0&viewmode=1", 10, "", ""},
        {"command=LoadEditDefect&cookie=0030ed76&record=7&history=0&viewmode=1", 10, "", ""},
        {"command=LoadEditDefect&cookie=0030ed76&record=7&subview=1&viewmode=1", 10, "", ""},
    };
    // With the title as the whole template, a case can compare the page with one short string.
    // Only this test sees the change, as each test has a fixture of its own.
    Template("knweb_editdefect.htm", "%TITL%");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        if (!c.request.empty()) {
            server.ExpectBytes(ParseHexText(c.request)).Reply(DefectReply(true, false));
        }
        const std::string page = Run(c.query);
        if (c.errorCode != 0) {
            EXPECT_EQ(page, ErrorPage(c.errorCode));
            // The error must come before any connection is opened; looking at the page alone would
            // not show a needless one.
            EXPECT_TRUE(context.connections.empty());
        } else {
            EXPECT_EQ(page, c.title);
        }
    }
    EXPECT_EQ(server.Finish(), "");
}

// Report 0 asks for no entry: the entry's placeholders stay; event 0 shows no event and no
// commands, and every event is a link.
TEST_F(GatewayDefectPageTest, NoReportAndNoEvent) {
    server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 0, 0, wire::kDefectModeEdit})
        .Reply(DefectReply(false, false));
    const std::string page = Run(
        "command=LoadEditDefect&cookie=0030ed76&record=7&subview=2&reportedby=0&history=0&viewmode=1");
    EXPECT_EQ(server.Finish(), "");
    PageValues expected = EditPageOnHistory();
    // Without an entry in the reply these eight placeholders are not touched, so their names stand
    // in the page as the template has them. The event's two places are different: they are
    // expected to be empty.
    for (const char* name : {"FNDB", "FNDD", "FNDV", "DESC", "REPR", "STEP", "TCFG", "HWSW"}) {
        expected[name] = std::string("%") + name + "%";
    }
    expected["RIDX"] = "0";
    expected["HIDX"] = "0";
    expected["RPBL"] = "<option value=1>Alice on 12/01/26</option>\r<option value=2>Bob &lt;b&gt;</option>\r";
    // HistoryLink has report 1 in its text, and these links must carry report 0. With no event
    // shown, both lines of the history are links.
    auto link = [](int event, const char* line) {
        return "&nbsp;&nbsp;&nbsp;&nbsp;<A HREF=\"/cgi-bin/kncgi?command=LoadEditDefect&record=7"
               "&subview=2&reportedby=0&history=" +
               std::to_string(event) + "&cookie=0030ed76&viewmode=1\">" + line + "</A><BR>";
    };
    expected["HISL"] = link(1, "Assign to Alice on 12/02/26; ") + link(2, "Fix by Bob; &lt;i&gt;");
    expected["HISD"] = "";
    expected["HCMD"] = "";
    EXPECT_EQ(page, expected.Page());
}

// Description, steps, other hardware and workaround come whole, however long; the other texts
// keep the field's room; what follows is read in step.
TEST_F(GatewayDefectPageTest, LongTextsComeWhole) {
    wire::LoadEditDefectReply reply = DefectReply();
    // 3000 characters are more than the summary's room, and 2047 of them are expected on the page.
    // The rest has to be read and dropped, or the status and all that follows it would be taken
    // from the wrong place; comparing the whole page checks that.
    reply.summary = std::string(3000, 's');
    reply.entry.description = std::string(5000, 'd');
    reply.entry.steps = std::string(4000, 'p');
    reply.entry.hardware = std::string(2500, 'h');
    reply.workaround = std::string(5000, '\r');
    server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeEdit}).Reply(reply);
    const std::string page = Run(kEditOnHistory);
    EXPECT_EQ(server.Finish(), "");
    PageValues expected = EditPageOnHistory();
    expected["SUMM"] = std::string(2047, 's');
    expected["DESC"] = std::string(5000, 'd');
    expected["STEP"] = std::string(4000, 'p');
    expected["HWSW"] = std::string(2500, 'h');
    // Each of the 5000 carriage returns becomes a reference of five characters, so the text grows
    // to 25,000 characters. This checks that a text is not cut after escaping has made it longer.
    std::string lineEnds;
    for (int i = 0; i < 5000; ++i) lineEnds += "&#10;";
    expected["WORK"] = lineEnds;
    EXPECT_EQ(page, expected.Page());
}

TEST_F(GatewayDefectPageTest, FailuresAndMissingFiles) {
    // The server's status, with no message.
    server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeEdit})
        .ReplyStatus(WireStatus::RecordNotFound);
    EXPECT_EQ(Run(kEditOnHistory), ErrorPage(6));

    // No template.
    RemoveTemplate("knweb_editdefect.htm");
    // The request is still expected although the template is gone, so the server takes part before
    // the missing file ends in error page 13.
    server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeEdit})
        .Reply(DefectReply());
    EXPECT_EQ(Run(kEditOnHistory),
              ErrorPage(13, "Could not find page to return: " + site.Forms() + "knweb_editdefect.htm"));
    // Put back, since the steps that follow need a whole page to compare.
    Template("knweb_editdefect.htm", BarTemplate());

    // No tab snippet: its message stands in the page.
    RemoveTemplate("historyview.snip");
    server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeEdit})
        .Reply(DefectReply());
    PageValues expected = EditPageOnHistory();
    expected["VIEW"] = "Could not find subform to return: " + site.Forms() + "historyview.snip";
    EXPECT_EQ(Run(kEditOnHistory), expected.Page());

    // No event snippet: its message, the commands left as they are, and the fields after the
    // event still read in step.
    RemoveTemplate("defectassignview.snip");
    server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeEdit})
        .Reply(DefectReply());
    // The expected values carry over from the step before: the history snippet is still missing,
    // so its message stays in VIEW while the event's message is added here.
    expected["HISD"] =
        "Could not find subform to return: " + site.Forms() + "defectassignview.snip";
    // The place for the commands keeps its placeholder when the event's snippet is missing, unlike
    // the empty text it gets when no event is shown.
    expected["HCMD"] = "%HCMD%";
    EXPECT_EQ(Run(kEditOnHistory), expected.Page());
    EXPECT_EQ(server.Finish(), "");
}

// A reply that breaks off anywhere, or names an event of no kind, gives error page 9 and no part
// of a page.
TEST_F(GatewayDefectPageTest, BrokenReplyShowsOnlyErrorPageNine) {
    const wire::LoadEditDefectReply reply = DefectReply();
    const size_t whole = FakeKorrinServer::EncodeReply(reply).size() - 1;
    wire::LoadEditDefectReply noKind = DefectReply();
    noKind.event.eventType = 12;

    // The cuts fall at the very start, shortly after it, in the middle and near the end. The last
    // one keeps all but one byte, so a page built while the reply is still being read would be
    // caught even when almost everything has arrived.
    for (const size_t keep : {size_t{0}, size_t{2}, size_t{8}, whole / 2, whole - 40, whole - 1}) {
        SCOPED_TRACE(keep);
        server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeEdit})
            .ReplyCut(reply, keep);
        EXPECT_EQ(Run(kEditOnHistory), ErrorPage(9));
    }
    // This reply is complete and fails by its content alone: the event's kind is 12.
    server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeEdit}).Reply(noKind);
    EXPECT_EQ(Run(kEditOnHistory), ErrorPage(9));
    EXPECT_EQ(server.Finish(), "");
}

// Logging in with startat=LoadAddDefect and going to a defect by its number show the page.
TEST_F(GatewayDefectPageTest, LoginAndGotoDefectShowThePage) {
    Template("knweb_editdefect.htm", "%TITL%|%RNUM%|%MODE%|%COOK%");
    // One Run() makes two requests here. The query has no cookie, so the one in the load request
    // and in the page has to come from the login reply. The load that follows has record 0, report
    // 1, event 0 and add mode, the same values as LoadAddDefect on its own.
    server.Expect(wire::LoginRequest{"", "alice", "alice"}).Reply(wire::LoginReply{kCookie});
    server.Expect(wire::LoadEditDefectRequest{kCookie, 0, 1, 0, wire::kDefectModeAdd})
        .Reply(DefectReply(true, false));
    EXPECT_EQ(Run("command=Login&uname=alice&pword=alice&startat=LoadAddDefect"),
              "Add DEFECT|0|0|0030ed76");

    // The number in the query is first turned into a record: 12 goes out, 77 comes back, and the
    // load asks for 77. The page then shows both, 12 in the title from the reply's own number and
    // 77 as its record. The query gives no report or event, and 1 and 0 are sent.
    server.Expect(wire::DefectIDToRecordIDRequest{kCookie, 12}).Reply(wire::RecordIdReply{77});
    server.Expect(wire::LoadEditDefectRequest{kCookie, 77, 1, 0, wire::kDefectModeEdit})
        .Reply(DefectReply(true, false));
    EXPECT_EQ(Run("command=GotoDefect&cookie=0030ed76&defectnumber=12&action=LoadEditDefect"),
              "Edit DEFECT #12|77|1|0030ed76");
    EXPECT_EQ(server.Finish(), "");
}

// The installed page and snippets: on each tab every placeholder is filled, the form carries what
// the continuation needs, and the page passes tidy.
TEST_F(GatewayDefectPageTest, InstalledTemplatesAreFilledWhole) {
    // These files take the place of the short ones from the fixture. The fix snippet is left as it
    // was, since the reply's event is an assignment and does not use it.
    for (const char* file : {"knweb_editdefect.htm", "detailview.snip", "historyview.snip",
                             "workaroundview.snip", "notifyview.snip", "defectassignview.snip"}) {
        site.InstallForm(file);
    }
    // Matches a name of four letters or digits in either case. The summary's own %COOK% does not
    // match, because its percent signs have been escaped by then.
    const std::regex placeholder("%[A-Za-z0-9]{4}%");
    for (int subView = 1; subView <= 4; ++subView) {
        SCOPED_TRACE(subView);
        server.Expect(wire::LoadEditDefectRequest{kCookie, 7, 1, 1, wire::kDefectModeEdit})
            .Reply(DefectReply());
        const std::string page = Run(
            "command=LoadEditDefect&cookie=0030ed76&record=7&reportedby=1&history=1&viewmode=1"
            "&subview=" + std::to_string(subView));
        std::smatch match;
        EXPECT_FALSE(std::regex_search(page, match, placeholder)) << match.str();
        // The search is literal, so case, quotes and spaces must be as in the page. The space
        // after listaction_assign ends the name there, as the button has BORDER after it.
        for (const std::string& field : std::vector<std::string>{
                 "name=\"command\" value=\"ContEditDefect\"", "name=\"cookie\" value=\"0030ed76\"",
              "name=\"record\" value=\"7\"", "name=\"reportedby\" value=\"1\"",
              "name=\"history\" value=\"1\"", "name=\"subview\" value=\"" + std::to_string(subView) + "\"",
              "name=\"viewmode\" value=\"1\"", "name=\"NextCommand\" value=\"Defects\"",
              "NAME=listaction_assign ", "NAME=CancelBtn VALUE=Cancel", "NAME=OKBtn VALUE=Save"}) {
            EXPECT_NE(page.find(field), std::string::npos) << field;
        }
        // The event buttons come before Cancel and Save.
        EXPECT_LT(page.find("NAME=listaction_comment "), page.find("NAME=CancelBtn"));
        // One mark for each tab in the order of the sub-views, which count from 1, hence the index
        // subView - 1.
        const char* own[] = {"name=\"rpbl\"", "NAME=\"contedit_deletedefectaction\"",
                             "name=\"WORK\"", "name=\"ntfy\" multiple"};
        EXPECT_NE(page.find(own[subView - 1]), std::string::npos) << own[subView - 1];
        if (subView == 1) {
            // A text that begins with a line end keeps it after the text area's own line break.
            EXPECT_NE(page.find("name=\"DESC\" rows=\"6\" cols=\"80\">\n&#10;first"), std::string::npos);
            EXPECT_NE(page.find("NAME=contedit_newreport"), std::string::npos);
            EXPECT_NE(page.find("name=\"ChangeReportedBy\""), std::string::npos);
        }
        if (subView == 4) {
            EXPECT_NE(page.find("name=\"aval\" multiple"), std::string::npos);
            EXPECT_NE(page.find("name=\"contedit_add\""), std::string::npos);
            EXPECT_NE(page.find("name=\"contedit_remove\""), std::string::npos);
        }

        // Each tab's page gets a file of its own, so a page that fails the check is not
        // overwritten by the next one. A fatal failure inside the helper would end the helper
        // alone; the macro makes it end the test.
        const std::string path = site.Forms() + "page" + std::to_string(subView) + ".htm";
        GatewayTestSite::WriteFile(path, page);
        ASSERT_NO_FATAL_FAILURE(ExpectTidyPage(path));
    }
    EXPECT_EQ(server.Finish(), "");
}

}  // namespace
