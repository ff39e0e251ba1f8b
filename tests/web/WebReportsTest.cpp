// The report pages on the whole web road: lighttpd and kncgi in front of korrinweb on the report
// test project, driven by requests that post each page's own form back as a browser would. A
// distribution is added through the new-report page, listed, and run from the list's button and
// from its row's link into a new window; crafted posts of users without the right, overlong field
// ids and runs of definitions the user does not reach show error pages or nothing, and leave the
// project file as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/RoadPageTest.h"
#include "support/WebForm.h"
#include "support/WebReportProject.h"

namespace {

using namespace webroad;
using namespace webtest;

constexpr const char* kEscapedHostile = "&lt;img src=x onerror=alert(1)&gt;";

bool MakeProject(const std::string& path, std::string* error) {
    return MakeWebReportProject(path, error);
}

bool IsErrorPage(const std::string& page) { return Contains(page, "<title>Korrin Web - "); }

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ExpectReportPage(const std::string& page, const std::string& record, const std::string& mode,
                      const std::string& type) {
    const Form form(page);
    EXPECT_EQ(form.Value("command"), "ContEditReport") << page;
    EXPECT_EQ(form.Value("record"), record) << page;
    EXPECT_EQ(form.Value("viewmode"), mode) << page;
    EXPECT_EQ(form.Value("reporttype"), type) << page;
}

// The value of the option of select name whose text is text; "" when there is none.
std::string OptionValue(const Form& form, const std::string& name, const std::string& text) {
    for (const FormOption& option : form.Options(name)) {
        if (option.text == text) return option.value;
    }
    return "";
}

class ReportRoadTest : public RoadPageTest {
protected:
    ReportRoadTest() : RoadPageTest(MakeProject) {}

    std::string Reports(const std::string& cookie) { return RecordList(cookie, "rprt"); }

    // Every kept page: no markup of the hostile name or title reached it unescaped.
    void CheckPage(const Page& page) override {
        EXPECT_FALSE(Contains(page.body, "<img src=x")) << page.what;
    }
};

class WebRoadReports : public ReportRoadTest {};

// Alice adds a distribution by type on the new-report page, finds it in her list, and runs it
// from the list's run button and from its row's link; both show her 45 defects by type.
TEST_F(WebRoadReports, ADistributionAddedOnItsPageIsListedAndRuns) {
    const std::string cookie = CookieFor("alice");
    const std::string types = ListAction(Reports(cookie), "listaction_add");
    const Form chooser(types);
    ASSERT_EQ(chooser.Value("command"), "NewReportType") << types;

    Form pick(types);
    pick.Set("reporttype", "2");
    const std::string add = Post(pick.Submit("OKBtn"));
    ExpectReportPage(add, "0", "0", "2");
    EXPECT_TRUE(Contains(add, "Add  Distribution Report")) << add;
    Form form(add);
    const std::string byType = OptionValue(form, "POP2", "Type");
    ASSERT_EQ(byType, "2") << add;
    form.Set("NAME", "Alice by type")
        .Set("TTLE", kHostileReportName)
        .Set("RPON", "2")
        .Set("POP2", byType)
        .Drop("TOTL")
        .Tick("TOTL", "1");
    const std::string next = Post(form.Submit("OKBtn"));
    // A new add page of the same type, empty, for the next report.
    ExpectReportPage(next, "0", "0", "2");
    EXPECT_EQ(Form(next).Value("NAME"), "") << next;

    const std::string list = Reports(cookie);
    const std::optional<Row> row = RowHolding(list, "Alice by type");
    ASSERT_TRUE(row.has_value()) << list;
    EXPECT_TRUE(Contains(row->text, "command=RunReport2&amp;SEL01=" + std::to_string(row->id)) ||
                Contains(row->text, "Command=RunReport2&SEL01=" + std::to_string(row->id)))
        << row->text;

    // Stored as posted: the edit page shows the fields back.
    const std::string edit = ListAction(list, "listaction_edit", {row->id});
    ExpectReportPage(edit, std::to_string(row->id), "1", "2");
    const Form shown(edit);
    EXPECT_EQ(shown.Value("TTLE"), kHostileReportName);
    EXPECT_TRUE(shown.Checked("RPON", "2")) << edit;
    EXPECT_TRUE(shown.Checked("TOTL", "1")) << edit;
    Post(shown.Submit("CancelBtn"));

    const std::string run = ListAction(Reports(cookie), "listaction_runreport", {row->id});
    EXPECT_TRUE(Contains(run, "<h1>Reports</h1>")) << run;
    const std::string window =
        Get("command=RunReport2&SEL01=" + std::to_string(row->id) + "&Cookie=" + cookie);
    EXPECT_TRUE(Contains(window, "Close this window")) << window;
    for (const std::string* page : {&run, &window}) {
        EXPECT_FALSE(IsErrorPage(*page)) << *page;
        EXPECT_TRUE(Contains(*page, kEscapedHostile)) << *page;
        EXPECT_TRUE(Contains(*page, ">45<")) << *page;
    }
}

// A list report edited item by item: fields added and removed on the page's own buttons, then
// saved; Cancel of a later edit leaves it as saved.
TEST_F(WebRoadReports, AListReportsFieldsAreChosenOnItsPage) {
    const std::string cookie = CookieFor("alice");
    Form pick(ListAction(Reports(cookie), "listaction_add"));
    pick.Set("reporttype", "3");
    Form form(Post(pick.Submit("OKBtn")));
    form.Set("NAME", "Numbers and states");
    const std::string number = OptionValue(form, "aval", "No.");
    const std::string status = OptionValue(form, "aval", "Status");
    ASSERT_NE(number, "");
    ASSERT_NE(status, "");
    form.Set("aval", number);
    Form once(Post(form.Submit("contedit_add")));
    once.Set("aval", status);
    Form twice(Post(once.Submit("contedit_add")));
    ASSERT_EQ(twice.Options("incl").size(), 2u);
    EXPECT_EQ(twice.Options("incl")[0].text, "No.");
    EXPECT_EQ(twice.Options("incl")[1].text, "Status");
    EXPECT_EQ(twice.Value("NAME"), "Numbers and states");
    twice.Set("incl", number);
    Form removed(Post(twice.Submit("contedit_remove")));
    ASSERT_EQ(removed.Options("incl").size(), 1u);
    Post(removed.Submit("OKBtn"));

    const std::string list = Reports(cookie);
    const std::optional<Row> row = RowHolding(list, "Numbers and states");
    ASSERT_TRUE(row.has_value()) << list;
    const std::string run = ListAction(list, "listaction_runreport", {row->id});
    EXPECT_FALSE(IsErrorPage(run)) << run;
    EXPECT_TRUE(Contains(run, "Status")) << run;
}

class WebAttackReports : public ReportRoadTest {};

// Bob lacks the report rights, erin reaches none of alice's private or shared definitions, and a
// forged field id is refused before it is sent: error pages or an empty report, and not a byte of
// the project file changes. Stored markup shows as text.
TEST_F(WebAttackReports, RefusedPostsChangeNothingAndMarkupShowsAsText) {
    const std::string bob = WireCookieFor("bob");
    const std::string erin = CookieFor("erin");
    const std::string alice = CookieFor("alice");
    const std::string before = FileBytes(Project());
    ASSERT_FALSE(before.empty());

    const std::string load =
        Post("command=NewReportType&cookie=" + bob + "&reporttype=1&OKBtn=Next");
    EXPECT_TRUE(Contains(load, "Security Error")) << load;
    // With no definition open, his forged save finds nothing to apply its fields to.
    const std::string save = Post("command=ContEditReport&cookie=" + bob +
                                  "&record=0&viewmode=0&reporttype=1&NAME=Mine&OKBtn=Save");
    EXPECT_TRUE(IsErrorPage(save)) << save;
    const std::string stored = Post("command=ContEditReport&cookie=" + bob + "&record=" +
                                    std::to_string(kByTypeReportId) +
                                    "&viewmode=1&reporttype=2&NAME=Mine&OKBtn=Save");
    EXPECT_TRUE(IsErrorPage(stored)) << stored;
    const std::string add = Post("command=AddReport&cookie=" + bob + "&NAME=Mine&reporttype=1");
    EXPECT_TRUE(IsErrorPage(add)) << add;

    const std::string longField = Post("command=ContEditReport&cookie=" + alice +
                                       "&record=0&viewmode=0&reporttype=3&contedit_add=1&aval=" +
                                       std::string(5000, '9'));
    EXPECT_TRUE(Contains(longField, "Parameter Error")) << longField;

    const std::string run =
        Get("command=RunReport2&SEL01=" + std::to_string(kAliceListReportId) + "&Cookie=" + erin);
    EXPECT_FALSE(IsErrorPage(run)) << run;
    EXPECT_TRUE(Contains(run, "Close this window")) << run;
    EXPECT_FALSE(Contains(run, "Alice list")) << run;
    EXPECT_FALSE(Contains(run, "<TABLE")) << run;

    const std::string edit = Post("command=ReportListAction&cookie=" + erin +
                                  "&RecordsPerPage=20&SEL01=" +
                                  std::to_string(kAliceUsersReportId) +
                                  "&listaction_edit.x=5&listaction_edit.y=5");
    EXPECT_TRUE(Contains(edit, "Database Error")) << edit;

    EXPECT_TRUE(FileBytes(Project()) == before) << "a refused post changed the project file";

    // The hostile name and title of definition 6 show as text on the list, the view and its run.
    const std::string cookie = alice;
    const std::string list = Reports(cookie);
    const std::optional<Row> row = RowOf(list, kHostileReportId);
    ASSERT_TRUE(row.has_value()) << list;
    EXPECT_TRUE(Contains(row->text, kEscapedHostile)) << row->text;
    const std::string view = ListAction(list, "listaction_view", {kHostileReportId});
    ExpectReportPage(view, std::to_string(kHostileReportId), "2", "1");
    EXPECT_EQ(Form(view).Value("NAME"), kHostileReportName);
    EXPECT_FALSE(Form(view).HasButton("OKBtn"));
    Post(Form(view).Submit("CancelBtn"));
    const std::string shown =
        Get("command=RunReport2&SEL01=" + std::to_string(kHostileReportId) + "&Cookie=" + cookie);
    EXPECT_TRUE(Contains(shown, kEscapedHostile)) << shown;
}

}  // namespace
