// The filter pages against a scripted server: the bytes a posted filter page and AddFilter send,
// the exchange and page each button leads to, what the page shows of a LoadEditFilter reply for
// each kind of restriction, and the installed template and snippets.
#include <filesystem>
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
#include "wire/FilterMessages.h"
#include "wire/ListMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;
using Bytes = FakeKorrinServer::Bytes;

// The text put into error page 10 when the server refuses a save or an AddFilter with
// InvalidParameters. An update refused with the same status gets page 10 without it
// (RefusalsShowTheServersStatus).
constexpr const char* kNameMessage =
    "Please enter a unique name for this filter to distinguish it from other filters.";

// Small templates that show what the page was filled with. Each snippet names its kind and shows
// the choice placeholders up to one beyond its kind's, so that a placeholder a kind must not fill
// stays in sight.
class FilterSite : public ScriptedSite {
public:
    // The base class gets kUrl first, then the templates are written one by one. A test may
    // replace or remove one afterwards, which affects the pages of its later Run calls on the same
    // site.
    FilterSite() : ScriptedSite(kUrl) {
        // Several placeholders stand here twice, so a fill that stopped at the first occurrence
        // would leave the second in the page and fail an exact comparison. The snippet sits
        // between square brackets, which lets a test look for "[" followed by the start of the
        // expected view.
        Template("knweb_editfilter.htm",
                 "%TITL%|%NAME%,%NAME%|%SHAR%|%DESC%,%DESC%|<%RSBY%>|%REST%,%REST%|rec=%RNUM% "
                 "mode=%MODE% sub=%SUBV%|%PVBT%%NXBT%[%VIEW%]|lock=%LOCK%|%CLBT%|%OKBT%|%COOK% "
                 "%CGIB%|%TITL%");
        // A number restriction has two choices, so %BUT3% is the one that must survive. With
        // choice 2, from "5" and an empty end this gives "NUM [|CHECKED|%BUT3%] 5-,5".
        Template("filtnumrngview.snip", "NUM [%BUT1%|%BUT2%|%BUT3%] %FROM%-%THRU%,%FROM%");
        Template("filtcontainsview.snip", "TEXT [%BUT1%|%BUT2%|%BUT3%] %CONT%,%CONT%");
        Template("filtlistview.snip", "LIST [%BUT1%|%BUT2%|%BUT3%] %LIST%");
        // Dates have four choices, the most of any kind here, and %BUT5% must survive. Choice 4
        // gives "[|||CHECKED|%BUT5%]".
        Template("filtdaterngview.snip",
                 "DATE [%BUT1%|%BUT2%|%BUT3%|%BUT4%|%BUT5%] %FROM%-%THRU% %WHEN% %LAST%,%LAST% %PERI%");
        Template("filtversrngview.snip", "VERS [%BUT1%|%BUT2%|%BUT3%] %FROM%-%THRU%");
        // Three choices here, so %BUT4% must survive: choice 3 gives "[||CHECKED|%BUT4%]". The two
        // texts belong to the second and third choice, and the first choice has none.
        Template("filttriradioview.snip", "YESNO [%BUT1%|%BUT2%|%BUT3%|%BUT4%] %RTX2%/%RTX3%,%RTX2%");
        // The filter list page has no placeholders, so a test that ends on the list can compare
        // the whole page with this text.
        Template("knweb_filters.htm", "LIST dflt");
    }
};

// A LoadEditFilter reply: the status 0, the record page header, the filter's own fields and the
// restriction list, then the fields of the restriction as the test adds them.
class FilterReply : public LoadReplyOf<FilterReply> {
public:
    // What a reply says about the filter itself. The defaults describe an unshared filter that
    // nobody holds, shown on restriction 9, which must stay among the names if its option is to
    // come out selected. Tests change single members and keep the rest.
    struct Filter {
        std::string name = "Open";
        uint16_t sharing = 0;
        std::string description = "open ones";
        uint32_t restriction = 9;
        std::string summary = "Status is Open";
        uint8_t inUse = 0;
        std::string holder;
        // Each entry is a restriction id and its name. The ids need not be consecutive: the page
        // offers just the entries sent, so three of them make a list of three options.
        std::vector<wire::OptionList::Entry> names = {
            {1, "Defect Number"}, {9, "Date Found"}, {16, "Affects Documentation"}};
    };

    FilterReply() : FilterReply(Filter{}) {}
    // The order of these calls is the order of the fields in the reply: the base class writes what
    // comes before the name, then follow name, sharing state, description, restriction list and
    // summary. Whatever a test appends afterwards lands where the restriction's own fields belong,
    // so those must be added last and in the order their kind expects.
    explicit FilterReply(const Filter& filter) : LoadReplyOf(filter.inUse, filter.holder) {
        Text(filter.name).U16(filter.sharing).Text(filter.description);
        Options(filter.restriction, filter.names).Text(filter.summary);
    }
    // A date restriction: the dates, the periods with 2 chosen, the count, the units with 3 chosen.
    FilterReply& Date(uint16_t choice) {
        // The end date is empty, so a page shows "01/02/26-" with nothing after the dash. Periods
        // and units choose different ids, 2 and 3, so a mix-up of the two lists would show in the
        // selected options.
        U16(choice).Text("01/02/26").Text("");
        Options(2, {{1, "Today"}, {2, "Yesterday"}});
        return Text("7").Options(3, {{1, "Days"}, {3, "Months"}});
    }
};

// SaveEditFilter and CancelEditFilter, as a record page's (RecordRequest).
constexpr uint8_t kSave = 84;
// Both requests carry the record and the mode that the page posted, so a new filter is cancelled
// as record 0, mode 0, and a view is closed with mode 2.
constexpr uint8_t kCancel = 85;

// The expected bytes of a LoadEditFilter request. The mode is the one posted, even if the page
// then shows another one because the filter is in use; the restriction is the one to show next,
// not the one the page was showing.
Bytes LoadRequest(uint32_t record, uint8_t mode, uint32_t restriction) {
    wire::ByteSink sink;
    // The command code must come before the encoded fields, because Encode is given only the
    // cookie, record, mode and restriction.
    sink.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::LoadEditFilter));
    wire::LoadFilterRequest{kCookie, record, mode, restriction}.Encode(sink);
    return sink.Take();
}

// The expected bytes of the update that carries a page's fields. Here the restriction is the one
// the page was showing (subview), since the posted values belong to it; a newly chosen one travels
// only as the RSBY field.
Bytes Update(uint32_t record, uint32_t restriction, uint8_t mode,
             std::vector<std::pair<const char*, std::string>> fields) {
    wire::UpdateFilterRequest update;
    update.cookie = kCookie;
    update.recordId = record;
    update.restriction = restriction;
    update.mode = mode;
    // Fields go in the order given, and the comparison is by bytes, so a test must list them in
    // the order the gateway sends them. An empty value still makes a field, as NAME does in
    // RefusalsShowTheServersStatus.
    for (auto& [tag, value] : fields) update.record.fields.push_back({wire::WireFourCharCode(tag), value});
    return FakeKorrinServer::EncodeRequest(update);
}

// The whole reply to a request that returns nothing but success: a single status byte 0, the same
// status a FilterReply begins with.
Bytes Ok() { return {0}; }

// The view of filter 4 on restriction 9 switched to restriction 16, a yes-or-no one: a view's
// change sends no fields, so its one exchange is LoadEditFilter (4, view, 16).
constexpr const char* kShowYesOrNo =
    "command=ContEditFilter&cookie=0030ed76&record=4&viewmode=2&subview=9&contedit_change=1&RSBY=16";

// A yes-or-no restriction's page fields.
Bytes YesOrNoReply(uint16_t choice, FilterReply::Filter filter = {}) {
    // The filter is taken by value so that its restriction can be overwritten: the reply then
    // marks 16 as the selected option whatever the caller passed, and the caller's copy stays as
    // it was.
    filter.restriction = 16;
    FilterReply reply(filter);
    reply.U16(choice).Text("Fix affects documentation").Text("Fix does not affect documentation");
    return reply.Take();
}

// ---------------------------------------------------------------------------------------------
// The exchanges, byte for byte

TEST(GatewayFilterPagesGoldenTest, ChangeSendsTheShownRestrictionThenLoadsTheChosenOne) {
    FilterSite site;
    FakeKorrinServer server;
    // Both requests are written out as bytes instead of being built by Update and LoadRequest, so
    // a change in the wire encoders cannot alter what is expected here. The update has to come
    // first and be accepted, otherwise the values typed for restriction 9 would be lost when the
    // page moves on to 16.
    server.ExpectBytes(ParseHexText(
                           "58 76 ED 30 00 04 00 00 00 09 00 00 00 01 2A 2A 2A 2A 4E 41 4D 45 04 00 "
                           "4F 70 65 6E 44 45 53 43 00 00 52 53 42 59 02 00 31 36 42 55 54 4E 01 00 "
                           "33 54 48 52 55 00 00 2A 2A 2A 2A"))
        .ReplyBytes(Ok());
    server.ExpectBytes(ParseHexText("52 76 ED 30 00 04 00 00 00 01 10 00 00 00"))
        .ReplyBytes(YesOrNoReply(2));
    // The page was showing 9 (subview) and the user picked 16 (RSBY). DESC and THRU are posted
    // empty on purpose: they take part in the update like the filled ones.
    const std::string page = site.Run(
        "command=ContEditFilter&cookie=0030ed76&record=4&viewmode=1&subview=9&NAME=Open&DESC="
        "&RSBY=16&BUTN=3&THRU=&contedit_change=Show",
        server);
    EXPECT_EQ(server.Finish(), "");
    // Choice 2 checks the second button and empties the first and third, which gives
    // "[|CHECKED||%BUT4%]". The page now has sub=16, so its next post will file the fields under
    // the new restriction.
    EXPECT_NE(page.find("rec=4 mode=1 sub=16|[YESNO [|CHECKED||%BUT4%] Fix affects documentation/"
                        "Fix does not affect documentation,Fix affects documentation]"),
              std::string::npos)
        << page;
}

// AddFilter is a single exchange: the fields go out and, once accepted, an add page comes back
// without a LoadEditFilter. That is why most of its placeholders are still unfilled.
TEST(GatewayFilterPagesGoldenTest, AddFilterSendsRawValuesForTheFirstRestriction) {
    FilterSite site;
    FakeKorrinServer server;
    // Without "subview" the values are for restriction 1; the chosen ids go joined, a line end
    // as CR, and an entity as typed.
    server.ExpectBytes(ParseHexText(
                           "59 76 ED 30 00 01 00 00 00 2A 2A 2A 2A 4E 41 4D 45 04 00 4D 69 6E 65 "
                           "44 45 53 43 07 00 61 0D 26 6C 74 3B 62 42 55 54 4E 01 00 32 "
                           "4C 49 53 54 03 00 33 2C 37 2A 2A 2A 2A"))
        .ReplyBytes(Ok());
    // LIST is posted twice, before and after other fields, and still has to arrive as one value,
    // "3,7". In DESC, %0D%0A is a line end of two characters that shrinks to one CR, and %26lt%3B
    // is a typed "&lt;" that must not turn into "<".
    const std::string page = site.Run(
        "command=AddFilter&cookie=0030ed76&LIST=3&NAME=Mine&DESC=a%0D%0A%26lt%3Bb&LIST=7&BUTN=2", server);
    EXPECT_EQ(server.Finish(), "");
    // Only the title, the cookie and the gateway's address are filled.
    EXPECT_EQ(page, "Add Filter|%NAME%,%NAME%|%SHAR%|%DESC%,%DESC%|<%RSBY%>|%REST%,%REST%|rec=%RNUM% "
                    "mode=%MODE% sub=%SUBV%|%PVBT%%NXBT%[%VIEW%]|lock=%LOCK%|%CLBT%|%OKBT%|0030ed76 "
                    "/cgi-bin/kncgi|Add Filter");
}

// With a subview the values belong to that restriction instead of the first. 41 is the highest id
// accepted, so this also covers the upper edge of the range; 42 is refused in
// IncompletePostsAreRefusedWithoutAnExchange.
TEST(GatewayFilterPagesGoldenTest, AddFilterNamesTheFormsRestriction) {
    FilterSite site;
    FakeKorrinServer server;
    wire::AddFilterRequest add;
    add.cookie = kCookie;
    add.restriction = 41;
    add.record.fields.push_back({wire::WireFourCharCode("FROM"), "2.0"});
    server.Expect(add).ReplyBytes(Ok());
    site.Run("command=AddFilter&cookie=0030ed76&subview=41&FROM=2.0", server);
    EXPECT_EQ(server.Finish(), "");
}

// ---------------------------------------------------------------------------------------------
// Which button counts, and what each one sends

TEST(GatewayFilterPagesTest, EachButtonSendsItsExchangesAndShowsItsPage) {
    FilterSite site;
    // The three kinds of page, told apart by viewmode: 1 edits, 2 views, 0 adds with record 0. All
    // of them post NAME=N, so if a view or a cancel sent its fields after all, an unexpected
    // update would reach the server.
    const std::string edit = "command=ContEditFilter&cookie=0030ed76&record=4&viewmode=1&subview=16&NAME=N";
    const std::string view = "command=ContEditFilter&cookie=0030ed76&record=4&viewmode=2&subview=16&NAME=N";
    const std::string add = "command=ContEditFilter&cookie=0030ed76&record=0&viewmode=0&subview=16&NAME=N";
    // The update that a save or a post without a button begins with, carrying the one field all
    // three queries share. The cases that expect different fields or a refusal spell theirs out.
    const auto update = [](FakeKorrinServer& s, uint32_t record, uint8_t mode) {
        s.ExpectBytes(Update(record, 16, mode, {{"NAME", "N"}})).ReplyBytes(Ok());
    };
    const std::string list = "LIST dflt";
    // The page for a post that names no button. An edit still sends its fields before it, while a
    // view gets there without any exchange.
    const std::string bare = CGatewayApp::BareErrorPage("");
    const struct {
        const char* name;
        std::string query;
        // Adds the expected exchanges to the case's own server. The lambdas capture locals such as
        // update by reference, so they may only run while this test function is active.
        std::function<void(FakeKorrinServer&)> script;
        std::string page;  // the whole page, or with a trailing "*" its beginning
    } cases[] = {
        {"save an edit", edit + "&OKBtn=Save",
         [&](FakeKorrinServer& s) {
             // Three steps in a fixed order: the fields, the save, then the filter list that
             // becomes the page. The save request carries no fields itself, so it relies on the
             // update before it.
             update(s, 4, 1);
             s.ExpectBytes(RecordRequest(kSave, 4, 1)).ReplyBytes(Ok());
             ExpectList(s, wire::kFilterTableCode);
         },
         list},
        {"save a new filter: an empty add page on the first restriction", add + "&OKBtn=Save",
         [&](FakeKorrinServer& s) {
             // After a new filter is saved the gateway does not go to the list but loads record 0
             // in mode 0 on restriction 1, ready for the next one. Restriction 16 of the posted
             // page plays no part in that load.
             update(s, 0, 0);
             s.ExpectBytes(RecordRequest(kSave, 0, 0)).ReplyBytes(Ok());
             FilterReply reply(FilterReply::Filter{"", 0, "", 1, "", 0, ""});
             reply.U16(1).Text("").Text("");
             s.ExpectBytes(LoadRequest(0, 0, 1)).ReplyBytes(reply.Take());
         },
         "Add Filter|,|<INPUT TYPE=CHECKBOX VALUE=1 NAME=shar> Share|,|*"},
        {"cancel sends no fields", edit + "&CancelBtn=Cancel",
         [&](FakeKorrinServer& s) {
             // The first exchange is already the cancel: NAME=N from the query is dropped, not
             // sent as an update first.
             s.ExpectBytes(RecordRequest(kCancel, 4, 1)).ReplyBytes(Ok());
             ExpectList(s, wire::kFilterTableCode);
         },
         list},
        {"cancel of a new filter shows the list", add + "&CancelBtn=Cancel",
         [&](FakeKorrinServer& s) {
             // Record 0 has nothing stored yet, but the server is still told of the cancel before
             // the list is fetched.
             s.ExpectBytes(RecordRequest(kCancel, 0, 0)).ReplyBytes(Ok());
             ExpectList(s, wire::kFilterTableCode);
         },
         list},
        {"cancel wins over save", edit + "&OKBtn=Save&CancelBtn=Cancel",
         [&](FakeKorrinServer& s) {
             // OKBtn stands before CancelBtn in this query and still loses, so the choice does not
             // go by the order in which the buttons were posted.
             s.ExpectBytes(RecordRequest(kCancel, 4, 1)).ReplyBytes(Ok());
             ExpectList(s, wire::kFilterTableCode);
         },
         list},
        {"change wins over cancel and save", edit + "&CancelBtn=Cancel&contedit_change=Show&OKBtn=Save&RSBY=9",
         [&](FakeKorrinServer& s) {
             // Change comes first in rank although it is posted between the other two. The update
             // names 16, the restriction shown, and carries RSBY=9 as a field; only the load that
             // follows asks for 9.
             s.ExpectBytes(Update(4, 16, 1, {{"NAME", "N"}, {"RSBY", "9"}})).ReplyBytes(Ok());
             FilterReply reply;
             reply.Date(1);
             s.ExpectBytes(LoadRequest(4, 1, 9)).ReplyBytes(reply.Take());
         },
         "Edit Filter|*"},
        {"no button: the fields alone", edit, [&](FakeKorrinServer& s) { update(s, 4, 1); }, bare},
        {"a view's close sends no fields", view + "&CancelBtn=Close",
         [&](FakeKorrinServer& s) {
             s.ExpectBytes(RecordRequest(kCancel, 4, 2)).ReplyBytes(Ok());
             ExpectList(s, wire::kFilterTableCode);
         },
         list},
        {"a view's change sends no fields", view + "&contedit_change=Show&RSBY=16",
         [&](FakeKorrinServer& s) { s.ExpectBytes(LoadRequest(4, 2, 16)).ReplyBytes(YesOrNoReply(1)); },
         "View Filter|*"},
        {"a view posted with Save sends no fields either", view + "&OKBtn=Save",
         [&](FakeKorrinServer& s) {
             // Save on a view is passed on with mode 2, without an update, and the decision is
             // left to the server. Its SecurityError becomes error page 5.
             s.ExpectBytes(RecordRequest(kSave, 4, 2)).ReplyStatus(WireStatus::SecurityError);
         },
         site.ErrorPage(5)},
        {"a view posted without a button sends nothing", view, [](FakeKorrinServer&) {}, bare},
        {"a refused update goes no further", edit + "&OKBtn=Save",
         [&](FakeKorrinServer& s) {
             // No save is scripted after the refusal, so the gateway must stop here. Going on
             // would save the filter without the values just typed.
             s.ExpectBytes(Update(4, 16, 1, {{"NAME", "N"}})).ReplyStatus(WireStatus::OtherError);
         },
         site.ErrorPage(255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh server, so exchanges left over from one cannot satisfy the next.
        // The script has to be filled in before Run, which is when the gateway connects.
        FakeKorrinServer server;
        c.script(server);
        const std::string page = site.Run(c.query, server);
        EXPECT_EQ(server.Finish(), "");
        // A trailing "*" is cut off and the remainder must stand at the very start: rfind with
        // position 0 looks nowhere else. "Edit Filter|*" thus accepts any page that begins with
        // "Edit Filter|".
        if (!c.page.empty() && c.page.back() == '*') {
            EXPECT_EQ(page.rfind(c.page.substr(0, c.page.size() - 1), 0), 0u) << page;
        } else {
            EXPECT_EQ(page, c.page);
        }
    }
}

// A Change shows the restriction RSBY names, or the first when it names none of the 41.
TEST(GatewayFilterPagesTest, ChangeToARestrictionOutsideTheListShowsTheFirst) {
    FilterSite site;
    const struct {
        const char* rsby;
        // The restriction the load must ask for. 0 and 42 lie just outside the range 1 to 41, 1
        // and 41 are its edges, -3 must not wrap round to a large number, and the empty query text
        // leaves RSBY out altogether.
        uint32_t shown;
    } cases[] = {{"&RSBY=0", 1}, {"&RSBY=42", 1}, {"&RSBY=-3", 1}, {"", 1}, {"&RSBY=41", 41}, {"&RSBY=1", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rsby);
        FakeKorrinServer server;
        // Only the request matters here, so the server answers with a refusal instead of a full
        // page. Error page 6 then proves that the reply was read.
        server.ExpectBytes(LoadRequest(4, 2, c.shown)).ReplyStatus(WireStatus::RecordNotFound);
        const std::string page = site.Run(
            std::string("command=ContEditFilter&cookie=0030ed76&record=4&viewmode=2&subview=9"
                        "&contedit_change=Show") + c.rsby,
            server);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(page, site.ErrorPage(6));
    }
}

// A page missing one of its hidden fields, or naming a restriction the filter does not have,
// is refused before anything is sent.
TEST(GatewayFilterPagesTest, IncompletePostsAreRefusedWithoutAnExchange) {
    FilterSite site;
    // Every case contains the Save button, so without the check a complete page would go on to
    // send an update. The last two add Cancel and Change, which outrank Save, and show that a bad
    // subview stops those as well.
    const std::string whole = "command=ContEditFilter&OKBtn=Save";
    const char* cases[] = {
        "&record=4&viewmode=1&subview=9",
        "&cookie=0030ed76&viewmode=1&subview=9",
        "&cookie=0030ed76&record=4&subview=9",
        "&cookie=0030ed76&record=4&viewmode=1",
        "&cookie=0030ed76&record=4&viewmode=1&subview=",
        "&cookie=0030ed76&record=4&viewmode=1&subview=50",
        "&cookie=0030ed76&record=4&viewmode=1&subview=0&CancelBtn=Cancel",
        "&cookie=0030ed76&record=4&viewmode=1&subview=42&contedit_change=Show&RSBY=3",
    };
    for (const char* query : cases) {
        SCOPED_TRACE(query);
        FakeKorrinServer server;
        // Starts at a value no run should produce, so the 0 expected below has to have been
        // written by Run. The server's own count confirms it from the other side.
        size_t connections = 99;
        EXPECT_EQ(site.Run(whole + query, server, &connections), site.ErrorPage(10));
        EXPECT_EQ(connections, 0u);
        EXPECT_EQ(server.Connections(), 0u);
    }
    FakeKorrinServer server;
    size_t connections = 99;
    // AddFilter may leave subview out, but one that is given must be within 1 to 41. A missing
    // cookie is a different refusal: page 2 here, whereas ContEditFilter without a cookie gives
    // page 10.
    EXPECT_EQ(site.Run("command=AddFilter&cookie=0030ed76&subview=42&NAME=x", server, &connections),
              site.ErrorPage(10));
    EXPECT_EQ(connections, 0u);
    EXPECT_EQ(site.Run("command=AddFilter&NAME=x", server, &connections), site.ErrorPage(2));
    EXPECT_EQ(connections, 0u);
}

// A refused save or add shows the server's own status; a refused name says what to do.
TEST(GatewayFilterPagesTest, RefusalsShowTheServersStatus) {
    FilterSite site;
    const struct {
        WireStatus status;
        std::string shown;
    } cases[] = {
        {WireStatus::InvalidParameters, site.ErrorPage(10, kNameMessage)},
        {WireStatus::SecurityError, site.ErrorPage(5)},
        {WireStatus::DatabaseError, site.ErrorPage(11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        FakeKorrinServer save;
        // "+" in the query stands for a space, so "+bob+PUBLIC" becomes " bob PUBLIC". The leading
        // space must reach the server: the gateway neither trims nor judges the name.
        save.ExpectBytes(Update(7, 2, 1, {{"NAME", " bob PUBLIC"}})).ReplyBytes(Ok());
        save.ExpectBytes(RecordRequest(kSave, 7, 1)).ReplyStatus(c.status);
        EXPECT_EQ(site.Run("command=ContEditFilter&cookie=0030ed76&record=7&viewmode=1&subview=2"
                           "&NAME=+bob+PUBLIC&OKBtn=Save",
                           save),
                  c.shown);
        EXPECT_EQ(save.Finish(), "");

        FakeKorrinServer add;
        // The restriction keeps its default, which has to equal the one AddFilter sends when the
        // form has no subview.
        wire::AddFilterRequest request;
        request.cookie = kCookie;
        request.record.fields.push_back({wire::WireFourCharCode("NAME"), "x"});
        add.Expect(request).ReplyStatus(c.status);
        EXPECT_EQ(site.Run("command=AddFilter&cookie=0030ed76&NAME=x", add), c.shown);
        EXPECT_EQ(add.Finish(), "");
    }
    // The update's refusal is no name's: its page is the plain one.
    FakeKorrinServer update;
    // The same InvalidParameters status as above, but given to the update instead of the save, so
    // advice about a unique name would be misplaced. The empty NAME is sent all the same.
    update.ExpectBytes(Update(7, 2, 1, {{"NAME", ""}})).ReplyStatus(WireStatus::InvalidParameters);
    EXPECT_EQ(site.Run("command=ContEditFilter&cookie=0030ed76&record=7&viewmode=1&subview=2"
                       "&NAME=&OKBtn=Save",
                       update),
              site.ErrorPage(10));
    EXPECT_EQ(update.Finish(), "");
}

// The filter list's view, add and edit buttons open the filter page on its first restriction.
TEST(GatewayFilterPagesTest, FilterListOpensThePage) {
    FilterSite site;
    const struct {
        // The list's buttons arrive as "listaction_view.x", the form in which a browser posts a
        // click on an image button. With two rows selected, edit opens the first, 7; add needs no
        // selection and uses record 0.
        const char* buttons;
        uint32_t record;
        uint8_t mode;
        const char* title;
    } cases[] = {
        {"listaction_view.x=1&SEL01=7", 7, 2, "View Filter|"},
        {"listaction_edit.x=1&SEL01=7&SEL02=8", 7, 1, "Edit Filter|"},
        {"listaction_add.x=1", 0, 0, "Add Filter|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        FakeKorrinServer server;
        FilterReply::Filter filter;
        // Must agree with the restriction the list buttons ask for, 1, which is a number kind; the
        // choice and two texts added below are the fields of that kind.
        filter.restriction = 1;
        FilterReply reply(filter);
        reply.U16(2).Text("5").Text("");
        server.ExpectBytes(LoadRequest(c.record, c.mode, 1)).ReplyBytes(reply.Take());
        const std::string page =
            site.Run(std::string("command=FilterListAction&cookie=0030ed76&") + c.buttons, server);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(page.rfind(c.title, 0), 0u) << page;
        EXPECT_NE(page.find("[NUM [|CHECKED|%BUT3%] 5-,5]"), std::string::npos) << page;
    }
}

// ---------------------------------------------------------------------------------------------
// What the page shows

TEST(GatewayFilterPagesTest, PageShowsTheFilterWithItsModeAndButtons) {
    // The mode decides title and buttons: 2 makes a view with Close alone, while 0, 1 and the
    // unknown 7 make an editable page with Cancel and Save. A filter in use turns an edit into a
    // view: the page says mode=2, so its next post will send no fields.
    FilterSite site;
    const std::string cancel = kCancelButton;
    const std::string close = kCloseButton;
    const std::string save = kSaveButton;
    const struct {
        uint8_t mode;
        uint8_t inUse;
        std::string title;
        std::string tail;
    } cases[] = {
        {0, 0, "Add Filter", "mode=0 sub=16|[YESNO]|lock=|" + cancel + "|" + save},
        {1, 0, "Edit Filter", "mode=1 sub=16|[YESNO]|lock=|" + cancel + "|" + save},
        {2, 0, "View Filter", "mode=2 sub=16|[YESNO]|lock=||" + close},
        {7, 0, "Edit Filter", "mode=7 sub=16|[YESNO]|lock=|" + cancel + "|" + save},
        {1, 1, "View Filter", "mode=2 sub=16|[YESNO]|lock=In use by: Carol &amp; Co||" + close},
    };
    // Cuts the snippet down to a fixed word, so the whole page can be compared without the
    // restriction's own fields.
    site.Template("filttriradioview.snip", "YESNO");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + std::to_string(c.mode));
        FilterReply::Filter filter;
        filter.inUse = c.inUse;
        // The holder is set in every case but may show only when the filter is in use. Its "&"
        // checks that the name is escaped.
        filter.holder = "Carol & Co";
        FakeKorrinServer server;
        // A view's post sends no fields.
        if (c.mode != 2) server.ExpectBytes(Update(4, 9, c.mode, {{"RSBY", "16"}})).ReplyBytes(Ok());
        // Asked with the posted mode, so the in-use case still loads with mode 1; that the page
        // must become a view is known only from the reply.
        server.ExpectBytes(LoadRequest(4, c.mode, 16)).ReplyBytes(YesOrNoReply(1, filter));
        const std::string page = site.Run(
            "command=ContEditFilter&cookie=0030ed76&record=4&viewmode=" + std::to_string(c.mode) +
                "&subview=9&contedit_change=1&RSBY=16",
            server);
        EXPECT_EQ(server.Finish(), "");
        // The site's word for a defect replaces "Defect" in the first option, hence "DEFECT
        // Number". Each option ends with a CR, also the last, and the outer angle brackets come
        // from the template's <%RSBY%>.
        const std::string rest =
            "<<option value=1>DEFECT Number</option>\r<option value=9>Date Found</option>\r"
            "<option value=16 selected>Affects Documentation</option>\r>";
        EXPECT_EQ(page, c.title + "|Open,Open|<INPUT TYPE=CHECKBOX VALUE=1 NAME=shar> Share|open ones,"
                                  "open ones|" + rest + "|Status is Open,Status is Open|rec=4 " +
                            c.tail + "|0030ed76 /cgi-bin/kncgi|" + c.title);
    }
}

// Only states 0 and 1 offer a box to tick. Any other tested state, 2 or 0xFFFF, gives a hidden
// field with the value 1, so the page still posts shar but the user cannot change it.
TEST(GatewayFilterPagesTest, SharingBoxByTheSharingState) {
    FilterSite site;
    site.Template("knweb_editfilter.htm", "%SHAR%|%SHAR%");
    const struct {
        uint16_t sharing;
        const char* box;
    } cases[] = {
        {0, "<INPUT TYPE=CHECKBOX VALUE=1 NAME=shar> Share"},
        {1, "<INPUT TYPE=CHECKBOX VALUE=1 NAME=shar CHECKED> Share"},
        {0xFFFF, "<INPUT TYPE=HIDDEN VALUE=1 NAME=shar>"},
        {2, "<INPUT TYPE=HIDDEN VALUE=1 NAME=shar>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sharing);
        FilterReply::Filter filter;
        filter.sharing = c.sharing;
        FakeKorrinServer server;
        server.ExpectBytes(LoadRequest(4, 2, 16)).ReplyBytes(YesOrNoReply(1, filter));
        EXPECT_EQ(site.Run(kShowYesOrNo, server),
                  std::string(c.box) + "|" + c.box);
        EXPECT_EQ(server.Finish(), "");
    }
}

// The first restriction naming the defect takes the project's word, escaped; any later one, and
// the rest of the list, keep theirs.
TEST(GatewayFilterPagesTest, RestrictionListTakesTheDefectWordOnce) {
    FilterSite site;
    site.Template("knweb_editfilter.htm", "%RSBY%");
    const struct {
        const char* word;
        const char* first;
        const char* shown;
    } cases[] = {
        {"bug & fix,bugs", "Defect Number", "<option value=1>bug &amp; fix Number</option>"},
        {"Issue,Issues", "The defect's number", "<option value=1>The Issue&#39;s number</option>"},
        {"<b>Case</b>,Cases", "DEFECT id", "<option value=1>&lt;b&gt;Case&lt;/b&gt; id</option>"},
        {"Issue,Issues", "Number", "<option value=1>Number</option>\r<option value=2 selected>Issue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // Set anew for each case. The setting holds two words separated by a comma, and the list
        // uses the one before it: "Issue,Issues" shows as "Issue".
        site.SetText(GatewayTestSite::PortKey(99), "Defect", c.word);
        // Both names may contain the word, in any case of letters. Id 2 is the chosen one, so the
        // second option carries "selected", which the expected texts rely on.
        FilterReply reply(FilterReply::Filter{
            "n", 0, "", 2, "", 0, "", {{1, c.first}, {2, "Defect has attachments"}}});
        reply.U16(1).Text("a").Text("b");
        FakeKorrinServer server;
        server.ExpectBytes(LoadRequest(4, 2, 16)).ReplyBytes(reply.Take());
        const std::string page = site.Run(kShowYesOrNo, server);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(page.rfind(c.shown, 0), 0u) << page;
        // In the case left out, the first name has no such word, so the second takes the
        // replacement and no longer reads "Defect has attachments".
        if (std::string(c.first) != "Number") {
            EXPECT_NE(page.find("<option value=2 selected>Defect has attachments</option>"),
                      std::string::npos)
                << page;
        }
    }
}

// Each kind of restriction: its snippet, the choice buttons it offers (the one chosen checked,
// the others empty, none beyond its own), and its fields. Stored texts show as text.
TEST(GatewayFilterPagesTest, EachKindFillsItsSnippet) {
    FilterSite site;
    const struct {
        uint32_t restriction;
        // Appends the fields in the layout of the kind: a choice, then texts, flagged entries or
        // the date fields. In Flagged, each entry is an id, whether it is selected, and its name,
        // so {1, 1, "Open"} comes out selected and {6, 0, ...} does not.
        std::function<void(FilterReply&)> fields;
        const char* view;
    } cases[] = {
        {38, [](FilterReply& r) { r.U16(2).Text("5").Text(""); }, "NUM [|CHECKED|%BUT3%] 5-,5"},
        {1, [](FilterReply& r) { r.U16(1).Text("").Text(""); }, "NUM [CHECKED||%BUT3%] -,"},
        {24, [](FilterReply& r) { r.U16(2).Text("<i>&x"); },
         "TEXT [|CHECKED|%BUT3%] &lt;i&gt;&amp;x,&lt;i&gt;&amp;x"},
        {4, [](FilterReply& r) { r.U16(2).Flagged({{1, 1, "Open"}, {6, 0, "<b>Shut</b>"}}); },
         "LIST [|CHECKED|%BUT3%] <option value=1 selected>Open</option>\r"
         "<option value=6>&lt;b&gt;Shut&lt;/b&gt;</option>\r"},
        {12, [](FilterReply& r) { r.U16(1).Flagged({}); }, "LIST [CHECKED||%BUT3%] "},
        {9, [](FilterReply& r) { r.Date(4); },
         "DATE [|||CHECKED|%BUT5%] 01/02/26- <option value=1>Today</option>\r"
         "<option value=2 selected>Yesterday</option>\r 7,7 <option value=1>Days</option>\r"
         "<option value=3 selected>Months</option>\r"},
        {40, [](FilterReply& r) { r.Date(3); }, "DATE [||CHECKED||%BUT5%]"},
        {11, [](FilterReply& r) { r.U16(2).Text("1.0").Text("2.0\""); },
         "VERS [|CHECKED|%BUT3%] 1.0-2.0&quot;"},
        {37, [](FilterReply& r) { r.U16(3).Text("Has").Text("Has not"); },
         "YESNO [||CHECKED|%BUT4%] Has/Has not,Has"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.restriction);
        FilterReply::Filter filter;
        filter.restriction = c.restriction;
        // Name, description and summary hold markup, quotes and a line end. They must appear
        // escaped in both places where the template uses them, and the CR of the summary becomes
        // &#10;.
        filter.name = "<script>x</script>";
        filter.description = "\"'&";
        filter.summary = "a\rb";
        FilterReply reply(filter);
        c.fields(reply);
        FakeKorrinServer server;
        server.ExpectBytes(LoadRequest(5, 2, c.restriction)).ReplyBytes(reply.Take());
        const std::string page =
            site.Run("command=ContEditFilter&cookie=0030ed76&record=5&viewmode=2&subview=9"
                     "&contedit_change=1&RSBY=" + std::to_string(c.restriction),
                     server);
        EXPECT_EQ(server.Finish(), "");
        // The bracket is the one around %VIEW%, which ties the match to the start of the snippet.
        // The expected text may end early, as for restriction 40, where only the buttons are
        // compared.
        EXPECT_NE(page.find(std::string("[") + c.view), std::string::npos) << page;
        EXPECT_NE(page.find("|&lt;script&gt;x&lt;/script&gt;,&lt;script&gt;x&lt;/script&gt;|"),
                  std::string::npos)
            << page;
        EXPECT_NE(page.find("|&quot;&#39;&amp;,&quot;&#39;&amp;|"), std::string::npos) << page;
        EXPECT_NE(page.find("|a&#10;b,a&#10;b|"), std::string::npos) << page;
    }
}

// The two kinds of file fail differently: a missing snippet leaves a message in its place and the
// rest of the page, buttons included, is still made, while a missing page template gives error
// page 13. In both cases the exchange with the server has already taken place.
TEST(GatewayFilterPagesTest, MissingSnippetStillMakesThePage) {
    FilterSite site;
    std::filesystem::remove(site.Forms() + "filttriradioview.snip");
    FakeKorrinServer server;
    server.ExpectBytes(LoadRequest(4, 2, 16)).ReplyBytes(YesOrNoReply(1));
    const std::string page = site.Run(kShowYesOrNo, server);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_NE(page.find("[Could not find subform to return: " + site.Forms() +
                        "filttriradioview.snip]|lock=||" + kCloseButton),
              std::string::npos)
        << page;

    std::filesystem::remove(site.Forms() + "knweb_editfilter.htm");
    FakeKorrinServer again;
    again.ExpectBytes(LoadRequest(4, 2, 16)).ReplyBytes(YesOrNoReply(1));
    EXPECT_EQ(site.Run(kShowYesOrNo, again),
              site.ErrorPage(13, "Could not find page to return: " + site.Forms() + "knweb_editfilter.htm"));
    EXPECT_EQ(again.Finish(), "");
}

// A reply that breaks off anywhere never makes a page, however much of it came.
TEST(GatewayFilterPagesTest, BrokenRepliesNeverMakeAPage) {
    FilterSite site;
    FilterReply head;
    // A reply with the same default filter but no restriction fields, so its size is the offset in
    // the dated reply where those fields begin. Both must be built from the same defaults for the
    // cuts below to fall where their names say.
    const size_t beforeDate = head.Take().size();
    FilterReply dated;
    dated.Date(2);
    const Bytes whole = dated.Take();
    ASSERT_GT(whole.size(), beforeDate + 12);
    const struct {
        const char* name;
        // How many bytes of the dated reply are sent. beforeDate + 6, for instance, keeps the two
        // bytes of the choice and four bytes of what follows, and size - 1 lacks only the final
        // byte.
        size_t keep;
    } cases[] = {
        {"cut inside the header", 3},
        {"cut before the restriction's fields", beforeDate},
        {"cut in the dates", beforeDate + 6},
        {"cut in the periods", beforeDate + 20},
        {"cut in the last unit", whole.size() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKorrinServer server;
        // Closing after the partial reply makes the missing bytes final. Wherever the cut falls
        // the result is error page 9, not a page filled with what did arrive.
        server.ExpectBytes(LoadRequest(4, 2, 9))
            .ReplyBytes(Bytes(whole.begin(), whole.begin() + static_cast<long>(c.keep)))
            .Close();
        EXPECT_EQ(site.Run("command=ContEditFilter&cookie=0030ed76&record=4&viewmode=2&subview=16"
                           "&contedit_change=1&RSBY=9",
                           server),
                  site.ErrorPage(9));
        EXPECT_EQ(server.Finish(), "");
    }
    FakeKorrinServer refused;
    // By contrast, a refusal is a complete answer, so it shows the page of its own status, 6, and
    // not the page for a broken reply.
    refused.ExpectBytes(LoadRequest(8, 1, 1)).ReplyStatus(WireStatus::RecordNotFound);
    EXPECT_EQ(site.Run("command=FilterListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=8", refused),
              site.ErrorPage(6));
    EXPECT_EQ(refused.Finish(), "");
}

// The installed template and snippets: for every kind each placeholder is filled, the form posts
// what ContEditFilter reads, and the page passes tidy.
TEST(GatewayFilterPagesTest, InstalledTemplatesAreFilledWhole) {
    FilterSite site;
    // From here on the pages come from the installed forms, not from the small templates the
    // constructor wrote.
    site.InstallForms();
    const struct {
        uint32_t restriction;
        std::function<void(FilterReply&)> fields;
        std::vector<std::string> posts;
    } cases[] = {
        {1, [](FilterReply& r) { r.U16(2).Text("5").Text("9"); },
         {"name=\"FROM\"", "name=\"THRU\"", "value=\"5\"", "value=\"9\""}},
        {2, [](FilterReply& r) { r.U16(2).Text("crash"); }, {"name=\"CONT\"", "value=\"crash\""}},
        {4, [](FilterReply& r) { r.U16(2).Flagged({{1, 1, "Open"}, {2, 0, "Closed"}}); },
         {"name=\"LIST\" multiple", "<option value=1 selected>Open</option>"}},
        {9, [](FilterReply& r) { r.Date(3); },
         {"name=\"FROM\"", "name=\"THRU\"", "name=\"WHEN\"", "name=\"LAST\"", "name=\"PERI\"",
          "value=\"3\" CHECKED"}},
        {11, [](FilterReply& r) { r.U16(1).Text("1.0").Text(""); },
         {"name=\"FROM\"", "name=\"THRU\"", "value=\"1\" CHECKED"}},
        {16, [](FilterReply& r) { r.U16(3).Text("Fix affects documentation").Text("Not"); },
         {"Fix affects documentation", "value=\"3\" CHECKED"}},
    };
    // Any four letters or digits between percent signs, so it finds unfilled placeholders of the
    // page and of the snippet alike, including a choice button beyond those the kind fills.
    const std::regex placeholder("%[A-Za-z0-9]{4}%");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.restriction);
        FilterReply::Filter filter;
        filter.restriction = c.restriction;
        filter.summary = "Status is Open\rDate Found is Today";
        // The chosen restriction is listed under its own id so that its option comes out selected;
        // the second entry gives the list one that is not.
        filter.names = {{c.restriction, "Defect Chosen"}, {41, "Estimated Version"}};
        FilterReply reply(filter);
        c.fields(reply);
        FakeKorrinServer server;
        // The posted page was showing restriction 2, so the update names 2 whatever is chosen. In
        // the case for 2 itself, Change simply saves the fields and loads the same restriction
        // again.
        server.ExpectBytes(Update(7, 2, 1, {{"RSBY", std::to_string(c.restriction)}})).ReplyBytes(Ok());
        server.ExpectBytes(LoadRequest(7, 1, c.restriction)).ReplyBytes(reply.Take());
        const std::string page = site.Run(
            "command=ContEditFilter&cookie=0030ed76&record=7&viewmode=1&subview=2&contedit_change=1"
            "&RSBY=" + std::to_string(c.restriction),
            server);
        EXPECT_EQ(server.Finish(), "");
        std::smatch match;
        EXPECT_FALSE(std::regex_search(page, match, placeholder)) << match.str();
        // What every kind must have. The four hidden fields are those without which ContEditFilter
        // refuses a post, and subview must already name the restriction now shown, or the next
        // post would file its values under the old one.
        std::vector<std::string> fields = {
            "name=\"command\" value=\"ContEditFilter\"", "name=\"cookie\" value=\"0030ed76\"",
            "name=\"record\" value=\"7\"", "name=\"viewmode\" value=\"1\"",
            "name=\"subview\" value=\"" + std::to_string(c.restriction) + "\"",
            "name=\"NAME\"", "NAME=shar>", "name=\"DESC\"", "name=\"RSBY\"",
            "<option value=" + std::to_string(c.restriction) + " selected>",
            "name=\"contedit_change\"", "name=\"BUTN\"", "NAME=CancelBtn VALUE=Cancel",
            "NAME=OKBtn VALUE=Save", "Status is Open&#10;Date Found is Today"};
        fields.insert(fields.end(), c.posts.begin(), c.posts.end());
        for (const std::string& field : fields) {
            EXPECT_NE(page.find(field), std::string::npos) << field;
        }
        // A missing snippet does not fail the page but leaves this message in it, without any
        // placeholder, so the search above would not notice.
        EXPECT_EQ(page.find("Could not find"), std::string::npos);

        const std::string path = site.Forms() + "page.htm";
        GatewayTestSite::WriteFile(path, page);
        // A fatal failure inside the helper ends only the helper; this wrapper makes it end the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(ExpectTidyPage(path));
    }
}

}  // namespace
