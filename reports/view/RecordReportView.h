// The page views that print a list of stored records: CListReportView as a grid (one row per
// record, one column per chosen field), CDetailReportView as each record's own printed layout,
// one after another. Both hold the records through CRecordReportView; the records stay their
// tables' and must outlive the view.
//
//   auto view = std::make_unique<CListReportView>();
//   view->SetRecords(&document, records, {{2, 0, 0x81, "No."}, {3, 0, 0x81, "Summary"}}, "Defects");
//   view->SetGridLines(true);
//   view->Layout(dc);        // before it is shown or printed
//   view->WriteText(file);   // no layout needed
//
// List layout. Each column is as wide as its caption or its widest cell, plus 360, but never
// wider than the page body less 360. Columns are cut into parts that each fit the page's width
// (PartitionColumns); each page row shows the records PageRows lets fit, so a grid of R records
// and P parts prints on ceil(R / rows) x P pages, numbered across first: page p shows part
// ((p - 1) mod P) + 1 of the record rows ((p - 1) / P) x rows + 1 onward. Every record is on
// exactly one page row and every column in exactly one part.
//
// Cell texts. Print and text output take a field's long text when it has one, else its short
// text, with tabs and line breaks made blanks so that cells never shift. A printed cell wider
// than its column is cut and ends in "...". HTML output trims the text, escapes it and writes
// "&nbsp;" for a blank one. Columns with an empty caption are dropped when the columns are set.
//
// Detail layout. Each record prints its layout items (CRecord::Print); between two records comes
// a page break (the default) or a 2-line rule. Items are moved down to make room for text blocks
// that grew, and an item that would pass a page's footer moves whole to the next page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reports/layout/LayoutItemList.h"
#include "reports/view/ReportPageView.h"

class CRecord;

// A column of a list report: the field shown (the id handed to CRecord::GetFieldText), its width
// in twips (set by the layout), the list window's alignment flags and the caption.
struct ReportColumn {
    uint16_t fieldId = 0;
    int32_t width = 0;
    uint16_t flags = 0;
    std::string caption;
};

// Consecutive columns first .. first + count - 1 that print on one page.
struct ColumnPart {
    size_t first = 0;
    size_t count = 0;

    bool operator==(const ColumnPart&) const = default;
};

// The one greedy cut of columns into parts of at most available twips. A column joins the current
// part when it fits; otherwise a column wider than 5760 with 5760 or more left in the part is
// narrowed to the rest of the part (widths is changed) and closes it; otherwise a new part starts
// with it. A column that alone is wider than available still gets a part of its own. No parts for
// no columns.
std::vector<ColumnPart> PartitionColumns(std::vector<int32_t>& widths, int32_t available);

// text cut at its end, a whole character at a time, until it and "..." fit width in dc's font;
// text itself when it fits as it is.
std::string FitText(const platform::CDeviceContext& dc, const std::string& text, int32_t width);

// The whole rows of rowHeight that fit in bodyHeight (the body's top to the footer line) below
// reservedRows caption rows and the quarter-row gap under them; at least 1.
int32_t PageRows(int32_t bodyHeight, int32_t rowHeight, int32_t reservedRows);

// The records a record report prints, in print order.
class CRecordReportView : public CReportPageView {
public:
    using CReportPageView::CReportPageView;

    // SetDocument, then keeps the records (null entries are skipped wherever they are used).
    void SetRecords(IDBDoc* document, std::vector<CRecord*> records, std::string_view title);
    const std::vector<CRecord*>& Records() const { return records_; }

private:
    std::vector<CRecord*> records_;
};

class CListReportView : public CRecordReportView {
public:
    static constexpr int32_t kCellIndent = 40;
    static constexpr int32_t kColumnPadding = 360;
    static constexpr int32_t kGridPenWidth = 10;
    static constexpr platform::DeviceColor kGridColor{192, 192, 192};

    using CRecordReportView::CRecordReportView;

    void SetRecords(IDBDoc* document, std::vector<CRecord*> records,
                    std::vector<ReportColumn> columns, std::string_view title);
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool on) { gridLines_ = on; }
    const std::vector<ReportColumn>& Columns() const { return columns_; }
    // After Layout: the parts the columns print in, and the records of one page row.
    const std::vector<ColumnPart>& Parts() const { return parts_; }
    int32_t RowsPerPage() const { return rowsPerPage_; }

    void DrawBody(platform::CDeviceContext& dc, int32_t page) override;
    ViewSize Layout(platform::CDeviceContext& dc) override;
    void WriteText(CFileStream& file) override;
    void WriteHtml(CFileStream& file) override;

private:
    std::vector<ReportColumn> columns_;
    bool gridLines_ = false;
    std::vector<ColumnPart> parts_;
    int32_t rowsPerPage_ = 1;
    int32_t rowHeight_ = 0;
};

class CDetailReportView : public CRecordReportView {
public:
    static constexpr int16_t kRuleLines = 2;
    static constexpr int16_t kRuleHeight = 12;

    using CRecordReportView::CRecordReportView;
    ~CDetailReportView() override;

    void SetRecords(IDBDoc* document, std::vector<CRecord*> records, std::string_view title) {
        CRecordReportView::SetRecords(document, std::move(records), title);
    }
    bool PageBreak() const { return pageBreak_; }
    void SetPageBreak(bool on) { pageBreak_ = on; }
    // After Layout: the records' items, placed (top and page set).
    const CLayoutItemList* Items() const { return items_.get(); }

    void DrawBody(platform::CDeviceContext& dc, int32_t page) override;
    // As the base header, in the italic detail report font.
    void DrawHeader(platform::CDeviceContext& dc, int32_t page) override;
    ViewSize Layout(platform::CDeviceContext& dc) override;
    void WriteText(CFileStream& file) override;
    void WriteHtml(CFileStream& file) override;

private:
    bool pageBreak_ = true;
    std::unique_ptr<CLayoutItemList> items_;
    // Per page (index page - 1): the items it shows, [first, end) of items_.
    std::vector<std::pair<size_t, size_t>> pageItems_;
};
