// The page control offscreen: grey ground, white pages, scroll bars that speak twips.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QScrollBar>

#include "fakes/FakeServices.h"
#include "reports/view/RecordReportView.h"
#include "support/Environment.h"
#include "tests/reports/view/ReportViewTestSupport.h"
#include "ui/reports/PageViewWidget.h"

namespace {

using reportview_test::FakeReportRecord;

// Shows a list report of 120 records in a PageViewWidget and checks what is painted and how the
// scroll bars and the view's scroll position follow each other. SetUp fills the view once for each
// test; the test then creates a widget, sizes it and attaches the view. Scroll positions are in
// twips and widget sizes in pixels, so the expected values convert between them. The widget is a
// local of the test and the view a fixture member, so the view outlives the widget it was attached
// to.
class PageViewWidgetTest : public CLocaleTest {
protected:
    void SetUp() override {
        CLocaleTest::SetUp();
        for (size_t i = 0; i < records_.size(); ++i) {
            records_[i].fields[1].text = "Row " + std::to_string(i + 1);
            // These pointers stay valid because records_ is created at its full size of 120 and is
            // not resized afterwards.
            pointers_.push_back(&records_[i]);
        }
        view_.SetRecords(nullptr, pointers_, {{1, 0, 0, "Name"}}, "Widget");
        view_.SetGridLines(true);
    }

    ScopedTimeZone utc_{"UTC"};
    platform::ManualClock clock_{reportview_test::kFixedUnixTime};
    fakes::FakeServices services_;  // no printer: 10080 x 14400 pages, a 96 dpi screen
    std::vector<FakeReportRecord> records_ = std::vector<FakeReportRecord>(120);
    std::vector<CRecord*> pointers_;
    // Declared last and so destroyed first, while the records and the clock it was given still
    // exist.
    CListReportView view_{clock_};
};

TEST_F(PageViewWidgetTest, PaintsWhitePagesOnGrey) {
    PageViewWidget widget;
    widget.resize(800, 300);
    widget.SetView(&view_);
    ASSERT_EQ(view_.GetPageCount(), 3);
    const QImage image = widget.viewport()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // A page is 10080 twips, 672 pixels, wide; right of it the ground shows.
    EXPECT_EQ(image.pixelColor(760, 150), QColor(128, 128, 128));
    EXPECT_EQ(image.pixelColor(600, 5), QColor(255, 255, 255));
    std::filesystem::create_directories(KORRIN_SCREENSHOTS);
    image.save(QString::fromStdString(std::string(KORRIN_SCREENSHOTS) + "/report-page-view.png"));
}

TEST_F(PageViewWidgetTest, ScrollBarsCountTwipsAndFollowTheView) {
    PageViewWidget widget;
    widget.resize(800, 300);
    widget.SetView(&view_);
    QScrollBar* bar = widget.verticalScrollBar();
    // At 1440 twips and 96 pixels to the inch, one pixel is 15 twips, so a viewport 300 pixels
    // high would cover 4500. The real height is asked for because a horizontal scroll bar can take
    // some of it.
    const int client = widget.viewport()->height() * 1440 / 96;
    // The bar ends where the bottom of the last page meets the bottom of the viewport: three pages
    // make 43200 twips, less the visible part.
    EXPECT_EQ(bar->maximum(), 3 * 14400 - client);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A single step is 720 twips, half an inch or 48 pixels. The page step below adds one page
    // height, giving 15120.
    EXPECT_EQ(view_.GetScrollPosition().y, 720);
    EXPECT_EQ(bar->value(), 720);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view_.GetScrollPosition().y, 720 + 14400);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view_.GetScrollPosition().y, bar->maximum());
    // A dragged thumb moves nothing until it is let go.
    bar->setSliderDown(true);
    bar->setSliderPosition(1000);
    EXPECT_EQ(view_.GetScrollPosition().y, bar->maximum());
    // Letting go is what applies the dragged position, so the view goes straight to 1000.
    bar->setSliderDown(false);
    EXPECT_EQ(view_.GetScrollPosition().y, 1000);
}

TEST_F(PageViewWidgetTest, TheWidgetLetsGoOfItsView) {
    {
        PageViewWidget widget;
        widget.SetView(&view_);
        EXPECT_EQ(view_.Window(), &widget);
    }
    // The widget's end must clear the view's pointer to it, or the view would be left with a
    // window that no longer exists.
    EXPECT_EQ(view_.Window(), nullptr);
}

}  // namespace
