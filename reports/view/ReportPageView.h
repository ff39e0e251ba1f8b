// CReportPageView is what every report run is laid out into: a stack of printer-sized pages, each
// with a header (title and today's date), a body the report kind draws, and a footer (the page
// number). The same view is shown in a preview window, printed page by page, written as plain
// text ("Save Report As") and written as HTML (the gateway's report pages).
//
//   CListReportView view(clock);             // a kind (RecordReportView.h)
//   view.SetRecords(document, records, columns, "Defects");
//   platform::QtDeviceContext measuring;
//   view.Layout(measuring);                  // page size and count follow the printer
//   view.Print();                            // print dialog, then the chosen pages
//   view.WriteHtml(file);                    // needs no layout
//
// Units. Everything is in twips (1440 to the inch). Document coordinates run x to the right and y
// downward from the top left of page 1; page p covers y from (p - 1) x page height to p x page
// height. Pages that a kind cuts across (a wide list) are still stacked downward: the kind maps
// page numbers to its own rows and columns. A point is drawn where the view shows it: the
// document point less the scroll position (DocToView).
//
// Page size. The application printer's printable area (IPrinterService) when it has one, else
// 10080 x 14400 (7 x 10 inches). Margins are 360 left and top and 320 right and bottom; header and
// footer are 360 high.
//
// Window. A view is drawn on screen through the IPageViewWindow it is attached to (the preview's
// page control); a view without a window is only printed or written, and answers a client area of
// 1024 x 768 pixels. Scroll positions are twips; the window converts to its pixels.
//
// Today's date comes from the clock given at construction, in the short date form of the locale.
// Only the GUI thread uses a view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/containers/FileStream.h"
#include "core/services/IReports.h"
#include "platform/Clock.h"
#include "platform/DeviceContext.h"

class CDBDoc;
class IDBDoc;

// A width and a height.
struct ViewSize {
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const ViewSize&) const = default;
};

// The scroll bar requests of a page view, as the window's scroll bars send them.
enum class ScrollCode : int32_t {
    kLineUp = 0,
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumbPosition = 4,
    kThumbTrack = 5,
    kTop = 6,
    kBottom = 7,
    kEndScroll = 8,
};

// The window a view is shown in.
class IPageViewWindow {
public:
    virtual ~IPageViewWindow() = default;

    // The client area, in pixels.
    virtual ViewSize GetClientSize() const = 0;
    // The scroll bars run from 0 to these largest positions (twips), and their thumbs stand at
    // these positions.
    virtual void SetScrollRanges(int32_t largestX, int32_t largestY) = 0;
    virtual void SetScrollThumbs(int32_t x, int32_t y) = 0;
    // The document moved by (dx, dy) twips under the window: what shows must follow.
    virtual void ScrollContents(int32_t dx, int32_t dy) = 0;
    // Paints the window again, at once.
    virtual void Repaint() = 0;
    // A context that measures as the window draws, for laying the view out for it.
    virtual std::unique_ptr<platform::CDeviceContext> MakeLayoutContext() = 0;
};

class CReportPageView {
public:
    static constexpr int32_t kPageWidthWithoutPrinter = 10080;
    static constexpr int32_t kPageHeightWithoutPrinter = 14400;
    static constexpr int32_t kMarginLeft = 360;
    static constexpr int32_t kMarginTop = 360;
    static constexpr int32_t kMarginRight = 320;
    static constexpr int32_t kMarginBottom = 320;
    static constexpr int32_t kHeaderHeight = 360;
    static constexpr int32_t kFooterHeight = 360;
    static constexpr int32_t kLineStep = 720;
    // The client area of a view that has no window, in pixels.
    static constexpr ViewSize kClientWithoutWindow{1024, 768};

    // Takes the page metrics of the current printer at once.
    explicit CReportPageView(const platform::Clock& clock = platform::SystemClock());
    virtual ~CReportPageView();

    CReportPageView(const CReportPageView&) = delete;
    CReportPageView& operator=(const CReportPageView&) = delete;

    // ---- What the kinds fill in -----------------------------------------------------------

    // Keeps the document (not owned; the source of the report fonts, may be null) and the title.
    virtual void SetDocument(IDBDoc* document, std::string_view title);
    // Paints the part of the report the window shows: page frames, then header, body and footer
    // of every visible page.
    virtual void DrawPages(platform::CDeviceContext& dc);
    virtual void DrawBody(platform::CDeviceContext& dc, int32_t page);
    // The title at the left margin and today's date ending at the right margin, on one baseline,
    // in the italic list report font.
    virtual void DrawHeader(platform::CDeviceContext& dc, int32_t page);
    // The page number, centred, in the list report font.
    virtual void DrawFooter(platform::CDeviceContext& dc, int32_t page);
    // Measures the content for dc (which measures as the target draws), sets the page count and
    // the extent, and answers the extent. The base takes the page metrics again and answers one
    // page.
    virtual ViewSize Layout(platform::CDeviceContext& dc);
    // The report as plain text (CR LF line ends) and as HTML. Neither needs a layout.
    virtual void WriteText(CFileStream& file);
    virtual void WriteHtml(CFileStream& file);

    // ---- Pages ----------------------------------------------------------------------------

    // Page size, resolutions, margins and printable rectangle from the application's printer.
    void ComputePageMetrics();
    ViewSize GetPageSize() const { return {pageWidth_, pageHeight_}; }
    // Pages down x pages across.
    int32_t GetPageCount() const { return pagesDown_ * pagesAcross_; }
    int32_t PagesDown() const { return pagesDown_; }
    int32_t PagesAcross() const { return pagesAcross_; }
    platform::DeviceRect Margins() const { return margins_; }
    platform::DeviceRect PrintableRect() const { return printable_; }
    DeviceResolution PrinterResolution() const { return printerResolution_; }
    DeviceResolution ScreenResolution() const { return screenResolution_; }
    int32_t HeaderHeight() const { return headerHeight_; }
    int32_t FooterHeight() const { return footerHeight_; }
    ViewSize GetExtent() const { return extent_; }
    const std::string& GetTitle() const { return title_; }
    IDBDoc* Document() const { return document_; }

    // ---- Window and scrolling ---------------------------------------------------------------

    // Shows the view in window (null: none), which must outlive the attachment.
    void AttachWindow(IPageViewWindow* window);
    IPageViewWindow* Window() const { return window_; }
    // The window's client area in pixels; kClientWithoutWindow without one.
    ViewSize GetClientSize() const;
    // Keeps the extent; with a window, sets the scroll ranges to what lies beyond its client area.
    void SetExtent(int32_t width, int32_t height);
    // The largest scroll positions; 0 while no window set them.
    ViewSize GetScrollRange() const { return scrollRange_; }
    platform::DevicePoint GetScrollPosition() const { return scroll_; }
    // Replaces the scroll position without moving the window's contents.
    void SetScrollPosition(platform::DevicePoint position) { scroll_ = position; }
    // Moves to a scroll position: thumbs, contents and, with update, a repaint at once.
    void ScrollTo(int32_t x, int32_t y, bool update);
    void ScrollBy(int32_t dx, int32_t dy, bool update) {
        ScrollTo(scroll_.x + dx, scroll_.y + dy, update);
    }
    platform::DevicePoint DocToView(platform::DevicePoint point) const {
        return {point.x - scroll_.x, point.y - scroll_.y};
    }
    // A scroll bar request: horizontal on scroll x by page widths, vertical on scroll y by page
    // heights; thumb is the tracked thumb position of kThumbPosition.
    void OnHScroll(ScrollCode code, int32_t thumb);
    void OnVScroll(ScrollCode code, int32_t thumb);

    // ---- Printing and preview ---------------------------------------------------------------

    // Prints through the print dialog: the view is laid out again for the job (a printer or paper
    // chosen there counts), the chosen pages are drawn with the progress shown, the scroll
    // position comes back and a view with a window is laid out for it again. False when nothing
    // was printed (no printer service, cancelled, the document refused).
    bool Print();
    // Print's work after the dialog: lays out for job, prints its pages. For a job made without a
    // dialog (a tool printing to a file). False when the job's document could not begin.
    bool PrintTo(IPrintJob& job);
    // Opens the preview frame on the view; with ownsView the frame deletes it (and, with no
    // preview service, the view is deleted at once).
    void PrintPreview(CDBDoc* document, std::string_view title, bool ownsView);

    // ---- Shared by the kinds ----------------------------------------------------------------

    // Today's date in the short form.
    std::string TodayText() const;
    // The report font of kind from the document (the default without one).
    platform::DeviceFont ReportFont(int16_t kind) const;

protected:
    // What every Layout begins with: the page metrics again, header and footer heights, one
    // page. Answers the page size; the extent is left to the caller.
    ViewSize LayoutPage();
    // The shared HTML heading block: the outer table and the title and date rows.
    void WriteHtmlHeading(CFileStream& file) const;
    // The header with the report font of kind in italic.
    void DrawHeaderInFont(platform::CDeviceContext& dc, int32_t page, int16_t fontKind);
    // A kind whose header holds more than the base's one line sets its height after LayoutPage.
    void SetHeaderHeight(int32_t height) { headerHeight_ = height; }
    void SetPageCounts(int32_t down, int32_t across) {
        pagesDown_ = down < 1 ? 1 : down;
        pagesAcross_ = across < 1 ? 1 : across;
    }

private:
    void Scroll(bool horizontal, ScrollCode code, int32_t thumb);

    const platform::Clock* clock_;
    int32_t pageWidth_ = kPageWidthWithoutPrinter;
    int32_t pageHeight_ = kPageHeightWithoutPrinter;
    ViewSize extent_;
    platform::DevicePoint scroll_;
    platform::DeviceRect margins_{16, 16, 16, 16};
    int32_t pagesDown_ = 1;
    int32_t pagesAcross_ = 1;
    std::string title_;
    int32_t headerHeight_ = 0;
    int32_t footerHeight_ = 0;
    platform::DeviceRect printable_;
    DeviceResolution printerResolution_;
    DeviceResolution screenResolution_;
    IDBDoc* document_ = nullptr;
    IPageViewWindow* window_ = nullptr;
    ViewSize scrollRange_;
};

// Writes text's bytes to file as they stand.
void WriteReportText(CFileStream& file, std::string_view text);
