/*
 * Checks the exact text that defect events produce as type name, details line, plain text, HTML
 * and printed page. The fixture fills a fake document with one user and two resolutions; its
 * helpers render an event against that document and hand back a string or a flat list of printed
 * items. A table with one entry per kind of event holds the expected output, and several tests
 * walk it with notes, without notes and with a file that refuses writing. The remaining tests
 * cover edges: the length limit of the details, unset dates, unknown ids, line ends in notes and
 * odd line heights.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakePrinting.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/ListItem.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/Environment.h"

namespace {

// Midnight of a day in March 2001, so Day(9) has to show up as 03/09/2001 in the expected texts.
uint32_t Day(int day) { return DateToSeconds(2001, 3, day, 0, 0, 0); }

// The one person of the project, shown last name first, and the one resolution; both carry every
// character HTML must escape.
constexpr uint32_t kUser = 7;
constexpr uint32_t kResolution = 2;
// Has to stay equal to last name, comma, space and first name as SetUp enters them. Plain text and
// print show it raw, HTML shows the escaped form below.
const std::string kUserName = "<O'Neil & \"Sons\">, Ann";
const std::string kUserNameHtml = "&lt;O&#39;Neil &amp; &quot;Sons&quot;&gt;, Ann";
const std::string kResolutionName = "Won't fix <yet>";
const std::string kResolutionHtml = "Won&#39;t fix &lt;yet&gt;";
// Ends in an entity that is already escaped, to prove that escaping does not skip it: the
// ampersand is escaped again and "&lt;" becomes "&amp;lt;".
const std::string kNotes = "a & b < c > d \" e ' f &lt;";
const std::string kNotesHtml = "a &amp; b &lt; c &gt; d &quot; e &#39; f &amp;lt;";

// The three table pieces fit together because a row is left open: this one opens the first row,
// kNextRow closes a row and opens another, and kTableEnd closes the last open row. Expected row
// strings therefore hold cells without a closing row tag.
const std::string kTableStart = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n"
                                "<TR BGCOLOR=#FFFFFF>";
const std::string kNextRow = "</TR>\n<TR BGCOLOR=#FFFFFF>";
const std::string kTableEnd = "</TR>\n</TABLE>\n";

// A printed item as the tests compare it: 'T' line text, 'B' wrapped block, 'R' rule.
struct Printed {
    char kind;
    // The expected lists have -1 here for a value that follows its caption on the same line, and a
    // real position for the caption itself.
    int32_t x;
    int32_t top;
    // In the expected lists 1 goes with captions and 0 with values. For a rule this field carries
    // the line count instead, since a rule has no font.
    int16_t font;
    std::string text;
    // Compares all five fields, which lets a test compare whole vectors of items in one
    // expectation.
    bool operator==(const Printed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Printed;
// otherwise a failed comparison would dump raw bytes.
void PrintTo(const Printed& item, std::ostream* out) {
    *out << item.kind << " x " << item.x << " top " << item.top << " font " << item.font << " \""
         << item.text << "\"";
}

// Flattens the variants of the page into comparable records, in page order. The minimum height is
// checked here because Printed has no field for it; the check is non-fatal, so the list is still
// completed after a mismatch.
std::vector<Printed> ItemsOf(const fakes::FakeLayoutSink& page) {
    std::vector<Printed> items;
    for (const auto& item : page.items) {
        if (const auto* text = std::get_if<CLayoutText>(&item)) {
            EXPECT_EQ(text->minHeight, page.lineHeight) << text->text;
            items.push_back({'T', text->x, text->y, text->font, text->text});
        } else if (const auto* block = std::get_if<CLayoutTextBlock>(&item)) {
            EXPECT_EQ(block->minHeight, page.lineHeight) << block->text;
            items.push_back({'B', block->x, block->y, block->font, block->text});
        } else {
            // If an item held some further alternative, std::get would throw and fail the test, so
            // an unexpected kind of item cannot slip through as a rule.
            const auto& rule = std::get<CLayoutRule>(item);
            items.push_back({'R', 0, rule.y, rule.lineCount, ""});
        }
    }
    return items;
}

class EventTextTest : public CLocaleTest {
protected:
    void SetUp() override {
        CLocaleTest::SetUp();
        // The names and the id are set before InsertSorted, so that the record is complete when it
        // is given its place.
        auto* person = new CUserRecord(&document);
        person->SetFirstName("Ann");
        person->SetLastName("<O'Neil & \"Sons\">");
        person->SetId(kUser);
        users.InsertSorted(person);
        // A second entry with another id makes the lookup count: a rendering that simply took the
        // first entry would show "Fixed" and fail the fix and close cases.
        resolutions.AddItem("Fixed", 1, 1);
        resolutions.AddItem(kResolutionName, 2, kResolution);
        // The rendering calls receive the document and no tables, so names can be resolved only if
        // both tables are registered with it.
        document.AddTable(users);
        document.AddTable(resolutions);
    }

    std::string PlainText(const CDefectEvent& event) {
        CMemoryFile file;
        event.GetPlainText(document, file);
        // The bytes need a named vector, because begin and end must come from the same container.
        // Building the string from iterators also keeps zero bytes, which a C string would cut
        // off.
        std::vector<unsigned char> bytes = file.TakeData();
        return {bytes.begin(), bytes.end()};
    }
    std::string Html(const CDefectEvent& event) {
        CMemoryFile file;
        event.GetHtml(document, file);
        std::vector<unsigned char> bytes = file.TakeData();
        return {bytes.begin(), bytes.end()};
    }
    // The items printed from top 1000, and where the position ended.
    std::vector<Printed> PrintItems(const CDefectEvent& event, int32_t& top) {
        // Cleared so that one test can print several events in a loop. Whatever the caller had in
        // top is overwritten by the fixed start position.
        page.items.clear();
        top = 1000;
        event.Print(document, page, top);
        return ItemsOf(page);
    }

    // Declared first, so it is constructed before the document and the tables and destroyed after
    // them.
    ScopedTimeZone utc{"UTC"};
    // Must stay above the two tables: they are constructed with its address, and members are
    // destroyed in reverse order, so the document outlives them.
    fakes::FakeDBDoc document;
    CUserTable users{&document};
    CListItemTable resolutions{FourCharCode("reso"), &document};
    fakes::FakeLayoutSink page;  // lines 240 high, characters 100 wide
};

// ---- Type names and details -------------------------------------------------------------------

TEST_F(EventTextTest, TypeNamesFollowTheTypeCode) {
    CDefectEvent open;
    // The old content shows that the call replaces the string instead of appending to it. In the
    // loop below, the name of the previous type plays the same part.
    std::string name = "stale";
    open.GetTypeName(name);
    EXPECT_EQ(name, "Open");
    const std::vector<std::pair<int16_t, const char*>> names = {
        {kEventAssign, "Assigned"}, {kEventFix, "Fixed"},          {kEventVerify, "Verified"},
        {kEventClose, "Closed"},    {kEventReopen, "Re-opened"},   {kEventEstimate, "Estimated"},
        {kEventComment, "Comment"}, {kEventReleaseNotes, "Released"},
    };
    for (const auto& [type, expected] : names) {
        CreateDefectEvent(type)->GetTypeName(name);
        EXPECT_EQ(name, expected) << type;
    }
}

TEST_F(EventTextTest, DetailsTextOfEachKind) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CDefectEvent>()> make;
        std::string details;
    };
    const std::vector<Case> cases = {
        {"fix without hours, both flags",
         [] { return std::make_unique<CFixEvent>(kUser, Day(2), "", -1.0, 1, 1, 1, "4.1"); },
         "Effort: ??"},
        {"fix, test plan only",
         [] { return std::make_unique<CFixEvent>(kUser, Day(2), "", 2.0, 0, 1, 1, "4.1"); },
         "Effort:  2.00 hours Affects Test Plans"},
        {"fix, documentation only",
         [] { return std::make_unique<CFixEvent>(kUser, Day(2), "", 2.5, 1, 0, 1, ""); },
         "Effort:  2.50 hours Affects Docs"},
        {"fix, both flags",
         [] { return std::make_unique<CFixEvent>(kUser, Day(2), "", 12.25, 1, 1, 1, ""); },
         "Effort: 12.25 hours Affects Docs and Test Plans"},
        {"fix, no flag",
         [] { return std::make_unique<CFixEvent>(kUser, Day(2), "", 0.0, 0, 0, 1, ""); },
         "Effort:  0.00 hours"},
        {"verify failed",
         [] { return std::make_unique<CVerifyEvent>(kUser, Day(3), "", kVerifyFailed); }, "Failed"},
        {"verify passed",
         [] { return std::make_unique<CVerifyEvent>(kUser, Day(3), "", kVerifyPassed); }, "Passed"},
        {"verify, customer to verify",
         [] { return std::make_unique<CVerifyEvent>(kUser, Day(3), "", 2); },
         "Passed verify, need customer verification"},
        {"verify, unknown result",
         [] { return std::make_unique<CVerifyEvent>(kUser, Day(3), "", 9); },
         "Passed verify, need customer verification"},
        {"estimate of nothing",
         [] { return std::make_unique<CEstimateEvent>(kUser, Day(1), "", -1.0, kDateNotSet, ""); },
         ""},
        {"estimate of a version only",
         [] {
             // Negative hours and an unset date each vanish together with their separator, so the
             // version starts the text without a leading comma.
             return std::make_unique<CEstimateEvent>(kUser, Day(1), "", -1.0, kDateNotSet, "5.0");
         },
         "Version: 5.0"},
        {"estimate of a date only",
         [] { return std::make_unique<CEstimateEvent>(kUser, Day(1), "", -1.0, Day(9), ""); },
         "Date: 03/09/2001"},
        {"estimate of everything",
         [] { return std::make_unique<CEstimateEvent>(kUser, Day(1), "", 10.0, Day(9), "5.0"); },
         "Hours: 10.00, Date: 03/09/2001, Version: 5.0"},
        {"estimate of no hours",
         [] { return std::make_unique<CEstimateEvent>(kUser, Day(1), "", 0.0, kDateNotSet, "5"); },
         "Hours:  0.00, Version: 5"},
        {"release without version",
         [] { return std::make_unique<CReleaseNotesEvent>(kUser, Day(7), "", ""); },
         "Version Released: not set"},
        {"release", [] { return std::make_unique<CReleaseNotesEvent>(kUser, Day(7), "", "4.2"); },
         "Version Released: 4.2"},
        {"assign", [] { return std::make_unique<CAssignEvent>(kUser, Day(1), "n"); }, ""},
        {"comment", [] { return std::make_unique<CCommentEvent>(kUser, Day(1), "n"); }, ""},
        {"close", [] { return std::make_unique<CCloseEvent>(kUser, Day(1), "n", 1); }, ""},
        {"re-open", [] { return std::make_unique<CReopenEvent>(kUser, Day(1), "n"); }, ""},
    };
    for (const Case& c : cases) {
        // Stale content matters most for the kinds that have no details: they must clear the
        // string, not leave it alone.
        std::string details = "stale";
        c.make()->GetOtherInfo(details);
        EXPECT_EQ(details, c.details) << c.what;
    }
}

TEST_F(EventTextTest, DetailsPieceThatWouldReachTheLimitIsLeftOutWhole) {
    // 1e243 prints as 244 digits and two decimals; 1e244 takes one digit more.
    char hours[400];
    // Uses a width and precision that give the same digits as the details, so the expected text
    // need not be spelled out: 244 digits, the point and two decimals make 247.
    std::snprintf(hours, sizeof hours, "%5.2f", 1e243);
    ASSERT_EQ(std::strlen(hours), 247u);
    std::string details;

    // "Hours: " and the hours make 254 characters: they stay, and the version no longer fits.
    CEstimateEvent fits(kUser, Day(1), "", 1e243, kDateNotSet, "5.0");
    // The caption takes 7 characters and the hours 247, which is exactly the limit of 254. The
    // separator before the version is dropped along with the version.
    fits.GetOtherInfo(details);
    EXPECT_EQ(details, std::string("Hours: ") + hours);
    EXPECT_EQ(details.size(), kMaxOtherInfoLength);

    // One more character: the hours go whole, and the next piece starts the text.
    CEstimateEvent tooLong(kUser, Day(1), "", 1e244, kDateNotSet, "5.0");
    // Now 7 + 248 = 255, one over the limit, so the caption goes with its number and no comma is
    // left in front of the version.
    tooLong.GetOtherInfo(details);
    EXPECT_EQ(details, "Version: 5.0");

    // A fix's hours that would make 255 characters (241 of them the hours) go with their
    // " hours"; the flags still fit.
    std::snprintf(hours, sizeof hours, "%5.2f", 2e237);
    // The sum is 8 for "Effort: ", 241 for the hours and 6 for " hours", which is 255. The caption
    // was added earlier as a piece of its own and stays, hence two spaces before "Affects": one
    // ends the caption, one starts the flag text.
    ASSERT_EQ(std::strlen(hours), 241u);
    CFixEvent fix(kUser, Day(2), "", 2e237, 1, 0, 1, "");
    fix.GetOtherInfo(details);
    EXPECT_EQ(details, "Effort:  Affects Docs");

    // At exactly 254 characters nothing more fits, not even " Affects".
    std::snprintf(hours, sizeof hours, "%5.2f", 2e236);
    // One digit less than before: 8 + 240 + 6 = 254, so the hours fit, and both flags are set to
    // show that they are left out.
    CFixEvent full(kUser, Day(2), "", 2e236, 1, 1, 1, "");
    full.GetOtherInfo(details);
    EXPECT_EQ(details, std::string("Effort: ") + hours + " hours");
    EXPECT_EQ(details.size(), kMaxOtherInfoLength);
}

// ---- The three renderings of each kind --------------------------------------------------------

struct KindCase {
    const char* kind;
    std::function<std::unique_ptr<CDefectEvent>()> make;  // with the notes kNotes
    std::string plainLines;                               // without the notes line
    // Kept apart from the printed caption because the two can differ: an assignment has "Comments:
    // " in plain text and "Notes: " on paper.
    std::string plainNotesCaption;
    // Ends inside an open row, so that a test can append either a notes row or the bare end of the
    // table.
    std::string htmlRows;            // the table up to the notes row
    std::string htmlNotesCellStart;  // of the notes row
    std::vector<Printed> rowItems;   // printed from top 1000
    // The top just below the last row: one line of 240 under 1000 gives 1240 for the kinds with a
    // single row.
    int32_t topAfterRows;
    std::string printNotesCaption;
    // The indent of 720 plus 100 for each character of the printed caption: "Notes: " has 7
    // characters, giving 720 + 700. Release notes stand a further 300 to the right.
    int32_t notesBlockX;
};

// Builds the expected output by hand for each kind, so a change of any caption, column or spacing
// has to be made here as well. Values with special characters appear raw in the plain and printed
// parts and escaped in the HTML part.
std::vector<KindCase> KindCases() {
    const std::string& u = kUserName;
    const std::string& uh = kUserNameHtml;
    const std::string& r = kResolutionName;
    const std::string& rh = kResolutionHtml;
    // The factories copy this pointer and run after the function has returned. That works because
    // kNotes lives at namespace scope; a pointer into a local string would dangle.
    const char* notes = kNotes.c_str();
    return {
        {"assign",
         [notes] { return std::make_unique<CAssignEvent>(kUser, Day(1), notes); },
         "Assigned to: " + u + "\r\nDate Assigned: 03/01/2001\r\n",
         "Comments: ",
         kTableStart + "<TD><B>Assigned to:</B> " + uh +
             "</TD><TD><B>Date Assigned:</B> 03/01/2001</TD>",
         "<TD COLSPAN=2><B>Comments:</B> ",
         {{'T', 0, 1000, 1, "Assigned to: "}, {'T', -1, 1000, 0, u},
          {'T', 3960, 1000, 1, "Date Assigned: "}, {'T', -1, 1000, 0, "03/01/2001"}},
         1240, "Notes: ", 720 + 700},
        {"comment",
         [notes] { return std::make_unique<CCommentEvent>(kUser, Day(4), notes); },
         "Comment by: " + u + "\r\nDate Commented: 03/04/2001\r\n",
         "Comments: ",
         kTableStart + "<TD><B>Comment by:</B> " + uh +
             "</TD><TD><B>Date Commented:</B> 03/04/2001</TD>",
         "<TD COLSPAN=2><B>Comments:</B> ",
         {{'T', 0, 1000, 1, "Comment by: "}, {'T', -1, 1000, 0, u},
          {'T', 3960, 1000, 1, "Date Entered: "}, {'T', -1, 1000, 0, "03/04/2001"}},
         1240, "Comments: ", 720 + 1000},
        {"release notes",
         [notes] { return std::make_unique<CReleaseNotesEvent>(kUser, Day(7), notes, "4.2 <b>"); },
         "Entered by: " + u + "\r\nDate Released: 03/07/2001\r\nVersion Released: 4.2 <b>\r\n",
         "Release Notes: ",
         kTableStart + "<TD><B>Entered by:</B> " + uh +
             "</TD><TD><B>Date Released:</B> 03/07/2001</TD>"
             "<TD><B>Version Released:</B> 4.2 &lt;b&gt;</TD>",
         "<TD COLSPAN=3><B>Release Notes:</B> ",
         {{'T', 0, 1000, 1, "Released by: "}, {'T', -1, 1000, 0, u},
          {'T', 3960, 1000, 1, "Date Released: "}, {'T', -1, 1000, 0, "03/07/2001"},
          {'T', 7200, 1000, 1, "Version Released: "}, {'T', -1, 1000, 0, "4.2 <b>"}},
         1240, "Release Notes: ", 720 + 1500 + 300},
        {"estimate",
         [notes] {
             // The version contains an ampersand to show that this field is escaped in HTML too.
             // Its two printed rows are one line apart, at 1000 and 1240, and end at 1480.
             return std::make_unique<CEstimateEvent>(kUser, Day(1), notes, 10.0, Day(9), "5 & up");
         },
         "Estimated by: " + u + "\r\nDate Estimated: 03/01/2001\r\nEstimated Effort: 10.00\r\n"
             "Estimated completion date: 03/09/2001  or version: 5 & up\r\n",
         "Estimate Notes: ",
         kTableStart + "<TD><B>Estimated by:</B> " + uh +
             "</TD><TD><B>Date Estimated:</B> 03/01/2001</TD>" + kNextRow +
             "<TD><B>Estimated Effort:</B> 10.00</TD>"
             "<TD><B>Estimated completion date:</B> 03/09/2001 or version: 5 &amp; up</TD>",
         "<TD COLSPAN=2><B>Notes:</B> ",
         {{'T', 0, 1000, 1, "Estimated by: "}, {'T', -1, 1000, 0, u},
          {'T', 3960, 1000, 1, "Date Estimated: "}, {'T', -1, 1000, 0, "03/01/2001"},
          {'T', 0, 1240, 1, "Estimated Effort: "}, {'T', -1, 1240, 0, "10.00"},
          {'T', 3960, 1240, 1, "Estimated completion date: "}, {'T', -1, 1240, 0, "03/09/2001"},
          {'T', 7920, 1240, 1, "or version: "}, {'T', -1, 1240, 0, "5 & up"}},
         1480, "Assumptions: ", 720 + 1300},
        {"fix",
         [notes] {
             // The two flags differ, so swapping documentation and test plan would be noticed. The
             // printed rows of a fix are one and a half lines apart, 240 + 120 = 360, giving 1000,
             // 1360 and 1720; the last row adds a plain line and ends at 1960.
             return std::make_unique<CFixEvent>(kUser, Day(2), notes, 2.5, 1, 0, kResolution,
                                                "4.1");
         },
         "Fixed by: " + u + "\r\nDate Fixed: 03/02/2001\r\nVersion: 4.1\r\nResolution: " + r +
             "\r\nHours to Fix:  2.50\r\nAffects Documentation: Yes\r\nAffects Test Plan: No\r\n",
         "Notes: ",
         kTableStart + "<TD><B>Fixed by:</B> " + uh +
             "</TD><TD COLSPAN=2><B>Date Fixed:</B> 03/02/2001</TD>" + kNextRow +
             "<TD><B>Version:</B> 4.1</TD><TD><B>Resolution:</B> " + rh +
             "</TD><TD><B>Hours to Fix:</B>  2.50</TD>" + kNextRow +
             "<TD><B>Affects Documentation:</B> Yes</TD>"
             "<TD COLSPAN=2><B>Affects Test Plan:</B> No</TD>",
         "<TD COLSPAN=3><B>Notes:</B> ",
         {{'T', 0, 1000, 1, "Fixed by: "}, {'T', -1, 1000, 0, u},
          {'T', 3960, 1000, 1, "Date Fixed: "}, {'T', -1, 1000, 0, "03/02/2001"},
          {'T', 720, 1360, 1, "Version: "}, {'T', -1, 1360, 0, "4.1"},
          {'T', 3960, 1360, 1, "Resolution: "}, {'T', -1, 1360, 0, r},
          {'T', 7920, 1360, 1, "Hours to Fix: "}, {'T', -1, 1360, 0, " 2.50"},
          {'T', 720, 1720, 1, "Affects Documentation: "}, {'T', -1, 1720, 0, "Yes"},
          {'T', 3960, 1720, 1, "Affects Test Plan: "}, {'T', -1, 1720, 0, "No"}},
         1960, "Notes: ", 720 + 700},
        {"verify",
         [notes] { return std::make_unique<CVerifyEvent>(kUser, Day(3), notes, 2); },
         "Verified by: " + u +
             "\r\nDate Verified: 03/03/2001\r\n"
             "Result: Passed verify, need customer verification\r\n",
         "Notes: ",
         kTableStart + "<TD><B>Verified by:</B> " + uh +
             "</TD><TD><B>Date Verified:</B> 03/03/2001</TD>"
             "<TD><B>Result:</B> Passed verify, need customer verification</TD>",
         "<TD COLSPAN=3><B>Notes:</B> ",
         {{'T', 0, 1000, 1, "Verified by: "}, {'T', -1, 1000, 0, u},
          {'T', 3960, 1000, 1, "Date Verified: "}, {'T', -1, 1000, 0, "03/03/2001"},
          {'T', 7920, 1000, 1, "Result: "},
          {'T', -1, 1000, 0, "Passed verify, need customer verification"}},
         1240, "Notes: ", 720 + 700},
        {"close",
         [notes] { return std::make_unique<CCloseEvent>(kUser, Day(6), notes, kResolution); },
         "Closed by: " + u + "\r\nDate Closed: 03/06/2001\r\nResolution: " + r + "\r\n",
         "Notes: ",
         kTableStart + "<TD><B>Closed by:</B> " + uh +
             "</TD><TD><B>Date Closed:</B> 03/06/2001</TD><TD><B>Resolution:</B> " + rh + "</TD>",
         "<TD COLSPAN=3><B>Comments:</B> ",
         {{'T', 0, 1000, 1, "Closed by: "}, {'T', -1, 1000, 0, u},
          {'T', 3960, 1000, 1, "Date Closed: "}, {'T', -1, 1000, 0, "03/06/2001"},
          {'T', 7920, 1000, 1, "Resolution: "}, {'T', -1, 1000, 0, r}},
         1240, "Notes: ", 720 + 700},
        {"re-open",
         [notes] { return std::make_unique<CReopenEvent>(kUser, Day(8), notes); },
         "Re-opened by:" + u + "\r\nDate Re-opened:03/08/2001\r\n",
         "Notes: ",
         kTableStart + "<TD><B>Re-opened by:</B> " + uh +
             "</TD><TD><B>Date Re-opened:</B> 03/08/2001</TD>",
         "<TD COLSPAN=2><B>Notes:</B> ",
         {{'T', 0, 1000, 1, "Re-opened by: "}, {'T', -1, 1000, 0, u},
          {'T', 3960, 1000, 1, "Date Re-opened: "}, {'T', -1, 1000, 0, "03/08/2001"}},
         1240, "Notes: ", 720 + 700},
    };
}

TEST_F(EventTextTest, EachKindWithNotes) {
    for (const KindCase& c : KindCases()) {
        // Adds the kind to every failure message of this pass, as the expectations themselves do
        // not name it.
        SCOPED_TRACE(c.kind);
        std::unique_ptr<CDefectEvent> event = c.make();

        // Plain text carries the notes unescaped and ends them with a line end of its own.
        EXPECT_EQ(PlainText(*event), c.plainLines + c.plainNotesCaption + kNotes + "\r\n");
        EXPECT_EQ(Html(*event),
                  c.htmlRows + kNextRow + c.htmlNotesCellStart + kNotesHtml + "</TD>" + kTableEnd);

        std::vector<Printed> expected = c.rowItems;
        const int32_t notesTop = c.topAfterRows + 120;  // half a line below the rows
        // For a fix the rows end at 1960, so caption and block both start at 2080 and the position
        // ends at 2320. The caption is indented even where the first row starts at 0.
        expected.push_back({'T', 720, notesTop, 1, c.printNotesCaption});
        expected.push_back({'B', c.notesBlockX, notesTop, 0, kNotes});
        int32_t top = 0;
        EXPECT_EQ(PrintItems(*event, top), expected);
        EXPECT_EQ(top, notesTop + 240);
    }
}

TEST_F(EventTextTest, EachKindWithoutNotesShowsNoNotesAndEndsItsTableWithAnEmptyRow) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<CDefectEvent> event = c.make();
        // The notes are removed after construction, so the same table serves both tests and the
        // other fields stay as they were.
        event->SetNotes("");

        EXPECT_EQ(PlainText(*event), c.plainLines);
        // The notes row is opened before it is known to be empty of cells, so an opening and a
        // closing row tag remain even without notes.
        EXPECT_EQ(Html(*event), c.htmlRows + kNextRow + kTableEnd);
        int32_t top = 0;
        EXPECT_EQ(PrintItems(*event, top), c.rowItems);
        // The half line above the notes is skipped as well, so the position ends directly below
        // the rows.
        EXPECT_EQ(top, c.topAfterRows);
    }
}

TEST_F(EventTextTest, LoneCarriageReturnsOfNotesBecomeLineEndsInPlainTextOnly) {
    CCommentEvent comment(kUser, Day(4), "x\ry\r\nz\r");
    const std::string lines = "Comment by: " + kUserName + "\r\nDate Commented: 03/04/2001\r\n";
    // The first return gains a line feed, the existing pair is not doubled, and the final return
    // becomes a pair that is followed by the line end closing the notes. That is why two line ends
    // stand at the end.
    EXPECT_EQ(PlainText(comment), lines + "Comments: x\r\ny\r\nz\r\n\r\n");
    EXPECT_NE(Html(comment).find("<B>Comments:</B> x\ry\r\nz\r</TD>"), std::string::npos);
    int32_t top = 0;
    // The notes block is the last item printed, and it keeps the returns exactly as entered.
    EXPECT_EQ(PrintItems(comment, top).back().text, "x\ry\r\nz\r");
}

TEST_F(EventTextTest, MissingPeopleAndResolutionsShowEmptyAndNotSet) {
    CFixEvent fix(99, Day(2), "", -1.0, 0, 0, 77, "");
    const std::string text = PlainText(fix);
    EXPECT_EQ(text,
              "Fixed by: \r\nDate Fixed: 03/02/2001\r\nVersion: \r\nResolution: <not set>\r\n"
              "Hours to Fix: ?\r\nAffects Documentation: No\r\nAffects Test Plan: No\r\n");
    const std::string html = Html(fix);
    EXPECT_NE(html.find("<TD><B>Fixed by:</B> </TD>"), std::string::npos);
    EXPECT_NE(html.find("<TD><B>Resolution:</B> &lt;not set&gt;</TD>"), std::string::npos);
    EXPECT_NE(html.find("<TD><B>Hours to Fix:</B> ?</TD>"), std::string::npos);

    CCloseEvent close(kUser, Day(6), "", 0);
    int32_t top = 0;
    // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
    // its commas into several macro arguments.
    EXPECT_EQ(PrintItems(close, top).back(), (Printed{'T', -1, 1000, 0, "<not set>"}));
}

TEST_F(EventTextTest, DatesNotSetAreEmptyAndTheEstimatesDatesAreEmptyForZeroToo) {
    CEstimateEvent estimate(kUser, 0, "", -1.0, 0, "");
    // Three spaces precede "or version": one ends the date caption, the date itself is empty, and
    // two belong to the text that follows.
    EXPECT_EQ(PlainText(estimate),
              "Estimated by: " + kUserName +
                  "\r\nDate Estimated: \r\nEstimated Effort: ?\r\n"
                  "Estimated completion date:   or version: \r\n");
    // The date estimated follows the ordinary rule in HTML: day 0 is a day.
    EXPECT_EQ(Html(estimate),
              kTableStart + "<TD><B>Estimated by:</B> " + kUserNameHtml +
                  "</TD><TD><B>Date Estimated:</B> 01/01/1904</TD>" + kNextRow +
                  "<TD><B>Estimated Effort:</B> ?</TD>"
                  "<TD><B>Estimated completion date:</B>  or version: </TD>" +
                  kNextRow + kTableEnd);
    int32_t top = 0;
    std::vector<Printed> items = PrintItems(estimate, top);
    // Fatal on purpose, because the indexes below would run past the end of a shorter list. Items
    // come in pairs of caption and value, so 3 is the date estimated and 7 the completion date.
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[3].text, "");
    EXPECT_EQ(items[7].text, "");

    // For an assignment zero is the first day of 1904 and is shown even in plain text; kDateNotSet
    // is what leaves the date empty.
    CAssignEvent dayZero(kUser, 0, "");
    EXPECT_EQ(PlainText(dayZero),
              "Assigned to: " + kUserName + "\r\nDate Assigned: 01/01/1904\r\n");
    CAssignEvent notSet(kUser, kDateNotSet, "");
    EXPECT_EQ(PlainText(notSet), "Assigned to: " + kUserName + "\r\nDate Assigned: \r\n");
}

TEST_F(EventTextTest, FixRowsStandHalfALineApartRoundedDown) {
    // An odd height exposes the rounding: half of 245 is taken as 122, so rows are 367 apart.
    page.lineHeight = 245;
    CFixEvent fix(kUser, Day(2), "n", 1.0, 0, 0, 1, "");
    int32_t top = 0;
    std::vector<Printed> items = PrintItems(fix, top);
    ASSERT_EQ(items.size(), 16u);
    // The rows hold 4, 6 and 4 items, so 4 and 10 are the first items of the second and third row
    // and 14 is the notes caption. The tops are 1367, 1734 and 2101, and the position ends at
    // 2346. Rounding happens at each step, so two steps make 734, not 735.
    EXPECT_EQ(items[4].top, 1000 + 367);
    EXPECT_EQ(items[10].top, 1000 + 2 * 367);
    EXPECT_EQ(items[14].top, 1000 + 2 * 367 + 245 + 122);
    EXPECT_EQ(top, 1000 + 2 * 367 + 245 + 122 + 245);
}

TEST_F(EventTextTest, FileFailuresReachTheCaller) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<CDefectEvent> event = c.make();
        // One element because C++ has no arrays of length zero; the file is told that its length
        // is 0. Being made over constant memory, it must refuse the first write, and the exception
        // must pass through both renderings uncaught.
        const unsigned char block[1] = {0};
        CMemoryFile readOnly(block, 0);
        EXPECT_THROW(event->GetPlainText(document, readOnly), CFileException);
        EXPECT_THROW(event->GetHtml(document, readOnly), CFileException);
    }
}

TEST_F(EventTextTest, TheOpenEventRendersNothing) {
    // Constructed with a user, a date and notes, so the empty results come from the base event
    // itself and not from a lack of data.
    CDefectEvent open(kUser, Day(1), "notes");
    int32_t top = 0;
    EXPECT_TRUE(PrintItems(open, top).empty());
    // The position must not move either, or an open event would leave a gap on the page.
    EXPECT_EQ(top, 1000);
    EXPECT_EQ(PlainText(open), "");
    EXPECT_EQ(Html(open), "");
    std::string details = "stale";
    open.GetOtherInfo(details);
    EXPECT_EQ(details, "");
}

}  // namespace
