/*
 * Lays out, draws and exports a list of stored records, either as a grid of cells or as each
 * record's own layout items. In both views Layout measures with the device context and fills what
 * DrawBody later reads: column widths, column parts and rows per page for the grid, placed items
 * and one run of item indexes per page for the detail view. Before the first Layout those are
 * empty and DrawBody draws nothing. WriteText and WriteHtml work straight from the records. The
 * free functions hold the arithmetic for widths and rows, and CellText and HtmlCell supply the
 * grid's cell texts.
 */
#include "reports/view/RecordReportView.h"

#include <algorithm>
#include <utility>

#include "core/Record.h"
#include "core/containers/CountedString.h"
#include "platform/Utf8.h"
#include "records/defects/HtmlText.h"

using platform::CDeviceContext;
using platform::DeviceFont;
using platform::DevicePoint;

namespace {

constexpr int16_t kListFontKind = 3;
constexpr int16_t kDetailFontKind = 1;
// In twips, 1440 to the inch, so 4 inches: both the width above which PartitionColumns may narrow
// a column and the least room it must then get.
constexpr int32_t kWideColumn = 5760;
constexpr const char* kDots = "...";

// The text a printed or written cell shows: the long text when the field has one, else the short
// one, with tabs and line breaks made blanks. Empty when the field has no text.
std::string CellText(CRecord* record, uint16_t fieldId) {
    std::string text;
    CCountedString longText;
    if (!record->GetFieldText(fieldId, text, &longText)) return {};
    if (longText.GetLength() > 0) text.assign(longText.View());
    // Characters are replaced one for one, so a CR LF becomes two blanks. WriteText depends on
    // this, since tab and CR LF separate its cells and rows.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; },
        ' ');
    return text;
}

void TrimBlanks(std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    // The end is cut first, so that first still names the right position for the second cut. Only
    // the space character counts as blank.
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

// The HTML of a cell: nothing for a field without text; else the long text, or when that is blank
// the short one, trimmed and escaped, "&nbsp;" for a blank one.
std::string HtmlCell(CRecord* record, uint16_t fieldId) {
    std::string text;
    CCountedString longText;
    if (!record->GetFieldText(fieldId, text, &longText)) return {};
    std::string chosen(longText.View());
    TrimBlanks(chosen);
    // A long text of nothing but blanks falls back to the short text here, whereas CellText takes
    // any long text that is not empty.
    if (chosen.empty()) {
        chosen = text;
        TrimBlanks(chosen);
        if (chosen.empty()) return "&nbsp;";
    }
    // Escaping comes after the blank test, so the "&nbsp;" returned above keeps its ampersand.
    HtmlEscape(chosen);
    return chosen;
}

}  // namespace

// ---- Free functions -------------------------------------------------------------------------

std::string FitText(const CDeviceContext& dc, const std::string& text, int32_t width) {
    if (dc.GetTextWidth(text) <= width) return text;
    const int32_t dots = dc.GetTextWidth(kDots);
    // The longest prefix, cut at a character boundary, that fits with the dots: the width only
    // grows with the prefix, so a binary search over its length finds it.
    auto fits = [&](size_t length) {
        return dc.GetTextWidth(platform::CutAtCharBoundary(text, length)) + dots <= width;
    };
    // Length 0 is taken to fit without a test, so a width too small even for the dots gives "..."
    // alone. With 10 characters of 100 each, dots of 150 and a width of 700, the search tries 5
    // (650, fits), 8 and 6 (750, too wide) and ends at 5.
    size_t low = 0;
    size_t high = text.size();
    while (low < high) {
        // Rounds up so that low = middle always moves on; rounded down, low 3 and high 4 would
        // give 3 again without end.
        const size_t middle = low + (high - low + 1) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    // low can lie inside a multi-byte character, because fits tested the shortened prefix, so the
    // same cut is made again.
    std::string fitted(platform::CutAtCharBoundary(text, low));
    fitted += kDots;
    return fitted;
}

// For example, 10000 available and widths 3000, 8000, 2000: the second column does not fit whole,
// but 3000 + 5760 does, so it is narrowed to 7000 and closes the part; the third starts a new one.
// The result is {0, 2} and {2, 1}.
std::vector<ColumnPart> PartitionColumns(std::vector<int32_t>& widths, int32_t available) {
    std::vector<ColumnPart> parts;
    int64_t x = 0;
    bool open = false;  // whether the last part takes more columns
    for (size_t i = 0; i < widths.size(); ++i) {
        const int32_t width = widths[i];
        if (open && x + width <= available) {
            ++parts.back().count;
            x += width;
            continue;
        }
        if (open && width > kWideColumn && x + kWideColumn <= available) {
            widths[i] = static_cast<int32_t>(available - x);
            ++parts.back().count;
            // x is left as it was: with open false it is not read again until the next part sets
            // it.
            open = false;
            continue;
        }
        // A column wider than available also lands here. It leaves x past the limit, so the next
        // column fails both tests above and starts its own part.
        parts.push_back({i, 1});
        x = width;
        open = true;
    }
    return parts;
}

int32_t PageRows(int32_t bodyHeight, int32_t rowHeight, int32_t reservedRows) {
    if (rowHeight <= 0) return 1;
    int64_t space = bodyHeight;
    // A body of 10000 with rows of 300 and one reserved row leaves 10000 - 300 - 75 = 9625, which
    // holds 32 rows. The result is never below 1, so Layout can divide by it.
    if (reservedRows > 0) space -= int64_t{reservedRows} * rowHeight + rowHeight / 4;
    return static_cast<int32_t>(std::max<int64_t>(1, space / rowHeight));
}

// ---- CRecordReportView ----------------------------------------------------------------------

void CRecordReportView::SetRecords(IDBDoc* document, std::vector<CRecord*> records,
                                   std::string_view title) {
    SetDocument(document, title);
    records_ = std::move(records);
}

// ---- CListReportView ------------------------------------------------------------------------

void CListReportView::SetRecords(IDBDoc* document, std::vector<CRecord*> records,
                                 std::vector<ReportColumn> columns, std::string_view title) {
    CRecordReportView::SetRecords(document, std::move(records), title);
    // A column without a caption is left out of every output.
    std::erase_if(columns, [](const ReportColumn& column) { return column.caption.empty(); });
    columns_ = std::move(columns);
    // The parts index the former columns, so they must go with them; until the next Layout
    // DrawBody then draws nothing.
    parts_.clear();
}

ViewSize CListReportView::Layout(CDeviceContext& dc) {
    LayoutPage();
    const DeviceFont font = ReportFont(kListFontKind);
    // The widths below are measured in this font, the one DrawBody selects for the cells.
    platform::ScopedFont selected(dc, &font);
    const platform::FontMetrics metrics = dc.GetFontMetrics();
    // The added 40 matches DrawBody, which places each text 40 above the bottom of its row.
    rowHeight_ = metrics.ascent + metrics.descent + metrics.externalLeading + 40;

    const ViewSize page = GetPageSize();
    const platform::DeviceRect margins = Margins();
    const int32_t available = page.width - margins.left - margins.right;

    std::vector<int32_t> widths;
    widths.reserve(columns_.size());
    for (const ReportColumn& column : columns_) {
        int32_t widest = dc.GetTextWidth(column.caption);
        for (CRecord* record : Records()) {
            if (record == nullptr) continue;
            widest = std::max(widest, dc.GetTextWidth(CellText(record, column.fieldId)));
        }
        // With 10800 available, a widest text of 2000 gives a column of 2360, while one of 12000
        // is held to 10440 and its longer cells are cut when drawn.
        widths.push_back(std::min(widest + kColumnPadding, available - kColumnPadding));
    }
    parts_ = PartitionColumns(widths, available);
    // Copied back only now, because PartitionColumns may have narrowed some of the widths.
    for (size_t i = 0; i < columns_.size(); ++i) columns_[i].width = widths[i];

    const int32_t bodyHeight =
        page.height - HeaderHeight() - margins.top - FooterHeight() - margins.bottom;
    rowsPerPage_ = PageRows(bodyHeight, rowHeight_, 1);
    const int64_t records = static_cast<int64_t>(Records().size());
    // Rounds up: 65 records at 32 rows make (65 + 31) / 32 = 3 page rows. No records would give 0,
    // so the minimum of 1 keeps a page for the captions.
    const int32_t down = static_cast<int32_t>(std::max<int64_t>(
        1, (records + rowsPerPage_ - 1) / rowsPerPage_));
    SetPageCounts(down, static_cast<int32_t>(parts_.size()));
    // The pages lie one below another in the document, and DrawBody finds the top of a page by the
    // same rule.
    const ViewSize extent{page.width,
                          static_cast<int32_t>(int64_t{GetPageCount()} * page.height)};
    SetExtent(extent.width, extent.height);
    return extent;
}

void CListReportView::DrawBody(CDeviceContext& dc, int32_t page) {
    if (parts_.empty() || page < 1) return;
    const int32_t across = static_cast<int32_t>(parts_.size());
    // With 2 parts, page 4 shows part index 1 of record band 1, the second group of rowsPerPage_
    // records.
    const ColumnPart& part = parts_[static_cast<size_t>((page - 1) % across)];
    const int64_t recordPart = (page - 1) / across;

    DeviceFont regular = ReportFont(kListFontKind);
    DeviceFont bold = regular;
    bold.bold = true;
    platform::ScopedFont selected(dc, &regular);

    const ViewSize size = GetPageSize();
    const platform::DeviceRect margins = Margins();
    int32_t tableWidth = 0;
    for (size_t c = part.first; c < part.first + part.count; ++c) tableWidth += columns_[c].width;
    const DevicePoint origin = DocToView(
        {margins.left,
         static_cast<int32_t>(int64_t{page - 1} * size.height + HeaderHeight() + margins.top)});
    const int32_t x0 = origin.x;
    const int32_t right = x0 + tableWidth;

    // The caption row, in bold.
    int32_t bottom = origin.y + rowHeight_;
    {
        // Bold applies to this block only; the regular font must be back before FitText measures
        // the cells.
        platform::ScopedFont captions(dc, &bold);
        int32_t x = x0;
        for (size_t c = part.first; c < part.first + part.count; ++c) {
            dc.DrawText({x + kCellIndent, bottom - 40}, columns_[c].caption);
            x += columns_[c].width;
        }
    }
    // From here bottom is the lower edge of the first record row. The extra quarter row is the gap
    // PageRows took off the space.
    bottom += rowHeight_ + rowHeight_ / 4;

    if (gridLines_) {
        dc.SetPen(kGridPenWidth, kGridColor);
        dc.DrawLine({x0, bottom - rowHeight_}, {right, bottom - rowHeight_});
    }
    const auto& records = Records();
    const int64_t first = recordPart * rowsPerPage_;
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(records.size()),
                                          first + rowsPerPage_);
    for (int64_t r = first; r < end; ++r) {
        CRecord* record = records[static_cast<size_t>(r)];
        int32_t x = x0;
        // A null record still uses up an empty row, because Layout counted it when it worked out
        // the pages.
        if (record != nullptr) {
            if (gridLines_) dc.DrawLine({x, bottom - rowHeight_}, {x, bottom});
            for (size_t c = part.first; c < part.first + part.count; ++c) {
                const int32_t width = columns_[c].width;
                const std::string text = CellText(record, columns_[c].fieldId);
                if (!text.empty()) {
                    // Taking off the indent keeps the text left of the column's right edge. The
                    // padding exceeds the indent, so only columns that were capped or narrowed
                    // have cells cut.
                    dc.DrawText({x + kCellIndent, bottom - 40},
                                FitText(dc, text, width - kCellIndent));
                }
                x += width;
                if (gridLines_) dc.DrawLine({x, bottom - rowHeight_}, {x, bottom});
            }
        }
        if (gridLines_) dc.DrawLine({x0, bottom}, {right, bottom});
        bottom += rowHeight_;
    }
    // Keeps the grid pen from staying in use for whatever is drawn next.
    if (gridLines_) dc.SetPen(1, {});
}

void CListReportView::WriteText(CFileStream& file) {
    std::string out = GetTitle();
    out += "\r\n";
    out += TodayText();
    out += "\r\n\r\n";
    for (size_t c = 0; c < columns_.size(); ++c) {
        out += columns_[c].caption;
        out += c + 1 < columns_.size() ? "\t" : "";
    }
    out += "\r\n";
    WriteReportText(file, out);
    for (CRecord* record : Records()) {
        if (record == nullptr) continue;
        out.clear();
        for (size_t c = 0; c < columns_.size(); ++c) {
            out += CellText(record, columns_[c].fieldId);
            // An empty cell still gets its tab, so later cells stay under their captions; the last
            // cell has none after it.
            if (c + 1 < columns_.size()) out += '\t';
        }
        out += "\r\n";
        WriteReportText(file, out);
    }
}

void CListReportView::WriteHtml(CFileStream& file) {
    WriteHtmlHeading(file);
    std::string out = "<TR><TD><TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n";
    out += "<TR BGCOLOR=#CCCCFF>";
    for (const ReportColumn& column : columns_) {
        std::string caption = column.caption;
        HtmlEscape(caption);
        out += "<TD ALIGN=LEFT>";
        out += caption;
        // Each caption brings a spacer cell, and the record rows below must do the same or their
        // cells would slip out of line.
        out += "</TD><TD>&nbsp;</TD>";
    }
    out += "</TR>\n";
    WriteReportText(file, out);
    size_t n = 0;
    for (CRecord* record : Records()) {
        // Null records are counted and written as empty rows, so the two row colours keep
        // alternating by list position.
        ++n;
        out = n % 2 == 1 ? "<TR BGCOLOR=#EEEEEE>" : "<TR BGCOLOR=#FFFFFF>";
        if (record != nullptr) {
            for (const ReportColumn& column : columns_) {
                out += "<TD ALIGN=LEFT VALIGN=TOP>";
                out += HtmlCell(record, column.fieldId);
                out += "</TD><TD>&nbsp;</TD>";
            }
        }
        out += "</TR>\n";
        WriteReportText(file, out);
    }
    // Closes the grid, then the row and table around it; that outer table is the one
    // WriteHtmlHeading leaves open.
    WriteReportText(file, "</TABLE>\n</TD></TR></TABLE>");
}

// ---- CDetailReportView ----------------------------------------------------------------------

CDetailReportView::~CDetailReportView() = default;

ViewSize CDetailReportView::Layout(CDeviceContext& dc) {
    const ViewSize one = LayoutPage();
    // Cleared before the early return, so a view whose list has become empty keeps no items of the
    // former records.
    items_.reset();
    pageItems_.clear();
    if (Records().empty()) {
        SetExtent(one.width, one.height);
        return one;
    }

    const DeviceFont font = ReportFont(kDetailFontKind);
    platform::ScopedFont selected(dc, &font);
    items_ = std::make_unique<CLayoutItemList>(dc);
    CLayoutItemList& items = *items_;

    // top runs on from record to record, so the items are first built as one long column that
    // knows nothing of pages.
    int32_t top = 0;
    const auto& records = Records();
    for (size_t n = 0; n < records.size(); ++n) {
        if (records[n] == nullptr) continue;
        records[n]->Print(items, top);
        if (n + 1 < records.size()) {
            if (pageBreak_) {
                // Adds no height: the loop below turns the space into a page change.
                items.AddSpace(top);
            } else {
                items.Append(std::make_unique<CLayoutRuleItem>(kRuleLines, top, kRuleHeight));
                top += kRuleHeight;
            }
        }
    }

    const ViewSize size = GetPageSize();
    const platform::DeviceRect margins = Margins();
    const int64_t pageHeight = size.height;
    const int64_t bodyStart = HeaderHeight() + margins.top;    // below a page's top
    const int64_t bodyEnd = FooterHeight() + margins.bottom;   // above a page's bottom
    const int32_t bodyWidth = size.width - margins.left - margins.right;

    // pageBottom stays equal to page times pageHeight, so the two must always be advanced
    // together. shift is what has to be added to an item's built top to get its place in the
    // document.
    int64_t page = 1;
    int64_t pageBottom = pageHeight;
    int64_t shift = bodyStart;
    for (size_t i = 0; i < items.Count(); ++i) {
        CLayoutItem& item = items[i];
        if (item.Kind() == LayoutItemKind::kSpace) {
            // What follows the space starts the next page's body.
            shift = pageBottom + bodyStart - item.TopAsBuilt();
            // For example, with pages of 15840, a body start of 1000 and a space built at 5000 on
            // page 1, shift becomes 11840, so an item built at 5000 lands at 16840, the body top
            // of page 2.
            ++page;
            pageBottom += pageHeight;
            continue;
        }
        const int32_t minimum = item.GetMinHeight();
        const int32_t height = item.Measure(dc, bodyWidth);
        // Taken before shift grows, because an item's own growth moves only the items after it.
        // One built for 240 that measures 720 pushes them down by 480.
        int64_t absTop = item.TopAsBuilt() + shift;
        shift += height - minimum;
        // After an item that ran past its page, later items start on the page they fall on.
        while (absTop >= pageBottom - bodyEnd) {
            ++page;
            pageBottom += pageHeight;
        }
        const int64_t pageBodyTop = pageBottom - pageHeight + bodyStart;
        // An item that falls in the header area is lowered to the body top, and shift grows by as
        // much so that later items keep their distance.
        if (absTop < pageBodyTop) {
            shift += pageBodyTop - absTop;
            absTop = pageBodyTop;
        }
        // An item that passes the footer moves whole to the next page, unless it already starts
        // a page's body: a page of its own would not hold it either.
        if (absTop + height > pageBottom - bodyEnd && absTop > pageBodyTop) {
            ++page;
            // pageBottom is still the old page's end here, which is the new page's top. With pages
            // of 15840, body start 1000 and 800 kept at the foot, an item of 500 at 14800 would
            // end at 15300, past 15040; it moves to 16840 and shift grows by 2040.
            const int64_t moved = pageBottom + bodyStart;
            shift += moved - absTop;
            absTop = moved;
            pageBottom += pageHeight;
        }
        item.SetTop(static_cast<int32_t>(absTop));
        // The page number is capped to what 16 bits hold; DrawBody has to cap its page in the same
        // way when it compares.
        item.SetPage(static_cast<int16_t>(std::min<int64_t>(page, INT16_MAX)));
        // Items arrive in page order: each page's items are one run of the list.
        const size_t index = static_cast<size_t>(page - 1);
        // Pages passed over without an item get an empty run, for which DrawBody draws nothing.
        if (pageItems_.size() <= index) pageItems_.resize(index + 1, {i, i});
        if (pageItems_[index].first == pageItems_[index].second) pageItems_[index] = {i, i};
        // The end is one past the last item. Spaces never fall inside a run, since each one starts
        // a new page.
        pageItems_[index].second = i + 1;
    }

    SetPageCounts(static_cast<int32_t>(std::min<int64_t>(page, INT32_MAX)), 1);
    const ViewSize extent{size.width, static_cast<int32_t>(std::min<int64_t>(
                                          page * pageHeight, INT32_MAX))};
    SetExtent(extent.width, extent.height);
    return extent;
}

void CDetailReportView::DrawBody(CDeviceContext& dc, int32_t page) {
    if (Records().empty() || !items_ || page < 1) return;
    const size_t index = static_cast<size_t>(page - 1);
    if (index >= pageItems_.size()) return;
    const auto [first, end] = pageItems_[index];
    if (first >= end) return;

    CLayoutDrawState state;
    state.SetScroll(GetScrollPosition());
    // Must come before the ReportFont(0) call below, which reads the fonts from the state.
    state.SetReportFonts(ReportFont(kDetailFontKind));
    platform::ScopedFont regular(dc, state.ReportFont(0));
    // Item tops are already document positions that include the earlier pages and the header, so
    // only the left margin is added; the scroll position travels in state.
    const DevicePoint origin{Margins().left, 0};
    for (size_t i = first; i < end; ++i) {
        const CLayoutItem& item = (*items_)[i];
        if (item.Page() == static_cast<int16_t>(std::min<int32_t>(page, INT16_MAX))) {
            item.Draw(dc, state, origin);
        }
    }
    state.ClearReportFonts();
}

void CDetailReportView::DrawHeader(CDeviceContext& dc, int32_t page) {
    DrawHeaderInFont(dc, page, kDetailFontKind);
}

void CDetailReportView::WriteText(CFileStream& file) {
    const auto& records = Records();
    for (size_t n = 0; n < records.size(); ++n) {
        if (records[n] == nullptr) continue;
        records[n]->GetPlainText(file);
        if (n + 1 < records.size()) {
            // In plain text the page break becomes a line of 80 equals signs.
            WriteReportText(file, pageBreak_ ? std::string(80, '=') + "\r\n" : "\r\n\r\n");
        }
    }
}

void CDetailReportView::WriteHtml(CFileStream& file) {
    WriteHtmlHeading(file);
    for (CRecord* record : Records()) {
        if (record == nullptr) continue;
        // Each record becomes one row of the table that WriteHtmlHeading opened and the last line
        // closes; the page break setting plays no part here.
        WriteReportText(file, "<TR><TD>");
        record->GetHtml(file);
        WriteReportText(file, "</TD></TR>\n");
    }
    WriteReportText(file, "</TABLE>");
}
