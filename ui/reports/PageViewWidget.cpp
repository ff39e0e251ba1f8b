/*
 * Shows a report page view in a scroll area and translates between Qt's scroll bars and the view's
 * scroll codes. Bar steps and thumb releases go to the view, which decides the new position;
 * through the window interface the view can set the ranges and thumbs and ask for repaints.
 * Painting draws the pages through the view and reads no bar value. The view is borrowed, so it is
 * detached whenever it is replaced or the widget ends.
 */
#include "ui/reports/PageViewWidget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/qt/QtDeviceContext.h"
#include "platform/qt/TemplateBuilder.h"

namespace {

constexpr QColor kGround(128, 128, 128);

// The view's scroll code for a scroll bar's action; kEndScroll for one the view ignores.
ScrollCode CodeOf(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: return ScrollCode::kLineUp;
        case QAbstractSlider::SliderSingleStepAdd: return ScrollCode::kLineDown;
        case QAbstractSlider::SliderPageStepSub: return ScrollCode::kPageUp;
        case QAbstractSlider::SliderPageStepAdd: return ScrollCode::kPageDown;
        case QAbstractSlider::SliderToMinimum: return ScrollCode::kTop;
        case QAbstractSlider::SliderToMaximum: return ScrollCode::kBottom;
        case QAbstractSlider::SliderMove: return ScrollCode::kThumbTrack;
        default: return ScrollCode::kEndScroll;
    }
}

}  // namespace

PageViewWidget::PageViewWidget(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(kClassName);
    // Background filling is off because paintEvent covers the whole viewport itself.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (bool horizontal : {true, false}) {
        QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
        bar->setTracking(false);  // the view follows a dragged thumb when it is let go
        bar->setRange(0, 0);
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, horizontal](int action) { OnAction(horizontal, action); });
        // Releases have their own signal because OnAction drops thumb moves.
        connect(bar, &QAbstractSlider::sliderReleased, this,
                [this, horizontal] { OnReleased(horizontal); });
    }
}

PageViewWidget::~PageViewWidget() {
    // Without this the view would keep a pointer to a destroyed window.
    if (view_ != nullptr) view_->AttachWindow(nullptr);
}

void PageViewWidget::SetView(CReportPageView* view) {
    // The old view is detached first, so setting the same view again detaches it and then attaches
    // it anew.
    if (view_ != nullptr) view_->AttachWindow(nullptr);
    view_ = view;
    if (view_ != nullptr) {
        view_->AttachWindow(this);
        // The view is attached before it is laid out, so it already has this window to report to.
        if (std::unique_ptr<platform::CDeviceContext> dc = MakeLayoutContext()) view_->Layout(*dc);
    }
    viewport()->update();
}

ViewSize PageViewWidget::GetClientSize() const {
    return {viewport()->width(), viewport()->height()};
}

void PageViewWidget::SetScrollRanges(int32_t largestX, int32_t largestY) {
    settingThumbs_ = true;
    horizontalScrollBar()->setRange(0, largestX);
    verticalScrollBar()->setRange(0, largestY);
    settingThumbs_ = false;
    if (view_ != nullptr) {
        const ViewSize page = view_->GetPageSize();
        horizontalScrollBar()->setSingleStep(CReportPageView::kLineStep);
        verticalScrollBar()->setSingleStep(CReportPageView::kLineStep);
        horizontalScrollBar()->setPageStep(page.width);
        verticalScrollBar()->setPageStep(page.height);
    }
}

// Setting a value in code does not emit actionTriggered, so moving the thumbs from the view does
// not come back through OnAction.
void PageViewWidget::SetScrollThumbs(int32_t x, int32_t y) {
    settingThumbs_ = true;
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    settingThumbs_ = false;
}

void PageViewWidget::ScrollContents(int32_t, int32_t) {
    // The moved contents are painted again whole, at the screen's own resolution.
    viewport()->update();
}

void PageViewWidget::Repaint() { viewport()->repaint(); }

std::unique_ptr<platform::CDeviceContext> PageViewWidget::MakeLayoutContext() {
    return std::make_unique<platform::QtDeviceContext>();
}

// Qt emits this signal after moving the slider position but before taking it over as the value.
// The position set at the end therefore replaces Qt's own step, for instance when the view stopped
// short of it.
void PageViewWidget::OnAction(bool horizontal, int action) {
    if (view_ == nullptr) return;
    QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    const ScrollCode code = CodeOf(action);
    // A dragged thumb is left to OnReleased, and actions without a matching code end here too.
    if (code == ScrollCode::kThumbTrack || code == ScrollCode::kEndScroll) return;
    if (horizontal) {
        view_->OnHScroll(code, 0);
    } else {
        view_->OnVScroll(code, 0);
    }
    // The view decided where to go; the bar shows that, not its own step.
    const platform::DevicePoint at = view_->GetScrollPosition();
    bar->setSliderPosition(horizontal ? at.x : at.y);
}

// With tracking off, the bar's value is still the old one when this signal comes, so the new place
// is read from sliderPosition.
void PageViewWidget::OnReleased(bool horizontal) {
    if (view_ == nullptr) return;
    QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    if (horizontal) {
        view_->OnHScroll(ScrollCode::kThumbPosition, bar->sliderPosition());
    } else {
        view_->OnVScroll(ScrollCode::kThumbPosition, bar->sliderPosition());
    }
}

void PageViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // The ground is filled before scaling, so its rectangle is in pixels; without a view it is all
    // that is painted.
    painter.fillRect(viewport()->rect(), kGround);
    if (view_ == nullptr) return;
    // Makes one painter unit a twip. At 96 dots per inch and 1440 twips per inch the factor is
    // 1/15, so 720 twips cover 48 pixels.
    painter.scale(logicalDpiX() / double(platform::QtDeviceContext::kTwipsPerInch),
                  logicalDpiY() / double(platform::QtDeviceContext::kTwipsPerInch));
    platform::QtDeviceContext dc(painter);
    view_->DrawPages(dc);
}

void PageViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (view_ != nullptr) {
        // The extent is passed back unchanged: a resize alters only the client size that
        // GetClientSize reports.
        const ViewSize extent = view_->GetExtent();
        view_->SetExtent(extent.width, extent.height);
    }
}

void PageViewWidget::scrollContentsBy(int, int) { viewport()->update(); }

void RegisterPageViewClass() {
    platform::TemplateBuilder::RegisterControlClass(
        PageViewWidget::kClassName,
        [](const platform::DialogControl&, QWidget* parent) { return new PageViewWidget(parent); });
}
