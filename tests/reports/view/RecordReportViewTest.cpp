// The list and detail report views: pagination, column parts, cell fitting, grid lines, the
// detail layout and the text and HTML outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ReportViewTestSupport.h"
#include "fakes/FakeServices.h"
#include "reports/view/RecordReportView.h"
#include "support/Environment.h"
#include "support/FixedMetricsDC.h"

namespace {

using platform::DevicePoint;
using reportview_test::FakeReportRecord;
using reportview_test::Written;
using Call = FixedMetricsDC::DrawCall;

// Lays out list and detail reports over fake records and checks where everything lands, using a
// device whose fixed text sizes make each position computable by hand. A drawing test fills the
// records, hands the view pointers to them, calls Layout, and only then reads page counts or draws
// pages, since Layout sets the columns, parts and items. The recorded draw calls are then searched
// for texts and lines. The text and HTML tests write straight to a memory file without a layout
// and compare the bytes. PartitionColumns and PageRows are also tested alone, with plain numbers.
std::vector<CRecord*> Pointers(std::vector<FakeReportRecord>& records) {
    std::vector<CRecord*> pointers;
    // These are addresses of the vector's own elements, so the vector must outlive the view's use
    // of them and must not grow or shrink meanwhile.
    for (FakeReportRecord& record : records) pointers.push_back(&record);
    return pointers;
}

// The body of every page, each drawn on a device of its own.
std::vector<std::vector<Call>> DrawBodies(CReportPageView& view) {
    std::vector<std::vector<Call>> pages;
    // Pages are numbered from 1 but stored from 0, so page 2 is pages[1]. The view must have been
    // laid out before, or the page count is not yet that of its records.
    for (int32_t page = 1; page <= view.GetPageCount(); ++page) {
        FixedMetricsDC dc;
        view.DrawBody(dc, page);
        pages.push_back(dc.calls);
    }
    return pages;
}

// Fixes what the output would otherwise take from its surroundings: the zone and the clock
// together make the report date 02/29/2000 in every run. Views keep using the clock passed to
// them, so it lives in the fixture and outlasts the views made in a test.
class RecordReportViewTest : public CLocaleTest {
protected:
    ScopedTimeZone utc_{"UTC"};
    platform::ManualClock clock_{reportview_test::kFixedUnixTime};
    fakes::FakeServices services_;  // no printer: pages of 10080 x 14400
};

// ---- List pagination ------------------------------------------------------------------------

TEST_F(RecordReportViewTest, ListRowsFillPagesAndEveryRecordPrintsOnce) {
    // Record count to pages at 52 rows a page, on both sides of each boundary: 52 fills one page
    // and 53 opens a second, 104 fills two and 105 opens a third. No records still give one page.
    const std::map<int, int> pagesFor = {{0, 1},   {1, 1},   {52, 1}, {53, 2},
                                         {104, 2}, {105, 3}, {200, 4}};
    for (const auto& [count, pages] : pagesFor) {
        SCOPED_TRACE(count);
        std::vector<FakeReportRecord> records(static_cast<size_t>(count));
        // Each record gets a text of its own, so that a row lost or repeated at a page break shows
        // up in the counts below.
        for (int i = 0; i < count; ++i) records[static_cast<size_t>(i)].fields[1].text = "r" + std::to_string(i);
        CListReportView view(clock_);
        view.SetRecords(nullptr, Pointers(records), {{1, 0, 0, "Name"}}, "T");
        FixedMetricsDC layout;
        const ViewSize extent = view.Layout(layout);
        EXPECT_EQ(view.RowsPerPage(), 52);
        EXPECT_EQ(view.PagesDown(), pages);
        EXPECT_EQ(view.GetPageCount(), pages);
        EXPECT_EQ(extent, (ViewSize{10080, pages * 14400}));

        std::map<std::string, int> seen;
        const auto bodies = DrawBodies(view);
        for (size_t p = 0; p < bodies.size(); ++p) {
            // Positions run on through the whole document, so page index p starts at p * 14400.
            // Its body begins 720 below that and is 13000 high, which puts the footer line at
            // 13720.
            const int32_t footerLine = static_cast<int32_t>(p) * 14400 + 13720;
            for (const Call& call : bodies[p]) {
                // Captions are drawn in bold and repeat on the pages; leaving them out keeps only
                // the record texts in the count.
                if (call.kind != Call::Kind::kText || call.font.bold) continue;
                ++seen[call.text];
                EXPECT_LE(call.at.y + 40, footerLine) << call.text;  // the row's bottom
            }
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(count));
        for (const auto& [text, times] : seen) EXPECT_EQ(times, 1) << text;
    }
}

TEST_F(RecordReportViewTest, ColumnsAreCutIntoPartsThatEachPrint) {
    // Text widths of 2700, 6700, 8700 and 200 twips make columns of 3060, 7060, 9060 and 560.
    std::vector<FakeReportRecord> records(3);
    for (FakeReportRecord& record : records) {
        // Fields hold two characters, so apart from "dd" the captions, at 100 twips a character,
        // decide the column widths.
        for (uint16_t id = 1; id <= 5; ++id) record.fields[id].text = "v" + std::to_string(id);
    }
    CListReportView view(clock_);
    view.SetRecords(nullptr, Pointers(records),
                    {{1, 0, 0, std::string(27, 'a')},
                     {2, 0, 0, std::string(67, 'b')},
                     {5, 0, 0, ""},
                     {3, 0, 0, std::string(87, 'c')},
                     {4, 0, 0, "dd"}},
                    "T");
    ASSERT_EQ(view.Columns().size(), 4u);  // the empty caption is gone
    FixedMetricsDC layout;
    view.Layout(layout);
    std::vector<int32_t> widths;
    for (const ReportColumn& column : view.Columns()) widths.push_back(column.width);
    // Available 9400: the second narrowed to fill part 1, the third capped at 9400 - 360.
    EXPECT_EQ(widths, (std::vector<int32_t>{3060, 9400 - 3060, 9040, 560}));
    // A part is the index of its first column and its number of columns. The indexes count the
    // columns that were kept, so 2 is field 3 and 3 is field 4.
    EXPECT_EQ(view.Parts(), (std::vector<ColumnPart>{{0, 2}, {2, 1}, {3, 1}}));
    EXPECT_EQ(view.PagesAcross(), 3);
    EXPECT_EQ(view.GetPageCount(), view.PagesDown() * 3);

    std::map<std::string, int> captions;
    for (const auto& body : DrawBodies(view)) {
        for (const Call& call : body) {
            if (call.kind == Call::Kind::kText && call.font.bold) ++captions[call.text];
        }
    }
    ASSERT_EQ(captions.size(), 4u);
    // Three rows need one page down, so each part is drawn on one page and its captions appear
    // once.
    for (const auto& [caption, times] : captions) EXPECT_EQ(times, 1) << caption;
}

TEST(PartitionColumnsTest, GreedyCutCases) {
    struct Case {
        std::vector<int32_t> widths;
        std::vector<ColumnPart> parts;
        std::vector<int32_t> after;
    };
    // Each case gives the widths before, the parts as first column and count, and the widths
    // after, for 9400 available. In the fourth case 3000 leaves 6400, so 7000 is narrowed to fit
    // and 500 goes to the next part.
    const std::vector<Case> cases = {
        {{}, {}, {}},
        {{1000, 2000}, {{0, 2}}, {1000, 2000}},
        {{6000, 6000}, {{0, 1}, {1, 1}}, {6000, 6000}},          // 3400 left: no narrowing
        {{3000, 7000, 500}, {{0, 2}, {2, 1}}, {3000, 6400, 500}},
        {{12000, 100}, {{0, 1}, {1, 1}}, {12000, 100}},          // wider than a page alone
    };
    for (const Case& c : cases) {
        std::vector<int32_t> widths = c.widths;
        // PartitionColumns narrows the widths in place, so the case's own list is copied first and
        // the copy is compared afterwards.
        EXPECT_EQ(PartitionColumns(widths, 9400), c.parts);
        EXPECT_EQ(widths, c.after);
    }
}

TEST(PageRowsTest, WholeRowsBelowTheCaptionsAndAtLeastOne) {
    // 13000 / 240 gives 54 whole rows without captions, and one caption line takes the room of two
    // of them, which leaves 52.
    EXPECT_EQ(PageRows(13000, 240, 1), 52);
    EXPECT_EQ(PageRows(13000, 240, 0), 54);
    // A body too low for one row still answers 1, so that paging always moves forward; a row
    // height of 0 also answers 1 instead of dividing by zero.
    EXPECT_EQ(PageRows(100, 240, 1), 1);
    EXPECT_EQ(PageRows(13000, 0, 1), 1);
}

TEST_F(RecordReportViewTest, AWideCellIsCutWithDots) {
    std::vector<FakeReportRecord> records(1);
    records[0].fields[1].text = std::string(100, 'w');
    CListReportView view(clock_);
    view.SetRecords(nullptr, Pointers(records), {{1, 0, 0, "Name"}}, "T");
    FixedMetricsDC layout;
    view.Layout(layout);
    // The text is 10000 wide, more than a page part holds, so the column stops at the cap of 9400
    // - 360.
    ASSERT_EQ(view.Columns()[0].width, 9040);
    FixedMetricsDC dc;
    view.DrawBody(dc, 1);
    const auto cell = std::find_if(dc.calls.begin(), dc.calls.end(), [](const Call& c) {
        return c.text.starts_with("www");
    });
    ASSERT_NE(cell, dc.calls.end());
    EXPECT_TRUE(cell->text.ends_with("..."));
    EXPECT_LE(dc.GetTextWidth(cell->text), 9040 - 40);
    // The cell may use 9040 - 40 = 9000 twips, which is 90 characters: 87 of the text and the
    // three dots.
    EXPECT_EQ(cell->text, std::string(87, 'w') + "...");
}

TEST_F(RecordReportViewTest, GridLinesOnlyWhenAskedAndInTheGridPen) {
    std::vector<FakeReportRecord> records(2);
    for (FakeReportRecord& record : records) {
        record.fields[1].text = "a";
        record.fields[2].text = "b";
    }
    for (bool grid : {false, true}) {
        SCOPED_TRACE(grid);
        CListReportView view(clock_);
        view.SetRecords(nullptr, Pointers(records), {{1, 0, 0, "A"}, {2, 0, 0, "B"}}, "T");
        view.SetGridLines(grid);
        FixedMetricsDC layout;
        view.Layout(layout);
        FixedMetricsDC dc;
        view.DrawBody(dc, 1);
        std::vector<Call> lines;
        std::copy_if(dc.calls.begin(), dc.calls.end(), std::back_inserter(lines),
                     [](const Call& c) { return c.kind == Call::Kind::kLine; });
        if (!grid) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // The top line, then per row three verticals and the bottom line.
        EXPECT_EQ(lines.size(), 1u + 2u * 4u);
        for (const Call& line : lines) {
            EXPECT_EQ(line.penWidth, 10);
            EXPECT_EQ(line.color, (platform::DeviceColor{192, 192, 192}));
        }
        EXPECT_EQ(dc.penWidth, 1);  // the pen is put back
    }
}

TEST_F(RecordReportViewTest, NoRecordsOrNoColumnsIsOnePage) {
    std::vector<FakeReportRecord> records(3);
    CListReportView noColumns(clock_);
    noColumns.SetRecords(nullptr, Pointers(records), {}, "T");
    CListReportView noRecords(clock_);
    noRecords.SetRecords(nullptr, {}, {{1, 0, 0, "Name"}}, "T");
    CDetailReportView noDetails(clock_);
    noDetails.SetRecords(nullptr, {}, "T");
    // The three views share the paging interface of their base, so one loop can check them all: an
    // empty report still prints its title first and its page number last.
    for (CReportPageView* view :
         std::vector<CReportPageView*>{&noColumns, &noRecords, &noDetails}) {
        FixedMetricsDC layout;
        view->Layout(layout);
        EXPECT_EQ(view->GetPageCount(), 1);
        FixedMetricsDC dc;
        view->DrawHeader(dc, 1);
        view->DrawBody(dc, 1);
        view->DrawFooter(dc, 1);
        EXPECT_EQ(dc.calls.front().text, "T");
        EXPECT_EQ(dc.calls.back().text, "1");
    }
}

// ---- Detail pagination ----------------------------------------------------------------------

std::vector<FakeReportRecord> TwoLineRecords(int count) {
    std::vector<FakeReportRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string name = "rec" + std::to_string(i + 1);
        // Each record is 440 high, and the endings " a" and " b" let a test tell a record's first
        // line from its second.
        records[static_cast<size_t>(i)].lines = {{name + " a", 220}, {name + " b", 220}};
    }
    return records;
}

TEST_F(RecordReportViewTest, DetailPageBreakStartsEachRecordOnItsOwnPage) {
    auto records = TwoLineRecords(3);
    CDetailReportView view(clock_);
    // SetPageBreak is not called here, so this also holds the default: each record starts a new
    // page.
    view.SetRecords(nullptr, Pointers(records), "T");
    FixedMetricsDC layout;
    view.Layout(layout);
    ASSERT_EQ(view.GetPageCount(), 3);
    const CLayoutItemList& items = *view.Items();
    std::vector<std::pair<int32_t, int16_t>> starts;  // each record's first line: top, page
    for (size_t i = 0; i < items.Count(); ++i) {
        // The list mixes kinds of item, so the kind must be checked before the cast to a text
        // item.
        if (items[i].Kind() != LayoutItemKind::kText) continue;
        const auto& text = static_cast<const CLayoutTextItem&>(items[i]);
        if (text.Text().ends_with(" a")) starts.push_back({text.Top(), text.Page()});
    }
    EXPECT_EQ(starts, (std::vector<std::pair<int32_t, int16_t>>{
                          {720, 1}, {14400 + 720, 2}, {2 * 14400 + 720, 3}}));
    const auto bodies = DrawBodies(view);
    // Page 2 holds the two lines of record 2 and nothing else, so no rule is drawn where a page
    // break separates the records.
    ASSERT_EQ(bodies[1].size(), 2u);
    EXPECT_EQ(bodies[1][0].text, "rec2 a");
}

TEST_F(RecordReportViewTest, DetailWithoutPageBreakRulesBetweenRecords) {
    auto records = TwoLineRecords(3);
    CDetailReportView view(clock_);
    view.SetRecords(nullptr, Pointers(records), "T");
    view.SetPageBreak(false);
    FixedMetricsDC layout;
    view.Layout(layout);
    ASSERT_EQ(view.GetPageCount(), 1);
    FixedMetricsDC dc;
    view.DrawBody(dc, 1);
    std::vector<int32_t> lineYs;
    std::vector<int32_t> textYs;
    for (const Call& call : dc.calls) {
        if (call.kind == Call::Kind::kLine) lineYs.push_back(call.at.y);
        if (call.kind == Call::Kind::kText) textYs.push_back(call.at.y);
    }
    // Record 1 ends at 720 + 440; each rule is 12 high, its lines 5 and 6 below its top.
    EXPECT_EQ(lineYs, (std::vector<int32_t>{1165, 1166, 1172 + 440 + 5, 1172 + 440 + 6}));
    ASSERT_EQ(textYs.size(), 6u);
    EXPECT_EQ(textYs[2], 1172 + 200);  // record 2's first baseline, below the rule
}

TEST_F(RecordReportViewTest, AnItemTallerThanAPageMovesWholeToTheNextPage) {
    auto records = TwoLineRecords(2);
    std::string tall;
    for (int i = 0; i < 80; ++i) tall += "line\n";  // 80 wrapped lines of 200: 16000 twips
    // The block becomes the third item of record 1, after its two short lines. At 16000 it exceeds
    // the 13000 of a page body, so no page can hold it whole.
    records[0].lines.push_back({tall, 220, true});
    CDetailReportView view(clock_);
    view.SetRecords(nullptr, Pointers(records), "T");
    view.SetPageBreak(false);
    FixedMetricsDC layout;
    view.Layout(layout);
    const CLayoutItemList& items = *view.Items();
    ASSERT_EQ(items[2].Kind(), LayoutItemKind::kTextBlock);
    // The block is not split: it starts at the top of the next body, 14400 + 720 = 15120, and runs
    // past that page's end.
    EXPECT_EQ(items[2].Page(), 2);
    EXPECT_EQ(items[2].Top(), 14400 + 720);
    const int32_t blockBottom = items[2].Top() + items[2].Height();
    // What follows starts below the block, on the page where the block ends.
    EXPECT_GE(items[3].Top(), blockBottom);
    // A block of 16000 from 15120 ends at 31120, beyond 28800 where page 3 begins, so what follows
    // belongs to page 3 and not to page 2.
    EXPECT_EQ(items[3].Page(), 3);
    EXPECT_EQ(view.GetPageCount(), 3);
}

// ---- Text and HTML --------------------------------------------------------------------------

class RecordReportOutputTest : public RecordReportViewTest {
protected:
    void SetUp() override {
        RecordReportViewTest::SetUp();
        records_[0].fields[1].text = "a&b";
        // The column of this field has an empty caption, so its text must appear in neither
        // output.
        records_[0].fields[2].text = "hidden";
        records_[0].fields[3].text = "x\ty";
        // This record has only blanks in its first field and nothing in its third, two cases that
        // the HTML output treats differently.
        records_[1].fields[1].text = "  ";
        view_.SetRecords(nullptr, Pointers(records_),
                         {{1, 0, 0, "Name"}, {2, 0, 0, ""}, {3, 0, 0, "Notes"}}, "T & <U>");
    }

    std::vector<FakeReportRecord> records_ = std::vector<FakeReportRecord>(2);
    // Declared after the records, so the view is destroyed before the records it points to.
    CListReportView view_{clock_};
};

TEST_F(RecordReportOutputTest, ListTextIsTabSeparatedWithBlanksForBreaks) {
    CMemoryFile file;
    view_.WriteText(file);
    // The tab inside "x\ty" becomes a blank, since tabs separate the columns here. A field of
    // blanks is written as it stands, and an empty one leaves nothing after its tab.
    EXPECT_EQ(Written(file),
              "T & <U>\r\n02/29/2000\r\n\r\nName\tNotes\r\na&b\tx y\r\n  \t\r\n");
}

TEST_F(RecordReportOutputTest, ListHtmlEscapesAndAlternatesRows) {
    CMemoryFile file;
    view_.WriteHtml(file);
    // Here the tab stays and the markup characters are escaped instead. Blanks alone turn into
    // &nbsp;, while the empty third field gives an empty cell. Data rows alternate between #EEEEEE
    // and #FFFFFF.
    EXPECT_EQ(Written(file),
              "<TABLE BORDER=0 CELLSPACING=4 BGCOLOR=#9999CC >\n"
              "<TR><TD><TABLE BORDER=0 CELLSPACING=0 WIDTH=100%>\n"
              "<TR><TD BGCOLOR=#9999CC ALIGN=CENTER><FONT SIZE=5>T &amp; &lt;U&gt;</FONT></TD></TR>\n"
              "<TR><TD BGCOLOR=#9999CC ALIGN=CENTER><FONT SIZE=4>02/29/2000</FONT></TD></TR>\n"
              "</TABLE></TD></TR>\n"
              "<TR><TD><TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n"
              "<TR BGCOLOR=#CCCCFF><TD ALIGN=LEFT>Name</TD><TD>&nbsp;</TD>"
              "<TD ALIGN=LEFT>Notes</TD><TD>&nbsp;</TD></TR>\n"
              "<TR BGCOLOR=#EEEEEE><TD ALIGN=LEFT VALIGN=TOP>a&amp;b</TD><TD>&nbsp;</TD>"
              "<TD ALIGN=LEFT VALIGN=TOP>x\ty</TD><TD>&nbsp;</TD></TR>\n"
              "<TR BGCOLOR=#FFFFFF><TD ALIGN=LEFT VALIGN=TOP>&nbsp;</TD><TD>&nbsp;</TD>"
              "<TD ALIGN=LEFT VALIGN=TOP></TD><TD>&nbsp;</TD></TR>\n"
              "</TABLE>\n</TD></TR></TABLE>");
}

TEST_F(RecordReportViewTest, LongTextsPrintWholeAndOnOneLine) {
    std::vector<FakeReportRecord> records(1);
    records[0].fields[200].text = "cut";
    // The long text is given next to a different short one, so the output shows which of the two
    // the view takes.
    records[0].fields[200].longText = std::string(300, 'L') + "\r\nmore";
    CListReportView view(clock_);
    view.SetRecords(nullptr, Pointers(records), {{200, 0, 0, "Description"}}, "T");
    CMemoryFile file;
    view.WriteText(file);
    // The carriage return and the line feed each become a blank, hence two before "more"; a break
    // left in would split the row.
    EXPECT_TRUE(Written(file).ends_with("\r\n" + std::string(300, 'L') + "  more\r\n"));
}

TEST_F(RecordReportViewTest, DetailTextSeparatesRecordsAndEndsWithTheLast) {
    std::vector<FakeReportRecord> records(2);
    records[0].plain = "A\r\n";
    records[1].plain = "B\r\n";
    for (bool pageBreak : {true, false}) {
        CDetailReportView view(clock_);
        view.SetRecords(nullptr, Pointers(records), "T");
        view.SetPageBreak(pageBreak);
        CMemoryFile file;
        view.WriteText(file);
        // The separator stands only between records: a line of 80 equals signs with page breaks
        // on, two empty lines with them off.
        EXPECT_EQ(Written(file), pageBreak ? "A\r\n" + std::string(80, '=') + "\r\nB\r\n"
                                           : std::string("A\r\n\r\n\r\nB\r\n"));
    }
}

TEST_F(RecordReportViewTest, TwoViewsInOneFileAreTwoWholeTables) {
    std::vector<FakeReportRecord> records(1);
    records[0].html = "<B>x</B>";
    CDetailReportView detail(clock_);
    detail.SetRecords(nullptr, Pointers(records), "D");
    CMemoryFile file;
    detail.WriteHtml(file);
    const std::string one = Written(file);
    detail.WriteHtml(file);
    const std::string both = Written(file);
    // The second call appends to the same file and must repeat the first byte for byte, so the
    // view may carry nothing over from one writing to the next.
    EXPECT_EQ(both, one + one);
    EXPECT_TRUE(one.starts_with("<TABLE BORDER=0 CELLSPACING=4 BGCOLOR=#9999CC >\n"));
    EXPECT_TRUE(one.ends_with("<TR><TD><B>x</B></TD></TR>\n</TABLE>"));
}

}  // namespace
