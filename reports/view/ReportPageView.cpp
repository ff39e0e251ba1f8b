/*
 * Lays a report out as a stack of printer-sized pages and draws them either through a scrolling
 * window or onto a print job. A layout takes the page metrics first, then the page counts, then
 * the extent, from which the scroll ranges follow; painting relies on all of them. Both targets go
 * through the same header, body and footer methods, which work in document coordinates and
 * subtract scroll_, so the scroll position decides which part lands on the device. Printing
 * borrows that shared state, then restores the scroll position and window and lays out again for
 * the window.
 */
#include "reports/view/ReportPageView.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/containers/Dates.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "records/defects/HtmlText.h"

using platform::CDeviceContext;
using platform::DeviceFont;
using platform::DevicePoint;
using platform::DeviceRect;

namespace {

constexpr int32_t kTwipsPerInch = 1440;
constexpr int16_t kListFontKind = 3;

// Pixels of a screen at resolution as twips; a resolution below 1 counts as 96.
int32_t PixelsToTwips(int32_t pixels, int32_t resolution) {
    // The product is taken in 64 bits so that it cannot overflow before the division. At 96 pixels
    // to the inch, 768 pixels give 768 * 1440 / 96 = 11520 twips.
    return static_cast<int32_t>(int64_t{pixels} * kTwipsPerInch / (resolution > 0 ? resolution : 96));
}

}  // namespace

void WriteReportText(CFileStream& file, std::string_view text) {
    if (!text.empty()) file.Write(text.data(), text.size());
}

// Only the address of the clock is kept, so the clock must outlive the view.
CReportPageView::CReportPageView(const platform::Clock& clock) : clock_(&clock) {
    ComputePageMetrics();
}

CReportPageView::~CReportPageView() = default;

void CReportPageView::SetDocument(IDBDoc* document, std::string_view title) {
    document_ = document;
    title_ = title;
}

// ---- Page metrics ---------------------------------------------------------------------------

void CReportPageView::ComputePageMetrics() {
    IPrinterService* printer = Services().printer;
    screenResolution_ = printer != nullptr ? printer->ScreenResolution() : DeviceResolution{};
    std::optional<PrinterPage> page;
    if (printer != nullptr) page = printer->PrinterPageSize();
    // The resolutions are divisors below, so a page with any value that is not positive is turned
    // down as a whole. A page 4800 pixels wide at 600 to the inch becomes 4800 * 1440 / 600 =
    // 11520 twips.
    if (page && page->resolution.x > 0 && page->resolution.y > 0 && page->width > 0 &&
        page->height > 0) {
        printerResolution_ = page->resolution;
        pageWidth_ = static_cast<int32_t>(int64_t{page->width} * kTwipsPerInch / page->resolution.x);
        pageHeight_ =
            static_cast<int32_t>(int64_t{page->height} * kTwipsPerInch / page->resolution.y);
    } else {
        printerResolution_ = screenResolution_;
        pageWidth_ = kPageWidthWithoutPrinter;
        pageHeight_ = kPageHeightWithoutPrinter;
    }
    // The margins every report kind prints inside, whatever the printer's own.
    margins_ = {kMarginLeft, kMarginTop, kMarginRight, kMarginBottom};
    printable_ = {kMarginLeft, kMarginTop, pageWidth_ - kMarginLeft, pageHeight_ - kMarginTop};
}

ViewSize CReportPageView::Layout(CDeviceContext&) {
    const ViewSize page = LayoutPage();
    SetExtent(page.width, page.height);
    return page;
}

ViewSize CReportPageView::LayoutPage() {
    ComputePageMetrics();
    headerHeight_ = kHeaderHeight;
    footerHeight_ = kFooterHeight;
    // A kind with more pages must set its counts after this call, since each layout starts again
    // from one page.
    SetPageCounts(1, 1);
    return {pageWidth_, pageHeight_};
}

// ---- Window and scrolling -------------------------------------------------------------------

void CReportPageView::AttachWindow(IPageViewWindow* window) {
    window_ = window;
    // Ranges set for an earlier window must not linger: with a null window nothing below would
    // replace them.
    scrollRange_ = {};
    if (window_ != nullptr) SetExtent(extent_.width, extent_.height);
}

ViewSize CReportPageView::GetClientSize() const {
    return window_ != nullptr ? window_->GetClientSize() : kClientWithoutWindow;
}

// The range is the part of the extent that does not fit the client area, and 0 when everything
// fits. An extent 14400 high in a window of 768 pixels at 96 to the inch leaves 14400 - 11520 =
// 2880. Without a window the extent is kept for AttachWindow to apply later.
void CReportPageView::SetExtent(int32_t width, int32_t height) {
    extent_ = {width, height};
    if (window_ == nullptr) return;
    const ViewSize client = window_->GetClientSize();
    scrollRange_.width =
        std::max<int32_t>(0, width - PixelsToTwips(client.width, screenResolution_.x));
    scrollRange_.height =
        std::max<int32_t>(0, height - PixelsToTwips(client.height, screenResolution_.y));
    window_->SetScrollRanges(scrollRange_.width, scrollRange_.height);
    // A shorter report leaves no position beyond its end.
    const int32_t x = std::clamp(scroll_.x, 0, scrollRange_.width);
    const int32_t y = std::clamp(scroll_.y, 0, scrollRange_.height);
    // ScrollTo sets the thumbs itself, so the other branch is needed only when the position stays
    // as it was.
    if (x != scroll_.x || y != scroll_.y) {
        ScrollTo(x, y, false);
    } else {
        window_->SetScrollThumbs(scroll_.x, scroll_.y);
    }
}

// Takes the position as given, without limiting it to the scroll range; Scroll and SetExtent limit
// it beforehand. The new position is stored before the window is told, so that anything painted
// from these calls already uses it.
void CReportPageView::ScrollTo(int32_t x, int32_t y, bool update) {
    const int32_t dx = x - scroll_.x;
    const int32_t dy = y - scroll_.y;
    scroll_ = {x, y};
    if (window_ == nullptr) return;
    window_->SetScrollThumbs(x, y);
    if (dx != 0 || dy != 0) window_->ScrollContents(dx, dy);
    if (update) window_->Repaint();
}

void CReportPageView::OnHScroll(ScrollCode code, int32_t thumb) { Scroll(true, code, thumb); }
void CReportPageView::OnVScroll(ScrollCode code, int32_t thumb) { Scroll(false, code, thumb); }

void CReportPageView::Scroll(bool horizontal, ScrollCode code, int32_t thumb) {
    const int32_t pos = horizontal ? scroll_.x : scroll_.y;
    const int32_t limit = horizontal ? scrollRange_.width : scrollRange_.height;
    const int32_t pageStep = horizontal ? pageWidth_ : pageHeight_;
    int32_t next = pos;
    switch (code) {
        case ScrollCode::kLineUp: next = std::max(pos - kLineStep, 0); break;
        // A step stops at the end of the range: from 2500 with a limit of 2880, a line step of 720
        // gives 2880, not 3220.
        case ScrollCode::kLineDown: next = std::min(pos + kLineStep, limit); break;
        case ScrollCode::kPageUp: next = std::max(pos - pageStep, 0); break;
        case ScrollCode::kPageDown: next = std::min(pos + pageStep, limit); break;
        case ScrollCode::kThumbPosition: next = std::clamp(thumb, 0, std::max(limit, 0)); break;
        case ScrollCode::kTop: next = 0; break;
        case ScrollCode::kBottom: next = limit; break;
        case ScrollCode::kThumbTrack:  // the view follows when the thumb is let go
        case ScrollCode::kEndScroll: break;
    }
    const int32_t change = next - pos;
    if (change == 0) return;
    if (horizontal) {
        ScrollBy(change, 0, true);
    } else {
        ScrollBy(0, change, true);
    }
}

// ---- Painting -------------------------------------------------------------------------------

void CReportPageView::DrawPages(CDeviceContext& dc) {
    const ViewSize pixels = GetClientSize();
    const int32_t clientWidth = PixelsToTwips(pixels.width, screenResolution_.x);
    const int32_t clientHeight = PixelsToTwips(pixels.height, screenResolution_.y);
    const int32_t sx = scroll_.x;
    const int32_t sy = scroll_.y;
    // The page size divides below. It can be 0 even for a valid printer page, because the
    // conversion to twips rounds down.
    if (pageWidth_ <= 0 || pageHeight_ <= 0) return;

    const int32_t count = GetPageCount();
    // With pages 14400 high, a scroll position of 20000 and a client height of 11520, the first
    // page is 20000 / 14400 + 1 = 2 and the last is 31520 / 14400 + 1 = 3, unless the report ends
    // sooner.
    const int32_t firstPage = sy / pageHeight_ + 1;
    const int32_t lastPage = std::min<int32_t>(count, (sy + clientHeight) / pageHeight_ + 1);

    const int64_t stackBottom = int64_t{count} * pageHeight_;
    // Both loops start at the page edge at or before the scroll position, so a page that is partly
    // scrolled off still gets its whole frame. The extent bounds them sideways and the page count
    // downward.
    for (int64_t x = int64_t{pageWidth_} * (sx / pageWidth_);
         x < sx + clientWidth && x < extent_.width; x += pageWidth_) {
        for (int64_t y = int64_t{pageHeight_} * (sy / pageHeight_);
             y < sy + clientHeight && y < stackBottom; y += pageHeight_) {
            const DevicePoint at =
                DocToView({static_cast<int32_t>(x), static_cast<int32_t>(y)});
            const DeviceRect page{at.x, at.y, at.x + pageWidth_, at.y + pageHeight_};
            dc.DrawRectangle(page, {255, 255, 255}, true);
            // A second line just inside the bottom and right edges: the page's shadow.
            dc.DrawLine({page.left + 1, page.bottom - 1}, {page.right - 1, page.bottom - 1});
            dc.DrawLine({page.right - 1, page.bottom - 1}, {page.right - 1, page.top + 1});
        }
    }
    // The text comes after all the frames, because a page rectangle drawn later would cover it.
    for (int32_t page = firstPage; page <= lastPage; ++page) {
        DrawHeader(dc, page);
        DrawBody(dc, page);
        DrawFooter(dc, page);
    }
}

void CReportPageView::DrawBody(CDeviceContext&, int32_t) {}

void CReportPageView::DrawHeader(CDeviceContext& dc, int32_t page) {
    DrawHeaderInFont(dc, page, kListFontKind);
}

void CReportPageView::DrawHeaderInFont(CDeviceContext& dc, int32_t page, int16_t fontKind) {
    DeviceFont font = ReportFont(fontKind);
    font.italic = true;
    // The font must be selected before the date is measured below, or its right edge would be off.
    // It is declared ahead of the selection so that it outlives it.
    platform::ScopedFont selected(dc, &font);
    const int32_t baseline =
        static_cast<int32_t>(int64_t{page - 1} * pageHeight_ + margins_.top);
    dc.DrawText(DocToView({margins_.left, baseline}), title_);
    const std::string date = TodayText();
    const int32_t right = printable_.right - margins_.right;
    dc.DrawText(DocToView({right - dc.GetTextWidth(date), baseline}), date);
}

void CReportPageView::DrawFooter(CDeviceContext& dc, int32_t page) {
    const DeviceFont font = ReportFont(kListFontKind);
    platform::ScopedFont selected(dc, &font);
    const std::string number = std::to_string(page);
    // For page 1 at a height of 14400 this is 14400 - 360 - 320 = 13720; each further page adds
    // one page height.
    const int32_t baseline = static_cast<int32_t>(int64_t{page} * pageHeight_ - footerHeight_ -
                                                  margins_.bottom);
    // Centred on the page.
    const int32_t x = (pageWidth_ - dc.GetTextWidth(number)) / 2;
    dc.DrawText(DocToView({x, baseline}), number);
}

// ---- Outputs --------------------------------------------------------------------------------

void CReportPageView::WriteText(CFileStream&) {}
void CReportPageView::WriteHtml(CFileStream&) {}

// Closes the inner table but leaves the outer one open, so what the caller writes next falls
// inside it until the caller ends it.
void CReportPageView::WriteHtmlHeading(CFileStream& file) const {
    // Escaping changes the string in place, so it works on a copy and title_ stays as it was for
    // the drawn header.
    std::string title = title_;
    HtmlEscape(title);
    std::string heading;
    heading += "<TABLE BORDER=0 CELLSPACING=4 BGCOLOR=#9999CC >\n";
    heading += "<TR><TD><TABLE BORDER=0 CELLSPACING=0 WIDTH=100%>\n";
    heading += "<TR><TD BGCOLOR=#9999CC ALIGN=CENTER><FONT SIZE=5>";
    heading += title;
    heading += "</FONT></TD></TR>\n";
    heading += "<TR><TD BGCOLOR=#9999CC ALIGN=CENTER><FONT SIZE=4>";
    heading += TodayText();
    heading += "</FONT></TD></TR>\n";
    heading += "</TABLE></TD></TR>\n";
    WriteReportText(file, heading);
}

std::string CReportPageView::TodayText() const {
    uint32_t now = 0;
    GetNowSeconds(&now, *clock_);
    std::string text;
    FormatDate(now, false, text);
    return text;
}

DeviceFont CReportPageView::ReportFont(int16_t kind) const {
    if (document_ != nullptr) return document_->GetReportDeviceFont(kind);
    return {IDBDoc::kReportFontFace, IDBDoc::kReportFontPoints};
}

// ---- Printing and preview -------------------------------------------------------------------

bool CReportPageView::Print() {
    IPrinterService* printer = Services().printer;
    if (printer == nullptr) return false;
    // This count comes from the layout before the dialog; PrintTo counts again once the job has
    // been laid out.
    std::unique_ptr<IPrintJob> job = printer->RunPrintDialog(GetPageCount());
    if (!job) return false;
    return PrintTo(*job);
}

bool CReportPageView::PrintTo(IPrintJob& job) {
    std::unique_ptr<IStatusWindow> status = ShowStatusWindow("Preparing to print...");
    const DevicePoint kept = scroll_;
    // The dialog may have chosen another printer or paper: lay out for what will print.
    IPageViewWindow* window = window_;
    // With no window, SetExtent also returns before it could clamp scroll_ or change the ranges.
    window_ = nullptr;  // no scroll bars move while the pages are drawn
    Layout(job.LayoutContext());
    // The count goes to the job after the layout and before the page range is read, so the job
    // knows the new number of pages.
    job.SetPageCount(GetPageCount());

    bool printed = false;
    if (job.BeginDocument("Korrin - " + title_)) {
        const int32_t first = job.FirstPage();
        const int32_t last = job.LastPage();
        for (int32_t page = first; page <= last; ++page) {
            std::array<char, 64> text{};
            // Progress counts within the chosen range: for pages 3 to 5, page 4 shows as 2 of 3.
            std::snprintf(text.data(), text.size(), "Printing %d of %d...", page - first + 1,
                          last - first + 1);
            SetStatusWindowText(status.get(), text.data());
            CDeviceContext& dc = job.BeginPage();
            // Scrolling to the top of the page makes DocToView yield positions within that page.
            // For page 3 at a height of 14400 the offset is 28800, so the header baseline at 29160
            // is drawn at 360.
            scroll_ = {0, static_cast<int32_t>(int64_t{page - 1} * pageHeight_)};
            DrawHeader(dc, page);
            DrawBody(dc, page);
            DrawFooter(dc, page);
            job.EndPage();
        }
        job.EndDocument();
        printed = true;
    }
    status.reset();
    // The position must be back before the layout below, which clamps it to the new range; if the
    // report is now shorter, the view ends up nearer the top. This part also runs when the
    // document could not begin.
    scroll_ = kept;
    window_ = window;
    if (window_ != nullptr) {
        if (std::unique_ptr<CDeviceContext> dc = window_->MakeLayoutContext()) Layout(*dc);
        window_->Repaint();
    }
    return printed;
}

void CReportPageView::PrintPreview(CDBDoc* document, std::string_view title, bool ownsView) {
    IReportPreview* preview = Services().reportPreview;
    if (preview == nullptr) {
        // With ownsView the view must have been created with new, and the caller must not touch it
        // after this call.
        if (ownsView) delete this;
        return;
    }
    preview->ShowPreview(this, document, title, ownsView);
}
