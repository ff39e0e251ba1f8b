// The page view's metrics, scrolling, header and footer, and printing through the print seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/FakeServices.h"
#include "reports/view/RecordReportView.h"
#include "reports/view/ReportPageView.h"
#include "support/Environment.h"
#include "support/FixedMetricsDC.h"
#include "ReportViewTestSupport.h"

namespace {

using platform::DevicePoint;
using platform::DeviceRect;
using reportview_test::FakeReportRecord;
using reportview_test::RecordingWindow;
using Call = FixedMetricsDC::DrawCall;

// Fixture for the page view. Each test builds its own view on the fixed clock, drives it, and
// reads the result from the view itself, from a RecordingWindow, from the draw calls kept by a
// FixedMetricsDC, or from what the fake services collected. Positions are in twips, 1440 to the
// inch, so one pixel at 96 dpi is 15 twips.
class ReportPageViewTest : public CLocaleTest {
protected:
    // Holds local time to UTC. The clock stands at 10:00 UTC, which is still 02/28 at UTC-11,
    // while the header test expects 02/29.
    ScopedTimeZone utc_{"UTC"};
    platform::ManualClock clock_{reportview_test::kFixedUnixTime};
    fakes::FakeServices services_;
};

// 7 x 1440 = 10080 and 10 x 1440 = 14400. The printable rectangle is inset by 360 on all four
// sides (10080 - 360 = 9720, 14400 - 360 = 14040); the 320 of the right and bottom margins does
// not enter it.
TEST_F(ReportPageViewTest, WithoutAPrinterPagesAreSevenByTenInches) {
    CReportPageView view(clock_);
    EXPECT_EQ(view.GetPageSize(), (ViewSize{10080, 14400}));
    EXPECT_EQ(view.Margins(), (DeviceRect{360, 360, 320, 320}));
    EXPECT_EQ(view.PrintableRect(), (DeviceRect{360, 360, 9720, 14040}));
    EXPECT_EQ(view.PrinterResolution(), (DeviceResolution{96, 96}));
    EXPECT_EQ(view.GetPageCount(), 1);
}

TEST_F(ReportPageViewTest, APrinterGivesItsPrintableSize) {
    // Letter at 1200 dpi, printable to the edges.
    services_.printer.printerPage = PrinterPage{10200, 13200, {1200, 1200}};
    // The printer page is set before the view is built. 10200 / 1200 = 8.5 inches, or 12240 twips,
    // and 13200 / 1200 = 11 inches, or 15840.
    CReportPageView view(clock_);
    EXPECT_EQ(view.GetPageSize(), (ViewSize{12240, 15840}));
    EXPECT_EQ(view.PrintableRect(), (DeviceRect{360, 360, 11880, 15480}));
    EXPECT_EQ(view.PrinterResolution(), (DeviceResolution{1200, 1200}));
}

TEST_F(ReportPageViewTest, WithoutAWindowTheClientIsFixedAndNoRangeIsSet) {
    CReportPageView view(clock_);
    EXPECT_EQ(view.GetClientSize(), (ViewSize{1024, 768}));
    // An extent of 100000 is far taller than the client, yet with no window the range stays zero
    // and the line step below has nowhere to go.
    view.SetExtent(10080, 100000);
    EXPECT_EQ(view.GetScrollRange(), (ViewSize{0, 0}));
    view.OnVScroll(ScrollCode::kLineDown, 0);
    EXPECT_EQ(view.GetScrollPosition(), (DevicePoint{0, 0}));
}

// One scroll code, the thumb position sent with it, and the vertical position expected afterwards
// when starting from 2000.
struct ScrollCase {
    ScrollCode code;
    int32_t thumb;
    int32_t expected;
};

TEST_F(ReportPageViewTest, ScrollCodesMoveAsTheTableSays) {
    // A client of 800 x 600 pixels at 96 dpi is 12000 x 9000 twips; five pages stand 72000 high.
    const int32_t limit = 5 * 14400 - 9000;
    // A line step is 720 twips, and a page step is the page height of 14400, not the client height
    // of 9000. A page up from 2000 would reach -12400 and is held at 0. The bottom is 72000 - 9000
    // = 63000. Tracking the thumb leaves the view where it is; only the final thumb position moves
    // it.
    const std::vector<ScrollCase> cases = {
        {ScrollCode::kLineUp, 0, 2000 - 720},   {ScrollCode::kLineDown, 0, 2000 + 720},
        {ScrollCode::kPageUp, 0, 0},            {ScrollCode::kPageDown, 0, 2000 + 14400},
        {ScrollCode::kThumbPosition, 5000, 5000}, {ScrollCode::kThumbTrack, 5000, 2000},
        {ScrollCode::kTop, 0, 0},               {ScrollCode::kBottom, 0, limit},
        {ScrollCode::kEndScroll, 0, 2000},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        // Window and view are new for each case, so no case starts from where the previous one
        // ended.
        RecordingWindow window;
        CReportPageView view(clock_);
        view.AttachWindow(&window);
        view.SetExtent(10080, 5 * 14400);
        // The horizontal range is 0 because a page of 10080 twips fits in a client of 12000.
        ASSERT_EQ(window.ranges, (ViewSize{0, limit}));
        view.ScrollTo(0, 2000, false);
        // Drops whatever the ScrollTo above left in the window, so the checks count OnVScroll
        // alone. The thumbs are not reset: in the cases that stay at 2000 they may still hold what
        // ScrollTo set.
        window.repaints = 0;
        window.scrolled.clear();
        view.OnVScroll(c.code, c.thumb);
        EXPECT_EQ(view.GetScrollPosition(), (DevicePoint{0, c.expected}));
        EXPECT_EQ(window.thumbs, (DevicePoint{0, c.expected}));
        if (c.expected != 2000) {
            ASSERT_EQ(window.scrolled.size(), 1u);
            // The window is told the distance as new position minus old: 720 for a line down,
            // -2000 for the top.
            EXPECT_EQ(window.scrolled[0], (DevicePoint{0, c.expected - 2000}));
            EXPECT_EQ(window.repaints, 1);
        } else {
            EXPECT_TRUE(window.scrolled.empty());
            EXPECT_EQ(window.repaints, 0);
        }
    }
}

TEST_F(ReportPageViewTest, LineStepsStopAtTheEnds) {
    RecordingWindow window;
    window.client = {1000, 600};  // wider than a page: no horizontal range
    CReportPageView view(clock_);
    view.AttachWindow(&window);
    view.SetExtent(10080, 2 * 14400);
    view.OnVScroll(ScrollCode::kBottom, 0);
    // Expected to be 28800 - 9000 = 19800. Had kBottom not moved the view, limit would be 0 and
    // the steps below would leave it behind, so reading it from the view still catches that.
    const int32_t limit = view.GetScrollPosition().y;
    view.OnVScroll(ScrollCode::kLineDown, 0);
    view.OnVScroll(ScrollCode::kPageDown, 0);
    EXPECT_EQ(view.GetScrollPosition().y, limit);
    // 1000 pixels are 15000 twips, more than the 10080 of a page, so the horizontal step is held
    // at 0.
    view.OnHScroll(ScrollCode::kLineDown, 0);
    EXPECT_EQ(view.GetScrollPosition().x, 0);
}

TEST_F(ReportPageViewTest, HeaderAndFooterOfPageTwelve) {
    CReportPageView view(clock_);
    view.SetDocument(nullptr, "Title");
    FixedMetricsDC dc;
    view.Layout(dc);
    view.DrawHeader(dc, 12);
    view.DrawFooter(dc, 12);
    // Two calls come from the header and one from the footer; laying out on the same context draws
    // nothing.
    ASSERT_EQ(dc.calls.size(), 3u);
    // Pages are stacked without gaps, so page n begins at (n - 1) x 14400, page 12 at 158400.
    const int32_t top = 11 * 14400;
    EXPECT_EQ(dc.calls[0].text, "Title");
    EXPECT_EQ(dc.calls[0].at, (DevicePoint{360, top + 360}));
    EXPECT_TRUE(dc.calls[0].font.italic);
    EXPECT_EQ(dc.calls[1].text, reportview_test::kFixedDate);
    // Ends at printable right - right margin: 9720 - 320.
    EXPECT_EQ(dc.calls[1].at, (DevicePoint{9400 - 1000, top + 360}));
    EXPECT_EQ(dc.calls[2].text, "12");
    // Two characters measure 200, so centring gives x = 4940. The footer's top lies 680 above the
    // page's end, at 172800 - 680 = 172120.
    EXPECT_EQ(dc.calls[2].at, (DevicePoint{(10080 - 200) / 2, 12 * 14400 - 360 - 320}));
    EXPECT_FALSE(dc.calls[2].font.italic);
    EXPECT_EQ(dc.calls[2].font.face, "DejaVu Sans");
    EXPECT_EQ(dc.calls[2].font.points, 9);
}

TEST_F(ReportPageViewTest, DrawPagesFramesTheVisiblePagesOnly) {
    RecordingWindow window;
    window.client = {800, 600};  // 12000 x 9000 twips
    CReportPageView view(clock_);
    view.AttachWindow(&window);
    view.SetExtent(10080, 14400);
    FixedMetricsDC dc;
    view.DrawPages(dc);
    const auto rectangles = std::count_if(dc.calls.begin(), dc.calls.end(), [](const Call& c) {
        return c.kind == Call::Kind::kRectangle;
    });
    ASSERT_EQ(rectangles, 1);
    const auto page = std::find_if(dc.calls.begin(), dc.calls.end(), [](const Call& c) {
        return c.kind == Call::Kind::kRectangle;
    });
    // The window shows only the upper 9000 twips, but the frame covers the full page height and is
    // not cut to the client.
    EXPECT_EQ(page->rect, (DeviceRect{0, 0, 10080, 14400}));
    EXPECT_EQ(page->color, (platform::DeviceColor{255, 255, 255}));
    EXPECT_TRUE(page->border);
}

// A list view of one page row per record part, 20 records a page at most when the test asks.
std::vector<CRecord*> Pointers(std::vector<FakeReportRecord>& records) {
    // The pointers refer into the caller's vector, which keeps ownership. It must not grow or go
    // away while a view uses them, since a reallocation would leave them dangling.
    std::vector<CRecord*> pointers;
    for (FakeReportRecord& record : records) pointers.push_back(&record);
    return pointers;
}

TEST_F(ReportPageViewTest, PrintingARangeShowsProgressAndPutsTheScrollBack) {
    // 52 rows fit on a page, so 52 x 9 = 468 records fill nine pages exactly.
    std::vector<FakeReportRecord> records(52 * 9);
    for (size_t i = 0; i < records.size(); ++i) records[i].fields[1].text = "r" + std::to_string(i + 1);
    CListReportView view(clock_);
    view.SetRecords(nullptr, Pointers(records), {{1, 0, 0, "Name"}}, "Listing");
    FixedMetricsDC layout;
    view.Layout(layout);
    ASSERT_EQ(view.GetPageCount(), 9);
    RecordingWindow window;
    view.AttachWindow(&window);
    // 30000 lies inside page 3 (28800 to 43200) but not at its top, so neither a reset to 0 nor a
    // stop at a printed page's start would pass for the old position.
    view.ScrollTo(0, 30000, false);

    // The user picks pages 3 to 5 and leaves the paper as it is.
    services_.printer.dialogAnswers.Push(fakes::FakePrinterService::DialogAnswer{3, 5, {}});
    EXPECT_TRUE(view.Print());

    ASSERT_EQ(services_.printer.dialogPageCounts, (std::vector<int32_t>{9}));
    ASSERT_EQ(services_.shell.statusWindows.size(), 1u);
    // Progress counts within the chosen range, 1 to 3, not by page number or against all nine
    // pages.
    EXPECT_EQ(services_.shell.statusWindows[0]->texts,
              (std::vector<std::string>{"Preparing to print...", "Printing 1 of 3...",
                                        "Printing 2 of 3...", "Printing 3 of 3..."}));
    ASSERT_EQ(services_.printer.documents.size(), 1u);
    const fakes::PrintedDocument& printed = services_.printer.documents[0];
    EXPECT_EQ(printed.name, "Korrin - Listing");
    EXPECT_TRUE(printed.ended);
    ASSERT_EQ(printed.pages.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        // Each page lands at the sheet's origin: the footer of page 3 + i, its first row's record.
        const auto& calls = printed.pages[static_cast<size_t>(i)];
        // The footer is the last thing drawn on a page, so the last call holds the page number.
        EXPECT_EQ(calls.back().text, std::to_string(3 + i));
        EXPECT_EQ(calls.back().at.y, 14400 - 680);
        // Of the texts on the page only the records' begin with a lower-case r; the title, the
        // column name, the date and the page number do not.
        const auto first = std::find_if(calls.begin(), calls.end(), [](const Call& c) {
            return c.text.starts_with("r");
        });
        ASSERT_NE(first, calls.end());
        // Pages 3, 4 and 5 begin with r105, r157 and r209: for i = 0, 2 x 52 + 1 = 105.
        EXPECT_EQ(first->text, "r" + std::to_string((2 + i) * 52 + 1));
        EXPECT_EQ(first->at.y, 1260 - 40);
    }
    EXPECT_EQ(view.GetScrollPosition(), (DevicePoint{0, 30000}));
    // Laid out again for its window after printing.
    EXPECT_EQ(window.layoutContexts, 1);
}

TEST_F(ReportPageViewTest, APaperChosenInTheDialogDecidesThePages) {
    std::vector<FakeReportRecord> records(100);
    for (FakeReportRecord& record : records) record.fields[1].text = "x";
    CListReportView view(clock_);
    view.SetRecords(nullptr, Pointers(records), {{1, 0, 0, "Name"}}, "Listing");
    FixedMetricsDC layout;
    view.Layout(layout);
    ASSERT_EQ(view.GetPageCount(), 2);  // 52 rows a page on 14400 twips
    // A page half as high takes more pages; the whole range follows the new count.
    services_.printer.dialogAnswers.Push(
        fakes::FakePrinterService::DialogAnswer{{}, {}, PrinterPage{672, 480, {96, 96}}});
    EXPECT_TRUE(view.Print());
    ASSERT_EQ(services_.printer.documents.size(), 1u);
    // 672 / 96 = 7 inches and 480 / 96 = 5 inches make 10080 x 7200 twips. The view keeps the
    // chosen paper's size after printing.
    EXPECT_EQ(view.GetPageSize(), (ViewSize{10080, 7200}));
    EXPECT_EQ(services_.printer.documents[0].pages.size(),
              static_cast<size_t>(view.GetPageCount()));
    EXPECT_GT(view.GetPageCount(), 2);
}

// No answer is queued for the dialog, which the fake treats as cancelled. The dialog is still
// shown once; the document and the status window come only after it is accepted.
TEST_F(ReportPageViewTest, ACancelledDialogPrintsNothing) {
    CListReportView view(clock_);
    view.SetRecords(nullptr, {}, {{1, 0, 0, "Name"}}, "Listing");
    EXPECT_FALSE(view.Print());
    EXPECT_EQ(services_.printer.dialogPageCounts.size(), 1u);
    EXPECT_TRUE(services_.printer.documents.empty());
    EXPECT_TRUE(services_.shell.statusWindows.empty());
}

TEST_F(ReportPageViewTest, PreviewHandsTheViewOver) {
    // Allocated with new because the preview takes ownership. The test must not delete the view
    // itself; the fake does so through deleteOwned.
    auto* view = new CReportPageView(clock_);
    services_.reportPreview.deleteOwned = [](CReportPageView* owned) { delete owned; };
    view->PrintPreview(nullptr, "Preview", true);
    ASSERT_EQ(services_.reportPreview.previews.size(), 1u);
    EXPECT_EQ(services_.reportPreview.previews[0].view, view);
    EXPECT_EQ(services_.reportPreview.previews[0].title, "Preview");
    EXPECT_TRUE(services_.reportPreview.previews[0].ownsView);
}

}  // namespace
