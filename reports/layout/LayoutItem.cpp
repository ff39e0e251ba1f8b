/*
 * Measures and draws the items of a report page. Measure comes first, as it settles the height and
 * width that blocks and rules draw with; Draw then turns origin, x and top into a view position
 * through the shared CLayoutDrawState. Text items also pass the continue position from one to the
 * next, so they must be drawn in the order they were built.
 */
#include "reports/layout/LayoutItem.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/Utf8.h"

using platform::CDeviceContext;
using platform::DevicePoint;
using platform::DeviceRect;

namespace {

// Limits before narrowing: a height of 40000 becomes 32767, where a bare cast would give -25536.
int16_t ClampHeight(int32_t height) {
    constexpr int32_t kLargest = std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(std::clamp<int32_t>(height, 0, kLargest));
}

}  // namespace

// ---- CLayoutItem ----------------------------------------------------------------------------

void CLayoutItem::Draw(CDeviceContext&, CLayoutDrawState&, DevicePoint) const {}

int16_t CLayoutItem::Measure(CDeviceContext&, int32_t) { return 0; }

// Records the width even though the height ignores it, because a rule draws as wide as Width().
int16_t CLayoutItem::MeasureMinimum(int32_t width) {
    SetMeasured(minHeight_, width);
    return minHeight_;
}

// ---- CLayoutTextItem ------------------------------------------------------------------------

CLayoutTextItem::CLayoutTextItem(std::string_view text, int16_t font, int32_t x, int32_t top,
                                 int16_t minHeight)
    : CLayoutItem(LayoutItemKind::kText, x, top, minHeight),
      text_(platform::CutAtCharBoundary(text, kMaxLength)),
      font_(font) {}

void CLayoutTextItem::Draw(CDeviceContext& dc, CLayoutDrawState& state, DevicePoint origin) const {
    // Selected before the metrics and the text width are read, since both depend on the current
    // font.
    platform::ScopedFont font(dc, state.ReportFont(font_));
    DevicePoint at;
    if (X() == -1) {
        // Already a view position, so it must not go through DocToView again, which would take off
        // the scroll a second time.
        at = state.ContinuePosition();
    } else {
        const platform::FontMetrics metrics = dc.GetFontMetrics();
        at = state.DocToView(
            {origin.x + X(), origin.y + Top() + metrics.ascent + metrics.descent});
    }
    // An empty text at a place of its own still ends there, so that what continues it does not
    // go on after some earlier line's text.
    const int32_t width = text_.empty() ? 0 : dc.GetTextWidth(text_);
    if (!text_.empty()) dc.DrawText(at, text_);
    state.SetContinuePosition({at.x + width, at.y});
}

int16_t CLayoutTextItem::Measure(CDeviceContext&, int32_t width) { return MeasureMinimum(width); }

// ---- CLayoutTextBlockItem -------------------------------------------------------------------

CLayoutTextBlockItem::CLayoutTextBlockItem(std::string text, int16_t font, int32_t x, int32_t top,
                                           int16_t minHeight)
    : CLayoutItem(LayoutItemKind::kTextBlock, x, top, minHeight),
      text_(std::move(text)),
      font_(font) {}

int32_t CLayoutTextBlockItem::FillWidth(int32_t width) const {
    // A block that starts right of the available width gets 0: x 720 in a width of 500 gives 0,
    // not -220.
    return std::max<int32_t>(0, width - X());
}

void CLayoutTextBlockItem::Draw(CDeviceContext& dc, CLayoutDrawState& state,
                                DevicePoint origin) const {
    if (text_.empty() || X() == -1) return;
    const platform::FontMetrics metrics = dc.GetFontMetrics();
    const DevicePoint at = state.DocToView({origin.x + X(), origin.y + Top()});
    // Shifted down by the descent so the first line shares the baseline of texts beside it: with
    // ascent 200 and descent 50, both lie 250 below the top. Width() is 0 until Measure has run.
    const DeviceRect rect{at.x, at.y + metrics.descent, at.x + FillWidth(Width()),
                          at.y + metrics.descent + Height()};
    dc.DrawWrappedText(rect, text_);
}

int16_t CLayoutTextBlockItem::Measure(CDeviceContext& dc, int32_t width) {
    int32_t height = GetMinHeight();
    if (!text_.empty() && X() != -1) {
        // Wraps in the device's current font, so the font selected here must be the one selected
        // when the block is drawn.
        height = std::max(height, TextHeight(dc, text_, FillWidth(width)));
    }
    SetMeasured(ClampHeight(height), width);
    return Height();
}

// ---- CLayoutRuleItem ------------------------------------------------------------------------

CLayoutRuleItem::CLayoutRuleItem(int16_t lineCount, int32_t top, int16_t minHeight)
    : CLayoutItem(LayoutItemKind::kRule, 0, top, minHeight), lineCount_(lineCount) {}

void CLayoutRuleItem::Draw(CDeviceContext& dc, CLayoutDrawState& state, DevicePoint origin) const {
    // Centres the lines: two lines in a height of 240 start (240 - 2) / 2 = 119 below the top.
    const DevicePoint start =
        state.DocToView({origin.x + X(), origin.y + Top() + (Height() - lineCount_) / 2});
    for (int32_t line = 0; line < lineCount_; ++line) {
        dc.DrawLine({start.x, start.y + line}, {start.x + Width(), start.y + line});
    }
}

int16_t CLayoutRuleItem::Measure(CDeviceContext&, int32_t width) { return MeasureMinimum(width); }

// ---- TextHeight -----------------------------------------------------------------------------

int32_t TextHeight(CDeviceContext& dc, std::string_view text, int32_t width) {
    if (text.empty()) return 0;
    return std::max<int32_t>(0, dc.GetWrappedTextHeight(text, width));
}
