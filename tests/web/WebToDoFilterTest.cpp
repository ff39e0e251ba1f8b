// The workbook's to-do pages and the filter pages on the whole web road: lighttpd and kncgi in
// front of korrinweb on the to-do and filter test project, driven by curl-like requests that post
// each page's own form back as a browser would. Tasks are added, ticked done, cancelled and saved
// unchanged; a filter is built over two restrictions and narrows the defect list; a second
// station counts the change messages each save posts. Other users' filters and tasks, forged
// ids, missing rights and stored or typed markup are refused or shown as text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/services/IDBDoc.h"
#include "core/store/FileFormat.h"
#include "support/RoadPageTest.h"
#include "support/ToDoFilterProject.h"
#include "support/WebForm.h"
#include "support/station/StationProcess.h"

namespace {

using namespace webroad;
using namespace webtest;

constexpr const char* kSecurityError = "Security Error";
constexpr const char* kListShown = " Records, Showing ";

bool MakeProject(const std::string& path, std::string* error) {
    return MakeToDoFilterProject(path, error);
}

// The gateway's error page (its template titles itself "Korrin Web - ", every other page
// "Korrin Web: ").
bool IsErrorPage(const std::string& page) { return Contains(page, "<title>Korrin Web - "); }

// How many records a list page says it holds; -1 when it says nothing of it.
int RecordsListed(const std::string& list) {
    static const std::regex kCount("([0-9]+) Records, Showing ");
    std::smatch match;
    if (!std::regex_search(list, match, kCount)) return -1;
    return std::atoi(match[1].str().c_str());
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The value of the option of select name whose text is text; "" when there is none.
std::string OptionValue(const Form& form, const std::string& name, const std::string& text) {
    for (const FormOption& option : form.Options(name)) {
        if (option.text == text) return option.value;
    }
    return "";
}

std::string SelectedText(const Form& form, const std::string& name) {
    for (const FormOption& option : form.Options(name)) {
        if (option.selected) return option.text;
    }
    return "";
}

// The text of the filter page's restriction summary.
std::string SummaryOf(const std::string& page) {
    static const std::regex kSummary("<div class=\"summary\">([^<]*)</div>");
    std::smatch match;
    return std::regex_search(page, match, kSummary) ? DecodeEntities(match[1].str()) : "";
}

// A workbook row that mirrors a defect: its check box (whose value is the id as the page writes
// it, a negative number) and the defect's summary.
struct MirrorRow {
    uint32_t id = 0;
    std::string value;
    std::string box;
    std::string summary;
};
// The first mirror row whose summary cell holds text (any mirror row when text is empty).
std::optional<MirrorRow> MirrorShowing(const std::string& workbook, const std::string& text = "") {
    static const std::regex kMirror(
        "VALUE=(-[0-9]+) NAME=(SEL[0-9]+)>[\\s\\S]*?<TD VALIGN=TOP>#[0-9]+ - ([^<]+)</TD>");
    for (auto it = std::sregex_iterator(workbook.begin(), workbook.end(), kMirror);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (!Contains(m[0].str(), text)) continue;
        return MirrorRow{static_cast<uint32_t>(std::strtol(m[1].str().c_str(), nullptr, 10)),
                         m[1].str(), m[2].str(), m[3].str()};
    }
    return std::nullopt;
}

void ExpectToDoPage(const std::string& page, const std::string& record, const std::string& mode) {
    const Form form(page);
    EXPECT_EQ(form.Value("command"), "ContEditToDo") << page;
    EXPECT_EQ(form.Value("record"), record) << page;
    EXPECT_EQ(form.Value("viewmode"), mode) << page;
}

void ExpectFilterPage(const std::string& page, const std::string& record, const std::string& mode,
                      const std::string& restriction) {
    const Form form(page);
    EXPECT_EQ(form.Value("command"), "ContEditFilter") << page;
    EXPECT_EQ(form.Value("record"), record) << page;
    EXPECT_EQ(form.Value("viewmode"), mode) << page;
    EXPECT_EQ(form.Value("subview"), restriction) << page;
}

// ---- A road of its own per test ----------------------------------------------------------------

class ToDoFilterRoadTest : public RoadPageTest {
protected:
    ToDoFilterRoadTest() : RoadPageTest(MakeProject) {}

    std::string Workbook(const std::string& cookie) { return RecordList(cookie, "task"); }
    std::string Filters(const std::string& cookie) { return RecordList(cookie, "dflt"); }

    // A list's image button posted by hand with the box of id checked, whether or not the list
    // shows that row; ids above 2^31 go as the negative numbers the workbook writes for mirrors.
    std::string CraftedListAction(const std::string& command, const std::string& cookie,
                                  const std::string& button, uint32_t id = 0) {
        std::string body = "command=" + command + "&cookie=" + cookie + "&RecordsPerPage=20";
        if (id != 0) body += "&SEL01=" + std::to_string(static_cast<int32_t>(id));
        return Post(body + "&" + button + ".x=5&" + button + ".y=5");
    }

    // A page posted without any button: its fields reach the session's open record and the
    // gateway makes no page of its own, so the answer is not kept for the page checks.
    void PostWithoutButton(const Form& form) {
        std::string body = form.Submit("nobutton");
        body = body.substr(0, body.rfind("&nobutton="));
        const HttpResponse response = HttpPost(road_.WebPort(), road_.CgiUrl(), body);
        EXPECT_NE(response.status, 0) << response.failure;
    }

    // A second station of the project, logged in as erin, that reads what korrinweb posts.
    void WatchFromAnotherStation() {
        ASSERT_TRUE(station_.Start(KORRIN_STATION, Project(), "erin", "erinpw"))
            << station_.Failure();
        MessagesSeen();
    }
    // How many change messages the station read since it last looked; -1 when it did not answer.
    int MessagesSeen() {
        const std::optional<std::string> said = station_.Ask("check");
        static const std::regex kRead(" read ([0-9]+) ");
        std::smatch match;
        if (!said || !std::regex_search(*said, match, kRead)) {
            ADD_FAILURE() << "the station said " << said.value_or("nothing");
            return -1;
        }
        return std::atoi(match[1].str().c_str());
    }

    // The last message posted to the stations: its kind and, for a record's change, the table's
    // code and the record's id.
    struct PostedMessage {
        uint32_t kind = 0;
        uint32_t table = 0;
        uint32_t id = 0;
    };
    PostedMessage LastMessage() {
        const std::string body = StoredRecord("msgs", static_cast<uint32_t>(MessagesPosted()));
        const auto word = [&](size_t at) {
            uint32_t value = 0;
            for (size_t i = at; i < at + 4 && i < body.size(); ++i) {
                value = value << 8 | uint8_t(body[i]);
            }
            return value;
        };
        EXPECT_GE(body.size(), 24u);
        return {word(0), word(16), word(20)};
    }

    // A save of a stored record: its one change message is the last posted, and the other station
    // reads exactly one.
    void ExpectOneChangeOf(uint32_t table, uint32_t id) {
        const PostedMessage message = LastMessage();
        EXPECT_EQ(message.kind, kRecordChangedMessage);
        EXPECT_EQ(message.table, table);
        EXPECT_EQ(message.id, id);
        EXPECT_EQ(MessagesSeen(), 1);
    }

    StationProcess station_;
};

// ---- The road ----------------------------------------------------------------------------------

class WebRoadToDoFilters : public ToDoFilterRoadTest {};

TEST_F(WebRoadToDoFilters, ATaskAddedOnItsPageIsListedAndAnEditTicksItDone) {
    const std::string cookie = CookieFor("alice");
    WatchFromAnotherStation();

    const std::string add = ListAction(Workbook(cookie), "listaction_add");
    ExpectToDoPage(add, "0", "0");
    EXPECT_TRUE(Contains(add, "Add To Do")) << add;
    Form form(add);
    const std::string beforeBeta = OptionValue(form, "PRIO", "Before Beta");
    ASSERT_NE(beforeBeta, "") << add;
    form.Set("TODO", "Order toner for the lab")
        .Set("PRIO", beforeBeta)
        .Set("BYDT", "12/24/2030")
        .Set("BYVR", "2.1")
        .Set("DESC", "Two boxes\r\nblack only");
    const std::string next = Post(form.Submit("OKBtn"));
    // The add page comes back empty, for the next task.
    ExpectToDoPage(next, "0", "0");
    EXPECT_EQ(Form(next).Value("TODO"), "") << next;
    EXPECT_EQ(Form(next).Textarea("DESC"), "") << next;
    EXPECT_EQ(MessagesSeen(), 0) << "an added task is no change of a stored one";

    const std::string list = Workbook(cookie);
    const std::optional<Row> row = RowHolding(list, "Order toner for the lab");
    ASSERT_TRUE(row.has_value()) << list;
    EXPECT_TRUE(Contains(row->text, ">Open<")) << row->text;

    const std::string edit = ListAction(list, "listaction_edit", {row->id});
    ExpectToDoPage(edit, std::to_string(row->id), "1");
    const Form shown(edit);
    EXPECT_EQ(shown.Value("TODO"), "Order toner for the lab");
    EXPECT_EQ(SelectedText(shown, "PRIO"), "Before Beta");
    EXPECT_EQ(shown.Value("BYDT"), "12/24/2030");
    EXPECT_EQ(shown.Value("BYVR"), "2.1");
    EXPECT_EQ(shown.Textarea("DESC"), "Two boxes\nblack only");
    EXPECT_FALSE(shown.Checked("DONE"));

    Form done(edit);
    done.Tick("DONE", "1");
    const std::string listed = Post(done.Submit("OKBtn"));
    EXPECT_TRUE(Contains(listed, kListShown)) << listed;
    const std::optional<Row> doneRow = RowOf(listed, row->id);
    ASSERT_TRUE(doneRow.has_value()) << listed;
    EXPECT_TRUE(Contains(doneRow->text, ">Done<")) << doneRow->text;
    ExpectOneChangeOf(FourCharCode("task"), row->id);

    const std::string again = ListAction(listed, "listaction_edit", {row->id});
    EXPECT_TRUE(Form(again).Checked("DONE", "1")) << again;
    Post(Form(again).Submit("CancelBtn"));
    EXPECT_EQ(MessagesSeen(), 0);
}

// The edit's fields reach the session's open task before its Cancel; Cancel reads the task again,
// so neither the file nor the next page shows them.
TEST_F(WebRoadToDoFilters, ACancelledEditLeavesTheTaskAsStored) {
    const std::string cookie = CookieFor("alice");
    WatchFromAnotherStation();
    const std::string stored = StoredRecord("task", kAliceOpenTaskId);
    ASSERT_NE(stored, "");

    const std::string edit = ListAction(Workbook(cookie), "listaction_edit", {kAliceOpenTaskId});
    ExpectToDoPage(edit, std::to_string(kAliceOpenTaskId), "1");
    Form form(edit);
    form.Set("TODO", "Call somebody else").Set("BYVR", "9.9").Set("DESC", "Never mind").Tick(
        "DONE", "1");
    PostWithoutButton(form);
    const std::string list = Post(form.Submit("CancelBtn"));
    const std::optional<Row> row = RowOf(list, kAliceOpenTaskId);
    ASSERT_TRUE(row.has_value()) << list;
    EXPECT_TRUE(Contains(row->text, "Call the printer vendor")) << row->text;
    EXPECT_TRUE(Contains(row->text, ">Open<")) << row->text;

    EXPECT_TRUE(StoredRecord("task", kAliceOpenTaskId) == stored)
        << "the cancelled task was written";
    EXPECT_EQ(MessagesSeen(), 0);

    const std::string view = ListAction(list, "listaction_view", {kAliceOpenTaskId});
    ExpectToDoPage(view, std::to_string(kAliceOpenTaskId), "2");
    EXPECT_TRUE(Contains(view, "View To Do")) << view;
    const Form shown(view);
    EXPECT_EQ(shown.Value("TODO"), "Call the printer vendor");
    EXPECT_EQ(shown.Value("BYVR"), "2.0");
    EXPECT_EQ(shown.Textarea("DESC"), "Ask about toner.");
    EXPECT_FALSE(shown.Checked("DONE"));
    EXPECT_FALSE(shown.HasButton("OKBtn")) << "a view has no Save";
    Post(shown.Submit("CancelBtn"));
}

// A workbook item that mirrors a defect assigned to alice opens as that defect's page, which
// goes back to the workbook; the defect has no reported-by entry, and its page still opens.
TEST_F(WebRoadToDoFilters, AMirrorItemOpensAsItsDefectPageAndGoesBackToTheWorkbook) {
    const std::string cookie = CookieFor("alice");
    const std::string workbook = Workbook(cookie);
    const std::optional<MirrorRow> mirror =
        MirrorShowing(workbook, "#" + std::to_string(kAliceNoEntryDefect) + " - ");
    ASSERT_TRUE(mirror.has_value()) << workbook;

    Form form(workbook, "RecordsPerPage");
    form.Set(mirror->box, mirror->value);
    const std::string page = Post(form.Submit("listaction_edit", true));
    const Form defect(page);
    EXPECT_EQ(defect.Value("command"), "ContEditDefect") << page;
    EXPECT_EQ(defect.Value("record"), std::to_string(kAliceNoEntryDefect)) << page;
    EXPECT_EQ(defect.Value("NextCommand"), "Workbook") << page;
    EXPECT_EQ(defect.Value("SUMM"), mirror->summary) << page;

    const std::string back = Post(defect.Submit("CancelBtn"));
    EXPECT_TRUE(Contains(back, "<h1>Workbook</h1>")) << back;
    EXPECT_TRUE(MirrorShowing(back, mirror->summary).has_value()) << back;
}

// A task saved as its page showed it stays as stored, byte for byte: its dates keep their time
// of day and the long description its CR line ends and every byte. Each save posts one change.
TEST_F(WebRoadToDoFilters, ATaskSavedUnchangedStaysByteIdentical) {
    const std::string cookie = CookieFor("alice");
    WatchFromAnotherStation();
    struct Case {
        uint32_t task;
        const char* what;
    };
    for (const Case& c : {Case{kAliceOpenTaskId, "dates, priority and version"},
                          Case{kAliceLongTaskId, "a long description of CR lines"}}) {
        SCOPED_TRACE(c.what);
        const std::string stored = StoredRecord("task", c.task);
        ASSERT_NE(stored, "");
        const std::string page = ListAction(Workbook(cookie), "listaction_edit", {c.task});
        ExpectToDoPage(page, std::to_string(c.task), "1");
        if (c.task == kAliceLongTaskId) {
            EXPECT_EQ(Form(page).Textarea("DESC").size(), kLongDescriptionBytes);
        }
        const std::string list = Post(Form(page).Submit("OKBtn"));
        EXPECT_TRUE(Contains(list, kListShown)) << list;
        const std::string saved = StoredRecord("task", c.task);
        EXPECT_EQ(saved.size(), stored.size());
        EXPECT_TRUE(saved == stored) << "the task's stored bytes changed";
        ExpectOneChangeOf(FourCharCode("task"), c.task);
    }
}

// A filter made on the add page, Status first and Date Found after it, is saved, chosen on the
// defect list, and narrows it; an edit of the stored filter posts one change, its add none.
TEST_F(WebRoadToDoFilters, AFilterOverTwoRestrictionsNarrowsTheDefectList) {
    const std::string cookie = CookieFor("alice");
    const int all = RecordsListed(ShowRowsPerPage(cookie, 100));
    ASSERT_GT(all, 0);
    WatchFromAnotherStation();

    const std::string add = ListAction(Filters(cookie), "listaction_add");
    ExpectFilterPage(add, "0", "0", "1");
    EXPECT_TRUE(Contains(add, "Add Filter")) << add;
    Form named(add);
    named.Set("NAME", "Open and recent").Set("RSBY", "4");
    const std::string status = Post(named.Submit("contedit_change"));
    ExpectFilterPage(status, "0", "0", "4");
    EXPECT_EQ(Form(status).Value("NAME"), "Open and recent") << status;

    Form byStatus(status);
    const std::string open = OptionValue(byStatus, "LIST", "Open");
    ASSERT_NE(open, "") << status;
    byStatus.Set("BUTN", "2").Set("LIST", open).Set("RSBY", "9");
    const std::string date = Post(byStatus.Submit("contedit_change"));
    ExpectFilterPage(date, "0", "0", "9");
    EXPECT_TRUE(Contains(SummaryOf(date), "Status")) << date;

    Form byDate(date);
    const std::string days = OptionValue(byDate, "PERI", "Days");
    ASSERT_NE(days, "") << date;
    byDate.Set("BUTN", "4").Set("LAST", "30").Set("PERI", days);
    const std::string next = Post(byDate.Submit("OKBtn"));
    ExpectFilterPage(next, "0", "0", "1");
    EXPECT_EQ(Form(next).Value("NAME"), "") << next;
    EXPECT_EQ(MessagesSeen(), 0) << "an added filter is no change of a stored one";

    const std::string filters = Filters(cookie);
    const std::optional<Row> row = RowHolding(filters, "Open and recent");
    ASSERT_TRUE(row.has_value()) << filters;

    const std::string defects = List(cookie, "Defects");
    Form use(defects, "UseFilterBtn");
    ASSERT_EQ(OptionValue(use, "filter", "Open and recent"), std::to_string(row->id)) << defects;
    use.Set("filter", std::to_string(row->id));
    const std::string narrowed = Post(use.Submit("UseFilterBtn"));
    const int shown = RecordsListed(narrowed);
    EXPECT_GT(shown, 0) << narrowed;
    EXPECT_LT(shown, all) << narrowed;
    // Choosing a filter stores the user's choice; that change is not the filter's.
    MessagesSeen();

    // Reopened, the filter shows both restrictions, and a new description is saved.
    const std::string edit = ListAction(Filters(cookie), "listaction_edit", {row->id});
    ExpectFilterPage(edit, std::to_string(row->id), "1", "1");
    const std::string summary = SummaryOf(edit);
    EXPECT_TRUE(Contains(summary, "Status")) << summary;
    EXPECT_TRUE(Contains(summary, "Date Found")) << summary;
    Form described(edit);
    described.Set("DESC", "Open defects found lately");
    const std::string list = Post(described.Submit("OKBtn"));
    EXPECT_TRUE(Contains(list, kListShown)) << list;
    ExpectOneChangeOf(FourCharCode("dflt"), row->id);
    const std::string reopened = ListAction(list, "listaction_view", {row->id});
    EXPECT_EQ(Form(reopened).Textarea("DESC"), "Open defects found lately") << reopened;
    Post(Form(reopened).Submit("CancelBtn"));
}

// ---- Attacks -----------------------------------------------------------------------------------

class WebAttackToDoFilters : public ToDoFilterRoadTest {};

// Bob's private and shared filters and bob's own task, asked for by alice, and alice's mirror
// items asked for by carol, through every way in: each is an error page that shows nothing of the
// record.
TEST_F(WebAttackToDoFilters, OtherUsersFiltersTasksAndMirrorsShowNothing) {
    const std::string alice = CookieFor("alice");
    const std::optional<MirrorRow> mirror = MirrorShowing(Workbook(alice));
    ASSERT_TRUE(mirror.has_value()) << "alice's workbook shows no mirror item";
    const std::vector<std::string> mirrored = {mirror->summary, "ContEditDefect"};
    const std::string carol = CookieFor("carol");
    struct Case {
        const char* what;
        std::string page;
        std::vector<std::string> hidden;
    };
    // Neither the name nor a page of the record's own.
    const std::vector<std::string> bobPrivate = {"Bob private", "ContEditFilter"};
    const std::vector<std::string> bobShared = {"Bob shared", "ContEditFilter"};
    const std::vector<std::string> bobTask = {"own reminder", "ContEditToDo"};
    const auto contEditFilter = [&](uint32_t id, const char* mode, const char* button) {
        return Post("command=ContEditFilter&cookie=" + alice + "&record=" + std::to_string(id) +
                    "&subview=1&viewmode=" + mode + "&RSBY=1&" + button + "=x");
    };
    const auto contEditToDo = [&](const std::string& cookie, uint32_t id, const char* button) {
        return Post("command=ContEditToDo&cookie=" + cookie + "&record=" +
                    std::to_string(static_cast<int32_t>(id)) +
                    "&subview=1&viewmode=1&TODO=Mine+now&" + button + "=x");
    };
    std::vector<Case> cases = {
        {"filter list, view of Bob private",
         CraftedListAction("FilterListAction", alice, "listaction_view", kBobPrivateFilterId),
         bobPrivate},
        {"filter list, edit of Bob shared",
         CraftedListAction("FilterListAction", alice, "listaction_edit", kBobSharedFilterId),
         bobShared},
        {"a view's Show of Bob private",
         contEditFilter(kBobPrivateFilterId, "2", "contedit_change"), bobPrivate},
        {"an edit's Show of Bob shared", contEditFilter(kBobSharedFilterId, "1", "contedit_change"),
         bobShared},
        {"Save of Bob private", contEditFilter(kBobPrivateFilterId, "1", "OKBtn"), bobPrivate},
        {"workbook, edit of bob's task",
         CraftedListAction("ToDoListAction", alice, "listaction_edit", kBobTaskId), bobTask},
        {"Save of bob's task", contEditToDo(alice, kBobTaskId, "OKBtn"), bobTask},
        {"Cancel of bob's task", contEditToDo(alice, kBobTaskId, "CancelBtn"), bobTask},
        {"carol's view of alice's mirror",
         CraftedListAction("ToDoListAction", carol, "listaction_view", mirror->id),
         mirrored},
        {"carol's edit of alice's mirror",
         CraftedListAction("ToDoListAction", carol, "listaction_edit", mirror->id),
         mirrored},
        {"carol's Save of alice's mirror", contEditToDo(carol, mirror->id, "OKBtn"),
         mirrored},
        // An id in the mirrors' range that no workbook holds.
        {"alice's edit of a made-up mirror",
         CraftedListAction("ToDoListAction", alice, "listaction_edit", 0xFFFFFF00u),
         {"ContEditDefect"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(IsErrorPage(c.page)) << c.page;
        for (const std::string& text : c.hidden) EXPECT_FALSE(Contains(c.page, text)) << c.page;
    }

    // Nothing of them reached the file.
    EXPECT_TRUE(StoredRecord("task", kBobTaskId).find("Mine now") == std::string::npos);
}

// Bob may neither add tasks nor filters, from the lists or from plain forms; rita may view bob's
// public filter and alice's task for anybody, and a view made an edit's form by hand is refused.
// The file is as it was.
TEST_F(WebAttackToDoFilters, AddsAndSavesWithoutTheRightAreSecurityErrors) {
    const std::string tasksBefore = TableLine("task");
    const std::string filtersBefore = TableLine("dflt");
    const std::string publicBefore = StoredRecord("dflt", kBobPublicFilterId);
    const std::string taskBefore = StoredRecord("task", kAliceOpenTaskId);

    const std::string bob = WireCookieFor("bob");
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"bob's workbook add", CraftedListAction("ToDoListAction", bob, "listaction_add")},
        {"bob's filter list add", CraftedListAction("FilterListAction", bob, "listaction_add")},
        {"bob's AddToDo", Post("command=AddToDo&cookie=" + bob + "&TODO=Bob+was+here")},
        {"bob's AddFilter",
         Post("command=AddFilter&cookie=" + bob + "&subview=1&NAME=Bob+was+here&BUTN=1")},
    };
    for (const auto& [what, page] : refused) {
        EXPECT_TRUE(Contains(page, kSecurityError)) << what << ":\n" << page;
    }

    const std::string rita = CookieFor("rita");
    struct Crafted {
        const char* table;
        uint32_t id;
        const char* field;
        const char* command;
    };
    for (const Crafted& c : {Crafted{"dflt", kBobPublicFilterId, "NAME", "ContEditFilter"},
                             Crafted{"task", kAliceOpenTaskId, "TODO", "ContEditToDo"}}) {
        SCOPED_TRACE(c.table);
        const std::string list = RecordList(rita, c.table);
        const std::string view = ListAction(list, "listaction_view", {c.id});
        const Form shown(view);
        ASSERT_EQ(shown.Value("command"), c.command) << view;
        EXPECT_EQ(shown.Value("viewmode"), "2") << view;
        EXPECT_FALSE(shown.HasButton("OKBtn")) << view;
        Form crafted(view);
        crafted.Set("viewmode", "1").Set(c.field, "Rita was here");
        const std::string saved = Post(crafted.Submit("OKBtn"));
        EXPECT_TRUE(Contains(saved, kSecurityError)) << saved;
        Post(Form(view).Submit("CancelBtn"));
    }

    EXPECT_EQ(TableLine("task"), tasksBefore);
    EXPECT_EQ(TableLine("dflt"), filtersBefore);
    EXPECT_TRUE(StoredRecord("dflt", kBobPublicFilterId) == publicBefore);
    EXPECT_TRUE(StoredRecord("task", kAliceOpenTaskId) == taskBefore);
}

// Markup typed into a task and a filter, and stored in a priority and a group's name, comes back
// as the text it is on every page that shows it; a placeholder typed as text stays that text.
TEST_F(WebAttackToDoFilters, TypedAndStoredMarkupShowsAsText) {
    const std::string cookie = CookieFor("alice");
    const std::string script = "<script>alert(1)</script>";
    const std::string image = "\"><img src=x onerror=alert(2)>";
    const std::string filterName = "<img src=x onerror=alert(3)>";
    const std::string quotes = "'\"&";
    const std::string textarea = "</textarea><script>alert(4)</script>";

    const std::string addedTask = Post("command=AddToDo&cookie=" + cookie + "&TODO=" +
                                       UrlEncode(script) + "&BYVR=" + UrlEncode(image) +
                                       "&DESC=" + UrlEncode("%COOK%"));
    EXPECT_FALSE(IsErrorPage(addedTask)) << addedTask;
    const std::string addedFilter =
        Post("command=AddFilter&cookie=" + cookie + "&subview=2&NAME=" + UrlEncode(filterName) +
             "&DESC=" + UrlEncode(quotes) + "&BUTN=2&CONT=" + UrlEncode(textarea));
    EXPECT_FALSE(IsErrorPage(addedFilter)) << addedFilter;

    const std::string workbook = Workbook(cookie);
    const std::optional<Row> taskRow = RowHolding(workbook, "&lt;script&gt;alert(1)");
    ASSERT_TRUE(taskRow.has_value()) << workbook;
    const std::string task = ListAction(workbook, "listaction_edit", {taskRow->id});
    const Form taskForm(task);
    EXPECT_EQ(taskForm.Value("TODO"), script);
    EXPECT_EQ(taskForm.Value("BYVR"), image);
    // The placeholder stays text, and the cookie is only where the template puts it.
    EXPECT_EQ(taskForm.Textarea("DESC"), "%COOK%");
    EXPECT_FALSE(Contains(taskForm.Textarea("DESC"), cookie));
    EXPECT_NE(OptionValue(taskForm, "PRIO", kHostilePriorityName), "") << task;
    Post(taskForm.Submit("CancelBtn"));
    const std::string plain = ListAction(Workbook(cookie), "listaction_edit", {kAliceOpenTaskId});
    EXPECT_EQ(Occurrences(task, cookie), Occurrences(plain, cookie)) << task;
    Post(Form(plain).Submit("CancelBtn"));

    const std::string filters = Filters(cookie);
    const std::optional<Row> filterRow = RowHolding(filters, "&lt;img src=x onerror=alert(3)&gt;");
    ASSERT_TRUE(filterRow.has_value()) << filters;
    const std::string filter = ListAction(filters, "listaction_edit", {filterRow->id});
    Form filterForm(filter);
    EXPECT_EQ(filterForm.Value("NAME"), filterName);
    EXPECT_EQ(filterForm.Textarea("DESC"), quotes);
    filterForm.Set("RSBY", "2");
    const std::string summary = Post(filterForm.Submit("contedit_change"));
    ExpectFilterPage(summary, std::to_string(filterRow->id), "1", "2");
    EXPECT_EQ(Form(summary).Value("CONT"), textarea) << summary;
    Form toGroups(summary);
    toGroups.Set("RSBY", "35");
    const std::string groups = Post(toGroups.Submit("contedit_change"));
    ExpectFilterPage(groups, std::to_string(filterRow->id), "1", "35");
    EXPECT_NE(OptionValue(Form(groups), "LIST", kHostileGroupName), "") << groups;
    Post(Form(groups).Submit("CancelBtn"));
    List(cookie, "Defects");

    for (const Page& page : pages_) {
        for (const std::string& markup :
             {script, image, filterName, textarea, std::string(kHostilePriorityName),
              std::string(kHostileGroupName)}) {
            EXPECT_FALSE(Contains(page.body, markup)) << page.what << " holds " << markup;
        }
    }
}

}  // namespace
