// PageViewWidget is the window class "KNPageView": the control that shows a report page view, its
// white pages on a grey ground (red, green and blue 128), with scroll bars that count twips.
//
//   PageViewWidget pages(parent);
//   pages.SetView(&view);            // lays the view out for the screen and shows it
//
// The scroll bars speak to the view in its own scroll codes (a line is 720 twips, a page a page's
// height or width); the view moves and the widget repaints. A dragged thumb moves nothing until
// it is let go. The widget paints through CReportPageView::DrawPages with one unit a twip, at the
// screen's real resolution.
//
// The view stays its owner's; SetView(nullptr) detaches it, and the widget detaches it when it
// goes.
#pragma once

#include <memory>

#include <QAbstractScrollArea>

#include "reports/view/ReportPageView.h"

class QScrollBar;

// Registers the window class "KNPageView" with the template builder, so that a template's
// "custom:KNPageView" control is a PageViewWidget. The program does it once at start-up.
void RegisterPageViewClass();

class PageViewWidget : public QAbstractScrollArea, public IPageViewWindow {

public:
    static constexpr const char* kClassName = "KNPageView";

    explicit PageViewWidget(QWidget* parent = nullptr);
    ~PageViewWidget() override;

    // Shows view (null: none), laid out for the screen.
    void SetView(CReportPageView* view);
    CReportPageView* View() const { return view_; }

    // ---- IPageViewWindow -------------------------------------------------------------------

    ViewSize GetClientSize() const override;
    void SetScrollRanges(int32_t largestX, int32_t largestY) override;
    void SetScrollThumbs(int32_t x, int32_t y) override;
    void ScrollContents(int32_t dx, int32_t dy) override;
    void Repaint() override;
    std::unique_ptr<platform::CDeviceContext> MakeLayoutContext() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void OnAction(bool horizontal, int action);
    void OnReleased(bool horizontal);

    CReportPageView* view_ = nullptr;
    bool settingThumbs_ = false;
};
