// The distribution and trend views: their text and HTML byte for byte, and their pages: every
// row on exactly one page, the totals line on every page, long names cut, wide tables cut into
// column parts.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/containers/FileStream.h"
#include "platform/Clock.h"
#include "reports/model/TabularReportView.h"
#include "support/FixedMetricsDC.h"

namespace {

// 20 March 2001 12:00 UTC.
constexpr int64_t kUnixNow = 985089600;

std::string Written(const CMemoryFile& file) {
    return std::string(reinterpret_cast<const char*>(file.GetData()),
                       static_cast<size_t>(file.GetLength()));
}

// Columns go in before rows because AddRow sizes a row's counts by them, and SumColumns comes last
// because it adds up the rows: 2 + 1 = 3. The heading "Type" appears in neither the text nor the
// HTML, where the corner cell stays blank.
CReportCountTable ByType() {
    CReportCountTable table;
    table.heading = "Type";
    table.columns.push_back({"Found", 0, 0});
    table.AddRow("Bug");
    table.AddRow("Feature");
    table.rows[0].counts = {2};
    table.rows[1].counts = {1};
    table.SumColumns();
    return table;
}

const std::string kHeading =
    "<TABLE BORDER=0 CELLSPACING=4 BGCOLOR=#9999CC >\n"
    "<TR><TD><TABLE BORDER=0 CELLSPACING=0 WIDTH=100%>\n"
    "<TR><TD BGCOLOR=#9999CC ALIGN=CENTER><FONT SIZE=5>T</FONT></TD></TR>\n"
    "<TR><TD BGCOLOR=#9999CC ALIGN=CENTER><FONT SIZE=4>03/20/2001</FONT></TD></TR>\n"
    "</TABLE></TD></TR>\n";

// Feeds the view a ready table and no document, so only the writing is tested. The whole output is
// compared, which makes any change of spacing, attribute order or line end fail here.
TEST(DistributionReportRunTest, TextAndHtmlOfCountsByType) {
    // The date line comes from this clock. At noon UTC it is 20 March in any zone less than twelve
    // hours away, so the test need not set one.
    platform::ManualClock clock(kUnixNow);
    CDistributionReportView view(clock);
    view.SetData(nullptr, ByType(), true, "T");
    CMemoryFile text;
    view.WriteText(text);
    EXPECT_EQ(Written(text), "T\r\n03/20/2001\r\n\r\n\tFound\r\nBug\t2\r\nFeature\t1\r\nTotals\t3\r\n");

    CMemoryFile html;
    view.WriteHtml(html);
    EXPECT_EQ(Written(html),
              kHeading +
                  "<TR><TD><TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n"
                  "<TR BGCOLOR=#CCCCFF><TD ALIGN=LEFT>&nbsp;</TD><TD>&nbsp;</TD>"
                  "<TD ALIGN=RIGHT>Found</TD><TD>&nbsp;</TD></TR>\n"
                  "<TR BGCOLOR=#EEEEEE><TD ALIGN=LEFT>Bug</TD><TD>&nbsp;</TD>"
                  "<TD ALIGN=RIGHT>2</TD><TD>&nbsp;</TD></TR>\n"
                  "<TR BGCOLOR=#FFFFFF><TD ALIGN=LEFT>Feature</TD><TD>&nbsp;</TD>"
                  "<TD ALIGN=RIGHT>1</TD><TD>&nbsp;</TD></TR>\n"
                  "<TR BGCOLOR=#EEEEEE><TD ALIGN=LEFT>Totals</TD><TD>&nbsp;</TD>"
                  "<TD ALIGN=RIGHT>3</TD><TD>&nbsp;</TD>\n</TR></TABLE>\n</TD></TR></TABLE>");
}

// Puts markup into the title, a row name and a column name, as the three are written at different
// places and each has to be escaped.
TEST(DistributionReportRunTest, HtmlEscapesNamesAndLeavesTotalsOutWhenOff) {
    platform::ManualClock clock(kUnixNow);
    CReportCountTable table = ByType();
    table.rows[0].name = "<b>\"x\"";
    table.columns[0].name = "<i>";
    CTrendReportView view(clock);
    view.SetData(nullptr, table, false, "<T>");
    CMemoryFile html;
    view.WriteHtml(html);
    const std::string out = Written(html);
    EXPECT_NE(out.find("&lt;T&gt;"), std::string::npos);
    EXPECT_NE(out.find("<TD ALIGN=LEFT>&lt;b&gt;&quot;x&quot;</TD>"), std::string::npos);
    EXPECT_NE(out.find("<TD ALIGN=RIGHT>&lt;i&gt;</TD>"), std::string::npos);
    EXPECT_EQ(out.find("Totals"), std::string::npos);
    // Without totals the output ends with a complete last row and then the closing tags. With
    // them, as in the test above, the line break comes before the closing TR of the totals row.
    EXPECT_TRUE(out.ends_with("<TD ALIGN=RIGHT>1</TD><TD>&nbsp;</TD></TR>\n</TABLE>\n</TD></TR></TABLE>"));

    CMemoryFile text;
    view.WriteText(text);
    EXPECT_EQ(Written(text).find("Totals"), std::string::npos);
}

// What each page of a laid-out view draws: the texts by page.
std::map<int32_t, std::vector<FixedMetricsDC::DrawCall>> DrawEveryPage(CTabularReportView& view) {
    // The view must be laid out first, since the page count sets the loop. A new device for each
    // page keeps the draw calls apart, and pages count from 1. The footer is not drawn, so its
    // text cannot disturb the checks.
    std::map<int32_t, std::vector<FixedMetricsDC::DrawCall>> pages;
    for (int32_t page = 1; page <= view.GetPageCount(); ++page) {
        FixedMetricsDC dc;
        view.DrawHeader(dc, page);
        view.DrawBody(dc, page);
        pages[page] = dc.calls;
    }
    return pages;
}

TEST(TrendReportRunTest, EveryRowOnExactlyOnePageAndTotalOnEach) {
    platform::ManualClock clock(kUnixNow);
    CReportCountTable table;
    table.heading = "Date";
    for (int c = 0; c < 6; ++c) table.columns.push_back({"S" + std::to_string(c), 0, 0});
    for (int r = 0; r < 120; ++r) table.AddRow("Day " + std::to_string(r));
    // One count per row makes the first total 120, three characters against the two of "S0". That
    // is what lets the width check below tell the total from the name.
    for (CountRow& row : table.rows) row.counts[0] = 1;
    table.SumColumns();
    CTrendReportView view(clock);
    view.SetData(nullptr, table, true, "Daily");
    FixedMetricsDC measuring;
    view.Layout(measuring);
    // More than two pages means there is at least one between the first and the last.
    ASSERT_GT(view.GetPageCount(), 2);
    EXPECT_EQ(view.LineHeight(), 240);
    // "S0" is narrower than its total, 120: the column holds the wider of the two.
    EXPECT_EQ(view.ColumnWidths()[0], 3 * FixedMetricsDC::kCharWidth + 360);

    const int32_t pageHeight = view.GetPageSize().height;
    // Measured from the top of a page. Draw positions run on through the pages, so the check below
    // first takes off the height of the pages before: one pageHeight on page 2, two on page 3.
    const int32_t footerTop = pageHeight - view.FooterHeight() - view.Margins().bottom;
    std::map<std::string, int> pagesOfRow;
    for (const auto& [page, calls] : DrawEveryPage(view)) {
        int totals = 0;
        for (const FixedMetricsDC::DrawCall& call : calls) {
            if (call.text.starts_with("Day ")) ++pagesOfRow[call.text];
            // The drawn pages label the line "Total", while the text and HTML say "Totals". The
            // match is exact, so either spelling changed alone breaks a test.
            if (call.text == "Total") ++totals;
            // Nothing reaches the footer.
            EXPECT_LE(call.at.y - (page - 1) * pageHeight, footerTop) << call.text;
        }
        EXPECT_EQ(totals, 1) << "page " << page;
    }
    // 120 different names prove that no row is missing; the loop after it proves that none is
    // drawn twice.
    ASSERT_EQ(pagesOfRow.size(), 120u);
    for (const auto& [row, pages] : pagesOfRow) EXPECT_EQ(pages, 1) << row;
}

// Twenty columns force a split across the width, and a name of 255 characters forces a cut. With
// just two rows the height plays no part, so the page count must equal the number of parts.
TEST(DistributionReportRunTest, LongNamesAreCutAndWideTablesSplitIntoParts) {
    platform::ManualClock clock(kUnixNow);
    CReportCountTable table;
    table.heading = "Type";
    for (int c = 0; c < 20; ++c) table.columns.push_back({"Column " + std::to_string(c), 0, 0});
    table.AddRow(std::string(255, 'n'));
    table.AddRow("Short");
    table.SumColumns();
    CDistributionReportView view(clock);
    view.SetData(nullptr, table, true, "Wide");
    FixedMetricsDC measuring;
    view.Layout(measuring);

    const int32_t printable = view.GetPageSize().width - view.Margins().left - view.Margins().right;
    // The long name would take more than the page is wide; the first column stops at half the
    // printable width and leaves the rest to the counts.
    EXPECT_EQ(view.FirstColumnWidth(), printable / 2);
    ASSERT_GT(view.Parts().size(), 1u);
    EXPECT_EQ(view.GetPageCount(), static_cast<int32_t>(view.Parts().size()));

    std::map<std::string, int> columnPages;
    for (const auto& [page, calls] : DrawEveryPage(view)) {
        // The row names are repeated on every part, so the cut name has to turn up on each page,
        // not only on the first.
        bool cutName = false;
        for (const FixedMetricsDC::DrawCall& call : calls) {
            if (call.text.starts_with("Column ")) ++columnPages[call.text];
            if (call.text.starts_with("nnn")) {
                cutName = true;
                EXPECT_TRUE(call.text.ends_with("..."));
                // The width is that of the text as drawn, dots included. All characters are
                // equally wide on this device, so length times kCharWidth gives it.
                EXPECT_LE(static_cast<int32_t>(call.text.size()) * FixedMetricsDC::kCharWidth,
                          view.FirstColumnWidth());
            }
        }
        EXPECT_TRUE(cutName) << "page " << page;
    }
    // As with the rows above, the number of names shows that no column is lost between parts, and
    // the loop that none is repeated.
    ASSERT_EQ(columnPages.size(), 20u);
    for (const auto& [column, pages] : columnPages) EXPECT_EQ(pages, 1) << column;
}

}  // namespace
