// The page views of the distribution and trend reports: a table of counts (ReportCounts.h) with
// the row names down the left, one column per counted value, and a totals line when the
// definition asks for one.
//
//   auto view = std::make_unique<CDistributionReportView>(clock);
//   view->SetData(document, std::move(table), /*totals=*/true, "Defects by type");
//   view->Layout(dc);            // before it is drawn or printed
//   view->WriteHtml(file);       // no layout needed
//
// Pages. Everything is measured and drawn with one line height, the regular report font's. The
// header holds the title (bold) and today's date (italic), 1440 twips high. The row-name column
// is as wide as the widest of its heading and names (bold underlined) plus a margin, but never
// wider than half the printable width: a longer name is cut and ends in "...". The count columns
// are cut into parts that fit beside it (PartitionColumns); each page shows one part of the
// columns for as many rows as fit below the heading line with one line kept for the totals, so
// every row is on exactly one page row and "Total" closes every page. Pages are numbered across
// first.
//
// Text: the title, today's date, a tab-led line of column names, a line per row, "Totals".
// HTML: the shared heading block, then a table with one line per row in alternating shades and
// the "Totals" line; names, headings and the title are escaped.
//
// Only the GUI thread uses a view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/model/ReportCounts.h"
#include "reports/view/RecordReportView.h"
#include "reports/view/ReportPageView.h"

class CTabularReportView : public CReportPageView {
public:
    static constexpr int32_t kHeaderHeightWithDate = 1440;
    static constexpr int32_t kCountPadding = 360;

    // Keeps the counts, the totals flag and (SetDocument) the document and title.
    void SetData(IDBDoc* document, CReportCountTable table, bool totals, std::string_view title);
    const CReportCountTable& Table() const { return table_; }
    bool Totals() const { return totals_; }

    // After Layout: the row-name column's width, the count columns' widths, their parts, the
    // rows one page shows and the line height.
    int32_t FirstColumnWidth() const { return firstColumnWidth_; }
    const std::vector<int32_t>& ColumnWidths() const { return columnWidths_; }
    const std::vector<ColumnPart>& Parts() const { return parts_; }
    int32_t RowsPerPage() const { return rowsPerPage_; }
    int32_t LineHeight() const { return lineHeight_; }
    // The rows page p shows: [first, end).
    std::pair<size_t, size_t> RowsOfPage(int32_t page) const;

    ViewSize Layout(platform::CDeviceContext& dc) override;
    void DrawHeader(platform::CDeviceContext& dc, int32_t page) override;
    void DrawBody(platform::CDeviceContext& dc, int32_t page) override;
    void WriteText(CFileStream& file) override;
    void WriteHtml(CFileStream& file) override;

protected:
    // fontKind: the report font kind; namePadding: what the row-name column adds to its widest
    // text; boldColumns: column widths measured in bold rather than bold underlined.
    CTabularReportView(const platform::Clock& clock, int16_t fontKind, int32_t namePadding,
                       bool boldColumns)
        : CReportPageView(clock),
          fontKind_(fontKind),
          namePadding_(namePadding),
          boldColumns_(boldColumns) {}

private:
    int16_t fontKind_;
    int32_t namePadding_;
    bool boldColumns_;
    CReportCountTable table_;
    bool totals_ = false;
    int32_t firstColumnWidth_ = 0;
    std::vector<int32_t> columnWidths_;
    std::vector<ColumnPart> parts_;
    int32_t rowsPerPage_ = 1;
    int32_t lineHeight_ = 0;
};

// The distribution report's view: the tabular report font, names padded by 720.
class CDistributionReportView : public CTabularReportView {
public:
    explicit CDistributionReportView(const platform::Clock& clock = platform::SystemClock())
        : CTabularReportView(clock, 2, 720, false) {}
};

// The trend report's view: its own tabular font kind, names padded by 360, column widths in bold.
class CTrendReportView : public CTabularReportView {
public:
    explicit CTrendReportView(const platform::Clock& clock = platform::SystemClock())
        : CTabularReportView(clock, 4, 360, true) {}
};
