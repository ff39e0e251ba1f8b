// The printed, plain-text and HTML renderings of whole defects and their reported-by entries.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "records/RenderingFixture.h"
#include "reports/layout/LayoutItem.h"
#include "reports/layout/LayoutItemList.h"
#include "support/FixedMetricsDC.h"

namespace {

using rendering::Html;
using rendering::PlainText;
using rendering::Print;
using rendering::RecordRenderingTest;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string EntryText(const CReportedByEntry& entry) {
    CMemoryFile file;
    entry.GetPlainText(file);
    return rendering::Text(file);
}

std::string EntryHtml(const CReportedByEntry& entry) {
    CMemoryFile file;
    entry.GetHtml(file);
    return rendering::Text(file);
}

std::string EntryItems(const CReportedByEntry& entry) {
    fakes::FakeLayoutSink page;
    int32_t top = 0;
    entry.Print(page, top);
    return rendering::Items(page);
}

TEST_F(RecordRenderingTest, FullDefectMatchesItsGoldens) {
    ExpectGoldens(*project->full, "defect-full", 17520);
}

TEST_F(RecordRenderingTest, BareDefectMatchesItsGoldens) {
    ExpectGoldens(*project->bare, "defect-bare", 4200);
}

// A mirror item stands for its defect: it prints and writes the defect, whole. Tasks have no
// HTML of their own.
TEST_F(RecordRenderingTest, MirrorTaskRendersItsDefect) {
    CTaskRecord mirror(&project->document);
    mirror.SetMirroredDefect(project->full);
    EXPECT_EQ(PlainText(mirror), PlainText(*project->full));
    const rendering::Printed task = Print(mirror);
    const rendering::Printed defect = Print(*project->full);
    EXPECT_EQ(task.items, defect.items);
    EXPECT_EQ(task.end, defect.end);
    EXPECT_EQ(Html(mirror), "");
}

// ---- Escaping and fixed cells ---------------------------------------------------------------

struct EscapeCase {
    const char* value;
    const char* html;
};

// Each character HTML gives a meaning to is its entity in the HTML, wherever the value comes
// from, and stays as it is in the plain text and on the page. An entity typed into a value is
// text, so its ampersand is escaped too.
TEST_F(RecordRenderingTest, ValuesAreEscapedOnceInHtmlOnly) {
    const std::vector<EscapeCase> cases = {
        {"a & b", "a &amp; b"},     {"a < b", "a &lt; b"},     {"a > b", "a &gt; b"},
        {"a \"b\"", "a &quot;b&quot;"}, {"a 'b'", "a &#39;b&#39;"}, {"a &lt; b", "a &amp;lt; b"},
    };
    CDefectRecord& defect = *project->bare;
    auto comment = std::make_unique<CCommentEvent>(1, rendering::Day(3, 10), "x");
    CCommentEvent* notes = comment.get();
    defect.AddEvent(std::move(comment));
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.value);
        defect.SetSummary(c.value);
        defect.SetWorkaround(c.value);
        notes->SetNotes(c.value);
        project->oneil->SetLastName(c.value);
        const std::string html = Html(defect);
        EXPECT_TRUE(Contains(html, std::string("<B>Summary:</B> ") + c.html + "</TD>"));
        EXPECT_TRUE(Contains(html, std::string("<B>Workaround:</B> ") + c.html + "</TD>"));
        EXPECT_TRUE(Contains(html, std::string("<B>Comments:</B> ") + c.html + "</TD>"));
        EXPECT_TRUE(Contains(html, std::string("<B>Comment by:</B> ") + c.html + "</TD>"));
        const std::string text = PlainText(defect);
        EXPECT_TRUE(Contains(text, std::string("Summary: ") + c.value + "\r\n"));
        EXPECT_TRUE(Contains(text, std::string("Comment by: ") + c.value + "\r\n"));
        const std::string items = Print(defect).items;
        EXPECT_TRUE(Contains(items, std::string("[") + c.value + "]"));
    }
}

// The markup the renderings write themselves is never escaped again: the empty cells, the
// "<not set>" of a missing pick-list item or configuration.
TEST_F(RecordRenderingTest, FixedCellsAreNotEscapedAgain) {
    const std::string html = Html(*project->bare);
    EXPECT_TRUE(Contains(html, "<B>Product:</B> &lt;not set&gt;</TD>"));
    EXPECT_TRUE(Contains(html, "<TD>&nbsp;</TD><TD><B>Entered by:</B> "));
    EXPECT_FALSE(Contains(html, "&amp;"));

    CReportedByEntry entry(&project->document);
    entry.SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
    entry.SetStandardConfiguration(77);  // no such configuration
    EXPECT_TRUE(Contains(EntryHtml(entry),
                         "<TD COLSPAN=2><B>Standard Test Configuration:</B> &lt;not set&gt;</TD>"));
    EXPECT_TRUE(Contains(EntryHtml(entry), "<TD COLSPAN=2><B>Description:</B> &nbsp;</TD>"));
    EXPECT_TRUE(Contains(EntryText(entry), "\r\nStandard Test Configuration: <not set>\r\n"));
    EXPECT_TRUE(Contains(EntryItems(entry), "2 0 1200 240 1 [Standard Test Configuration: ]\n"
                                            "2 -1 1200 240 0 [<not set>]\n"));
}

// Resolution 0: an empty cell on the HTML status row, and no resolution anywhere else.
TEST_F(RecordRenderingTest, NoResolutionShowsOnlyAnEmptyCell) {
    CDefectRecord& defect = *project->bare;
    ASSERT_EQ(defect.GetResolution(), 0u);
    EXPECT_TRUE(Contains(Html(defect), "<B>Status:</B> Open, not assigned</TD><TD>&nbsp;</TD>"
                                       "</TR>\n"));
    EXPECT_FALSE(Contains(Html(defect), "Resolution"));
    EXPECT_FALSE(Contains(PlainText(defect), "Resolution"));
    EXPECT_FALSE(Contains(Print(defect).items, "Resolution"));
}

// The first column of the plain text is padded to 40 characters; a longer caption and value are
// written whole, with the next caption right after them.
TEST_F(RecordRenderingTest, PlainTextPadsTheFirstColumnOnly) {
    std::string text = PlainText(*project->full);
    EXPECT_TRUE(Contains(text, "\r\nEntered by: <O'Neil & \"Sons\">           Date Entered: "));
    EXPECT_TRUE(Contains(text, "\r\nFound by: Montgomery-Featherstonehaugh, Bartholomew Jr."
                               "Date Found: \r\n"));

    project->oneil->SetFirstName("Alexandra-Catherine");  // the name grows past the column
    text = PlainText(*project->full);
    EXPECT_TRUE(Contains(text, "\r\nEntered by: <O'Neil & \"Sons\">, Alexandra-Catherine"
                               "Date Entered: 03/01/2000\r\n"));
}

TEST_F(RecordRenderingTest, BareDefectEndsWithTheNeverAssignedLine) {
    const std::string text = PlainText(*project->bare);
    const std::string end =
        "--- History ---\r\nThis defect has never been assigned, fixed or closed.\r\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

// The reporter's own computer and a custom one are named, not shown; printed, the caption stands
// alone.
TEST_F(RecordRenderingTest, EntryOfTheReportersComputerNamesItOnly) {
    for (const int16_t kind :
         {CReportedByEntry::kReporterConfiguration, CReportedByEntry::kCustomConfiguration}) {
        SCOPED_TRACE(kind);
        CReportedByEntry entry(&project->document);
        entry.SetReporter(1);
        entry.SetConfigurationKind(kind);
        EXPECT_TRUE(Contains(EntryText(entry), "\r\n\r\nCustom Computer Configuration\r\n"));
        EXPECT_TRUE(Contains(EntryHtml(entry),
                             "<TR BGCOLOR=#FFFFFF><TD COLSPAN=2><B>Custom Computer Configuration"
                             "</B></TD></TR>\n"));
        EXPECT_TRUE(Contains(EntryItems(entry), "2 0 1200 240 1 [User's Computer Configuration: ]\n"
                                                "2 0 1440 240 1 [Other Hardware and Software: ]\n"));
    }
}

// Without a project there is nobody to name: the events are left out, the rest still renders.
TEST_F(RecordRenderingTest, DefectWithoutOwnerRendersNoEvents) {
    CDefectRecord defect(nullptr);
    defect.SetSummary("alone");
    defect.AddEvent(std::make_unique<CCommentEvent>(1, rendering::Day(3, 10), "unseen"));
    EXPECT_TRUE(Contains(PlainText(defect), "Summary: alone\r\n"));
    EXPECT_FALSE(Contains(PlainText(defect), "unseen"));
    EXPECT_FALSE(Contains(Html(defect), "unseen"));
    EXPECT_FALSE(Contains(Print(defect).items, "unseen"));
    EXPECT_FALSE(Contains(PlainText(defect), "never been assigned"));
}

}  // namespace

namespace rendering {
namespace {

// The same lines as Items(), from a page's own item list.
std::string ListItems(const CLayoutItemList& page) {
    std::ostringstream out;
    for (size_t i = 0; i < page.Count(); ++i) {
        const CLayoutItem& item = page[i];
        if (const auto* text = dynamic_cast<const CLayoutTextItem*>(&item)) {
            out << "2 " << item.X() << ' ' << item.TopAsBuilt() << ' ' << item.GetMinHeight()
                << ' ' << text->Font() << " [" << Spelled(text->Text()) << "]\n";
        } else if (const auto* block = dynamic_cast<const CLayoutTextBlockItem*>(&item)) {
            out << "3 " << item.X() << ' ' << item.TopAsBuilt() << ' ' << item.GetMinHeight()
                << ' ' << block->Font() << " [" << Spelled(block->Text()) << "]\n";
        } else if (const auto* rule = dynamic_cast<const CLayoutRuleItem*>(&item)) {
            out << "4 0 " << item.TopAsBuilt() << ' ' << item.GetMinHeight() << " - ["
                << rule->LineCount() << "]\n";
        }
    }
    return out.str();
}

}  // namespace

// A page's own item list, measuring with a device of the same metrics as the recording sink,
// takes exactly the items the goldens list.
TEST_F(RecordRenderingTest, APageItemListTakesTheSameItemsAsTheRecordingSink) {
    FixedMetricsDC device;
    CLayoutItemList page(device);
    int32_t top = 0;
    project->full->Print(page, top);
    EXPECT_EQ(ListItems(page), Golden("defect-full.items"));
    EXPECT_EQ(top, 17520);
}

}  // namespace rendering
