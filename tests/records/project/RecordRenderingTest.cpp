// The printed, plain-text and HTML renderings of configurations, people, groups and tasks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/services/IDBDoc.h"
#include "records/RenderingFixture.h"

namespace {

using rendering::Golden;
using rendering::Html;
using rendering::PlainText;
using rendering::Print;

using rendering::RecordRenderingTest;

TEST_F(RecordRenderingTest, ConfigurationMatchesItsGoldens) {
    ExpectGoldens(*project->lab, "config-lab", 4560);
}

TEST_F(RecordRenderingTest, UserOfAMultiUserProjectMatchesItsGoldens) {
    project->SetMultiUser(true);
    ExpectGoldens(*project->oneil, "user-oneil", 9600);
}

TEST_F(RecordRenderingTest, CustomerMatchesItsGoldens) {
    project->SetMultiUser(true);
    ExpectGoldens(*project->customer, "customer-dee", 8400);
}

TEST_F(RecordRenderingTest, GroupForAViewerWithTheSecurityRightMatchesItsGoldens) {
    project->SetMultiUser(true);
    ExpectGoldens(*project->group, "group-with-security", 6480);
}

TEST_F(RecordRenderingTest, GroupForAViewerWithoutTheSecurityRightMatchesItsGoldens) {
    project->SetMultiUser(true);
    // The scope must be a named object that lives until the rendering is done; a temporary would
    // end before the next line. It withholds right 13 and grants every other.
    CViewerScope viewer(project->document, [](int16_t right) { return right != 13; });
    ExpectGoldens(*project->group, "group-without-security", 1680);
}

TEST_F(RecordRenderingTest, OwnTaskMatchesItsGoldensAndHasNoHtml) {
    // The last argument says that no HTML is expected for a task.
    ExpectGoldens(*project->task, "task-own", 1320, false);
}

// A single-user project has no login, so a user's group cell spans both columns and neither the
// login nor the last log-out is shown.
TEST_F(RecordRenderingTest, SingleUserProjectShowsNoLogin) {
    project->SetMultiUser(false);
    const std::string text = PlainText(*project->oneil);
    // The group line is followed directly by a blank line and the phones, so a login printed
    // between them would break the match.
    EXPECT_NE(text.find("User Group: Dev <Core>\r\n\r\nWork: "), std::string::npos);
    EXPECT_EQ(text.find("Login"), std::string::npos);
    EXPECT_EQ(text.find("Last logged in"), std::string::npos);
    const std::string html = Html(*project->oneil);
    // HTML escapes the angle brackets in the group's name, which the plain text above keeps as
    // they are.
    EXPECT_NE(html.find("<TR BGCOLOR=#FFFFFF><TD COLSPAN=2><B>User Group:</B> Dev &lt;Core&gt;"
                        "</TD></TR>\n"),
              std::string::npos);
    EXPECT_EQ(html.find("Login"), std::string::npos);
    EXPECT_EQ(Print(*project->oneil).items.find("Login"), std::string::npos);
}

// The rule under a user's group line has a line of its own: no text of the page shares its top.
TEST_F(RecordRenderingTest, RuleUnderTheGroupLineDoesNotRunThroughThePhones) {
    fakes::FakeLayoutSink page;
    int32_t top = 0;
    project->oneil->Print(page, top);
    // The rule must be the fifth item printed. at() throws if the page holds fewer, get_if gives
    // null for another kind of item, and the ASSERT then stops the test before rule is read.
    const auto* rule = std::get_if<CLayoutRule>(&page.items.at(4));
    ASSERT_NE(rule, nullptr);
    for (const auto& item : page.items) {
        if (const auto* text = std::get_if<CLayoutText>(&item)) {
            EXPECT_NE(text->y, rule->y);
        }
    }
}

// ---- Groups by viewer ---------------------------------------------------------------------

struct ViewerCase {
    const char* name;
    bool multiUser;
    // The answer for right 13 while no viewer scope is open; an open scope overrules it in both
    // directions.
    bool desktopHolds13;
    int scope;  // 0 none, 1 a viewer without right 13, 2 a viewer with it
    // Whether both command sections are expected, in the plain text, the HTML and the printed page
    // alike.
    bool shown;
};

// The sections need a multi-user project and right 13, which is asked of the viewer if a scope is
// open and of the desktop otherwise. A single-user project shows neither section, even to a viewer
// who holds the right.
TEST_F(RecordRenderingTest, GroupCommandSectionsFollowTheViewer) {
    const std::vector<ViewerCase> cases = {
        {"single-user", false, true, 0, false},
        {"single-user, viewer with 13", false, true, 2, false},
        {"multi-user, desktop without 13", true, false, 0, false},
        {"multi-user, desktop with 13", true, true, 0, true},
        {"viewer without 13 while the desktop holds it", true, true, 1, false},
        {"viewer with 13 while the desktop lacks it", true, false, 2, true},
    };
    for (const ViewerCase& c : cases) {
        SCOPED_TRACE(c.name);
        project->SetMultiUser(c.multiUser);
        // Rights other than 13 are granted in each case, so that right alone decides on the
        // desktop's side.
        project->document.desktopRights = [&](int16_t right) {
            return right != 13 || c.desktopHolds13;
        };
        // Declared inside the loop, so that a scope ends with its case and the next case starts
        // without a viewer. It stays empty where the case asks for no scope.
        std::optional<CViewerScope> viewer;
        if (c.scope != 0) {
            const bool holds = c.scope == 2;
            viewer.emplace(project->document,
                           [holds](int16_t right) { return right != 13 || holds; });
        }
        CUserGroupRecord& group = *project->group;
        const std::string text = PlainText(group);
        const std::string html = Html(group);
        const std::string items = Print(group).items;
        for (const char* section : {"Enabled Commands:", "Disabled Commands:"}) {
            EXPECT_EQ(text.find(section) != std::string::npos, c.shown) << section;
            EXPECT_EQ(html.find(section) != std::string::npos, c.shown) << section;
            EXPECT_EQ(items.find(section) != std::string::npos, c.shown) << section;
        }
    }
}

// 64 enabled rights fill 16 rows exactly: no spanning filler cell after the last, and no empty
// row either. With nothing disabled the disabled list says "None".
TEST_F(RecordRenderingTest, GroupRightListsEndCleanly) {
    // The command lists appear in multi-user projects; in a single-user one there would be nothing
    // to check here.
    project->SetMultiUser(true);
    // The first list names the members, the second the rights switched off. Three off leave 64
    // enabled, and 64 / 4 columns = 16 full rows.
    const std::vector<uint8_t> threeOff = rendering::GroupBody({}, {1, 2, 3});
    CUserGroupRecord full(threeOff.data(), threeOff.size(), &project->document);
    std::string html = Html(full);
    // Three disabled commands leave one of the four columns over, so their row closes with a
    // filler that spans one.
    const std::string enabledEnd =
        "<TD>Make Customer a User</TD><TD>Save Project Template</TD></TR>\n"
        "<TR BGCOLOR=#FFFFFF><TD COLSPAN=4><B>Disabled Commands:</B></TD></TR>\n"
        "<TR BGCOLOR=#FFFFFF><TD>Add Defects</TD><TD>View Defects</TD><TD>Edit Defects</TD>"
        "<TD COLSPAN=1>&nbsp;</TD></TR>\n</TABLE>\n";
    // Sizes are unsigned: with a shorter html the subtraction below would wrap round and substr
    // would throw instead of giving a readable failure.
    ASSERT_GE(html.size(), enabledEnd.size());
    EXPECT_EQ(html.substr(html.size() - enabledEnd.size()), enabledEnd);
    // No members: the members' row is empty.
    EXPECT_NE(html.find("<B>Users in Group:</B></TD></TR>\n<TR BGCOLOR=#FFFFFF></TR>\n"),
              std::string::npos);

    // With the three rights back, 64 + 3 = 67 commands are enabled, and "None" fills the disabled
    // list across its four columns.
    const std::vector<uint8_t> noneOff = rendering::GroupBody({}, {});
    CUserGroupRecord open(noneOff.data(), noneOff.size(), &project->document);
    html = Html(open);
    EXPECT_NE(html.find("<B>Disabled Commands:</B></TD></TR>\n<TR BGCOLOR=#FFFFFF>"
                        "<TD COLSPAN=4>None</TD></TR>\n</TABLE>\n"),
              std::string::npos);
    const std::string text = PlainText(open);
    const std::string textEnd =
        "Make Customer a User, Save Project Template\r\nDisabled Commands: \r\n  None\r\n";
    EXPECT_EQ(text.substr(text.size() - textEnd.size()), textEnd);
    EXPECT_NE(text.find("Users in Group: \r\n\r\nEnabled Commands: \r\n  Add Defects, "),
              std::string::npos);
    const rendering::Printed printed = Print(open);
    EXPECT_NE(printed.items.find("2 0 5520 240 1 [Disabled Commands: ]\n"
                                 "2 0 5760 240 0 [None]\n"),
              std::string::npos)
        << printed.items;
}

// Five members, one of them naming no user: three names on the first line or row, one on the
// next.
TEST_F(RecordRenderingTest, GroupListsOnlyMembersThatExist) {
    const std::string text = PlainText(*project->group);
    // A comma also stands inside a name, so the first line holds three people, not five.
    EXPECT_NE(text.find("Users in Group: \r\n  <O'Neil & \"Sons\">, Lee, Bo, Kim, Cy\r\n"
                        "  Montgomery-Featherstonehaugh, Bartholomew Jr.\r\n"),
              std::string::npos);
    const std::string html = Html(*project->group);
    // The columns add up to four in both rows: three names and one blank cell, then one name and a
    // filler that spans three.
    EXPECT_NE(html.find("<TD>Kim, Cy</TD><TD>&nbsp;</TD></TR>\n<TR BGCOLOR=#FFFFFF>"
                        "<TD>Montgomery-Featherstonehaugh, Bartholomew Jr.</TD>"
                        "<TD COLSPAN=3>&nbsp;</TD></TR>\n"),
              std::string::npos);
}

// A member list of exactly three closes its row with the filler and opens no empty row.
TEST_F(RecordRenderingTest, GroupOfThreeMembersFillsOneRow) {
    // The names come out in the order of the member list, 4, 5, 1, and are sorted neither by id
    // nor by name.
    const std::vector<uint8_t> body = rendering::GroupBody({4, 5, 1}, {});
    CUserGroupRecord three(body.data(), body.size(), &project->document);
    // Three names and the blank cell make up the four columns. The markup expected next is a row
    // element without cells, then the end of the table, as no command section follows the members
    // here.
    EXPECT_NE(Html(three).find("<TD>Lee, Bo</TD><TD>Kim, Cy</TD><TD>&lt;O&#39;Neil &amp; "
                               "&quot;Sons&quot;&gt;</TD><TD>&nbsp;</TD></TR>\n"
                               "<TR BGCOLOR=#FFFFFF></TR>\n</TABLE>\n"),
              std::string::npos);
    EXPECT_NE(PlainText(three).find("  Lee, Bo, Kim, Cy, <O'Neil & \"Sons\">\r\n"),
              std::string::npos);
}

}  // namespace
