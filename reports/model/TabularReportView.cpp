/*
 * Lays out a table of counts over pages, draws it, and exports it as text or HTML. SetData takes
 * over the table; Layout then measures every text, cuts the count columns into parts and works out
 * how many rows a page holds. DrawBody and RowsOfPage depend on those results, and both derive a
 * page's place from the same numbering, across the column parts first and then down the rows. The
 * two exports read the table directly and need no layout.
 */
#include "reports/model/TabularReportView.h"

#include <algorithm>
#include <utility>

#include "records/defects/HtmlText.h"

using platform::CDeviceContext;
using platform::DeviceFont;
using platform::DevicePoint;

namespace {

int32_t LineHeightOf(const CDeviceContext& dc) {
    const platform::FontMetrics metrics = dc.GetFontMetrics();
    return metrics.ascent + metrics.descent + metrics.internalLeading;
}

// Takes its text by value because HtmlEscape changes the string in place; the table's names stay
// unescaped for drawing and plain text.
std::string Escaped(std::string text) {
    HtmlEscape(text);
    return text;
}

}  // namespace

void CTabularReportView::SetData(IDBDoc* document, CReportCountTable table, bool totals,
                                 std::string_view title) {
    SetDocument(document, title);
    table_ = std::move(table);
    totals_ = totals;
    // Widths and parts belong to the previous table's columns, and their indexes could run past
    // the new one, so they are dropped. Layout has to run again before the counts are drawn.
    parts_.clear();
    columnWidths_.clear();
}

std::pair<size_t, size_t> CTabularReportView::RowsOfPage(int32_t page) const {
    const int32_t across = std::max<int32_t>(1, static_cast<int32_t>(parts_.size()));
    if (page < 1) return {0, 0};
    // Pages that differ only in their column part share the same rows. With 2 parts, 40 rows a
    // page and 90 rows, pages 3 and 4 both get rowPart 1 and rows [40, 80), while page 5 gets [80,
    // 90).
    const int64_t rowPart = (page - 1) / across;
    const size_t count = table_.rows.size();
    // Beyond the last row the start is held at the row count, which gives an empty range instead
    // of an index outside the table.
    const size_t first =
        static_cast<size_t>(std::min<int64_t>(rowPart * rowsPerPage_, static_cast<int64_t>(count)));
    return {first, std::min(count, first + static_cast<size_t>(rowsPerPage_))};
}

ViewSize CTabularReportView::Layout(CDeviceContext& dc) {
    const ViewSize page = LayoutPage();
    // The header height enters the body height worked out further down, so it has to be set before
    // that.
    SetHeaderHeight(kHeaderHeightWithDate);
    const DeviceFont regular = ReportFont(fontKind_);
    DeviceFont bold = regular;
    bold.bold = true;
    DeviceFont underlined = bold;
    underlined.underline = true;

    {
        platform::ScopedFont selected(dc, &regular);
        lineHeight_ = LineHeightOf(dc);
    }
    const platform::DeviceRect margins = Margins();
    const int32_t printable = page.width - margins.left - margins.right;
    {
        platform::ScopedFont selected(dc, &underlined);
        // Names are measured in the heading's bold underlined font although DrawBody draws them in
        // the regular one, so one width serves both.
        int32_t widest = dc.GetTextWidth(table_.heading);
        for (const CountRow& row : table_.rows) widest = std::max(widest, dc.GetTextWidth(row.name));
        firstColumnWidth_ = std::min(widest + namePadding_, printable / 2);
    }
    columnWidths_.clear();
    {
        // A count wider than its column's name still fits inside the column.
        platform::ScopedFont names(dc, boldColumns_ ? &bold : &underlined);
        for (size_t c = 0; c < table_.columns.size(); ++c) {
            int32_t widest = dc.GetTextWidth(table_.columns[c].name);
            columnWidths_.push_back(widest);
        }
        platform::ScopedFont counts(dc, &regular);
        for (size_t c = 0; c < table_.columns.size(); ++c) {
            int32_t widest = columnWidths_[c];
            if (totals_) {
                widest = std::max(widest, dc.GetTextWidth(std::to_string(table_.columns[c].total)));
            }
            for (const CountRow& row : table_.rows) {
                // Each row must hold a count for every column, as counts is indexed by column
                // number here and in DrawBody.
                widest = std::max(widest, dc.GetTextWidth(std::to_string(row.counts[c])));
            }
            // The padding is added once, after the widest text is known: a name 900 wide over
            // counts up to 400 wide gives 900 + 360 = 1260.
            columnWidths_[c] = widest + kCountPadding;
        }
    }
    // Only the width left beside the name column is shared out, because that column is repeated on
    // each page across.
    parts_ = PartitionColumns(columnWidths_, printable - firstColumnWidth_);

    const int32_t bodyHeight =
        page.height - HeaderHeight() - margins.top - FooterHeight() - margins.bottom;
    // The heading line and, with totals, the totals line on every page.
    rowsPerPage_ = PageRows(bodyHeight, lineHeight_, totals_ ? 2 : 1);
    const int64_t rows = static_cast<int64_t>(table_.rows.size());
    // Rounds up so that a partly filled last page counts: 90 rows at 40 a page give (90 + 39) / 40
    // = 3. A table without rows still gets one page down.
    const int32_t down =
        static_cast<int32_t>(std::max<int64_t>(1, (rows + rowsPerPage_ - 1) / rowsPerPage_));
    SetPageCounts(down, static_cast<int32_t>(parts_.size()));
    // Pages are stacked downwards, so the extent is one page wide and page p begins at (p - 1) *
    // height. GetPageCount() is read after SetPageCounts for that reason, and the product is
    // formed in 64 bits before it is narrowed.
    const ViewSize extent{page.width, static_cast<int32_t>(int64_t{GetPageCount()} * page.height)};
    SetExtent(extent.width, extent.height);
    return extent;
}

void CTabularReportView::DrawHeader(CDeviceContext& dc, int32_t page) {
    DeviceFont bold = ReportFont(fontKind_);
    bold.bold = true;
    DeviceFont italic = ReportFont(fontKind_);
    italic.italic = true;
    const ViewSize size = GetPageSize();
    const platform::DeviceRect margins = Margins();
    const int32_t printable = size.width - margins.left - margins.right;
    DevicePoint origin =
        DocToView({margins.left, static_cast<int32_t>(int64_t{page - 1} * size.height + margins.top)});
    int32_t lineHeight = 0;
    {
        platform::ScopedFont selected(dc, &bold);
        const platform::FontMetrics metrics = dc.GetFontMetrics();
        lineHeight = LineHeightOf(dc);
        const int32_t width = dc.GetTextWidth(GetTitle());
        // DrawText is given a baseline, hence the added ascent. A title wider than the printable
        // width starts at the left margin, as the offset is never negative.
        dc.DrawText({origin.x + std::max(0, (printable - width) / 2), origin.y + metrics.ascent},
                    GetTitle());
    }
    // The date line starts one and a half title lines down: a line height of 240 moves it by 360.
    origin.y += lineHeight + lineHeight / 2;
    platform::ScopedFont selected(dc, &italic);
    const std::string today = TodayText();
    const int32_t width = dc.GetTextWidth(today);
    dc.DrawText({origin.x + std::max(0, (printable - width) / 2),
                 origin.y + dc.GetFontMetrics().ascent},
                today);
}

void CTabularReportView::DrawBody(CDeviceContext& dc, int32_t page) {
    // A line height of 0 means Layout has not measured yet, so there is nothing to place the text
    // by.
    if (page < 1 || lineHeight_ <= 0) return;
    const int32_t across = std::max<int32_t>(1, static_cast<int32_t>(parts_.size()));
    // The remainder picks the column part and RowsOfPage's quotient the rows: with 3 parts, page 4
    // has remainder 0 and quotient 1, the first part again with the second block of rows. With no
    // parts, only names are drawn.
    const ColumnPart part = parts_.empty() ? ColumnPart{0, 0}
                                           : parts_[static_cast<size_t>((page - 1) % across)];
    const auto [firstRow, endRow] = RowsOfPage(page);

    const DeviceFont regular = ReportFont(fontKind_);
    DeviceFont underlined = regular;
    underlined.bold = true;
    underlined.underline = true;

    const ViewSize size = GetPageSize();
    const platform::DeviceRect margins = Margins();
    const DevicePoint origin = DocToView(
        {margins.left,
         static_cast<int32_t>(int64_t{page - 1} * size.height + HeaderHeight() + margins.top)});
    const int32_t x0 = origin.x;
    // Cutting names half a padding short of the column keeps a gap before the first count column.
    const int32_t nameWidth = firstColumnWidth_ - namePadding_ / 2;
    int32_t baseline = origin.y + lineHeight_;

    {
        platform::ScopedFont selected(dc, &underlined);
        dc.DrawText({x0, baseline}, FitText(dc, table_.heading, nameWidth));
        int32_t x = x0 + firstColumnWidth_;
        for (size_t c = part.first; c < part.first + part.count; ++c) {
            dc.DrawText({x, baseline}, table_.columns[c].name);
            x += columnWidths_[c];
        }
    }

    platform::ScopedFont selected(dc, &regular);
    // Counts stand right-aligned, kCountPadding inside their column's right edge.
    auto drawCounts = [&](auto countOf) {
        int32_t x = x0 + firstColumnWidth_;
        for (size_t c = part.first; c < part.first + part.count; ++c) {
            x += columnWidths_[c];
            const std::string text = std::to_string(countOf(c));
            // For a column from 1000 to 2260, a count 400 wide starts at 2260 - 400 - 360 = 1500.
            // The widest text Layout allowed for would start exactly at the column's left edge.
            dc.DrawText({x - dc.GetTextWidth(text) - kCountPadding, baseline}, text);
        }
    };
    for (size_t r = firstRow; r < endRow; ++r) {
        baseline += lineHeight_;
        const CountRow& row = table_.rows[r];
        dc.DrawText({x0, baseline}, FitText(dc, row.name, nameWidth));
        drawCounts([&row](size_t c) { return row.counts[c]; });
    }
    if (totals_) {
        baseline += lineHeight_;
        dc.DrawText({x0, baseline}, "Total");
        // These are the table's column totals, the same on each page of a column part and not a
        // sum of the rows shown there.
        drawCounts([this](size_t c) { return table_.columns[c].total; });
    }
}

void CTabularReportView::WriteText(CFileStream& file) {
    std::string out = GetTitle();
    out += "\r\n";
    out += TodayText();
    out += "\r\n\r\n";
    for (const CountColumn& column : table_.columns) {
        // A tab before each name, not after it, leaves the first field empty so that the names
        // stand over their counts.
        out += '\t';
        out += column.name;
    }
    out += "\r\n";
    for (const CountRow& row : table_.rows) {
        out += row.name;
        for (const int32_t count : row.counts) {
            out += '\t';
            out += std::to_string(count);
        }
        out += "\r\n";
    }
    if (totals_) {
        out += "Totals";
        for (const CountColumn& column : table_.columns) {
            out += '\t';
            out += std::to_string(column.total);
        }
        out += "\r\n";
    }
    WriteReportText(file, out);
}

void CTabularReportView::WriteHtml(CFileStream& file) {
    WriteHtmlHeading(file);
    std::string out = "<TR><TD><TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n";
    // Every value cell is followed by a spacer cell; the rows below must keep that pairing or the
    // columns no longer line up.
    out += "<TR BGCOLOR=#CCCCFF><TD ALIGN=LEFT>&nbsp;</TD><TD>&nbsp;</TD>";
    for (const CountColumn& column : table_.columns) {
        out += "<TD ALIGN=RIGHT>";
        out += Escaped(column.name);
        out += "</TD><TD>&nbsp;</TD>";
    }
    out += "</TR>\n";
    auto shade = [](size_t n) { return n % 2 == 1 ? "<TR BGCOLOR=#EEEEEE>" : "<TR BGCOLOR=#FFFFFF>"; };
    size_t n = 0;
    for (const CountRow& row : table_.rows) {
        // Counts from 1, so the first row takes the darker shade.
        out += shade(++n);
        out += "<TD ALIGN=LEFT>";
        out += Escaped(row.name);
        out += "</TD><TD>&nbsp;</TD>";
        for (const int32_t count : row.counts) {
            out += "<TD ALIGN=RIGHT>";
            out += std::to_string(count);
            out += "</TD><TD>&nbsp;</TD>";
        }
        out += "</TR>\n";
    }
    if (totals_) {
        // Carries the alternation on past the last row: after 3 rows the totals line is number 4
        // and white.
        out += shade(table_.rows.size() + 1);
        out += "<TD ALIGN=LEFT>Totals</TD><TD>&nbsp;</TD>";
        for (const CountColumn& column : table_.columns) {
            out += "<TD ALIGN=RIGHT>";
            out += std::to_string(column.total);
            out += "</TD><TD>&nbsp;</TD>\n";
        }
        out += "</TR>";
    }
    // Closes the inner table opened above, then the enclosing cell, row and outer table; the outer
    // table is not opened in this string, so the heading has to come first.
    out += "</TABLE>\n</TD></TR></TABLE>";
    WriteReportText(file, out);
}
